#include "common/ui/release_velocity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Move {
  double position;
  qint64 ms;
};

// Pointer paths (the first point is the press) and the speed at their release.
TEST(ReleaseVelocity, TheSpeedOfTheLastTenthOfASecondBeforeTheRelease) {
  struct Case {
    const char* name;
    std::vector<Move> path;
    Move release;
    double expected;
  };
  const Case cases[] = {
      {"a quick push let go at once", {{0, 1000}, {-20, 1005}, {-40, 1010}}, {-40, 1010}, -4000},
      {"a quick push, a rest, then let go", {{0, 1000}, {-20, 1005}, {-40, 1010}}, {-40, 1310}, 0},
      {"a rest just short of the window", {{0, 1000}, {-40, 1010}}, {-40, 1100}, -40.0 * 1000 / 100},
      {"a slow drag, then a flick before the release",
       {{0, 1000}, {10, 1200}, {20, 1400}, {20, 1450}, {80, 1490}},
       {80, 1500},
       60.0 * 1000 / 100},
      {"the release moves on from the last move", {{0, 1000}, {0, 1450}}, {50, 1500}, 50.0 * 1000 / 50},
      {"a press let go at once", {{0, 1000}}, {0, 1000}, 0},
      {"a long steady drag", {{0, 0}, {100, 100}, {200, 200}, {300, 300}, {400, 400}}, {450, 450}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseVelocity v;
    v.start(c.path.front().position, c.path.front().ms);
    for (size_t i = 1; i < c.path.size(); ++i) v.move(c.path[i].position, c.path[i].ms);
    EXPECT_DOUBLE_EQ(v.at(c.release.position, c.release.ms), c.expected);
  }
}

// Many quick moves (a fast mouse) keep the newest ones: the speed stays that of the hand.
TEST(ReleaseVelocity, AFastMouseKeepsItsNewestMoves) {
  ReleaseVelocity v;
  v.start(0, 0);
  for (int ms = 1; ms <= 200; ++ms) v.move(ms * 2.0, ms);  // 2000 px/s, a move each millisecond
  EXPECT_NEAR(v.at(400, 200), 2000, 1);
  EXPECT_NEAR(v.at(402, 201), 2000, 1);
  // A new drag forgets the last one.
  v.start(0, 1000);
  EXPECT_DOUBLE_EQ(v.at(0, 1001), 0);
}

}  // namespace
