#include "common/ui/ov_pull_refresh.h"

#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

using colorops::at;

namespace {

constexpr double kIndicatorSize = 36;
constexpr int kRestMs = 200;

}  // namespace

OvPullRefresh::OvPullRefresh(Engine& engine, QWidget* host) : OvWidget(engine, host) {
  setObjectName(QStringLiteral("ov_pull_refresh"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  host->installEventFilter(this);
  setGeometry(host->rect());
  _rest.setSingleShot(true);
  _rest.setInterval(kRestMs);
  connect(&_rest, &QTimer::timeout, this, &OvPullRefresh::release);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _angle = (_angle + 30) % 360;
    update();
  });
  hide();
}

void OvPullRefresh::watch(QAbstractScrollArea* list) { list->viewport()->installEventFilter(this); }

bool OvPullRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A wheel that reached the host was taken by no list in it.
    if (event->type() == QEvent::Wheel) return wheel(static_cast<QWheelEvent*>(event), true);
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  // A watched list's viewport: the list scrolls unless it sits at its top.
  auto* list = qobject_cast<QAbstractScrollArea*>(watched->parent());
  const bool atTop = !list || list->verticalScrollBar()->value() <= list->verticalScrollBar()->minimum();
  return wheel(static_cast<QWheelEvent*>(event), atTop);
}

bool OvPullRefresh::wheel(QWheelEvent* event, bool listAtTop) {
  if (!active()) return false;
  const QPoint d = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  if (std::abs(d.x()) > std::abs(d.y())) return false;
  // Scrolling up pulls only from the top; scrolling down takes back a pull under way.
  const bool pulling = _gesture.phase() != PullRefreshGesture::Phase::idle;
  if (!pulling && (d.y() <= 0 || !listAtTop)) return false;
  if (d.y() != 0 && _gesture.overscroll(d.y())) {
    follow();
    _rest.start();
  }
  if (event->phase() == Qt::ScrollEnd) release();
  event->accept();
  return true;
}

void OvPullRefresh::release() {
  _rest.stop();
  if (!_gesture.release()) return follow();
  follow();
  const int run = ++_run;
  QPointer<OvPullRefresh> self(this);
  refresh([self, run] {
    if (self && self->_run == run) self->finished();
  });
}

void OvPullRefresh::finished() {
  if (!isRefreshing()) return;
  _gesture.finish();
  follow();
}

void OvPullRefresh::follow() {
  const bool shown = _gesture.phase() != PullRefreshGesture::Phase::idle;
  if (isRefreshing() && animationMs(1000) > 0) {
    if (!_spin.isActive()) _spin.start(60);
  } else {
    _spin.stop();
  }
  setVisible(shown);
  if (shown) raise();
  update();
}

void OvPullRefresh::paintEvent(QPaintEvent*) {
  if (_gesture.phase() == PullRefreshGesture::Phase::idle) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  // The disc slides down from above the top edge with the pull.
  const double top = _gesture.distance() - kIndicatorSize + 8;
  const QRectF disc((width() - kIndicatorSize) / 2, top, kIndicatorSize, kIndicatorSize);
  ovpaint::shadow(p, disc, kIndicatorSize / 2, at(s.shadow, 0.2), 2, 8);
  ovpaint::roundedRect(p, disc, kIndicatorSize / 2, s.surfaceContainerHigh);
  const QRectF ring = disc.adjusted(10, 10, -10, -10);
  QColor stroke = s.primary;
  if (!isRefreshing() && !_gesture.armed()) stroke = at(s.primary, 0.35 + 0.45 * _gesture.progress());
  p.setPen(QPen(stroke, 2.5, Qt::SolidLine, Qt::RoundCap));
  if (isRefreshing()) {
    p.drawArc(ring, -_angle * 16, 270 * 16);
  } else {
    // The arc grows with the pull and turns as it goes.
    const double span = 30 + 240 * _gesture.progress();
    p.drawArc(ring, int((90 - _gesture.distance() * 2) * 16), int(-span * 16));
  }
}
