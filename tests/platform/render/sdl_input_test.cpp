// SDL events become the frame's input: keys, the mouse, a touch as the pointer, a gamepad's
// A button as Space, each press with its event's timestamp.
#include "platform/render/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/render/renderer.h"

namespace zb {
namespace {

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    renderer = gfx::Renderer::OpenOffscreen(gfx::RenderSettings{});
    ASSERT_TRUE(renderer);
    source = std::make_unique<SdlInputSource>(*renderer);
  }
  void TearDown() override {
    source.reset();
    renderer.reset();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  Input Sample() {
    Input in;
    in.BeginFrame();
    source->Sample(1, 0, in);
    return in;
  }
  std::unique_ptr<gfx::Renderer> renderer;
  std::unique_ptr<SdlInputSource> source;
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
  // SDL stamps pushed events with its own clock: the press keeps that time, in seconds.
  EXPECT_GT(in.presses()[0].timestamp, 0);
  EXPECT_LE(in.presses()[0].timestamp, SDL_GetTicks() / 1000.0);
  e.type = SDL_FINGERUP;
  Push(e);
  EXPECT_TRUE(Sample().GetMouseButtonUp(0));
}

TEST_F(SdlInputTest, KeysMouseAndGamepad) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_z;
  Push(key);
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
  EXPECT_FALSE(Sample().GetMouseButtonDown(0));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Sample();
  EXPECT_TRUE(source->QuitRequested());
}

}  // namespace
}  // namespace zb
