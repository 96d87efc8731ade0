#include "common/ui/ov_radio_control.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

using colorops::at;

namespace {

QAccessibleInterface* radioAccessible(const QString&, QObject* object) {
  if (auto* mark = qobject_cast<OvRadioControl*>(object))
    return createCheckableAccessible(
        mark, QAccessible::RadioButton,
        [mark] { return CheckableState{.checked = mark->isSelected(), .enabled = mark->isInteractive()}; },
        [mark] { mark->activate(); });
  if (auto* tile = qobject_cast<OvRadioTile*>(object))
    return createCheckableAccessible(
        tile, QAccessible::RadioButton,
        [tile] { return CheckableState{.checked = tile->mark()->isSelected(), .enabled = tile->isRowEnabled()}; },
        [tile] { tile->tap(); });
  return nullptr;
}

void installRadioAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&radioAccessible); });
}

}  // namespace

OvRadioControl::OvRadioControl(Engine& engine, QVariant value, QVariant groupValue,
                               std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _value(std::move(value)), _groupValue(std::move(groupValue)),
      _onChanged(std::move(onChanged)) {
  installRadioAccessible();
  _dot = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _dot->jumpTo(isSelected() ? 1 : 0);
  _ring = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _ring->jumpTo(1);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void OvRadioControl::setGroupValue(const QVariant& groupValue) {
  const bool was = isSelected();
  const RingColors shown{ringFill(), ringBorder()};
  _groupValue = groupValue;
  if (isSelected() != was) {
    notifyCheckedChanged(this);
    if (auto* tile = qobject_cast<OvRadioTile*>(parentWidget())) notifyCheckedChanged(tile);
  }
  _dot->animateTo(isSelected() ? 1 : 0, animationMs(180));
  if (isSelected() != was) retargetRing(shown);
  update();
}

void OvRadioControl::setOnChanged(std::function<void(const QVariant&)> onChanged) {
  const bool was = isInteractive();
  const RingColors shown{ringFill(), ringBorder()};
  _onChanged = std::move(onChanged);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  if (isInteractive() != was) retargetRing(shown);
  update();
}

OvRadioControl::RingColors OvRadioControl::ringTarget() const {
  const ColorScheme& s = scheme();
  const QColor a = _activeColor.value_or(s.primary);
  const bool enabled = isInteractive(), selected = isSelected();
  return {selected ? at(a, enabled ? 0.16 : 0.14) : at(s.onSurface, enabled ? 0.06 : 0.04),
          !enabled ? at(s.outlineVariant, 0.26) : (selected ? at(a, 0.44) : at(s.outlineVariant, 0.84))};
}

namespace {
QColor ringBlend(const QColor& from, const QColor& to, double t) {
  if (t <= 0) return from;
  return t >= 1 ? to : colorops::mix(from, to, t);
}
}  // namespace

QColor OvRadioControl::ringFill() const {
  const QColor target = ringTarget().fill;
  return _ringFrom ? ringBlend(_ringFrom->fill, target, _ring->value()) : target;
}

QColor OvRadioControl::ringBorder() const {
  const QColor target = ringTarget().border;
  return _ringFrom ? ringBlend(_ringFrom->border, target, _ring->value()) : target;
}

void OvRadioControl::retargetRing(const RingColors& shown) {
  _ringFrom = shown;
  _ring->jumpTo(0);
  _ring->animateTo(1, animationMs(180));
}

void OvRadioControl::setActiveColor(std::optional<QColor> color) {
  _activeColor = color;
  update();
}

double OvRadioControl::dotScale() const { return _dot->value(); }

void OvRadioControl::activate() {
  if (_onChanged && !isSelected()) _onChanged(_value);
}

void OvRadioControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && _onChanged) {
    _pressed = true;
    update();
  }
  // Passed on as before: a row around the control still sees the press.
  QWidget::mousePressEvent(e);
}

void OvRadioControl::mouseReleaseEvent(QMouseEvent* e) {
  if (std::exchange(_pressed, false)) update();
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
}

void OvRadioControl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) activate();
  else QWidget::keyPressEvent(e);
}

void OvRadioControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor a = _activeColor.value_or(s.primary);
  const bool enabled = bool(_onChanged);
  const QRectF ring(QPointF(width() / 2.0 - 10, height() / 2.0 - 10), QSizeF(20, 20));
  // The press highlight: a circle around the mark.
  if (_pressed && enabled) ovpaint::roundedRect(p, ring.adjusted(-2, -2, 2, 2), 12, at(s.onSurface, 0.10));
  ovpaint::roundedRect(p, ring, 10, ringFill(), ringBorder(), 0.85);
  const QRectF disc = ring.adjusted(2.2, 2.2, -2.2, -2.2);
  ovpaint::shadow(p, disc, disc.width() / 2, at(QColor(Qt::black), s.isDark() ? 0.22 : 0.08), 1, 2);
  ovpaint::roundedRect(p, disc, disc.width() / 2, at(QColor(Qt::white), enabled ? 1.0 : 0.84));
  const double d = 7 * dotScale();
  if (d > 0.01) {
    const QRectF dot(ring.center().x() - d / 2, ring.center().y() - d / 2, d, d);
    ovpaint::roundedRect(p, dot, d / 2, at(a, enabled ? 0.94 : 0.5));
  }
  if (showFocusRing()) ovpaint::roundedRect(p, ring.adjusted(-1, -1, 1, 1), 11, QColor(), at(a, 0.6), 1.2);
}

OvRadioTile::OvRadioTile(Engine& engine, const QString& title, QVariant value, QVariant groupValue,
                         std::function<void(const QVariant&)> onChanged, Affinity affinity, QWidget* parent)
    : OvWidget(engine, parent), _onChanged(onChanged) {
  installRadioAccessible();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);
  _title = new QLabel(title, this);
  _title->setWordWrap(true);
  _mark = new OvRadioControl(engine, std::move(value), std::move(groupValue), std::move(onChanged), this);
  _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  _mark->setFocusPolicy(Qt::NoFocus);
  if (affinity == Affinity::leading) {
    row->addWidget(_mark, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(_title, 1);
  } else {
    row->addWidget(_title, 1);
    row->addSpacing(12);
    row->addWidget(_mark, 0, Qt::AlignVCenter);
  }
  setMinimumHeight(44);
  setFocusPolicy(isRowEnabled() ? Qt::StrongFocus : Qt::NoFocus);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  applyStyle();
}

void OvRadioTile::setContent(QWidget* content) {
  auto* row = static_cast<QBoxLayout*>(layout());
  row->insertWidget(row->indexOf(_title), content, 1);
  _title->hide();
}

void OvRadioTile::applyStyle() {
  _title->setFont(uiFont(14));
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, isRowEnabled() ? scheme().onSurface : at(scheme().onSurface, 0.38));
  _title->setPalette(pal);
}

void OvRadioTile::themeChanged() {
  applyStyle();
  update();
}

void OvRadioTile::setHorizontalPadding(int padding) { layout()->setContentsMargins(padding, 0, padding, 0); }

void OvRadioTile::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setFocusPolicy(isRowEnabled() ? Qt::StrongFocus : Qt::NoFocus);
  applyStyle();
}

void OvRadioTile::tap() {
  if (_onTap) {
    _onTap();
    return;
  }
  _mark->activate();
}

void OvRadioTile::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && isRowEnabled()) {
    _pressed = true;
    update();
  }
  // Passed on as before: a row around the control still sees the press.
  QWidget::mousePressEvent(e);
}

void OvRadioTile::mouseReleaseEvent(QMouseEvent* e) {
  if (std::exchange(_pressed, false)) update();
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void OvRadioTile::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) tap();
  else QWidget::keyPressEvent(e);
}

void OvRadioTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The press highlight: the row with corners of 12.
  if (_pressed) ovpaint::roundedRect(p, QRectF(rect()), 12, at(scheme().onSurface, 0.10));
  if (!showFocusRing()) return;
  ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, QColor(), at(scheme().primary, 0.5), 1.2);
}
