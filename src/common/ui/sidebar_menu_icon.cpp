#include "common/ui/sidebar_menu_icon.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>

namespace {

void paintSplitGlyph(QPainter& p, const QRectF& square, const QColor& color) {
  // A pane beside a narrow side pane: the outline and the line between them.
  const double side = square.width();
  const QPointF o = square.topLeft();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(o.x() + 0.08 * side, o.y() + 0.14 * side, 0.84 * side, 0.72 * side), 0.16 * side, 0.16 * side);
  p.drawLine(QPointF(o.x() + 0.36 * side, o.y() + 0.22 * side), QPointF(o.x() + 0.36 * side, o.y() + 0.78 * side));
  p.restore();
}

}  // namespace

SidebarMenuIcon::SidebarMenuIcon(Engine& engine, bool phoneLayout, bool collapsed, std::function<void()> onPressed,
                                 QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _phone(phoneLayout), _collapsed(collapsed) {
  setObjectName(QStringLiteral("sidebar_menu_icon"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  ovpaint::trackKeyboardFocus(this);
  setAccessibleName(tooltipText());
  _tooltip = OvTooltip::install(engine, this, tooltipText());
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

void SidebarMenuIcon::setCollapsed(bool collapsed) {
  if (_collapsed == collapsed) return;
  _collapsed = collapsed;
  setAccessibleName(tooltipText());
  _tooltip->setText({{}, tooltipText()});
  update();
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
  // The drawer's menu button has no hover look; the sidebar toggle a square one.
  if (!_phone && (_hovered || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurface, isDown() ? 0.12 : 0.08));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  ovpaint::focusMark(p, *this, rect(), 8, colorops::at(s.primary, 0.7));
  const QColor ink = OvUiStyle::chromeColor(s, colorops::at(s.onSurface, 0.55));
  const QPointF c = QRectF(rect()).center();
  if (_phone) {
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(c.x() - 7.5, c.y() + i * 5), QPointF(c.x() + 7.5, c.y() + i * 5));
    return;
  }
  paintSplitGlyph(p, QRectF(c.x() - 9.5, c.y() - 9.5, 19, 19), ink);
}
