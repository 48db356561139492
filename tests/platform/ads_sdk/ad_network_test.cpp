// The simulated ad network: load answers from the worker thread, the shown card's clock and
// close button, rewards, and ad objects that go away while the network still works for them.
#include "platform/ads_sdk/ad_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ad_test_support.h"
#include "platform/ads_sdk/mobile_ads.h"
#include "platform/log.h"

namespace zb::ads {
namespace {

using testing::DrainEvents;
using testing::EventRecord;
using testing::FastSettings;
using testing::kAppId;
using testing::kUnitId;
using testing::Record;

// Drives the simulated ad network through its public ad objects and checks the events they raise.
// The static calls and ad objects find the network by themselves, so a test creates the network
// before using them. LoadAd queues an answer that the worker thread hands to the subscribed
// handlers, which write it into an EventRecord, while Tick and RequestClose move the shown card
// from the test's own thread. A test waits on the record for events it expects, and calls
// DrainEvents before it claims that nothing further came.
const AdRequest kPlainRequest = AdRequest::Builder().Build();

// --- Loads ---

struct LoadCase {
  const char* name;
  AdNetworkMode mode;
  AdKind kind;
  // Text of the single event the record must hold. The value "loaded" also tells the test that
  // IsLoaded must be true afterwards.
  std::string expected;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase; failures then print the case's name.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadAnswerTest : public ::testing::TestWithParam<LoadCase> {};

// Both kinds of ad go through the same checks: one event in total, delivered off the test thread,
// with IsLoaded agreeing with it inside the handler and after it.
TEST_P(LoadAnswerTest, AnswersOnTheWorkerThreadAfterTheLatency) {
  const LoadCase& c = GetParam();
  // Declared before the network so they outlive its worker.
  EventRecord record;
  // Atomic because the worker writes it and the test thread reads it. It stays false when the load
  // fails, so one comparison at the end serves the filled and the failed cases.
  std::atomic<bool> loaded_inside_handler{false};
  AdNetwork network(FastSettings(c.mode));
  MobileAds::Initialize(kAppId);
  // Stays null in the rewarded cases, which use the one shared video object. Being declared after
  // the network, it is destroyed while the network still exists.
  std::unique_ptr<InterstitialAd> interstitial;

  if (c.kind == AdKind::Interstitial) {
    interstitial = std::make_unique<InterstitialAd>(kUnitId);
    // Subscribed before the record, so the flag is set when the test sees the event.
    interstitial->OnAdLoaded += [&](InterstitialAd* sender, const EventArgs&) {
      // The ad must already count as loaded while its handler runs, since a handler may want to
      // show it straight away.
      loaded_inside_handler = sender == interstitial.get() && sender->IsLoaded();
    };
    Record(*interstitial, record);
    interstitial->LoadAd(kPlainRequest);
  } else {
    RewardBasedVideoAd& video = RewardBasedVideoAd::Instance();
    video.OnAdLoaded += [&](RewardBasedVideoAd* sender, const EventArgs&) {
      // Also proves that Instance() and the network's RewardedVideo() are the same object.
      loaded_inside_handler = sender == &network.RewardedVideo() && sender->IsLoaded();
    };
    Record(video, record);
    video.LoadAd(kPlainRequest, kUnitId);
  }

  ASSERT_TRUE(record.WaitForCount(1));
  EXPECT_EQ(record.events(), std::vector<std::string>{c.expected});
  EXPECT_NE(record.threads()[0], std::this_thread::get_id());
  const bool loaded = c.kind == AdKind::Interstitial ? interstitial->IsLoaded()
                                                     : network.RewardedVideo().IsLoaded();
  EXPECT_EQ(loaded, c.expected == "loaded");
  EXPECT_EQ(loaded_inside_handler.load(), c.expected == "loaded");
}

// The last argument turns the case name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ModesAndKinds, LoadAnswerTest,
    ::testing::Values(
        LoadCase{"FillInterstitial", AdNetworkMode::Fill, AdKind::Interstitial, "loaded"},
        LoadCase{"FillRewarded", AdNetworkMode::Fill, AdKind::RewardedVideo, "loaded"},
        LoadCase{"NoFillInterstitial", AdNetworkMode::NoFill, AdKind::Interstitial,
                 "failed:No fill."},
        LoadCase{"NoFillRewarded", AdNetworkMode::NoFill, AdKind::RewardedVideo, "failed:No fill."},
        LoadCase{"OfflineInterstitial", AdNetworkMode::Offline, AdKind::Interstitial,
                 "failed:" + std::string(kOfflineMessage)},
        LoadCase{"OfflineRewarded", AdNetworkMode::Offline, AdKind::RewardedVideo,
                 "failed:" + std::string(kOfflineMessage)}),
    [](const auto& test) { return std::string(test.param.name); });

// The drain is what gives the single "loaded" its meaning: its probe is answered after whatever
// was queued earlier, so a second answer would be in the record by then.
TEST(AdNetworkLoad, SecondLoadWhileOneIsInFlightIsIgnored) {
  EventRecord record;
  AdNetwork network(FastSettings());
  InterstitialAd ad(kUnitId);
  Record(ad, record);
  ad.LoadAd(kPlainRequest);
  ad.LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(1));
  ASSERT_TRUE(DrainEvents(network));
  EXPECT_EQ(record.events(), std::vector<std::string>{"loaded"});
}

// Each switch is made while no load is in flight, because the test waits for the previous answer
// first. The mode given to the constructor is never used by a load: the first one already sees
// NoFill.
TEST(AdNetworkLoad, ModeChangeAppliesToLaterLoads) {
  EventRecord record;
  AdNetwork network(FastSettings(AdNetworkMode::Fill));
  InterstitialAd ad(kUnitId);
  Record(ad, record);
  network.SetMode(AdNetworkMode::NoFill);
  ad.LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(1));
  network.SetMode(AdNetworkMode::Fill);
  ad.LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(2));
  EXPECT_EQ(record.events(), (std::vector<std::string>{"failed:No fill.", "loaded"}));
}

struct BadUnitCase {
  const char* name;
  std::string unitId;
};
void PrintTo(const BadUnitCase& c, std::ostream* os) {
  *os << c.name;
}

class BadUnitIdTest : public ::testing::TestWithParam<BadUnitCase> {};

// A malformed id is reported twice: as a log line at once, and as a failure event that arrives
// like any other answer.
TEST_P(BadUnitIdTest, FailsTheLoadWithOneWarningNamingTheId) {
  const std::string& unitId = GetParam().unitId;
  EventRecord record;
  AdNetwork network(FastSettings());
  RewardBasedVideoAd& video = RewardBasedVideoAd::Instance();
  Record(video, record);
  {
    // The capture covers only the LoadAd call and is read before any wait, so the warning has to
    // be written by the call itself.
    LogCapture log;
    video.LoadAd(kPlainRequest, unitId);
    EXPECT_EQ(log.lines(), 1);
    // The quotes keep the check meaningful for the empty id, where the log must contain ''.
    EXPECT_TRUE(log.Contains("'" + unitId + "'")) << log.text();
  }
  ASSERT_TRUE(record.WaitForCount(1));
  const std::string event = record.events()[0];
  EXPECT_TRUE(event.starts_with("failed:Invalid ad unit id '" + unitId + "'")) << event;
  EXPECT_FALSE(video.IsLoaded());
}

// Each id breaks the unit form in one way: ShortPublisher has 15 digits instead of 16, LongSuffix
// 11 instead of 10, and AppIdGivenAsUnit has "~" where a unit id needs "/".
INSTANTIATE_TEST_SUITE_P(
    Ids, BadUnitIdTest,
    ::testing::Values(BadUnitCase{"Empty", ""},
                      BadUnitCase{"AppIdGivenAsUnit", "ca-app-pub-1234567890123456~0987654321"},
                      BadUnitCase{"ShortPublisher", "ca-app-pub-123456789012345/0987654321"},
                      BadUnitCase{"LongSuffix", "ca-app-pub-1234567890123456/09876543210"},
                      BadUnitCase{"LetterInPublisher", "ca-app-pub-12345678901234x6/0987654321"},
                      BadUnitCase{"WrongPrefix", "ca-app-pib-1234567890123456/0987654321"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AdNetworkLoad, BadAppIdWarnsOnceAndLaterLoadsFailUntilAGoodOne) {
  AdNetwork network(FastSettings());
  {
    LogCapture log;
    // This is a well-formed unit id, but an application id needs "~" in place of the "/", so it is
    // refused.
    MobileAds::Initialize("ca-app-pub-1234567890123456/1234567890");
    EXPECT_EQ(log.lines(), 1);
    EXPECT_TRUE(log.Contains("'ca-app-pub-1234567890123456/1234567890'")) << log.text();
  }
  EventRecord record;
  InterstitialAd ad(kUnitId);
  Record(ad, record);
  ad.LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(1));
  EXPECT_TRUE(record.events()[0].starts_with("failed:Invalid application id"))
      << record.events()[0];

  // A good id lifts the refusal for the ad object that already failed; it need not be created
  // again.
  MobileAds::Initialize(kAppId);
  ad.LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(2));
  EXPECT_EQ(record.events()[1], "loaded");
}

TEST(AdNetworkLoad, RecordsTheLastRequest) {
  AdNetwork network(FastSettings());
  const AdRequest request = AdRequest::Builder()
                                .AddTestDevice("emulator-1")
                                .AddKeyword("music")
                                .AddKeyword("rhythm")
                                .SetGender(Gender::Female)
                                .SetBirthday(2001, 2, 3)
                                .TagForChildDirectedTreatment(true)
                                .AddExtra("color_bg", "101020")
                                .Build();
  network.RewardedVideo().LoadAd(request, kUnitId);

  // Read without waiting for the answer, so the request must be recorded during LoadAd itself.
  const std::optional<RecordedRequest> last = network.LastRequest();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->kind, AdKind::RewardedVideo);
  EXPECT_EQ(last->unitId, kUnitId);
  EXPECT_EQ(last->request.testDevices(), std::vector<std::string>{"emulator-1"});
  EXPECT_EQ(last->request.keywords(), (std::vector<std::string>{"music", "rhythm"}));
  EXPECT_EQ(last->request.gender(), Gender::Female);
  EXPECT_EQ(last->request.birthday(), (Birthday{2001, 2, 3}));
  // The value is optional, so this comparison also fails if the tag was never set.
  EXPECT_EQ(last->request.childDirected(), true);
  EXPECT_EQ(last->request.extras().at("color_bg"), "101020");
}

// --- The shown card ---

class ShownAdTest : public ::testing::Test {
 protected:
  // Called by the tests instead of a SetUp override so that a test can pass its own settings. The
  // interstitial is created only after the network it will use.
  void StartNetwork(AdNetworkSettings settings = FastSettings()) {
    network_.emplace(settings);
    interstitial_ = std::make_unique<InterstitialAd>(kUnitId);
    Record(*interstitial_, interstitial_events_);
    Record(network_->RewardedVideo(), video_events_);
  }

  // Loads the ad of `kind`, waits for it and shows it.
  void LoadAndShow(AdKind kind) {
    EventRecord& record = Events(kind);
    // Counting first keeps a repeated call from being satisfied by an old event: on the second
    // load the count is 1, so the wait is for a second "loaded".
    const size_t loads_before = record.Count("loaded");
    if (kind == AdKind::Interstitial) {
      interstitial_->LoadAd(kPlainRequest);
    } else {
      network_->RewardedVideo().LoadAd(kPlainRequest, kUnitId);
    }
    ASSERT_TRUE(record.WaitForOccurrences("loaded", loads_before + 1));
    if (kind == AdKind::Interstitial) {
      interstitial_->Show();
    } else {
      network_->RewardedVideo().Show();
    }
    ASSERT_TRUE(network_->IsShowing());
  }

  // Ticks in frame-sized steps.
  void TickFor(double seconds) {
    constexpr double kFrame = 1.0 / 60;
    // For 0.05 s this makes three steps of 1/60. The 1e-9 margin stops rounding in t from adding a
    // tiny fourth step, and the min trims a last step that would overshoot.
    for (double t = 0; t < seconds - 1e-9; t += kFrame)
      network_->Tick(std::min(kFrame, seconds - t));
  }

  std::vector<std::string> DeliveredEvents(AdKind kind) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // Draining first makes the returned list complete for everything queued before the call.
    EXPECT_TRUE(DrainEvents(*network_));
    return Events(kind).events();
  }

  EventRecord& Events(AdKind kind) {
    return kind == AdKind::Interstitial ? interstitial_events_ : video_events_;
  }

  // Declared first so the network goes last.
  EventRecord interstitial_events_;
  EventRecord video_events_;
  // Optional so that StartNetwork can build it in place with the settings of the test.
  std::optional<AdNetwork> network_;
  // Members are destroyed in reverse order: this ad first, then the network with its worker, then
  // the records that the handlers write to.
  std::unique_ptr<InterstitialAd> interstitial_;
};

TEST_F(ShownAdTest, RewardedVideoWatchedToTheEndPaysAndStaysUntilClosed) {
  StartNetwork();
  LoadAndShow(AdKind::RewardedVideo);
  EXPECT_FALSE(network_->RewardedVideo().IsLoaded());  // the shown ad is used up

  // Past the 5 s at which the video may be closed, but 0.1 s short of its 10 s end, so no reward
  // may have been sent yet.
  TickFor(9.9);
  std::optional<ShownAd> shown = network_->Shown();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->kind, AdKind::RewardedVideo);
  EXPECT_NEAR(shown->elapsedSeconds, 9.9, 1e-6);
  EXPECT_DOUBLE_EQ(shown->videoSeconds, 10.0);
  EXPECT_FALSE(shown->videoFinished);
  EXPECT_EQ(DeliveredEvents(AdKind::RewardedVideo), std::vector<std::string>{"loaded"});

  // Brings the clock to 10.1 s, just past the end. The further 3 s below must not pay again, which
  // the single reward in the final list confirms.
  TickFor(0.2);
  shown = network_->Shown();
  ASSERT_TRUE(shown.has_value()) << "the card stays after the video ends";
  EXPECT_TRUE(shown->videoFinished);
  TickFor(3);
  EXPECT_TRUE(network_->IsShowing());
  EXPECT_TRUE(network_->RequestClose());
  EXPECT_FALSE(network_->IsShowing());
  EXPECT_EQ(DeliveredEvents(AdKind::RewardedVideo),
            (std::vector<std::string>{"loaded", "rewarded:coins:1", "closed"}));
}

TEST_F(ShownAdTest, RewardedVideoClosedEarlyPaysNothing) {
  StartNetwork();
  LoadAndShow(AdKind::RewardedVideo);
  // Between the close button at 5 s and the reward at 10 s.
  TickFor(6);
  EXPECT_TRUE(network_->RequestClose());
  // With the 6 s already watched this would pass the 10 s end, so a clock still running would add
  // a reward to the list.
  TickFor(10);  // frames after the close move no clock
  EXPECT_EQ(DeliveredEvents(AdKind::RewardedVideo), (std::vector<std::string>{"loaded", "closed"}));
}

struct CloseButtonCase {
  const char* name;
  AdKind kind;
  // Seconds of showing before the close button comes on, as expected from the default settings.
  double close_after;
};
void PrintTo(const CloseButtonCase& c, std::ostream* os) {
  *os << c.name;
}

// Uses WithParamInterface because ShownAdTest already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class CloseButtonTest : public ShownAdTest,
                        public ::testing::WithParamInterface<CloseButtonCase> {};

TEST_P(CloseButtonTest, CloseIsIgnoredUntilTheButtonComesOn) {
  const CloseButtonCase& c = GetParam();
  StartNetwork();
  LoadAndShow(c.kind);
  // Stops at 1.95 s for the interstitial and 4.95 s for the video.
  TickFor(c.close_after - 0.05);
  EXPECT_FALSE(network_->Shown()->closeEnabled);
  EXPECT_DOUBLE_EQ(network_->Shown()->closeAfterSeconds, c.close_after);
  EXPECT_FALSE(network_->RequestClose());
  EXPECT_TRUE(network_->IsShowing());

  // Lands on the limit itself, so the button must be on at exactly that time, even if summing the
  // 1/60 steps leaves a rounding error.
  TickFor(0.05);
  EXPECT_TRUE(network_->Shown()->closeEnabled);
  EXPECT_TRUE(network_->RequestClose());
  EXPECT_FALSE(network_->IsShowing());
  // With no card left the call is refused, and the list below shows that it raises no second
  // "closed".
  EXPECT_FALSE(network_->RequestClose());
  EXPECT_EQ(DeliveredEvents(c.kind), (std::vector<std::string>{"loaded", "closed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CloseButtonTest,
    ::testing::Values(CloseButtonCase{"Interstitial", AdKind::Interstitial, 2.0},
                      CloseButtonCase{"RewardedVideo", AdKind::RewardedVideo, 5.0}),
    [](const auto& test) { return std::string(test.param.name); });

// Nobody calls RequestClose here: the tick that reaches 2 s takes the card down and raises
// "closed" by itself.
TEST_F(ShownAdTest, AutoCloseShutsTheInterstitialWhenItMayClose) {
  AdNetworkSettings settings = FastSettings();
  settings.autoClose = true;
  StartNetwork(settings);
  LoadAndShow(AdKind::Interstitial);
  TickFor(1.9);
  EXPECT_TRUE(network_->IsShowing());
  TickFor(0.1);
  EXPECT_FALSE(network_->IsShowing());
  EXPECT_EQ(DeliveredEvents(AdKind::Interstitial), (std::vector<std::string>{"loaded", "closed"}));
}

TEST_F(ShownAdTest, AutoCloseWatchesTheRewardedVideoToTheEnd) {
  AdNetworkSettings settings = FastSettings();
  settings.autoClose = true;
  StartNetwork(settings);
  LoadAndShow(AdKind::RewardedVideo);
  TickFor(9.9);
  EXPECT_TRUE(network_->IsShowing()) << "closable at 5 s, but auto-close waits for the reward";
  // Reaches 10 s, where the same stretch of ticks both pays and closes; the reward must come
  // before "closed".
  TickFor(0.1);
  EXPECT_FALSE(network_->IsShowing());
  EXPECT_EQ(DeliveredEvents(AdKind::RewardedVideo),
            (std::vector<std::string>{"loaded", "rewarded:coins:1", "closed"}));
}

TEST_F(ShownAdTest, InterstitialCanBeLoadedAgainAfterItWasShown) {
  StartNetwork();
  LoadAndShow(AdKind::Interstitial);
  EXPECT_FALSE(interstitial_->IsLoaded());
  // The interstitial's close delay, without which RequestClose would return false.
  TickFor(2);
  ASSERT_TRUE(network_->RequestClose());
  LoadAndShow(AdKind::Interstitial);
  TickFor(2);
  ASSERT_TRUE(network_->RequestClose());
  EXPECT_EQ(DeliveredEvents(AdKind::Interstitial),
            (std::vector<std::string>{"loaded", "closed", "loaded", "closed"}));
}

TEST_F(ShownAdTest, ShowIsRefusedWithoutALoadedAdOrWhileAnotherShows) {
  StartNetwork();
  {
    LogCapture log;
    interstitial_->Show();
    EXPECT_EQ(log.lines(), 1);
    EXPECT_TRUE(log.Contains("no ad is loaded")) << log.text();
  }
  EXPECT_FALSE(network_->IsShowing());

  // The video is loaded before the interstitial goes up, so the refusal below can only come from
  // the card already showing, not from a missing ad.
  network_->RewardedVideo().LoadAd(kPlainRequest, kUnitId);
  ASSERT_TRUE(video_events_.WaitForCount(1));
  LoadAndShow(AdKind::Interstitial);
  {
    LogCapture log;
    network_->RewardedVideo().Show();
    EXPECT_EQ(log.lines(), 1);
    EXPECT_TRUE(log.Contains("another ad is showing")) << log.text();
  }
  EXPECT_EQ(network_->Shown()->kind, AdKind::Interstitial);
  EXPECT_TRUE(network_->RewardedVideo().IsLoaded()) << "a refused Show keeps the video";
}

// Game time stops only when the option is on and a card is up. Turning the option off takes effect
// at once, even with the card still showing.
TEST_F(ShownAdTest, PauseOptionStopsGameTimeOnlyWhileAnAdShows) {
  StartNetwork();
  EXPECT_FALSE(network_->PauseOptionOn());
  MobileAds::SetAppPauseOption(true);
  EXPECT_TRUE(network_->PauseOptionOn());
  EXPECT_FALSE(network_->GameTimeStopped());
  LoadAndShow(AdKind::Interstitial);
  EXPECT_TRUE(network_->GameTimeStopped());
  MobileAds::SetAppPauseOption(false);
  EXPECT_FALSE(network_->GameTimeStopped());
}

// --- Ad objects that go away ---

TEST(AdLifetime, DestroyDuringALoadDeliversNothing) {
  EventRecord record;
  AdNetwork network(FastSettings());
  auto ad = std::make_shared<InterstitialAd>(kUnitId);
  Record(*ad, record);
  ad->LoadAd(kPlainRequest);
  // Cancels the pending answer but leaves the object usable, so IsLoaded may still be asked.
  ad->Destroy();
  EXPECT_FALSE(ad->IsLoaded());
  ASSERT_TRUE(DrainEvents(network));
  EXPECT_TRUE(record.events().empty());
  ad.reset();  // and the object itself may go with its load long answered or not
}

TEST(AdLifetime, ObjectsDestroyedWhileTheirLoadsRaceTheWorker) {
  // No latency: the answers are being delivered while the objects die.
  AdNetworkSettings settings = FastSettings();
  settings.loadLatencySeconds = 0;
  AdNetwork network(settings);
  // Counts senders whose unit id does not read back correctly. The handler captures this counter
  // and not the ad, which may be on its way out.
  std::atomic<int> dead_senders{0};
  for (int i = 0; i < 200; ++i) {
    auto ad = std::make_unique<InterstitialAd>(kUnitId);
    // Reading the sender of a dead object is what the sanitizer builds would catch.
    ad->OnAdLoaded += [&dead_senders](InterstitialAd* sender, const EventArgs&) {
      if (sender->unitId() != kUnitId) ++dead_senders;
    };
    ad->LoadAd(kPlainRequest);
    // Giving up the time slice on every third round varies the timing, so the destruction meets
    // the worker at different points of a delivery.
    if (i % 3 == 0) std::this_thread::yield();
    ad.reset();
  }
  // Besides completing the count, this ensures that no handler is left to write to the counter,
  // which goes out of scope before the network.
  ASSERT_TRUE(DrainEvents(network));
  EXPECT_EQ(dead_senders.load(), 0);
}

TEST(AdLifetime, DestroyingTheShownInterstitialTakesTheCardAwaySilently) {
  EventRecord record;
  AdNetwork network(FastSettings());
  auto ad = std::make_unique<InterstitialAd>(kUnitId);
  Record(*ad, record);
  ad->LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(1));
  ad->Show();
  ASSERT_TRUE(network.IsShowing());
  // Destroying the ad removes its card before the destructor returns, as the check without a wait
  // shows. No "closed" is raised for it.
  ad.reset();
  EXPECT_FALSE(network.IsShowing());
  ASSERT_TRUE(DrainEvents(network));
  EXPECT_EQ(record.events(), std::vector<std::string>{"loaded"});
}

TEST(AdLifetime, HandlerMayDestroyItsOwnAd) {
  EventRecord record;
  AdNetwork network(FastSettings());
  auto holder = std::make_shared<InterstitialAd>(kUnitId);
  Record(*holder, record);
  // Holds `holder` by reference, so the reset destroys the ad while its own handler list is being
  // run. The handler goes on to use its captures, so they must outlive the ad, and the handlers
  // after it must be skipped.
  holder->OnAdClosed += [&holder, &record](InterstitialAd*, const EventArgs&) {
    holder.reset();
    record.Add("destroyed");
  };
  holder->OnAdClosed += [&record](InterstitialAd*, const EventArgs&) { record.Add("too late"); };
  holder->LoadAd(kPlainRequest);
  ASSERT_TRUE(record.WaitForCount(1));
  holder->Show();
  // A single step of 2 s is enough to reach the interstitial's close delay.
  network.Tick(2);
  ASSERT_TRUE(network.RequestClose());  // from here on only the worker touches `holder`
  // The third event is added after the reset and under the record's lock, so once it is seen here
  // `holder` can be read without a race.
  ASSERT_TRUE(record.WaitForCount(3));
  ASSERT_TRUE(DrainEvents(network));
  EXPECT_EQ(record.events(), (std::vector<std::string>{"loaded", "closed", "destroyed"}));
  EXPECT_EQ(holder, nullptr);
}

TEST(AdLifetime, NetworkDestructionDropsPendingEvents) {
  std::atomic<int> heard{0};
  // Declared outside the block so that the ad outlives its network.
  std::unique_ptr<InterstitialAd> ad;
  {
    AdNetworkSettings settings = FastSettings();
    // Long enough for the answer to be still pending when the block ends right after LoadAd.
    settings.loadLatencySeconds = 0.5;
    AdNetwork network(settings);
    ad = std::make_unique<InterstitialAd>(kUnitId);
    ad->OnAdLoaded += [&heard](InterstitialAd*, const EventArgs&) { ++heard; };
    ad->LoadAd(kPlainRequest);
  }
  EXPECT_EQ(heard.load(), 0);  // the worker is joined: nothing can arrive any more
  EXPECT_EQ(AdNetwork::Current(), nullptr);
  LogCapture log;
  // An ad left without a network can still be called: the load is refused with a warning and
  // starts nothing.
  ad->LoadAd(kPlainRequest);
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_TRUE(log.Contains("no ad network")) << log.text();
}

TEST(AdLifetime, WithoutANetworkCallsAreRefusedWithAWarning) {
  // Relies on earlier tests in the same process having destroyed their networks.
  ASSERT_EQ(AdNetwork::Current(), nullptr);
  LogCapture log;
  RewardBasedVideoAd::Instance().LoadAd(kPlainRequest, kUnitId);
  MobileAds::Initialize(kAppId);
  // One warning for LoadAd and one for Initialize.
  EXPECT_EQ(log.lines(), 2);
  EXPECT_FALSE(RewardBasedVideoAd::Instance().IsLoaded());
}

// Names match exactly, including case, and anything else gives nullopt. The loop checks that each
// mode's own name leads back to it.
TEST(AdNetworkModes, NamesOfTheCommandLine) {
  EXPECT_EQ(AdNetworkModeFromName("fill"), AdNetworkMode::Fill);
  EXPECT_EQ(AdNetworkModeFromName("nofill"), AdNetworkMode::NoFill);
  EXPECT_EQ(AdNetworkModeFromName("offline"), AdNetworkMode::Offline);
  EXPECT_EQ(AdNetworkModeFromName("Fill"), std::nullopt);
  EXPECT_EQ(AdNetworkModeFromName(""), std::nullopt);
  for (AdNetworkMode mode : {AdNetworkMode::Fill, AdNetworkMode::NoFill, AdNetworkMode::Offline}) {
    EXPECT_EQ(AdNetworkModeFromName(AdNetworkModeName(mode)), mode);
  }
}

}  // namespace
}  // namespace zb::ads
