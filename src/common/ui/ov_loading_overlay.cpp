#include "common/ui/ov_loading_overlay.h"

#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

using colorops::at;

OvLoadingOverlay::OvLoadingOverlay(Engine& engine, QWidget* context, const QString& text)
    : OvWidget(engine, context->window()), _text(text) {
  setObjectName(QStringLiteral("ov_loading_overlay"));
  setAccessibleName(_text);
  parentWidget()->installEventFilter(this);
  setGeometry(parentWidget()->rect());
  connect(&_spin, &QTimer::timeout, this, [this] {
    _angle = (_angle + 30) % 360;
    update();
  });
  if (animationMs(1000) > 0) _spin.start(80);
  show();
  raise();
}

bool OvLoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void OvLoadingOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  p.fillRect(rect(), at(s.scrim, 0.12));
  const QFont font = uiFont(14, 500);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(_text);
  const QSizeF cardSize(std::max(140.0, textWidth + 48), 112);
  const QRectF card(QPointF((width() - cardSize.width()) / 2, (height() - cardSize.height()) / 2), cardSize);
  ovpaint::shadow(p, card, 16, at(s.shadow, 0.18), 6, 20);
  ovpaint::roundedRect(p, card, 16, s.surfaceContainerHigh);
  const QRectF ring(card.center().x() - 14, card.top() + 22, 28, 28);
  p.setPen(QPen(at(s.primary, 0.18), 3));
  p.drawEllipse(ring);
  p.setPen(QPen(s.primary, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, -_angle * 16, 100 * 16);
  p.setFont(font);
  p.setPen(s.onSurface);
  p.drawText(QRectF(card.left(), ring.bottom() + 12, card.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter, _text);
}

void OvLoadingOverlay::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  setAccessibleName(_text);
  update();
}
