#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest gap between two ticks of a 5 ms timer while it runs: how long
// the event loop was held at most.
class TurnWatch {
 public:
  TurnWatch() {
    _clock.start();
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] { _worst = std::max(_worst, _clock.restart()); });
    _timer.start();
  }
  [[nodiscard]] double worstMs() const { return double(_worst); }

 private:
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _worst = 0;
};
