#include "common/ui/ov_tag_chip.h"

#include "common/ui/checkable_accessible.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace {

constexpr double kRadius = 8;
constexpr double kBorderWidth = 0.8;

double paddingX(bool compact) { return compact ? 6 : 8; }
double paddingY(bool compact) { return compact ? 1.5 : 2.5; }

// A tappable chip is a button that is selected or not; a plain one is left to Qt.
QAccessibleInterface* tagChipAccessible(const QString&, QObject* object) {
  auto* chip = qobject_cast<OvTagChip*>(object);
  if (!chip || !chip->isTappable()) return nullptr;
  return createCheckableAccessible(
      chip, QAccessible::Button,
      [chip] { return CheckableState{.checkable = false, .selectable = true, .selected = chip->isSelected()}; },
      [chip] { chip->tap(); });
}

void installTagChipAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&tagChipAccessible); });
}

}  // namespace

OvTagChip::OvTagChip(Engine& engine, const QString& tag, const QColor& color, Options options, QWidget* parent)
    : OvWidget(engine, parent), _tag(tag), _color(color), _options(std::move(options)) {
  installTagChipAccessible();
  setAccessibleName(tag);
  if (_options.onTap) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void OvTagChip::setTag(const QString& tag) {
  _tag = tag;
  setAccessibleName(tag);
  updateGeometry();
  update();
}

void OvTagChip::setColor(const QColor& color) {
  _color = color;
  update();
}

void OvTagChip::setSelected(bool selected) {
  if (_options.selected == selected) return;
  _options.selected = selected;
  updateGeometry();  // the semibold text of a selected chip is wider
  update();
}

void OvTagChip::tap() {
  if (_options.onTap) _options.onTap();
}

QFont OvTagChip::chipFont() const { return uiFont(_options.compact ? 10.5 : 12, _options.selected ? 600 : 500); }

QColor OvTagChip::fillColor() const {
  QColor fill = _color;
  const bool dark = themes().isDark();
  fill.setAlphaF(_options.selected ? (dark ? 0.26 : 0.22) : (dark ? 0.15 : 0.12));
  return fill;
}

QColor OvTagChip::borderColor() const {
  QColor border = _color;
  border.setAlphaF(_options.selected ? 0.6 : 0.28);
  return border;
}

QString OvTagChip::shownText() const {
  if (!_options.ellipsis) return _tag;
  const int room = int(std::floor(width() - 2 * paddingX(_options.compact)));
  return QFontMetrics(chipFont()).elidedText(_tag, Qt::ElideRight, std::max(0, room));
}

QSize OvTagChip::sizeHint() const {
  const QFontMetricsF metrics(chipFont());
  const bool compact = _options.compact;
  return {int(std::ceil(metrics.horizontalAdvance(_tag) + 2 * paddingX(compact) + 2 * kBorderWidth)),
          int(std::ceil(metrics.height() + 2 * paddingY(compact) + 2 * kBorderWidth))};
}

void paintOvTagChip(QPainter& p, const QRectF& box, const QString& text, const QColor& color, bool selected, bool dark,
                    const QFont& font, double paddingX) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double half = kBorderWidth / 2;
  QColor fill = color;
  fill.setAlphaF(selected ? (dark ? 0.26 : 0.22) : (dark ? 0.15 : 0.12));
  QColor border = color;
  border.setAlphaF(selected ? 0.6 : 0.28);
  p.setPen(QPen(border, kBorderWidth));
  p.setBrush(fill);
  p.drawRoundedRect(box.adjusted(half, half, -half, -half), kRadius, kRadius);
  p.setPen(color);
  p.setFont(font);
  const QRectF inner = box.adjusted(paddingX, 0, -paddingX, 0);
  const QString shown = QFontMetricsF(font).horizontalAdvance(text) > inner.width() + 0.5
                            ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width())
                            : text;
  p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  p.restore();
}

void OvTagChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOvTagChip(p, QRectF(rect()), shownText(), _color, _options.selected, themes().isDark(), chipFont(),
                 paddingX(_options.compact));
}

void OvTagChip::mouseReleaseEvent(QMouseEvent* event) {
  if (_options.onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    tap();
    return;
  }
  OvWidget::mouseReleaseEvent(event);
}
