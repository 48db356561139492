#pragma once
// A fresh folder of the tests' own under the system temp dir, removed with everything in it
// when it goes. Its name starts with the stem a test gives, so a folder left behind by a
// killed run says whose it was.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zb::test {

class TempDir {
 public:
  // Throws when no folder can be made: the test fails there (gtest reports the exception)
  // rather than writing into whatever an empty path would name.
  explicit TempDir(const std::string& stem = "zigbeat-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zb::test
