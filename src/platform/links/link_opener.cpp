#include "platform/links/link_opener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

extern char** environ;

namespace zb {
namespace {

constexpr std::string_view kAcceptedSchemes[] = {"market://", "https://"};

// A conservative URL alphabet: enough for store pages, nothing a shell or a browser's
// argument parser would read specially.
bool IsPlainUrlCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@=&%+").find(c) != std::string_view::npos;
}

std::string DescribeCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == ' ') return "a space";
  if (byte < 0x20 || byte == 0x7f) return "a control character";
  if (byte >= 0x80) return "a character outside ASCII";
  return std::string("the character '") + c + "'";
}

// The link as it may appear inside one log line: control and non-ASCII bytes as \xNN.
std::string Printable(std::string_view url) {
  std::string out;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

#ifdef __EMSCRIPTEN__
// clang-format off
// A page has no programs to start: the link opens in a new tab of the browser.
EM_JS(void, OpenInNewTab, (const char* url), {
  window.open(UTF8ToString(url), '_blank', 'noopener');
});

// clang-format on
bool DefaultSpawner(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return false;
  OpenInNewTab(argv[1].c_str());
  return true;
}
#else
bool DefaultSpawner(const std::vector<std::string>& argv) {
  return SpawnDetached(argv) > 0;
}
#endif

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

pid_t SpawnDetached(const std::vector<std::string>& argv) {
#ifdef __EMSCRIPTEN__
  LogWarning("links: a browser page cannot start '" + (argv.empty() ? std::string() : argv[0]) +
             "'");
  return -1;
#else
  if (argv.empty() || argv[0].empty()) {
    LogWarning("links: nothing to start");
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Own process group, so a Ctrl-C meant for the game does not reach the browser; default
  // signal mask, whatever the calling thread had blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0].c_str(), nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    LogWarning("links: cannot start '" + argv[0] + "': " + std::strerror(error));
    return -1;
  }

  // Waits for this child only, so the statuses of other children stay with their owners.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    LogWarning("links: started '" + argv[0] + "' but cannot watch it (" + e.what() +
               "); it stays a zombie until the game exits");
  }
  return pid;
#endif
}

bool HasDesktopDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page itself
#endif
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

std::optional<std::string> LinkRefusalReason(std::string_view url) {
  if (url.empty()) return "the link is empty";
  for (char c : url) {
    if (!IsPlainUrlCharacter(c)) return "it holds " + DescribeCharacter(c);
  }
  for (std::string_view scheme : kAcceptedSchemes) {
    if (url.starts_with(scheme)) {
      if (url.size() == scheme.size()) return "nothing follows " + std::string(scheme);
      return std::nullopt;
    }
  }
  return "only market:// and https:// links are opened";
}

LinkOpener::LinkOpener(bool spawnAllowed) : LinkOpener(spawnAllowed, DefaultSpawner) {}

LinkOpener::LinkOpener(bool spawnAllowed, Spawner spawner)
    : spawnAllowed_(spawnAllowed), spawner_(spawner ? std::move(spawner) : DefaultSpawner) {}

bool LinkOpener::Open(std::string_view url) {
  if (const std::optional<std::string> reason = LinkRefusalReason(url)) {
    LogWarning("links: refused to open '" + Printable(url) + "': " + *reason);
    return false;
  }
  opened_.emplace_back(url);
  if (spawnAllowed_ && HasDesktopDisplay()) {
    ++spawnCount_;
    spawner_({"xdg-open", std::string(url)});
  }
  return true;
}

}  // namespace zb
