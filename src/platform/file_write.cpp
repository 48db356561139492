/*
 * Builds an output in a temporary file beside the target and renames it over the target at the
 * end, so a run that fails early leaves the target alone. The OutputFile constructor checks the
 * target and makes the temporary file, Write appends to it, and Commit syncs, closes, checks again
 * and renames. The first failure is kept in error_ and makes later Write and Commit calls return
 * false at once. The two free functions at the end run that whole sequence for bytes already in
 * memory.
 */
#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zb {
namespace {

namespace fs = std::filesystem;

// Whether the regular file `file` begins with `magic` (an empty file holds nothing to keep
// and counts as of every kind).
bool StartsWith(const fs::path& file, std::string_view magic, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::string head(magic.size(), '\0');
  size_t have = 0;
  while (have < head.size()) {
    const ssize_t got = ::read(fd, head.data() + have, head.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  ::close(fd);
  // A file shorter than the magic fails unless it is empty: "zig" is not equal to the whole replay
  // magic. With an empty magic the loop reads nothing and any file that opens passes.
  return have == 0 || std::string_view(head).substr(0, have) == magic;
}

}  // namespace

OutputFile::OutputFile(const fs::path& target, const OutputKind& kind,
                       const std::vector<fs::path>& keep)
    : target_(target), kind_(kind), keep_(keep) {
  if (std::string refused = CheckTarget(); !refused.empty()) {
    Fail(refused);
    return;
  }
  // Beside the target, so that the rename stays on one file system and is atomic.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  // mkostemp fills in the X's inside `pattern`, so "out/a.png" becomes something like
  // "out/.a.png.k3Xb9Q". temp_ is set after it succeeds, which leaves the destructor nothing to
  // unlink on failure.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail(std::string("cannot be written: cannot make a file in ") + folder.string() + " (" +
         std::strerror(errno) + ")");
    return;
  }
  temp_ = pattern;
  ::fchmod(fd_, 0644);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool OutputFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = target_.string() + ": " + why;
  return false;
}

std::string OutputFile::CheckTarget() const {
  struct stat info {};
  if (::lstat(target_.c_str(), &info) != 0) {
    // A missing parent folder also gives ENOENT; that case passes here and fails when the
    // temporary file is made.
    if (errno == ENOENT) return {};  // a new file
    return std::string("cannot be written (") + std::strerror(errno) + ")";
  }
  if (S_ISLNK(info.st_mode)) return "not replaced: it is a symbolic link";
  if (S_ISDIR(info.st_mode)) return "not replaced: it is a folder";
  if (!S_ISREG(info.st_mode)) return "not replaced: it is not a regular file (a device or a pipe)";
  for (const fs::path& kept : keep_) {
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a hard link is caught too.
    // An error, such as a kept file that does not exist, counts as no match.
    if (fs::equivalent(target_, kept, ec)) return "not replaced: it is the progress store";
  }
  std::string error;
  if (!StartsWith(target_, kind_.magic, error))
    return error.empty() ? std::string("not replaced: it holds something other than ") + kind_.name
                         : "cannot be checked (" + error + "); not replaced";
  return {};
}

bool OutputFile::Write(std::string_view bytes) {
  if (!ok() || fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
      return Fail(std::string("cannot be written (") +
                  (put < 0 ? std::strerror(errno) : "nothing was written") + ")");
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool OutputFile::Commit() {
  if (!ok() || fd_ < 0) return false;
  // A full disk may only tell at the sync or the close.
  const int synced = ::fsync(fd_);
  // Saved before close, which may overwrite errno.
  const int syncError = errno;
  const int closed = ::close(fd_);
  const int closeError = errno;
  // Cleared before any return, so the destructor does not close the same descriptor number again
  // and a second Commit is refused.
  fd_ = -1;
  if (synced != 0) return Fail(std::string("cannot be written (") + std::strerror(syncError) + ")");
  if (closed != 0)
    return Fail(std::string("cannot be written (") + std::strerror(closeError) + ")");
  // Checked again: the target may have changed while the output was being written.
  if (std::string refused = CheckTarget(); !refused.empty()) return Fail(refused);
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    return Fail(std::string("cannot be written (") + std::strerror(errno) + ")");
  committed_ = true;
  return true;
}

bool WriteOutputFile(const fs::path& target, const OutputKind& kind, std::string_view bytes,
                     std::string& error, const std::vector<fs::path>& keep) {
  OutputFile out(target, kind, keep);
  // If the constructor refused the target, Write returns false even for empty `bytes`, so Commit
  // is not reached.
  if (out.Write(bytes) && out.Commit()) return true;
  error = out.error();
  return false;
}

bool ReplaceFileWhole(const fs::path& target, std::string_view bytes, std::string& error) {
  // An empty magic: every existing regular file is of this kind.
  static constexpr OutputKind kAnyFile{"a file", ""};
  // The result is not looked at here: if the folder is still missing, OutputFile fails and
  // supplies the message.
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  return WriteOutputFile(target, kAnyFile, bytes, error);
}

}  // namespace zb
