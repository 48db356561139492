/*
 * Works on the entries of one folder through an open descriptor, so the folder stays the same one
 * even if its path is renamed or replaced meanwhile. Names from callers are first checked to be
 * single plain names, then passed to the *at system calls; path_ serves the error messages. Files
 * are put in place by a rename, an exclusive create or a hard link, and failed writes and copies
 * delete their partial file. Locks are separate descriptors with their own lifetime, and the
 * writing methods do not take one themselves, so callers that share the folder must hold it around
 * them.
 */
#include "platform/inside_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace zb {
namespace {

// One name inside the folder: no separator, not "." or "..".
bool IsPlainName(std::string_view name) {
  // O_NOFOLLOW guards only the last part of a path, so a slash would let a link in an earlier part
  // be followed. A NUL would cut the name short at c_str(), and the call would act on another
  // entry than the one checked.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// True when every one of `names` is a plain name; else the one line that refuses the call on
// `shown` in `folder`.
bool PlainNames(std::initializer_list<std::string_view> names, const std::filesystem::path& folder,
                const std::string& shown, std::string& error) {
  for (std::string_view name : names)
    if (!IsPlainName(name)) {
      error = shown + ": not a name inside " + folder.string();
      return false;
    }
  return true;
}

// Callers must pass errno before another call can change it.
std::string Why(int error) {
  return std::strerror(error);
}

// Folders a removal goes down into at most: a tree deeper than this is no staging folder.
constexpr int kDeepestTree = 32;

// Empties the folder depth first, then removes it. Each level is opened relative to its parent's
// descriptor, so a folder swapped for a link on the way down is not entered. A name already gone
// counts as removed.
bool RemoveTreeAt(int parent, const std::string& name, int depth) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link, a file: it goes itself; what it points at stays.
    if (errno == ELOOP || errno == ENOTDIR) return unlinkat(parent, name.c_str(), 0) == 0;
    return errno == ENOENT;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    // fdopendir takes over fd only when it succeeds; here it is still ours to close.
    close(fd);
    return false;
  }
  bool ok = true;
  // The names are gathered before anything is deleted, since removing entries during readdir may
  // make it skip some.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  for (const std::string& entryName : names) {
    struct stat st {};
    // An entry that cannot be examined is passed over; if it is still there, the removal of the
    // folder below fails and reports it.
    if (fstatat(fd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The old ok comes last so that one failure does not stop the remaining siblings from being
      // removed. The first folder has depth 0; one at depth 32 loses its files, but its subfolders
      // stay and the result is false.
      ok = depth < kDeepestTree && RemoveTreeAt(fd, entryName, depth + 1) && ok;
    } else if (unlinkat(fd, entryName.c_str(), 0) != 0 && errno != ENOENT) {
      ok = false;
    }
  }
  closedir(dir);  // closes fd
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

InsideFolder::~InsideFolder() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so only one of the two objects closes the descriptor.
InsideFolder::InsideFolder(InsideFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

InsideFolder& InsideFolder::operator=(InsideFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::optional<InsideFolder> InsideFolder::Open(const std::filesystem::path& root, bool create,
                                               std::string& error) {
  if (create) {
    std::error_code ec;
    // The error code only keeps this from throwing; if the folder could not be made, the open
    // below fails and gives the reason.
    std::filesystem::create_directories(root, ec);
  }
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "the folder " + root.string() + " cannot be opened (" + Why(errno) + ")";
    return std::nullopt;
  }
  return InsideFolder(fd, root);
}

InsideFolder::Kind InsideFolder::KindOf(std::string_view name) const {
  struct stat st {};
  // kNone also stands for a name that is not plain and for any failure of fstatat, not just a
  // missing entry.
  if (!IsPlainName(name) || fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Kind::kNone;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  return Kind::kOther;
}

std::vector<std::string> InsideFolder::Names() const {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate and fd_ stays open.
  const int fd = dup(fd_);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return names;
  }
  // A duplicate shares its read position with fd_, so without this a second call would start at
  // the end and find nothing.
  rewinddir(dir);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::optional<InsideFolder> InsideFolder::Sub(std::string_view name, bool create,
                                              std::string& error) const {
  const std::filesystem::path shown = path_ / std::string(name);
  if (!PlainNames({name}, path_, shown.string(), error)) return std::nullopt;
  const std::string n(name);
  int fd = openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // EEXIST means another process made the entry after the first open. The second open then
    // decides whether it is a real folder.
    if (mkdirat(fd_, n.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + shown.string() + " (" + Why(errno) + ")";
      return std::nullopt;
    }
    fd = openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd >= 0) return InsideFolder(fd, shown);
  // Saved because KindOf makes a system call of its own that may change errno.
  const int why = errno;
  switch (KindOf(name)) {
    case Kind::kLink:
      error = shown.string() + " is a symbolic link; the game does not follow it out of " +
              path_.string();
      break;
    case Kind::kNone:
      error = shown.string() + ": no such folder";
      break;
    case Kind::kFolder:
      error = "the folder " + shown.string() + " cannot be opened (" + Why(why) + ")";
      break;
    default:
      error = shown.string() + " is not a folder";
  }
  return std::nullopt;
}

namespace {

// write may take only part of the bytes: if 4 of 10 go out, the loop goes on with the last 6. A
// signal means trying again, and a result of 0 counts as failure so the loop cannot spin forever.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

}  // namespace

// For example "a.txt" gives ".a.txt.new". It must lie in the same folder, since a rename cannot
// cross file systems.
std::string InsideFolder::TempNameFor(std::string_view name) {
  return "." + std::string(name) + ".new";
}

bool InsideFolder::WriteWhole(std::string_view name, std::string_view bytes,
                              std::string& error) const {
  const std::string shown = (path_ / std::string(name)).string();
  if (!PlainNames({name}, path_, shown, error)) return false;
  // A rename would silently replace a pipe or socket, so those are refused up front. A missing
  // name, a regular file and a link go on.
  if (KindOf(name) == Kind::kFolder || KindOf(name) == Kind::kOther) {
    error = shown + " is not a regular file; it is not replaced";
    return false;
  }
  const std::string temp = TempNameFor(name);
  // O_TRUNC reuses a temporary file left by an interrupted write, and O_NOFOLLOW refuses a link in
  // its place.
  const int fd =
      openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + shown + " (" + (path_ / temp).string() + ": " + Why(errno) + ")";
    return false;
  }
  // The bytes must be on disk before the rename; otherwise a power loss could leave the new name
  // on an incomplete file.
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  const int writeError = errno;
  // close stands first so that the descriptor is closed even when the write failed.
  ok = close(fd) == 0 && ok;
  if (ok && renameat(fd_, temp.c_str(), fd_, std::string(name).c_str()) != 0) {
    error = "cannot write " + shown + " (" + Why(errno) + ")";
    unlinkat(fd_, temp.c_str(), 0);
    return false;
  }
  if (!ok) {
    error = "cannot write " + shown + " (" + Why(writeError) + ")";
    unlinkat(fd_, temp.c_str(), 0);
    return false;
  }
  fsync(fd_);  // the rename itself reaches the disk
  return true;
}

bool InsideFolder::CopyIn(const std::filesystem::path& source, std::string_view name,
                          std::string& error) const {
  const std::string shown = (path_ / std::string(name)).string();
  if (!PlainNames({name}, path_, shown, error)) return false;
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer. The type is then checked
  // on the descriptor itself, so the file checked is the file read.
  const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = source.string() + ": cannot be copied (" +
            (in < 0 ? Why(errno) : std::string("not a regular file")) + ")";
    if (in >= 0) close(in);
    return false;
  }
  // O_EXCL makes an existing name an error, so the unlink after a failed copy removes only a file
  // this call made.
  const int out = openat(fd_, std::string(name).c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    error = "cannot make " + shown + " (" + Why(errno) + ")";
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the source and a success; a negative result is a read error.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(out, std::string_view(buffer, static_cast<size_t>(got)));
  }
  ok = ok && fsync(out) == 0;
  const int why = errno;
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) {
    error = source.string() + ": cannot be copied to " + shown + " (" + Why(why) + ")";
    unlinkat(fd_, std::string(name).c_str(), 0);
  }
  return ok;
}

bool InsideFolder::MoveIn(const InsideFolder& from, std::string_view name, std::string_view to,
                          std::string& error) const {
  const std::string shown = (path_ / std::string(to)).string();
  if (!PlainNames({name, to}, path_, shown, error)) return false;
  const std::string a(name), b(to);
#if defined(__linux__) && defined(SYS_renameat2) && defined(RENAME_NOREPLACE)
  // The kernel checks that the target is free and renames in a single step, so no other process
  // can slip a file in between.
  if (syscall(SYS_renameat2, from.fd_, a.c_str(), fd_, b.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EINVAL and ENOSYS mean the file system or kernel lacks this rename, and the code below takes
  // over. Other errors, such as EEXIST for a taken name, are final.
  if (errno != EINVAL && errno != ENOSYS) {
    error = "cannot move " + (from.path_ / a).string() + " to " + shown + " (" + Why(errno) + ")";
    return false;
  }
#endif
  // No rename that refuses to replace: the check before it holds while the folder is locked.
  if (KindOf(to) != Kind::kNone) {
    error = "cannot move " + (from.path_ / a).string() + " to " + shown + " (" + Why(EEXIST) + ")";
    return false;
  }
  if (renameat(from.fd_, a.c_str(), fd_, b.c_str()) != 0) {
    error = "cannot move " + (from.path_ / a).string() + " to " + shown + " (" + Why(errno) + ")";
    return false;
  }
  return true;
}

// No check for an existing `to` is needed, because linkat itself fails with EEXIST. Both folders
// must be on one file system.
bool InsideFolder::LinkIn(const InsideFolder& from, std::string_view name, std::string_view to,
                          std::string& error) const {
  const std::string shown = (path_ / std::string(to)).string();
  if (!PlainNames({name, to}, path_, shown, error)) return false;
  const std::string a(name), b(to);
  // No AT_SYMLINK_FOLLOW: a link at `name` is linked itself, never what it points to.
  if (linkat(from.fd_, a.c_str(), fd_, b.c_str(), 0) != 0) {
    error = "cannot link " + (from.path_ / a).string() + " as " + shown + " (" + Why(errno) + ")";
    return false;
  }
  return true;
}

bool InsideFolder::Remove(std::string_view name, std::string& error) const {
  const std::string shown = (path_ / std::string(name)).string();
  if (!PlainNames({name}, path_, shown, error)) return false;
  if (KindOf(name) == Kind::kFolder) {
    error = shown + " is a folder; it is not removed";
    return false;
  }
  // Without AT_REMOVEDIR this call refuses a folder, even one that appeared after the check above.
  if (unlinkat(fd_, std::string(name).c_str(), 0) != 0 && errno != ENOENT) {
    error = "cannot remove " + shown + " (" + Why(errno) + ")";
    return false;
  }
  return true;
}

bool InsideFolder::RemoveTree(std::string_view name) const {
  return IsPlainName(name) && RemoveTreeAt(fd_, std::string(name), 0);
}

// Opens the lock file and takes an exclusive flock on it. The lock belongs to this one opening of
// the file, so a second Lock in the same process, while the first is alive, waits for it forever.
// The file stays in the folder after release, so later callers lock the same one.
std::optional<FolderLock> InsideFolder::TakeLock(const char* file, bool create, bool wait,
                                                 std::string* error) const {
  const int fd = openat(fd_, file, O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error)
      *error = "cannot lock the folder " + path_.string() + " (" + (path_ / file).string() + ": " +
               Why(errno) + ")";
    return std::nullopt;
  }
  int got;
  // A signal can interrupt the wait, which then starts again. With LOCK_NB a lock held elsewhere
  // fails at once instead.
  do got = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (got != 0 && errno == EINTR);
  if (got != 0) {
    if (error) *error = "cannot lock the folder " + path_.string() + " (" + Why(errno) + ")";
    close(fd);
    return std::nullopt;
  }
  return FolderLock(fd);
}

std::optional<FolderLock> InsideFolder::Lock(std::string& error) const {
  return TakeLock(kLockFile, true, true, &error);
}

std::optional<FolderLock> InsideFolder::TryLock(const char* file, bool create) const {
  // With no error string, a held lock, a missing file and a failed open all look alike to the
  // caller: nullopt.
  return TakeLock(file, create, false, nullptr);
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Assigning over a held lock releases it before the other one is taken over.
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace zb
