/*
 * Turns the command line into song, effect and tap files. Options are parsed first, then each
 * level's descriptor is loaded, composed and planned on the calling thread, so a bad level stops
 * the run before anything is written. RunParallel then hands the levels and effects to worker
 * threads, which render, master and write them. The workers share the finished jobs and effect
 * scores, which they just read, a mutex around the progress lines, and an atomic failure flag that
 * decides the exit code.
 */
#include "compose_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "composer.h"
#include "descriptor.h"
#include "effects.h"
#include "files.h"
#include "platform/file_write.h"
#include "platform/log.h"
#include "render.h"
#include "taps.h"

namespace zb::compose {
namespace {

namespace fs = std::filesystem;

constexpr double kOggQuality = 0.4;    // about 130 kbit/s: 1-2 MB a song
constexpr double kSongCeiling = 0.85;  // -1.4 dBFS: room for the encoder's overshoot
constexpr double kSongFade = 1.2;      // seconds of fade on the ring-out
constexpr double kEffectPeak = 0.7;

// What the command line asked for. A jobs value of 0 means the option was not given; RunCompose
// replaces it with the number of CPUs.
struct Options {
  std::string assets;
  std::vector<int> levels;
  bool all = false;
  bool effects = false;
  bool tapsOnly = false;
  std::string stems;
  std::string soundfont = kDefaultSoundfont;
  int jobs = 0;
};

// One level on its way through RunCompose. The descriptor is filled in first, song and plan in a
// second pass, and the worker threads take it as const.
struct LevelJob {
  SongDescriptor descriptor;
  Song song;
  LevelPlan plan;
};

// To stderr after a wrong command line; to stdout, with what each option does, for --help.
void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: zigbeat-compose --assets DIR (--level ID ... | --all) [--effects]\n"
               "                       [--soundfont PATH] [--taps-only] [--stems OUT] "
               "[--jobs N]\n");
  // A wrong command line gets just the synopsis, so the error logged before it stays in view.
  if (to == stderr) return;
  std::fprintf(
      to,
      "\n"
      "Renders each level's song from DIR/songs/ID.json to DIR/Musics/ID.ogg and writes\n"
      "its tap list, DIR/taps/ID.taps and DIR/taps/ID.json (then run zigbeat-build-maps).\n"
      "\n"
      "  --assets DIR      the assets folder (required)\n"
      "  --level ID        one level; repeat for more\n"
      "  --all             every descriptor in DIR/songs\n"
      "  --effects         also the sound effects, DIR/Sounds/*.ogg\n"
      "  --soundfont PATH  the General MIDI soundfont (default %s)\n"
      "  --taps-only       the tap lists only, no audio\n"
      "  --stems OUT       also each song's drums alone, OUT/ID-drums.wav\n"
      "  --jobs N          levels rendered at once (default: one per CPU)\n"
      "  --help            this text\n",
      kDefaultSoundfont);
}

// Looks at the whole command line before any parsing, so help is shown even beside an unknown
// option or a missing value.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Returns nothing after printing what is wrong, so the caller has only to exit.
std::optional<Options> ParseArgs(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, and the loop's own ++i then steps past it. The reference a still
    // names the option, which is why the error messages can quote it afterwards.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        LogError("option " + a + " needs a value");
        return std::nullopt;
      }
      return args[++i];
    };
    auto number = [&]() -> std::optional<int> {
      auto v = value();
      if (!v) return std::nullopt;
      try {
        size_t used = 0;
        const int n = std::stoi(*v, &used);
        // stoi stops at the first character that is no digit, so "12x" gives 12 with used = 2 and
        // is refused because the text has three characters. Text without a number, or a number too
        // large for int, throws and ends at the same error message.
        if (used == v->size() && n > 0) return n;
      } catch (...) {
      }
      LogError("option " + a + " needs a positive number, not \"" + *v + "\"");
      return std::nullopt;
    };
    if (a == "--assets") {
      auto v = value();
      if (!v) return std::nullopt;
      o.assets = *v;
    } else if (a == "--level") {
      auto n = number();
      if (!n) return std::nullopt;
      o.levels.push_back(*n);
    } else if (a == "--soundfont") {
      auto v = value();
      if (!v) return std::nullopt;
      o.soundfont = *v;
    } else if (a == "--stems") {
      auto v = value();
      if (!v) return std::nullopt;
      o.stems = *v;
    } else if (a == "--jobs") {
      auto n = number();
      if (!n) return std::nullopt;
      o.jobs = *n;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--effects") {
      o.effects = true;
    } else if (a == "--taps-only") {
      o.tapsOnly = true;
    } else {
      LogError("unknown option \"" + a + "\"");
      Usage();
      return std::nullopt;
    }
  }
  // The assets folder is needed in every mode, and there must be something to do: --effects alone
  // is enough, --jobs or --taps-only alone is not.
  if (o.assets.empty() || (o.levels.empty() && !o.all && !o.effects)) {
    Usage();
    return std::nullopt;
  }
  return o;
}

// Level ids of DIR/songs/ID.json, ascending.
std::vector<int> ListLevels(const std::string& assets) {
  std::vector<int> ids;
  std::error_code ec;
  // With an error code the iterator of a missing folder is simply empty instead of throwing;
  // RunCompose reports the empty list.
  for (const auto& entry : fs::directory_iterator(fs::path(assets) / "songs", ec)) {
    if (entry.path().extension() != ".json") continue;
    const std::string stem = entry.path().stem().string();
    // At most six digits, so stoi below cannot overflow or throw. Other JSON files in the folder
    // are passed over.
    if (stem.empty() || stem.size() > 6 ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    ids.push_back(std::stoi(stem));
  }
  std::sort(ids.begin(), ids.end());
  // Names with leading zeros can repeat an id: 007.json and 7.json both give 7.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Runs `count` tasks on up to `jobs` threads.
template <typename Task>
void RunParallel(size_t count, int jobs, Task task) {
  // The shared counter hands out each index once, so a thread that draws short tasks simply takes
  // more of them. All threads call the same task object at the same time, and it must not let an
  // exception escape, which on a pool thread would end the process.
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  const size_t threads = std::min<size_t>(count, std::max(1, jobs));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too: 3 tasks and 8 jobs give two pool threads and
  // the caller, and one job gives no extra thread. With no tasks the worker returns at once.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

}  // namespace

int RunCompose(const std::vector<std::string>& args) {
  const auto started = std::chrono::steady_clock::now();
  if (WantsHelp(args)) {
    Usage(stdout);
    return 0;
  }
  auto options = ParseArgs(args);
  if (!options) return 1;
  Options& o = *options;
  // hardware_concurrency may return 0 when the count is unknown.
  if (o.jobs <= 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
  // The folder's list replaces ids given with --level.
  if (o.all) {
    o.levels = ListLevels(o.assets);
    if (o.levels.empty()) {
      LogError((fs::path(o.assets) / "songs").string() + ": no level descriptors (ID.json)");
      return 1;
    }
  }

  // Everything is checked and planned before the first file is written.
  std::vector<LevelJob> jobs;
  for (int id : o.levels) {
    const std::string path =
        (fs::path(o.assets) / "songs" / (std::to_string(id) + ".json")).string();
    std::string error;
    auto descriptor = LoadDescriptor(path, id, &error);
    if (!descriptor) {
      LogError(error);
      return 1;
    }
    jobs.push_back({*descriptor, {}, {}});
  }
  // The soundfont is checked only when something will be rendered, so a plain --taps-only run
  // works without one. Stems and effects need it even then.
  const bool needsAudio = o.effects || !o.stems.empty() || (!jobs.empty() && !o.tapsOnly);
  if (needsAudio && !SoundfontReadable(o.soundfont)) {
    LogError("soundfont " + o.soundfont + " cannot be read (not a SoundFont file)");
    return 1;
  }
  for (LevelJob& job : jobs) {
    job.song = Compose(job.descriptor);
    std::string error;
    auto plan = PlanLevel(job.song, job.descriptor, &error);
    if (!plan) {
      LogError("level " + std::to_string(job.descriptor.id) + ": " + error);
      return 1;
    }
    job.plan = std::move(*plan);
  }

  const fs::path assets(o.assets);
  std::mutex printMutex;
  std::atomic<bool> failed{false};
  // A failed task does not stop the others; it only turns the exit code to 1. The lambda returns
  // void so that a task can report and leave in one statement.
  auto reportError = [&](const std::string& line) {
    LogError(line);
    failed = true;
  };
  std::vector<EffectScore> effects;
  if (o.effects) effects = EffectScores();
  const size_t tasks = jobs.size() + effects.size();
  // Levels take the first indexes and effects the rest: with 3 levels, index 4 is effects[1].
  RunParallel(tasks, o.jobs, [&](size_t index) {
    std::string error;
    if (index >= jobs.size()) {
      const EffectScore& e = effects[index - jobs.size()];
      auto audio = RenderSong(e.song, o.soundfont, {}, &error);
      if (!audio) return reportError(error);
      MasterEffect(&*audio, kEffectPeak);
      const std::string path = (assets / "Sounds" / (e.name + ".ogg")).string();
      if (!WriteOgg(path, *audio, 0.5, &error)) return reportError(error);
      // Taken only after the slow work is done, so rendering stays parallel and just the printing
      // waits its turn.
      std::lock_guard lock(printMutex);
      std::printf("effect %s: %.2f s\n", e.name.c_str(), audio->Seconds());
      std::fflush(stdout);
      return;
    }
    const LevelJob& job = jobs[index];
    const std::string id = std::to_string(job.descriptor.id);
    // The composed length stands in the report when no audio is made; otherwise the length of the
    // mastered audio replaces it.
    double seconds = job.song.duration;
    if (!o.tapsOnly) {
      auto audio = RenderSong(job.song, o.soundfont, {}, &error);
      if (!audio) return reportError(error);
      Master(&*audio, kSongCeiling, kSongFade);
      seconds = audio->Seconds();
      if (!WriteOgg((assets / "Musics" / (id + ".ogg")).string(), *audio, kOggQuality, &error))
        return reportError(error);
    }
    if (!o.stems.empty()) {
      RenderOptions drums;
      // One bit per channel, so everything but the drums is left out. The stem is a second
      // rendering and does not pass through Master.
      drums.channelMask = 1u << kDrumChannel;
      auto stem = RenderSong(job.song, o.soundfont, drums, &error);
      if (!stem) return reportError(error);
      if (!WriteWav((fs::path(o.stems) / (id + "-drums.wav")).string(), *stem, &error))
        return reportError(error);
    }
    // Comes after the audio, so a level whose rendering or encoding failed keeps its previous tap
    // files. The second file is not attempted if the first cannot be written.
    if (!ReplaceFileWhole(assets / "taps" / (id + ".taps"), TapsFileText(job.plan), error) ||
        !ReplaceFileWhole(assets / "taps" / (id + ".json"), LevelJsonText(job.plan, job.descriptor),
                          error))
      return reportError(error);
    std::lock_guard lock(printMutex);
    std::printf("level %s \"%s\": %.1f s, %g BPM, %zu taps\n", id.c_str(),
                job.descriptor.name.c_str(), seconds, job.descriptor.tempo,
                job.plan.taps.size() - 1);
    std::fflush(stdout);
  });
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The count is of the levels attempted, also when some of them failed.
  std::printf("%s %zu level(s)%s in %.1f s\n", failed ? "failed after" : "wrote", jobs.size(),
              o.effects ? " and the effects" : "", elapsed);
  return failed ? 1 : 0;
}

}  // namespace zb::compose
