// SDL events become the frame's input: keys, the mouse, a touch as the pointer, a gamepad's
// A button as Space, each press at the game time it happened within its frame.
#include "platform/input/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/renderer.h"
#include "sdl_input_fixture.h"

namespace zb {
namespace {

using std::chrono::milliseconds;

class SdlInputTest : public SdlEventsTest {
 protected:
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  Input Sample(double time = 1.0) {
    Input in;
    in.BeginFrame();
    source->Sample(1, time, in);
    return in;
  }
  static SDL_Event KeyDown(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
  }
};

TEST_F(SdlInputTest, TouchPressesThePointerAtItsDesignPosition) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.x = 0.5f;   // the middle of the screen
  e.tfinger.y = 0.25f;  // a quarter down: design y = +320
  Push(e);
  Input in = Sample();
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  EXPECT_TRUE(in.TapDown());
  EXPECT_NEAR(in.pointerPosition().x, 0, 1);
  EXPECT_NEAR(in.pointerPosition().y, 320, 1);
  ASSERT_EQ(in.presses().size(), 1u);
  e.type = SDL_FINGERUP;
  Push(e);
  EXPECT_TRUE(Sample(1.1).GetMouseButtonUp(0));
}

TEST_F(SdlInputTest, KeysMouseAndGamepad) {
  Push(KeyDown(SDLK_z));
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.button = SDL_BUTTON_LEFT;
  mouse.button.which = 0;
  Push(mouse);
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Push(pad);
  Input in = Sample();
  EXPECT_TRUE(in.GetKeyDown(Key::Z));
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  EXPECT_TRUE(in.GetKeyDown(Key::Space));
  EXPECT_FALSE(in.GetKeyDown(Key::E));

  // A touch's synthetic mouse press is not a second press.
  SDL_Event synthetic = mouse;
  synthetic.button.which = SDL_TOUCH_MOUSEID;
  Push(synthetic);
  EXPECT_FALSE(Sample(1.1).GetMouseButtonDown(0));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Sample(1.2);
  EXPECT_TRUE(source->QuitRequested());
}

// Switching away from the window and the gamepad's Start both ask the game to pause: the
// lost focus reaches that frame only, Start comes as Escape.
TEST_F(SdlInputTest, SwitchingAwayAndTheGamepadsStartAskForAPause) {
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  EXPECT_TRUE(Sample().focusLost());
  EXPECT_FALSE(Sample(1.1).focusLost());
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(focus);
  EXPECT_FALSE(Sample(1.2).focusLost());

  SDL_Event start{};
  start.type = SDL_CONTROLLERBUTTONDOWN;
  start.cbutton.button = SDL_CONTROLLER_BUTTON_START;
  Push(start);
  Input in = Sample(1.3);
  EXPECT_TRUE(in.GetKeyDown(Key::Escape));
  EXPECT_FALSE(in.TapDown());
}

// The player's own keys: a key or gamepad button bound to a game key presses it (with the
// moment it came), the default key of a rebound game key presses nothing, the others keep
// their defaults; a capture takes the next press whole.
TEST_F(SdlInputTest, ThePlayersOwnKeysPressWhatTheyAreBoundTo) {
  SDL_Event padX{}, padA{};
  padX.type = padA.type = SDL_CONTROLLERBUTTONDOWN;
  padX.cbutton.button = SDL_CONTROLLER_BUTTON_X;
  padA.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Input in;
  in.SetBinding(Key::Space, {SDLK_j, GamepadButtonCode(SDL_CONTROLLER_BUTTON_X)});
  in.SetBinding(Key::P, {SDLK_q});
  auto frame = [&](SDL_Event e, double time) {
    Push(e);
    in.BeginFrame(time - 0.1);
    source->Sample(1, time, in);
  };
  const struct {
    const char* what;
    SDL_Event event;
    std::vector<Key> down;
  } cases[] = {
      {"J taps", KeyDown(SDLK_j), {Key::Space}},
      {"the pad's X taps", padX, {Key::Space}},
      {"Space taps no more", KeyDown(SDLK_SPACE), {}},
      {"nor the pad's A", padA, {}},
      {"Q pauses as P did", KeyDown(SDLK_q), {Key::P}},
      {"P pauses no more", KeyDown(SDLK_p), {}},
      {"Escape still pauses", KeyDown(SDLK_ESCAPE), {Key::Escape}},
      {"Z is still Z", KeyDown(SDLK_z), {Key::Z}},
      {"a key bound to nothing presses nothing", KeyDown(SDLK_k), {}},
  };
  double time = 1;
  for (const auto& c : cases) {
    frame(c.event, time += 0.5);
    std::vector<Key> down;
    for (const PressEvent& p : in.presses()) {
      down.push_back(p.key);
      EXPECT_GT(p.timestamp, time - 0.1) << c.what << ": within its frame";
    }
    EXPECT_EQ(down, c.down) << c.what;
    EXPECT_EQ(in.TapDown(), c.down == std::vector<Key>{Key::Space}) << c.what;
  }

  in.CaptureNextCode();
  frame(KeyDown(SDLK_ESCAPE), time += 0.5);
  EXPECT_EQ(in.captured(), SDLK_ESCAPE);
  EXPECT_TRUE(in.presses().empty()) << "a captured key presses nothing";
  frame(KeyDown(SDLK_ESCAPE), time += 0.5);
  EXPECT_EQ(in.captured(), 0) << "one press only";
  EXPECT_TRUE(in.GetKeyDown(Key::Escape));

  in.SetBinding(Key::Space, {});
  frame(KeyDown(SDLK_SPACE), time += 0.5);
  EXPECT_TRUE(in.TapDown()) << "unbound, Space taps again";
  EXPECT_EQ(RawCodeName(SDLK_j), "J");
  EXPECT_EQ(RawCodeName(SDLK_LSHIFT), "LEFT SHIFT");
  EXPECT_EQ(RawCodeName(GamepadButtonCode(SDL_CONTROLLER_BUTTON_X)), "PAD X");
}

// A press read while the loop waits between frames keeps the moment it was read: the next
// frame gets it earlier than its own time, by at least the time that passed since.
// Files dropped onto the window reach the next frame by path, in order, and that frame only
// (SDL hands over each path's memory: the leak checker of the sanitizer build sees a lost one).
TEST_F(SdlInputTest, DroppedFilesReachOneFrameInOrder) {
  for (const char* path : {"/music/Night Drive.ogg", "/music/b.flac"}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(path);
    Push(drop);
  }
  EXPECT_EQ(Sample().droppedFiles(),
            (std::vector<std::string>{"/music/Night Drive.ogg", "/music/b.flac"}));
  EXPECT_TRUE(Sample(1.1).droppedFiles().empty());
}

TEST_F(SdlInputTest, APressReadBetweenFramesKeepsItsMomentWithinTheNextFrame) {
  Sample(1.0);  // the frame before: game time 1.0
  Push(KeyDown(SDLK_SPACE));
  source->ReadEventsUntil(SdlInputSource::Clock::now());  // read now, then
  std::this_thread::sleep_for(milliseconds(5));           // the loop waits on
  Input in = Sample(1.1);
  ASSERT_EQ(in.presses().size(), 1u);
  EXPECT_TRUE(in.GetKeyDown(Key::Space));
  const double at = in.presses()[0].timestamp;
  EXPECT_GT(at, 1.0);
  EXPECT_LE(at, 1.1 - 0.005);
}

// Events read over several waits reach the frame in their order: a press and its release
// within one frame still count as a press of that frame; a run of moves leaves the last
// position.
TEST_F(SdlInputTest, EventsOfSeveralWaitsKeepTheirOrder) {
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  for (int x : {10, 20, 30}) {
    move.motion.x = x;
    Push(move);
  }
  source->ReadEventsUntil(SdlInputSource::Clock::now());
  Push(KeyDown(SDLK_e));
  source->ReadEventsUntil(SdlInputSource::Clock::now());
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_e;
  Push(up);
  Input in = Sample();
  EXPECT_TRUE(in.GetKeyDown(Key::E));
  EXPECT_FALSE(in.GetKey(Key::E));
  EXPECT_FLOAT_EQ(in.pointerPosition().x, renderer->WindowToDesign({30, 0}).x);
}

// Closing the window ends the wait at once, however long it was to be.
TEST_F(SdlInputTest, QuitEndsTheWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  const auto before = SdlInputSource::Clock::now();
  source->ReadEventsUntil(before + std::chrono::seconds(30));
  EXPECT_LT(SdlInputSource::Clock::now() - before, std::chrono::seconds(30));
  EXPECT_TRUE(source->QuitRequested());
}

TEST(PressGameTimeTest, PressesFallWithinTheirFrame) {
  const double justAfterOne = std::nextafter(1.0, 2.0);
  struct Case {
    const char* what;
    double frameTime, previousFrameTime;
    milliseconds age;
    double expected;
  } cases[] = {
      {"read as the frame was sampled", 1.1, 1.0, milliseconds(0), 1.1},
      {"read 40 ms before", 1.1, 1.0, milliseconds(40), 1.1 - 0.040},
      {"older than the frame: just after the frame before", 1.1, 1.0, milliseconds(300),
       justAfterOne},
      {"the game's time stands still (an ad): the frame's time", 1.0, 1.0, milliseconds(40), 1.0},
      {"read after the sample (clock rounding): the frame's time", 1.1, 1.0, milliseconds(-2), 1.1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(PressGameTime(c.frameTime, c.previousFrameTime, c.age), c.expected) << c.what;
}

}  // namespace
}  // namespace zb
