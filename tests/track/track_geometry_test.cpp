// The built track through real trigger contacts: a ball-sized moving trigger run along the
// map as the ball runs in play (taps turn it before it moves, jumps as the ball's jump
// routine counts) stays on the "line" pieces when it turns or jumps within 45 units of each
// node, and falls off when it does not turn or jump.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/collider.h"
#include "platform/physics/physics_system.h"
#include "track_fixture.h"

namespace zb::track_test {
namespace {

constexpr float kBallSize = 30;

struct Tap {
  long move;  // the tap comes just before the ball's move with this index (from 0)
  int turn;   // +45, -45 or 0
  bool jump;
};

// Runs like the ball: a tap turns it (or starts the jump) before this frame's move; it is
// on the track while inside a "line" piece, or in the air.
class ProbeBall : public Component {
  ZB_COMPONENT(ProbeBall)
 public:
  float speed = 0;
  std::vector<Tap> taps;
  GameObject* endPiece = nullptr;

  size_t next = 0;
  long moves = 0;
  double travelled = 0;
  int heading = 0;
  int countCollider = 0;
  bool dead = false, won = false;
  Vec3 deathPos{};
  int frame = 0;

  void Update() override {
    if (dead || won) return;
    if (frame++ == 0) return;  // one frame for the contacts at the start to begin
    const double step = speed * deltaTime();
    if (next < taps.size()) {
      const Tap& t = taps[next];
      if (moves >= t.move) {
        heading += t.turn;
        gameObject().SetEulerAngles({0, 0, static_cast<float>(heading)});
        if (t.jump) StartRoutine(Jump());
        ++next;
      }
    }
    gameObject().Translate({0, static_cast<float>(step), 0});
    travelled += step;
    ++moves;
  }
  void OnTriggerEnter(Collider& other) override {
    if (other.gameObject().CompareTag("line"))
      ++countCollider;
    else if (&other.gameObject() == endPiece)
      won = true;
  }
  void OnTriggerExit(Collider& other) override {
    if (!other.gameObject().CompareTag("line")) return;
    if (--countCollider <= 0) Die();
  }

 private:
  void Die() {
    if (dead || won) return;
    dead = true;
    deathPos = gameObject().position();
  }
  // The ball's jump: in the air from the second rising step to the tenth falling one.
  Routine Jump() {
    co_await WaitFrameTime{};
    for (int i = 0; i < 10; ++i) {
      if (i == 1) ++countCollider;
      if (i < 9)
        co_await WaitFrameTime{};
      else
        co_await WaitForSeconds{0.05};
    }
    co_await WaitForSeconds{1.3 * deltaTime()};
    for (int i = 0; i < 10; ++i) {
      if (i == 9 && --countCollider <= 0) Die();
      if (i < 9) co_await WaitForSeconds{1.3 * deltaTime()};
    }
  }
};

// A map of corners at headings from -45 to 90, a jump and two narrow sections.
constexpr const char* kLevel = "0112212321121";
const std::set<int> kNarrowAfterTap = {4, 10};  // narrow straights: headings 0 and 45
constexpr int kGapFrames = 45;

struct Built {
  std::vector<Vec3> nodes;
  std::vector<double> arc;  // travelled distance at each node
  double endArc = 0;
  GameObject* endPiece = nullptr;
};

class TrackGeometry : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    w_ = std::make_unique<TrackWorld>(std::vector<Level>{{1, GetParam(), kLevel}}, 30, &physics_);
    w_->Open(1);
    const size_t n = std::string(kLevel).size();
    for (size_t i = 0; i < n; ++i) {
      w_->Tap();
      if (kNarrowAfterTap.count(static_cast<int>(i))) {
        w_->Step(10);
        w_->Press(false, true, false);
        w_->Step(kGapFrames - 12);
      } else {
        w_->Step(kGapFrames - 1);
      }
    }
    w_->Press(false, false, true);
    w_->Step();
    // Play uncovers the pieces ahead of the ball; here the whole track is uncovered at once.
    for (GameObject* folder : {&w_->conner(), &w_->line()})
      for (int i = 0; i < folder->childCount(); ++i) folder->GetChild(i)->SetActive(true);
    w_->world().Step(TrackWorld::kDt);

    Vec3 at{};
    double arc = 0;
    for (int i = 0; i < w_->conner().childCount(); ++i) {
      Vec3 p = w_->conner().GetChild(i)->position();
      p.z = 0;
      arc += Distance(at, p);
      built_.nodes.push_back(p);
      built_.arc.push_back(arc);
      at = p;
    }
    for (int i = 1; i < w_->line().childCount(); ++i)
      if (w_->line().GetChild(i)->CompareTag("lineout")) built_.endPiece = w_->line().GetChild(i);
    ASSERT_NE(built_.endPiece, nullptr);
    Vec3 end = built_.endPiece->position();
    end.z = 0;
    built_.endArc = arc + Distance(at, end);
    ASSERT_EQ(built_.nodes.size(), std::string(kLevel).size() - 1);
  }

  // Taps at each node shifted by deviation(node) units of travel, rounded outwards to whole
  // frames (an early tap is at least that early, a late one at least that late); the node
  // `skip` gets no tap, nor does any after it.
  std::vector<Tap> Taps(const std::function<double(int)>& deviation, int skip = -1) const {
    const double step = GetParam() * static_cast<double>(static_cast<float>(TrackWorld::kDt));
    std::vector<Tap> taps;
    for (size_t i = 0; i < built_.nodes.size(); ++i) {
      if (static_cast<int>(i) == skip) break;
      const double d = deviation(static_cast<int>(i));
      const long onTime = std::lround(built_.arc[i] / step);
      const long shift = static_cast<long>(std::ceil(std::abs(d) / step - 1e-9));
      char c = kLevel[i + 1];
      taps.push_back({d < 0 ? onTime - shift : onTime + shift,
                      c == '1'   ? 45
                      : c == '2' ? -45
                                 : 0,
                      c == '3'});
    }
    return taps;
  }

  // Runs a fresh ball along the taps until it wins, dies or runs past the end.
  ProbeBall& Run(std::vector<Tap> taps) {
    if (ball_) w_->world().Destroy(ball_);
    w_->world().Step(TrackWorld::kDt);
    ball_ = w_->world().CreateObject("Ball");
    auto* box = ball_->AddComponent<BoxCollider>();
    box->size = {kBallSize, kBallSize};
    box->moving = true;
    auto* probe = ball_->AddComponent<ProbeBall>();
    probe->speed = GetParam();
    probe->taps = std::move(taps);
    probe->endPiece = built_.endPiece;
    const double limit = built_.endArc + 400;
    while (!probe->dead && !probe->won && probe->travelled < limit)
      w_->world().Step(TrackWorld::kDt);
    return *probe;
  }

  std::string Where(const ProbeBall& p) const {
    return "died at (" + std::to_string(p.deathPos.x) + ", " + std::to_string(p.deathPos.y) +
           ") after " + std::to_string(p.travelled) + " units, tap " + std::to_string(p.next);
  }

  PhysicsSystem physics_;
  std::unique_ptr<TrackWorld> w_;
  Built built_;
  GameObject* ball_ = nullptr;
};

TEST_P(TrackGeometry, IdealPathReachesTheEnd) {
  ProbeBall& p = Run(Taps([](int) { return 0.0; }));
  EXPECT_TRUE(p.won) << Where(p);
}

TEST_P(TrackGeometry, EveryTapEarlyOrLateBy45ReachesTheEnd) {
  for (double d : {-45.0, 45.0}) {
    ProbeBall& p = Run(Taps([&](int) { return d; }));
    EXPECT_TRUE(p.won) << "deviation " << d << ": " << Where(p);
  }
}

TEST_P(TrackGeometry, OneTapEarlyOrLateBy45AtAnyNodeReachesTheEnd) {
  for (size_t node = 0; node < built_.nodes.size(); ++node) {
    for (double d : {-45.0, 45.0}) {
      ProbeBall& p = Run(Taps([&](int i) { return i == static_cast<int>(node) ? d : 0.0; }));
      EXPECT_TRUE(p.won) << "node " << node << " (" << kLevel[node + 1] << ") deviation " << d
                         << ": " << Where(p);
    }
  }
}

TEST_P(TrackGeometry, NoTapAtANodeLeavesTheTrackWithinAStraightsWidth) {
  const double step = GetParam() / 60.0;
  for (size_t node = 0; node < built_.nodes.size(); ++node) {
    ProbeBall& p = Run(Taps([](int) { return 0.0; }, static_cast<int>(node)));
    ASSERT_TRUE(p.dead) << "node " << node;
    Vec3 death = p.deathPos;
    death.z = 0;
    const double past = Distance(death, built_.nodes[node]);
    // Off a corner about 143 units on; into a jump's gap about 95 on, before the far side.
    const double limit = kLevel[node + 1] == '3' ? 160 - kBallSize / 2 : 160 + step;
    EXPECT_LE(past, limit) << "node " << node << " (" << kLevel[node + 1] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, TrackGeometry, ::testing::Values(400.0f, 600.0f, 800.0f),
                         [](const auto& tc) { return std::to_string(int(tc.param)); });

}  // namespace
}  // namespace zb::track_test
