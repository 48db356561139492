#pragma once
// Input from SDL events in a window: Space, Z, E, Escape, Up, Down, mouse button 0, touches (a
// finger down presses the pointer at its position), the wheel, and a gamepad's A button as Space.
// Every press keeps its event's timestamp (seconds since SDL started) beside its frame.
#include "platform/input.h"
#include "platform/render/renderer.h"

namespace zb {

class SdlInputSource : public InputSource {
 public:
  explicit SdlInputSource(gfx::Renderer& renderer);
  ~SdlInputSource() override;
  void Sample(int64_t frame, double time, Input& input) override;
  bool QuitRequested() const override { return quit_; }

 private:
  gfx::Renderer& renderer_;
  bool quit_ = false;
  bool gamepadReady_ = false;
};

}  // namespace zb
