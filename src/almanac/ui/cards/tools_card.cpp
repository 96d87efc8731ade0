#include "almanac/ui/cards/tools_card.h"

#include "almanac/almanac_tool_port.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/upcoming_events_page.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/ui/upcoming_page.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/painted_element_keys.h"
#include "days_matter/ui/days_matter_page.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr double kToolsPad = 20;
constexpr int kToolsColumns = 3;

}  // namespace

const QList<ToolsCard::Tool>& ToolsCard::tools() {
  static const QList<Tool> list = {
      {QStringLiteral("课程表"), QStringLiteral("school_outlined"), QColor(0xFF673AB7u), QStringLiteral("course")},
      {QStringLiteral("生日"), QStringLiteral("cake_outlined"), QColor(0xFF2196F3u), {}},
      {QStringLiteral("纪念日"), QStringLiteral("favorite_border"), QColor(0xFFFF5722u), {}},
      {QStringLiteral("倒数日"), QStringLiteral("timer_outlined"), QColor(0xFF009688u), {}},
      {QStringLiteral("日程分享"), QStringLiteral("share_outlined"), QColor(0xFF2196F3u), QStringLiteral("calendar_share")},
      {QStringLiteral("分享管理"), QStringLiteral("manage_search"), QColor(0xFF009688u), QStringLiteral("share_manager")},
      {QStringLiteral("近期事件"), QStringLiteral("event_note_outlined"), QColor(0xFF3F51B5u), {}},
      {QStringLiteral("节日"), QStringLiteral("celebration"), QColor(0xFFF44336u), {}},
      {QStringLiteral("节气"), QStringLiteral("eco_outlined"), QColor(0xFF4CAF50u), {}},
      {QStringLiteral("节假日"), QStringLiteral("event_available"), QColor(0xFFFFC107u), {}},
      {QStringLiteral("排班日历"), QStringLiteral("work_history_outlined"), QColor(0xFF9C27B0u), QStringLiteral("arrange")},
      {QStringLiteral("生理周期"), QStringLiteral("water_drop_outlined"), QColor(0xFFE91E63u), QStringLiteral("cycle")},
      {QStringLiteral("抢票日历"), QStringLiteral("confirmation_number_outlined"), QColor(0xFFD93330u),
       QStringLiteral("train_ticket")},
      {QStringLiteral("天气预报"), QStringLiteral("wb_sunny_outlined"), QColor(0xFF03A9F4u), QStringLiteral("weather")},
      {QStringLiteral("老黄历"), QStringLiteral("menu_book_outlined"), QColor(0xFFAD1457u), {}},
      {QStringLiteral("择吉日"), QStringLiteral("calendar_month_outlined"), QColor(0xFFFF9800u), {}},
      {QStringLiteral("日期计算"), QStringLiteral("calculate"), QColor(0xFF2196F3u), {}},
      {QStringLiteral("关联账号"), QStringLiteral("manage_accounts"), QColor(0xFF43A047u), QStringLiteral("linked_accounts")},
  };
  return list;
}

ToolsCard::ToolsCard(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
                     std::function<void()> openShareManager, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _events(events),
      _todos(todos),
      _host(std::move(host)),
      _openShareManager(std::move(openShareManager)),
      _shown(offeredTools(engine)) {
  installPaintedElementsAccessible<ToolsCard>();
  new PaintedElementKeys(this, [this] { return accessibleElements(); });  // its tiles are stops of the keys
  setObjectName(QStringLiteral("tools_card"));
  AlmanacCardContainer::markFramed(this);
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QList<int> ToolsCard::offeredTools(Engine& engine) {
  const auto& port = engine.get<AlmanacToolPort>();
  QList<int> shown;
  for (int i = 0; i < tools().size(); ++i)
    if (tools()[i].mainWindowKey.isEmpty() || port.offers(tools()[i].mainWindowKey)) shown << i;
  return shown;
}

QColor ToolsCard::inkOf(const ColorScheme& s, const QColor& toolColor) {
  return s.isDark() ? colorops::mix(toolColor, s.onSurface, 0.16) : toolColor;
}

QColor ToolsCard::squareTint(const ColorScheme& s, const QColor& toolColor) {
  // Over the surface, not over the card: the square is the same on every card colour.
  return colorops::over(colorops::at(inkOf(s, toolColor), s.isDark() ? 0.22 : 0.12), colorops::opaque(s.surface));
}

ToolsCard::GridMetrics ToolsCard::metricsFor(double availableWidth) {
  if (availableWidth >= 320) return {8, 1.0, 24};
  return {6, 1.05, 20};
}

int ToolsCard::heightForWidth(int width) const {
  const double w = std::max(0.0, width - 2 * kToolsPad);
  const GridMetrics m = metricsFor(w);
  const double tileW = (w - (kToolsColumns - 1) * m.spacing) / kToolsColumns;
  const int rows = int((_shown.size() + kToolsColumns - 1) / kToolsColumns);
  return int(std::ceil(rows * (tileW / m.aspect) + (rows - 1) * m.spacing + 2 * kToolsPad)) +
         AlmanacCardContainer::kShadowSpace;
}

QRectF ToolsCard::tileRect(int index) const {
  const int place = int(_shown.indexOf(index));
  if (place < 0) return {};
  const double w = std::max(0.0, width() - 2 * kToolsPad);
  const GridMetrics m = metricsFor(w);
  const double tileW = (w - (kToolsColumns - 1) * m.spacing) / kToolsColumns;
  const double tileH = tileW / m.aspect;
  const int row = place / kToolsColumns, column = place % kToolsColumns;
  return QRectF(kToolsPad + column * (tileW + m.spacing), kToolsPad + row * (tileH + m.spacing), tileW, tileH);
}

void ToolsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = AlmanacCardContainer::panelRectOf(this);
  const QColor background = AlmanacCardContainer::defaultBackground(_engine, this);
  AlmanacCardContainer::paintFrame(p, _engine, this, frame, background);
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const GridMetrics m = metricsFor(std::max(0.0, width() - 2 * kToolsPad));
  const QFont label = theme.font(12);
  for (int i : _shown) {
    const Tool& tool = tools()[i];
    const QRectF tile = tileRect(i);
    if (_hovered == i) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, 0.05));
      p.drawRoundedRect(tile, 12, 12);
    }
    const QColor color = inkOf(s, tool.color);
    const double blockTop = tile.top() + (tile.height() - 48 - 8 - 16) / 2;
    const QRectF block(tile.center().x() - 24, blockTop, 48, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(squareTint(s, tool.color));
    p.drawRoundedRect(block, 12, 12);
    paintMaterialIcon(p, tool.icon, block, m.iconSize, color);
    p.setFont(label);
    p.setPen(s.onSurface);
    p.drawText(QRectF(tile.left(), block.bottom() + 8, tile.width(), 16), Qt::AlignCenter,
               QFontMetricsF(label).elidedText(tool.label, Qt::ElideRight, tile.width()));
  }
}

void ToolsCard::mouseMoveEvent(QMouseEvent* e) {
  int hovered = -1;
  for (int i : _shown)
    if (tileRect(i).contains(e->position())) hovered = i;
  setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (hovered != _hovered) {
    _hovered = hovered;
    update();
  }
}

void ToolsCard::leaveEvent(QEvent*) {
  _hovered = -1;
  update();
}

void ToolsCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (int i : _shown)
    if (tileRect(i).contains(e->position())) return activate(i);
}

QList<PaintedElement> ToolsCard::accessibleElements() const {
  QList<PaintedElement> out;
  QPointer<ToolsCard> self(const_cast<ToolsCard*>(this));
  for (int i : _shown) {
    PaintedElement e;
    e.role = QAccessible::Button;
    e.name = tools()[i].label;
    e.rect = tileRect(i).toAlignedRect();
    e.press = [self, i] {
      if (self) self->activate(i);
    };
    out << e;
  }
  return out;
}

void ToolsCard::push(QWidget* page) {
  if (auto* nav = OvNavigator::of(this)) {
    nav->push(page);
  } else {
    delete page;
  }
}

void ToolsCard::activate(int index) {
  if (!_shown.contains(index)) return;
  const Tool& tool = tools()[index];
  // Reported before the action, also when the action then fails.
  if (auto usage = _engine.get<EventStorePorts>().usage)
    usage->reportEvent(QStringLiteral("open_tool_page"), Json{{"page", tool.label.toStdString()}});
  Utils::playVibration();
  if (tool.mainWindowKey == QLatin1String("share_manager")) {
    if (_openShareManager) _openShareManager();
    return;
  }
  if (!tool.mainWindowKey.isEmpty()) return AlmanacPageHost::call(_host.onNeedOpenToolPage, tool.mainWindowKey);
  switch (index) {
    case 1:
    case 2:
    case 3: return push(new DaysMatterPage(_engine, index - 1));
    case 6: return push(new UpcomingEventsPage(_engine, _events, _todos));
    case 7:
    case 8:
    case 9: return push(new UpcomingPage(_engine, index - 7));
    case 14: {
      const DateTime now = DateTime::now(_engine.clock());
      return push(new AlmanacDetailPage(_engine, {now.year(), now.month(), now.day()}));
    }
    case 15: return push(new AuspiciousDayPage(_engine, std::nullopt));
    case 16: {
      const auto& page = _engine.get<AlmanacToolPort>().dateCalcPage;
      if (page) push(page());
      return;
    }
    default: return;
  }
}
