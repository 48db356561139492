/*
 * Keeps the input state of one frame and replays scripted events into it. BeginFrame has to run
 * before a source reports its events, because it wipes the per-frame part and sets the moment that
 * unstamped presses take. Raw codes are turned into Keys by KeysOf and end in PressKey or
 * ReleaseKey; key and pointer presses share one list, so their order of arrival survives. A script
 * is parsed whole by FromText, one Event per line, and Sample then walks the events with a cursor
 * that only moves forward.
 */
#include "platform/input.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/file_read.h"

namespace zb {
namespace {

// The keys a script can press, by the word it names them with.
std::optional<Key> ScriptKeyNamed(const std::string& word) {
  // The match is exact and lower case. F11 has no word here, so a script naming it gets the
  // unknown event error.
  static const std::pair<const char*, Key> kWords[] = {
      {"space", Key::Space}, {"z", Key::Z},           {"e", Key::E},
      {"p", Key::P},         {"r", Key::R},           {"escape", Key::Escape},
      {"arrowup", Key::Up},  {"arrowdown", Key::Down}, {"enter", Key::Enter},
      {"arrowleft", Key::Left}, {"arrowright", Key::Right}};
  for (const auto& [name, key] : kWords)
    if (word == name) return key;
  return std::nullopt;
}

}  // namespace

void Input::BeginFrame(double frameStart) {
  frameStart_ = frameStart;
  // Held keys, the held pointer, its position, the bindings and a waiting capture are left alone:
  // they outlive the frame.
  keyDown_.fill(false);
  pointerDown_ = pointerUp_ = false;
  wheel_ = 0;
  focusLost_ = false;
  presses_.clear();
  dropped_.clear();
  captured_ = 0;
}

void Input::SetBinding(Key key, std::vector<RawCode> codes) {
  std::erase(codes, 0);
  // The old entry goes first, so a Key has at most one entry and never an empty one. Codes {0}
  // thus leave no entry, and BindingOf returning null means the default applies.
  std::erase_if(bindings_, [key](const auto& b) { return b.first == key; });
  if (!codes.empty()) bindings_.emplace_back(key, std::move(codes));
}

// The pointer leads into bindings_, so it must not be kept across a SetBinding call.
const std::vector<RawCode>* Input::BindingOf(Key key) const {
  for (const auto& [k, codes] : bindings_)
    if (k == key) return &codes;
  return nullptr;
}

std::vector<Key> Input::KeysOf(RawCode code, std::optional<Key> fixed) const {
  std::vector<Key> keys;
  for (const auto& [key, codes] : bindings_)
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) keys.push_back(key);
  // The default counts only if no binding claims the code and its own Key is not rebound. With R
  // bound to 106 alone, 106 gives R, while the code that has R as its default gives nothing.
  if (keys.empty() && fixed && !BindingOf(*fixed)) keys.push_back(*fixed);
  return keys;
}

void Input::PressCode(RawCode code, std::optional<Key> fixed, double timestamp) {
  // Code 0 is no key, so it does not use up the capture.
  if (capturing_ && code != 0) {
    capturing_ = false;
    captured_ = code;
    return;
  }
  for (Key k : KeysOf(code, fixed)) PressKey(k, timestamp);
}

void Input::ReleaseCode(RawCode code, std::optional<Key> fixed) {
  for (Key k : KeysOf(code, fixed)) ReleaseKey(k);
}

void Input::PressKey(Key k, double timestamp) {
  keyDown_[Index(k)] = true;
  keyHeld_[Index(k)] = true;
  lastPressWasTouch_ = false;
  // Any negative timestamp becomes the frame's start, so kAtFrameStart never reaches presses_.
  presses_.push_back({PressEvent::Kind::Key, k, timestamp < 0 ? frameStart_ : timestamp});
}

void Input::ReleaseKey(Key k) {
  // keyDown_ stays set: a key pressed and released within one frame still reads as pressed in it.
  keyHeld_[Index(k)] = false;
}

void Input::PointerDown(Vec2 at, double timestamp, bool touch) {
  pointer_ = at;
  lastPressWasTouch_ = touch;
  pointerDown_ = pointerHeld_ = true;
  // The Key here is only a filler; isTap decides a pointer press by its kind.
  presses_.push_back(
      {PressEvent::Kind::Pointer, Key::Space, timestamp < 0 ? frameStart_ : timestamp});
}

void Input::PointerUp(Vec2 at) {
  pointer_ = at;
  pointerUp_ = true;
  pointerHeld_ = false;
}

// ---------------------------------------------------------------- scripted input

ScriptedInput::ScriptedInput(std::vector<Event> events) : events_(std::move(events)) {}

void ScriptedInput::Add(Event e) {
  events_.push_back(e);
}

namespace {
bool EventDue(const ScriptedInput::Event& e, int64_t frame, double time) {
  // Using >= lets an event fire late if its exact frame or time is skipped. The 1e-9 absorbs
  // rounding in the clock: an event at 1.25 is due at 1.2499999999.
  return e.frame ? frame >= *e.frame : time + 1e-9 >= e.time.value_or(0);
}
}  // namespace

// Looks ahead from next_ with the test Sample uses but moves nothing, so asking does not consume
// events.
bool ScriptedInput::QuitDueBy(int64_t frame, double time) const {
  if (quit_) return true;
  // Events fire in the order added: one not yet due holds back the ones after it.
  for (size_t i = next_; i < events_.size() && EventDue(events_[i], frame, time); ++i)
    if (events_[i].action == Action::Quit) return true;
  return false;
}

void ScriptedInput::Sample(int64_t frame, double time, Input& input) {
  // A scripted tap is a press and, one frame later, a release, as a finger would do.
  if (releasePointer_) {
    // Runs before this frame's events, so a new tap in this frame comes after the release of the
    // last one.
    input.PointerUp(input.pointerPosition());
    releasePointer_ = false;
  }
  // Every key is let go at each sample, so a scripted key is held for one frame unless pressed
  // again.
  for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k)
    input.ReleaseKey(static_cast<Key>(k));
  // Fires all that is due in one go. With frames at 1.24 and 1.26, an event at 1.25 fires in the
  // second and its press is stamped 1.25.
  while (next_ < events_.size()) {
    const Event& e = events_[next_];
    if (!EventDue(e, frame, time)) break;
    // A timed event happens at its own time; one given by frame, at the frame's start.
    const double at = e.time ? std::min(*e.time, time) : Input::kAtFrameStart;
    switch (e.action) {
      case Action::Tap:
        input.PointerDown(input.pointerPosition(), at);
        releasePointer_ = true;
        break;
      case Action::KeyPress:
        input.PressKey(e.key, at);
        break;
      case Action::PointerDown:
        input.PointerDown(e.at, at);
        break;
      case Action::Touch:
        input.PointerDown(e.at, at, /*touch=*/true);
        releasePointer_ = true;
        break;
      case Action::PointerMove:
        input.PointerMove(e.at);
        break;
      case Action::PointerUp:
        input.PointerUp(e.at);
        break;
      case Action::FocusLost:
        input.LoseFocus();
        break;
      case Action::Drop:
        input.DropFile(e.path);
        break;
      case Action::Code:
        // No default Key is given, so the code presses only what it is bound to, or feeds a
        // waiting capture.
        input.PressCode(e.code, std::nullopt, at);
        break;
      case Action::Quit:
        quit_ = true;
        break;
    }
    ++next_;
  }
}

std::optional<ScriptedInput> ScriptedInput::FromFile(const std::filesystem::path& file,
                                                     std::string& error) {
  std::string text, why;
  if (!ReadWholeFile(file, kMaxScriptBytes, text, why)) {
    error = file.string() + ": cannot be read (" + why + ")";
    return std::nullopt;
  }
  return FromText(text, file.string(), error);
}

std::optional<ScriptedInput> ScriptedInput::FromText(const std::string& text,
                                                     const std::string& name, std::string& error) {
  ScriptedInput script;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    // Cuts at the first '#' wherever it stands, so a dropped file's path cannot contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string when;
    // Blank and comment-only lines are skipped but already counted, which keeps the line numbers
    // in errors true.
    if (!(words >> when)) continue;
    auto fail = [&](const std::string& why) {
      error = name + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    Event e;
    if (when == "frame") {
      int64_t f;
      // Reading stops at the first character that is no digit: "frame 1.5 tap" takes 1, and ".5"
      // is then refused as an unknown event.
      if (!(words >> f) || f < 0) return fail("expected a frame number after 'frame'");
      e.frame = f;
    } else if (when == "at") {
      double t;
      if (!(words >> t) || t < 0) return fail("expected seconds after 'at'");
      e.time = t;
    } else {
      return fail("a line starts with 'frame N' or 'at SECONDS', not '" + when + "'");
    }
    std::string what;
    if (!(words >> what))
      return fail(
          "missing the event (tap, space, z, e, p, r, escape, arrowup, arrowdown, down, move, up, "
          "touch, focuslost, drop, code, quit)");
    if (what == "tap") {
      e.action = Action::Tap;
    } else if (std::optional<Key> key = ScriptKeyNamed(what)) {
      e.action = Action::KeyPress;
      e.key = *key;
    } else if (what == "focuslost") {
      e.action = Action::FocusLost;
    } else if (what == "down" || what == "move" || what == "up" || what == "touch") {
      e.action = what == "down"    ? Action::PointerDown
                 : what == "move"  ? Action::PointerMove
                 : what == "touch" ? Action::Touch
                                   : Action::PointerUp;
      if (!(words >> e.at.x >> e.at.y)) return fail("'" + what + "' needs a point: X Y");
    } else if (what == "drop") {
      // The path is the rest of the line, so it may hold spaces.
      e.action = Action::Drop;
      // With nothing after the word the path stays empty and is refused below.
      std::getline(words >> std::ws, e.path);
      // Trims trailing blanks, including a carriage return. The cast matters because isspace is
      // undefined for negative chars, which non-ASCII bytes can be.
      while (!e.path.empty() && std::isspace(static_cast<unsigned char>(e.path.back())))
        e.path.pop_back();
      if (e.path.empty()) return fail("'drop' needs a file: drop PATH");
    } else if (what == "code") {
      e.action = Action::Code;
      if (!(words >> e.code) || e.code == 0) return fail("'code' needs a key's code: code N");
    } else if (what == "quit") {
      e.action = Action::Quit;
    } else {
      return fail("unknown event '" + what + "'");
    }
    std::string extra;
    // Leftover words are an error, so "tap 5" fails instead of losing its 5.
    if (words >> extra) return fail("unexpected '" + extra + "'");
    script.Add(e);
  }
  return script;
}

}  // namespace zb
