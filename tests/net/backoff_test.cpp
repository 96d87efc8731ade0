#include "net/backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Backoff, DelaysGrowWithinTheirBoundsUpToTheCap) {
  net::Backoff backoff({.baseMs = 1000, .maxMs = 30000, .factor = 2.0, .jitter = 0.5}, 42);
  const int ceilings[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
  for (int ceiling : ceilings) {
    const int delay = backoff.nextDelayMs();
    EXPECT_LE(delay, ceiling);
    EXPECT_GE(delay, ceiling / 2);
  }
  EXPECT_EQ(backoff.failures(), 8);
  backoff.reset();
  EXPECT_LE(backoff.nextDelayMs(), 1000);
}

TEST(Backoff, TheSameSeedGivesTheSameDelays) {
  const auto run = [](std::uint64_t seed) {
    net::Backoff backoff({}, seed);
    std::vector<int> delays;
    for (int i = 0; i < 10; ++i) delays.push_back(backoff.nextDelayMs());
    return delays;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(Backoff, NoJitterIsExact) {
  net::Backoff backoff({.baseMs = 100, .maxMs = 1000, .factor = 3.0, .jitter = 0.0}, 1);
  EXPECT_EQ(backoff.nextDelayMs(), 100);
  EXPECT_EQ(backoff.nextDelayMs(), 300);
  EXPECT_EQ(backoff.nextDelayMs(), 900);
  EXPECT_EQ(backoff.nextDelayMs(), 1000);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(backoff.nextDelayMs(), 1000);  // no overflow after many failures
}

}  // namespace
