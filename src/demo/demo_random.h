#pragma once

#include <QtGlobal>

// The demo records' number source: SplitMix64, written out so that the same
// seed gives the same values on every machine and library (a <random>
// distribution may differ between standard libraries). A draw is the top 53
// bits of the next output scaled into [0, 1).
class DemoRandom final {
 public:
  explicit DemoRandom(quint64 seed) : _state(seed) {}

  [[nodiscard]] quint64 nextRaw() {
    _state += 0x9E3779B97F4A7C15ULL;
    quint64 z = _state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  [[nodiscard]] double nextDouble() { return double(nextRaw() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  quint64 _state;
};
