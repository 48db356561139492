// Store links: which links are accepted, when a program is started for them, and what is
// kept to be said on screen when a link cannot be opened.
#include "platform/links/link_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "temp_dir.h"

namespace zb {
namespace {

// Sets the display variables for one test and puts the old values back.
class DisplayEnvironment {
 public:
  // A null argument unsets that variable for the test. The values found beforehand are kept, so
  // the destructor can put them back on any way out of a test, a failed ASSERT included.
  DisplayEnvironment(const char* x11, const char* wayland) {
    Set("DISPLAY", x11, &saved_display_);
    Set("WAYLAND_DISPLAY", wayland, &saved_wayland_);
  }
  ~DisplayEnvironment() {
    Restore("DISPLAY", saved_display_);
    Restore("WAYLAND_DISPLAY", saved_wayland_);
  }

 private:
  static void Set(const char* name, const char* value, std::optional<std::string>* saved) {
    // Copied into a string before the change, since setenv may invalidate the pointer getenv
    // returned. When the variable was not set, `saved` stays empty, and Restore then unsets it
    // again instead of leaving an empty value.
    if (const char* old = std::getenv(name)) *saved = old;
    // Null and "" differ here: null removes the variable, "" leaves it set but empty. The
    // NoDisplay and EmptyDisplay cases need both.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      setenv(name, saved->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> saved_display_;
  std::optional<std::string> saved_wayland_;
};

// A spawner that starts nothing and remembers what it was asked.
struct FakeSpawner {
  std::vector<std::vector<std::string>> calls;
  LinkOpener::Spawner Get() {
    // The returned function holds a pointer to this object, so the fake must outlive the opener it
    // is given to: tests declare it first. Answering true reports the program as started.
    return [this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      return true;
    };
  }
};

const std::string kRateLink = "market://details?id=net.zigbeat.game";
const std::string kWebLink =
    "https://play.example.com/store/apps/details?id=net.zigbeat.tiles&hl=en_GB#top";

TEST(LinkOpener, RecordsAcceptedLinksInOrder) {
  // The third link packs in the less usual accepted punctuation. The first link comes again at the
  // end because repeats must be recorded too, not merged.
  const std::vector<std::string> links = {
      kRateLink,
      kWebLink,
      "https://example.com/a%20b+c~d_e-f.g/[h]@i:8443/?q=1&r=2",
      kRateLink,
  };
  // With starting programs switched off, Open still checks, records and returns true for an
  // accepted link.
  LinkOpener opener(false);
  LogCapture log;
  for (const std::string& link : links) EXPECT_TRUE(opener.Open(link)) << link;
  EXPECT_EQ(opener.Opened(), links);
  EXPECT_EQ(log.lines(), 0) << log.text();
}

struct RefusedCase {
  std::string link;
  // Matched as a substring, so the rest of the wording may change freely.
  std::string reason;  // part of the warning line
};

TEST(LinkOpener, RefusesOtherSchemesAndShellCharactersWithOneLine) {
  // Where a link breaks two rules, the cases fix which one is reported: "javascript:alert(1)" is
  // refused for its '(' although its scheme is wrong too, while "javascript:void" has only the
  // scheme to blame. "x&$(reboot)" is refused at '$', as '&' is accepted. The link with a NUL
  // inside is built with its length, 23, or it would end at the NUL.
  const RefusedCase cases[] = {
      {"http://example.com/", "only market:// and https://"},
      {"file:///etc/passwd", "only market:// and https://"},
      {"javascript:alert(1)", "the character '('"},
      {"javascript:void", "only market:// and https://"},
      {"ftp://example.com/", "only market:// and https://"},
      {"HTTPS://example.com/", "only market:// and https://"},
      {"market:details?id=x", "only market:// and https://"},
      {"details?id=net.zigbeat.game", "only market:// and https://"},
      {"/store/apps", "only market:// and https://"},
      {"-https://example.com", "only market:// and https://"},
      {"", "the link is empty"},
      {"https://", "nothing follows https://"},
      {"market://", "nothing follows market://"},
      {"https://example.com/a b", "a space"},
      {"https://example.com/\"x\"", "the character '\"'"},
      {"https://example.com/'x'", "the character '''"},
      {"https://example.com/`id`", "the character '`'"},
      {"https://example.com/;reboot", "the character ';'"},
      {"https://example.com/|cat", "the character '|'"},
      {"https://example.com/$HOME", "the character '$'"},
      {"market://details?id=x&$(reboot)", "the character '$'"},
      {"https://example.com/(x)", "the character '('"},
      {"https://example.com/<x>", "the character '<'"},
      {"https://example.com/a\\b", "the character '\\'"},
      {"https://example.com/a\nhttps://evil.example", "a control character"},
      {"https://example.com/a\tb", "a control character"},
      {std::string("https://example.com/a\0b", 23), "a control character"},
      {"https://example.com/\x7f", "a control character"},
      {"https://ex\xc3\xa4mple.com/", "outside ASCII"},
  };
  // A display is set and starting is allowed, so an empty call list below can only come from the
  // refusals.
  DisplayEnvironment display(":0", nullptr);
  FakeSpawner spawner;
  LinkOpener opener(true, spawner.Get());
  for (const RefusedCase& c : cases) {
    // A fresh capture for each link keeps the counts below per link.
    LogCapture log;
    EXPECT_FALSE(opener.Open(c.link)) << c.link;
    EXPECT_EQ(log.lines(), 1) << c.link;
    // A link holding a raw newline would make this 2 if it were logged unescaped.
    EXPECT_EQ(std::count(log.text().begin(), log.text().end(), '\n'), 1)
        << "the link must not break the line: " << log.text();
    EXPECT_TRUE(log.Contains(c.reason)) << log.text();
    // Named as written up to the first byte that is shown escaped.
    const auto shown_end = std::find_if(c.link.begin(), c.link.end(), [](char ch) {
      // Without the cast, a byte such as 0xc3 is negative where char is signed, and the range test
      // would no longer mean what it says.
      return static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f;
    });
    EXPECT_TRUE(log.Contains("'" + std::string(c.link.begin(), shown_end)))
        << "names the link: " << log.text();
  }
  EXPECT_TRUE(opener.Opened().empty());
  EXPECT_TRUE(spawner.calls.empty());
  EXPECT_EQ(opener.spawnCount(), 0);
}

struct SpawnCase {
  const char* name;
  bool spawnAllowed;
  // Null leaves the variable unset, "" sets it to nothing; neither counts as a desktop.
  const char* display;
  const char* wayland_display;
  bool spawns;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const SpawnCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkSpawnTest : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(LinkSpawnTest, StartsXdgOpenOnlyWhenAllowedOnADesktop) {
  const SpawnCase& c = GetParam();
  // Set before the opener is built, so the variables are in place for its whole life.
  DisplayEnvironment display(c.display, c.wayland_display);
  FakeSpawner spawner;
  LinkOpener opener(c.spawnAllowed, spawner.Get());
  // True means the link was accepted, not that a program was started: it holds in the headless
  // cases as well.
  EXPECT_TRUE(opener.Open(kRateLink));
  EXPECT_TRUE(opener.Open(kWebLink));
  EXPECT_EQ(opener.Opened(), (std::vector<std::string>{kRateLink, kWebLink}));
  if (c.spawns) {
    // The link is one whole argument of its own, so its '&' and '?' never pass through a shell
    // command line.
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", kRateLink},
                                                            {"xdg-open", kWebLink}};
    EXPECT_EQ(spawner.calls, expected);
    EXPECT_EQ(opener.spawnCount(), 2);
  } else {
    EXPECT_TRUE(spawner.calls.empty());
    EXPECT_EQ(opener.spawnCount(), 0);
  }
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Desktops, LinkSpawnTest,
                         ::testing::Values(SpawnCase{"X11", true, ":0", nullptr, true},
                                           SpawnCase{"Wayland", true, nullptr, "wayland-0", true},
                                           SpawnCase{"NoDisplay", true, nullptr, nullptr, false},
                                           SpawnCase{"EmptyDisplay", true, "", "", false},
                                           SpawnCase{"HeadlessOnX11", false, ":0", nullptr, false},
                                           SpawnCase{"HeadlessOnWayland", false, nullptr,
                                                     "wayland-0", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LinkOpener, HeadlessOpenerWithTheRealSpawnerStartsNothing) {
  DisplayEnvironment display(":0", "wayland-0");
  LinkOpener opener(false);
  EXPECT_TRUE(opener.Open(kRateLink));
  EXPECT_EQ(opener.spawnCount(), 0);
}

// --- The real spawner ---

// True once `pid` is gone entirely; a zombie still answers kill(pid, 0).
bool WaitUntilReaped(pid_t pid) {
  // The limit turns a child that is never reaped into a failed test instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH is checked because
    // kill can also fail for other reasons, such as EPERM.
    if (kill(pid, 0) == -1 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(SpawnDetached, ReapsTheChildWhenItEnds) {
  const pid_t pid = SpawnDetached({"true"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitUntilReaped(pid)) << "child " << pid << " left behind";
}

TEST(SpawnDetached, ReturnsWhileTheChildStillRuns) {
  const pid_t pid = SpawnDetached({"sleep", "60"});
  ASSERT_GT(pid, 0);
  // Had the call waited for the child, the process would be gone by now and this would give -1.
  EXPECT_EQ(kill(pid, 0), 0) << "the call waited for the child";
  // Ends the sleep early; its 60 seconds would outlast the 20 that WaitUntilReaped allows.
  kill(pid, SIGKILL);
  EXPECT_TRUE(WaitUntilReaped(pid));
}

TEST(SpawnDetached, MissingProgramGivesOneWarning) {
  LogCapture log;
  // A program that cannot be started is known by the time the call returns, both as -1 and in the
  // log.
  EXPECT_EQ(SpawnDetached({"zigbeat-no-such-program"}), -1);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("'zigbeat-no-such-program'")) << log.text();
}

// What the screen is told for each link that cannot be opened, a refused one or one whose
// opener could not be started (their reasons are in the log already): one short line.
TEST(LinkOpener, EachLinkThatCannotBeOpenedIsKeptForTheScreen) {
  struct Case {
    const char* link;
    bool starts;           // what the spawner answers
    const char* onScreen;  // or null: nothing to say
  };
  const Case cases[] = {
      {"https://github.com/zigbeat/zigbeat", true, nullptr},
      {"https://github.com/zigbeat/zigbeat", false, "Cannot open github.com/zigbeat/zigbeat"},
      {"ftp://example.com/", true, "Cannot open ftp://example.com/"},
      {"market://details?id=net.zigbeat.game", false,
       "Cannot open market://details?id=net.zigbe..."},
      {"https://example.com/a/very/long/path/to/a/page/that/goes/on", true, nullptr},
      {"https://example.com/a/very/long/path/to/a/page/that/goes/on", false,
       "Cannot open example.com/a/very/long/path/..."},
  };
  DisplayEnvironment display(":0", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.starts ? " starts" : " does not start"));
    LinkOpener opener(true, [&](const std::vector<std::string>&) { return c.starts; });
    LogCapture log;
    opener.Open(c.link);
    // No waiting is needed here: a refusal or a failed start is known before Open returns.
    const std::optional<LinkFailure> failure = opener.TakeFailure();
    if (!c.onScreen) {
      EXPECT_FALSE(failure);
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->onScreen, c.onScreen);
    // An empty logLine tells the caller that there is nothing left to log, only something to show.
    EXPECT_TRUE(failure->logLine.empty()) << "said in the log at once: " << log.text();
    EXPECT_FALSE(opener.TakeFailure()) << "taken once";
  }
}

// The real opener: an xdg-open that ends saying it could not open the link (as it does for a
// market:// link on a desktop, or with no browser) is kept with its status, and what it
// writes goes nowhere near the game's terminal.
TEST(LinkOpener, AnOpenerThatFailsIsKeptWithItsStatusAndItsOutputIsDropped) {
  test::TempDir dir{"zb-links"};
  const std::filesystem::path opener = dir.path() / "xdg-open";
  // The temporary stream closes at the end of this statement. That matters, as a file still open
  // for writing may not be executable.
  std::ofstream(opener) << "#!/bin/sh\necho opener-noise\necho opener-noise >&2\nexit 4\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The script's directory goes first, so it is found before an installed xdg-open.
  setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
  DisplayEnvironment display(":0", nullptr);

  // The test's own stderr goes to a file meanwhile: the opener inherits no part of it.
  const std::filesystem::path errors = dir.path() / "stderr";
  // Flushed before the switch so that text already buffered does not land in the file.
  fflush(stderr);
  const int savedErr = dup(STDERR_FILENO);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Descriptor 2 now refers to the file, so output from a child that inherited it would be caught
  // there.
  dup2(file, STDERR_FILENO);
  close(file);

  LinkOpener links(true);
  // Still true: the script did start, and its exit status only comes later.
  EXPECT_TRUE(links.Open("market://details?id=net.zigbeat.game"));
  std::optional<LinkFailure> failure;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The result is kept in `failure` as it is polled, since TakeFailure hands each one over once.
  while (!(failure = links.TakeFailure()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  fflush(stderr);
  dup2(savedErr, STDERR_FILENO);
  close(savedErr);
  // Stderr and PATH are put back before the first ASSERT, which would leave the test at once on
  // failure.
  setenv("PATH", oldPath.c_str(), 1);

  ASSERT_TRUE(failure) << "no failure reported within 20 s";
  // Unlike a failure known inside Open, this one carries its log line, with the script's exit
  // status of 4.
  EXPECT_EQ(
      failure->logLine,
      "links: xdg-open could not open 'market://details?id=net.zigbeat.game' (exit status 4)");
  EXPECT_EQ(failure->onScreen, "Cannot open market://details?id=net.zigbe...");
  std::stringstream written;
  // If the file is empty, nothing is copied and the search below finds nothing, as it should.
  written << std::ifstream(errors).rdbuf();
  EXPECT_EQ(written.str().find("opener-noise"), std::string::npos) << written.str();
}

}  // namespace
}  // namespace zb
