#include "common/ui/ov_assistant_link.h"

#include "common/ui/material_icon.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

OvAssistantLink::OvAssistantLink(Engine& engine, QString linkText, QWidget* parent)
    : OvWidget(engine, parent), _linkText(std::move(linkText)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(_linkText);
  _spin.setInterval(16);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _angle = (_angle + 8) % 360;
    update();
  });
  setFixedHeight(30);
  setMinimumWidth(sizeHint().width());
}

void OvAssistantLink::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  setAccessibleName(busy ? busyText : _linkText);
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  if (busy) _spin.start();
  else _spin.stop();
  update();
}

QSize OvAssistantLink::sizeHint() const {
  return {int(std::ceil(QFontMetricsF(themes().font(13)).horizontalAdvance(_linkText))) + 22, 30};
}

void OvAssistantLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = scheme().primary;
  const QRectF mark(0, (height() - 16) / 2.0, 16, 16);
  if (_busy) {
    p.setPen(QPen(primary, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(mark.center().x() - 7, mark.center().y() - 7, 14, 14).adjusted(1, 1, -1, -1), -_angle * 16, 270 * 16);
  } else {
    paintMaterialIcon(p, QStringLiteral("auto_fix_high"), mark, 16, primary);
  }
  p.setFont(themes().font(13));
  p.setPen(_busy ? colorops::at(scheme().onSurface, 0.6) : primary);
  p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, _busy ? busyText : _linkText);
}

void OvAssistantLink::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !_busy && onTap) onTap();
}

void OvAssistantLink::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !_busy && onTap) onTap();
  else OvWidget::keyPressEvent(e);
}
