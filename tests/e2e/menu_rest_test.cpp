// The menu at rest draws nothing: its frames still run (the game keeps its time), but a frame
// that would show what is on screen already is not drawn. A tap, and the animation it starts,
// draw again until the menu is at rest once more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "menu_session.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

class MenuRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zb-menu-rest-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Frames presented over `frames` more frames of the session.
long PresentedOver(Session& s, int frames) {
  const long before = s.host().renderer()->presentedTotal();
  s.Frames(frames);
  return s.host().renderer()->presentedTotal() - before;
}

TEST_F(MenuRestTest, TheMenuAtRestPresentsNothingAndATapOrAnAnimationDrawsAgain) {
  Session s(dir_, "offline", /*drawn=*/true);
  ASSERT_NE(s.host().renderer(), nullptr);
  ASSERT_TRUE(s.OpenMenu());
  s.Frames(120);  // whatever the opening started has ended

  const int64_t framesBefore = s.world().time().frameCount;
  EXPECT_EQ(PresentedOver(s, 300), 0) << "five seconds of a menu at rest were drawn";
  EXPECT_EQ(s.world().time().frameCount, framesBefore + 300);  // the game's frames still ran

  // A tap that opens the settings panel draws it; the panel stands still, and the menu is
  // at rest again.
  const long beforeTap = s.host().renderer()->presentedTotal();
  s.Tap(312, 580);
  EXPECT_GE(s.host().renderer()->presentedTotal() - beforeTap, 1)
      << "the tap that opened the settings was not drawn";
  EXPECT_EQ(PresentedOver(s, 120), 0) << "the settings panel at rest was drawn";
  s.Press(Key::Escape);

  // The character shop turns its selected frame: every frame is drawn while it shows, and
  // once it is closed the menu rests again.
  s.Tap(-60, 580);
  EXPECT_EQ(PresentedOver(s, 60), 60) << "the shop's turning frame was not drawn every frame";
  s.Press(Key::Escape);
  s.Frames(30);
  EXPECT_EQ(PresentedOver(s, 120), 0) << "the menu did not rest once the shop closed";
}

}  // namespace
}  // namespace zb
