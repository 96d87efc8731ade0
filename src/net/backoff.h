#pragma once

#include <cstdint>
#include <random>

namespace net {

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
