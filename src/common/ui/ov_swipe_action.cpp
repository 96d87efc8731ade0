#include "common/ui/ov_swipe_action.h"

#include "common/ui/ov_paint.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

OvSwipeAction ovSwipeAction(const QColor& color, OvIconSource icon, const QString& label, std::function<void()> onTap,
                            bool fullSwipe) {
  return OvSwipeAction{color, std::move(icon), label, std::move(onTap), fullSwipe};
}

OvSwipeActionMetrics OvSwipeActionMetrics::forRowHeight(double h) {
  const double circle = std::clamp(0.8 * h, 16.0, 40.0);
  return {circle, std::clamp(0.5 * circle, 10.0, 20.0), h >= 58};
}

OvSwipeCell::OvSwipeCell(Engine& engine, QWidget* content, QList<OvSwipeAction> actions, QWidget* parent)
    : OvWidget(engine, parent), _content(content), _actions(std::move(actions)) {
  _content->setParent(this);
  _content->installEventFilter(this);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(180);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
}

void OvSwipeCell::setActions(QList<OvSwipeAction> actions) {
  _actions = std::move(actions);
  if (_actions.isEmpty()) setOffset(0);
  update();
}

QSize OvSwipeCell::sizeHint() const { return _content->sizeHint(); }
QSize OvSwipeCell::minimumSizeHint() const { return _content->minimumSizeHint(); }

void OvSwipeCell::resizeEvent(QResizeEvent*) { _content->setGeometry(int(-_offset), 0, width(), height()); }

void OvSwipeCell::setOffset(double offset) {
  _offset = std::clamp(offset, 0.0, revealWidth());
  _content->setGeometry(int(-_offset), 0, width(), height());
  update();
}

void OvSwipeCell::animateOffset(double to) {
  _animation->stop();
  if (!themes().animationsEnabled()) {
    setOffset(to);
    return;
  }
  _animation->setStartValue(_offset);
  _animation->setEndValue(to);
  _animation->start();
}

void OvSwipeCell::open() {
  if (!_actions.isEmpty()) animateOffset(revealWidth());
}
void OvSwipeCell::close() { animateOffset(0); }

QRectF OvSwipeCell::actionRect(int index) const {
  const double left = width() - _offset + index * OvSwipeAction::width;
  return QRectF(left, 0, OvSwipeAction::width, height());
}

void OvSwipeCell::paintEvent(QPaintEvent*) {
  if (_offset <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto m = OvSwipeActionMetrics::forRowHeight(height());
  for (int i = 0; i < _actions.size(); ++i) {
    const auto& a = _actions[i];
    const QRectF r = actionRect(i);
    const double blockH = m.circle + (m.showLabel ? 4 + 12 : 0);
    const double top = r.center().y() - blockH / 2;
    const QRectF circle(r.center().x() - m.circle / 2, top, m.circle, m.circle);
    ovpaint::roundedRect(p, circle, m.circle / 2, a.color);
    paintOvIcon(p, a.icon, QRectF(circle.center().x() - m.icon / 2, circle.center().y() - m.icon / 2, m.icon, m.icon),
                Qt::white);
    if (m.showLabel) {
      p.setFont(uiFont(10, 500));
      p.setPen(a.color);
      p.drawText(QRectF(r.left(), circle.bottom() + 4, r.width(), 12), Qt::AlignCenter, a.label);
    }
  }
}

void OvSwipeCell::mouseReleaseEvent(QMouseEvent* e) {
  for (int i = 0; i < _actions.size(); ++i)
    if (actionRect(i).contains(e->position())) {
      const auto action = _actions[i];
      close();  // the row stays; the action decides what happens to it
      if (action.onTap) action.onTap();
      return;
    }
}

bool OvSwipeCell::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _content || _actions.isEmpty()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      _pressPos = me->globalPosition();
      _pressOffset = _offset;
      _dragging = false;
      if (isOpen()) {  // a tap on an open row closes it first
        close();
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!(me->buttons() & Qt::LeftButton)) break;
      const double dx = me->globalPosition().x() - _pressPos.x();
      if (!_dragging && std::abs(dx) > 8) _dragging = true;
      if (_dragging) {
        setOffset(_pressOffset - dx);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (_dragging) {
        _dragging = false;
        if (_offset > revealWidth() / 2) open();
        else close();
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
