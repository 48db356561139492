// The main of every test program: before each test the statics of the game rooms the program
// links are reset, so that no test sees what the one before it left behind (a kept manager,
// a chosen level, a sound switch). tests/CMakeLists.txt says which rooms a program links: a
// test of a low room never links a higher one, so each reset here is one the program has.
#include <gtest/gtest.h>

#include "linked_room_statics.h"

#if ZB_RESET_EVERY_ROOM
#include "app/game_rooms.h"
#endif
#if ZB_RESET_AUDIO
#include "audio/audio_room.h"
#endif
#if ZB_RESET_DATA
#include "data/data_room.h"
#endif
#if ZB_RESET_TRACK
#include "track/track_room.h"
#endif
#if ZB_RESET_ADS
#include "ads/ads_room.h"
#endif
#if ZB_RESET_PLAY
#include "play/play_room.h"
#endif
#if ZB_RESET_MENU
#include "menu/menu_room.h"
#endif

// In the order the app resets them: lowest room first.
void zb::test::ResetLinkedRoomStatics() {
#if ZB_RESET_EVERY_ROOM
  zb::ResetGameRoomStatics();
#endif
#if ZB_RESET_AUDIO
  zb::ResetAudioRoomStatics();
#endif
#if ZB_RESET_DATA
  zb::ResetDataRoomStatics();
#endif
#if ZB_RESET_TRACK
  zb::ResetTrackRoomStatics();
#endif
#if ZB_RESET_ADS
  zb::ResetAdsRoomStatics();
#endif
#if ZB_RESET_PLAY
  zb::ResetPlayRoomStatics();
#endif
#if ZB_RESET_MENU
  zb::ResetMenuRoomStatics();
#endif
}

namespace {

// Runs before the test's fixture is made, so the fixture starts from the reset state too.
class ResetStaticsBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { zb::test::ResetLinkedRoomStatics(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetStaticsBeforeEachTest);
  return RUN_ALL_TESTS();
}
