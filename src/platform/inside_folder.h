#pragma once
// InsideFolder: a folder that several games write (the player's levels), reached only through
// its own descriptor. Every file and subfolder under it is opened, made, renamed and removed
// relative to that descriptor without following a symbolic link, so a link planted inside
// (a Maps that points at another folder, a song that points at a system file) is refused
// rather than followed, and nothing outside the folder is ever written or deleted.
//
// FolderLock is the folder's exclusive advisory lock (flock on its ".lock" file): whoever
// changes what the folder holds (an import keeping its level, a removal, an authoring save)
// holds it, so the games that share the folder take their turns and none undoes another's.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

class FolderLock;

class InsideFolder {
 public:
  InsideFolder() = default;
  ~InsideFolder();
  InsideFolder(InsideFolder&& other) noexcept;
  InsideFolder& operator=(InsideFolder&& other) noexcept;
  InsideFolder(const InsideFolder&) = delete;
  InsideFolder& operator=(const InsideFolder&) = delete;

  // Opens `root`, made (with its parents) when `create` and missing. The root itself may be
  // reached through a link (it is the folder the player or the game chose); what lies under
  // it is not. nullopt with one line in `error` naming the folder.
  static std::optional<InsideFolder> Open(const std::filesystem::path& root, bool create,
                                          std::string& error);

  const std::filesystem::path& path() const { return path_; }
  bool ok() const { return fd_ >= 0; }

  // The subfolder `name` (one name, no '/'), made when `create` and missing. nullopt with one
  // line in `error` when it is missing (and not made), a link or not a folder.
  std::optional<InsideFolder> Sub(std::string_view name, bool create, std::string& error) const;

  // What `name` is, never through a link.
  enum class Kind { kNone, kFile, kFolder, kLink, kOther };
  Kind KindOf(std::string_view name) const;
  // The names the folder holds (no "." or ".."), in no order.
  std::vector<std::string> Names() const;

  // `bytes` as the file `name`: written to a new file beside it, put to disk and renamed over
  // it, so `name` holds what it held or all of `bytes`. A link at `name` is replaced, never
  // followed. False with one line in `error`.
  bool WriteWhole(std::string_view name, std::string_view bytes, std::string& error) const;
  // Copies the file `source` (anywhere: the player's song) in as the new file `name`.
  bool CopyIn(const std::filesystem::path& source, std::string_view name, std::string& error) const;
  // Moves `from`'s file `name` in as `to`; never replaces a file already there.
  bool MoveIn(const InsideFolder& from, std::string_view name, std::string_view to,
              std::string& error) const;
  // A second name `to` for `from`'s file `name` (a hard link: one file on disk, gone with its
  // last name); never replaces a file already there, never follows a link at `name`.
  bool LinkIn(const InsideFolder& from, std::string_view name, std::string_view to,
              std::string& error) const;
  // Removes the file (or link) `name`; a missing one is no fault. Never removes a folder.
  bool Remove(std::string_view name, std::string& error) const;
  // Removes the subfolder `name` and everything in it; a link there is removed, not followed.
  bool RemoveTree(std::string_view name) const;

  // Takes the folder's lock (its ".lock" file), waiting for the game that holds it.
  std::optional<FolderLock> Lock(std::string& error) const;
  // Takes the lock of the file `file` (made when `create`) only if no one holds it.
  std::optional<FolderLock> TryLock(const char* file = kLockFile, bool create = true) const;

  static constexpr const char* kLockFile = ".lock";
  // The new file WriteWhole writes beside `name` before it renames it over `name`. One name
  // per file: the folders that several games share are written under their lock.
  static std::string TempNameFor(std::string_view name);

 private:
  InsideFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  std::optional<FolderLock> TakeLock(const char* file, bool create, bool wait,
                                     std::string* error) const;

  int fd_ = -1;
  std::filesystem::path path_;
};

// Held while it lives; released when it goes (or when its process ends, however it ends).
class FolderLock {
 public:
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;

 private:
  friend class InsideFolder;
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace zb
