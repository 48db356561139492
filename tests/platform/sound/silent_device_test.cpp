// The silent device: no OpenAL, yet plays keep time as if heard. And the choice of device.
#include <gtest/gtest.h>

#include <limits>

#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "sound_test_util.h"

namespace zb {
namespace {

// At the default rate one sample lasts a millisecond, so Clip(0.3) holds 300 mono samples. The
// cast drops a fraction of a sample. The sample value of 1 is arbitrary, as the tests look at time
// and not at sound.
AudioClip Clip(double seconds, int rate = 1000) {
  return AudioClip::FromSamples("silent", rate, 1,
                                std::vector<int16_t>(static_cast<size_t>(seconds * rate), 1));
}

class SilentDeviceTest : public ::testing::Test {
 protected:
  // Declared before channel_, whose initializer calls it. Members go in reverse order, so the
  // channel is destroyed before its device.
  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  std::unique_ptr<AudioChannel> channel_ = device_->CreateChannel();
};

TEST_F(SilentDeviceTest, PlayKeepsTimeWithTheFrameClockAndEnds) {
  LogCapture log;
  EXPECT_EQ(device_->kind(), AudioDeviceKind::Silent);
  channel_->PlayOneShot(Clip(1.0));
  EXPECT_TRUE(channel_->IsPlaying());
  // The result is an optional: a channel with no play would compare unequal to 0.0, so this also
  // proves that a position exists.
  EXPECT_EQ(channel_->PlaybackSeconds(), 0.0);
  device_->Advance(0.25);
  channel_->SetPitch(0.5f);  // the first 0.25 s ran at full speed
  device_->Advance(0.5);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1.0), 0.5);
  // Pitch scales only the time after it is set: 0.25 + 0.5 * 0.5 = 0.5 above. This step adds
  // 0.495, giving 0.995 of 1.0 s, and the next 0.02 reaches 1.005, past the end.
  device_->Advance(0.99);
  EXPECT_TRUE(channel_->IsPlaying());
  device_->Advance(0.02);
  EXPECT_FALSE(channel_->IsPlaying());
  // An ended play has no position at all, rather than staying at the clip's length.
  EXPECT_FALSE(channel_->PlaybackSeconds().has_value());
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// A paused play stands still however long the pause, sounds on from where it stood (or
// moved by the resume's shift), and a play started during the pause is not held.
TEST_F(SilentDeviceTest, APausedPlayKeepsItsPositionUntilItResumes) {
  channel_->PlayOneShot(Clip(2.0));
  device_->Advance(0.3);
  channel_->Pause();
  EXPECT_TRUE(channel_->paused());
  device_->Advance(5.0);
  EXPECT_TRUE(channel_->IsPlaying()) << "a held play still counts as sounding";
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1), 0.3);
  channel_->Resume();
  EXPECT_FALSE(channel_->paused());
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1), 0.3) << "exact across the pause";
  device_->Advance(0.2);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1), 0.5);

  // Each play is held at 0.5 s of 2.0 and the shift is added on resuming. A shift of -1.0 gives
  // -0.5, a play still waiting for its first sample, which counts as playing. A shift of 2.0 gives
  // 2.5, past the end, so that row's position is not read.
  struct Case {
    double shift, position;
    bool playing;
  } cases[] = {{0.01, 0.51, true}, {-0.05, 0.45, true}, {-1.0, -0.5, true}, {2.0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    auto channel = device_->CreateChannel();
    channel->PlayOneShot(Clip(2.0));
    device_->Advance(0.5);
    channel->Pause();
    device_->Advance(1.0);
    channel->Resume(c.shift);
    EXPECT_EQ(channel->IsPlaying(), c.playing);
    if (c.playing) {
      EXPECT_DOUBLE_EQ(channel->PlaybackSeconds().value_or(-9), c.position);
    }
  }

  channel_->Pause();
  channel_->PlayOneShot(Clip(1.0));
  device_->Advance(0.25);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1), 0.25) << "the new play runs";
}

// With two plays sounding, the position is the newer one's: 0.1 s, while the older stands at 0.6.
// After 0.3 s more the short clip is over and the report falls back to the older play, at 0.9.
TEST_F(SilentDeviceTest, OverlapsStopAndTheNewestPlay) {
  channel_->PlayOneShot(Clip(2.0));
  device_->Advance(0.5);
  channel_->PlayOneShot(Clip(0.3));
  device_->Advance(0.1);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1.0), 0.1);
  device_->Advance(0.3);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1.0), 0.9) << "the older play is left";

  auto other = device_->CreateChannel();
  other->PlayOneShot(Clip(2.0));
  channel_->Stop();
  EXPECT_FALSE(channel_->IsPlaying());
  EXPECT_TRUE(other->IsPlaying()) << "channels are independent";
}

TEST_F(SilentDeviceTest, PoolLimitCutsOffTheOldest) {
  channel_->PlayOneShot(Clip(1.0));
  device_->Advance(0.5);
  // Together with the long play this is one more than the limit. Had the long play been kept, it
  // would stand at 0.7 s of 1.0 and IsPlaying would still be true after the short ones end.
  for (int i = 0; i < kMaxPlaysPerChannel; ++i) channel_->PlayOneShot(Clip(0.1));
  device_->Advance(0.2);  // the short plays end; the long one was cut off
  EXPECT_FALSE(channel_->IsPlaying());
}

TEST_F(SilentDeviceTest, EmptyClipAndOddFrameTimesAreHarmless) {
  LogCapture log;
  channel_->PlayOneShot(AudioClip{});
  EXPECT_FALSE(channel_->IsPlaying());
  channel_->PlayOneShot(Clip(1.0));
  // A negative, NaN or infinite step must leave the clock alone. Added to a position, NaN would
  // spoil every later sum and infinity would end the play at once.
  device_->Advance(-1.0);
  device_->Advance(std::numeric_limits<double>::quiet_NaN());
  device_->Advance(std::numeric_limits<double>::infinity());
  EXPECT_EQ(channel_->PlaybackSeconds(), 0.0);
  EXPECT_EQ(log.lines(), 0) << log.text();
}

// A positive start skips into the clip: 0.4 + 0.59 = 0.99 still plays and 0.02 more ends it. A
// negative start is a wait counted as a position below zero: -0.3 passes through -0.2 and 0.3, and
// ends after 1.31 s in all.
TEST_F(SilentDeviceTest, ShiftedStartSeeksOrWaitsOnTheFrameClock) {
  EXPECT_EQ(device_->OutputLatencySeconds(), 0.0);
  channel_->PlayOneShotFrom(Clip(1.0), 0.4);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1.0), 0.4);
  device_->Advance(0.59);
  EXPECT_TRUE(channel_->IsPlaying());
  device_->Advance(0.02);
  EXPECT_FALSE(channel_->IsPlaying()) << "a seek shortens the play";

  channel_->PlayOneShotFrom(Clip(1.0), -0.3);
  EXPECT_TRUE(channel_->IsPlaying());
  device_->Advance(0.1);
  EXPECT_NEAR(channel_->PlaybackSeconds().value_or(-9.0), -0.2, 1e-9);
  device_->Advance(0.5);
  EXPECT_NEAR(channel_->PlaybackSeconds().value_or(-9.0), 0.3, 1e-9);
  device_->Advance(0.71);
  EXPECT_FALSE(channel_->IsPlaying()) << "the wait lengthens the play";

  channel_->PlayOneShotFrom(Clip(1.0), -0.3);
  // Stop also drops a play that is still waiting to start.
  channel_->Stop();
  EXPECT_FALSE(channel_->IsPlaying());
  // The end is exclusive: a start equal to the clip's length already plays nothing.
  channel_->PlayOneShotFrom(Clip(1.0), 1.0);
  channel_->PlayOneShotFrom(Clip(1.0), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(channel_->IsPlaying()) << "nothing plays from the clip's end on";
}

// Headless, a song read from a file is held by no one once it plays (the silent device
// needs only its length), and its play keeps the same exact time: across a pause and a
// shifted resume, to the clip's end.
TEST_F(SilentDeviceTest, AFileClipPlaysOnItsLengthAloneOnceItsSamplesGo) {
  test::TempDir dir{"zigbeat-silent"};
  test::WriteSound(dir.path() / "song.wav", std::vector<int16_t>(2000, 5), 1000, 1);
  AudioClipCache cache;
  const AudioClip song = cache.Load(dir.path(), "song");
  // 2000 samples at 1000 a second. Fatal, because the times below mean nothing if the file did not
  // load.
  ASSERT_DOUBLE_EQ(song.seconds(), 2.0);
  channel_->PlayOneShot(song);
  // Seen through the test's own clip while the cache is still alive, so neither of them keeps the
  // samples, yet the length stays known.
  EXPECT_TRUE(song.samplesReleased());
  EXPECT_DOUBLE_EQ(song.seconds(), 2.0);
  device_->Advance(0.5);
  channel_->Pause();
  device_->Advance(3.0);
  EXPECT_DOUBLE_EQ(channel_->PlaybackSeconds().value_or(-1), 0.5);
  // Resumes at 0.5 + 0.25 = 0.75. The steps after it reach 1.99 and then 2.01, either side of the
  // 2.0 s end.
  channel_->Resume(0.25);
  device_->Advance(1.24);
  EXPECT_NEAR(channel_->PlaybackSeconds().value_or(-1), 1.99, 1e-9);
  device_->Advance(0.02);
  EXPECT_FALSE(channel_->IsPlaying()) << "ends at the clip's own length";
}

TEST(OpenAudioDeviceTest, WithoutRealAudioGivesSilenceAndOneWarning) {
  // Must exist before the device is opened, since the warning is logged during that call.
  LogCapture log;
  auto device = OpenAudioDevice(false);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->kind(), AudioDeviceKind::Silent);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("no audio device: sound is off (")) << log.text();
}

TEST(OpenAudioDeviceTest, RealDeviceOrSilenceWithOneWarning) {
  LogCapture log;
  auto device = OpenAudioDevice(true);
  ASSERT_NE(device, nullptr);
  // Which branch runs depends on the machine, so both outcomes pass, but silence must come with
  // its one warning.
  if (device->kind() == AudioDeviceKind::Real) {
    EXPECT_EQ(log.lines(), 0) << log.text();
  } else {
    EXPECT_EQ(device->kind(), AudioDeviceKind::Silent);
    EXPECT_EQ(log.lines(), 1);
    EXPECT_TRUE(log.Contains("no audio device: sound is off (")) << log.text();
  }
  auto channel = device->CreateChannel();
  // An empty clip starts no play on either kind of device, so this check needs no branch and makes
  // no sound.
  channel->PlayOneShot(AudioClip{});
  EXPECT_FALSE(channel->IsPlaying());
}

}  // namespace
}  // namespace zb
