/*
 * Plays named picture sequences by writing a picture name into the Sprite on the same object. Play
 * chooses the clip, and Update advances a clock while playing and turns it into a frame index,
 * reading the clip's text afresh each time.
 */
#include "platform/sprite_animator.h"

#include <sstream>
#include <string>

#include "platform/game_object.h"
#include "platform/sprite.h"

namespace zb {

void SpriteAnimator::Fields(FieldVisitor& v) {
  v.Field("clips", clips);
  v.Field("framesPerSecond", framesPerSecond, 0, kMaxFramesPerSecond);
  v.Field("defaultClip", defaultClip);
}

std::vector<std::string> SpriteAnimator::FramesOf(const std::string& clip) const {
  for (auto& c : clips) {
    auto colon = c.find(':');
    if (colon == std::string::npos || c.substr(0, colon) != clip) continue;
    std::vector<std::string> frames;
    std::stringstream ss(c.substr(colon + 1));
    std::string f;
    while (std::getline(ss, f, ',')) frames.push_back(f);
    return frames;
  }
  return {};
}

void SpriteAnimator::Play(const std::string& clip) {
  // An empty name means the current clip, then defaultClip, then the first one listed.
  std::string name = clip.empty() ? (current_.empty() ? defaultClip : current_) : clip;
  if (name.empty() && !clips.empty()) name = clips.front().substr(0, clips.front().find(':'));
  current_ = name;
  playing_ = true;
}

void SpriteAnimator::Stop() {
  playing_ = false;
}

void SpriteAnimator::Update() {
  if (!playing_) return;
  clock_ += deltaTime();
  auto frames = FramesOf(current_);
  if (frames.empty()) return;
  // At 12 frames per second, 0.5 s into a four-frame clip gives 6 % 4 = frame 2.
  size_t index = static_cast<size_t>(clock_ * framesPerSecond) % frames.size();
  if (auto* sprite = gameObject().GetComponent<Sprite>()) sprite->SetPicture(frames[index]);
}

}  // namespace zb
