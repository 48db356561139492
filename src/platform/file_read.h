#pragma once
// Reading the files a player may hand the game (shared levels, maps, templates, replays,
// scripts, tap lists, pictures): only regular files are read, and never more than a size
// that fits their kind, so that a pipe cannot hang the game and a device such as /dev/zero
// cannot fill its memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zb {

// The largest file of each kind the game reads, in bytes.
inline constexpr size_t kMebibyte = size_t{1} << 20;
inline constexpr size_t kMaxLevelFileBytes = 16 * kMebibyte;  // levels.json, other text assets
inline constexpr size_t kMaxTemplateBytes = 256 * kMebibyte;  // a map of 100,000 nodes: ~90 MB
inline constexpr size_t kMaxScriptBytes = 16 * kMebibyte;     // input scripts and tap lists
inline constexpr size_t kMaxReplayBytes = 32 * kMebibyte;
inline constexpr size_t kMaxPictureBytes = 16 * kMebibyte;  // one SVG or PNG sprite

// Reads the whole of `file` into `text`. False when it cannot be: `error` then holds a short
// reason without the file's name (no such file, not a regular file, larger than the limit,
// a read error), for the caller's one line that names the file and what it is.
bool ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& text,
                   std::string& error);

// A regular file of at most `maxBytes`, read a line at a time: a long file is checked as it
// is read and never held whole.
class LineReader {
 public:
  LineReader(const std::filesystem::path& file, size_t maxBytes);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file could not be opened or a read failed; error() says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The next line, without its '\n'. False at the end of the file, and on a fault (ok()
  // then turns false): a read error, or more than `maxBytes` read in all.
  bool Next(std::string& line);

 private:
  bool Fill();

  int fd_ = -1;
  size_t maxBytes_ = 0;
  size_t readSoFar_ = 0;
  std::string buffer_;
  size_t start_ = 0;  // where the unread part of buffer_ begins
  bool atEnd_ = false;
  std::string error_;
};

// What tells a file rewritten (or replaced) since it was read from the one that was read: its
// device and inode, size and time of last change. All 0 for a file that is not there.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& file);

// "16 MB": a limit as messages give it.
std::string SizeText(size_t bytes);

}  // namespace zb
