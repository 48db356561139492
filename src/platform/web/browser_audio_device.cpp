// The browser build's sound device, on the page's Web Audio context. Emscripten's OpenAL
// lacks the loopback device and the latency extension the desktop device is built on; here
// every play is an AudioBufferSourceNode, and a play's position comes from the browser's
// audio clock (the context time of the sample being heard now), so the ball follows what
// is heard even when the page's frames come unevenly.
//
// A song at a tempo other than 1 (practice) is stretched with its pitch kept a piece at a
// time (StepwiseStretch): the page has no song worker, so each frame stretches what the next
// second needs within a small budget, and each piece is its own buffer, started where the
// last one ends on the audio clock.
//
// Until the page's first tap the context may be held suspended by the browser; the device's
// clock then runs on the frames' time (as the silent device does), so the game never stands
// waiting for a clock that does not move.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/stepwise_stretch.h"
#include "platform/web/web_audio_ahead.h"

namespace zb {
namespace {

// clang-format off
// The page's side: the context, its buffers and nodes by number (0 is none).
EM_JS(int, WebAudioOpen, (), {
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return 0;
  try {
    var audio = { ctx: new Context({ latencyHint: 'interactive' }), objects: {}, next: 1 };
    audio.add = function(o) { var id = audio.next++; audio.objects[id] = o; return id; };
    Module.zbAudio = audio;
    return 1;
  } catch (e) {
    return 0;
  }
});

// Seconds on the audio clock of the sample reaching the speakers now.
EM_JS(double, WebAudioNow, (), {
  var ctx = Module.zbAudio.ctx;
  if (ctx.getOutputTimestamp) {
    var stamp = ctx.getOutputTimestamp();
    if (stamp.contextTime > 0 && stamp.performanceTime > 0)
      return stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
  }
  return ctx.currentTime - (ctx.outputLatency || 0);
});

// The context's own clock, on which plays are scheduled.
EM_JS(double, WebAudioContextTime, (), { return Module.zbAudio.ctx.currentTime; });

EM_JS(int, WebAudioRunning, (), { return Module.zbAudio.ctx.state === 'running' ? 1 : 0; });

EM_JS(double, WebAudioLatency, (), {
  var ctx = Module.zbAudio.ctx;
  return (ctx.outputLatency || 0) + (ctx.baseLatency || 0);
});

EM_JS(int, WebAudioBuffer, (const int16_t* samples, int frames, int channels, int rate), {
  var audio = Module.zbAudio;
  try {
    var buffer = audio.ctx.createBuffer(channels, frames, rate);
    var pcm = HEAP16.subarray(samples >> 1, (samples >> 1) + frames * channels);
    for (var c = 0; c < channels; ++c) {
      var out = buffer.getChannelData(c);
      for (var i = 0; i < frames; ++i) out[i] = pcm[i * channels + c] / 32768;
    }
    return audio.add(buffer);
  } catch (e) {
    return 0;
  }
});

EM_JS(int, WebAudioGain, (double gain, int parent), {
  var audio = Module.zbAudio;
  var node = audio.ctx.createGain();
  node.gain.value = gain;
  node.connect(parent ? audio.objects[parent] : audio.ctx.destination);
  return audio.add(node);
});

EM_JS(void, WebAudioSetGain, (int node, double gain), {
  var n = Module.zbAudio.objects[node];
  if (n) n.gain.value = gain;
});

// Starts `buffer` into `gain` at context time `when`, `offset` seconds into the buffer.
EM_JS(int, WebAudioStart, (int buffer, int gain, double when, double offset, double rate), {
  var audio = Module.zbAudio;
  var source = audio.ctx.createBufferSource();
  source.buffer = audio.objects[buffer];
  source.playbackRate.value = rate;
  source.connect(audio.objects[gain]);
  source.start(Math.max(when, audio.ctx.currentTime), Math.max(0, offset));
  return audio.add(source);
});

// Stops and forgets a source, or forgets a gain node or a buffer.
EM_JS(void, WebAudioDrop, (int id), {
  var audio = Module.zbAudio;
  var o = audio.objects[id];
  if (!o) return;
  try {
    if (o.stop) o.stop();
    if (o.disconnect) o.disconnect();
  } catch (e) {
  }
  delete audio.objects[id];
});

// clang-format on
// Of a frame's 16.7 ms, what stretching a practice's song may take (beyond what must sound
// before the next frame).
constexpr double kStretchBudgetMs = 3;

// The device's clock: the audio clock while the context runs, the frames' time while the
// browser holds it suspended. Shared by the device and its channels.
class WebAudioClock;

// A channel whose stretched plays want more of their song each frame.
class StretchFeeder {
 public:
  virtual ~StretchFeeder() = default;
  // Stretches and starts what its plays need next, until `deadlineMs` (performance.now()) has
  // come; what must sound before the next frame is made whatever the time.
  virtual void Feed(double deadlineMs) = 0;
};

// What the stretching has cost the frames (the page's tests read it).
WebStretchCost stretchCost;

class WebAudioClock {
 public:
  WebAudioClock() : lastAudio_(WebAudioNow()) {}

  // Called once per frame.
  void Advance(double frameSeconds) {
    const double audio = WebAudioNow();
    if (WebAudioRunning())
      now_ += std::max(0.0, audio - lastAudio_);
    else if (std::isfinite(frameSeconds) && frameSeconds > 0)
      now_ += frameSeconds;
    lastAudio_ = audio;
    if (feeders_.empty()) return;
    const double start = emscripten_get_now();
    for (StretchFeeder* feeder : feeders_) feeder->Feed(start + kStretchBudgetMs);
    NoteStretchCost(emscripten_get_now() - start);
  }

  void AddFeeder(StretchFeeder* feeder) { feeders_.push_back(feeder); }
  void RemoveFeeder(StretchFeeder* feeder) { std::erase(feeders_, feeder); }

  // A frame's (or a play's start's) stretching took `ms`.
  static void NoteStretchCost(double ms) {
    stretchCost.longestStepMs = std::max(stretchCost.longestStepMs, ms);
    stretchCost.totalMs += ms;
  }

  // Seconds on the device's clock now (between frames too, while the context runs).
  double Now() const {
    if (!WebAudioRunning()) return now_;
    return now_ + std::max(0.0, WebAudioNow() - lastAudio_);
  }

  // One buffer per clip, made on its first play; those of clips nobody holds are freed.
  int BufferFor(const AudioClip& clip) {
    std::erase_if(buffers_, [](auto& entry) {
      if (!entry.second.pcm.expired()) return false;
      if (entry.second.id) WebAudioDrop(entry.second.id);
      return true;
    });
    const AudioPcm* key = clip.pcm().get();
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second.id;
    const int id = WebAudioBuffer(clip.samples().data(), static_cast<int>(clip.frames()),
                                  clip.channels(), clip.sampleRate());
    if (!id) LogError("audio clip '" + clip.name() + "': the browser refused its samples");
    buffers_.emplace(key, Cached{clip.pcm(), id});
    return id;
  }

 private:
  struct Cached {
    std::weak_ptr<const AudioPcm> pcm;
    int id = 0;
  };
  double now_ = 0;
  double lastAudio_ = 0;
  std::map<const AudioPcm*, Cached> buffers_;
  std::vector<StretchFeeder*> feeders_;
};

class WebAudioChannel final : public AudioChannel, public StretchFeeder {
 public:
  explicit WebAudioChannel(std::shared_ptr<WebAudioClock> clock)
      : clock_(std::move(clock)), gain_(WebAudioGain(1.0, 0)) {
    clock_->AddFeeder(this);
  }
  ~WebAudioChannel() override {
    clock_->RemoveFeeder(this);
    Stop();
    WebAudioDrop(gain_);
  }

  void Feed(double deadlineMs) override {
    for (Play& p : plays_)
      if (p.stretch && !p.held) FeedPlay(p, deadlineMs);
  }

  void PlayOneShot(const AudioClip& clip, float volumeScale) override {
    PlayOneShotFrom(clip, 0.0, volumeScale);
  }

  // A held-back play starts at negative clip time and counts up to 0.
  void PlayOneShotFrom(const AudioClip& clip, double startSeconds, float volumeScale) override {
    if (clip.empty() || !std::isfinite(startSeconds) || startSeconds >= clip.seconds()) return;
    Prune();
    if (plays_.size() >= static_cast<size_t>(kMaxPlaysPerChannel)) {
      End(plays_.front());
      plays_.erase(plays_.begin());
    }
    Play play;
    play.clip = clip;
    play.length = clip.seconds();
    play.buffer = clock_->BufferFor(clip);
    play.gain = WebAudioGain(ClampVolume(volumeScale), gain_);
    play.anchorTime = clock_->Now();
    play.anchorSeconds = startSeconds;
    Sound(play, pitch(), tempo());
    plays_.push_back(std::move(play));
  }

  void Stop() override {
    for (Play& p : plays_) End(p);
    plays_.clear();
  }

  void Pause() override {
    Prune();
    for (Play& p : plays_) {
      if (p.held) continue;
      Reanchor(p);
      p.held = true;
      Silence(p);
    }
  }

  void Resume(double shiftSeconds) override {
    const double shift = std::isfinite(shiftSeconds) ? shiftSeconds : 0.0;
    for (Play& p : plays_) {
      if (!p.held) continue;
      p.held = false;
      p.anchorSeconds += shift;
      p.anchorTime = clock_->Now();
      if (p.anchorSeconds < p.length) Sound(p, pitch(), tempo());
    }
    Prune();
  }

  bool paused() const override {
    return std::any_of(plays_.begin(), plays_.end(), [](const Play& p) { return p.held; });
  }

  bool IsPlaying() const override {
    return std::any_of(plays_.begin(), plays_.end(),
                       [this](const Play& p) { return Position(p) < p.length; });
  }

  std::optional<double> PlaybackSeconds() const override {
    for (auto it = plays_.rbegin(); it != plays_.rend(); ++it)
      if (const double at = Position(*it); at < it->length) return at;
    return std::nullopt;
  }

 protected:
  void ApplyVolume(float volume) override { WebAudioSetGain(gain_, volume); }

  void ApplyPitch(float newPitch) override { SoundAgain(newPitch, tempo()); }
  void ApplyTempo(float newTempo) override { SoundAgain(pitch(), newTempo); }

 private:
  // A stretched play keeps this much of its song started ahead of the audio clock, and
  // never less than the second figure (made whatever the frame's budget).
  static constexpr double kStretchAheadSeconds = 1.0;
  static constexpr double kStretchLeastAheadSeconds = 0.25;
  static constexpr int64_t kStretchPieceFrames = 4096;

  struct Piece {
    int buffer = 0, source = 0;
    double endsAt = 0;  // context time
  };

  struct Play {
    AudioClip clip;  // keeps the samples (and so the buffer) alive while it plays
    double length = 0;
    int buffer = 0, gain = 0, source = 0;
    // Clip seconds at device time anchorTime; it moves on at `speed` (the pitch, times the
    // tempo when stretched).
    double anchorTime = 0, anchorSeconds = 0;
    double speed = 1;
    float pitch = 1;
    bool held = false;
    // Stretched: the song's pieces as they are made, each started on the context's clock
    // where the one before ends; the context time clip second `contextClip` is heard at
    // `contextAt` (the pieces' own clip frames place them).
    std::unique_ptr<StepwiseStretch> stretch;
    std::vector<Piece> pieces;
    double contextAt = 0, contextClip = 0, nextAt = 0;
  };

  double Position(const Play& p) const {
    if (p.held) return p.anchorSeconds;
    return p.anchorSeconds + (clock_->Now() - p.anchorTime) * p.speed;
  }

  // Every play sounding now starts again from where it stands at the new pitch or tempo (a
  // held-back one: with the rest of its wait at the new rate).
  void SoundAgain(float newPitch, float newTempo) {
    for (Play& p : plays_) {
      if (p.held) continue;
      Reanchor(p);
      Silence(p);
      if (p.anchorSeconds < p.length) Sound(p, newPitch, newTempo);
    }
  }

  void Silence(Play& p) {
    WebAudioDrop(p.source);
    p.source = 0;
    for (Piece& piece : p.pieces) {
      WebAudioDrop(piece.source);
      WebAudioDrop(piece.buffer);
    }
    p.pieces.clear();
    p.stretch.reset();
  }

  // Makes and starts the stretched play's next pieces: up to kStretchAheadSeconds ahead of
  // the context's clock while the frame's time lasts, kStretchLeastAheadSeconds in any case.
  void FeedPlay(Play& p, double deadlineMs) {
    const double contextNow = WebAudioContextTime();
    std::erase_if(p.pieces, [&](Piece& piece) {
      if (piece.endsAt > contextNow) return false;
      WebAudioDrop(piece.source);
      WebAudioDrop(piece.buffer);
      return true;
    });
    const int rate = p.clip.sampleRate();
    while (!p.stretch->done()) {
      const double ahead = p.nextAt - contextNow;
      if (ahead >= kStretchAheadSeconds) break;
      if (ahead >= kStretchLeastAheadSeconds && emscripten_get_now() >= deadlineMs) break;
      StepwiseStretch::Piece piece = p.stretch->Next(kStretchPieceFrames);
      if (piece.frames <= 0) break;
      const int buffer = WebAudioBuffer(piece.samples.data(), static_cast<int>(piece.frames),
                                        p.clip.channels(), rate);
      if (!buffer) break;
      const double at =
          p.contextAt + (piece.clipStart / rate - p.contextClip) / p.speed;
      const int source = WebAudioStart(buffer, p.gain, at, 0, p.pitch);
      p.nextAt = at + static_cast<double>(piece.frames) / rate / p.pitch;
      p.pieces.push_back({buffer, source, p.nextAt});
    }
  }

  void Reanchor(Play& p) {
    p.anchorSeconds = Position(p);
    p.anchorTime = clock_->Now();
  }

  // Starts the play's source at `rate` from where it stands now. What starts now is heard
  // only after the output's delay: the play's heard position starts that much later. At a
  // tempo other than 1 the song is stretched from there, its first pieces made now.
  void Sound(Play& p, float rate, float tempo) {
    p.pitch = rate;
    const bool stretched = tempo != 1.0f && !p.clip.samples().empty();
    p.speed = rate * (stretched ? tempo : 1.0f);
    if (!p.buffer && !stretched) return;
    const double contextNow = WebAudioContextTime();
    if (WebAudioRunning()) p.anchorTime += std::max(0.0, contextNow - WebAudioNow());
    if (stretched) {
      const int sampleRate = p.clip.sampleRate();
      const int64_t from = std::llround(std::max(0.0, p.anchorSeconds) * sampleRate);
      p.stretch = std::make_unique<StepwiseStretch>(p.clip, from, tempo);
      // The stretch's first sound stands for a clip frame a little past `from`: the play's
      // position starts there (as the song stream's does), and the pieces follow it.
      if (p.anchorSeconds >= 0) p.anchorSeconds = p.stretch->clipFrame() / sampleRate;
      p.contextAt = contextNow;
      p.contextClip = p.anchorSeconds;
      p.nextAt = contextNow;
      const double start = emscripten_get_now();
      FeedPlay(p, start);  // what must sound before the next frame, only
      WebAudioClock::NoteStretchCost(emscripten_get_now() - start);
      return;
    }
    if (p.anchorSeconds >= 0)
      p.source = WebAudioStart(p.buffer, p.gain, contextNow, p.anchorSeconds, p.pitch);
    else
      p.source =
          WebAudioStart(p.buffer, p.gain, contextNow - p.anchorSeconds / p.pitch, 0, p.pitch);
  }

  void End(Play& p) {
    Silence(p);
    WebAudioDrop(p.gain);
    p.gain = 0;
  }

  // Forgets the plays that have ended.
  void Prune() {
    std::erase_if(plays_, [this](Play& p) {
      if (Position(p) < p.length) return false;
      End(p);
      return true;
    });
  }

  std::shared_ptr<WebAudioClock> clock_;
  int gain_;
  std::vector<Play> plays_;  // in start order
};

// The clock of the open device, whose buffers MakeWebAudioBufferAhead fills.
std::weak_ptr<WebAudioClock> openClock;

class WebAudioDevice final : public AudioDevice {
 public:
  WebAudioDevice() : clock_(std::make_shared<WebAudioClock>()) { openClock = clock_; }
  AudioDeviceKind kind() const override { return AudioDeviceKind::Real; }
  std::unique_ptr<AudioChannel> CreateChannel() override {
    return std::make_unique<WebAudioChannel>(clock_);
  }
  void Advance(double seconds) override { clock_->Advance(seconds); }
  std::optional<double> OutputLatencySeconds() const override { return WebAudioLatency(); }

 private:
  std::shared_ptr<WebAudioClock> clock_;
};

}  // namespace

WebStretchCost WebAudioStretchCost() { return stretchCost; }

void MakeWebAudioBufferAhead(const AudioClip& clip) {
  if (clip.empty()) return;
  if (auto clock = openClock.lock()) clock->BufferFor(clip);
}

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal, std::string& whyNot) {
  whyNot.clear();
  if (allowReal && WebAudioOpen()) return std::make_unique<WebAudioDevice>();
  whyNot = allowReal ? "this browser has no Web Audio" : "not asked for";
  return MakeSilentAudioDevice();
}

std::unique_ptr<AudioDevice> OpenAudioDevice(bool allowReal) {
  std::string whyNot;
  auto device = OpenAudioDevice(allowReal, whyNot);
  if (!whyNot.empty()) LogWarning("no audio device: sound is off (" + whyNot + ")");
  return device;
}

std::unique_ptr<LoopbackAudioDevice> OpenLoopbackAudioDevice(std::string* whyNot) {
  if (whyNot) *whyNot = "a browser page has no loopback device";
  return nullptr;
}

}  // namespace zb
