#include "common/ui/ov_filter_chip_button.h"

#include "app/theme/theme_provider.h"
#include "common/color_ops.h"
#include "common/ui/material_icon_painter.h"
#include "engine/engine.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

OvFilterChipButton::OvFilterChipButton(Engine& engine, const QString& label, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _icon(icon) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedHeight(32);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void OvFilterChipButton::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  setAccessibleDescription(active ? QStringLiteral("已选") : QString());
  update();
}

void OvFilterChipButton::setLabel(const QString& label) {
  setText(label);
  updateGeometry();
  update();
}

QSize OvFilterChipButton::sizeHint() const {
  const QFontMetricsF m(_engine.get<ThemeProvider>().font(13, 500));
  double w = m.horizontalAdvance(text()) + 28;
  if (!_icon.isEmpty()) w += 20;
  return QSize(int(std::ceil(w)), 32);
}

void OvFilterChipButton::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor fill = _active ? colorops::at(s.primary, 0.14) : (underMouse() ? colorops::at(s.onSurface, 0.05)
                                                                             : QColor(Qt::transparent));
  const QColor border = _active ? colorops::at(s.primary, 0.5) : colorops::at(s.outlineVariant, 0.8);
  const QColor fg = _active ? s.primary : s.onSurfaceVariant;
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  double x = 14;
  if (!_icon.isEmpty()) {
    MaterialIcon::paint(p, _icon, QRectF(x - 2, (height() - 18) / 2.0, 18, 18), 16, fg);
    x += 20;
  }
  p.setFont(theme.font(13, _active ? 600 : 500));
  p.setPen(fg);
  p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (hasFocus()) {
    p.setPen(QPen(colorops::at(s.primary, 0.6), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
  }
}
