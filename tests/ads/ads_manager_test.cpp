// The ad manager on the simulated network, with its latency and its worker thread, stepped
// frame by frame as the game steps it. Small recorders stand in for the play scene's end
// screen, the menu's pop-up and diamond count, and the offering cards.
#include "ads/ads_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ad_test_support.h"
#include "ads/ads_settings.h"
#include "audio/audio_manager.h"
#include "data/data_manager.h"
#include "data/info_data_level.h"
#include "linked_room_statics.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/audio_source.h"
#include "platform/store/memory_store.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr double kFrame = 1.0 / 60;

ads::AdNetworkSettings NetworkSettings(ads::AdNetworkMode mode) {
  ads::AdNetworkSettings s;
  s.mode = mode;
  s.loadLatencySeconds = 0.02;
  s.rewardedVideoSeconds = 1.0;
  s.rewardedCloseAfterSeconds = 0.5;
  s.interstitialCloseAfterSeconds = 0.25;
  s.autoClose = false;  // the tests press close themselves
  return s;
}

AudioClip Beep() {
  return AudioClip::FromSamples("beep", 8000, 1, std::vector<int16_t>(8000, 2000));  // 1 s
}

// Stands in for a component of a higher room: counts the calls the manager makes to it.
class Recorder : public Component {
  ZB_COMPONENT(Recorder)
 public:
  int calls = 0;
  std::function<void()> also;
  OwnedCall Hook() {
    return {this, [this] {
              ++calls;
              if (also) also();
            }};
  }
};

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void ExpectDesignedRequest(const ads::AdRequest& r) {
  EXPECT_EQ(r.testDevices(),
            (std::vector<std::string>{"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF"}));
  EXPECT_EQ(r.keywords(), std::vector<std::string>{"game"});
  EXPECT_EQ(r.gender(), ads::Gender::Male);
  EXPECT_EQ(r.birthday(), (ads::Birthday{1985, 1, 1}));
  EXPECT_EQ(r.childDirected(), std::optional<bool>(false));
  EXPECT_EQ(r.extras(), (std::map<std::string, std::string>{{"color_bg", "9B30FF"}}));
}

class AdsManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    world_.reset();  // the manager goes before the network it uses
    network_.reset();
  }
  // The game closed, its statics emptied as before a test; Boot() starts it again.
  void StartAgain() {
    TearDown();
    test::ResetLinkedRoomStatics();
  }

  // The app-wide managers as the boot scene makes them, the ids from the game's own
  // settings file, then the start-up frame; then the recorders and their hooks.
  void Boot(ads::AdNetworkMode mode = ads::AdNetworkMode::Fill) {
    network_ = std::make_unique<ads::AdNetwork>(NetworkSettings(mode));
    world_ = std::make_unique<World>(Services{.store = &store_, .audio = device_.get()});
    if (noAds_) {
      RunParameters run;
      run.noAds = true;
      world_->SetRun(run);
    }
    world_->RegisterScene("Boot", [this](World& w) {
      w.CreateObject("DATAMANAGER")->AddComponent<DATAMANAGER>();
      GameObject* audioObject = w.CreateObject("AUDIOMANAGER");
      audio_ = audioObject->AddComponent<AUDIOMANAGER>();
      audioObject->AddComponent<AudioSource>();
      audio_->clipBuySong = Beep();
      ads_ = w.CreateObject("ADSMANAGER")->AddComponent<ADSMANAGER>();
      loadedSettings_ = LoadAdsSettings(LoadTextAsset(ZIGBEAT_TEST_ASSETS, "ads"), *ads_);
    });
    ASSERT_TRUE(world_->LoadSceneNow("Boot"));
    ASSERT_TRUE(loadedSettings_);
    Frame();
    ASSERT_EQ(ADSMANAGER::instance.get(), ads_);
    endScreen_ = Add("GAMEPLAYMANAGER");
    connectFail_ = Add("CONNECTFAIL");
    diamonds_ = Add("MENUGAMEMANAGER");
    card_ = Add("InfoLevel");
    gift_ = Add("InfoFreeGift");
    ADSMANAGER::RegisterMenu(connectFail_->Hook(), diamonds_->Hook());
  }

  Recorder* Add(const char* name) { return world_->CreateObject(name)->AddComponent<Recorder>(); }

  // One frame as the game runs it: while an ad covers the game its time stands still and
  // only the ad's clock moves.
  void Frame() {
    if (network_->GameTimeStopped())
      network_->Tick(kFrame);
    else
      world_->Step(kFrame);
  }

  // Waits until every event the network has queued so far has reached the handlers.
  void Drain() { ASSERT_TRUE(ads::testing::DrainEvents(*network_)); }

  void LoadRewardedVideo() {
    ads_->RequestRewardBasedVideo();
    Drain();
    ASSERT_TRUE(network_->RewardedVideo().IsLoaded());
  }
  void LoadInterstitial() {
    ads_->RequestInterstitial();
    Drain();
  }

  // Watches the shown ad to its end (or closes it as soon as it may) and presses close;
  // the handlers have run when this returns, the per-frame step has not.
  void WatchShownAd(bool toTheEnd = true) {
    ASSERT_TRUE(network_->IsShowing());
    for (int i = 0; i < 600; ++i) {
      auto shown = network_->Shown();
      ASSERT_TRUE(shown);
      if (toTheEnd ? shown->closeEnabled &&
                         (shown->kind == ads::AdKind::Interstitial || shown->videoFinished)
                   : shown->closeEnabled)
        break;
      Frame();
    }
    ASSERT_TRUE(network_->RequestClose());
    Drain();
  }

  bool BuySoundPlays() { return audio_->aSource->isPlaying(); }

  MemoryStore store_;
  std::unique_ptr<AudioDevice> device_ = MakeSilentAudioDevice();
  std::unique_ptr<ads::AdNetwork> network_;
  std::unique_ptr<World> world_;
  bool loadedSettings_ = false;
  bool noAds_ = false;  // the run asks for no ads (set before Boot)
  std::string giftPicture_;
  ADSMANAGER* ads_ = nullptr;
  AUDIOMANAGER* audio_ = nullptr;
  Recorder *endScreen_ = nullptr, *connectFail_ = nullptr, *diamonds_ = nullptr;
  Recorder *card_ = nullptr, *gift_ = nullptr;
};

TEST_F(AdsManagerTest, StartsWithThePauseOptionAndIgnoresALaterCopy) {
  ADSMANAGER::idRewardsClick = 5;
  Boot();
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 0);
  EXPECT_TRUE(network_->PauseOptionOn());
  EXPECT_FALSE(network_->LastRequest()) << "the boot screen asks for the first ads";

  auto* copy = world_->CreateObject("ADSMANAGER copy")->AddComponent<ADSMANAGER>();
  (void)copy;
  Frame();
  EXPECT_EQ(ADSMANAGER::instance.get(), ads_);
  EXPECT_EQ(world_->Find("ADSMANAGER copy"), nullptr);
}

TEST_F(AdsManagerTest, EveryLoadCarriesTheDesignedRequestAndThePublishersUnit) {
  Boot();
  ads_->RequestInterstitial();
  auto last = network_->LastRequest();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, ads::AdKind::Interstitial);
  EXPECT_EQ(last->unitId, ads_->Offical_VideoID);
  ExpectDesignedRequest(last->request);

  ads_->RequestRewardBasedVideo();
  last = network_->LastRequest();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, ads::AdKind::RewardedVideo);
  EXPECT_EQ(last->unitId, ads_->Offical_RewardID);
  ExpectDesignedRequest(last->request);
}

// Each selector's payment, in the step after the video was watched to its end.
TEST_F(AdsManagerTest, EachSelectorPaysItsRewardOnceWithThePurchaseSound) {
  Boot();
  const InfoDataLevel level(7, "Seven", 400, 1, 0, "0121");
  gift_->also = [this] {
    giftPicture_ = DATAMANAGER::getData(DATAMANAGER::KeyLockChar + "5") == 1 ? "button_claimed"
                                                                             : "button_watch_ads";
  };
  const int diamondsBefore = store_.GetInt("Key Diamond");

  struct Case {
    int32_t selector;
    const char* key;
    int32_t stored;
    Recorder* refreshed;
  };
  const Case cases[] = {
      {0, "Key Lock Level7", 1, card_},
      {1, "Key Diamond", diamondsBefore + 30, diamonds_},
      {2, "Key Lock Char5", 1, gift_},
      {9, "Key Diamond", diamondsBefore + 30, nullptr},  // nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selector " + std::to_string(c.selector));
    for (Recorder* r : {card_, diamonds_, gift_}) r->calls = 0;
    const int32_t before = store_.GetInt(c.key);
    LoadRewardedVideo();
    if (c.selector == 0) {
      audio_->clipClick = Beep();
      audio_->clipBuySong = AudioClip();
      ads_->ClickUnlockLevelAds(&level, AdOffer{card_->Hook()});
      EXPECT_TRUE(audio_->aSource->isPlaying()) << "the click sound";
      audio_->aSource->Stop();
      audio_->clipClick = AudioClip();
      audio_->clipBuySong = Beep();
    } else {
      ADSMANAGER::idRewardsClick = c.selector;
      if (c.selector == 2) ADSMANAGER::infoFreeGift = AdOffer{gift_->Hook(), 5};
      ads_->ShowRewardBasedVideo();
    }
    EXPECT_EQ(ADSMANAGER::idRewardsClick, c.selector);
    WatchShownAd();
    EXPECT_EQ(store_.GetInt(c.key), before) << "paid on the frame loop only";
    Frame();
    EXPECT_EQ(store_.GetInt(c.key), c.stored);
    for (Recorder* r : {card_, diamonds_, gift_}) EXPECT_EQ(r->calls, r == c.refreshed ? 1 : 0);
    EXPECT_TRUE(BuySoundPlays());
    audio_->aSource->Stop();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(store_.GetInt(c.key), c.stored) << "one reward pays once";
    EXPECT_FALSE(BuySoundPlays());
    EXPECT_EQ(connectFail_->calls, 0);
  }
  EXPECT_EQ(giftPicture_, "button_claimed");
  EXPECT_TRUE(world_->sceneRequests().empty()) << "an unlocked level does not start";
}

TEST_F(AdsManagerTest, ThirtyDiamondsForEachVideoWatchedToItsEnd) {
  Boot();
  const int before = store_.GetInt("Key Diamond");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("video " + std::to_string(round));
    LoadRewardedVideo();
    ADSMANAGER::idRewardsClick = 1;
    ads_->ShowRewardBasedVideo();
    WatchShownAd();
    Frame();
    EXPECT_EQ(store_.GetInt("Key Diamond"), before + 30 * round);
    EXPECT_EQ(diamonds_->calls, round);
  }
}

// A game closed on the reward card (the frames stand still there) still keeps the diamonds.
TEST_F(AdsManagerTest, AGameClosedOnTheRewardCardKeepsTheReward) {
  Boot();
  const int before = store_.GetInt("Key Diamond");
  LoadRewardedVideo();
  ADSMANAGER::idRewardsClick = 1;
  ads_->ShowRewardBasedVideo();
  for (int i = 0; i < 600 && !network_->Shown()->videoFinished; ++i) Frame();
  ASSERT_TRUE(network_->Shown()->videoFinished);
  Drain();
  ASSERT_TRUE(network_->IsShowing()) << "the reward card still shows";
  world_.reset();  // the window closes
  EXPECT_EQ(store_.GetInt("Key Diamond"), before + 30);
}

TEST_F(AdsManagerTest, AVideoClosedBeforeItsEndPaysNothingAndKeepsTheSelector) {
  Boot();
  const int before = store_.GetInt("Key Diamond");
  LoadRewardedVideo();
  ADSMANAGER::idRewardsClick = 1;
  ads_->ShowRewardBasedVideo();
  WatchShownAd(/*toTheEnd=*/false);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(store_.GetInt("Key Diamond"), before);
  EXPECT_EQ(diamonds_->calls, 0);
  EXPECT_FALSE(BuySoundPlays());
  EXPECT_EQ(ADSMANAGER::idRewardsClick, 1);
  Drain();
  EXPECT_TRUE(network_->RewardedVideo().IsLoaded()) << "the next video was asked for";
}

// The player changed scene before the reward was paid: the payment is kept, the refresh of
// what has gone is skipped.
TEST_F(AdsManagerTest, APaymentIsStoredWhenItsCardGiftOrMenuHasGone) {
  Boot();
  const InfoDataLevel level(4, "Four", 400, 1, 0, "0121");
  const int diamondsBefore = store_.GetInt("Key Diamond");
  struct Case {
    int32_t selector;
    Recorder* gone;
    const char* key;
    int32_t stored;
  };
  const Case cases[] = {{0, card_, "Key Lock Level4", 1},
                        {1, diamonds_, "Key Diamond", diamondsBefore + 30},
                        {2, gift_, "Key Lock Char9", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("selector " + std::to_string(c.selector));
    LoadRewardedVideo();
    if (c.selector == 0) {
      ads_->ClickUnlockLevelAds(&level, AdOffer{card_->Hook()});
    } else {
      ADSMANAGER::idRewardsClick = c.selector;
      if (c.selector == 2) ADSMANAGER::infoFreeGift = AdOffer{gift_->Hook(), 9};
      ads_->ShowRewardBasedVideo();
    }
    // The scene changes under the video: the frame loop runs on for a frame (as where the
    // game is not paused under an ad) and the card's object goes at its end.
    const std::string goneName = c.gone->gameObject().name();
    world_->Destroy(&c.gone->gameObject());
    network_->SetPauseOption(false);
    world_->Step(kFrame);
    network_->SetPauseOption(true);
    ASSERT_EQ(world_->Find(goneName), nullptr);
    WatchShownAd();
    Frame();
    EXPECT_EQ(store_.GetInt(c.key), c.stored);
  }

  // The same for the end screen of a game that has gone.
  const OwnedCall goneEndScreen = endScreen_->Hook();
  world_->Destroy(&endScreen_->gameObject());
  Frame();
  ADSMANAGER::isAdsOpenGame = false;
  ads_->ShowInterstitial(goneEndScreen);
  EXPECT_EQ(network_->LastRequest()->kind, ads::AdKind::Interstitial);
}

TEST_F(AdsManagerTest, NoVideoLoadedShowsConnectFailAndTheTapAfterTheLoadShowsIt) {
  Boot();
  ADSMANAGER::idRewardsClick = 1;
  ads_->ShowRewardBasedVideo();
  EXPECT_EQ(connectFail_->calls, 1);
  EXPECT_FALSE(network_->IsShowing());
  auto last = network_->LastRequest();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, ads::AdKind::RewardedVideo);

  Drain();
  ads_->ShowRewardBasedVideo();
  EXPECT_TRUE(network_->IsShowing());
  EXPECT_EQ(connectFail_->calls, 1);
}

TEST_F(AdsManagerTest, TheEndScreenOpensAtOnceWithoutAnInterstitialAndAfterOneClosesOtherwise) {
  ADSMANAGER::isAdsOpenGame = false;  // as a run that skips the menu sets it, before boot
  Boot();
  ads_->ShowInterstitial(endScreen_->Hook());
  EXPECT_EQ(endScreen_->calls, 1) << "in the same frame";
  auto last = network_->LastRequest();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, ads::AdKind::Interstitial) << "a new one is asked for";

  // Games that end with an interstitial loaded: the end screen follows its close, once.
  for (int game = 2; game <= 6; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    Drain();  // the one asked for (after the last close) has loaded
    ads_->ShowInterstitial(endScreen_->Hook());
    ASSERT_TRUE(network_->IsShowing());
    EXPECT_EQ(endScreen_->calls, game - 1);
    WatchShownAd();
    Frame();
    EXPECT_EQ(endScreen_->calls, game);
    Frame();
    EXPECT_EQ(endScreen_->calls, game);
  }
  EXPECT_FALSE(ADSMANAGER::isAdsOpenGame);
}

TEST_F(AdsManagerTest, OnlyTheFirstMenuOpeningTriesAnInterstitial) {
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "one loaded" : "none loaded");
    StartAgain();
    Boot();
    // What the menu does when it opens.
    auto openMenu = [this] {
      if (!ADSMANAGER::IsCodeGame(*world_) && ADSMANAGER::isAdsOpenGame) ads_->ShowInterstitial();
    };
    if (loaded) LoadInterstitial();
    openMenu();
    EXPECT_EQ(network_->IsShowing(), loaded);
    if (loaded) {
      EXPECT_TRUE(ADSMANAGER::isAdsOpenGame) << "until it has closed";
      WatchShownAd();
      Frame();
    }
    EXPECT_FALSE(ADSMANAGER::isAdsOpenGame);
    EXPECT_EQ(endScreen_->calls, 0);
    Drain();  // one is loaded now either way
    openMenu();
    EXPECT_FALSE(network_->IsShowing()) << "no later menu tries again";
  }
}

TEST_F(AdsManagerTest, AFailedLoadIsRetriedOnceAndOnlyOnce) {
  Boot(ads::AdNetworkMode::NoFill);
  LogCapture log;
  ads_->RequestInterstitial();
  ads_->RequestRewardBasedVideo();
  for (int i = 0; i < 3; ++i) Drain();  // the answers, the retries' answers, and any more
  Frame();                              // the handlers' lines are logged on the frame loop
  const std::string interstitialFail = "interstitial failed to load: No fill.";
  const std::string videoFail = "rewarded video failed to load: No fill.";
  EXPECT_EQ(Occurrences(log.text(), interstitialFail), 2) << log.text();
  EXPECT_EQ(Occurrences(log.text(), interstitialFail + " Retrying once."), 1);
  EXPECT_EQ(Occurrences(log.text(), videoFail), 2) << log.text();

  // The next show asks again, and that load has its own retry.
  ads_->ShowRewardBasedVideo();
  EXPECT_EQ(connectFail_->calls, 1);
  ADSMANAGER::isAdsOpenGame = false;
  ads_->ShowInterstitial(endScreen_->Hook());
  EXPECT_EQ(endScreen_->calls, 1);
  for (int i = 0; i < 3; ++i) Drain();
  Frame();
  EXPECT_EQ(Occurrences(log.text(), videoFail), 4) << log.text();
  EXPECT_EQ(Occurrences(log.text(), videoFail + " Retrying once."), 2);
  EXPECT_EQ(Occurrences(log.text(), interstitialFail), 4) << log.text();
  EXPECT_EQ(Occurrences(log.text(), interstitialFail + " Retrying once."), 2);
}

TEST_F(AdsManagerTest, WithoutAdsNothingIsAskedForAndTheEndScreenFollowsAtOnce) {
  noAds_ = true;  // --no-ads, a run parameter the manager takes as it wakes
  Boot();
  EXPECT_FALSE(network_->PauseOptionOn()) << "the SDK is not set up";
  ads_->RequestInterstitial();
  ads_->RequestRewardBasedVideo();
  ADSMANAGER::isAdsOpenGame = false;
  ads_->ShowInterstitial(endScreen_->Hook());
  EXPECT_EQ(endScreen_->calls, 1);
  ADSMANAGER::idRewardsClick = 1;
  ads_->ShowRewardBasedVideo();
  EXPECT_EQ(connectFail_->calls, 1);
  EXPECT_FALSE(network_->LastRequest());
}

// A loaded interstitial and video when the app closes: the manager goes with its world
// while the network is still answering, and nothing of it is called afterwards.
TEST_F(AdsManagerTest, TheManagerMayGoWhileLoadsAreInFlight) {
  Boot();
  ads_->RequestInterstitial();
  ads_->RequestRewardBasedVideo();
  world_.reset();
  Drain();
  EXPECT_TRUE(network_->RewardedVideo().IsLoaded());
}

}  // namespace
}  // namespace zb
