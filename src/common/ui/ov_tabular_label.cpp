#include "common/ui/ov_tabular_label.h"

#include "common/ui/ov_paint.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

OvTabularLabel::OvTabularLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void OvTabularLabel::setTabularFigures(bool tabular) {
  if (tabular == _tabular) return;
  _tabular = tabular;
  updateGeometry();
  update();
}

QSize OvTabularLabel::sizeHint() const {
  if (!_tabular) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  const int width = int(std::ceil(ovpaint::tabularTextWidth(font(), text()))) + 2 * std::max(0, indent());
  return {width + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize OvTabularLabel::minimumSizeHint() const { return _tabular ? sizeHint() : QLabel::minimumSizeHint(); }

bool OvTabularLabel::hasHeightForWidth() const { return !_tabular && QLabel::hasHeightForWidth(); }

void OvTabularLabel::paintEvent(QPaintEvent* event) {
  if (!_tabular) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QRectF room = QRectF(contentsRect()).adjusted(std::max(0, indent()), 0, -std::max(0, indent()), 0);
  const QString shown = ovpaint::tabularElided(font(), text(), room.width());
  const double width = ovpaint::tabularTextWidth(font(), shown);
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  double left = room.left();
  if (align & Qt::AlignRight) left = room.right() - width;
  else if (align & Qt::AlignHCenter) left = room.center().x() - width / 2;
  double top = room.top(), height = room.height();
  const double line = fontMetrics().height();
  if (align & Qt::AlignTop) height = line;
  else if (align & Qt::AlignBottom) top = room.bottom() - line, height = line;
  ovpaint::drawTabularText(p, QRectF(left, top, width, height), shown, false);
}
