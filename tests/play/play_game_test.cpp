// Whole games on a small authored map: autoplay, missed taps, the stars, the jump, the end
// screen and what it stores, replay, and the pacing of interstitials after games.
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "data/scene_names.h"
#include "platform/log.h"
#include "play_fixture.h"
#include "track/map_manager.h"

namespace zb::play_test {
namespace {

// Sixteen taps, 300 units apart at 600 units a second.
const Level kZigZag{1, 600, track_test::ZigZag(16)};
// A jump at tap 6.
const Level kJumpy{1, 600, "0121232121212121"};
constexpr int kJumpTap = 5;

TEST(PlayGame, PerfectAutoplayWinsWithThreeStarsAndStoresTheEndScreensFigures) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isWin; }));
  const double won = w.world().time().time;
  ASSERT_TRUE(w.RunToEndScreen());
  // The end screen (or its interstitial) follows the victory contact by 1.85 s.
  EXPECT_NEAR(w.world().time().time - won, 1.85, 1.5 * PlayWorld::kDt);

  EXPECT_EQ(PlayState::ins->iStar, 3);
  EXPECT_EQ(PlayState::ins->xPer, 15);  // every judged tap; the start tap is not judged
  EXPECT_EQ(PlayState::ins->xGre, 0);
  GAMEPLAYMANAGER& gm = *w.gm();
  // 15 / 16 = 93.75 % and (15 + 15) x 0.25 = 7.5 diamonds, both truncated.
  EXPECT_EQ(gm.perCentPer->text, "93% PERFECT");
  EXPECT_EQ(gm.diamonPlus->text, "+7");
  EXPECT_EQ(gm.sprStarEndGame->picture, "star_3");
  EXPECT_EQ(gm.namsSong->text, "Level 1");
  EXPECT_TRUE(gm.objEndGame->activeSelf());
  EXPECT_EQ(w.Stored("Key Perfect1"), 93);
  EXPECT_EQ(w.Stored("Key Star Level1"), 3);
  EXPECT_EQ(w.Stored("Key Diamond"), 7);
  for (Ref<Sprite>* s :
       {&w.ball().effects.sprStarOne, &w.ball().effects.sprStarTwo, &w.ball().effects.sprStarThree})
    EXPECT_EQ((*s)->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(w.ball().effects.TimeLineOn->clipTopRight, (Vec2{1, 1}));
  EXPECT_FLOAT_EQ(w.ball().effects.DotMove->localPosition().y, 150);
}

TEST(PlayGame, NoTapAfterTheStartDiesAtTheFirstCornerWithNothingStored) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  w.input().autoplay = true;
  w.input().limit = 1;
  ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isDie; }));
  // It ran past the first corner's pad and off the track there.
  const Vec3 corner = PlayState::ins->FolderConner->GetChild(0)->position();
  const Vec3 at = w.ball().gameObject().position();
  EXPECT_LT(Distance({corner.x, corner.y, 0}, {at.x, at.y, 0}), 160);
  EXPECT_FALSE(PlayState::ins->isStartGame);
  EXPECT_FALSE(PlayState::ins->isRunNow);

  ASSERT_TRUE(w.RunToEndScreen());
  // The end screen comes 1 s after the die sound.
  EXPECT_NEAR(w.world().time().time - w.ball().dieSoundTime(), 1.0, 1.5 * PlayWorld::kDt);
  EXPECT_EQ(PlayState::ins->iStar, 0);
  EXPECT_EQ(w.gm()->sprStarEndGame->picture, "star_0");
  EXPECT_EQ(w.gm()->perCentPer->text, "0% PERFECT");
  EXPECT_EQ(w.gm()->diamonPlus->text, "+0");
  EXPECT_EQ(w.Stored("Key Perfect1"), 0);
  EXPECT_EQ(w.Stored("Key Star Level1"), 0);
  EXPECT_EQ(w.Stored("Key Diamond"), 0);
  EXPECT_EQ(GAMEMANAGER::countLose, 1);  // odd: straight to the end screen
}

TEST(PlayGame, DyingAfterTheSecondStarNodeEndsWithTwoStarsLitAndStored) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  const int two = PlayState::ins->M2->numTwoStar;
  w.input().autoplay = true;
  w.input().limit = two + 2;  // the start tap and the taps up to index numTwoStar + 1
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isDie);
  EXPECT_EQ(PlayState::ins->iStar, 2);
  EXPECT_EQ(w.ball().effects.sprStarOne->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(w.ball().effects.sprStarTwo->color, (Color{1, 1, 1, 1}));
  EXPECT_NE(w.ball().effects.sprStarThree->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(w.gm()->sprStarEndGame->picture, "star_2");
  EXPECT_EQ(w.Stored("Key Star Level1"), 2);
}

// The stored figures are a level's best: a worse game after a better one lowers neither the
// percent nor the stars, while its diamonds are still paid.
TEST(PlayGame, AWorseGameAfterABetterOneKeepsTheStoredBest) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  ASSERT_EQ(w.Stored("Key Perfect1"), 93);
  ASSERT_EQ(w.Stored("Key Star Level1"), 3);
  const int32_t diamondsAfterTheWin = w.Stored("Key Diamond");

  w.gm()->ButtonReplay();
  w.Step(2);
  ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isStartGame; }, 200));
  // The start tap and the taps up to index numTwoStar + 1, then none: two stars.
  w.input().limit = w.input().botTaps() + PlayState::ins->M2->numTwoStar + 2;
  ASSERT_TRUE(w.RunToEndScreen());
  ASSERT_TRUE(PlayState::ins->isDie);
  ASSERT_EQ(PlayState::ins->iStar, 2);
  const int32_t percent =
      PlayState::PerfectPercent(PlayState::ins->xPer, PlayState::ins->M2->numNodeAll);
  ASSERT_LT(percent, 93);
  EXPECT_EQ(w.gm()->perCentPer->text, std::to_string(percent) + "% PERFECT");

  EXPECT_EQ(w.Stored("Key Perfect1"), 93);
  EXPECT_EQ(w.Stored("Key Star Level1"), 3);
  EXPECT_EQ(
      w.Stored("Key Diamond"),
      diamondsAfterTheWin + PlayState::DiamondsWon(PlayState::ins->xPer, PlayState::ins->xGre));
}

TEST(PlayGame, AJumpOverTheGapSurvivesAndTheLevelIsWon) {
  PlayWorld w({kJumpy});
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isWin);
  EXPECT_EQ(PlayState::ins->xPer, 15);
}

// The jump rises, hangs and lands at the same moments after its tap at any frame rate: the
// moments its steps took at 60 frames a second, where every wait lasts a whole number of
// frames. By hand: the first rising step one frame after the tap (1/60 s), the tenth at
// 10/60 s; the 0.05 s hang is three frames and the wait of 1.3 frames two, so the first
// falling step comes at 15/60 = 0.25 s; nine more, two frames apart, land at 33/60 = 0.55 s.
// Each step falls in the first frame that reaches its moment.
TEST(PlayGame, AJumpLandsAtTheSameMomentAtAnyFrameRate) {
  struct Moment {
    const char* step;
    double seconds;  // after the jump's tap
  };
  const Moment rises{"first rising step", 1.0 / 60}, top{"tenth rising step", 10.0 / 60},
      falls{"first falling step", 0.25}, lands{"landing", 0.55};
  for (const double dt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 1.0 / 240, 1.0 / 1000}) {
    SCOPED_TRACE(1 / dt);
    PlayWorld w({kJumpy});
    w.OpenAndLoad();
    w.input().autoplay = true;
    // The frame at which each step was first seen: the scale past 1.0, at 2.0, below 2.0
    // again and back at 1.0.
    double rose = -1, topped = -1, fell = -1, landed = -1;
    for (int i = 0; i < 200000 && landed < 0 && !PlayState::ins->isDie; ++i) {
      w.world().Step(dt);
      const float scale = w.ball().motion.fScaleJump;
      const double now = w.world().time().time;
      if (rose < 0 && scale > 1.05f) rose = now;
      if (topped < 0 && scale > 1.95f) topped = now;
      if (topped >= 0 && fell < 0 && scale < 1.95f) fell = now;
      if (topped >= 0 && landed < 0 && scale < 1.05f) landed = now;
    }
    ASSERT_GE(landed, 0) << "the ball jumped and landed";
    ASSERT_GT(w.input().botTapTimes.size(), static_cast<size_t>(kJumpTap));
    const double tap = w.input().botTapTimes[kJumpTap];
    for (const auto& [moment, seen] : {std::pair{rises, rose}, std::pair{top, topped},
                                       std::pair{falls, fell}, std::pair{lands, landed}}) {
      SCOPED_TRACE(moment.step);
      EXPECT_GE(seen - tap, moment.seconds - 1e-6);
      EXPECT_LT(seen - tap, moment.seconds + dt + 1e-6);
    }
  }
}

TEST(PlayGame, AJumpThatLandsBesideTheTrackDiesAtTheTenthFallingStep) {
  PlayWorld w({kJumpy});
  w.OpenAndLoad();
  w.input().autoplay = true;
  w.input().limit = kJumpTap;  // the bot takes the taps up to the jump
  // The jump is tapped early, so that the ball comes down in the gap after the jump node.
  w.input().rule = [] {
    PlayerController& b = PlayWorld::ball();
    Vec3 node;
    if (b.countTap() != kJumpTap || !b.NextNode(node)) return false;
    const Vec3 at = b.gameObject().position();
    return Distance({node.x, node.y, 0}, {at.x, at.y, 0}) <= 220;
  };
  float lastScale = 1;
  ASSERT_TRUE(w.RunUntil([&] {
    if (PlayState::ins->isDie) return true;
    lastScale = w.ball().motion.fScaleJump;
    return false;
  }));
  EXPECT_EQ(PlayWorld::game().countTap, kJumpTap + 1);
  // Died in the frame of the tenth falling step (the scale going from 1.1 to 1.0).
  EXPECT_NEAR(lastScale, 1.1f, 1e-4);
  EXPECT_NEAR(w.ball().motion.fScaleJump, 1.0f, 1e-4);
  EXPECT_LE(w.ball().motion.countCollider, 0);
}

// The end screen's buttons, clicked: home to the menu, the level again, or the rate link
// with the click heard twice (the button's and the rate action's) and the end screen left
// open.
TEST(PlayGame, TheEndScreensButtonsClickedGoHomeReplayOrOpenTheRateLink) {
  struct Case {
    const char* button;
    const char* sceneAfter;
    bool sceneLoadedAnew;
    std::vector<std::string> heard;
    bool rateLinkOpened;
  };
  const Case cases[] = {
      {"ButtonHome", kMenuScene, true, {"click"}, false},
      {"ButtonReplay", kGameplayScene, true, {"click"}, false},
      {"ButtonStar", kGameplayScene, false, {"click", "click"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    PlayWorld w({kZigZag});
    w.OpenAndLoad();
    w.input().autoplay = true;
    ASSERT_TRUE(w.RunToEndScreen());
    w.input().autoplay = false;
    const Ref<GAMEPLAYMANAGER> game = GAMEPLAYMANAGER::ins;
    w.Heard();
    w.Click(c.button);
    w.Step();
    EXPECT_EQ(w.Heard(), c.heard);
    EXPECT_EQ(w.world().activeScene(), c.sceneAfter);
    EXPECT_EQ(game.get() == nullptr, c.sceneLoadedAnew);
    if (c.rateLinkOpened) {
      EXPECT_EQ(w.LinksOpened(), std::vector<std::string>{GAMEMANAGER::urlRate});
      ASSERT_NE(game.get(), nullptr);
      EXPECT_TRUE(game->objEndGame->activeSelf()) << "the end screen stays open";
    } else {
      EXPECT_TRUE(w.LinksOpened().empty());
    }
  }
}

TEST(PlayGame, ReplayLoadsMapAndStartsAfreshWithNoStars) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  ASSERT_NE(w.gm()->objMap.get(), nullptr);
  ASSERT_NE(w.gm()->objChar.get(), nullptr);
  w.gm()->ButtonReplay();
  w.Step(2);
  EXPECT_EQ(PlayState::ins->iStar, 0);
  EXPECT_FALSE(PlayState::ins->isWin);
  ASSERT_TRUE(w.RunUntil([] { return PlayState::ins && PlayState::ins->isStartGame; }, 200));
  EXPECT_NE(w.gm()->objMap.get(), nullptr);
  EXPECT_NE(w.gm()->objChar.get(), nullptr);
  EXPECT_NE(w.gm()->plChild.get(), nullptr);
  EXPECT_EQ(w.gm()->loadError(), "");
  EXPECT_EQ(PlayWorld::game().countTap, 0);
  EXPECT_EQ(PlayState::ins->xPer, 0);
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_EQ(PlayState::ins->iStar, 3);
}

// The start-up: overlay fade, the bar, the map at bar step 10, taps from the end of the
// tenth fade step, 65 waits in all.
TEST(PlayGame, StartUpRoutineTakesItsSixtyFiveWaits) {
  PlayWorld w({kZigZag});
  w.Open();
  int frames = 0;
  bool mapBefore11 = false;
  while (!(PlayState::ins && PlayState::ins->isStartGame) && frames < 200) {
    w.Step();
    ++frames;
    if (frames == 17) mapBefore11 = PlayState::ins->M2.get() != nullptr;
  }
  EXPECT_EQ(frames, 66);
  EXPECT_TRUE(mapBefore11);
  GAMEPLAYMANAGER& gm = *w.gm();
  EXPECT_NEAR(gm.bgFirtLoad->color.a, 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(gm.barLoad->clipTopRight.x, 0.98f);
  EXPECT_LE(gm.barLoad->color.a, 1e-6);
  EXPECT_FALSE(gm.bgLoadHowToPlay->gameObject().activeSelf());
  EXPECT_TRUE(gm.barLoad->gameObject().activeSelf());
}

TEST(PlayGame, ALevelWithoutAMapSaysSoOnTheOverlayAndNeverStarts) {
  PlayWorld w({kZigZag});
  std::filesystem::remove(w.world().services().templates->FileFor("Maps/1"));
  LogCapture log;
  w.Open();
  w.Step(80);
  EXPECT_FALSE(PlayState::ins->isStartGame);
  EXPECT_EQ(log.lines(), 1) << log.text();  // the start-up stops before the character
  EXPECT_TRUE(log.Contains("level 1: level has no map Maps/1.json")) << log.text();
  EXPECT_TRUE(w.gm()->txtLoadError->gameObject().activeSelf());
  EXPECT_EQ(w.gm()->txtLoadError->text, w.gm()->loadError());
  EXPECT_TRUE(w.gm()->objLoadErrorHome->activeSelf());
}

// A damaged map: one line naming the file and what is wrong with it, in the log (the
// loading overlay shows its short form); the level never starts, taps and R do nothing, and
// the overlay's home button goes back to the menu.
TEST(PlayGame, ADamagedMapIsOneLineNamingTheFileAndHomeIsTheWayOut) {
  struct Case {
    const char* damage;
    std::function<void(const std::filesystem::path&)> make;
    const char* says;  // in the log's line, beside the file
  };
  const auto write = [](std::string text) {
    return [text](const std::filesystem::path& file) { std::ofstream(file) << text; };
  };
  const Case cases[] = {
      {"cut off", write("{ \"name\": "), "is damaged: "},
      {"empty", write(""), "not valid JSON at line 1, column 1"},
      {"not text", write(std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)), "not valid JSON"},
      {"JSON but no map", write("{\"name\": \"map\", \"components\": [], \"children\": []}"),
       "is not a map"},
      {"a folder",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       },
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    PlayWorld w({kZigZag});
    c.make(w.world().services().templates->FileFor("Maps/1"));
    LogCapture log;
    w.Open();
    w.Step(80);
    EXPECT_EQ(log.lines(), 1) << log.text();
    EXPECT_TRUE(log.Contains("level 1: the map Maps/1.json ")) << log.text();
    EXPECT_TRUE(log.Contains(c.says)) << log.text();
    ASSERT_NE(w.gm(), nullptr);
    EXPECT_FALSE(PlayState::ins->isStartGame);
    EXPECT_TRUE(w.gm()->txtLoadError->gameObject().activeInHierarchy());
    EXPECT_NE(w.gm()->txtLoadError->text.find("Maps/1.json"), std::string::npos)
        << w.gm()->txtLoadError->text;
    // Taps and R change nothing.
    w.input().tapNext = true;
    w.Step();
    w.PressKey(Key::R);
    w.Step(2);
    EXPECT_EQ(PlayWorld::game().countTap, 0);
    EXPECT_FALSE(PlayState::ins->isRunNow);
    EXPECT_EQ(w.world().activeScene(), kGameplayScene);
    w.Heard();
    w.Click("LoadErrorHome");
    w.Step();
    EXPECT_EQ(w.Heard(), std::vector<std::string>{"click"});
    EXPECT_EQ(w.world().activeScene(), kMenuScene);
  }
}

// The authored map of level 1, edited as a player's shared map might be.
void EditMap(PlayWorld& w, const std::function<void(nlohmann::json&)>& edit) {
  const auto file = w.world().services().templates->FileFor("Maps/1");
  nlohmann::json map = nlohmann::json::parse(std::ifstream(file));
  edit(map);
  std::ofstream(file) << map.dump();
}

// Counts at the ends of an int would overflow the sums of play (the progress step, the
// end screen's figures): the map is a bad file, refused where it is loaded.
TEST(PlayGame, AMapWithCountsOutOfRangeIsRefusedWithOneLineNamingTheField) {
  struct Case {
    const char* field;
    int64_t value;
  };
  const Case cases[] = {{"numNodeAll", -2147483648LL},
                        {"numOneStar", 2147483647LL},
                        {"numTwoStar", -1},
                        {"numNodeAll", MapManager::kMaxNodes + 1LL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + std::string(" ") + std::to_string(c.value));
    PlayWorld w({kZigZag});
    EditMap(w, [&](nlohmann::json& map) {
      for (auto& component : map["components"])
        if (component["type"] == "MapManager") component[c.field] = c.value;
    });
    LogCapture log;
    w.Open();
    w.Step(80);
    EXPECT_FALSE(PlayState::ins->isStartGame);
    EXPECT_TRUE(log.Contains("Maps/1.json")) << log.text();
    EXPECT_TRUE(log.Contains(std::string("\"") + c.field + "\": out of range")) << log.text();
  }
}

// A map is made of its counts and its pieces; a play-scene manager in it would load the map
// again at every start, without end.
TEST(PlayGame, AMapCarryingOtherComponentsDropsThemWithOneLineAndPlays) {
  PlayWorld w({kZigZag});
  EditMap(w, [](nlohmann::json& map) {
    map["components"].push_back({{"type", "GAMEPLAYMANAGER"}});
    map["children"][0]["children"][2]["components"].push_back({{"type", "GAMEPLAYMANAGER"}});
    map["children"][1]["components"] = {{{"type", "PlayerController"}}};
  });
  LogCapture log;
  w.OpenAndLoad();
  w.Step(120);
  int managers = 0, maps = 0;
  w.world().ForEachLive([&](Component& c) {
    managers += dynamic_cast<GAMEPLAYMANAGER*>(&c) != nullptr;
    maps += dynamic_cast<MapManager*>(&c) != nullptr;
  });
  EXPECT_EQ(managers, 1) << "only the scene's own";
  EXPECT_EQ(maps, 1);
  size_t dropLines = 0;
  for (size_t at = log.text().find("a map does not carry"); at != std::string::npos;
       at = log.text().find("a map does not carry", at + 1))
    ++dropLines;
  EXPECT_EQ(dropLines, 2u) << log.text();
  EXPECT_TRUE(
      log.Contains("Maps/1.json: a map does not carry GAMEPLAYMANAGER (2 components, "
                   "first on object \"\")"))
      << log.text();
  EXPECT_TRUE(log.Contains("PlayerController (1 component, first on object \"1\")")) << log.text();
  w.input().autoplay = true;
  EXPECT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isWin);
}

TEST(PlayGame, TheSelectedCharacterRidesWithTheBall) {
  PlayWorld w({kZigZag});
  DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 4);
  w.OpenAndLoad();
  EXPECT_EQ(w.gm()->characterId(), 4);
  ASSERT_NE(w.gm()->plChild.get(), nullptr);
  EXPECT_EQ(w.gm()->objChar->parent(), w.gm()->FolderPlayer.get());
  EXPECT_FALSE(w.ball().picture.sprBall->gameObject().activeSelf());
}

TEST(PlayGame, AMissingCharacterWearsCharacterOneWithOneWarning) {
  PlayWorld w({kZigZag});
  std::filesystem::remove(w.world().services().templates->FileFor("Character/7"));
  DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 7);
  LogCapture log;
  w.OpenAndLoad();
  EXPECT_EQ(log.lines(), 1) << log.text();
  EXPECT_TRUE(log.Contains("character 7 has no template")) << log.text();
  EXPECT_EQ(w.gm()->characterId(), 1);
}

TEST(PlayGame, ADamagedCharacterWearsCharacterOne) {
  PlayWorld w({kZigZag});
  {
    std::ofstream out(w.world().services().templates->FileFor("Character/7"));
    out << "{ \"name\": \"broken\", \"components\": [";
  }
  DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 7);
  LogCapture log;
  w.OpenAndLoad();
  EXPECT_TRUE(log.Contains("Character/7.json")) << log.text();
  EXPECT_TRUE(log.Contains("wearing character 1")) << log.text();
  EXPECT_EQ(w.gm()->characterId(), 1);
  EXPECT_FALSE(w.ball().picture.sprBall->gameObject().activeSelf())
      << "character 1 runs, not the plain ball";
}

TEST(PlayGame, WithoutCharacterOneEitherThePlainBallRuns) {
  PlayWorld w({kZigZag});
  std::filesystem::remove(w.world().services().templates->FileFor("Character/1"));
  std::filesystem::remove(w.world().services().templates->FileFor("Character/7"));
  DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 7);
  LogCapture log;
  w.OpenAndLoad();
  EXPECT_EQ(w.gm()->characterId(), 0);
  EXPECT_TRUE(w.ball().picture.sprBall->gameObject().activeSelf());
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  EXPECT_TRUE(PlayState::ins->isWin);
}

TEST(PlayGame, ARandomSelectionPicksEachOwnedCharacterOfThePool) {
  PlayWorld w({kZigZag});
  DATAMANAGER::setData(DATAMANAGER::KeyCharSelected, 0);
  DATAMANAGER::lstCharRandom = {1, 5};
  w.OpenAndLoad();
  int ones = 0, fives = 0;
  for (int i = 0; i < 200; ++i) {
    w.gm()->LoadCharacter();
    ones += w.gm()->characterId() == 1;
    fives += w.gm()->characterId() == 5;
  }
  EXPECT_EQ(ones + fives, 200);
  EXPECT_GT(ones, 70);
  EXPECT_GT(fives, 70);
}

// Losses with ads on: odd ones straight to the end screen, even ones through the
// interstitial. With no ad loaded the ad manager spends its first-menu chance instead
// (isAdsOpenGame), which tells the two paths apart.
TEST(PlayGame, LossesAlternateBetweenTheEndScreenAndTheInterstitial) {
  PlayWorld w({kZigZag});
  for (int loss = 1; loss <= 4; ++loss) {
    w.OpenAndLoad();
    ADSMANAGER::isAdsOpenGame = true;
    w.ball().ShowADSLose();
    EXPECT_EQ(GAMEMANAGER::countLose, loss);
    const bool interstitial = loss % 2 == 0;
    EXPECT_EQ(ADSMANAGER::isAdsOpenGame, !interstitial) << "loss " << loss;
    EXPECT_EQ(w.gm()->endGameShown(), !interstitial) << "loss " << loss;
  }
  // A win always asks for the interstitial; with none loaded the end screen follows at once.
  w.OpenAndLoad();
  ADSMANAGER::isAdsOpenGame = false;
  w.ball().ShowAdsWin();
  EXPECT_TRUE(w.gm()->endGameShown());
}

TEST(PlayGame, WithoutAdsNoLossIsCountedAndEveryGameEndsOnTheEndScreen) {
  PlayWorld w({kZigZag});
  RunParameters run = w.world().run();
  run.noAds = true;  // --no-ads
  w.world().SetRun(run);
  for (int game = 0; game < 2; ++game) {
    w.OpenAndLoad();
    ADSMANAGER::isAdsOpenGame = true;
    w.ball().ShowADSLose();
    EXPECT_TRUE(w.gm()->endGameShown());
    EXPECT_TRUE(ADSMANAGER::isAdsOpenGame);
  }
  EXPECT_EQ(GAMEMANAGER::countLose, 0);
}

TEST(PlayGame, TheEndScreenIsPaidOnce) {
  PlayWorld w({kZigZag});
  w.OpenAndLoad();
  w.input().autoplay = true;
  ASSERT_TRUE(w.RunToEndScreen());
  const int32_t diamonds = w.Stored("Key Diamond");
  w.gm()->ShowEndGame();
  // The ad manager's way to the end screen, with no interstitial loaded: at once.
  ADSMANAGER::isAdsOpenGame = false;
  w.ball().ShowAdsWin();
  EXPECT_EQ(w.Stored("Key Diamond"), diamonds);
}

}  // namespace
}  // namespace zb::play_test
