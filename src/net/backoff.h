#pragma once

#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

class DateTime;

namespace net {

struct HttpResponse;

// The longest wait a server's Retry-After is taken for: a longer one (or a
// date further off) waits this long, then the client asks again.
inline constexpr std::chrono::seconds kMaxRetryAfter{3600};

// The wait a server asks for in a Retry-After value (RFC 9110 §10.2.3), with
// its 503 or 429 answer: delay-seconds, or an HTTP-date read against `now`, at
// most kMaxRetryAfter. None for a value that cannot be read; zero for a date
// already past. Every client that asks a server again after such an answer
// waits at least this long.
[[nodiscard]] std::optional<std::chrono::milliseconds> retryAfterValue(QByteArrayView value, const DateTime& now);
// The same of an answer's Retry-After header; none without one.
[[nodiscard]] std::optional<std::chrono::milliseconds> retryAfter(const HttpResponse& response, const DateTime& now);

// Exponential back-off with full jitter: the n-th delay is drawn uniformly from
// [base·factorⁿ·(1−jitter), base·factorⁿ], capped at `maxMs`. The generator is
// seedable, so a test sees the same delays every run.
class Backoff final {
 public:
  struct Policy {
    int baseMs = 1000;
    int maxMs = 5 * 60 * 1000;
    double factor = 2.0;
    double jitter = 0.5;  // 0: no jitter
  };

  explicit Backoff(Policy policy, std::uint64_t seed = std::random_device{}());

  // The delay before the next attempt; each call counts one failure more.
  [[nodiscard]] int nextDelayMs();
  // After a success: the next failure starts at the base delay again.
  void reset() { _failures = 0; }
  [[nodiscard]] int failures() const { return _failures; }

 private:
  Policy _policy;
  std::mt19937_64 _random;
  int _failures = 0;
};

}  // namespace net
