#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

// The longest gap between two ticks of a 5 ms timer while it runs: how long
// the event loop was held at most. With ORUVELIA_BENCH_SLOW_MS set, each gap
// of at least that many ms is printed to stderr with the monotonic time it
// ended at (as `perf record -k CLOCK_MONOTONIC` stamps its samples), to find
// the turn in a profile.
class TurnWatch {
 public:
  TurnWatch() : _slowMs(qEnvironmentVariableIntValue("ORUVELIA_BENCH_SLOW_MS")) {
    _clock.start();
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const qint64 gap = _clock.restart();
      _worst = std::max(_worst, gap);
      if (_slowMs > 0 && gap >= _slowMs) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "[TurnWatch] %lld ms ending at %.6f s\n", static_cast<long long>(gap),
                     double(now.tv_sec) + double(now.tv_nsec) / 1e9);
      }
    });
    _timer.start();
  }
  [[nodiscard]] double worstMs() const { return double(_worst); }

 private:
  int _slowMs = 0;
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _worst = 0;
};
