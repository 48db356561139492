#pragma once
// SDL with only its event queue (the dummy video driver) and an input source on an
// offscreen renderer: events pushed by a test become the frame's input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/input/sdl_input.h"
#include "platform/render/renderer.h"

namespace zb {

class SdlEventsTest : public ::testing::Test {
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
  std::unique_ptr<gfx::Renderer> renderer;
  std::unique_ptr<SdlInputSource> source;
};

}  // namespace zb
