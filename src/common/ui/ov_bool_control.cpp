#include "common/ui/ov_bool_control.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/ov_hand_over.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

using colorops::at;
using colorops::mix;

namespace {

CheckableState switchState(const OvBoolControl& c) {
  return {.checked = c.value().value_or(false), .mixed = !c.value().has_value(), .enabled = c.isInteractive()};
}

QAccessibleInterface* boolAccessible(const QString&, QObject* object) {
  if (auto* c = qobject_cast<OvBoolControl*>(object))
    return createCheckableAccessible(c, QAccessible::Button, [c] { return switchState(*c); }, [c] { c->toggle(); });
  if (auto* t = qobject_cast<OvBoolTile*>(object))
    return createCheckableAccessible(t, QAccessible::Button, [t] { return switchState(*t->control()); },
                                     [t] { t->control()->toggle(); });
  return nullptr;
}

void installBoolAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&boolAccessible); });
}

}  // namespace

OvBoolControl::OvBoolControl(Engine& engine, std::optional<bool> value, std::function<void(bool)> onChanged,
                             QWidget* parent)
    : OvWidget(engine, parent), _value(value), _onChanged(std::move(onChanged)) {
  installBoolAccessible();
  _controller = new OvTween(this, [this] { update(); });  // linear; the curve is applied when drawing
  _controller->jumpTo(targetOf(value));
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OvBoolControl::setValue(std::optional<bool> value) {
  if (value != _value) {
    _value = value;
    notifyCheckedChanged(this);
    if (auto* tile = qobject_cast<OvBoolTile*>(parentWidget())) notifyCheckedChanged(tile);
  }
  const double target = targetOf(value);
  if (target == _controller->target()) return;
  // The whole range takes 200 ms: a shorter way takes proportionally less.
  const int ms = themes().animationsEnabled() ? int(std::lround(std::abs(target - _controller->value()) * 200)) : 0;
  _controller->animateTo(target, ms);
}

void OvBoolControl::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

void OvBoolControl::setActiveColor(std::optional<QColor> color) {
  _activeColor = color;
  update();
}

void OvBoolControl::setPadding(QMarginsF padding) {
  _padding = padding;
  updateGeometry();
}

double OvBoolControl::position() const { return _controller->value(); }
double OvBoolControl::curvedPosition() const {
  const double c = _controller->value();
  if (c <= 0 || c >= 1) return c;
  return ovEaseOutCubic().valueForProgress(c);
}
bool OvBoolControl::isAnimating() const { return _controller->isRunning(); }

void OvBoolControl::continueFrom(double drawn) {
  const double target = targetOf(_value);
  if (!themes().animationsEnabled() || drawn == target) return;
  _controller->jumpTo(drawn);
  _controller->animateTo(target, int(std::lround(std::abs(target - drawn) * 200)));
}

void OvBoolControl::handOverToSuccessors(QWidget* root, const QList<QWidget*>& going) {
  handOverDrawnState<OvBoolControl>(
      root, going,
      [](OvBoolControl* c) { return c->accessibleName().isEmpty() ? std::nullopt : std::optional<double>(c->position()); },
      [](OvBoolControl* c, double position) { c->continueFrom(position); });
}

QSize OvBoolControl::sizeHint() const {
  return QSize(qCeil(34 + _padding.left() + _padding.right()), qCeil(20 + _padding.top() + _padding.bottom()));
}

void OvBoolControl::toggle() {
  if (!_onChanged) return;
  _onChanged(!_value.value_or(false));
}

void OvBoolControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && _onChanged) {
    _pressed = true;
    update();
  }
  // Passed on as before: a row around the control still sees the press.
  QWidget::mousePressEvent(e);
}

void OvBoolControl::mouseReleaseEvent(QMouseEvent* e) {
  if (std::exchange(_pressed, false)) update();
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle();
}

void OvBoolControl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) toggle();
  else QWidget::keyPressEvent(e);
}

void OvBoolControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor a = _activeColor.value_or(s.primary);
  const bool enabled = bool(_onChanged);
  const bool mixed = !_value.has_value();
  const bool on = _value.value_or(false);
  const double t = curvedPosition();
  const QRectF track = QRectF(_padding.left(), _padding.top(), 34, 20);
  // The press highlight: the padded track, fully rounded.
  if (_pressed && enabled) ovpaint::roundedRect(p, QRectF(rect()), height() / 2.0, at(s.onSurface, 0.10));

  QColor fill, border;
  if (enabled) {
    fill = mix(at(s.onSurface, 0.08), mixed ? at(a, 0.24) : a, t);
    border = mix(at(s.outlineVariant, 0.88), at(a, 0.42), t);
  } else {
    fill = (on || mixed) ? at(a, 0.18) : at(s.onSurface, 0.05);
    border = at(s.outlineVariant, 0.28);
  }
  ovpaint::roundedRect(p, track, 10, fill, border, 0.8);
  if (showFocusRing()) ovpaint::roundedRect(p, track.adjusted(-2, -2, 2, 2), 12, QColor(), at(a, 0.5), 1.2);

  // Thumb: 16 px, alignment 2t - 1 across the padded track.
  const double travel = track.width() - 4 - 16;
  const QRectF thumb(track.left() + 2 + travel * t, track.top() + 2, 16, 16);
  ovpaint::shadow(p, thumb, 8, at(QColor(Qt::black), s.isDark() ? 0.24 : 0.10), 1, 2.5);
  ovpaint::roundedRect(p, thumb, 8, at(QColor(Qt::white), enabled ? 1.0 : 0.82));
  if (mixed) {
    const QRectF bar(thumb.center().x() - 4, thumb.center().y() - 1.1, 8, 2.2);
    ovpaint::roundedRect(p, bar, 1.1, at(a, enabled ? 0.92 : 0.55));
  }
}

OvBoolTile::OvBoolTile(Engine& engine, const QString& title, std::optional<bool> value,
                       std::function<void(bool)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _onChanged(std::move(onChanged)) {
  installBoolAccessible();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  _title = new QLabel(title, this);
  _subtitle = new QLabel(this);
  _subtitle->hide();
  _title->setWordWrap(true);
  _subtitle->setWordWrap(true);
  texts->addStretch();
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  texts->addStretch();
  row->addSpacing(0);
  row->addLayout(texts, 1);
  row->addSpacing(12);
  _control = new OvBoolControl(engine, value, _onChanged, this);
  _control->setAttribute(Qt::WA_TransparentForMouseEvents);  // the row takes the taps
  _control->setFocusPolicy(Qt::NoFocus);
  _control->setAccessibleName(title);  // the tile's own mark, named as the tile
  row->addWidget(_control, 0, Qt::AlignVCenter);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setAccessibleName(title);
  setMinimumHeight(44);
  setCursor(Qt::PointingHandCursor);
  applyStyle();
}

void OvBoolTile::applyStyle() {
  const ColorScheme& s = scheme();
  _title->setFont(uiFont(14));
  _subtitle->setFont(uiFont(12));
  QPalette tp = _title->palette();
  tp.setColor(QPalette::WindowText, _onChanged ? s.onSurface : at(s.onSurface, 0.38));
  _title->setPalette(tp);
  QPalette sp = _subtitle->palette();
  sp.setColor(QPalette::WindowText, s.onSurfaceVariant);
  _subtitle->setPalette(sp);
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
    row->itemAt(0)->spacerItem()->changeSize(_icon.isNone() ? 0 : 30, 0);
}

void OvBoolTile::themeChanged() {
  applyStyle();
  update();
}

void OvBoolTile::setValue(std::optional<bool> value) { _control->setValue(value); }

void OvBoolTile::setSemanticLabel(const QString& label) {
  setAccessibleName(label);
  _control->setSemanticLabel(label);
}

void OvBoolTile::setSubtitle(const QString& subtitle) {
  _subtitle->setText(subtitle);
  _subtitle->setVisible(!subtitle.isEmpty());
}

void OvBoolTile::setLeadingIcon(OvIconSource icon) {
  _icon = icon;
  applyStyle();
  layout()->invalidate();
  update();
}

void OvBoolTile::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = onChanged;
  _control->setOnChanged(std::move(onChanged));
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  applyStyle();
}

QSize OvBoolTile::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, 44)); }

void OvBoolTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _control->toggle();
}

void OvBoolTile::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) _control->toggle();
  else QWidget::keyPressEvent(e);
}

void OvBoolTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!_icon.isNone()) {
    const QColor c = _onChanged ? scheme().onSurfaceVariant : at(scheme().onSurface, 0.38);
    paintOvIcon(p, _icon, QRectF(0, height() / 2.0 - 10, 20, 20), c);
  }
  if (showFocusRing()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, QColor(), at(scheme().primary, 0.5), 1.2);
}
