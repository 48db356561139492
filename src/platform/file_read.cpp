#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zb {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// Opens `file` for reading if it is a regular file of at most `maxBytes`; -1 with `error`
// set otherwise. O_NONBLOCK: opening a FIFO must not wait for a writer to appear.
int OpenRegular(const std::filesystem::path& file, size_t maxBytes, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file (a device or a pipe)";
    ::close(fd);
    return -1;
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    error = "larger than " + SizeText(maxBytes);
    ::close(fd);
    return -1;
  }
  return fd;
}

// One read, retried when a signal interrupts it.
ssize_t ReadSome(int fd, char* into, size_t bytes) {
  ssize_t got;
  do {
    got = ::read(fd, into, bytes);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return {};
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.changedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return stamp;
}

std::string SizeText(size_t bytes) {
  if (bytes >= kMebibyte && bytes % kMebibyte == 0)
    return std::to_string(bytes / kMebibyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

bool ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& text,
                   std::string& error) {
  text.clear();
  const int fd = OpenRegular(file, maxBytes, error);
  if (fd < 0) return false;
  // The size was checked, but a file can grow while it is read: the limit holds for the
  // bytes actually read.
  bool ok = true;
  for (;;) {
    const size_t room = std::min(kChunkBytes, maxBytes + 1 - text.size());
    const size_t old = text.size();
    text.resize(old + room);
    const ssize_t got = ReadSome(fd, text.data() + old, room);
    if (got < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    text.resize(old + static_cast<size_t>(got));
    if (got == 0) break;
    if (text.size() > maxBytes) {
      error = "larger than " + SizeText(maxBytes);
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) text.clear();
  return ok;
}

LineReader::LineReader(const std::filesystem::path& file, size_t maxBytes) : maxBytes_(maxBytes) {
  fd_ = OpenRegular(file, maxBytes, error_);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
  if (atEnd_ || !ok()) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kChunkBytes);
  const ssize_t got = ReadSome(fd_, buffer_.data() + old, kChunkBytes);
  if (got < 0) {
    error_ = std::strerror(errno);
    buffer_.resize(old);
    return false;
  }
  buffer_.resize(old + static_cast<size_t>(got));
  readSoFar_ += static_cast<size_t>(got);
  if (readSoFar_ > maxBytes_) {
    error_ = "larger than " + SizeText(maxBytes_);
    return false;
  }
  if (got == 0) atEnd_ = true;
  return got > 0;
}

bool LineReader::Next(std::string& line) {
  if (fd_ < 0) return false;
  size_t from = start_;
  for (;;) {
    const size_t newline = buffer_.find('\n', from);
    if (newline != std::string::npos) {
      line.assign(buffer_, start_, newline - start_);
      start_ = newline + 1;
      return true;
    }
    // What was searched holds no '\n': a long line is searched once, not at every read.
    const size_t searched = buffer_.size() - start_;
    if (!Fill()) break;
    from = start_ + searched;
  }
  if (!ok() || start_ >= buffer_.size()) return false;
  // The last line of a file that does not end in '\n'.
  line.assign(buffer_, start_, std::string::npos);
  start_ = buffer_.size();
  return true;
}

}  // namespace zb
