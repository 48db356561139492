#pragma once
// Opens store links ("rate us", the maker's other game). Every accepted link is recorded; on
// a desktop with a display it is also handed to xdg-open as a single argument of a program
// started without a shell. Only market:// and https:// links made of plain URL characters are
// accepted. Not thread-safe: use it from the frame loop.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// Starts argv[0] (looked up on PATH) with `argv` through posix_spawnp, without a shell and
// without waiting for it; a small thread reaps the child when it ends, so no zombie is left,
// and hands `ended` (when given) its exit status (-1 when a signal ended it), on that thread.
// Returns the child's pid, or -1 with one warning line when it could not be started.
pid_t SpawnDetached(const std::vector<std::string>& argv,
                    std::function<void(int exitStatus)> ended = {});

// A link that could not be opened: one line for the log and a short one for the screen.
struct LinkFailure {
  std::string logLine;
  std::string onScreen;
};

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool HasDesktopDisplay();

// Empty when `url` may be opened; otherwise why not ("only market:// and https:// links are
// opened", "it holds a space", ...).
std::optional<std::string> LinkRefusalReason(std::string_view url);

class LinkOpener {
 public:
  // Starts the program for a link; returns whether it started. Tests inject their own (the
  // real one also reports an opener that ends with a failure status).
  using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

  // spawnAllowed = false (headless runs, tests): links are recorded and nothing is started.
  explicit LinkOpener(bool spawnAllowed);
  LinkOpener(bool spawnAllowed, Spawner spawner);

  // Accepts and records the link and, when spawning is allowed and a display is present,
  // starts {"xdg-open", url} without blocking. A refused link gives one warning line naming
  // it and returns false. A link that was accepted but whose opener failed to start still
  // returns true (the failure has its own warning line).
  //
  // Each failure the player would not see otherwise (a refused link, an opener that did not
  // start, or one that ended saying it could not open the link) is also kept for
  // TakeFailure, so the game can say it on screen.
  bool Open(std::string_view url);

  // The oldest failure not taken yet, or empty. Safe to call while an opener still runs.
  std::optional<LinkFailure> TakeFailure();

  // Accepted links, oldest first.
  const std::vector<std::string>& Opened() const { return opened_; }
  // How many times a program was started (or attempted).
  int spawnCount() const { return spawnCount_; }

 private:
  struct Failures;  // shared with the threads that watch the openers
  bool spawnAllowed_;
  std::shared_ptr<Failures> failures_;
  Spawner spawner_;
  std::vector<std::string> opened_;
  int spawnCount_ = 0;
};

}  // namespace zb
