// The calibration page run headless at a fixed frame time with scripted taps: which taps
// count, their mean and spread, the offset offered and stored (clamped), the click track,
// the output latency's offer, and the way in from the settings panel and back.
#include "menu/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "data/data_manager.h"
#include "data/scene_names.h"
#include "menu/menu_game_manager.h"
#include "menu_fixture.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform_room.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/memory_store.h"
#include "platform/text_mesh.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr double kDt = 0.01;  // 50 frames a beat
constexpr int kFramesPerBeat = 50;
constexpr Vec2 kStartButton{-150, -420};
constexpr Vec2 kSaveButton{150, -420};

// Presses at given frames: Space, or the pointer pressed on one frame and released on the next.
class FrameInput : public InputSource {
 public:
  std::map<int64_t, Vec2> clicks;  // pointer down at the frame, up at the next
  std::map<int64_t, bool> spaces;
  std::map<int64_t, double> stamped;  // Space at the frame, its press stamped at this time
  void Sample(int64_t frame, double time, Input& input) override {
    input.ReleaseKey(Key::Space);
    if (spaces.count(frame)) input.PressKey(Key::Space, time);
    if (auto it = stamped.find(frame); it != stamped.end()) input.PressKey(Key::Space, it->second);
    if (auto it = clicks.find(frame); it != clicks.end()) input.PointerDown(it->second, time);
    if (auto it = clicks.find(frame - 1); it != clicks.end()) input.PointerUp(it->second);
  }
};

// The silent device with an output latency of its own, as a sound card reports one.
class LatentDevice final : public AudioDevice {
 public:
  explicit LatentDevice(double latency) : latency_(latency) {}
  AudioDeviceKind kind() const override { return AudioDeviceKind::Real; }
  std::unique_ptr<AudioChannel> CreateChannel() override { return silent_->CreateChannel(); }
  void Advance(double seconds) override { silent_->Advance(seconds); }
  std::optional<double> OutputLatencySeconds() const override { return latency_; }

 private:
  std::unique_ptr<AudioDevice> silent_ = MakeSilentAudioDevice();
  double latency_;
};

class CalibrationTest : public ::testing::Test {
 protected:
  void Open(std::unique_ptr<AudioDevice> device = MakeSilentAudioDevice()) {
    device_ = std::move(device);
    Services s;
    s.store = &store_;
    s.audio = device_.get();
    world_ = std::make_unique<World>(s);
    world_->AddSystem(&clock_);
    world_->SetInputSource(&input_);
    RegisterPlatformComponents();
    RegisterSoundComponents();
    RegisterCalibration(*world_);
    world_->RegisterScene(
        "TestBoot", [](World& w) { w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>(); });
    world_->LoadSceneNow("TestBoot");
    world_->Step(kDt);
    ASSERT_TRUE(world_->LoadSceneNow(kCalibrationScene));
    world_->Step(kDt);
    GameObject* page = world_->Find("Calibration");
    ASSERT_NE(page, nullptr);
    page_ = page->GetComponent<Calibration>();
    ASSERT_NE(page_, nullptr);
  }
  ~CalibrationTest() override {
    world_.reset();
    DATAMANAGER::instance.reset();
  }

  int64_t frame() const { return world_->time().frameCount; }
  void StepTo(int64_t last) {
    while (frame() < last) world_->Step(kDt);
  }
  // Presses START; returns the frame of the run's first click.
  int64_t Start() {
    const int64_t at = frame() + 2;
    input_.clicks[at] = kStartButton;
    StepTo(at + 1);
    EXPECT_EQ(page_->phase(), Calibration::Phase::Running);
    return at + 1;
  }
  // The frame of measured beat `beat` of a run started at frame `start`.
  static int64_t BeatFrame(int64_t start, int beat) {
    return start + (Calibration::kCountIn + beat) * kFramesPerBeat;
  }
  void RunToEnd() {
    for (int i = 0; i < 20 * kFramesPerBeat && page_->phase() == Calibration::Phase::Running; ++i)
      world_->Step(kDt);
    EXPECT_EQ(page_->phase(), Calibration::Phase::Done);
  }
  std::string Text(const Ref<TextMesh>& t) { return t ? t->text : "<none>"; }

  MemoryStore store_;
  std::unique_ptr<AudioDevice> device_;
  AudioClockSystem clock_;
  FrameInput input_;
  std::unique_ptr<World> world_;
  Calibration* page_ = nullptr;
};

TEST_F(CalibrationTest, TapsGiveTheirMeanAndSpreadAndTheOffsetToStore) {
  Open();
  EXPECT_FALSE(page_->offerMs()) << "the silent device reports no latency to offer";
  EXPECT_FALSE(page_->objSave->activeSelf());
  EXPECT_EQ(Text(page_->txtStored), "Stored offset: 0 ms");

  const int64_t start = Start();
  AudioSource* clicks = page_->clickSource.get();
  ASSERT_TRUE(clicks->isPlaying()) << "the click track plays from the start";
  // Each tap this many frames (10 ms) after its beat: mean 4 frames, sample deviation
  // sqrt(14 / 15) frames.
  const int late[Calibration::kBeats] = {4, 3, 5, 4, 2, 6, 4, 4, 3, 5, 4, 4, 5, 3, 4, 4};
  for (int b = 0; b < Calibration::kBeats; ++b) input_.spaces[BeatFrame(start, b) + late[b]] = true;
  input_.spaces[start + 60] = true;                          // during the count-in: ignored
  input_.spaces[BeatFrame(start, 3) + late[3] + 10] = true;  // a second tap for beat 3
  StepTo(BeatFrame(start, 0));
  // The click track started with the run's first frame, so the first beat's frame ends with
  // it at 2 s: the track's clock and the frame clock agree.
  EXPECT_NEAR(clicks->PlaybackSeconds().value_or(-1), 2.0, 1e-4);
  RunToEnd();

  const TapStats s = page_->stats();
  EXPECT_EQ(s.count, 16);
  EXPECT_NEAR(s.meanMs, 40, 1e-3);
  EXPECT_NEAR(s.spreadMs, 10 * std::sqrt(14.0 / 15.0), 1e-3);
  EXPECT_EQ(Text(page_->txtResult), "mean +40 ms   spread 10 ms");
  EXPECT_EQ(Text(page_->txtStatus), "Your taps come 40 ms after the clicks");
  // Late taps mean the song is heard late: it must start 40 ms into itself.
  EXPECT_EQ(page_->offerMs(), -40);
  EXPECT_TRUE(page_->objSave->activeSelf());
  EXPECT_EQ(Text(page_->txtSave), "SAVE -40 ms");
  EXPECT_TRUE(page_->meanMark->activeSelf());
  EXPECT_NEAR(page_->meanMark->localPosition().x, 40.0f / 250 * page_->scaleHalfWidth, 0.01f);

  input_.clicks[frame() + 2] = kSaveButton;
  StepTo(frame() + 3);
  EXPECT_EQ(store_.GetInt("Key Audio Offset"), -40);
  EXPECT_EQ(Text(page_->txtStored), "Stored offset: -40 ms");
  EXPECT_EQ(Text(page_->txtSave), "SAVED");
}

TEST_F(CalibrationTest, EarlyTapsOfferALaterSongAndTooFewTapsOfferNothing) {
  Open();
  int64_t start = Start();
  for (int b = 0; b < Calibration::kBeats; ++b) input_.spaces[BeatFrame(start, b) - 3] = true;
  RunToEnd();
  EXPECT_NEAR(page_->stats().meanMs, -30, 1e-3);
  EXPECT_NEAR(page_->stats().spreadMs, 0, 1e-3);
  EXPECT_EQ(page_->offerMs(), 30);
  EXPECT_EQ(Text(page_->txtStart), "AGAIN");
  EXPECT_TRUE(page_->objStart->activeSelf());

  // Five taps in a second run: not enough to say anything; the last offer stands.
  start = Start();
  EXPECT_FALSE(page_->objSave->activeSelf()) << "a run takes only taps";
  for (int b : {0, 1, 2, 3, 4}) input_.spaces[BeatFrame(start, b) + 1] = true;
  RunToEnd();
  EXPECT_EQ(page_->stats().count, 5);
  EXPECT_EQ(Text(page_->txtStatus), "Only 5 of 16 taps met a beat: try again");
  EXPECT_EQ(Text(page_->txtResult), "");
  EXPECT_EQ(page_->offerMs(), 30);
  EXPECT_TRUE(page_->objSave->activeSelf());
}

TEST_F(CalibrationTest, TapsSpreadWiderThanSixtyMsOfferNoOffset) {
  struct Case {
    int swingFrames;  // taps alternate this many frames (10 ms) either side of +20 ms
    bool offered;
  };
  // Alternating +-d over sixteen taps has a sample spread of d * sqrt(16 / 15).
  const Case cases[] = {{5, true}, {6, false}, {12, false}};
  for (const Case& c : cases) {
    input_ = FrameInput();  // a fresh page counts its frames from 0 again
    Open();
    const int64_t start = Start();
    for (int b = 0; b < Calibration::kBeats; ++b)
      input_.spaces[BeatFrame(start, b) + 2 + (b % 2 ? c.swingFrames : -c.swingFrames)] = true;
    RunToEnd();
    const double spread = 10 * c.swingFrames * std::sqrt(16.0 / 15.0);
    EXPECT_NEAR(page_->stats().spreadMs, spread, 1e-3) << c.swingFrames;
    EXPECT_EQ(page_->offerMs().has_value(), c.offered) << "spread " << spread;
    EXPECT_EQ(page_->objSave->activeSelf(), c.offered) << "spread " << spread;
    EXPECT_EQ(page_->meanMark->activeSelf(), c.offered) << "spread " << spread;
    if (!c.offered)
      EXPECT_EQ(Text(page_->txtStatus), "The taps were too uneven: try again");
    else
      EXPECT_EQ(page_->offerMs(), -20);
    EXPECT_EQ(Text(page_->txtResult),
              "mean +20 ms   spread " + std::to_string(std::lround(spread)) + " ms");
  }
}

TEST_F(CalibrationTest, ATapIsMeasuredFromItsPressTimeWithinTheFrame) {
  Open();
  const int64_t start = Start();
  const double firstClick = page_->runStart();
  // Each case: a press in the frame that ends 20 ms after its beat, stamped at `stamp`
  // seconds after the beat; the offset measured.
  struct Case {
    const char* what;
    double stamp;
    double offsetMs;
  };
  const Case cases[] = {
      {"inside the frame", 0.0135, 13.5},
      {"just after the frame before", 0.0101, 10.1},
      {"in the frame before: the frame's time", 0.009, 20},
      {"after the frame: the frame's time", 0.025, 20},
      {"on another clock: the frame's time", 1234.5, 20},
  };
  int beat = 0;
  for (const Case& c : cases) {
    const double beatTime = firstClick + (Calibration::kCountIn + beat) * Calibration::kBeatSeconds;
    const double stamp = c.stamp > 100 ? c.stamp : beatTime + c.stamp;
    input_.stamped[BeatFrame(start, beat) + 2] = stamp;
    StepTo(BeatFrame(start, beat) + 3);
    ASSERT_EQ(page_->offsetsMs().size(), static_cast<size_t>(beat + 1)) << c.what;
    // The frame clock adds 32-bit frame times: a few hundredths of a microsecond off.
    EXPECT_NEAR(page_->offsetsMs().back(), c.offsetMs, 1e-3) << c.what;
    ++beat;
  }
}

TEST_F(CalibrationTest, TheOutputLatencyIsTheFirstOffer) {
  Open(std::make_unique<LatentDevice>(0.0474));
  EXPECT_EQ(page_->offerMs(), -47);
  EXPECT_TRUE(page_->objSave->activeSelf());
  EXPECT_EQ(Text(page_->txtSave), "SAVE -47 ms");
  page_->Save();
  EXPECT_EQ(store_.GetInt("Key Audio Offset"), -47);
}

TEST_F(CalibrationTest, OffsetsOutsideTheRangeAreClampedWithOneLine) {
  Open();
  const struct {
    int64_t given;
    int32_t used;
  } cases[] = {{0, 0}, {-300, -300}, {300, 300}, {-301, -300}, {301, 300}, {5000000000, 300}};
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(DATAMANAGER::setAudioOffsetMs(c.given), c.used) << c.given;
    EXPECT_EQ(store_.GetInt("Key Audio Offset"), c.used);
    EXPECT_EQ(log.lines(), c.given == c.used ? 0 : 1) << c.given << ": " << log.text();
  }
  // A damaged store reads in range, with one line.
  store_.SetInt("Key Audio Offset", -9999);
  LogCapture log;
  EXPECT_EQ(DATAMANAGER::getAudioOffsetMs(), -300);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_NE(log.text().find("-9999"), std::string::npos) << log.text();
}

TEST(ClickTrack, EachClickSoundsFromItsBeatAndTheRestIsSilent) {
  const AudioClip track = RenderClickTrack(20, 0.5, 4);
  ASSERT_EQ(track.sampleRate(), 44100);
  EXPECT_DOUBLE_EQ(track.seconds(), 10.0);
  const auto samples = track.samples();
  for (int c = 0; c < 20; ++c) {
    const size_t at = static_cast<size_t>(c) * 22050;
    EXPECT_NE(samples[at + 2], 0) << "click " << c;
    if (c > 0) {
      EXPECT_EQ(samples[at - 1], 0) << "before click " << c;
    }
    EXPECT_EQ(samples[at + 4000], 0) << "after click " << c;
  }
}

TEST(TapStats, MeanAndSampleSpread) {
  EXPECT_EQ(MeasureTaps({}).count, 0);
  const TapStats one = MeasureTaps({12});
  EXPECT_DOUBLE_EQ(one.meanMs, 12);
  EXPECT_DOUBLE_EQ(one.spreadMs, 0);
  const TapStats two = MeasureTaps({-10, 30});
  EXPECT_DOUBLE_EQ(two.meanMs, 10);
  EXPECT_DOUBLE_EQ(two.spreadMs, std::sqrt(800.0));
}

}  // namespace
}  // namespace zb

namespace zb {
namespace {

class CalibrationFromMenuTest : public MenuFixture {};

TEST_F(CalibrationFromMenuTest, TheSettingsPanelOpensThePageAndItsBackButtonTheMenu) {
  Boot();
  MENUGAMEMANAGER& menu = OpenMenu();
  Tap(312, 580);  // the header's settings button
  ASSERT_TRUE(menu.SETTING->activeSelf());
  Heard();
  Tap(0, -430);  // "Audio offset", below the designed entries
  GameObject* page = world_->Find("Calibration");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetComponent<Calibration>(), nullptr);
  EXPECT_EQ(Heard(), std::vector<std::string>{"click"});

  Tap(-290, 570);  // back
  EXPECT_EQ(world_->Find("Calibration"), nullptr);
  EXPECT_TRUE(MENUGAMEMANAGER::ins);
}

TEST_F(CalibrationFromMenuTest, EscapeLeavesThePageAsItsBackButtonDoesAlsoDuringARun) {
  Boot();
  OpenMenu();
  for (bool running : {false, true}) {
    Step(60);  // the menu's panels have come in
    Tap(312, 580);
    Tap(0, -430);
    GameObject* page = world_->Find("Calibration");
    ASSERT_NE(page, nullptr);
    if (running) {
      page->GetComponent<Calibration>()->StartRun();
      Step(30);
    }
    Heard();
    PressKey(Key::Escape);
    Step(2);
    EXPECT_EQ(world_->Find("Calibration"), nullptr) << "running " << running;
    EXPECT_TRUE(MENUGAMEMANAGER::ins) << "running " << running;
    EXPECT_EQ(Heard(), std::vector<std::string>{"click"}) << "running " << running;
  }
}

}  // namespace
}  // namespace zb
