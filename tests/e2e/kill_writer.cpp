// The writing side of the kill test: opens the progress store in DIR as the game does and
// writes forever, saying "set I V" before each write and "ok" once it has returned, until
// the test kills it. Usage: zigbeat-kill-writer DIR FIRST_VALUE
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kill_keys.h"
#include "platform/store/progress_store.h"

namespace {
void Say(const std::string& line) {
  // Unbuffered: what the test reads is exactly what had happened before the kill.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(1, p, left);
    if (n <= 0) std::_Exit(3);
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto store = zb::OpenProgressStore(argv[1]);
  int32_t value = std::atoi(argv[2]);
  for (size_t i = 0;; ++i, ++value) {
    const size_t index = (i * 7) % zb::killtest::kKeys.size();
    Say("set " + std::to_string(index) + " " + std::to_string(value) + "\n");
    store->SetInt(zb::killtest::kKeys[index], value);
    Say("ok\n");
  }
}
