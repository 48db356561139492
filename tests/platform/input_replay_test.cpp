// Input written down and given back: whatever a source does to a frame's Input, the words
// recorded for it give another Input the same keys, pointer, wheel and press times, frame
// after frame.
#include "platform/input_replay.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zb {
namespace {

using FrameOps = std::function<void(Input&)>;

// A source that does the given operations, one list a frame.
class OpsSource : public InputSource {
 public:
  explicit OpsSource(std::vector<FrameOps> frames) : frames_(std::move(frames)) {}
  void Sample(int64_t frame, double, Input& input) override {
    // A frame past the end of the list, or a nullptr entry, is a frame without input. An empty
    // std::function tests false here, and calling it would throw.
    if (static_cast<size_t>(frame) < frames_.size() && frames_[frame]) frames_[frame](input);
  }

 private:
  std::vector<FrameOps> frames_;
};

// Everything the game can read from an Input, as text, so a difference names itself.
std::string Observe(const Input& in) {
  // For each key the digit pair is "went down this frame" then "is held", so a press that arrives
  // a frame late and a release that gets lost both change the text.
  std::string s;
  for (Key k : {Key::Space, Key::Z, Key::E, Key::Escape, Key::F11})
    s += std::to_string(in.GetKeyDown(k)) + std::to_string(in.GetKey(k));
  s += " p" + std::to_string(in.GetMouseButtonDown(0)) + std::to_string(in.GetMouseButtonUp(0)) +
       std::to_string(in.GetMouseButton(0));
  s += " @" + std::to_string(in.pointerPosition().x) + "," + std::to_string(in.pointerPosition().y);
  s += " w" + std::to_string(in.wheel());
  for (const PressEvent& p : in.presses()) {
    char buf[64];
    // Seventeen significant digits tell any two doubles apart, so a press time that lost its last
    // bits on the way through the words shows up; std::to_string would stop at six decimals. The
    // longest result, two 11-character ints and a 24-character double, still fits the buffer.
    std::snprintf(buf, sizeof buf, " [%d %d %.17g]", static_cast<int>(p.kind),
                  static_cast<int>(p.key), p.timestamp);
    s += buf;
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<FrameOps> frames;
};

TEST(InputReplayTest, RecordedWordsGiveTheSameInputEveryFrame) {
  // The coordinates of a are exact in binary, those of b are not, so b also tests how the words
  // round numbers.
  const Vec2 a{12.5f, -300.25f}, b{-0.1f, 639.999f};
  const std::vector<Case> cases = {
      {"a tap: press then release a frame later",
       {nullptr, [&](Input& i) { i.PointerDown(a, 0.1); }, [&](Input& i) { i.PointerUp(a); }}},
      {"press and release in one frame",
       {nullptr,
        [&](Input& i) {
          i.PointerDown(a, 1.0 / 3);
          i.PointerUp(b);
        }}},
      {"release and press again in one frame",
       {[&](Input& i) { i.PointerDown(a, 0); },
        [&](Input& i) {
          // The button is held from the frame before, so up comes ahead of down here, the reverse
          // of the case above. Words that lost this order would leave the button up.
          i.PointerUp(a);
          i.PointerDown(b, 2.0000000001);
        }}},
      {"a key held over frames, then let go",
       {[](Input& i) { i.PressKey(Key::Space, 0.5); }, nullptr, nullptr,
        [](Input& i) { i.ReleaseKey(Key::Space); }}},
      {"several presses in one frame keep their order and times", {[&](Input& i) {
         i.PressKey(Key::Z, 3.25);
         i.PointerDown(b, 3.5);
         // This time is earlier than the two before it: presses must stay in the order of the
         // calls, not be sorted by time.
         i.PressKey(Key::E, 1e-9);
         i.PressKey(Key::Escape, 7);
         i.PressKey(Key::F11, 123456.78901234567);
         i.ReleaseKey(Key::Z);
       }}},
      {"a script's way: keys let go every frame, pointer moves and wheel",
       {[&](Input& i) {
          i.PointerMove(a);
          i.AddWheel(-1.5f);
        },
        [&](Input& i) {
          // Neither key is down at this point, so this also covers letting go of a key that is not
          // held, followed by a real press in the same frame.
          for (Key k : {Key::Space, Key::Z}) i.ReleaseKey(k);
          i.PressKey(Key::Space, 0.25);
        },
        [&](Input& i) {
          i.ReleaseKey(Key::Space);
          i.PointerMove(b);
          i.AddWheel(0.3f);
          // Two turns in one frame: the replayed wheel must equal what both calls together left in
          // the live Input.
          i.AddWheel(0.3f);
        }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsSource source(c.frames);
    RecordingInput recording(&source);
    // The replayer and both Inputs last for the whole case, because held keys and the pointer
    // carry over between frames; a release that went missing would show in later frames too.
    ReplayedInput replayed;
    Input live, again;
    // The extra frame has no operations. It shows that one-frame states such as key down and wheel
    // end in the replay just as they do live.
    for (int64_t frame = 0; frame < static_cast<int64_t>(c.frames.size()) + 1; ++frame) {
      live.BeginFrame();
      recording.Sample(frame, 0, live);
      // The recorder has passed the source's input on to live and kept the words for it. From here
      // on these words are all that again gets to see, and they are taken every frame so that they
      // describe this frame alone.
      const std::string words = recording.TakeWords();
      again.BeginFrame();
      replayed.SetWords(words);
      replayed.Sample(frame, 0, again);
      // A second sample in the same frame (an ad's card) adds nothing.
      replayed.Sample(frame, 0, again);
      EXPECT_EQ(Observe(again), Observe(live)) << "frame " << frame << " words '" << words << "'";
      EXPECT_EQ(replayed.error(), "");
    }
  }
}

TEST(InputReplayTest, FramesWithoutInputHaveNoWords) {
  Input in;
  in.PointerDown({1, 2}, 0);
  // Taken before BeginFrame, while the button is down. The button is still held in the next frame,
  // yet nothing is described, since words tell what changed and not what is held.
  const InputCarry carry = InputCarry::Of(in);
  in.BeginFrame();
  EXPECT_EQ(DescribeFrameInput(carry, in), "");
}

TEST(InputReplayTest, WordsItDoesNotWriteAreRefused) {
  // The messages are compared whole, so a new key name changes both lists of keys below. A number
  // that cannot be read ("down soon") gets the same message as a missing one, and nan does not
  // count as a coordinate.
  const std::pair<const char*, const char*> cases[] = {
      {"jump", "unknown input word 'jump'"},
      {"down", "'down' needs its event time"},
      {"down soon", "'down' needs its event time"},
      {"key q 1",
       "'key' needs a key (space, z, e, escape, f11, arrowup, arrowdown, p, r), not 'q'"},
      {"key space", "'key space' needs its event time"},
      {"release",
       "'release' needs a key (space, z, e, escape, f11, arrowup, arrowdown, p, r), not ''"},
      {"at 1", "'at' needs a point: X Y"},
      {"at 1 nan", "'at' needs a point: X Y"},
      {"wheel", "'wheel' needs an amount"},
  };
  for (const auto& [words, message] : cases) {
    Input in;
    std::string error;
    EXPECT_FALSE(ApplyFrameInput(words, in, error)) << words;
    EXPECT_EQ(error, message) << words;
  }
}

}  // namespace
}  // namespace zb
