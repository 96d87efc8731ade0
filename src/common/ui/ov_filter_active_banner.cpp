#include "common/ui/ov_filter_active_banner.h"

#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QConicalGradient>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

using colorops::at;

OvFilterActiveBanner::OvFilterActiveBanner(Engine& engine, QString description, std::function<void()> onClear,
                                           std::optional<int> shownCount, std::optional<int> totalCount,
                                           QWidget* parent)
    : OvWidget(engine, parent), _description(std::move(description)), _shown(shownCount), _total(totalCount) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(34, 6, 6, 6);
  row->setSpacing(8);
  // Two lines at most, the second cut with "…".
  _label = new OvElidedLabel(text(), 2, this);
  _clear = new QPushButton(QStringLiteral("清除"), this);
  _clear->setCursor(Qt::PointingHandCursor);
  _clear->setFlat(true);
  connect(_clear, &QPushButton::clicked, this, [onClear] {
    if (onClear) onClear();
  });
  row->addWidget(_label, 1);
  row->addWidget(_clear);
  applyStyle();
}

void OvFilterActiveBanner::setPadding(int horizontal, int vertical) {
  _padding = horizontal;
  // The filter icon (16) and a gap of 6 stand before the text.
  layout()->setContentsMargins(horizontal + 16 + 6, vertical, horizontal, vertical);
  update();
}

QString OvFilterActiveBanner::text() const {
  if (_shown && _total) return _description + QStringLiteral("  ·  %1/%2").arg(*_shown).arg(*_total);
  return _description;
}

void OvFilterActiveBanner::applyStyle() {
  const ColorScheme& s = scheme();
  _label->setFont(uiFont(12, 500));
  QPalette lp = _label->palette();
  lp.setColor(QPalette::WindowText, s.onSurface);
  _label->setPalette(lp);
  _clear->setFont(uiFont(12, 600));
  _clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 8px; background: transparent; }"
                                       "QPushButton:hover { background: %2; border-radius: 6px; }")
                            .arg(s.primary.name(QColor::HexArgb), at(s.primary, 0.08).name(QColor::HexArgb)));
}

void OvFilterActiveBanner::themeChanged() {
  applyStyle();
  update();
}

void OvFilterActiveBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  ovpaint::roundedRect(p, rect(), 8, at(s.primaryContainer, 0.12), at(s.primary, 0.15), 1);
  paintOvIcon(p, OvIcon::filter, QRectF(_padding, height() / 2.0 - 8, 16, 16), s.primary);
}

YearProgressArc::YearProgressArc(Engine& engine, double progress, int done, int total, double size, QWidget* parent)
    : OvWidget(engine, parent), _progress(progress), _done(done), _total(total), _size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void YearProgressArc::setProgress(double progress, int done, int total) {
  _progress = progress;
  _done = done;
  _total = total;
  update();
}

QString YearProgressArc::percentText() const {
  return QString::number(std::lround(_progress * 100)) + QStringLiteral("%");
}

QPointF YearProgressArc::endDot() const {
  if (_progress <= 0 || _progress >= 1) return {};
  const double r = std::min(width(), height()) / 2.0 - 5;
  const double a = (_progress * 360 - 90) * M_PI / 180;
  return QPointF(width() / 2.0 + r * std::cos(a), height() / 2.0 + r * std::sin(a));
}

void YearProgressArc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = std::min(width(), height()) / 2.0 - 5;
  const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
  p.setPen(QPen(at(s.onSurface, s.isDark() ? 0.18 : 0.10), 5.5, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(circle);
  if (_progress > 0) {
    // A sweep gradient over the whole circle from the top, clockwise, from the
    // primary colour at 0.7 to the full primary colour: the arc shows as much
    // of it as the year has run. (QConicalGradient runs counter-clockwise from
    // 3 o'clock: starting at 90° its position 1 is the top, just clockwise.)
    QConicalGradient g(c, 90);
    g.setColorAt(0.0, s.primary);
    g.setColorAt(1.0, at(s.primary, 0.7));
    p.setPen(QPen(QBrush(g), 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(circle, 90 * 16, -int(std::lround(std::min(_progress, 1.0) * 360 * 16)));
    if (_progress < 1) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawEllipse(endDot(), 3.5, 3.5);
    }
  }
  const QFont big = uiFont(0.18 * _size, 700);
  const QFont small = uiFont(0.13 * _size, 400);
  const double h1 = 0.18 * _size, h2 = 0.13 * _size;
  const double top = c.y() - (h1 + 1 + h2) / 2;
  p.setFont(big);
  p.setPen(s.primary);
  p.drawText(QRectF(0, top, width(), h1), Qt::AlignCenter, percentText());
  p.setFont(small);
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(0, top + h1 + 1, width(), h2), Qt::AlignCenter, QStringLiteral("%1/%2").arg(_done).arg(_total));
}
