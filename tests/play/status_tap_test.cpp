// The verdict text: its pop and shrink with 32-bit steps, a new verdict restarting the pop,
// and one recorded verdict per scene.
#include "play/status_tap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/game_object.h"
#include "platform/world.h"

namespace zb {
namespace {

constexpr double kDt = 1.0 / 60;

class StatusTapTest : public ::testing::Test {
 protected:
  StatusTapTest() {
    GameObject* o = world_.CreateObject("StatusTap");
    text_ = o->AddComponent<TextMesh>();
    tap_ = o->AddComponent<StatusTap>();
    world_.Step(kDt);
  }
  float Scale() const { return tap_->gameObject().localScale().x; }

  World world_;
  TextMesh* text_ = nullptr;
  StatusTap* tap_ = nullptr;
};

TEST_F(StatusTapTest, PopsToOneAndAHalfAndShrinksBackWithTheEleventhStepAtPointNineFive) {
  EXPECT_EQ(StatusTap::ins.get(), tap_);
  EXPECT_EQ(tap_->sttTap.get(), text_);
  tap_->ShakeTap("PERFECT x1");
  EXPECT_EQ(text_->text, "PERFECT x1");
  EXPECT_EQ(Scale(), 1.5f);
  EXPECT_EQ(tap_->gameObject().localScale(), (Vec3{1.5f, 1.5f, 1.5f}));

  // Ten steps of 0.05 from 1.5 in 32-bit floats stop a hair above 1, so an eleventh step
  // comes: 0.95 for one frame, then the reset to 1.
  std::vector<float> expected;
  float f = 1.5f;
  for (int i = 0; i < 11; ++i) expected.push_back(f -= 0.05f);
  ASSERT_GT(expected[9], 1.0f);
  ASSERT_NEAR(expected[10], 0.95f, 1e-5);
  expected.push_back(1);
  expected.push_back(1);
  for (float want : expected) {
    world_.Step(kDt);
    EXPECT_EQ(Scale(), want);
  }
  EXPECT_EQ(tap_->fScale, 1.0f);
}

TEST_F(StatusTapTest, ANewVerdictDuringTheShrinkStartsThePopAgain) {
  tap_->ShakeTap("GREAT x1");
  for (int i = 0; i < 4; ++i) world_.Step(kDt);
  EXPECT_LT(Scale(), 1.35f);
  tap_->ShakeTap("GOOD x1");
  EXPECT_EQ(text_->text, "GOOD x1");
  EXPECT_EQ(Scale(), 1.5f);
  world_.Step(kDt);
  EXPECT_FLOAT_EQ(Scale(), 1.45f);
}

TEST_F(StatusTapTest, TheFirstVerdictOfTheSceneStaysRecorded) {
  GameObject* other = world_.CreateObject("Other");
  other->AddComponent<TextMesh>();
  other->AddComponent<StatusTap>();
  EXPECT_EQ(StatusTap::ins.get(), tap_);
  world_.Destroy(&tap_->gameObject());
  world_.Step(kDt);
  EXPECT_FALSE(StatusTap::ins);  // gone with its object: the next scene's verdict takes over
}

}  // namespace
}  // namespace zb
