#include "sharing/ui/calendar_share_icon_tile.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"

#include <QPainter>

CalendarShareIconTile::CalendarShareIconTile(Engine& engine, QString icon, int size, QWidget* parent)
    : QWidget(parent), _engine(engine), _icon(std::move(icon)) {
  setFixedSize(size, size);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void CalendarShareIconTile::setIcon(const QString& icon) {
  _icon = icon;
  update();
}

void CalendarShareIconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QColor tint = s.primary;
  tint.setAlphaF(0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  const double icon = width() * 0.58;
  paintMaterialIcon(p, _icon, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), s.primary);
}
