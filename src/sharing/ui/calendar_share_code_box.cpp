#include "sharing/ui/calendar_share_code_box.h"

#include "app/theme/theme_provider.h"
#include "common/export/site_qr_code.h"
#include "engine/engine.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

// The placeholder: the three finder squares of a code, in a half-transparent grey.
void paintShareCodeSymbol(QPainter& p, const QRectF& area, const QColor& color) {
  const double s = area.width() / 7;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (const QPointF corner : {area.topLeft(), QPointF(area.right() - 3 * s, area.top()), QPointF(area.left(), area.bottom() - 3 * s)}) {
    QPainterPath ring;
    ring.addRect(QRectF(corner, QSizeF(3 * s, 3 * s)));
    ring.addRect(QRectF(corner + QPointF(0.6 * s, 0.6 * s), QSizeF(1.8 * s, 1.8 * s)));
    p.drawPath(ring);
    p.drawRect(QRectF(corner + QPointF(1.1 * s, 1.1 * s), QSizeF(0.8 * s, 0.8 * s)));
  }
  p.drawRect(QRectF(area.left() + 4.2 * s, area.top() + 4.2 * s, 0.9 * s, 0.9 * s));
  p.drawRect(QRectF(area.left() + 5.6 * s, area.top() + 5.6 * s, 1.4 * s, 1.4 * s));
}


CalendarShareCodeBox::CalendarShareCodeBox(Engine& engine, int codeSize, QWidget* parent)
    : QWidget(parent), _engine(engine), _codeSize(codeSize), _timer(new QTimer(this)) {
  setFixedSize(sizeHint());
  _timer->setInterval(50);
  connect(_timer, &QTimer::timeout, this, [this] {
    _spin = (_spin + 24) % 360;
    update();
  });
}

CalendarShareCodeBox::~CalendarShareCodeBox() = default;

bool CalendarShareCodeBox::showsCode() const { return !_image.isNull() || (_modules && _modules->width > 0); }

void CalendarShareCodeBox::setLoading(bool loading) {
  _loading = loading;
  if (loading) _timer->start();
  else _timer->stop();
  update();
}

void CalendarShareCodeBox::setImage(const QImage& image) {
  _image = image;
  update();
}

void CalendarShareCodeBox::setCodeText(const QByteArray& text) {
  _modules = std::make_unique<QrCodeModules>(QrCodeModules::encode(text));
  update();
}

void CalendarShareCodeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  // The frame, then the white square with a faint dark border.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(s.outlineVariant, 1));
  p.setBrush(s.surfaceContainerLow);
  p.drawRoundedRect(frame, 14, 14);
  const QRectF square = QRectF(8, 8, _codeSize + 24, _codeSize + 24);
  p.setPen(QPen(QColor(0, 0, 0, 26), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  const QRectF code = square.adjusted(12, 12, -12, -12);
  if (_loading) {
    p.setPen(QPen(s.primary, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(code.center() - QPointF(14, 14), QSizeF(28, 28));
    p.drawArc(arc, -_spin * 16, 270 * 16);
    return;
  }
  if (!_image.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(_image.size()).scaled(code.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(code.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), _image);
    return;
  }
  if (_modules && _modules->width > 0) {
    const double m = code.width() / _modules->width;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int r = 0; r < _modules->width; ++r)
      for (int c = 0; c < _modules->width; ++c)
        if (_modules->isDark(r, c)) p.drawRect(QRectF(code.left() + c * m, code.top() + r * m, m + 0.3, m + 0.3));
    return;
  }
  const QRectF symbol(code.center() - QPointF(36, 36), QSizeF(72, 72));
  paintShareCodeSymbol(p, symbol, QColor(0, 0, 0, 110));
}
