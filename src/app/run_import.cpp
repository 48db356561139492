#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numeric>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "app/replay_file.h"
#include "app/run_modes.h"
#include "import/import_protocol.h"
#include "import/player_levels.h"
#include "import/song_analysis.h"
#include "platform/log.h"
#include "platform/store/progress_store.h"

namespace zb {
namespace {

// Frames of durations taken in turn from a cycle.
class CycleStepper : public FrameStepper {
 public:
  // The cycle must not be empty: Step takes the index modulo its size.
  explicit CycleStepper(std::vector<double> cycle) : cycle_(std::move(cycle)) {}
  // The frame time passed in is ignored; the cycle alone sets the pace, starting again from its
  // first entry after the last.
  void Step(GameHost& host, double) override {
    host.StepFrameOrAd(cycle_[next_++ % cycle_.size()]);
  }

 private:
  std::vector<double> cycle_;
  size_t next_ = 0;
};

struct FrameRate {
  const char* name;
  std::vector<double> cycle;
};

const std::vector<FrameRate>& CheckedFrameRates() {
  static const std::vector<FrameRate> rates = {
      {"30 Hz", {1.0 / 30}},
      {"60 Hz", {1.0 / 60}},
      {"144 Hz", {1.0 / 144}},
      {"240 Hz", {1.0 / 240}},
      {"1000 Hz", {1.0 / 1000}},
      {"uneven frames",
       {1.0 / 60, 1.0 / 144, 1.0 / 30, 1.0 / 1000, 1.0 / 240, 1.0 / 144, 1.0 / 60}},
  };
  return rates;
}

// Any name other than "easy" or "hard" gives normal.
ImportDifficulty DifficultyNamed(const std::string& name) {
  if (name == "easy") return ImportDifficulty::kEasy;
  if (name == "hard") return ImportDifficulty::kHard;
  return ImportDifficulty::kNormal;
}

// One autoplayed game of level `id` at one frame rate: empty when it is won with 3 stars,
// else what happened.
std::string AutoplayAt(const FrameRate& rate, const std::filesystem::path& assets,
                       const std::filesystem::path& levelFolder, int id) {
  Options o;
  o.headless = true;
  o.play = id;
  o.autoplay = true;
  o.noAds = true;
  o.memoryStore = true;  // the check's games touch no one's progress
  o.seed = 1;
  o.dt = rate.cycle.front();
  o.playerLevels = levelFolder.string();
  o.drawNothing = true;
  PlayReport r;
  ResetGameRoomStatics();
  {
    GameHost host(o, assets);
    if (!host.ok()) return "the game could not start";
    CycleStepper stepper(rate.cycle);
    r = PlayHeadless(host, id, nullptr, true, PlayFrameCap(1.0 / 1000), false, &stepper);
  }
  ResetGameRoomStatics();
  if (r.error.empty() && r.result == "win" && r.stars == 3) return {};
  return std::string("autoplay at ") + rate.name + ": " +
         (r.error.empty() ? r.result + " with " + std::to_string(r.stars) + " stars" : r.error);
}

#ifdef __EMSCRIPTEN__
// clang-format off
// A page has no processes: the import worker plays the check's games in workers of its own,
// side by side (web/import_worker_pre.js), and answers with what each game gave, in the order
// asked ({"assets", "folder", "games": [{"id", "rate"}...]} -> ["" or what happened, ...]).
// Null (0) when it has no workers to give them to.
EM_ASYNC_JS(char*, PagePlaySideBySide, (const char* games), {
  var verdicts = Module.zbPlaySideBySide ? await Module.zbPlaySideBySide(JSON.parse(UTF8ToString(games))) : null;
  if (!verdicts) return 0;
  var text = JSON.stringify(verdicts), size = lengthBytesUTF8(text) + 1, out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
// clang-format on

// Frames a second of song a rate plays: what a game at that rate costs, roughly.
double FramesPerSecond(const FrameRate& rate) {
  return static_cast<double>(rate.cycle.size()) /
         std::accumulate(rate.cycle.begin(), rate.cycle.end(), 0.0);
}

// Every game of the check played side by side in the page's workers; nullopt when the page
// has none to give them to.
std::optional<std::vector<std::string>> PlayedSideBySide(const std::filesystem::path& assets,
                                                         const std::filesystem::path& folder,
                                                         const std::vector<int>& ids) {
  const std::vector<FrameRate>& rates = CheckedFrameRates();
  // The dearest games first, so that the workers finish together.
  std::vector<size_t> byCost(rates.size());
  std::iota(byCost.begin(), byCost.end(), 0);
  std::stable_sort(byCost.begin(), byCost.end(), [&rates](size_t a, size_t b) {
    return FramesPerSecond(rates[a]) > FramesPerSecond(rates[b]);
  });
  nlohmann::json games = nlohmann::json::array();
  for (size_t rate : byCost)
    for (int id : ids) games.push_back({{"id", id}, {"rate", rate}});
  const nlohmann::json ask = {{"assets", assets.string()}, {"folder", folder.string()}, {"games", games}};
  char* raw = PagePlaySideBySide(ask.dump().c_str());
  if (!raw) return std::nullopt;
  const nlohmann::json verdicts = nlohmann::json::parse(raw, nullptr, false);
  std::free(raw);
  // Each level's first failure in the order of the rates, as the desktop's check names it.
  std::vector<std::string> why(ids.size());
  for (size_t rate = 0; rate < rates.size(); ++rate)
    for (size_t level = 0; level < ids.size(); ++level) {
      const size_t at = static_cast<size_t>(
          std::find(byCost.begin(), byCost.end(), rate) - byCost.begin()) * ids.size() + level;
      const bool answered = verdicts.is_array() && at < verdicts.size() && verdicts[at].is_string();
      const std::string verdict = answered ? verdicts[at].get<std::string>() : "a check of the level stopped";
      if (why[level].empty() && !verdict.empty()) why[level] = verdict;
    }
  return why;
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// One game of the check, in one of the page's check workers: what happened ("" when won with
// 3 stars). The text lasts until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zb_check_game(const char* assets, const char* folder,
                                                          int id, int rate) {
  static std::string verdict;
  const std::vector<FrameRate>& rates = CheckedFrameRates();
  verdict = rate >= 0 && static_cast<size_t>(rate) < rates.size()
                ? AutoplayAt(rates[static_cast<size_t>(rate)], assets, folder, id)
                : "no such frame rate to play at";
  return verdict.c_str();
}
#endif

std::vector<std::string> AutoplayWinsEverywhere(const std::filesystem::path& assets,
                                                const std::filesystem::path& levelFolder,
                                                const std::vector<int>& ids) {
#ifdef __EMSCRIPTEN__
  if (std::optional<std::vector<std::string>> why = PlayedSideBySide(assets, levelFolder, ids))
    return *why;
#endif
  // Each level in turn, each with its frame rates side by side.
  std::vector<std::string> why(ids.size());
  for (size_t level = 0; level < ids.size(); ++level)
    AutoplayWinsEverywhere(assets, levelFolder, ids[level], why[level]);
  return why;
}

bool AutoplayWinsEverywhere(const std::filesystem::path& assets,
                            const std::filesystem::path& levelFolder, int id, std::string& why) {
  // Each frame rate plays in a process of its own, all at once: the game's statics are one
  // per process, and a long song at 1,000 Hz would otherwise keep the player waiting for
  // the sum of them all.
  struct Child {
    pid_t pid = -1;
    int pipe = -1;
  };
  std::vector<Child> children;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  for (const FrameRate& rate : CheckedFrameRates()) {
    int fds[2];
    pid_t pid = -1;
    if (pipe(fds) == 0) {
      pid = fork();
      if (pid == 0) {
        // A check outlives no import: killed with it, it leaves no staging folder held.
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        const std::string verdict = AutoplayAt(rate, assets, levelFolder, id);
        const ssize_t written = write(fds[1], verdict.data(), verdict.size());
        _exit(written == static_cast<ssize_t>(verdict.size()) ? 0 : 1);
      }
      close(fds[1]);
      if (pid < 0) close(fds[0]);
    }
    if (pid < 0) {
      // No process to spare: this one plays it here.
      if (!(why = AutoplayAt(rate, assets, levelFolder, id)).empty()) return false;
      continue;
    }
    children.push_back({pid, fds[0]});
  }
  bool allWon = true;
  for (const Child& child : children) {
    std::string verdict;
    char buffer[512];
    ssize_t got;
    while ((got = read(child.pipe, buffer, sizeof buffer)) > 0)
      verdict.append(buffer, static_cast<size_t>(got));
    close(child.pipe);
    int status = 0;
    waitpid(child.pid, &status, 0);
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (allWon && (!exited || !verdict.empty())) {
      why = exited ? verdict : "a check of the level stopped";
      allWon = false;
    }
  }
  return allWon;
}

int RunImport(const Options& options, const std::filesystem::path& assets, std::ostream& out,
              std::istream& answers, std::ostream& errors) {
  // Each line whole and at once: the game reads them as they come.
  auto say = [&out](const std::string& line) { out << line << '\n' << std::flush; };
  PlayerLevelStore store(ResolveDataDir(options.dataDir), assets);
  ImportRequest request;
  request.song = *options.importSong;
  request.difficulty = DifficultyNamed(options.difficulty);
  request.name = options.levelName;
  request.again = options.importAgain;
  request.check = [assets](const std::filesystem::path& folder, const std::vector<int>& ids) {
    return AutoplayWinsEverywhere(assets, folder, ids);
  };
  // The beat finder hears the tempo asked for, and says which pulse it laid, as a progress
  // line of the step that found it.
  request.pulse.bpm = options.importBpm.value_or(0);
  request.pulse.found = [&say](const SongBeats& beats) {
    if (beats.onsets.size() < 16) return;
    char tempo[32];
    std::snprintf(tempo, sizeof tempo, "%.1f", beats.grid.Bpm());
    say(ImportProgressLine(0.4,
                           std::string("the beat: ") + tempo + " BPM (" + beats.pulseFrom + ")"));
  };
  if (options.importPreview)
    request.keep = [&say, &answers](const ImportPreview& preview) {
      say(ImportPreviewLine(preview));
      // The game's answer; its going (stdin closed) keeps nothing.
      std::string answer;
      return std::getline(answers, answer) && PreviewAnswerKeeps(answer);
    };
  const ImportResult result = store.Import(request, [&say](double done, const std::string& step) {
    say(ImportProgressLine(done, step));
  });
  if (result.alreadyImported) {
    // Not a failure: the song is one of the player's levels. Nothing was written.
    say(AlreadyImportedLine(result.level));
    return 0;
  }
  if (result.cancelled) return 0;  // the player said no: nothing was written
  if (!result.ok) {
    errors << ImportErrorLine(result.error) << '\n' << std::flush;
    return 1;
  }
  say(ImportedLine(result.level));
  return 0;
}

int RunRetempo(const Options& options, const std::filesystem::path& assets) {
  PlayerLevelStore store(ResolveDataDir(options.dataDir), assets);
  std::string error;
  if (!store.Retempo(*options.retempo, options.tempo, error)) {
    std::fprintf(stderr, "%s\n", ImportErrorLine(error).c_str());
    return 1;
  }
  std::printf("%s\n", RetempoedLine(*options.retempo, TempoName(options.tempo)).c_str());
  return 0;
}

}  // namespace zb
