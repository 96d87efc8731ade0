#include "common/ui/ov_compact_toolbar_button.h"

#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <mutex>

using colorops::at;
using colorops::mix;

OvCompactFace ovCompactToolbarFace(const QColor& color, const OvCompactStates& st) {
  const bool selected = st.selected.value_or(false);
  double a = 0;
  if (st.disabled) a = 0;
  else if (st.pressed) a = 0.16;
  else if (st.focused || st.hovered) a = selected ? 0.14 : 0.08;
  else if (selected) a = 0.10;
  else if (st.dropdown) a = 0.04;
  QColor border;
  if (st.disabled) border = QColor(Qt::transparent);
  else if (st.focused) border = at(color, 0.40);
  else if (selected) border = at(color, 0.16);
  else border = at(color, 0);
  return {at(color, a), border};
}

double ovCompactFaceHeight(double buttonHeight, double textScale) {
  return std::clamp(13 * textScale * 1.2 + 8, 28.0, std::max(28.0, buttonHeight - 4));
}

namespace {

// A button; with a selected state given, a toggle with that state.
QAccessibleInterface* toolbarButtonAccessible(const QString&, QObject* object) {
  auto* button = qobject_cast<OvCompactToolbarButton*>(object);
  if (!button) return nullptr;
  return createCheckableAccessible(
      button, QAccessible::Button,
      [button] {
        return CheckableState{.checked = button->selected().value_or(false),
                              .enabled = button->isInteractive(),
                              .checkable = button->selected().has_value()};
      },
      [button] { button->press(); });
}

}  // namespace

OvCompactToolbarButton::OvCompactToolbarButton(Engine& engine, OvIconSource icon, const QString& tooltip, QColor color,
                                               QSize size, std::function<void()> onPressed,
                                               std::optional<bool> selected, QWidget* parent)
    : OvWidget(engine, parent), _icon(icon), _color(color), _size(size.expandedTo(QSize(0, 32))),
      _onPressed(std::move(onPressed)), _selected(selected) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&toolbarButtonAccessible); });
  setFixedSize(_size);
  setFocusPolicy(_onPressed ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(tooltip);
  OvTooltip::install(engine, this, tooltip);
  _faceFrom = _faceTo = currentFace();
  _faceTween = new OvTween(this, [this] { update(); });
  _faceTween->jumpTo(1);
}

void OvCompactToolbarButton::setSelected(std::optional<bool> selected) {
  if (selected != _selected && selected) notifyCheckedChanged(this);
  _selected = selected;
  retargetFace();
}

void OvCompactToolbarButton::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  _faceFrom = _faceTo = currentFace();
  update();
}

OvCompactFace OvCompactToolbarButton::currentFace() const {
  return ovCompactToolbarFace(_color, {!_onPressed, _pressed, _focused, _hovered, _selected, false});
}

OvCompactFace OvCompactToolbarButton::shownFace() const {
  const double t = _faceTween->value();
  if (t >= 1) return _faceTo;
  if (t <= 0) return _faceFrom;
  return {mix(_faceFrom.fill, _faceTo.fill, t), mix(_faceFrom.border, _faceTo.border, t)};
}

void OvCompactToolbarButton::retargetFace() {
  const OvCompactFace target = currentFace();
  if (target.fill != _faceTo.fill || target.border != _faceTo.border) {
    _faceFrom = shownFace();
    _faceTo = target;
    _faceTween->jumpTo(0);
    _faceTween->animateTo(1, animationMs(150));
  }
  update();
}

void OvCompactToolbarButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  retargetFace();
}
void OvCompactToolbarButton::leaveEvent(QEvent*) {
  _hovered = false;
  _pressed = false;
  retargetFace();
}
void OvCompactToolbarButton::focusInEvent(QFocusEvent* e) {
  OvWidget::focusInEvent(e);
  _focused = showFocusRing();
  retargetFace();
}
void OvCompactToolbarButton::focusOutEvent(QFocusEvent* e) {
  OvWidget::focusOutEvent(e);
  _focused = false;
  retargetFace();
}
void OvCompactToolbarButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && _onPressed) {
    _pressed = true;
    retargetFace();
  }
}
void OvCompactToolbarButton::mouseReleaseEvent(QMouseEvent* e) {
  const bool was = std::exchange(_pressed, false);
  retargetFace();
  if (was && rect().contains(e->position().toPoint())) press();
}
void OvCompactToolbarButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) press();
  else QWidget::keyPressEvent(e);
}
void OvCompactToolbarButton::press() {
  if (_onPressed) _onPressed();
}

void OvCompactToolbarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const OvCompactFace face = shownFace();
  const double fh = ovCompactFaceHeight(_size.height());
  const QRectF r((width() - (width() - 8.0)) / 2, (height() - fh) / 2, width() - 8.0, fh);
  ovpaint::roundedRect(p, r, 8, face.fill, face.border, 1);
  const QColor fg = _onPressed ? _color : at(_color, 0.32);
  paintOvIcon(p, _icon, QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), fg);
}

namespace {
// One faded end with its round arrow.
class Edge final : public QWidget {
 public:
  Edge(OvCompactHScroll* owner, int direction, QColor background, QColor arrow)
      : QWidget(owner), _owner(owner), _direction(direction), _background(background), _arrow(arrow) {
    setObjectName(direction < 0 ? QStringLiteral("ov-compact-hscroll-left-indicator")
                                : QStringLiteral("ov-compact-hscroll-right-indicator"));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(_direction < 0 ? QPointF(0, 0) : QPointF(width(), 0),
                      _direction < 0 ? QPointF(width(), 0) : QPointF(0, 0));
    g.setColorAt(0, _background);
    g.setColorAt(1, at(_background, 0));
    p.fillRect(rect(), g);
    const QRectF button(_direction < 0 ? 0 : width() - 18, height() / 2.0 - 9, 18, 18);
    ovpaint::roundedRect(p, button, 9, colorops::over(at(_arrow, 0.08), _background), at(_arrow, 0.12), 1);
    paintOvIcon(p, _direction < 0 ? OvIcon::chevronLeft : OvIcon::chevronRight, button.adjusted(2, 2, -2, -2),
                at(_arrow, 0.68));
  }
  void mouseReleaseEvent(QMouseEvent*) override { _owner->scrollStep(_direction); }

 public:
  void setColors(const QColor& background, const QColor& arrow) {
    _background = background;
    _arrow = arrow;
    update();
  }

 private:
  OvCompactHScroll* _owner;
  int _direction;
  QColor _background, _arrow;
};
}  // namespace

OvCompactHScroll::OvCompactHScroll(Engine& engine, QWidget* child, QColor backgroundColor,
                                   std::optional<QColor> arrowColor, QWidget* parent)
    : OvWidget(engine, parent), _background(backgroundColor), _arrowColor(arrowColor) {
  // A plain wheel turn moves the row sideways as well as the edges.
  _scroll = new OvSideScrollArea(this);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _scroll->setWidget(child);
  const QColor arrow = arrowColor.value_or(scheme().onSurfaceVariant);
  _left = new Edge(this, -1, backgroundColor, arrow);
  _right = new Edge(this, 1, backgroundColor, arrow);
  _left->hide();
  _right->hide();
  connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &OvCompactHScroll::scheduleUpdate);
  connect(_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &OvCompactHScroll::scheduleUpdate);
  child->installEventFilter(this);
  setMinimumHeight(child->sizeHint().height());
  scheduleUpdate();
}

void OvCompactHScroll::setColors(const QColor& background, std::optional<QColor> arrowColor) {
  _background = background;
  _arrowColor = arrowColor;
  const QColor arrow = arrowColor.value_or(scheme().onSurfaceVariant);
  static_cast<Edge*>(_left)->setColors(background, arrow);
  static_cast<Edge*>(_right)->setColors(background, arrow);
}

int OvCompactHScroll::offset() const { return _scroll->horizontalScrollBar()->value(); }

int OvCompactHScroll::stepTarget(int direction) const {
  return std::clamp(offset() + direction * 150, 0, _scroll->horizontalScrollBar()->maximum());
}

void OvCompactHScroll::scrollStep(int direction) {
  auto* bar = _scroll->horizontalScrollBar();
  const int target = stepTarget(direction);
  if (!themes().animationsEnabled()) {
    bar->setValue(target);
    return;
  }
  auto* anim = new QPropertyAnimation(bar, "value", this);
  anim->setDuration(200);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setEndValue(target);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void OvCompactHScroll::resizeEvent(QResizeEvent*) {
  _scroll->setGeometry(rect());
  _left->setGeometry(0, 0, 28, height());
  _right->setGeometry(width() - 28, 0, 28, height());
  scheduleUpdate();
}

bool OvCompactHScroll::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) scheduleUpdate();
  return false;
}

void OvCompactHScroll::scheduleUpdate() {
  if (_updateScheduled) return;
  _updateScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _updateScheduled = false;
    updateEnds();
  });
}

void OvCompactHScroll::updateEnds() {
  const auto* bar = _scroll->horizontalScrollBar();
  bool left = false, right = false;
  if (bar->maximum() - bar->minimum() > 0) {
    left = bar->value() - bar->minimum() > 0;
    right = bar->maximum() - bar->value() > 0;
  }
  if (left == _showLeft && right == _showRight) return;
  _showLeft = left;
  _showRight = right;
  _left->setVisible(left);
  _right->setVisible(right);
  _left->raise();
  _right->raise();
}
