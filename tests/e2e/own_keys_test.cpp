// The player's own keys in a whole game: a player who taps every corner of a shipped level on
// J plays it exactly as one on Space once J is their tap key ("Key Bind Tap 1", as the
// comfort page's keys page stores it), and taps nothing while it is not.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/frame_stepper.h"
#include "app/game_rooms.h"
#include "app/play_report.h"
#include "data/comfort.h"
#include "data/data_manager.h"
#include "shipped_taps.h"

namespace zb {
namespace {

constexpr RawCode kJ = 'j';  // SDL's keycode of J

constexpr RawCode kSpace = ' ';

// The level's taps at their times from kStartTap, each on the key `code` (a RawCode) as the
// window passes keys on: Space by default presses the game's Space, J nothing.
class KeyPlayer : public InputSource {
 public:
  KeyPlayer(std::vector<double> taps, RawCode code) : taps_(std::move(taps)), code_(code) {}
  void Sample(int64_t, double time, Input& input) override {
    const std::optional<Key> fixed =
        code_ == kSpace ? std::optional<Key>(Key::Space) : std::nullopt;
    input.ReleaseCode(code_, fixed);
    while (next_ < taps_.size() && kStartTap + taps_[next_] <= time)
      input.PressCode(code_, fixed, kStartTap + taps_[next_++]);
  }

 private:
  std::vector<double> taps_;
  RawCode code_;
  size_t next_ = 0;
};

// A game that never starts ends after `maxFrames`.
PlayReport Play(int level, RawCode code, RawCode boundTap, long maxFrames = 2'000'000) {
  ResetGameRoomStatics();
  GameHost host(ShippedLevelOptions(level, 1.0 / 60), ZIGBEAT_TEST_ASSETS);
  EXPECT_TRUE(host.ok());
  // A store of an earlier run, in which the player chose their tap key.
  ProgressStore& store = *host.world().services().store;
  store.SetInt(DATAMANAGER::KeyOpenGame, 1);
  if (boundTap != 0) store.SetInt(Comfort::kKeySlots[0].storedKey, boundTap);
  KeyPlayer player(TapList(level), code);
  PlayReport report = PlayHeadless(host, level, &player, false, maxFrames, false);
  ResetGameRoomStatics();
  return report;
}

TEST(OwnKeysInPlay, TapsOnTheChosenKeyPlayAsTapsOnSpaceAndOnAnUnboundKeyDoNothing) {
  constexpr long kTenSeconds = 600;
  const PlayReport onSpace = Play(2, kSpace, 0);
  ASSERT_EQ(onSpace.result, "win");
  const PlayReport onJ = Play(2, kJ, kJ);
  EXPECT_EQ(onJ.Json(false), onSpace.Json(false)) << "J is the tap";
  const PlayReport unbound = Play(2, kJ, 0, kTenSeconds);
  EXPECT_EQ(unbound.taps, 0) << "J taps only once it is chosen";
  // Once J is the tap, Space is not: the player's key is the one that taps.
  const PlayReport spaceAfterJ = Play(2, kSpace, kJ, kTenSeconds);
  EXPECT_EQ(spaceAfterJ.taps, 0);
}

}  // namespace
}  // namespace zb
