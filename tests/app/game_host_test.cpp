// The host's one frame step: while a shown ad stops the game's time, the ad card gets the
// input of this frame (sampled fresh from the same source), and the world's frames stand still.
#include "app/game_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ads_sdk/mobile_ads.h"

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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!loaded && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

}  // namespace
}  // namespace zb
