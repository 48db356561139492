// Channels heard through the OpenAL loopback device: what each call does to the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "sound_test_util.h"

namespace zb {
namespace {

using test::Rms;
using test::ToneAmplitude;
using test::ZeroCrossings;

constexpr int kRate = LoopbackAudioDevice::kSampleRate;
constexpr int kOut = LoopbackAudioDevice::kChannels;
// OpenAL ramps gain and pitch changes over a short stretch; measurements start after it.
constexpr int kSettleFrames = 2048;

int Frames(double seconds) {
  return static_cast<int>(std::lround(seconds * kRate));
}

class LoopbackChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    device_ = OpenLoopbackAudioDevice(&whyNot);
    if (device_ == nullptr) GTEST_SKIP() << "no OpenAL loopback device: " << whyNot;
  }

  // A sine tone written as a WAV file and loaded through the clip cache, as the game does.
  AudioClip Tone(double hz, double seconds, double amplitude = 0.25, int rate = kRate,
                 int channels = 1, double rightHz = -1.0) {
    const std::string clipPath = "tones/" + std::to_string(nextTone_++);
    test::WriteSound(dir_.path() / (clipPath + ".wav"),
                     test::Sine(hz, seconds, rate, channels, amplitude, rightHz), rate, channels);
    AudioClip clip = cache_.Load(dir_.path(), clipPath);
    EXPECT_FALSE(clip.empty());
    return clip;
  }

  std::vector<float> Render(double seconds) { return device_->Render(Frames(seconds)); }
  static double LeftRms(const std::vector<float>& mix, int skip = kSettleFrames) {
    return Rms(mix, 0, kOut, skip);
  }
  static double LeftTone(const std::vector<float>& mix, double hz, int skip = kSettleFrames) {
    return ToneAmplitude(mix, 0, kOut, hz, kRate, skip);
  }
  static double LeftHz(const std::vector<float>& mix, int skip = kSettleFrames) {
    const int frames = static_cast<int>(mix.size() / kOut) - skip;
    return ZeroCrossings(mix, 0, kOut, skip) / 2.0 * kRate / frames;
  }

  test::TempDir dir_{"zigbeat-sound"};
  AudioClipCache cache_;
  std::unique_ptr<LoopbackAudioDevice> device_;
  int nextTone_ = 0;
};

TEST_F(LoopbackChannelTest, PlaySoundsForTheClipsLengthThenEnds) {
  auto channel = device_->CreateChannel();
  EXPECT_EQ(LeftRms(Render(0.1), 0), 0.0) << "nothing plays yet";
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->PlaybackSeconds().has_value());

  channel->PlayOneShot(Tone(440.0, 1.0));
  EXPECT_TRUE(channel->IsPlaying());
  EXPECT_GT(LeftRms(Render(0.5)), 0.05);
  ASSERT_TRUE(channel->PlaybackSeconds().has_value());
  EXPECT_NEAR(*channel->PlaybackSeconds(), 0.5, 0.01);

  Render(0.55);
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->PlaybackSeconds().has_value());
  EXPECT_EQ(LeftRms(Render(0.1), 0), 0.0);
}

// A pause silences the play and holds its position through any amount of mixing; the
// resume sounds on from there.
TEST_F(LoopbackChannelTest, APausedPlayIsSilentAndResumesWhereItStood) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440, 2.0));
  Render(0.5);
  channel->Pause();
  const double held = channel->PlaybackSeconds().value_or(-1);
  EXPECT_NEAR(held, 0.5, 0.01);
  EXPECT_LT(LeftRms(Render(0.5), 512), 1e-4) << "silent while paused";
  EXPECT_DOUBLE_EQ(channel->PlaybackSeconds().value_or(-1), held);
  EXPECT_TRUE(channel->IsPlaying());
  channel->Resume();
  EXPECT_DOUBLE_EQ(channel->PlaybackSeconds().value_or(-1), held) << "exact across the pause";
  EXPECT_GT(LeftRms(Render(0.3)), 0.05);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), held + 0.3, 0.01);
  channel->Pause();
  channel->Resume(0.25);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), held + 0.55, 0.001) << "shifted on";
}

TEST_F(LoopbackChannelTest, OverlappingPlaysBothSound) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 2.0));
  const auto first = Render(0.3);
  const double alone = LeftTone(first, 440.0);
  ASSERT_GT(alone, 0.05);
  EXPECT_LT(LeftTone(first, 660.0), 0.01 * alone);

  channel->PlayOneShot(Tone(660.0, 2.0));
  const auto both = Render(0.3);
  EXPECT_NEAR(LeftTone(both, 440.0), alone, 0.05 * alone) << "the first play goes on";
  EXPECT_NEAR(LeftTone(both, 660.0), alone, 0.05 * alone);
  EXPECT_NEAR(LeftRms(both) / LeftRms(first), std::sqrt(2.0), 0.05);
}

TEST_F(LoopbackChannelTest, SameClipPlayedAgainAddsToThePlaySounding) {
  // 441 Hz repeats every 100 frames: a second start 13200 frames later is in phase with the
  // first, so the two add up to twice the amplitude (a restart would leave it unchanged).
  auto channel = device_->CreateChannel();
  const AudioClip clip = Tone(441.0, 2.0);
  channel->PlayOneShot(clip);
  const auto once = device_->Render(13200);
  channel->PlayOneShot(clip);
  const auto twice = device_->Render(13200);
  EXPECT_NEAR(LeftRms(twice) / LeftRms(once), 2.0, 0.05);
}

TEST_F(LoopbackChannelTest, StopEndsEveryPlayOfTheChannel) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 2.0));
  channel->PlayOneShot(Tone(660.0, 2.0));
  Render(0.2);
  channel->Stop();
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->PlaybackSeconds().has_value());
  EXPECT_LT(LeftRms(Render(0.2), 512), 1e-4);

  channel->PlayOneShot(Tone(440.0, 1.0));
  EXPECT_GT(LeftRms(Render(0.3)), 0.05) << "the channel plays again after a stop";
}

TEST_F(LoopbackChannelTest, VolumeScalesAmplitude) {
  const AudioClip clip = Tone(440.0, 1.0);
  auto reference = device_->CreateChannel();
  reference->PlayOneShot(clip);
  const double full = LeftRms(Render(0.3));
  reference->Stop();
  ASSERT_GT(full, 0.05);

  struct Case {
    float volume;
    float scale;
    double ratio;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0}, {0.5f, 1.0f, 0.5},  {0.25f, 1.0f, 0.25},
      {0.0f, 1.0f, 0.0}, {2.0f, 1.0f, 1.0},  {-1.0f, 1.0f, 0.0},
      {1.0f, 0.5f, 0.5}, {0.5f, 0.5f, 0.25}, {1.0f, 3.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " scale " << c.scale);
    auto channel = device_->CreateChannel();
    channel->SetVolume(c.volume);
    channel->PlayOneShot(clip, c.scale);
    EXPECT_NEAR(LeftRms(Render(0.3)) / full, c.ratio, 0.02);
    channel->Stop();
  }
}

TEST_F(LoopbackChannelTest, VolumeChangeReachesPlaysInProgress) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 2.0));
  channel->PlayOneShot(Tone(660.0, 2.0), 0.5f);
  const auto before = Render(0.3);
  channel->SetVolume(0.5f);
  EXPECT_EQ(channel->volume(), 0.5f);
  const auto after = Render(0.3);
  EXPECT_NEAR(LeftTone(after, 440.0) / LeftTone(before, 440.0), 0.5, 0.02);
  EXPECT_NEAR(LeftTone(after, 660.0) / LeftTone(before, 660.0), 0.5, 0.02);
}

TEST_F(LoopbackChannelTest, PitchScalesFrequency) {
  struct Case {
    int clipRate;
    double toneHz;
    float pitch;
    double heardHz;
  };
  const Case cases[] = {
      {kRate, 1000.0, 1.0f, 1000.0}, {kRate, 1000.0, 0.5f, 500.0}, {kRate, 500.0, 2.0f, 1000.0},
      {22050, 500.0, 1.0f, 500.0},   {48000, 1000.0, 0.5f, 500.0}, {kRate, 2000.0, 0.05f, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.toneHz << " Hz at " << c.clipRate << " Hz, pitch " << c.pitch);
    auto channel = device_->CreateChannel();
    channel->SetPitch(c.pitch);
    channel->PlayOneShot(Tone(c.toneHz, 1.0, 0.25, c.clipRate));
    EXPECT_NEAR(LeftHz(Render(0.5)), c.heardHz, 0.02 * c.heardHz);
    channel->Stop();
  }
}

TEST_F(LoopbackChannelTest, PitchChangeReachesPlayInProgress) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(1000.0, 3.0));
  EXPECT_NEAR(LeftHz(Render(0.3)), 1000.0, 20.0);
  channel->SetPitch(0.5f);
  const double at = channel->PlaybackSeconds().value_or(-1.0);
  EXPECT_NEAR(LeftHz(Render(0.4)), 500.0, 10.0);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1.0) - at, 0.2, 0.01)
      << "clip time runs at half speed";
}

TEST_F(LoopbackChannelTest, ExtremePitchesAreClampedAndKeepPlaying) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float asked;
    float used;
    int logLines;
  };
  const Case cases[] = {
      {0.05f, 0.05f, 0},    {0.0f, kMinPitch, 0},   {-3.0f, kMinPitch, 0}, {1e-9f, kMinPitch, 0},
      {-inf, kMinPitch, 0}, {1000.f, kMaxPitch, 0}, {inf, kMaxPitch, 0},   {nan, 1.0f, 1},
  };
  const AudioClip clip = Tone(440.0, 3.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.asked);
    auto channel = device_->CreateChannel();
    LogCapture log;
    channel->SetPitch(c.asked);
    EXPECT_EQ(channel->pitch(), c.used);
    EXPECT_EQ(log.lines(), c.logLines) << log.text();
    channel->PlayOneShot(clip);
    Render(0.1);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1.0), 0.1 * c.used, 0.01 * c.used + 1e-3);
    channel->Stop();
  }
}

TEST_F(LoopbackChannelTest, PlaybackSecondsFollowsTheNewestPlayStillSounding) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 2.0));
  Render(0.5);
  channel->PlayOneShot(Tone(660.0, 0.3));
  Render(0.1);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1.0), 0.1, 0.01);
  Render(0.3);  // the short play ends; the long one is 0.9 s in
  EXPECT_TRUE(channel->IsPlaying());
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1.0), 0.9, 0.01);
}

TEST_F(LoopbackChannelTest, PlayBeyondThePoolCutsOffTheOldest) {
  auto channel = device_->CreateChannel();
  std::vector<double> hz;
  for (int i = 0; i <= kMaxPlaysPerChannel; ++i) hz.push_back(300.0 + 100.0 * i);
  for (double f : hz) {
    channel->PlayOneShot(Tone(f, 2.0, 0.08));
    Render(0.02);
  }
  const auto mix = Render(0.3);
  const double loudest = LeftTone(mix, hz.back());
  ASSERT_GT(loudest, 0.02);
  EXPECT_LT(LeftTone(mix, hz.front()), 0.05 * loudest) << "the oldest play was cut off";
  for (size_t i = 1; i < hz.size(); ++i) {
    EXPECT_NEAR(LeftTone(mix, hz[i]), loudest, 0.1 * loudest) << hz[i] << " Hz";
  }
}

TEST_F(LoopbackChannelTest, EmptyClipIsSilentAndLogsNothing) {
  AudioClip missing = cache_.Load(dir_.path(), "Musics/none");  // logs its one line here
  auto channel = device_->CreateChannel();
  LogCapture log;
  channel->PlayOneShot(AudioClip{});
  channel->PlayOneShot(missing);
  channel->PlayOneShot(missing);
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_FALSE(channel->PlaybackSeconds().has_value());
  EXPECT_EQ(LeftRms(Render(0.2), 0), 0.0);
  EXPECT_EQ(log.lines(), 0) << log.text();
}

TEST_F(LoopbackChannelTest, ChannelsAreIndependent) {
  auto a = device_->CreateChannel();
  auto b = device_->CreateChannel();
  a->PlayOneShot(Tone(440.0, 3.0));
  b->PlayOneShot(Tone(660.0, 3.0));
  const double bAlone = LeftTone(Render(0.3), 660.0);
  ASSERT_GT(bAlone, 0.05);

  a->SetPitch(0.5f);
  a->SetVolume(0.2f);
  auto mix = Render(0.3);
  EXPECT_GT(LeftTone(mix, 220.0), 0.1 * bAlone) << "a is re-pitched";
  EXPECT_NEAR(LeftTone(mix, 660.0), bAlone, 0.05 * bAlone) << "b keeps its pitch and volume";
  EXPECT_EQ(b->pitch(), 1.0f);
  EXPECT_EQ(b->volume(), 1.0f);

  a->Stop();
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_TRUE(b->IsPlaying());
  mix = Render(0.3);
  EXPECT_LT(LeftTone(mix, 220.0), 0.01 * bAlone);
  EXPECT_NEAR(LeftTone(mix, 660.0), bAlone, 0.05 * bAlone) << "b goes on after a stops";
}

TEST_F(LoopbackChannelTest, StereoClipKeepsItsSides) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 1.0, 0.25, kRate, 2, /*rightHz=*/0.0));
  const auto mix = Render(0.3);
  EXPECT_GT(Rms(mix, 0, kOut, kSettleFrames), 0.05);
  EXPECT_LT(Rms(mix, 1, kOut, kSettleFrames), 0.2 * Rms(mix, 0, kOut, kSettleFrames));
}

TEST_F(LoopbackChannelTest, DevicesSideBySideKeepTheirOwnChannels) {
  std::string whyNot;
  auto other = OpenLoopbackAudioDevice(&whyNot);
  ASSERT_NE(other, nullptr) << whyNot;
  auto here = device_->CreateChannel();
  auto there = other->CreateChannel();
  here->PlayOneShot(Tone(1000.0, 2.0));
  there->PlayOneShot(Tone(1000.0, 2.0));
  Render(0.3);
  EXPECT_NEAR(there->PlaybackSeconds().value_or(-1.0), 0.0, 0.01) << "not rendered yet";
  EXPECT_NEAR(here->PlaybackSeconds().value_or(-1.0), 0.3, 0.01);

  // Each call must reach its own device, whichever was used last.
  there->SetPitch(0.5f);
  EXPECT_NEAR(LeftHz(Render(0.3)), 1000.0, 20.0) << "re-pitching the other device's channel";
  EXPECT_NEAR(LeftHz(other->Render(Frames(0.3))), 500.0, 10.0);
}

// Once OpenAL holds a clip read from a file (a song), the game's own copy goes: the clip
// keeps its length, and its play keeps exact time through the whole clip, a pause, a
// shifted resume and its end. Played again, OpenAL's copy serves; another device reads the
// file again; a clip made in memory keeps its samples, as nothing could read them back.
TEST_F(LoopbackChannelTest, AClipOpenAlHoldsLetsTheGamesCopyGoAndKeepsExactTime) {
  LogCapture log;
  constexpr double kFrame = 1.0 / kRate;
  auto channel = device_->CreateChannel();
  const AudioClip song = Tone(441.0, 2.0);
  ASSERT_EQ(song.frames(), Frames(2.0));
  ASSERT_FALSE(song.samplesReleased());

  channel->PlayOneShot(song);
  EXPECT_TRUE(song.samplesReleased());
  EXPECT_EQ(song.frames(), Frames(2.0));
  EXPECT_DOUBLE_EQ(song.seconds(), 2.0);
  const double loud = LeftRms(Render(0.5));
  EXPECT_GT(loud, 0.05);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), 0.5, kFrame);
  channel->Pause();
  Render(0.3);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), 0.5, kFrame) << "held while paused";
  channel->Resume(0.25);
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), 0.75, kFrame);
  Render(1.2);
  EXPECT_TRUE(channel->IsPlaying());
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-1), 1.95, kFrame);
  Render(0.06);
  EXPECT_FALSE(channel->IsPlaying()) << "ends at the clip's own length";

  // A second device has no copy of its own yet: it reads the file again.
  std::string whyNot;
  auto other = OpenLoopbackAudioDevice(&whyNot);
  ASSERT_NE(other, nullptr) << whyNot;
  auto there = other->CreateChannel();
  there->PlayOneShot(song);
  EXPECT_NEAR(Rms(other->Render(Frames(0.3)), 0, kOut, kSettleFrames), loud, 0.05 * loud);

  // The file is gone: this device still plays the song from its own copy.
  std::filesystem::remove(song.path());
  channel->PlayOneShot(song);
  EXPECT_NEAR(LeftRms(Render(0.3)), loud, 0.05 * loud);
  EXPECT_EQ(log.lines(), 0) << log.text();

  const AudioClip made =
      AudioClip::FromSamples("made", kRate, 1, test::Sine(441.0, 0.5, kRate, 1, 0.25));
  channel->PlayOneShot(made);
  EXPECT_FALSE(made.samplesReleased());
  EXPECT_EQ(made.samples().size(), static_cast<size_t>(Frames(0.5)));
}

TEST_F(LoopbackChannelTest, ChannelMayOutliveItsDevice) {
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(Tone(440.0, 1.0));
  Render(0.1);
  device_.reset();
  channel->SetVolume(0.5f);
  channel->SetPitch(0.5f);
  channel->PlayOneShot(
      AudioClip::FromSamples("late", kRate, 1, test::Sine(440.0, 0.1, kRate, 1, 0.2)));
  (void)channel->PlaybackSeconds();
  channel->Stop();
  EXPECT_FALSE(channel->IsPlaying());
}

// The first frame of the left channel louder than a faint threshold; -1 when silent.
int FirstSoundingFrame(const std::vector<float>& mix) {
  for (size_t i = 0; i < mix.size() / kOut; ++i)
    if (std::fabs(mix[i * kOut]) > 0.01f) return static_cast<int>(i);
  return -1;
}

// Silence for `lead` seconds, then a loud square tone for `tone` seconds.
AudioClip LeadThenTone(double lead, double tone) {
  std::vector<int16_t> samples(static_cast<size_t>(Frames(lead)), 0);
  for (int i = 0; i < Frames(tone); ++i) samples.push_back((i / 50) % 2 ? 8000 : -8000);
  return AudioClip::FromSamples("lead then tone", kRate, 1, std::move(samples));
}

TEST_F(LoopbackChannelTest, ShiftedStartSeeksIntoTheClipOrHoldsItBack) {
  LogCapture log;
  auto channel = device_->CreateChannel();
  const AudioClip clip = LeadThenTone(0.2, 0.3);

  // A seek halfway into the silent lead: the tone comes that much sooner, to the frame.
  channel->PlayOneShotFrom(clip, 0.1);
  EXPECT_NEAR(*channel->PlaybackSeconds(), 0.1, 1e-3);
  EXPECT_NEAR(FirstSoundingFrame(Render(0.2)), Frames(0.1), 2);
  channel->Stop();

  // Held back by 0.25 s: the lead and the wait are both silent, to the frame.
  channel->PlayOneShotFrom(clip, -0.25);
  EXPECT_TRUE(channel->IsPlaying()) << "a held-back play counts as sounding";
  const std::vector<float> mix = Render(0.1);
  ASSERT_TRUE(channel->PlaybackSeconds().has_value());
  EXPECT_NEAR(*channel->PlaybackSeconds(), -0.15, 1e-3);
  std::vector<float> rest = Render(0.5);
  EXPECT_EQ(FirstSoundingFrame(mix), -1);
  EXPECT_NEAR(FirstSoundingFrame(rest), Frames(0.35), 2);
  Render(0.4);
  EXPECT_FALSE(channel->IsPlaying());

  // Stop ends a play still waiting; the source then serves a plain play again.
  channel->PlayOneShotFrom(clip, -0.1);
  channel->Stop();
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_EQ(FirstSoundingFrame(Render(0.5)), -1);
  channel->PlayOneShot(clip);
  EXPECT_NEAR(FirstSoundingFrame(Render(0.5)), Frames(0.2), 2);

  // At or past the clip's end, or not a number: nothing plays.
  channel->Stop();
  for (double start : {0.5, 9.0, std::numeric_limits<double>::quiet_NaN()}) {
    channel->PlayOneShotFrom(clip, start);
    EXPECT_FALSE(channel->IsPlaying()) << start;
  }
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// A song long enough to be streamed from its file: second k of it is a tone of
// SteppedHz(k), so what is heard tells where in the song the play stands.
constexpr int kSongSeconds = 12;
double SteppedHz(int second) {
  return 300.0 + 60.0 * second;
}

class StreamedSongTest : public LoopbackChannelTest {
 protected:
  AudioClip SteppedSong() {
    std::vector<int16_t> samples;
    for (int second = 0; second < kSongSeconds; ++second) {
      const std::vector<int16_t> tone = test::Sine(SteppedHz(second), 1.0, kRate, 1, 0.25);
      samples.insert(samples.end(), tone.begin(), tone.end());
    }
    test::WriteSound(dir_.path() / "songs/stepped.wav", samples, kRate, 1);
    AudioClip song = cache_.Load(dir_.path(), "songs/stepped");
    EXPECT_TRUE(song.streamed());
    return song;
  }

  // Renders `seconds` and checks that the play stood at `expected` + `seconds` after it, to
  // the frame, and that what sounded was the song at that place: its tone where the stretch
  // lies inside one second of the song, silence before the song's start.
  void RenderAndCheck(AudioChannel& channel, double& expected, double seconds,
                      const std::string& what) {
    const double from = expected;
    const std::vector<float> mix = Render(seconds);
    expected += seconds;
    SCOPED_TRACE(what + " from " + std::to_string(from) + " s");
    ASSERT_TRUE(channel.IsPlaying());
    EXPECT_NEAR(channel.PlaybackSeconds().value_or(-99), expected, 1.0 / kRate);
    if (expected <= 0) {
      EXPECT_LT(LeftRms(mix, 0), 1e-4) << "held back: silent";
    } else if (from >= 0 && std::floor(from) == std::floor(expected - 1e-9)) {
      EXPECT_GT(LeftRms(mix, 0), 0.1) << "no gap between buffers";
      EXPECT_NEAR(LeftHz(mix, 0), SteppedHz(static_cast<int>(from)), 4.0);
    }
  }
};

// Streamed through a few short buffers refilled as they play, a song keeps exact time and
// sounds what is at that place in it, across every buffer boundary, from a start at an
// offset or held back, and ends at its own length.
TEST_F(StreamedSongTest, KeepsExactTimeAcrossBuffersFromAnyStartAndEnds) {
  LogCapture log;
  const AudioClip song = SteppedSong();
  EXPECT_TRUE(song.samplesReleased()) << "the game holds only the song's length";
  EXPECT_EQ(song.frames(), static_cast<int64_t>(kSongSeconds) * kRate);

  struct Case {
    const char* what;
    double start;
  };
  for (const Case& c :
       {Case{"from the start", 0.0}, Case{"from an offset", 3.3}, Case{"held back", -0.7}}) {
    auto channel = device_->CreateChannel();
    channel->PlayOneShotFrom(song, c.start);
    double expected = c.start;
    // Steps that fall across the buffers' edges at every phase.
    while (expected < kSongSeconds - 0.45) RenderAndCheck(*channel, expected, 0.37, c.what);
    Render(kSongSeconds - expected + 0.05);
    EXPECT_FALSE(channel->IsPlaying()) << c.what << ": ends at the song's length";
    EXPECT_FALSE(channel->PlaybackSeconds().has_value()) << c.what;
  }
  // Rendered in one long stretch (a test's, or a real device's between two slow frames of
  // its own mixing), the queue is still kept full: no stretch of the song falls silent.
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(song);
  const std::vector<float> whole = Render(kSongSeconds - 0.1);
  for (int at = 0; at + Frames(0.25) <= static_cast<int>(whole.size() / kOut); at += Frames(0.25)) {
    const std::vector<float> part(whole.begin() + at * kOut,
                                  whole.begin() + (at + Frames(0.25)) * kOut);
    EXPECT_GT(LeftRms(part, 0), 0.1) << "silent at " << static_cast<double>(at) / kRate << " s";
  }
  EXPECT_NEAR(channel->PlaybackSeconds().value_or(-99), kSongSeconds - 0.1, 1.0 / kRate);
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// A paused song holds still and falls silent; a shifted resume lands exactly where asked,
// whether that is inside the buffers already queued or further away (read again from the
// file), and a shift past the end ends it.
TEST_F(StreamedSongTest, PauseAndShiftedResumeLandExactly) {
  LogCapture log;
  const AudioClip song = SteppedSong();
  struct Case {
    const char* what;
    double shift;
  };
  for (const Case& c :
       {Case{"in place", 0.0}, Case{"within the queue", 0.3}, Case{"beyond the queue", 4.0},
        Case{"back behind the queue", -2.0}, Case{"back before the start", -9.0}}) {
    auto channel = device_->CreateChannel();
    channel->PlayOneShot(song);
    double expected = 0;
    for (int i = 0; i < 7; ++i) RenderAndCheck(*channel, expected, 0.37, c.what);
    channel->Pause();
    EXPECT_LT(LeftRms(Render(0.3), 1024), 1e-4) << c.what << ": silent while paused";
    EXPECT_NEAR(channel->PlaybackSeconds().value_or(-99), expected, 1.0 / kRate) << c.what;
    channel->Resume(c.shift);
    expected = std::max(0.0, expected + c.shift);
    EXPECT_NEAR(channel->PlaybackSeconds().value_or(-99), expected, 1.0 / kRate) << c.what;
    for (int i = 0; i < 6; ++i) RenderAndCheck(*channel, expected, 0.37, c.what);
  }

  auto channel = device_->CreateChannel();
  channel->PlayOneShot(song);
  Render(1.0);
  channel->Pause();
  channel->Resume(kSongSeconds);
  EXPECT_FALSE(channel->IsPlaying()) << "moved past its end";
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// A song whose file went away between two plays plays nothing, with one line naming the
// file; the channel carries on with other clips.
TEST_F(StreamedSongTest, ASongWhoseFileWentAwayPlaysSilentWithOneLine) {
  const AudioClip song = SteppedSong();
  auto channel = device_->CreateChannel();
  channel->PlayOneShot(song);
  Render(0.3);
  channel->Stop();
  std::filesystem::remove(song.path());
  LogCapture log;
  channel->PlayOneShot(song);
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains(song.path().string())) << log.text();
  channel->PlayOneShot(
      AudioClip::FromSamples("after", kRate, 1, test::Sine(440.0, 0.3, kRate, 1, 0.25)));
  EXPECT_GT(LeftRms(Render(0.2)), 0.05);
}

TEST_F(LoopbackChannelTest, OutputLatencyIsAFigureOpenAlReports) {
  const std::optional<double> latency = device_->OutputLatencySeconds();
  if (!latency) GTEST_SKIP() << "OpenAL has no AL_SOFT_source_latency";
  EXPECT_GE(*latency, 0.0);
  EXPECT_LT(*latency, 1.0);
}

}  // namespace
}  // namespace zb
