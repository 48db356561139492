#pragma once
// Input taken down and given back. What an input source left in one frame's Input is
// written as a short line of words; applied to the Input of a later run, the line makes the
// game read the same keys, pointer, wheel and press timestamps in that frame. Recordings of
// whole runs are made of these lines (one per frame that had input).
//
// The words, applied in their order:
//   up            the primary pointer let go (where the pointer is)
//   down T        the primary pointer pressed (where the pointer is), its event at T seconds
//   key NAME T    NAME (space, z, e, escape, f11, arrowup, arrowdown, p, r) pressed, its
//                 event at T seconds
//   release NAME  NAME let go
//   at X Y        the pointer now at (X, Y), design units
//   wheel W       the wheel turned by W this frame
//   focuslost     the window lost the keyboard focus this frame
// Seconds are written with 17 digits and coordinates with 9, so they come back exactly.
#include <array>
#include <string>
#include <string_view>

#include "platform/input.h"

namespace zb {

// `t` seconds in 17 significant digits: read back, it is the same double. Replays write
// every time so.
std::string ExactSeconds(double t);

// What an Input carries from one frame into the next: held keys, the held pointer and the
// pointer position.
struct InputCarry {
  std::array<bool, static_cast<size_t>(Key::Count)> held{};
  bool pointerHeld = false;
  Vec2 pointer{};
  static InputCarry Of(const Input& input);
};

// The words that turn an Input which carried `before` into `after` (a frame's Input once
// its source has filled it). Empty when nothing happened.
std::string DescribeFrameInput(const InputCarry& before, const Input& after);

// Applies `words` to `input` (already begun for its frame). False, with `error` naming the
// word, when the words are not ones DescribeFrameInput writes; `input` may then be half done.
bool ApplyFrameInput(std::string_view words, Input& input, std::string& error);

// Sits in front of another source (or none) and writes down what it gives each frame.
class RecordingInput : public InputSource {
 public:
  explicit RecordingInput(InputSource* inner = nullptr) : inner_(inner) {}
  void SetInner(InputSource* inner) { inner_ = inner; }

  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return inner_ && inner_->QuitRequested(); }

  // The words of every sample since the last call (joined by a space), then forgets them.
  std::string TakeWords();

 private:
  InputSource* inner_;
  std::string words_;
};

// Gives the frames the words of a recording: SetWords before a frame, and its next sample
// applies them (once; a second sample in the same frame adds nothing).
class ReplayedInput : public InputSource {
 public:
  void SetWords(std::string words) {
    words_ = std::move(words);
    pending_ = true;
  }
  void SetQuit(bool quit) { quit_ = quit; }

  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return quit_; }
  // The first bad word met, if any (recordings are checked when read, so this stays empty).
  const std::string& error() const { return error_; }

 private:
  std::string words_;
  bool pending_ = false;
  bool quit_ = false;
  std::string error_;
};

}  // namespace zb
