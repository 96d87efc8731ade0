#include "common/ui/ov_pager.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

OvPager::OvPager(QWidget* parent) : QWidget(parent) {
  _animation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
  connect(&_animation, &QVariantAnimation::finished, this, &OvPager::finishMovement);
  _wheelIdle.setSingleShot(true);
  _wheelIdle.setInterval(140);
  connect(&_wheelIdle, &QTimer::timeout, this, [this] {
    settle(0);
    _wheelActive = false;
  });
}

void OvPager::setPages(const QList<QWidget*>& pages) {
  for (auto& old : _pages)
    if (old && !pages.contains(old.data())) old->hide();
  _pages.clear();
  for (QWidget* page : pages) {
    _pages.append(page);
    if (!page) continue;
    if (page->parentWidget() != this) page->setParent(this);
    watch(page);
  }
  _position = std::clamp(_position, 0.0, lastPosition());
  _index = int(std::lround(_position));
  placePages();
}

void OvPager::watch(QWidget* w) {
  w->installEventFilter(this);
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

void OvPager::resizeEvent(QResizeEvent*) { placePages(); }

void OvPager::placePages() {
  for (qsizetype i = 0; i < _pages.size(); ++i) {
    QWidget* page = _pages[i];
    if (!page) continue;
    const QRect geometry(int(std::lround((double(i) - _position) * width())), 0, width(), height());
    page->setGeometry(geometry);
    // Pages out of view are hidden: they paint nothing and take no focus.
    page->setVisible(geometry.intersects(rect()) || width() == 0);
  }
}

void OvPager::setPosition(double position) {
  _position = std::clamp(position, 0.0, lastPosition());
  const int index = int(std::lround(_position));
  if (index != _index) {
    _index = index;
    Q_EMIT pageChanged(index);
  }
  placePages();
  Q_EMIT positionChanged(_position);
}

void OvPager::jumpTo(int index) { jumpToPosition(index); }

void OvPager::jumpToPosition(double position) {
  _animation.stop();
  // Before its pages come the pager keeps the position it is to show them at.
  _position = _pages.isEmpty() ? std::max(position, 0.0) : std::clamp(position, 0.0, lastPosition());
  _index = int(std::lround(_position));
  placePages();
}

void OvPager::animateTo(int index, int durationMs) {
  _animation.stop();
  if (!_dragging) Q_EMIT scrollStarted();
  _animation.setDuration(std::max(1, durationMs));
  _animation.setStartValue(_position);
  _animation.setEndValue(std::clamp(double(index), 0.0, lastPosition()));
  _animation.start();
}

void OvPager::finishMovement() {
  setPosition(std::round(_position));
  Q_EMIT scrollEnded(_index);
}

void OvPager::settle(double velocity) {
  // A fling or more than a quarter of a page moves on; anything less springs back.
  const double moved = _position - _pressPosition;
  int target = int(std::lround(_pressPosition));
  if (velocity < -500 || moved > 0.28) target += 1;
  if (velocity > 500 || moved < -0.28) target -= 1;
  target = std::clamp(target, 0, int(lastPosition()));
  animateTo(target, 260);
}

void OvPager::wheelEvent(QWheelEvent* e) {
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

bool OvPager::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
      break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || _animation.state() == QAbstractAnimation::Running) break;
      // A press in a text field selects text: it never starts a swipe.
      auto* w = qobject_cast<QWidget*>(watched);
      _pressed = !(w && w->testAttribute(Qt::WA_InputMethodEnabled));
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
        _velocity.start(e->globalPosition().x(), qint64(e->timestamp()));
        Q_EMIT scrollStarted();
      }
      _velocity.move(e->globalPosition().x(), qint64(e->timestamp()));
      setPosition(_pressPosition - d.x() / width());
      Q_EMIT scrollUpdated();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const bool wasDragging = _dragging;
      _pressed = false;
      if (!wasDragging) break;
      auto* e = static_cast<QMouseEvent*>(event);
      settle(_velocity.at(e->globalPosition().x(), qint64(e->timestamp())));
      _dragging = false;
      return true;  // a drag is no tap on the page below
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
