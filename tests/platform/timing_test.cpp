// Routines, frame-time waits and delayed named calls, driven by hand-stepped frames.
#include <gtest/gtest.h>

#include <limits>

#include "platform/log.h"
#include "platform/world.h"

namespace zb {
namespace {

class Host : public Component {
  ZB_COMPONENT(Host)
 public:
  std::vector<int64_t> resumedAt;
  std::vector<int64_t> calls;
  Host() {
    RegisterMethod("Ping", [this] { calls.push_back(world().time().frameCount); });
    RegisterMethod("StopPing", [this] { CancelInvoke("Ping"); });
  }
  Routine FrameWaits(int count) {
    for (int i = 0; i < count; ++i) {
      co_await WaitFrameTime{};
      resumedAt.push_back(world().time().frameCount);
    }
  }
  Routine Seconds(double s) {
    co_await WaitForSeconds{s};
    resumedAt.push_back(world().time().frameCount);
  }
};

TEST(FrameTimeWaitTest, ResumesNextFrameOrTheOneAfterAsFramesVary) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(0.02);  // frame 1: the wait that begins now lasts 0.02 s
  host->StartRoutine(host->FrameWaits(4));
  // frame 2 (+0.01): 0.01 of 0.02 passed -> waits; frame 3 (+0.01): resumes; its wait is
  // 0.01 long -> frame 4 (+0.03) resumes; its wait 0.03 -> frame 5 (+0.01) waits,
  // frame 6 (+0.03) resumes; its wait 0.03 -> frame 7 (+0.03) resumes.
  for (double dt : {0.01, 0.01, 0.03, 0.01, 0.03, 0.03}) world.Step(dt);
  EXPECT_EQ(host->resumedAt, (std::vector<int64_t>{3, 4, 6, 7}));
}

TEST(FrameTimeWaitTest, ConstantFramesResumeEveryFrame) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(1.0 / 60);
  host->StartRoutine(host->FrameWaits(121));
  for (int i = 0; i < 121; ++i) world.Step(1.0 / 60);
  ASSERT_EQ(host->resumedAt.size(), 121u);
  EXPECT_EQ(host->resumedAt.front(), 2);
  EXPECT_EQ(host->resumedAt.back(), 122);
}

TEST(WaitForSecondsTest, ResumesAtTheFirstFrameThatReachesTheTime) {
  struct Case {
    double dt, wait;
    int64_t frame;
  } cases[] = {{0.1, 0.25, 4}, {1.0 / 60, 0.1, 7}, {0.05, 0.0, 2}};
  for (auto c : cases) {
    World world;
    auto* host = world.CreateObject("h")->AddComponent<Host>();
    world.Step(c.dt);
    host->StartRoutine(host->Seconds(c.wait));
    for (int i = 0; i < 20; ++i) world.Step(c.dt);
    ASSERT_EQ(host->resumedAt.size(), 1u) << c.wait;
    EXPECT_EQ(host->resumedAt[0], c.frame) << "dt " << c.dt << " wait " << c.wait;
  }
}

// Held timers neither wake nor fire during the hold, and go on after it as far from their
// moment as they were; what starts during the hold is not held.
TEST(HoldTimersTest, HeldRoutinesAndCallsComeLaterByTheHold) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(0.1);                          // frame 1, t 0.1
  host->StartRoutine(host->Seconds(0.25));  // due at 0.35
  host->Invoke("Ping", 0.3f);               // due at 0.4
  world.Step(0.1);                          // frame 2, t 0.2
  host->HoldTimers();
  host->StartRoutine(host->Seconds(0.05));      // not held: due at 0.25
  for (int i = 0; i < 5; ++i) world.Step(0.1);  // frames 3-7, t 0.7
  EXPECT_EQ(host->resumedAt, (std::vector<int64_t>{3}));
  EXPECT_TRUE(host->calls.empty());
  host->ReleaseTimers(0.5);  // the routine now due at 0.85, the call at 0.9
  world.Step(0.1);           // frame 8, t 0.8
  EXPECT_EQ(host->resumedAt.size(), 1u);
  world.Step(0.1);  // frame 9, t 0.9
  EXPECT_EQ(host->resumedAt, (std::vector<int64_t>{3, 9}));
  EXPECT_EQ(host->calls, (std::vector<int64_t>{9}));
}

TEST(FrameClockTest, LongFramesAreClampedToTheMaximumFrameTime) {
  World world;
  world.Step(5.0);
  EXPECT_FLOAT_EQ(world.time().deltaTime, 1.0f / 3.0f);
  EXPECT_DOUBLE_EQ(world.time().rawDelta, 5.0);
  world.SetMaxDeltaTime(0.1f);
  world.Step(0.5);
  EXPECT_FLOAT_EQ(world.time().deltaTime, 0.1f);
}

TEST(RoutineOwnershipTest, RoutinesEndWithTheirComponentOrItsObjectsDeactivation) {
  World world;
  GameObject* a = world.CreateObject("a");
  GameObject* b = world.CreateObject("b");
  auto* ha = a->AddComponent<Host>();
  auto* hb = b->AddComponent<Host>();
  world.Step(0.1);
  ha->StartRoutine(ha->FrameWaits(100));
  hb->StartRoutine(hb->FrameWaits(100));
  world.Step(0.1);
  world.Destroy(a);
  b->SetActive(false);
  world.Step(0.1);
  world.Step(0.1);
  EXPECT_EQ(hb->resumedAt, (std::vector<int64_t>{2}));
  LogCapture log;
  hb->StartRoutine(hb->FrameWaits(1));  // inactive object: refused with one line
  EXPECT_EQ(log.lines(), 1);
}

TEST(InvokeTest, OnceRepeatingAndCancelByName) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(0.1);              // frame 1, t = 0.1
  host->Invoke("Ping", 0.25f);  // due 0.35 -> frame 4 (t = 0.4)
  for (int i = 0; i < 5; ++i) world.Step(0.1);
  EXPECT_EQ(host->calls, (std::vector<int64_t>{4}));
  host->calls.clear();

  host->InvokeRepeating("Ping", 0, 0.2f);  // scheduled at t = 0.6: frames 7, 8, 10, 12...
  host->InvokeRepeating("Ping", 0.1f, 1);  // a second series of that name: frames 7, 17...
  host->Invoke("StopPing", 0.45f);         // t = 1.05 -> frame 11 cancels both series
  for (int i = 0; i < 10; ++i) world.Step(0.1);
  EXPECT_EQ(host->calls, (std::vector<int64_t>{7, 7, 8, 10}));
  EXPECT_FALSE(host->IsInvoking("Ping"));
}

TEST(InvokeTest, PeriodShorterThanAFrameFiresOncePerFrame) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(1.0 / 60);
  host->InvokeRepeating("Ping", 0, 0.01f);
  for (int i = 0; i < 10; ++i) world.Step(1.0 / 60);
  EXPECT_EQ(host->calls.size(), 10u);
}

TEST(InvokeTest, UnknownMethodLogsAndSchedulesNothing) {
  World world;
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  LogCapture log;
  host->Invoke("Nope", 0);
  EXPECT_EQ(log.lines(), 1);
  EXPECT_TRUE(log.Contains("Nope"));
  EXPECT_FALSE(host->IsInvoking("Nope"));
}

// A loop at rest steps straight to the world's next due moment: each wait and delayed call
// is met by the very step that reaches it, and what is cancelled or over no longer counts.
TEST(NextDueTimeTest, StepsToTheNextDueMomentMeetEveryWaitAndCall) {
  World world;
  world.SetMaxDeltaTime(10);  // steps as long as the waits, unclamped
  auto* host = world.CreateObject("h")->AddComponent<Host>();
  world.Step(0.1);
  EXPECT_EQ(world.NextDueTime(), std::numeric_limits<double>::infinity());
  host->StartRoutine(host->Seconds(0.7));   // due at 0.8
  host->InvokeRepeating("Ping", 1.5, 1.0);  // due at 1.6, 2.6, ...
  host->Invoke("StopPing", 2.0);            // due at 2.1: the repeating call ends
  std::vector<double> dues;
  for (int step = 0; step < 5 && world.NextDueTime() < 100; ++step) {
    dues.push_back(world.NextDueTime());
    world.Step(world.NextDueTime() - world.time().time);
  }
  ASSERT_EQ(dues.size(), 3u);
  EXPECT_NEAR(dues[0], 0.8, 1e-6);
  EXPECT_NEAR(dues[1], 1.6, 1e-6);
  EXPECT_NEAR(dues[2], 2.1, 1e-6);
  EXPECT_EQ(host->resumedAt, (std::vector<int64_t>{2}));
  EXPECT_EQ(host->calls, (std::vector<int64_t>{3}));
  EXPECT_EQ(world.NextDueTime(), std::numeric_limits<double>::infinity());
}

TEST(ScriptedInputTest, FramesTimesAndBadLines) {
  std::string error;
  auto script = ScriptedInput::FromText(
      "frame 2 tap\nat 0.05 z\n# comment\nframe 4 e\nframe 5 arrowup\n"
      "frame 6 arrowdown\n",
      "t", error);
  ASSERT_TRUE(script) << error;
  World world;
  world.SetInputSource(&*script);
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) {
    world.Step(1.0 / 60);
    const Input& in = world.input();
    if (in.GetMouseButtonDown(0)) seen.push_back("tap@" + std::to_string(i + 1));
    if (in.GetKeyDown(Key::Z)) seen.push_back("z@" + std::to_string(i + 1));
    if (in.GetKeyDown(Key::E)) seen.push_back("e@" + std::to_string(i + 1));
    if (in.GetKeyDown(Key::Up)) seen.push_back("up@" + std::to_string(i + 1));
    if (in.GetKeyDown(Key::Down)) seen.push_back("down@" + std::to_string(i + 1));
    if (in.TapDown() != in.GetMouseButtonDown(0)) seen.push_back("space?");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"tap@2", "z@3", "e@4", "up@5", "down@6"}));
  for (const char* bad : {"frame x tap", "soon tap", "frame 1 jump", "frame 1 down 3"}) {
    EXPECT_FALSE(ScriptedInput::FromText(bad, "s.txt", error)) << bad;
    EXPECT_NE(error.find("s.txt:1:"), std::string::npos) << error;
  }
}

// A dropped file reaches the game for one frame only, by its whole path (spaces and all, the
// comment cut off); a drop without a file is a bad line.
TEST(ScriptedInputTest, DroppedFilesLastOneFrameAndKeepTheirWholePath) {
  std::string error;
  auto script = ScriptedInput::FromText(
      "frame 2 drop /tmp/my songs/a b.ogg   # the song\nframe 2 drop /tmp/c.wav\n", "d", error);
  ASSERT_TRUE(script) << error;
  World world;
  world.SetInputSource(&*script);
  std::vector<std::vector<std::string>> perFrame;
  for (int i = 0; i < 3; ++i) {
    world.Step(1.0 / 60);
    perFrame.push_back(world.input().droppedFiles());
  }
  using Files = std::vector<std::string>;
  EXPECT_EQ(perFrame, (std::vector<Files>{{}, {"/tmp/my songs/a b.ogg", "/tmp/c.wav"}, {}}));
  EXPECT_FALSE(ScriptedInput::FromText("frame 1 drop   # nothing\n", "s.txt", error));
  EXPECT_NE(error.find("s.txt:1: 'drop' needs a file"), std::string::npos) << error;
}

// A run that draws only its last frame asks before each frame whether it will quit: the answer
// must match what sampling that frame then does, for quits by frame, by time, and held back
// behind an earlier event that is not due yet.
TEST(ScriptedInputTest, QuitIsKnownBeforeTheFrameThatQuits) {
  struct Case {
    const char* script;
    int64_t quitFrame;
  };
  const Case cases[] = {
      {"frame 5 quit\n", 5},
      {"at 0.1 quit\n", 6},  // 6/60 s is the first frame end at or after 0.1 s
      {"frame 9 tap\nframe 3 quit\n", 9},
      {"frame 1 quit\n", 1},
  };
  constexpr double kDt = 1.0 / 60;
  for (const Case& c : cases) {
    std::string error;
    auto script = ScriptedInput::FromText(c.script, "q.txt", error);
    ASSERT_TRUE(script) << error;
    World world;
    world.SetInputSource(&*script);
    int64_t quitAt = 0;
    for (int i = 0; i < 20 && !script->QuitRequested(); ++i) {
      const bool predicted = script->QuitDueBy(world.time().frameCount + 1,
                                               world.time().time + static_cast<float>(kDt));
      world.Step(kDt);
      EXPECT_EQ(predicted, script->QuitRequested()) << c.script << " frame " << i + 1;
      if (script->QuitRequested()) quitAt = world.time().frameCount;
    }
    EXPECT_EQ(quitAt, c.quitFrame) << c.script;
  }
}

}  // namespace
}  // namespace zb
