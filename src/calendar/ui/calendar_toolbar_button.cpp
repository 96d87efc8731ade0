#include "calendar/ui/calendar_toolbar_button.h"

#include "common/ui/ov_paint.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "sharing/calendar_share_basket.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>

CalendarToolbarButton::CalendarToolbarButton(Engine& engine, QString icon, QString label, int count,
                                             const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _icon(std::move(icon)), _count(count) {
  setText(label);
  setToolTip(tooltip);
  setAccessibleName(label.isEmpty() ? tooltip : label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  ovpaint::trackKeyboardFocus(this);
  connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

QSize CalendarToolbarButton::sizeHint() const {
  if (text().isEmpty()) return {40, 40};
  const QFontMetricsF label(_engine.get<ThemeProvider>().font(14, 500));
  double w = 12 + 19 + 6 + label.horizontalAdvance(text()) + 12;
  const QString badge = CalendarShareBasket::badgeText(_count);
  if (!badge.isEmpty()) w += 5 + std::max(20.0, QFontMetricsF(_engine.get<ThemeProvider>().font(11, 700)).horizontalAdvance(badge) + 10);
  return {int(std::ceil(w)), 40};
}

namespace {

// A count in a filled rounded pill.
void paintCountBadge(QPainter& p, const QRectF& box, const QColor& fill, const QColor& textColor, const QFont& font,
                     const QString& count) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(textColor);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, count);
}

}  // namespace

void CalendarToolbarButton::paintIcon(QPainter& p, const QRectF& r, const QColor& c) const {
  if (_icon == QLatin1String("share")) {
    paintMaterialIcon(p, QStringLiteral("share_outlined"), r, c);
  } else if (_icon == QLatin1String("audit")) {
    paintMaterialIcon(p, QStringLiteral("rule"), r, c);
  } else {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double d = r.width() / 7;
    for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(r.center().x() + i * r.width() / 3, r.center().y()), d, d);
    p.restore();
  }
}

void CalendarToolbarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor fg = colorops::at(s.onSurface, 0.78);
  const bool circle = text().isEmpty();
  if (_hovered || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, isDown() ? 0.08 * 0.72 : 0.08));
    if (circle) p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    else p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  ovpaint::focusMark(p, *this, rect(), circle ? height() / 2.0 : 10, colorops::at(s.primary, 0.7));
  const QString badge = CalendarShareBasket::badgeText(_count);
  const QFont badgeFont = themes.font(11, 700);
  if (circle) {
    const double size = _icon == QLatin1String("more") ? 21 : 19;
    paintIcon(p, QRectF((width() - size) / 2, (height() - size) / 2, size, size), fg);
    if (!badge.isEmpty()) {
      const double bw = std::max(16.0, QFontMetricsF(badgeFont).horizontalAdvance(badge) + 8);
      paintCountBadge(p, QRectF(width() - bw - 1, 2, bw, 16), s.error, s.onError, badgeFont, badge);
    }
    return;
  }
  double x = 12;
  paintIcon(p, QRectF(x, (height() - 19) / 2, 19, 19), fg);
  x += 19 + 6;
  const QFont labelFont = themes.font(14, 500);
  p.setFont(labelFont);
  p.setPen(fg);
  const double lw = QFontMetricsF(labelFont).horizontalAdvance(text());
  p.drawText(QRectF(x, 0, lw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  x += lw;
  if (!badge.isEmpty()) {
    x += 5;
    const double bw = std::max(20.0, QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10);
    paintCountBadge(p, QRectF(x, (height() - 20) / 2, bw, 20), s.primary, s.onPrimary, badgeFont, badge);
  }
}

void CalendarToolbarButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void CalendarToolbarButton::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}
