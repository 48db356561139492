// A shown ad covers the game: headless, it counts down on the frame clock and closes
// itself; in a window its close button closes it once it may be closed.
#include "app/ad_card.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ads_sdk/mobile_ads.h"

namespace zb {
namespace {

// Shows an interstitial on a real ad network and steps the card over it in frames of a sixtieth of
// a second, checking when it closes. Open must come first in each test, as it builds the network
// and leaves the ad showing. The ad's callbacks set atomic flags, which are polled here for up to
// 20 seconds; a timeout returns false.
bool WaitFor(const std::atomic<bool>& flag) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!flag && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

class AdCardTest : public ::testing::Test {
 protected:
  // Has to return void, since ASSERT_TRUE leaves the function with a bare return.
  void Open(bool autoClose) {
    ads::AdNetworkSettings settings;
    settings.loadLatencySeconds = 0.01;
    settings.autoClose = autoClose;
    network = std::make_unique<ads::AdNetwork>(settings);
    ads::MobileAds::SetAppPauseOption(true);
    ad = std::make_unique<ads::InterstitialAd>("ca-app-pub-1234567890123456/1234567890", *network);
    ad->OnAdLoaded += [this](ads::InterstitialAd*, const ads::EventArgs&) { loaded = true; };
    ad->OnAdClosed += [this](ads::InterstitialAd*, const ads::EventArgs&) { closed = true; };
    ad->LoadAd(ads::AdRequest::Builder().Build());
    ASSERT_TRUE(WaitFor(loaded));
    ad->Show();
    ASSERT_TRUE(network->GameTimeStopped());
  }
  // Declared before the ad, which is built on a reference to it, so that the ad is destroyed
  // first.
  std::unique_ptr<ads::AdNetwork> network;
  std::unique_ptr<ads::InterstitialAd> ad;
  std::atomic<bool> loaded{false}, closed{false};
};

TEST_F(AdCardTest, HeadlessAdClosesItselfAfterTwoSecondsOfFrames) {
  Open(/*autoClose=*/true);
  Input none;
  int frames = 0;
  // The cap ends the loop if the ad never closes.
  while (network->IsShowing() && frames < 1000) {
    AdCard::Step(*network, 1.0 / 60, none, nullptr);
    ++frames;
  }
  // Two seconds at 60 frames each make 120; the one frame of slack allows for rounding in the
  // summed time.
  EXPECT_NEAR(frames, 120, 1);
  EXPECT_TRUE(WaitFor(closed));
}

TEST_F(AdCardTest, TheCloseButtonWorksOnlyOnceItIsShown) {
  Open(/*autoClose=*/false);
  Input click;
  click.PointerDown({290, 570});  // the card's close button
  for (int i = 0; i < 60; ++i) AdCard::Step(*network, 1.0 / 60, click, nullptr);
  EXPECT_TRUE(network->IsShowing()) << "closed before its close button came on";
  Input elsewhere;
  elsewhere.PointerDown({0, 0});
  // With the first 60 frames this makes 2.5 seconds, past the headless closing time, so neither
  // time nor a press elsewhere closes this ad.
  for (int i = 0; i < 90; ++i) AdCard::Step(*network, 1.0 / 60, elsewhere, nullptr);
  EXPECT_TRUE(network->IsShowing());
  AdCard::Step(*network, 1.0 / 60, click, nullptr);
  EXPECT_FALSE(network->IsShowing());
  EXPECT_TRUE(WaitFor(closed));
}

}  // namespace
}  // namespace zb
