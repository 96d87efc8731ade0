#include "common/ui/ov_tag_chip.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kPaddingX = 8;
}  // namespace

OvTagChip::OvTagChip(Engine& engine, const QString& tag, const QColor& color, Options options, QWidget* parent)
    : OvWidget(engine, parent), _tag(tag), _color(color), _options(std::move(options)) {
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

QFont OvTagChip::chipFont() const { return uiFont(_options.compact ? 11 : 12, _options.selected ? 600 : 500); }

QString OvTagChip::shownText() const {
  if (!_options.ellipsis) return _tag;
  return QFontMetrics(chipFont()).elidedText(_tag, Qt::ElideRight, std::max(0, width() - 2 * kPaddingX));
}

QSize OvTagChip::sizeHint() const {
  const QFontMetrics metrics(chipFont());
  return {metrics.horizontalAdvance(_tag) + 2 * kPaddingX + 2, _options.compact ? 20 : 24};
}

void OvTagChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = _color;
  fill.setAlphaF(_options.selected ? 0.22 : 0.12);
  QColor border = _color;
  border.setAlphaF(_options.selected ? 0.6 : 0.35);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(_color);
  p.setFont(chipFont());
  p.drawText(rect().adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void OvTagChip::mouseReleaseEvent(QMouseEvent* event) {
  if (_options.onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    _options.onTap();
    return;
  }
  OvWidget::mouseReleaseEvent(event);
}
