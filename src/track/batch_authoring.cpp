#include "track/batch_authoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "data/scene_names.h"
#include "platform/file_read.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/templates.h"
#include "platform/world.h"
#include "track/map_manager.h"
#include "track/play_create.h"

namespace zb {

namespace {

enum class EventKind { Tap, Z, E };

// A song is minutes long: a time past an hour is a slip of the keyboard (1e7 would run
// the scene for hours), and bounding it keeps every frame count well inside a long.
constexpr double kMaxTapSeconds = 3600;
// The most frames a run may take (about 28 hours at the maps' 1 ms frames).
constexpr double kMaxBatchFrames = 1e8;

struct TapEvent {
  EventKind kind = EventKind::Tap;
  double time = 0;  // seconds since the start tap
};

// A number as a short text: 0.001, 1e-300, 3600.
std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Reads the taps file; on a bad line sets `error` to "FILE:LINE: reason".
std::optional<std::vector<TapEvent>> ReadTaps(const std::string& file, std::string& error) {
  LineReader in(file, kMaxScriptBytes);
  std::vector<TapEvent> events;
  std::string raw;
  double origin = 0;
  int lineNo = 1;
  for (; in.Next(raw); ++lineNo) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      error = file + ":" + std::to_string(lineNo) + ": " + why + " (\"" + line + "\")";
      return std::nullopt;
    };
    TapEvent event;
    std::string number = line;
    if (line[0] == 'Z' || line[0] == 'z' || line[0] == 'E' || line[0] == 'e') {
      event.kind = (line[0] == 'Z' || line[0] == 'z') ? EventKind::Z : EventKind::E;
      number = Trim(line.substr(1));
      if (number.size() == line.size() - 1) return fail("expected a space after the key");
    }
    char* end = nullptr;
    double t = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || !std::isfinite(t))
      return fail("expected a time in seconds, optionally after Z or E");
    const std::string pastAnHour =
        "a time past one hour (" + std::to_string(static_cast<int>(kMaxTapSeconds)) + " s)";
    if (std::fabs(t) > kMaxTapSeconds) return fail(pastAnHour);
    if (events.empty()) {
      if (event.kind != EventKind::Tap) return fail("the first line must be the start tap");
      origin = t;
    }
    event.time = t - origin;
    if (event.time < 0) return fail("time before the start tap");
    if (event.time > kMaxTapSeconds) return fail(pastAnHour + " after the start tap");
    if (!events.empty() && event.time < events.back().time)
      return fail("time earlier than the line before");
    events.push_back(event);
  }
  if (!in.ok()) {
    error = file + ": cannot be read (" + in.error() + ")";
    return std::nullopt;
  }
  if (events.empty()) {
    error = file + ": no start tap (the file has no events)";
    return std::nullopt;
  }
  return events;
}

// Presses each event's key at its moment: the start tap at a fixed frame, later events at
// their time since the start tap, in the first frame whose time reaches it.
class BatchInput : public InputSource {
 public:
  explicit BatchInput(std::vector<TapEvent> events) : events_(std::move(events)) {}

  void Sample(int64_t frame, double time, Input& input) override {
    if (next_ == 0) {
      if (frame < kBatchStartTapFrame) return;
      startTime_ = time;
    }
    // A press lasts one frame, as a finger's would.
    if (pointerHeld_) input.PointerUp({0, 0});
    pointerHeld_ = false;
    input.ReleaseKey(Key::Z);
    input.ReleaseKey(Key::E);
    // A hair of slack so that a time written to the microsecond is reached by the frame
    // whose clock sum rounds just below it.
    constexpr double kSlack = 1e-9;
    while (next_ < events_.size()) {
      const TapEvent& e = events_[next_];
      if (next_ > 0 && time - startTime_ + kSlack < e.time) break;
      const double at = std::min(time, startTime_ + e.time);
      if (e.kind == EventKind::Tap) {
        input.PointerDown({0, 0}, at);
        pointerHeld_ = true;
      }
      if (e.kind == EventKind::Z) input.PressKey(Key::Z, at);
      if (e.kind == EventKind::E) input.PressKey(Key::E, at);
      ++next_;
    }
  }
  bool Finished() const { return next_ >= events_.size(); }

 private:
  std::vector<TapEvent> events_;
  size_t next_ = 0;
  double startTime_ = 0;
  bool pointerHeld_ = false;
};

}  // namespace

int RunBatchAuthoring(World& world, int levelId, const std::string& tapsFile, double dt,
                      const BatchAuthoringOutput& output) {
  if (!(dt > 0) || !std::isfinite(dt)) {
    LogError("batch authoring: the frame time " + Seconds(dt) + " s is not positive");
    return 1;
  }
  std::string error;
  auto events = ReadTaps(tapsFile, error);
  if (!events) {
    LogError(error);
    return 1;
  }
  // Without a key E the track never gets its end piece or finishing pass: such a map
  // would load as a level with no end and no labels, so nothing is laid or saved.
  if (std::none_of(events->begin(), events->end(),
                   [](const TapEvent& e) { return e.kind == EventKind::E; })) {
    LogError(tapsFile + ": no E line, so the map would never be finished: nothing saved");
    return 1;
  }
  const double lastTime = events->back().time;
  const size_t tapCount = static_cast<size_t>(std::count_if(
      events->begin(), events->end(), [](const TapEvent& e) { return e.kind == EventKind::Tap; }));
  // Frames are clamped to the world's longest frame; count with the length they really get.
  // The count is checked as a double before it becomes a whole number of frames.
  const double frameLength = std::min(dt, static_cast<double>(world.maxDeltaTime()));
  const double framesNeeded = std::ceil(lastTime / frameLength) + static_cast<double>(tapCount);
  if (!(framesNeeded <= kMaxBatchFrames)) {
    LogError("batch authoring: the frame time " + Seconds(dt) + " s is too short for " + tapsFile +
             ": its " + Seconds(lastTime) + " s would take more than " + Seconds(kMaxBatchFrames) +
             " frames");
    return 1;
  }

  BatchInput input(std::move(*events));
  InputSource* previous = world.inputSource();
  world.SetInputSource(&input);
  RunParameters run = world.run();
  run.chosenLevel = levelId;  // the level this run lays
  world.SetRun(run);
  if (!world.LoadSceneNow(kAuthoringScene)) {
    world.SetInputSource(previous);
    return 1;
  }
  GameObject* builderObject = world.Find("PlayCreate");
  PlayCreate* builder = builderObject ? builderObject->GetComponent<PlayCreate>() : nullptr;
  if (!builder || !world.services().templates) {
    LogError("batch authoring: the authoring scene has no track builder or no templates");
    world.SetInputSource(previous);
    return 1;
  }
  // One save, after the last event, so that the file holds the whole run and the output
  // gets one line: the summary below, not the builder's own "saved" as well.
  builder->SetSavesAtEnd(false);
  if (output.catalogue) builder->ReadLevelsInto(*output.catalogue);  // before its first frame

  const long frameLimit = kBatchStartTapFrame + static_cast<long>(framesNeeded) + 16;
  long frames = 0;
  while (!input.Finished() && frames < frameLimit) {
    world.Step(dt);
    ++frames;
  }
  world.Step(dt);  // the frame after the last event: its removals are done

  if (!input.Finished()) {
    LogError("batch authoring: " + tapsFile + ": the events did not all fit in " +
             std::to_string(frameLimit) + " frames");
    world.SetInputSource(previous);
    return 1;
  }
  if (builder->strLine.empty()) {
    LogError("batch authoring: level " + std::to_string(levelId) + " has no level string: Maps/" +
             std::to_string(levelId) + ".json not saved");
    world.SetInputSource(previous);
    return 1;
  }
  if (tapCount != builder->strLine.size())
    LogWarning(tapsFile + ": " + std::to_string(tapCount) + " taps for the " +
               std::to_string(builder->strLine.size()) + " steps of level " +
               std::to_string(levelId) + "'s string" +
               (tapCount > builder->strLine.size() ? "; taps past its end laid nothing"
                                                   : "; the map stops short of its end"));
  if (!builder->SaveMap(false)) {
    world.SetInputSource(previous);
    return 1;
  }
  MapManager* manager = builder->MAP ? builder->MAP->GetComponent<MapManager>() : nullptr;
  if (output.summary) {
    char summary[160];
    std::snprintf(summary, sizeof summary,
                  "Maps/%d.json: taps %d, nodes %zu, numNodeAll %d, numOneStar %d, numTwoStar %d",
                  levelId, builder->countTap, builder->lstConner.size(),
                  manager ? manager->numNodeAll : 0, manager ? manager->numOneStar : 0,
                  manager ? manager->numTwoStar : 0);
    *output.summary << summary << std::endl;
  }
  world.SetInputSource(previous);
  return 0;
}

}  // namespace zb
