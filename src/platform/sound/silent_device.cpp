#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/sound/audio_device.h"

namespace zb {
namespace {

// The silent device's clock: seconds of frame time handed to Advance so far.
struct SilentClock {
  double now = 0.0;
};

// Keeps only what a play's timing needs, so IsPlaying and PlaybackSeconds behave as if the
// plays were heard (the authoring HUD and the song's end still work without a device).
class SilentChannel final : public AudioChannel {
 public:
  explicit SilentChannel(std::shared_ptr<const SilentClock> clock)
      : clock_(std::move(clock)), syncedAt_(clock_->now) {}

  void PlayOneShot(const AudioClip& clip, float volumeScale) override {
    PlayOneShotFrom(clip, 0.0, volumeScale);
  }

  // A held-back play starts at negative clip time and counts up to 0 like any other.
  void PlayOneShotFrom(const AudioClip& clip, double startSeconds, float /*volumeScale*/) override {
    if (clip.empty() || !std::isfinite(startSeconds) || startSeconds >= clip.seconds()) return;
    clip.ReleaseSamples();  // only the length counts here, as it would be heard
    Sync();
    if (plays_.size() >= static_cast<size_t>(kMaxPlaysPerChannel)) {
      // plays_ is in start order, so the front is the oldest.
      plays_.erase(plays_.begin());
    }
    plays_.push_back({startSeconds, clip.seconds(), clip.streamed()});
  }

  void Stop() override { plays_.clear(); }

  void Pause() override {
    Sync();
    for (Play& p : plays_) p.held = true;
  }

  void Resume(double shiftSeconds) override {
    Sync();
    const double shift = std::isfinite(shiftSeconds) ? shiftSeconds : 0.0;
    for (Play& p : plays_) {
      if (!p.held) continue;
      p.held = false;
      p.seconds += shift;
    }
    std::erase_if(plays_, [](const Play& p) { return p.seconds >= p.length; });
  }

  bool paused() const override {
    return std::any_of(plays_.begin(), plays_.end(), [](const Play& p) { return p.held; });
  }

  bool IsPlaying() const override {
    Sync();
    return !plays_.empty();
  }

  std::optional<double> PlaybackSeconds() const override {
    Sync();
    if (plays_.empty()) return std::nullopt;
    return plays_.back().seconds;
  }

 protected:
  void ApplyVolume(float) override {}
  // Time played so far ran at the old pitch; settle it before the pitch changes.
  void ApplyPitch(float) override { Sync(); }
  void ApplyTempo(float) override { Sync(); }

 private:
  struct Play {
    double seconds;     // clip time reached
    double length;      // clip length in seconds
    bool stretched;     // a streamed song, which the tempo stretches
    bool held = false;  // paused: its clip time stands still
  };

  void Sync() const {
    const double elapsed = clock_->now - syncedAt_;
    syncedAt_ = clock_->now;
    if (elapsed <= 0.0) return;
    for (Play& p : plays_)
      if (!p.held) p.seconds += elapsed * pitch() * (p.stretched ? tempo() : 1.0f);
    std::erase_if(plays_, [](const Play& p) { return p.seconds >= p.length; });
  }

  std::shared_ptr<const SilentClock> clock_;
  mutable std::vector<Play> plays_;  // oldest first
  mutable double syncedAt_;
};

class SilentAudioDevice final : public AudioDevice {
 public:
  AudioDeviceKind kind() const override { return AudioDeviceKind::Silent; }

  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<SilentChannel>(clock_);
  }

  std::optional<double> OutputLatencySeconds() const override { return 0.0; }

  void Advance(double seconds) override {
    if (std::isfinite(seconds) && seconds > 0.0) clock_->now += seconds;
  }

 private:
  std::shared_ptr<SilentClock> clock_ = std::make_shared<SilentClock>();
};

}  // namespace

std::unique_ptr<AudioDevice> MakeSilentAudioDevice() {
  return std::make_unique<SilentAudioDevice>();
}

}  // namespace zb
