#include "net/backoff.h"

#include "net/http_client.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Retry-After as delay-seconds or an HTTP date, capped; what cannot be read asks nothing.
TEST(Backoff, RetryAfterTable) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const DateTime now = DateTime::utc(2026, 3, 18, 9, 0, 0);
  const QList<std::pair<QByteArray, std::optional<milliseconds>>> cases{
      {"60", seconds(60)},
      {" 5 ", seconds(5)},
      {"0", seconds(0)},
      {"7200", seconds(3600)},
      {"99999999999", seconds(3600)},
      {"Wed, 18 Mar 2026 09:00:10 GMT", seconds(10)},
      {"Wednesday, 18-Mar-26 09:00:04 GMT", seconds(4)},
      {"Wed Mar 18 09:00:02 2026", seconds(2)},
      {"Wed, 18 Mar 2026 08:59:00 GMT", seconds(0)},
      {"Thu, 19 Mar 2026 09:00:00 GMT", seconds(3600)},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, wait] : cases) EXPECT_EQ(net::retryAfterValue(value, now), wait) << value.constData();
  net::HttpResponse busy;
  busy.status = 503;
  EXPECT_FALSE(net::retryAfter(busy, now));
  busy.headers.append(net::HttpHeader{"retry-after", "30"});
  EXPECT_EQ(net::retryAfter(busy, now), seconds(30));
}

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
