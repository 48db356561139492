#pragma once
// Input of one frame: which keys and pointer buttons went down (or up) this frame,
// the pointer position in design units (origin at the screen centre, y up) and the
// wheel. A touch presses the primary pointer. Sources fill it once per frame: SDL
// events in a window, or a script in headless runs.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace zb {

// Escape, P and gamepad Start pause a game; R restarts it.
enum class Key : uint8_t { Space, Z, E, Escape, F11, Up, Down, P, R, Enter, Left, Right, Count };

// A key or a gamepad button as the device names it, beyond the fixed Keys: a keyboard key is
// its SDL keycode (the layout's character for printable keys, SDL's scancode bit set for the
// others), a gamepad button GamepadButtonCode(its SDL button index); 0 is no key. The player
// binds the tap, the pause (Escape and P) and the restart to such codes.
using RawCode = int32_t;
inline constexpr RawCode GamepadButtonCode(int button) {
  return -(button + 1);
}
// The name a player reads for a code: "J", "SPACE", "LEFT SHIFT", "PAD A", "KEY 1073741921".
std::string RawCodeName(RawCode code);
// The keys the player can bind.
inline constexpr Key kBindableKeys[] = {Key::Space, Key::Escape, Key::P, Key::R};

// One press and the moment it happened: game time in seconds (the world's clock), within
// the span of the frame it fell in, (time - deltaTime, time]. A scripted "at T" press
// carries exactly T, a "frame N" press its frame's time, a press from the window the moment
// the platform saw it. The ball handles each press at that moment.
struct PressEvent {
  enum class Kind : uint8_t { Key, Pointer } kind = Kind::Key;
  Key key = Key::Space;
  double timestamp = 0;
  // Space or the primary pointer: the game's tap.
  bool isTap() const { return kind == Kind::Pointer || key == Key::Space; }
};

class Input {
 public:
  static constexpr double kAtFrameStart = -1;  // any negative time: the frame's start
  bool GetKeyDown(Key k) const { return keyDown_[Index(k)]; }
  bool GetKey(Key k) const { return keyHeld_[Index(k)]; }
  // Button 0 is the primary pointer (mouse button 0 or a touch); others read false.
  bool GetMouseButtonDown(int button) const { return button == 0 && pointerDown_; }
  bool GetMouseButtonUp(int button) const { return button == 0 && pointerUp_; }
  bool GetMouseButton(int button) const { return button == 0 && pointerHeld_; }
  Vec2 pointerPosition() const { return pointer_; }
  float wheel() const { return wheel_; }
  const std::vector<PressEvent>& presses() const { return presses_; }
  // Space or the primary pointer went down this frame: the game's "tap".
  bool TapDown() const { return GetKeyDown(Key::Space) || pointerDown_; }
  // The window lost the keyboard focus this frame (the player switched away): a game pauses.
  bool focusLost() const { return focusLost_; }
  // The player's last press, this frame or before, was a finger on a touch screen (a key or
  // a mouse button since then reads false): texts that name keys say "tap" instead.
  bool lastPressWasTouch() const { return lastPressWasTouch_; }
  // Files dropped onto the window this frame, by path, in the order they came.
  const std::vector<std::string>& droppedFiles() const { return dropped_; }
  // The key or button a capture took this frame (CaptureNextCode); 0 when none.
  RawCode captured() const { return captured_; }

  // --- the player's own keys ---
  // From now on `key` is pressed by these codes (zeros left out) in place of the key or
  // button that presses it by default; no codes: the default again.
  // For the keys of kBindableKeys; a code bound to two keys presses both.
  void SetBinding(Key key, std::vector<RawCode> codes);
  const std::vector<RawCode>* BindingOf(Key key) const;
  // The next key or button pressed is taken (captured()) and presses nothing: a settings page
  // listening for "press a key". Ends with the press, or with CancelCapture.
  void CaptureNextCode() { capturing_ = true; }
  void CancelCapture() { capturing_ = false; }
  bool capturing() const { return capturing_; }

  // --- for input sources ---
  // Starts a frame whose span begins at game time `frameStart`.
  void BeginFrame(double frameStart = 0);
  // A press at game time `timestamp`; without one, at the frame's start (where the last
  // frame left the ball: a press seen by the frame, with no moment of its own).
  void PressKey(Key k, double timestamp = kAtFrameStart);
  void ReleaseKey(Key k);
  // `touch`: the press is a finger on a touch screen, not a mouse button.
  void PointerDown(Vec2 at, double timestamp = kAtFrameStart, bool touch = false);
  void PointerUp(Vec2 at);
  void PointerMove(Vec2 at) { pointer_ = at; }
  void AddWheel(float amount) { wheel_ += amount; }
  void LoseFocus() { focusLost_ = true; }
  void DropFile(std::string path) { dropped_.push_back(std::move(path)); }
  // A key or gamepad button went down (or up): it presses the Key the player bound it to, or
  // else `fixed`, the Key it presses by default (none for a code the game has no use for),
  // unless the player has bound that Key to codes of their own.
  void PressCode(RawCode code, std::optional<Key> fixed, double timestamp = kAtFrameStart);
  void ReleaseCode(RawCode code, std::optional<Key> fixed);

 private:
  static size_t Index(Key k) { return static_cast<size_t>(k); }
  std::array<bool, static_cast<size_t>(Key::Count)> keyDown_{};
  std::array<bool, static_cast<size_t>(Key::Count)> keyHeld_{};
  bool pointerDown_ = false, pointerUp_ = false, pointerHeld_ = false;
  Vec2 pointer_{};
  float wheel_ = 0;
  bool focusLost_ = false;
  bool lastPressWasTouch_ = false;  // kept from frame to frame
  std::vector<PressEvent> presses_;
  std::vector<std::string> dropped_;
  double frameStart_ = 0;
  std::vector<std::pair<Key, std::vector<RawCode>>> bindings_;  // kept from frame to frame
  bool capturing_ = false;
  RawCode captured_ = 0;
  // The Keys a code presses now: the bound ones, else its fixed one if that is not rebound.
  std::vector<Key> KeysOf(RawCode code, std::optional<Key> fixed) const;
};

struct FrameTime;

// Fills the input of the frame about to run. `frame` is the index of that frame and
// `time` its game time (seconds).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Sample(int64_t frame, double time, Input& input) = 0;
  // True once the source asks the game to quit (window closed, end of script).
  virtual bool QuitRequested() const { return false; }
};

// Scripted input for headless runs and tests: events at given frames or times.
//
// Script file, one event per line ('#' starts a comment):
//   frame 10 tap            # primary pointer press (and release) at frame 10
//   at 1.25 space           # Space at 1.25 s, in the first frame whose time reaches it
//   frame 30 z | e | escape
//   frame 31 arrowup | arrowdown   # the Up and Down arrow keys
//   at 20.5 p | r           # P (pause) and R (restart)
//   at 21 focuslost         # the window loses the keyboard focus
//   frame 40 down 0 -200    # pointer down at design point (0, -200)
//   frame 40 touch 0 -200   # a finger's tap there (down, and up a frame later)
//   frame 41 move 0 -150
//   frame 42 up 0 -150
//   frame 50 drop /home/me/song.ogg   # a file dropped onto the window (the rest of the line)
//   at 2.5 code 106         # a key or gamepad button by its RawCode: what the player bound
//                           # it to (106 is J; -1 the pad's A)
//   frame 99 quit
class ScriptedInput : public InputSource {
 public:
  enum class Action : uint8_t {
    Tap,
    KeyPress,
    PointerDown,
    PointerMove,
    PointerUp,
    Touch,
    FocusLost,
    Drop,
    Code,
    Quit
  };
  struct Event {
    std::optional<int64_t> frame;  // exactly one of frame / time is set
    std::optional<double> time;
    Action action = Action::Tap;
    Key key = Key::Space;
    Vec2 at{};
    std::string path;  // Drop: the dropped file
    RawCode code = 0;  // Code: the key or button
  };

  ScriptedInput() = default;
  explicit ScriptedInput(std::vector<Event> events);
  // Parses a script; on a bad line returns nullopt and sets `error` to
  // "FILE:LINE: reason".
  static std::optional<ScriptedInput> FromFile(const std::filesystem::path& file,
                                               std::string& error);
  static std::optional<ScriptedInput> FromText(const std::string& text, const std::string& name,
                                               std::string& error);

  void Add(Event e);
  void KeyAtFrame(int64_t frame, Key k) { Add({frame, {}, Action::KeyPress, k}); }
  void KeyAtTime(double t, Key k) { Add({{}, t, Action::KeyPress, k}); }

  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return quit_; }
  // Whether sampling the frame `frame` at `time` would request the quit: a run that draws
  // only its last frame learns ahead which one that is.
  bool QuitDueBy(int64_t frame, double time) const;
  bool Finished() const { return next_ >= events_.size(); }

 private:
  std::vector<Event> events_;  // kept in the order added; fired in that order when due
  size_t next_ = 0;
  bool quit_ = false;
  bool releasePointer_ = false;
};

}  // namespace zb
