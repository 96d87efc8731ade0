#include "common/ui/ov_row_fades.h"

#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>

namespace {
quint64 fadeKey(qint64 row, int channel) { return (quint64(row) << 3) ^ quint64(channel & 7); }
}  // namespace

OvRowFades::OvRowFades(QWidget* view, int durationMs, std::function<bool()> animate, std::function<qint64()> now)
    : QObject(view), _view(view), _durationMs(durationMs), _animate(std::move(animate)), _now(std::move(now)) {
  if (!_now) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    _now = [clock] { return clock->elapsed(); };
  }
  _frames.setInterval(16);
  connect(&_frames, &QTimer::timeout, this, [this] {
    // A hidden view paints nothing: its rows take their states when it shows again.
    if (_moving > 0 && _view->isVisible()) {
      _view->update();
      return;
    }
    _moving = 0;
    _frames.stop();
  });
}

double OvRowFades::valueOf(const Fade& fade, qint64 now) const {
  const qint64 elapsed = now - fade.start;
  if (_durationMs <= 0 || elapsed >= _durationMs) return fade.to;
  return fade.from + (fade.to - fade.from) * std::max<qint64>(elapsed, 0) / _durationMs;
}

void OvRowFades::beginFrame() {
  _drawing.clear();
  _movingNow = 0;
}

double OvRowFades::follow(qint64 row, int channel, bool on) {
  _drawing.insert(row);
  const double target = on ? 1 : 0;
  const qint64 now = _now();
  const quint64 key = fadeKey(row, channel);
  auto it = _fades.find(key);
  // A row the last frame did not draw shows its state as it is.
  const bool moves = _drawn.contains(row) && (!_animate || _animate());
  if (it == _fades.end()) {
    if (target == 0) return 0;
    it = _fades.insert(key, Fade{moves ? 0.0 : target, target, now});
  } else if (it->to != target) {
    const double shown = valueOf(*it, now);
    *it = moves ? Fade{shown, target, now} : Fade{target, target, now};
  } else if (!moves && valueOf(*it, now) != target) {
    *it = Fade{target, target, now};
  }
  const double value = valueOf(*it, now);
  if (value != it->to) {
    ++_movingNow;
  } else if (value == 0) {
    _fades.erase(it);
  }
  return value;
}

void OvRowFades::endFrame() {
  std::swap(_drawn, _drawing);
  _moving = _movingNow;
  if (_moving > 0 && !_frames.isActive()) _frames.start();
}
