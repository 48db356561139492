// The ball's single steps on a loaded map: judging limits, the progress step, the burst
// pools, "lineout" victory, the end screen's float rules, and the camera.
#include "platform/collider.h"
#include "platform/platform_room.h"
#include "play/tap_judge.h"
#include "play_fixture.h"
#include "track/map_manager.h"

namespace zb::play_test {
namespace {

// Calls single steps of the ball, its effects and the camera directly instead of playing whole
// games, so each rule shows up on its own. The BallSteps tests load a real map, write the state a
// step depends on (tap count, ball position, run flags) into the shared game objects, make one
// call and read the outcome back from the same objects. Because that state persists between calls,
// a test sets it again before each step it judges. The CameraSteps tests need no map: they wire a
// follower to a bare ball and a game state, then advance the world by frames of chosen length.
const Level kZigZag{1, 600, track_test::ZigZag(16)};

class BallSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<PlayWorld>(std::vector<Level>{kZigZag});
    w_->OpenAndLoad();
  }
  PlayerController& ball() { return PlayWorld::ball(); }
  // Puts the ball `d` units beside corner node k - 1, ready to judge tap k.
  void ReadyToJudge(int k, float d) {
    // Tap k belongs to child k - 1, since tap 0 starts the run and has no corner. The offset is
    // along x alone, so the ball stands exactly |d| from the node in the plane, and it keeps its
    // own depth.
    Vec3 node = PlayState::ins->FolderConner->GetChild(k - 1)->position();
    ball().gameObject().SetPosition({node.x + d, node.y, ball().gameObject().position().z});
    // CheckTap raises this count, so it must be set again before each judgement.
    PlayWorld::game().countTap = k;
  }
  std::unique_ptr<PlayWorld> w_;
};

// A distance from the corner and the verdict counters it should raise; three zeros mean the tap
// was a miss.
struct VerdictCase {
  float d;
  int per, gre, goo;
};

TEST_F(BallSteps, JudgingLimitsAreInclusiveAndEveryJudgedTapMovesTheBar) {
  // The pairs 15 / 15.01 and 45 / 45.01 straddle the PERFECT and GOOD limits, and 30 is the last
  // distance that is still GREAT.
  const VerdictCase table[] = {{0, 1, 0, 0},  {15, 1, 0, 0},     {15.01f, 0, 1, 0}, {30, 0, 1, 0},
                               {45, 0, 0, 1}, {45.01f, 0, 0, 0}, {300, 0, 0, 0}};
  const float n = static_cast<float>(PlayState::ins->M2->numNodeAll);
  for (const VerdictCase& v : table) {
    SCOPED_TRACE(v.d);
    // Only the verdict counters start over for each row. The marker and the bar keep adding up,
    // which is why their values are taken before the tap.
    PlayState::ins->xPer = PlayState::ins->xGre = PlayState::ins->xGoo = 0;
    const float markerBefore = ball().effects.DotMove->localPosition().y;
    const float barBefore = ball().effects.runBar;
    ReadyToJudge(2, v.d);
    ball().CheckTap();
    EXPECT_EQ(PlayState::ins->xPer, v.per);
    EXPECT_EQ(PlayState::ins->xGre, v.gre);
    EXPECT_EQ(PlayState::ins->xGoo, v.goo);
    EXPECT_EQ(PlayWorld::game().countTap, 3);
    // A miss moves the marker as far as a PERFECT does: 300 / n units, while the bar gains 1 / n.
    // With 16 nodes that would be 18.75 units and 0.0625.
    EXPECT_NEAR(ball().effects.DotMove->localPosition().y - markerBefore, 300 / n, 1e-3);
    EXPECT_NEAR(ball().effects.runBar - barBefore, 1 / n, 1e-6);
    EXPECT_FLOAT_EQ(ball().effects.TimeLineOn->clipTopRight.y, ball().effects.runBar);
  }
}

TEST_F(BallSteps, TheStartTapStartsTheRunAndUncoversTheTrackTenTapsAhead) {
  GameObject& conner = *PlayState::ins->FolderConner;
  GameObject& line = *PlayState::ins->FolderLine;
  // Both folders must reach past the indices 10 and 11 read below.
  ASSERT_GT(conner.childCount(), 10);
  ASSERT_GT(line.childCount(), 11);
  EXPECT_FALSE(conner.GetChild(10)->activeSelf());
  EXPECT_FALSE(line.GetChild(11)->activeSelf());
  const Vec3 start = ball().gameObject().position();
  w_->Step(5);
  EXPECT_EQ(ball().gameObject().position(), start);  // ready: it waits for the tap
  w_->input().tapNext = true;
  w_->Step();
  EXPECT_TRUE(PlayState::ins->isRunNow);
  EXPECT_EQ(PlayWorld::game().countTap, 1);
  EXPECT_TRUE(conner.GetChild(10)->activeSelf());
  EXPECT_TRUE(line.GetChild(11)->activeSelf());
  EXPECT_EQ(PlayState::ins->xPer + PlayState::ins->xGre + PlayState::ins->xGoo, 0);
  // The ball already moves in the frame of the tap: 600 units a second for one frame, which is 10
  // units at a sixtieth of a second.
  EXPECT_NEAR(Distance(ball().gameObject().position(), start), 600 * PlayWorld::kDt, 1e-3);
}

TEST_F(BallSteps, TheStartTapAndTapsPastTheMapAreCountedButNotJudged) {
  // The two ends of the judged range: taps 1 to numNodeAll - 1 have a corner, 0 and numNodeAll
  // have none.
  for (int k : {0, PlayState::ins->M2->numNodeAll}) {
    PlayWorld::game().countTap = k;
    const float bar = ball().effects.runBar;
    ball().CheckTap();
    EXPECT_EQ(PlayWorld::game().countTap, k + 1);
    EXPECT_EQ(ball().effects.runBar, bar);
    EXPECT_EQ(PlayState::ins->xPer, 0);
  }
}

TEST_F(BallSteps, StarsLightOnTheTapsAfterTheirNodes) {
  const MapManager& m2 = *PlayState::ins->M2;
  const Color lit{1, 1, 1, 1};
  // The tap numbered like the star's node does not light it yet; the next one does.
  ReadyToJudge(m2.numOneStar, 0);
  ball().CheckTap();
  EXPECT_EQ(PlayState::ins->iStar, 0);
  ReadyToJudge(m2.numOneStar + 1, 0);
  ball().CheckTap();
  EXPECT_EQ(PlayState::ins->iStar, 1);
  EXPECT_EQ(ball().effects.sprStarOne->color, lit);
  ReadyToJudge(m2.numTwoStar + 1, 0);
  ball().CheckTap();
  EXPECT_EQ(PlayState::ins->iStar, 2);
  EXPECT_EQ(ball().effects.sprStarTwo->color, lit);
  // Two star taps leave the third star dark.
  EXPECT_NE(ball().effects.sprStarThree->color, lit);
}

TEST_F(BallSteps, BurstSlotsGoInTurnAndAStarTapLeavesTheIndex) {
  const MapManager& m2 = *PlayState::ins->M2;
  std::vector<int> slots;
  // Ordinary taps take slots 0 and 1, the star tap finds the index at 2 and leaves it there, and
  // the last three take 2, 3 and 0. The pool of four has then wrapped, with 1 next.
  for (int tap : {2, 2, m2.numOneStar + 1, 2, 2, 2}) {
    slots.push_back(ball().effects.idEffPer);
    ball().effects.ShakeTapPer({0, 0, -4}, TapJudge::IsStarTap(PlayWorld::game(), tap));
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(ball().effects.idEffPer, 1);
  EXPECT_TRUE(ball().effects.TapStar->isPlaying());
  // A star tap judged GREAT gets the star burst too.
  ball().effects.TapStar->Stop();
  ball().effects.ShakeTapDefault({0, 0, -4},
                                 TapJudge::IsStarTap(PlayWorld::game(), m2.numTwoStar + 1));
  EXPECT_TRUE(ball().effects.TapStar->isPlaying());
  // The GREAT bursts have an index of their own, which the star tap leaves at its first slot.
  EXPECT_EQ(ball().effects.idEffDefault, 0);
}

TEST_F(BallSteps, DotsAreTakenInTurnAndLaunched) {
  // One launch more than there are dots, so the last one shows the index back at 0 and the first
  // dot reused.
  for (size_t i = 0; i < ball().effects.listDotFly.size() + 1; ++i) {
    EXPECT_EQ(ball().effects.idDotFly, static_cast<int>(i % ball().effects.listDotFly.size()));
    ball().effects.SpawnDotFly({10, 20, -3});
    EXPECT_TRUE(ball().effects.listDotFly[i % ball().effects.listDotFly.size()]->activeSelf());
  }
}

TEST_F(BallSteps, LineoutWinsOnlyAfterMoreThanTenTaps) {
  GameObject* piece = w_->world().CreateObject("Piece");
  piece->SetTag("lineout");
  piece->SetPosition({40, 50, 0});
  auto* box = piece->AddComponent<BoxCollider>();
  PlayWorld::game().countTap = 10;
  ball().OnTriggerEnter(*box);
  EXPECT_FALSE(PlayState::ins->isWin);
  PlayWorld::game().countTap = 11;
  // No start tap was made here, so the flag is raised by hand to show that victory lowers it.
  PlayState::ins->isRunNow = true;
  ball().OnTriggerEnter(*box);
  EXPECT_TRUE(PlayState::ins->isWin);
  EXPECT_FALSE(PlayState::ins->isRunNow);
  // Victory grants all three stars, though no star tap was made.
  EXPECT_EQ(PlayState::ins->iStar, 3);
  EXPECT_EQ(ball().vtWin.x, 40);
  EXPECT_EQ(ball().vtWin.y, 50);
  EXPECT_TRUE(ball().IsInvoking("ShakeEffWin"));
  // After victory, leaving the track neither kills the ball nor hides the piece.
  ball().motion.countCollider = 1;
  piece->SetTag("line");
  ball().OnTriggerExit(*box);
  ball().Die();
  EXPECT_FALSE(PlayState::ins->isDie);
  // Longer than the two seconds (120 frames) after which a piece left behind is normally switched
  // off.
  w_->Step(150);
  EXPECT_TRUE(piece->activeSelf());
}

TEST_F(BallSteps, LeavingOneOfTwoLinePiecesLivesOnAndLeavingBothDies) {
  GameObject* piece = w_->world().CreateObject("Piece");
  piece->SetTag("line");
  auto* box = piece->AddComponent<BoxCollider>();
  // Starts from zero, whatever the loaded track has added. Entering the same box twice then stands
  // for two overlapping pieces: the count goes to 2, the first exit leaves 1, the second 0.
  ball().motion.countCollider = 0;
  ball().OnTriggerEnter(*box);
  ball().OnTriggerEnter(*box);
  ball().OnTriggerExit(*box);
  EXPECT_FALSE(PlayState::ins->isDie);
  ball().OnTriggerExit(*box);
  EXPECT_TRUE(PlayState::ins->isDie);
  EXPECT_FALSE(PlayState::ins->isStartGame);
}

TEST_F(BallSteps, APieceLeftIsSwitchedOffTwoSecondsLater) {
  GameObject* piece = w_->world().CreateObject("Piece");
  auto* box = piece->AddComponent<BoxCollider>();
  ball().OnTriggerExit(*box);
  // 119 and then 121 frames lie on either side of two seconds, with a frame to spare for rounding.
  w_->Step(119);
  EXPECT_TRUE(piece->activeSelf());
  w_->Step(2);
  EXPECT_FALSE(piece->activeSelf());
}

// As a 32-bit float 0.53 is slightly too small, so 53 of 100 gives 52.999996 and is cut to 52,
// while 7 of 20 rounds back to a full 35. Zero nodes give 0 percent. Half diamonds are dropped: 53
// PERFECT pay 26.
TEST(EndScreenFigures, FollowTheThirtyTwoBitFloatRules) {
  struct Row {
    int per, gre, nodes, percent, diamonds;
  } rows[] = {{53, 0, 100, 52, 26}, {59, 0, 100, 58, 29}, {49, 0, 50, 98, 24},
              {7, 3, 20, 35, 4},    {0, 0, 30, 0, 0},     {0, 5, 0, 0, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(PlayState::PerfectPercent(r.per, r.nodes), r.percent) << r.per << "/" << r.nodes;
    EXPECT_EQ(PlayState::DiamondsWon(r.per, r.gre), r.diamonds) << r.per << "+" << r.gre;
  }
}

// The camera on its own: a ball, a follower, fixed frames.
class CameraSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformComponents();
    ballObject_ = world_.CreateObject("Ball");
    GameObject* cam = world_.CreateObject("Camera");
    cam->SetPosition({0, 0, -10});
    camera_ = cam->AddComponent<CameraFollow>();
    camera_->Character = ballObject_;
    game_ = world_.CreateObject("Game")->AddComponent<PlayState>();
    camera_->state = game_;
    game_->isRunNow = true;
  }
  Vec3 cam() const { return camera_->gameObject().position(); }
  World world_;
  GameObject* ballObject_ = nullptr;
  CameraFollow* camera_ = nullptr;
  PlayState* game_ = nullptr;
};

TEST_F(CameraSteps, CoversTwentyFiveTimesDtOfTheOffset) {
  ballObject_->SetPosition({10, 0, 0});
  world_.Step(0.02);
  // 25 x 0.02 s is 0.5, so half of the 10 units is covered in this frame.
  EXPECT_NEAR(cam().x, 5, 1e-4);
  EXPECT_NEAR(cam().y, 0, 1e-6);
  EXPECT_EQ(cam().z, -10);
}

TEST_F(CameraSteps, AZeroOffsetStaysPut) {
  ballObject_->SetPosition({0, 0, 3});
  world_.Step(0.02);
  EXPECT_EQ(cam(), (Vec3{0, 0, -10}));
}

TEST_F(CameraSteps, NeitherRollsNorFollowsWhileTheBallWaits) {
  game_->isRunNow = false;
  ballObject_->SetPosition({10, 0, 0});
  world_.Step(0.02);
  EXPECT_EQ(cam(), (Vec3{0, 0, -10}));
  EXPECT_EQ(camera_->angleCam, 0);
}

TEST_F(CameraSteps, RollsATenthOfADegreeAFrameAndStartsOverPast360) {
  int frames = 0;
  float last = 0;
  // The cap of 5000 ends the loop should the angle stop growing.
  while (camera_->angleCam <= 360 && frames < 5000) {
    world_.Step(1.0 / 60);
    last = camera_->angleCam;
    ++frames;
  }
  EXPECT_EQ(frames, 3600);
  // 3600 additions of 0.1 in floats end slightly above 360, so the next frame is the one that
  // resets the angle.
  EXPECT_GT(last, 360.0f);
  world_.Step(1.0 / 60);
  EXPECT_EQ(camera_->angleCam, 0);
}

TEST_F(CameraSteps, ShakeOfZeroRecordsTheCameraButNeverMovesIt) {
  // With the run off, following cannot move the camera, so a change could come only from the
  // shake.
  game_->isRunNow = false;
  camera_->gameObject().SetPosition({3, 4, -10});
  camera_->Shake(0, 0.1f);
  world_.Step(1.0 / 60);
  EXPECT_EQ(camera_->oldPos, (Vec3{3, 4, -10}));
  EXPECT_EQ(cam(), (Vec3{3, 4, -10}));
  // Nine frames in all make 0.15 s, past the 0.1 s the shake lasts.
  for (int i = 0; i < 8; ++i) world_.Step(1.0 / 60);
  EXPECT_FALSE(camera_->IsInvoking("DoShake"));
  EXPECT_EQ(cam(), (Vec3{3, 4, -10}));
}

TEST_F(CameraSteps, AShakeMovesTheCameraWithinItsAmountEachCall) {
  game_->isRunNow = false;
  camera_->Shake(5, 1);
  Vec3 before = cam();
  world_.Step(1.0 / 60);
  Vec3 after = cam();
  EXPECT_NE(after, before);
  EXPECT_LE(std::fabs(after.x - before.x), 5 * 2 + 1e-3);  // at most two calls a frame
  for (int i = 0; i < 70; ++i) world_.Step(1.0 / 60);
  EXPECT_FALSE(camera_->IsInvoking("DoShake"));
  // Once the shake has run out the camera must hold still; this does not require it to be back
  // where it began.
  const Vec3 stopped = cam();
  world_.Step(1.0 / 60);
  EXPECT_EQ(cam(), stopped);
}

}  // namespace
}  // namespace zb::play_test
