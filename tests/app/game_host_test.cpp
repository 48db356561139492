// The host's one frame step: while a shown ad stops the game's time, the ad card gets the
// input of this frame (sampled fresh from the same source), and the world's frames stand still;
// headless, the ad events come in frames fixed by the frame time, not by the machine's speed.
#include "app/game_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ads/ads_manager.h"
#include "data/scene_names.h"
#include "platform/ads_sdk/mobile_ads.h"
#include "platform/log.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// Counts its samples; presses the pointer on every one.
class CountingSource : public InputSource {
 public:
  void Sample(int64_t, double, Input& input) override {
    ++samples;
    input.PointerDown({0, 0});
  }
  int samples = 0;
};

TEST(GameHostTest, DuringAnAdTheCardGetsThisFramesInputAndTheWorldStandsStill) {
  fs::path dir = fs::temp_directory_path() / ("zb-game-host-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Options options;
  options.headless = true;
  options.dataDir = (dir / "data").string();
  options.seed = 1;
  GameHost host(options, ZIGBEAT_TEST_ASSETS);
  ASSERT_TRUE(host.ok());
  CountingSource source;
  host.world().SetInputSource(&source);

  host.StepFrameOrAd(1.0 / 60);
  EXPECT_EQ(source.samples, 1);
  const int64_t frameBefore = host.world().time().frameCount;

  std::atomic<bool> loaded{false};
  ads::MobileAds::SetAppPauseOption(true);
  ads::InterstitialAd ad("ca-app-pub-1234567890123456/1234567890", host.adNetwork());
  ad.OnAdLoaded += [&](ads::InterstitialAd*, const ads::EventArgs&) { loaded = true; };
  ad.LoadAd(ads::AdRequest::Builder().Build());
  // Headless, the network counts frame seconds: move them on without a world frame.
  host.adNetwork().AdvanceClock(1.0);
  host.adNetwork().DeliverDue();
  ASSERT_TRUE(loaded);
  ad.Show();
  ASSERT_TRUE(host.adNetwork().GameTimeStopped());

  for (int i = 0; i < 3; ++i) host.StepFrameOrAd(1.0 / 60);
  EXPECT_EQ(source.samples, 4) << "the card must get a fresh sample every frame";
  EXPECT_EQ(host.world().time().frameCount, frameBefore) << "the game's time stands still";

  ad.Destroy();
  host.StepFrameOrAd(1.0 / 60);
  EXPECT_EQ(host.world().time().frameCount, frameBefore + 1);
  host.world().SetInputSource(nullptr);
  fs::remove_all(dir);
}

TEST(GameHostTest, TheRunsAudioOffsetReachesTheWorldInRange) {
  fs::path dir =
      fs::temp_directory_path() / ("zb-game-host-offset-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Options options;
  options.headless = true;
  options.dataDir = (dir / "data").string();
  {
    GameHost host(options, ZIGBEAT_TEST_ASSETS);
    EXPECT_FALSE(host.world().run().audioOffsetMs) << "none given: the stored one plays";
  }
  options.audioOffset = -900;
  {
    LogCapture log;
    GameHost host(options, ZIGBEAT_TEST_ASSETS);
    EXPECT_EQ(host.world().run().audioOffsetMs, -300);
    EXPECT_NE(log.text().find("--audio-offset"), std::string::npos) << log.text();
  }
  fs::remove_all(dir);
}

// One headless run from the boot scene: the frames in which the ad manager's frame step
// logged the boot-time interstitial's load.
std::vector<int> InterstitialLoadedFrames(const fs::path& dir, int run) {
  ADSMANAGER::ResetStatics();
  std::vector<int> frames;
  int frame = 0;
  SetLogSink([&](LogLevel, std::string_view line) {
    if (line.find("ads: interstitial loaded") != std::string_view::npos) frames.push_back(frame);
  });
  {
    Options options;
    options.headless = true;
    options.dataDir = (dir / ("data" + std::to_string(run))).string();
    options.seed = 1;
    GameHost host(options, ZIGBEAT_TEST_ASSETS);
    EXPECT_TRUE(host.ok());
    if (host.ok() && host.world().LoadSceneNow(kBootScene)) {
      for (frame = 1; frame <= 150; ++frame) host.StepFrameOrAd(1.0 / 60);
    }
  }
  SetLogSink({});
  ADSMANAGER::ResetStatics();
  return frames;
}

TEST(GameHostTest, HeadlessRunsLoadTheBootInterstitialInTheSameFrame) {
  fs::path dir =
      fs::temp_directory_path() / ("zb-game-host-ads-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::vector<int> first = InterstitialLoadedFrames(dir, 1);
  const std::vector<int> second = InterstitialLoadedFrames(dir, 2);
  ASSERT_EQ(first.size(), 1u) << "the boot scene asks for one interstitial";
  EXPECT_EQ(second, first);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zb
