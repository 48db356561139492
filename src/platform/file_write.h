#pragma once
// Files the game writes where the player asks (--record, --screenshot, --render-map). The
// place may already hold something precious, so an output goes to a new file beside it and
// is renamed into place only once it is whole, and it replaces only a file of its own kind.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// A kind of output: what an existing file must start with for an output to replace it.
struct OutputKind {
  const char* name;        // for messages: "a replay", "a PNG picture"
  std::string_view magic;  // the first bytes of every file of the kind
};
inline constexpr OutputKind kReplayOutput{"a replay", "zigbeat replay "};
inline constexpr OutputKind kPngOutput{"a PNG picture", "\x89PNG\r\n\x1a\n"};

class OutputFile {
 public:
  // Checks `target` and opens a new file beside it. Refused (ok() false, error() says why,
  // nothing is written): a target that is a symbolic link (never followed), a folder, a
  // device or pipe, an existing file that is not of `kind`, or one of `keep` (the progress
  // store: never replaced, whatever it holds).
  OutputFile(const std::filesystem::path& target, const OutputKind& kind,
             const std::vector<std::filesystem::path>& keep = {});
  // Removes the new file unless Commit succeeded: the target stays as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return error_.empty(); }
  // One line naming the target and the reason.
  const std::string& error() const { return error_; }

  // Appends `bytes` (straight to the file: a run that stops short leaves them in the new
  // file). False from the first failure on (a full disk).
  bool Write(std::string_view bytes);
  // Writes the file to disk and renames it over the target. False, with error() set, when
  // any write failed or the target changed into something that may not be replaced.
  bool Commit();

 private:
  bool Fail(const std::string& why);
  std::string CheckTarget() const;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  OutputKind kind_;
  std::vector<std::filesystem::path> keep_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
};

// The whole of `bytes` as `target`, through an OutputFile. False with `error` set.
bool WriteOutputFile(const std::filesystem::path& target, const OutputKind& kind,
                     std::string_view bytes, std::string& error,
                     const std::vector<std::filesystem::path>& keep = {});

// The whole of `bytes` as `target`, for the game's and the tools' own files (a saved map and
// its backup, a level file, a tap list): the same write aside and rename as an output, so
// that `target` holds either what it held or all of `bytes`, never a part; a missing folder is
// made. Any regular file is replaced; a symbolic link, a folder or a device is not. False
// with `error` set (one line naming the target).
bool ReplaceFileWhole(const std::filesystem::path& target, std::string_view bytes,
                      std::string& error);

}  // namespace zb
