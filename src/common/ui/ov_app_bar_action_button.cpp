#include "common/ui/ov_app_bar_action_button.h"

#include "common/ui/accessible_role.h"

#include "common/ui/ov_paint.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/ov_tooltip.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using colorops::at;

OvAppBarActionButton* OvAppBarActionButton::icon(Engine& engine, OvIconSource icon, std::function<void()> onPressed,
                                                 const QString& tooltip, Options options, QWidget* parent) {
  return new OvAppBarActionButton(engine, std::move(icon), std::move(onPressed), tooltip, options, parent);
}

OvAppBarActionButton::OvAppBarActionButton(Engine& engine, OvIconSource icon, std::function<void()> onPressed,
                                           const QString& tooltip, Options options, QWidget* parent)
    : OvWidget(engine, parent), _icon(std::move(icon)), _onPressed(std::move(onPressed)), _options(options) {
  _tooltip = OvTooltip::install(engine, this, tooltip);
  _splash = new OvRipple(this);
  setAccessibleName(tooltip);
  setAccessibleRole(this, QAccessible::Button, [this] {
    if (_onPressed) _onPressed();
  });
  setFocusPolicy(_onPressed ? Qt::StrongFocus : Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Its own size also where no layout places it (a floating button only moved).
  resize(sizeHint());
}

void OvAppBarActionButton::setOptions(const Options& options) {
  _options = options;
  resize(sizeHint());
  updateGeometry();
  update();
}

void OvAppBarActionButton::setIconAndTooltip(OvIconSource icon, const QString& tooltip) {
  _icon = std::move(icon);
  if (_tooltip) _tooltip->setText({{}, tooltip});
  setAccessibleName(tooltip);
  update();
}

void OvAppBarActionButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  setFocusPolicy(_onPressed ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

QSize OvAppBarActionButton::buttonSize() const {
  if (_options.buttonSize) return QSize(qRound(*_options.buttonSize), qRound(*_options.buttonSize));
  switch (_options.density) {
    case OvAppBarActionDensity::standard: return {40, 40};
    case OvAppBarActionDensity::compact: return {36, 40};
    case OvAppBarActionDensity::dense: return {32, 36};
  }
  return {40, 40};
}

QSize OvAppBarActionButton::sizeHint() const {
  const QMargins m = _options.outerPadding;
  return buttonSize() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void OvAppBarActionButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}
void OvAppBarActionButton::leaveEvent(QEvent*) {
  _hovered = false;
  if (std::exchange(_pressed, false)) _splash->cancel();
  update();
}
void OvAppBarActionButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && _onPressed) {
    _pressed = true;
    if (_options.hoverColor) _splash->press(e->position());
    update();
  }
}
void OvAppBarActionButton::mouseReleaseEvent(QMouseEvent* e) {
  const bool was = std::exchange(_pressed, false);
  update();
  const bool tapped = was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPressed;
  if (was) tapped ? _splash->release() : _splash->cancel();
  if (tapped) _onPressed();
}
void OvAppBarActionButton::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && _onPressed)
    _onPressed();
  else
    QWidget::keyPressEvent(e);
}

void OvAppBarActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QMargins m = _options.outerPadding;
  const QRectF box(m.left(), m.top(), buttonSize().width(), buttonSize().height());
  const double side = std::min(box.width(), box.height());
  const QRectF face = _options.circle ? QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side) : box;
  const double radius = _options.circle ? side / 2 : 8;
  if (_options.backgroundColor || _options.borderColor)
    ovpaint::roundedRect(p, face, radius, _options.backgroundColor.value_or(QColor()), _options.borderColor.value_or(QColor()),
                         1);
  if (_onPressed && (_hovered || _pressed)) {
    // The theme's own overlay where it has one (primary in the dark theme).
    const QColor themed = theme().iconButtonOverlay;
    const QColor base = themed.alpha() > 0 ? colorops::opaque(themed) : s.onSurface;
    QColor overlay = _options.hoverColor ? (_pressed ? at(*_options.hoverColor, 0.14) : *_options.hoverColor)
                                         : at(base, _pressed ? 0.12 : 0.08);
    ovpaint::roundedRect(p, face, radius, overlay);
  }
  if (_options.hoverColor && _splash->isActive()) {
    QPainterPath shape;
    shape.addRoundedRect(face, radius, radius);
    _splash->paint(p, shape, at(*_options.hoverColor, 0.18));
  }
  if (showFocusRing()) ovpaint::roundedRect(p, face.adjusted(1, 1, -1, -1), radius, QColor(), at(s.primary, 0.6), 1.5);
  const QColor fg = _options.foregroundColor.value_or(theme().appBarIcon);
  paintOvIcon(p, _icon,
              QRectF(face.center().x() - _options.iconSize / 2, face.center().y() - _options.iconSize / 2,
                     _options.iconSize, _options.iconSize),
              _onPressed ? fg : (_options.foregroundColor ? at(fg, 0.38) : theme().iconButtonDisabledForeground));
}

OvArrowButton::OvArrowButton(Engine& engine, OvIcon icon, std::function<void()> onTap, double size, QWidget* parent)
    : OvWidget(engine, parent), _icon(icon), _onTap(std::move(onTap)), _size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Its own size also where no layout places it (a floating button only moved).
  resize(sizeHint());
}

void OvArrowButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

void OvArrowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  const QRectF face(0, 0, _size, _size);
  ovpaint::shadow(p, face.adjusted(1, 1, -1, -1), _size / 2, at(QColor(Qt::black), 0.12), 1, 3);
  ovpaint::roundedRect(p, face.adjusted(1, 1, -1, -1), _size / 2, at(s.surfaceContainerHigh, 0.92));
  const double pad = 0.25 * _size;
  paintOvIcon(p, _icon, face.adjusted(pad, pad, -pad, -pad), s.onSurfaceVariant);
}
