#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>

// Where every "now" of an engine comes from; tests set it.
class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since 1970-01-01T00:00:00Z.
  [[nodiscard]] virtual qint64 nowMicros() const = 0;
  [[nodiscard]] qint64 nowMillis() const { return nowMicros() / 1000; }
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] qint64 nowMicros() const override;
};

// A clock that stands still until told otherwise.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(qint64 micros = 0) : _micros(micros) {}
  [[nodiscard]] qint64 nowMicros() const override { return _micros.load(); }
  void setMicros(qint64 micros) { _micros = micros; }
  void setMillis(qint64 millis) { _micros = millis * 1000; }
  void advanceMillis(qint64 millis) { _micros += millis * 1000; }

 private:
  std::atomic<qint64> _micros;
};

// A clock that starts at a set moment and runs with real time from there (timers
// and the clock then agree).
class RunningClock final : public Clock {
 public:
  explicit RunningClock(qint64 startMicros) : _start(startMicros) { _elapsed.start(); }
  [[nodiscard]] qint64 nowMicros() const override { return _start + _elapsed.nsecsElapsed() / 1000; }

 private:
  qint64 _start;
  QElapsedTimer _elapsed;
};
