#include "common/ui/ov_choice_chip_group.h"

#include "common/ov_selector_style.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

using colorops::at;
using colorops::mix;

namespace {

// Each choice chip is a button with the selected and enabled flags; a filter
// chip is one button, selected while active.
QAccessibleInterface* chipAccessible(const QString&, QObject* object) {
  if (auto* group = qobject_cast<OvChoiceChipGroup*>(object))
    return createSegmentedAccessible(
        group,
        [group] {
          QList<AccessibleSegment> chips;
          for (int i = 0; i < group->chipOptions().size(); ++i)
            chips << AccessibleSegment{.name = group->chipOptions()[i].label,
                                       .rect = group->chipRect(i).toAlignedRect(),
                                       .selected = i == group->selectedIndex(),
                                       .enabled = group->isGroupEnabled()};
          return chips;
        },
        [group](int index) { group->tap(index); });
  if (auto* chip = qobject_cast<OvFilterChipButton*>(object))
    return createCheckableAccessible(
        chip, QAccessible::Button,
        [chip] { return CheckableState{.enabled = chip->isInteractive(), .checkable = false, .selectable = true, .selected = chip->isActive()}; },
        [chip] { chip->tap(); });
  return nullptr;
}

void installChipAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&chipAccessible); });
}

}  // namespace

OvChoiceChipGroup::OvChoiceChipGroup(Engine& engine, QList<OvChoiceChipOption> options, QVariant value,
                                     std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _options(std::move(options)), _value(std::move(value)),
      _onChanged(std::move(onChanged)) {
  installChipAccessible();
  for (int i = 0; i < _options.size(); ++i) {
    auto* t = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
    t->jumpTo(_options[i].value == _value ? 1 : 0);
    _selectedness.push_back(t);
  }
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void OvChoiceChipGroup::setValue(const QVariant& value) {
  _value = value;
  for (int i = 0; i < _options.size(); ++i) _selectedness[i]->animateTo(_options[i].value == value ? 1 : 0, animationMs(160));
  // The check mark moves with the selection and widens the chip it is on.
  if (_opts.checkMark) updateGeometry();
  update();
}

void OvChoiceChipGroup::setGroupOptions(const Options& options) {
  _opts = options;
  updateGeometry();
  update();
}

int OvChoiceChipGroup::selectedIndex() const {
  for (int i = 0; i < _options.size(); ++i)
    if (_options[i].value == _value) return i;
  return -1;
}

namespace {
constexpr double kCheckMarkSize = 16;
constexpr double kCheckMarkGap = 4;
constexpr double kLeadingGap = 4;  // between a leading mark and the label
}  // namespace

QSizeF OvChoiceChipGroup::chipSize(int index) const {
  const OvChoiceChipOption& o = _options[index];
  const double text = ovpaint::textWidth(uiFont(13, 600), o.label);
  const double lead = (showsCheckMark(index) ? kCheckMarkSize + kCheckMarkGap : 0) + (o.leadingDot ? 8 + kLeadingGap : 0) +
                      (o.leadingMark ? o.leadingMarkSize + kLeadingGap : 0);
  const double h = std::max(_opts.minHeight, QFontMetricsF(uiFont(13)).height() + 16);
  return {2 * _opts.horizontalPadding + lead + text, h};
}

QList<QRectF> OvChoiceChipGroup::chipRects(double width) const {
  QList<QRectF> out;
  double x = 0, y = 0, lineH = 0;
  for (int i = 0; i < _options.size(); ++i) {
    const QSizeF s = chipSize(i);
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += lineH + _opts.runSpacing;
      lineH = 0;
    }
    out.push_back(QRectF(QPointF(x, y), s));
    x += s.width() + _opts.spacing;
    lineH = std::max(lineH, s.height());
  }
  return out;
}

int OvChoiceChipGroup::heightForWidth(int width) const {
  const auto rects = chipRects(width);
  double bottom = 0;
  for (const auto& r : rects) bottom = std::max(bottom, r.bottom());
  return qCeil(bottom);
}

QSize OvChoiceChipGroup::sizeHint() const {
  double w = 0;
  for (int i = 0; i < _options.size(); ++i) w += chipSize(i).width() + _opts.spacing;
  w = std::min(w, 420.0);
  return QSize(qCeil(w), heightForWidth(qCeil(w)));
}

void OvChoiceChipGroup::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !_opts.enabled) return;
  const auto rects = chipRects(width());
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].contains(e->position())) return tap(i);
}

void OvChoiceChipGroup::tap(int index) {
  if (!_opts.enabled || index < 0 || index >= _options.size()) return;
  if (index != selectedIndex() && _onChanged) _onChanged(_options[index].value);
}

void OvChoiceChipGroup::keyPressEvent(QKeyEvent* e) {
  int step = e->key() == Qt::Key_Right ? 1 : e->key() == Qt::Key_Left ? -1 : 0;
  if (step == 0 || !_opts.enabled || _options.isEmpty()) return QWidget::keyPressEvent(e);
  const int next = std::clamp(selectedIndex() + step, 0, int(_options.size()) - 1);
  if (next != selectedIndex() && _onChanged) _onChanged(_options[next].value);
}

void OvChoiceChipGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const auto rects = chipRects(width());
  for (int i = 0; i < _options.size(); ++i) {
    const auto& o = _options[i];
    const QRectF r = rects[i];
    const double t = _selectedness[i]->value();
    const QColor a = o.color.value_or(s.primary);
    const QColor fill = mix(at(s.surfaceVariant, 0.22), at(a, 0.12), t);
    const QColor border = mix(at(s.outlineVariant, 0.34), at(a, 0.38), t);
    ovpaint::roundedRect(p, r, r.height() / 2, fill, border, 1);
    double x = r.left() + _opts.horizontalPadding;
    if (showsCheckMark(i)) {
      paintMaterialIcon(p, QStringLiteral("check"), QRectF(x, r.center().y() - kCheckMarkSize / 2, kCheckMarkSize, kCheckMarkSize),
                        _opts.enabled ? a : at(a, 0.6));
      x += kCheckMarkSize + kCheckMarkGap;
    }
    if (o.leadingDot) {
      ovpaint::roundedRect(p, QRectF(x, r.center().y() - 4, 8, 8), 4, *o.leadingDot);
      x += 8 + kLeadingGap;
    }
    if (o.leadingMark) {
      o.leadingMark(p, QRectF(x, r.center().y() - o.leadingMarkSize / 2, o.leadingMarkSize, o.leadingMarkSize));
      x += o.leadingMarkSize + kLeadingGap;
    }
    const bool selected = t > 0.5;
    p.setFont(uiFont(13, selected ? 600 : 400));
    QColor fg = selected ? a : s.onSurfaceVariant;
    if (!_opts.enabled) fg = at(fg, 0.6);
    p.setPen(fg);
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, o.label);
  }
  if (showFocusRing() && selectedIndex() >= 0) {
    const QRectF r = rects[selectedIndex()].adjusted(-2, -2, 2, 2);
    ovpaint::roundedRect(p, r, r.height() / 2, QColor(), at(s.primary, 0.6), 1.2);
  }
}

OvFilterChipButton::OvFilterChipButton(Engine& engine, QString label, bool active, std::function<void()> onTap,
                                       QWidget* parent)
    : OvWidget(engine, parent), _label(std::move(label)), _active(active), _onTap(std::move(onTap)) {
  installChipAccessible();
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _activeLook = new OvTween(this, [this] { update(); }, ovEaseOutCubic());
  _activeLook->jumpTo(_active ? 1 : 0);
}

double OvFilterChipButton::activeProgress() const { return _activeLook->value(); }

void OvFilterChipButton::setActive(bool active) {
  _active = active;
  _activeLook->animateTo(active ? 1 : 0, animationMs(150));
  update();
}
void OvFilterChipButton::setLabel(const QString& label) {
  _label = label;
  updateGeometry();
  update();
}
void OvFilterChipButton::setIcon(OvIconSource icon) {
  _icon = icon;
  updateGeometry();
}
void OvFilterChipButton::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}
void OvFilterChipButton::setCompact(bool compact) {
  _compact = compact;
  updateGeometry();
}
void OvFilterChipButton::setMinSize(double minSize) {
  _minSize = minSize;
  updateGeometry();
}
void OvFilterChipButton::setCentered(bool centered) {
  _centered = centered;
  update();
}

double OvFilterChipButton::compactHeightOf(double textScale) { return 24 + 1.4 * std::max(0.0, 11 * textScale - 11); }

QSizeF OvFilterChipButton::chipSize() const {
  const double size = _compact ? 11 : 12;
  const double text = ovpaint::textWidth(uiFont(size, 600), _label);
  const double padH = _compact ? 7 : 10, padV = _compact ? 3 : 5;
  const double w = 2 * padH + (!_icon.isNone() ? 12 + 4 : 0) + text;
  const double h = _compact ? compactHeightOf() : QFontMetricsF(uiFont(size)).height() + 2 * padV;
  return {w, h};
}

QSize OvFilterChipButton::sizeHint() const {
  const QSizeF s = chipSize();
  return QSize(qCeil(std::max(s.width(), _minSize)), qCeil(std::max(s.height(), _minSize)));
}

QRectF OvFilterChipButton::chipRect() const {
  const QSizeF s = chipSize();
  return QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void OvFilterChipButton::tap() {
  if (_onTap) _onTap();
}

void OvFilterChipButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && _onTap) {
    _pressed = true;
    update();
  }
  OvWidget::mousePressEvent(e);
}

void OvFilterChipButton::mouseReleaseEvent(QMouseEvent* e) {
  if (std::exchange(_pressed, false)) update();
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void OvFilterChipButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) tap();
  else QWidget::keyPressEvent(e);
}

void OvFilterChipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor a = _color.value_or(s.primary);
  const QRectF r = chipRect();
  // The active look eases in and out (fill and border).
  const double t = _activeLook->value();
  const auto blend = [t](const QColor& off, const QColor& on) { return t <= 0 ? off : t >= 1 ? on : mix(off, on, t); };
  const QColor fill = blend(_compact ? at(a, 0) : at(s.surfaceVariant, 0.30), at(a, _compact ? 0.14 : 0.10));
  const QColor border = _compact ? QColor() : blend(at(s.outlineVariant, 0.30), at(a, 0.40));
  const double radius = std::min(20.0, r.height() / 2);
  ovpaint::roundedRect(p, r, radius, fill, border, _compact ? 0 : 1);
  // The press highlight, within the chip's corners of 20.
  if (_pressed) ovpaint::roundedRect(p, r, radius, at(s.onSurface, 0.10));
  if (showFocusRing()) ovpaint::roundedRect(p, r.adjusted(-1, -1, 1, 1), std::min(20.0, r.height() / 2), QColor(), at(s.primary, 0.6), 1.2);
  const double padH = _compact ? 7 : 10;
  const QFont font = uiFont(_compact ? 11 : 12, _active ? 600 : 400);
  const QColor fg = _active ? a : s.onSurfaceVariant;
  const double contentW = (!_icon.isNone() ? 16 : 0) + ovpaint::textWidth(font, _label);
  double x = _centered ? r.center().x() - contentW / 2 : r.left() + padH;
  if (!_icon.isNone()) {
    paintOvIcon(p, _icon, QRectF(x, r.center().y() - 6, 12, 12), fg);
    x += 16;
  }
  p.setFont(font);
  p.setPen(fg);
  const double room = r.right() - padH - x;
  p.drawText(QRectF(x, r.top(), room + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
             ovpaint::elided(font, _label, room + 1));
}
