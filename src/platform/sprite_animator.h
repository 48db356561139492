#pragma once
// Frame sequences played on an object's Sprite.
#include <string>
#include <vector>

#include "platform/component.h"

namespace zb {

// Named frame sequences for the Sprite on the same object. A clip is written
// "name:picture1,picture2,..." and plays at `framesPerSecond`, looping.
class SpriteAnimator : public Component {
  ZB_COMPONENT(SpriteAnimator)
 public:
  std::vector<std::string> clips;
  static constexpr float kMaxFramesPerSecond = 1000;
  float framesPerSecond = 12;  // 0 ... kMaxFramesPerSecond
  std::string defaultClip;

  void Play(const std::string& clip = {});
  void Stop();
  bool isPlaying() const { return playing_; }
  const std::string& currentClip() const { return current_; }

  void Update() override;
  void Fields(FieldVisitor& v) override;

 private:
  std::vector<std::string> FramesOf(const std::string& clip) const;
  std::string current_;
  bool playing_ = false;
  float clock_ = 0;
};

}  // namespace zb
