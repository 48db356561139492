/*
 * Turns what changed in an Input over a frame into a line of words, and such a line back into
 * calls on an Input. When recording, the carried state is copied before the inner source runs,
 * compared with the Input afterwards, and the words pile up until TakeWords fetches them. When
 * replaying, stored words are parsed one by one and applied once for each time they are set. Both
 * directions share the key tables and number formats, so a new word needs a writer and a branch in
 * the parser.
 */
#include "platform/input_replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <sstream>

namespace zb {
namespace {

// A key missing from this list would be neither found by name nor noticed when let go. Release
// words come out in this order.
constexpr Key kKeys[] = {Key::Space, Key::Z,    Key::E, Key::Escape, Key::F11,
                         Key::Up,    Key::Down, Key::P, Key::R, Key::Enter,
                         Key::Left,  Key::Right};
// Indexed by Key: every key has its word.
constexpr const char* kKeyNames[] = {"space",   "z",         "e", "escape", "f11",
                                     "arrowup", "arrowdown", "p", "r", "enter",
                                     "arrowleft", "arrowright"};
// This checks the count only. The words must also stand in the order of the Key values, because
// KeyName indexes by them.
static_assert(std::size(kKeyNames) == static_cast<size_t>(Key::Count));

const char* KeyName(Key k) {
  return kKeyNames[static_cast<size_t>(k)];
}

std::optional<Key> KeyNamed(std::string_view name) {
  for (Key k : kKeys)
    if (name == KeyName(k)) return k;
  return std::nullopt;
}

void AddWord(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// Nine significant digits bring a float back exactly: 0.1f is written as 0.100000001 and reads as
// the same float.
std::string Coord(float v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

bool ReadDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  // The whole word must be a number: "1.5x" leaves end on the x and is refused, as are overflow,
  // "inf" and "nan".
  return *end == '\0' && errno == 0 && std::isfinite(out);
}

bool ReadFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtof(s.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(out);
}

}  // namespace

// For example 0.1 becomes 0.10000000000000001. The longest result, with sign and exponent, fits
// well within the buffer.
std::string ExactSeconds(double t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", t);
  return buf;
}

InputCarry InputCarry::Of(const Input& input) {
  InputCarry c;
  for (Key k : kKeys) c.held[static_cast<size_t>(k)] = input.GetKey(k);
  c.pointerHeld = input.GetMouseButton(0);
  c.pointer = input.pointerPosition();
  return c;
}

std::string DescribeFrameInput(const InputCarry& before, const Input& after) {
  std::string out;
  const bool up = after.GetMouseButtonUp(0);
  const bool heldAfter = after.GetMouseButton(0);
  // Let go and pressed again in one frame: the release came first, since the pointer ends
  // held. A press and release in one frame end it free.
  if (up && heldAfter) AddWord(out, "up");
  // Presses keep the order in which the Input lists them, pointer and keys mixed.
  for (const PressEvent& p : after.presses()) {
    if (p.kind == PressEvent::Kind::Pointer)
      AddWord(out, "down " + ExactSeconds(p.timestamp));
    else
      AddWord(out, std::string("key ") + KeyName(p.key) + " " + ExactSeconds(p.timestamp));
  }
  if (up && !heldAfter) AddWord(out, "up");
  for (Key k : kKeys) {
    const size_t i = static_cast<size_t>(k);
    // GetKeyDown catches a key tapped within the frame: it was not held before and is not held
    // now, yet its press was written above and needs a release after it.
    if (!after.GetKey(k) && (before.held[i] || after.GetKeyDown(k)))
      AddWord(out, std::string("release ") + KeyName(k));
  }
  // Presses and releases above leave the position alone when applied, so it is set here
  // once, where it differs from the frame before.
  if (!(after.pointerPosition() == before.pointer))
    AddWord(out, "at " + Coord(after.pointerPosition().x) + " " + Coord(after.pointerPosition().y));
  if (after.wheel() != 0) AddWord(out, "wheel " + Coord(after.wheel()));
  if (after.focusLost()) AddWord(out, "focuslost");
  return out;
}

bool ApplyFrameInput(std::string_view words, Input& input, std::string& error) {
  std::istringstream in{std::string(words)};
  std::string word;
  auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };
  while (in >> word) {
    if (word == "up") {
      // Passing the pointer's own position keeps it where it is; only "at" moves it.
      input.PointerUp(input.pointerPosition());
    } else if (word == "down") {
      std::string t;
      double seconds;
      if (!(in >> t) || !ReadDouble(t, seconds)) return fail("'down' needs its event time");
      input.PointerDown(input.pointerPosition(), seconds);
    } else if (word == "key" || word == "release") {
      std::string name;
      in >> name;
      const std::optional<Key> k = KeyNamed(name);
      if (!k)
        return fail("'" + word +
                    "' needs a key (space, z, e, escape, f11, arrowup, arrowdown, p, r), not '" +
                    name + "'");
      if (word == "release") {
        input.ReleaseKey(*k);
        continue;
      }
      std::string t;
      double seconds;
      if (!(in >> t) || !ReadDouble(t, seconds))
        return fail("'key " + name + "' needs its event time");
      input.PressKey(*k, seconds);
    } else if (word == "at") {
      std::string xs, ys;
      Vec2 at;
      if (!(in >> xs >> ys) || !ReadFloat(xs, at.x) || !ReadFloat(ys, at.y))
        return fail("'at' needs a point: X Y");
      input.PointerMove(at);
    } else if (word == "wheel") {
      std::string ws;
      float w;
      if (!(in >> ws) || !ReadFloat(ws, w)) return fail("'wheel' needs an amount");
      input.AddWheel(w);
    } else if (word == "focuslost") {
      input.LoseFocus();
    } else {
      return fail("unknown input word '" + word + "'");
    }
  }
  // Empty words succeed and change nothing.
  return true;
}

void RecordingInput::Sample(int64_t frame, double time, Input& input) {
  // Must be copied before the inner source fills the Input, or there would be nothing left to
  // compare with.
  const InputCarry before = InputCarry::Of(input);
  if (inner_) inner_->Sample(frame, time, input);
  const std::string words = DescribeFrameInput(before, input);
  if (!words.empty()) AddWord(words_, words);
}

std::string RecordingInput::TakeWords() {
  std::string out = std::move(words_);
  // A moved-from string has no promised content, so it is emptied explicitly.
  words_.clear();
  return out;
}

void ReplayedInput::Sample(int64_t, double, Input& input) {
  if (!pending_) return;
  // Cleared before applying, so words that fail are not tried again. The first error is kept over
  // later ones.
  pending_ = false;
  std::string error;
  if (!ApplyFrameInput(words_, input, error) && error_.empty()) error_ = error;
}

}  // namespace zb
