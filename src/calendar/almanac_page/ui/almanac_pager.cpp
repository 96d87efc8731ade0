#include "calendar/almanac_page/ui/almanac_pager.h"

#include <QChildEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

AlmanacPager::AlmanacPager(QWidget* parent) : QWidget(parent) {
  _animation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
  connect(&_animation, &QVariantAnimation::finished, this, &AlmanacPager::finishMovement);
  _wheelIdle.setSingleShot(true);
  _wheelIdle.setInterval(140);
  connect(&_wheelIdle, &QTimer::timeout, this, [this] {
    _wheelActive = false;
    settle(0);
  });
}

void AlmanacPager::setPages(QWidget* previous, QWidget* current, QWidget* next) {
  const std::array<QWidget*, 3> pages = {previous, current, next};
  for (auto& old : _pages) {
    if (old && std::find(pages.begin(), pages.end(), old.data()) == pages.end()) old->hide();
  }
  for (size_t i = 0; i < 3; ++i) {
    _pages[i] = pages[i];
    if (!pages[i]) continue;
    if (pages[i]->parentWidget() != this) pages[i]->setParent(this);
    watch(pages[i]);
    pages[i]->show();
  }
  placePages();
}

void AlmanacPager::watch(QWidget* w) {
  w->installEventFilter(this);
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

void AlmanacPager::resizeEvent(QResizeEvent*) { placePages(); }

void AlmanacPager::placePages() {
  for (size_t i = 0; i < 3; ++i) {
    if (!_pages[i]) continue;
    _pages[i]->setGeometry(int(std::lround((double(i) - _position) * width())), 0, width(), height());
  }
}

void AlmanacPager::setPosition(double position) {
  _position = std::clamp(position, 0.0, 2.0);
  const int index = int(std::lround(_position));
  if (index != _index) {
    _index = index;
    Q_EMIT pageChanged(index);
  }
  placePages();
}

void AlmanacPager::jumpTo(int index) {
  _animation.stop();
  _position = index;
  _index = index;
  placePages();
}

void AlmanacPager::animateTo(int index, int durationMs) {
  _animation.stop();
  if (!_dragging) Q_EMIT scrollStarted();
  _animation.setDuration(std::max(1, durationMs));
  _animation.setStartValue(_position);
  _animation.setEndValue(double(index));
  _animation.start();
}

void AlmanacPager::finishMovement() {
  setPosition(std::round(_position));
  Q_EMIT scrollEnded(_index);
}

void AlmanacPager::settle(double velocity) {
  // A fling or more than a quarter of a page moves on; anything less springs back.
  const double moved = _position - _pressPosition;
  int target = int(std::lround(_pressPosition));
  if (velocity < -500 || moved > 0.28) target += 1;
  if (velocity > 500 || moved < -0.28) target -= 1;
  target = std::clamp(target, 0, 2);
  animateTo(target, 260);
}

void AlmanacPager::wheelEvent(QWheelEvent* e) {
  const QPoint delta = e->pixelDelta().isNull() ? e->angleDelta() / 4 : e->pixelDelta();
  if (std::abs(delta.x()) <= std::abs(delta.y()) || width() <= 0) return e->ignore();
  e->accept();
  if (!_wheelActive) {
    _animation.stop();
    _wheelActive = true;
    _pressPosition = std::round(_position);
    Q_EMIT scrollStarted();
  }
  setPosition(_position - double(delta.x()) / width());
  Q_EMIT scrollUpdated();
  _wheelIdle.start();
}

bool AlmanacPager::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
      break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || _animation.state() == QAbstractAnimation::Running) break;
      _pressed = true;
      _dragging = false;
      _pressPos = e->globalPosition();
      _pressPosition = _position;
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!_pressed || !(e->buttons() & Qt::LeftButton) || width() <= 0) break;
      const QPointF d = e->globalPosition() - _pressPos;
      if (!_dragging) {
        if (std::abs(d.x()) < 10 || std::abs(d.x()) < std::abs(d.y())) break;
        _dragging = true;
        _lastX = e->globalPosition().x();
        _lastMoveMs = QDateTime::currentMSecsSinceEpoch();
        _velocity = 0;
        Q_EMIT scrollStarted();
      }
      const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
      if (nowMs > _lastMoveMs) _velocity = (e->globalPosition().x() - _lastX) * 1000.0 / double(nowMs - _lastMoveMs);
      _lastX = e->globalPosition().x();
      _lastMoveMs = nowMs;
      setPosition(_pressPosition - d.x() / width());
      Q_EMIT scrollUpdated();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const bool wasDragging = _dragging;
      _pressed = false;
      _dragging = false;
      if (!wasDragging) break;
      settle(_velocity);
      return true;  // a drag is no tap on the page below
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
