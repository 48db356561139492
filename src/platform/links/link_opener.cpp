#include "platform/links/link_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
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
#endif

// Starts the program that opens a link (a page opens it in a new tab instead); `ended` hears
// its exit status.
bool StartOpener(const std::vector<std::string>& argv, std::function<void(int)> ended) {
#ifdef __EMSCRIPTEN__
  (void)ended;
  if (argv.size() < 2) return false;
  OpenInNewTab(argv[1].c_str());
  return true;
#else
  return SpawnDetached(argv, std::move(ended)) > 0;
#endif
}

// What fits on one line of the screen: a web page without its scheme, a long link cut with
// an ellipsis.
std::string ShortLink(std::string_view url) {
  constexpr size_t kMost = 32;
  if (url.starts_with("https://")) url.remove_prefix(8);
  std::string shown = Printable(url);
  if (shown.size() > kMost) shown = shown.substr(0, kMost - 3) + "...";
  return shown;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

pid_t SpawnDetached(const std::vector<std::string>& argv, std::function<void(int)> ended) {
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

  // What the opener and the browser it starts write is theirs, not the game's: the game's
  // own line says when a link could not be opened.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0].c_str(), &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    LogWarning("links: cannot start '" + argv[0] + "': " + std::strerror(error));
    return -1;
  }

  // Waits for this child only, so the statuses of other children stay with their owners.
  try {
    std::thread([pid, ended = std::move(ended)] {
      int status = 0;
      pid_t got;
      while ((got = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
      }
      if (ended && got == pid) ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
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

struct LinkOpener::Failures {
  std::mutex mutex;
  std::deque<LinkFailure> waiting;
  void Add(LinkFailure failure) {
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(failure));
  }
};

LinkOpener::LinkOpener(bool spawnAllowed) : LinkOpener(spawnAllowed, nullptr) {}

LinkOpener::LinkOpener(bool spawnAllowed, Spawner spawner)
    : spawnAllowed_(spawnAllowed), failures_(std::make_shared<Failures>()) {
  if (spawner) {
    spawner_ = std::move(spawner);
    return;
  }
  // The real opener: xdg-open's failure status (no program for the link's kind, no
  // browser) comes later, from the thread that waits for it.
  spawner_ = [failures = failures_](const std::vector<std::string>& argv) {
    const std::string url = argv.size() > 1 ? argv[1] : std::string();
    const std::string program = argv.empty() ? std::string() : argv[0];
    return StartOpener(argv, [failures, url, program](int status) {
      if (status == 0) return;
      failures->Add({"links: " + program + " could not open '" + Printable(url) + "' (" +
                         (status < 0 ? std::string("ended by a signal")
                                     : "exit status " + std::to_string(status)) +
                         ")",
                     "Cannot open " + ShortLink(url)});
    });
  };
}

bool LinkOpener::Open(std::string_view url) {
  if (const std::optional<std::string> reason = LinkRefusalReason(url)) {
    LogWarning("links: refused to open '" + Printable(url) + "': " + *reason);
    failures_->Add({{}, "Cannot open " + ShortLink(url)});
    return false;
  }
  opened_.emplace_back(url);
  if (spawnAllowed_ && HasDesktopDisplay()) {
    ++spawnCount_;
    // Its own warning line (why it did not start) is written where it failed.
    if (!spawner_({"xdg-open", std::string(url)}))
      failures_->Add({{}, "Cannot open " + ShortLink(url)});
  }
  return true;
}

std::optional<LinkFailure> LinkOpener::TakeFailure() {
  std::lock_guard lock(failures_->mutex);
  if (failures_->waiting.empty()) return std::nullopt;
  LinkFailure failure = std::move(failures_->waiting.front());
  failures_->waiting.pop_front();
  return failure;
}

}  // namespace zb
