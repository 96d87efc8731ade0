#include "common/ui/sidebar_menu_icon.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>

SidebarMenuIcon::SidebarMenuIcon(Engine& engine, bool phoneLayout, bool collapsed, std::function<void()> onPressed,
                                 QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _phone(phoneLayout), _collapsed(collapsed) {
  setObjectName(QStringLiteral("sidebar_menu_icon"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  ovpaint::trackKeyboardFocus(this);
  setAccessibleName(tooltipText());
  OvTooltip::install(engine, this, tooltipText());
  const int side = _phone ? 40 : 36;
  setFixedSize(side, side);
  connect(this, &QAbstractButton::clicked, this, [f = std::move(onPressed)] {
    if (f) f();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { update(); });
}

QString SidebarMenuIcon::tooltipText() const {
  if (_phone) return QStringLiteral("菜单");
  return _collapsed ? QStringLiteral("展开侧栏") : QStringLiteral("收起侧栏");
}

QSize SidebarMenuIcon::sizeHint() const { return _phone ? QSize(40, 40) : QSize(36, 36); }

void SidebarMenuIcon::enterEvent(QEnterEvent* e) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void SidebarMenuIcon::leaveEvent(QEvent* e) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void SidebarMenuIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  if (_hovered || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, isDown() ? 0.12 : 0.08));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  ovpaint::focusMark(p, *this, rect(), height() / 2.0, colorops::at(s.primary, 0.7));
  const QColor ink = s.onSurfaceVariant;
  const QPointF c = QRectF(rect()).center();
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (_phone) {
    for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(c.x() - 8, c.y() + i * 5), QPointF(c.x() + 8, c.y() + i * 5));
    return;
  }
  // A window with a side panel; the panel is filled while shown.
  const QRectF frame(c.x() - 9, c.y() - 7.5, 18, 15);
  p.drawRoundedRect(frame, 3, 3);
  p.drawLine(QPointF(frame.left() + 6, frame.top()), QPointF(frame.left() + 6, frame.bottom()));
  if (!_collapsed) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(ink, 0.35));
    p.drawRect(QRectF(frame.left() + 1, frame.top() + 1, 5, frame.height() - 2));
  }
}
