// The network's frame clock: latencies count the seconds the frame loop hands over, and
// DeliverDue is the barrier after which every handler due by then has run, on the worker's
// thread or (without a worker, as in the browser) on the caller's. The real clock ignores
// both.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ad_test_support.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/mobile_ads.h"

namespace zb::ads {
namespace {

using testing::EventRecord;
using testing::kOtherUnitId;
using testing::kUnitId;
using testing::Record;

const AdRequest kPlainRequest = AdRequest::Builder().Build();

AdNetworkSettings FrameSettings(double latency, AdNetworkMode mode = AdNetworkMode::Fill,
                                bool worker = true) {
  AdNetworkSettings settings;
  settings.mode = mode;
  settings.loadLatencySeconds = latency;
  settings.clock = AdClock::Frames;
  settings.workerThread = worker;
  return settings;
}

// The two ways of delivering, for the tests that hold for both.
constexpr bool kWorkerOrNot[] = {true, false};
std::string Delivery(bool worker) {
  return worker ? "on the worker" : "on the caller's thread";
}

// A frame of the loop the network expects: the clock moves, then the barrier.
void Frame(AdNetwork& network, double dt) {
  network.AdvanceClock(dt);
  network.DeliverDue();
}

struct FrameCase {
  const char* name;
  double dt;
  int answer_frame;  // the first frame whose clock has reached 0.5 s
  bool worker = true;
};
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameClockLoadTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameClockLoadTest, AnswerComesInTheFrameThatReachesTheLatency) {
  const FrameCase& c = GetParam();
  EventRecord record;
  AdNetwork network(FrameSettings(0.5, AdNetworkMode::Fill, c.worker));
  InterstitialAd ad(kUnitId, network);
  Record(ad, record);
  ad.LoadAd(kPlainRequest);

  for (int frame = 1; frame < c.answer_frame; ++frame) {
    // More than the latency in real time: only the clock counts.
    if (frame == c.answer_frame - 1) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Frame(network, c.dt);
    ASSERT_TRUE(record.events().empty()) << "frame " << frame;
    ASSERT_FALSE(ad.IsLoaded());
  }
  network.AdvanceClock(c.dt);
  EXPECT_TRUE(record.events().empty()) << "due events wait for the barrier";
  network.DeliverDue();
  EXPECT_EQ(record.events(), std::vector<std::string>{"loaded"});
  EXPECT_TRUE(ad.IsLoaded());
  if (c.worker)
    EXPECT_NE(record.threads()[0], std::this_thread::get_id()) << "still the worker's thread";
  else
    EXPECT_EQ(record.threads()[0], std::this_thread::get_id()) << "the barrier's own thread";
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, FrameClockLoadTest,
                         ::testing::Values(FrameCase{"Sixtieth", 1.0 / 60, 30},
                                           FrameCase{"Thirtieth", 1.0 / 30, 15},
                                           FrameCase{"Tenth", 0.1, 5},
                                           FrameCase{"Third", 1.0 / 3, 2},
                                           FrameCase{"SixtiethWithoutWorker", 1.0 / 60, 30, false},
                                           FrameCase{"ThirdWithoutWorker", 1.0 / 3, 2, false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct ReloadCase {
  const char* name;
  double latency;
  int failed_frame;
  int loaded_frame;
  bool worker = true;
};
void PrintTo(const ReloadCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameClockReloadTest : public ::testing::TestWithParam<ReloadCase> {};

// A failed load's handler asks again (as the ad manager's retry does): the barrier of the
// failure returns, and the new answer comes by the clock; with no latency it is due at once
// and the same barrier waits for it.
TEST_P(FrameClockReloadTest, HandlerThatLoadsAgainGetsItsAnswerByTheClock) {
  const ReloadCase& c = GetParam();
  EventRecord record;
  AdNetwork network(FrameSettings(c.latency, AdNetworkMode::NoFill, c.worker));
  InterstitialAd ad(kUnitId, network);
  ad.OnAdFailedToLoad += [&network](InterstitialAd* sender, const AdFailedToLoadEventArgs&) {
    network.SetMode(AdNetworkMode::Fill);
    sender->LoadAd(kPlainRequest);
  };
  Record(ad, record);
  ad.LoadAd(kPlainRequest);

  std::vector<int> failed_frames, loaded_frames;
  for (int frame = 1; frame <= 70; ++frame) {
    Frame(network, 1.0 / 60);
    const std::vector<std::string> events = record.events();
    if (events.size() >= 1 && failed_frames.empty()) failed_frames.push_back(frame);
    if (events.size() >= 2 && loaded_frames.empty()) loaded_frames.push_back(frame);
  }
  EXPECT_EQ(record.events(), (std::vector<std::string>{"failed:No fill.", "loaded"}));
  EXPECT_EQ(failed_frames, std::vector<int>{c.failed_frame});
  EXPECT_EQ(loaded_frames, std::vector<int>{c.loaded_frame});
}

INSTANTIATE_TEST_SUITE_P(
    Latencies, FrameClockReloadTest,
    ::testing::Values(ReloadCase{"HalfSecond", 0.5, 30, 60}, ReloadCase{"None", 0.0, 1, 1},
                      ReloadCase{"HalfSecondWithoutWorker", 0.5, 30, 60, false},
                      ReloadCase{"NoneWithoutWorker", 0.0, 1, 1, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FrameClockBarrier, HandlerMayDestroyItsAdAndCallTheBarrierItself) {
  for (bool worker : kWorkerOrNot) {
    SCOPED_TRACE(Delivery(worker));
    EventRecord record;
    AdNetwork network(FrameSettings(0.5, AdNetworkMode::Fill, worker));
    auto holder = std::make_unique<InterstitialAd>(kUnitId, network);
    holder->OnAdLoaded += [&](InterstitialAd*, const EventArgs&) {
      network.DeliverDue();  // from a handler: returns at once instead of waiting on itself
      holder.reset();
      record.Add("destroyed");
    };
    holder->OnAdLoaded += [&record](InterstitialAd*, const EventArgs&) { record.Add("too late"); };
    holder->LoadAd(kPlainRequest);
    // Queued after the first, due in the same frame: delivered by the same barrier.
    InterstitialAd other(kOtherUnitId, network);
    other.OnAdLoaded +=
        [&record](InterstitialAd*, const EventArgs&) { record.Add("other loaded"); };
    other.LoadAd(kPlainRequest);

    Frame(network, 0.5);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(record.events(), (std::vector<std::string>{"destroyed", "other loaded"}));
    EXPECT_TRUE(other.IsLoaded());
    Frame(network, 1);  // nothing left: returns at once
    EXPECT_EQ(record.events().size(), 2u);
  }
}

TEST(FrameClockBarrier, TheRealClockIgnoresTheFrameClock) {
  EventRecord record;
  AdNetworkSettings settings;
  settings.loadLatencySeconds = 30;  // real seconds; this test never waits for them
  AdNetwork network(settings);
  InterstitialAd ad(kUnitId, network);
  Record(ad, record);
  ad.LoadAd(kPlainRequest);
  Frame(network, 60);  // returns at once and moves no clock
  EXPECT_TRUE(record.events().empty());
  EXPECT_FALSE(ad.IsLoaded());
}

}  // namespace
}  // namespace zb::ads
