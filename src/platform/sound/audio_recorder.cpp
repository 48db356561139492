#include "platform/sound/audio_recorder.h"

#include <sndfile.h>

#include <cmath>
#include <utility>
#include <vector>

namespace zb {
namespace {

// The mix, written as it is made. libsndfile finishes the header when the file closes.
class WavWriter {
 public:
  bool Open(const std::string& path, std::string& whyNot) {
    SF_INFO info{};
    info.samplerate = LoopbackAudioDevice::kSampleRate;
    info.channels = LoopbackAudioDevice::kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
      whyNot = "cannot write " + path + " (" + sf_strerror(nullptr) + ")";
      return false;
    }
    // Floats beyond +-1 are clipped, not wrapped.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  ~WavWriter() {
    if (file_ != nullptr) sf_close(file_);
  }
  void Write(const std::vector<float>& interleaved) {
    if (file_ == nullptr || interleaved.empty()) return;
    sf_writef_float(file_, interleaved.data(),
                    static_cast<sf_count_t>(interleaved.size() / LoopbackAudioDevice::kChannels));
  }

 private:
  SNDFILE* file_ = nullptr;
};

// A channel of the heard device and its copy on the loopback device: every call goes to
// both, every question to the heard one (its the device the player's ears follow).
class TeeChannel final : public AudioChannel {
 public:
  TeeChannel(std::unique_ptr<AudioChannel> heard, std::unique_ptr<AudioChannel> copy)
      : heard_(std::move(heard)), copy_(std::move(copy)) {}
  void PlayOneShot(const AudioClip& clip, float scale) override {
    heard_->PlayOneShot(clip, scale);
    copy_->PlayOneShot(clip, scale);
  }
  void PlayOneShotFrom(const AudioClip& clip, double at, float scale) override {
    heard_->PlayOneShotFrom(clip, at, scale);
    copy_->PlayOneShotFrom(clip, at, scale);
  }
  void Stop() override {
    heard_->Stop();
    copy_->Stop();
  }
  void Pause() override {
    heard_->Pause();
    copy_->Pause();
  }
  void Resume(double shift) override {
    heard_->Resume(shift);
    copy_->Resume(shift);
  }
  bool paused() const override { return heard_->paused(); }
  bool IsPlaying() const override { return heard_->IsPlaying(); }
  std::optional<double> PlaybackSeconds() const override { return heard_->PlaybackSeconds(); }

 protected:
  void ApplyVolume(float v) override {
    heard_->SetVolume(v);
    copy_->SetVolume(v);
  }
  void ApplyPitch(float p) override {
    heard_->SetPitch(p);
    copy_->SetPitch(p);
  }
  void ApplyTempo(float t) override {
    heard_->SetTempo(t);
    copy_->SetTempo(t);
  }

 private:
  std::unique_ptr<AudioChannel> heard_;
  std::unique_ptr<AudioChannel> copy_;
};

class RecordingAudioDevice final : public AudioDevice {
 public:
  RecordingAudioDevice(std::unique_ptr<AudioDevice> heard,
                       std::unique_ptr<LoopbackAudioDevice> mixer,
                       std::unique_ptr<WavWriter> file)
      : heard_(std::move(heard)), mixer_(std::move(mixer)), file_(std::move(file)) {}

  // Silent headless, as the device it stands in for.
  AudioDeviceKind kind() const override {
    return heard_ ? heard_->kind() : AudioDeviceKind::Silent;
  }

  std::unique_ptr<AudioChannel> CreateChannel() override {
    if (!heard_) return mixer_->CreateChannel();
    return std::make_unique<TeeChannel>(heard_->CreateChannel(), mixer_->CreateChannel());
  }

  // The frame's length of the mix, carried to the sample: frames of any length add up to
  // the run's time.
  void Advance(double seconds) override {
    if (heard_) heard_->Advance(seconds);
    mixer_->Advance(seconds);
    if (!std::isfinite(seconds) || seconds <= 0) return;
    owed_ += seconds * LoopbackAudioDevice::kSampleRate;
    const int frames = static_cast<int>(std::floor(owed_));
    if (frames <= 0) return;
    owed_ -= frames;
    file_->Write(mixer_->Render(frames));
  }

  std::optional<double> OutputLatencySeconds() const override {
    return heard_ ? heard_->OutputLatencySeconds() : std::optional<double>(0.0);
  }

  // The channels go before the mixer (the game's sources are gone by then); the file
  // closes last, with all that was mixed.
  ~RecordingAudioDevice() override = default;

 private:
  std::unique_ptr<AudioDevice> heard_;
  std::unique_ptr<LoopbackAudioDevice> mixer_;
  std::unique_ptr<WavWriter> file_;
  double owed_ = 0;  // frames of mix due but not yet whole
};

}  // namespace

std::unique_ptr<AudioDevice> MakeRecordingAudioDevice(std::unique_ptr<AudioDevice>& heard,
                                                      const std::string& wavPath,
                                                      std::string& whyNot) {
  auto mixer = OpenLoopbackAudioDevice(&whyNot);
  if (!mixer) return nullptr;
  auto file = std::make_unique<WavWriter>();
  if (!file->Open(wavPath, whyNot)) return nullptr;
  return std::make_unique<RecordingAudioDevice>(std::move(heard), std::move(mixer),
                                                std::move(file));
}

}  // namespace zb
