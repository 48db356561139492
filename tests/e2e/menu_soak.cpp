// The soak: many games in one app run, with menu round trips, purchases of songs and
// characters, mission claims and rewarded videos, autoplayed wins and deliberate misses
// across every level. Every diamond is accounted for: the store always holds what the end
// screens, missions and videos paid minus what purchases cost. The resident memory of the
// last 100 games stays within 5 % of the first 100's, counted once every song has been
// played (each song stays decoded in the clip cache, so the first games grow it by design);
// with fewer than 200 games after that, or under a sanitizer (whose allocator holds freed
// memory in its quarantine and free lists), the figures are printed only.
//
// ZB_SOAK_GAMES sets the number of games (default 30).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "data/data_manager.h"
#include "data/game_manager.h"
#include "data/get_data_on_game.h"
#include "menu/free_gift.h"
#include "menu/mission.h"
#include "menu/shop_char.h"
#include "menu_session.h"
#include "play/play_state.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr float kHeaderY = 580;
constexpr float kShopX = -60, kMissionsX = 126, kGiftsX = 219;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Diamonds() {
  return DATAMANAGER::getData(DATAMANAGER::KeyDiamond);
}

class MenuSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zb-menu-soak-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    const char* games = std::getenv("ZB_SOAK_GAMES");
    games_ = games ? std::atoi(games) : 30;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The list's card now at the rest y (the level shown in the middle).
  int ShownLevel(Session& s) {
    GameObject& content = s.Content();
    for (int k = 0; k < content.childCount(); ++k)
      if (std::abs(content.GetChild(k)->position().y - kMenuCardRestY) < 1) return k;
    return -1;
  }
  void Show(Session& s, int level) {
    for (int guard = 0; guard < 20 && ShownLevel(s) != level; ++guard)
      s.Press(ShownLevel(s) < level ? Key::Down : Key::Up);
  }
  void TapAt(Session& s, GameObject* o) {
    ASSERT_NE(o, nullptr);
    s.Tap(o->position().x, o->position().y);
  }
  void ExpectBalance(const std::string& after) {
    ASSERT_EQ(Diamonds(), expected_) << "after " << after;
  }

  // From the menu into a game of `level`, unlocking it first when it is locked (diamonds or
  // a video); a song the diamonds do not cover falls back to level 1. True once playing.
  bool StartLevel(Session& s, int level) {
    const InfoDataLevel& record = GetDataOnGame::listLevels[static_cast<size_t>(level - 1)];
    const std::string lock = DATAMANAGER::KeyLockLevel + std::to_string(level);
    Show(s, level);
    if (DATAMANAGER::getData(lock) != 1) {
      if (record.type == 2 && Diamonds() >= record.price) {
        s.Tap(0, kMenuCardRestY);  // buys it
        expected_ -= record.price;
        ++purchases_;
      } else if (record.type == 1 && s.WaitForVideo()) {
        s.Tap(0, kMenuCardRestY);  // a rewarded video unlocks it
        s.RunUntil([&] { return DATAMANAGER::getData(lock) == 1; }, 60 * 30);
        if (!s.NoAdShowing()) return false;
        ++videos_;
      }
      if (DATAMANAGER::getData(lock) != 1) {
        if (MENUGAMEMANAGER::ins->ADDGEM->activeSelf()) s.Press(Key::Escape);
        if (MENUGAMEMANAGER::ins->CONNECTFAIL->activeSelf()) s.Press(Key::Escape);
        return StartLevel(s, 1);
      }
      ExpectBalance("unlocking level " + std::to_string(level));
    }
    s.Tap(0, kMenuCardRestY);
    return s.RunUntil([&] { return s.world().activeScene() == kGameplayScene; }, 120);
  }

  void ClaimMissions(Session& s) {
    s.Tap(kMissionsX, kHeaderY);
    ASSERT_TRUE(MISSION::ins) << "the missions panel opened";
    GameObject* content = MISSION::ins->Content.get();
    for (int k = 0; k < content->childCount(); ++k) {
      auto* m = content->GetChild(k)->GetComponent<infoMission>();
      const std::string id = std::to_string(m->id);
      if (DATAMANAGER::getData(DATAMANAGER::KeyMissionLock + id) != 1 ||
          DATAMANAGER::getData(DATAMANAGER::KeyMissionClaimed + id) == 1)
        continue;
      TapAt(s, &m->sprButtonClick->gameObject());
      expected_ += m->iRewardDiamond;
      ++claims_;
      ExpectBalance("claiming mission " + id);
    }
    s.Press(Key::Escape);
  }

  void WatchDiamondGift(Session& s) {
    s.Tap(kGiftsX, kHeaderY);
    if (s.WaitForVideo()) {
      const int before = Diamonds();
      TapAt(s, &REWARD::ins->Content->GetChild(0)
                    ->GetComponent<InfoFreeGift>()
                    ->sprButtonClick->gameObject());
      if (s.RunUntil([&] { return Diamonds() == before + 30; }, 60 * 30)) {
        expected_ += 30;
        ++videos_;
      }
      ASSERT_TRUE(s.NoAdShowing());
      ExpectBalance("a diamond video");
    }
    if (MENUGAMEMANAGER::ins->CONNECTFAIL->activeSelf()) s.Press(Key::Escape);
    s.Press(Key::Escape);
  }

  void BuyCharacter(Session& s) {
    s.Tap(kShopX, kHeaderY);
    s.Frames(1);
    for (int id = 2; id <= 16; ++id) {
      auto* card = MENUGAMEMANAGER::ins->SHOPCHAR->GetChild(id)->GetComponent<InfoCharShop>();
      if (card->unlocked() || Diamonds() < card->price) continue;
      TapAt(s, &card->gameObject());
      expected_ -= card->price;
      ++purchases_;
      ExpectBalance("buying character " + std::to_string(id));
      break;
    }
    s.Press(Key::Escape);
  }

  fs::path dir_;
  int games_ = 30;
  int expected_ = 0;
  int wins_ = 0, losses_ = 0, purchases_ = 0, claims_ = 0, videos_ = 0;
};

TEST_F(MenuSoak, EveryDiamondIsAccountedForAndMemoryStaysFlat) {
  Session s(dir_ / "data", "fill");
  ASSERT_TRUE(s.OpenMenu());
  expected_ = Diamonds();
  std::vector<long> rss;  // after each game once every song has been played
  std::set<int> played;
  int warm = -1;
  const int levels = static_cast<int>(GetDataOnGame::listLevels.size());
  ASSERT_GT(levels, 0);
  for (int g = 0; g < games_; ++g) {
    SCOPED_TRACE("game " + std::to_string(g));
    const bool inMenu = s.world().activeScene() == kMenuScene;
    if (inMenu) {
      if (g % 5 == 0) ClaimMissions(s);
      if (g % 7 == 3) WatchDiamondGift(s);
      if (g % 6 == 4) BuyCharacter(s);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(StartLevel(s, 1 + g % levels));
    }
    // Every fourth game the bot stops after a few corners: the ball runs off the track.
    const bool miss = g % 4 == 3;
    s.BotTaps(miss ? 2 + g % 5 : -1);
    ASSERT_TRUE(s.RunUntil([&] { return s.EndScreenShown(); }, 60 * 600)) << "a game ends";
    ASSERT_TRUE(s.NoAdShowing());
    const std::string paid = GAMEPLAYMANAGER::ins->diamonPlus->text;  // "+N"
    ASSERT_EQ(paid.rfind('+', 0), 0u) << paid;
    expected_ += std::stoi(paid.substr(1));
    (PlayState::ins->iStar == 3 ? wins_ : losses_)++;
    ExpectBalance("the end screen of game " + std::to_string(g));
    s.Frames(10);
    if (g % 3 == 2) {
      s.TapObject("ButtonReplay");
      ASSERT_TRUE(s.RunUntil([&] { return !s.EndScreenShown(); }, 120));
    } else {
      s.TapObject("ButtonHome");
      ASSERT_TRUE(s.OpenMenu());
    }
    if (GAMEMANAGER::infoDataLevel) played.insert(GAMEMANAGER::infoDataLevel->id);
    if (warm < 0 && static_cast<int>(played.size()) == levels) warm = g + 1;
    if (warm >= 0) rss.push_back(ResidentKiB());
  }
  EXPECT_EQ(Diamonds(), expected_);
  std::cout << "soak: " << games_ << " games (" << wins_ << " won, " << losses_ << " lost), "
            << purchases_ << " purchases, " << claims_ << " claims, " << videos_
            << " videos; diamonds " << Diamonds() << " as accounted\n";
  std::cout << "soak: every song played after " << warm << " games\n";
  if (rss.size() >= 200) {
    const auto mean = [](auto from, auto to) {
      return std::accumulate(from, to, 0.0) / static_cast<double>(to - from);
    };
    const double first = mean(rss.begin(), rss.begin() + 100);
    const double last = mean(rss.end() - 100, rss.end());
    std::cout << "soak: resident memory, mean of the first 100 games after that " << first / 1024
              << " MiB, of the last 100 " << last / 1024 << " MiB\n";
    if (!kSanitized) {
      EXPECT_LE(last, first * 1.05);
    }
  } else if (!rss.empty()) {
    std::cout << "soak: resident memory once every song was played " << rss.front() / 1024
              << " MiB, after the last game " << rss.back() / 1024 << " MiB\n";
  }
}

}  // namespace
}  // namespace zb
