#include "calendar/ui/upcoming_page.h"

#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_info_links.h"
#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_manage_page.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/ui/my_web_view.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>
#include <QScrollBar>
#include <QStackedWidget>

#include <exception>

namespace upcoming_page_detail {

const QColor kHolidayOrange = QColor::fromRgb(0xE8, 0x8C, 0x2A);
const QColor kGainGreen = QColor::fromRgb(0x4C, 0xAF, 0x50);
const QColor kFestivalAccent = QColor::fromRgb(0xE0, 0x6B, 0x7A);

// Text in a colour that carries a meaning keeps its hue, in the tone that reads
// on the ground painted under it.
QColor inkOn(const QColor& ink, const QColor& ground) { return colorops::readableOn(ink, ground); }

constexpr int kDatedHeight = 76;
constexpr int kSummaryHeight = 132;
constexpr int kHeadingHeight = 40;
constexpr int kArrangementHeight = 90;
constexpr int kArrangementWithWorkHeight = 100;

// A full-window page over the context's window.
void pushPage(Engine& engine, QWidget* context, QWidget* page) {
  auto* card = new OvDialogCard(engine, 0);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  auto* dialog = new OvModalDialog(engine, context, card, {});
  dialog->fillWindow();
  dialog->open();
}

QString weekdayShort(const DateTime& d) {
  return CalendarManager::getWeek(d.year(), d.month(), d.day(), QStringLiteral("周"));
}

}  // namespace upcoming_page_detail

UpcomingListView::UpcomingListView(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  // The keys walk every row; Return opens a dated one, as a tap does.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_rows.size()); };
  keys.rect = [this](int row) { return rowRect(row).toAlignedRect(); };
  keys.name = [this](int row) {
    const Row& r = _rows[size_t(row)];
    if (r.kind == Row::Kind::summary)
      return QStringLiteral("%1年节假日概览 节假日数%2个 累计放假%3天 调休上班%4天 净增假期%5天")
          .arg(_year).arg(_totals.holidays).arg(_totals.restDays).arg(_totals.workDays).arg(_totals.netGain());
    QStringList parts;
    if (r.arrangement) parts << r.arrangement->name << r.arrangement->restRangeText();
    if (r.kind == Row::Kind::dated) parts << QStringLiteral("%1月%2日").arg(r.date.month()).arg(r.date.day());
    for (const QString& t : {r.title, r.subtitle, r.trailing})
      if (!t.isEmpty()) parts << t;
    return parts.join(QLatin1Char(' '));
  };
  keys.activate = [this](int row) {
    if (_rows[size_t(row)].kind == Row::Kind::dated) Q_EMIT rowActivated(row);
  };
  new ItemViewKeys(this, std::move(keys));
}

void UpcomingListView::setRows(std::vector<Row> rows, HolidayArrangementTotals totals, int year) {
  _rows = std::move(rows);
  _totals = totals;
  _year = year;
  relayout();
  viewport()->update();
}

void UpcomingListView::setEmptyState(EmptyState state) { _empty = std::move(state); }

int UpcomingListView::heightOf(const Row& row) const {
  using namespace upcoming_page_detail;
  switch (row.kind) {
    case Row::Kind::dated: return kDatedHeight;
    case Row::Kind::summary: return kSummaryHeight;
    case Row::Kind::heading: return kHeadingHeight;
    case Row::Kind::arrangement:
      return row.arrangement && !row.arrangement->workDays.isEmpty() ? kArrangementWithWorkHeight : kArrangementHeight;
  }
  return kDatedHeight;
}

void UpcomingListView::relayout() {
  _tops.clear();
  int y = 8;
  for (const Row& row : _rows) {
    _tops.push_back(y);
    y += heightOf(row);
  }
  _contentHeight = y + 12;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
}

QRectF UpcomingListView::rowRect(int index) const {
  if (index < 0 || size_t(index) >= _rows.size()) return {};
  return QRectF(0, _tops[size_t(index)] - verticalScrollBar()->value(), viewport()->width(),
                heightOf(_rows[size_t(index)]));
}

void UpcomingListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void UpcomingListView::scrollContentsBy(int, int) { viewport()->update(); }

namespace upcoming_page_detail {
constexpr int kWheelPull = 240;  // two notches of a mouse wheel
constexpr double kDragPull = 64;
}  // namespace upcoming_page_detail

void UpcomingListView::mousePressEvent(QMouseEvent* e) {
  _pulled = false;
  _pressTopY.reset();
  if (_pullToRefresh && e->button() == Qt::LeftButton && verticalScrollBar()->value() == verticalScrollBar()->minimum())
    _pressTopY = e->position().y();
  QAbstractScrollArea::mousePressEvent(e);
}

void UpcomingListView::mouseMoveEvent(QMouseEvent* e) {
  if (_pressTopY && !_pulled && e->position().y() - *_pressTopY >= upcoming_page_detail::kDragPull) {
    _pulled = true;
    Q_EMIT refreshRequested();
  }
  QAbstractScrollArea::mouseMoveEvent(e);
}

void UpcomingListView::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (_pullToRefresh && dy > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
    _wheelPull += dy;
    if (_wheelPull >= upcoming_page_detail::kWheelPull) {
      _wheelPull = 0;
      Q_EMIT refreshRequested();
    }
    e->accept();
    return;
  }
  _wheelPull = 0;
  QAbstractScrollArea::wheelEvent(e);
}

void UpcomingListView::mouseReleaseEvent(QMouseEvent* e) {
  _pressTopY.reset();
  // A pull is no tap on the row it started on.
  if (e->button() == Qt::LeftButton && !std::exchange(_pulled, false)) {
    for (size_t i = 0; i < _rows.size(); ++i)
      if (rowRect(int(i)).contains(e->position()) && _rows[i].kind == Row::Kind::dated) Q_EMIT rowActivated(int(i));
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void UpcomingListView::paintDated(QPainter& p, const QRectF& slot, const Row& row) {
  using upcoming_page_detail::inkOn;
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QRectF card = slot.adjusted(16, 4, -16, -4);
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
  p.setBrush(OvPanelColors::tonalCard(s, s.surface));
  p.drawRoundedRect(card, 12, 12);
  const QColor cardGround = colorops::over(OvPanelColors::tonalCard(s, s.surface), colorops::opaque(s.surface));
  // Date block: the month with "月", the day, "周" with the weekday.
  const QRectF block(card.left() + 12, card.top() + 8, 48, card.height() - 16);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(row.accent, 0.12));
  p.drawRoundedRect(block, 10, 10);
  p.setPen(inkOn(row.accent, colorops::over(colorops::at(row.accent, 0.12), cardGround)));
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(block.left(), block.top() + 3, block.width(), 14), Qt::AlignCenter,
             QStringLiteral("%1月").arg(row.date.month()));
  p.setFont(theme.font(19, 700));
  p.drawText(QRectF(block.left(), block.top() + 16, block.width(), 24), Qt::AlignCenter, QString::number(row.date.day()));
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(block.left(), block.bottom() - 17, block.width(), 14), Qt::AlignCenter,
             upcoming_page_detail::weekdayShort(row.date));
  // Title and subtitle, and the countdown at the right.
  const QFont trailingFont = theme.font(13, 600);
  const double trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(row.trailing) + 4;
  const double x = block.right() + 12;
  const double w = card.right() - 14 - trailingWidth - 8 - x;
  p.setPen(s.onSurface);
  p.setFont(theme.font(15, 600));
  if (row.subtitle.isEmpty()) {
    p.drawText(QRectF(x, card.top(), w, card.height()), Qt::AlignLeft | Qt::AlignVCenter, row.title);
  } else {
    p.drawText(QRectF(x, card.top() + 9, w, 22), Qt::AlignLeft | Qt::AlignVCenter, row.title);
    p.setPen(inkOn(s.onSurfaceVariant, cardGround));
    p.setFont(theme.font(12));
    const QRectF sub(x, card.top() + 32, w, card.height() - 38);
    const QString text = QFontMetricsF(p.font()).elidedText(row.subtitle, Qt::ElideRight, w * 2 - 20);
    p.drawText(sub, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  }
  p.setPen(inkOn(row.accent, cardGround));
  p.setFont(trailingFont);
  p.drawText(QRectF(card.right() - 14 - trailingWidth, card.top(), trailingWidth, card.height()),
             Qt::AlignRight | Qt::AlignVCenter, row.trailing);
}

void UpcomingListView::paintSummary(QPainter& p, const QRectF& slot) {
  using namespace upcoming_page_detail;
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QRectF card = slot.adjusted(16, 4, -16, -8);
  p.setPen(Qt::NoPen);
  const QColor summaryFill = colorops::at(kHolidayOrange, s.isDark() ? 0.14 : 0.08);
  p.setBrush(summaryFill);
  p.drawRoundedRect(card, 14, 14);
  const QColor ground = colorops::over(summaryFill, colorops::opaque(s.surface));
  paintMaterialIcon(p, QStringLiteral("beach_access"), QRectF(card.left() + 14, card.top() + 12, 20, 20), 18,
                      kHolidayOrange);
  p.setPen(inkOn(kHolidayOrange, ground));
  p.setFont(theme.font(14, 600));
  p.drawText(QRectF(card.left() + 40, card.top() + 10, card.width() - 50, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1年节假日概览").arg(_year));
  struct Cell {
    QString value;
    QString label;
    QColor color;
  };
  const Cell cells[] = {
      {QStringLiteral("%1个").arg(_totals.holidays), QStringLiteral("节假日数"), kHolidayOrange},
      {QStringLiteral("%1天").arg(_totals.restDays), QStringLiteral("累计放假"), kHolidayOrange},
      {QStringLiteral("%1天").arg(_totals.workDays), QStringLiteral("调休上班"), s.onSurfaceVariant},
      {QStringLiteral("%1天").arg(_totals.netGain()), QStringLiteral("净增假期"),
       _totals.netGain() > 0 ? kGainGreen : s.onSurfaceVariant},
  };
  const double cellWidth = (card.width() - 16) / 4;
  for (int i = 0; i < 4; ++i) {
    const QRectF cell(card.left() + 8 + i * cellWidth, card.top() + 44, cellWidth, card.height() - 52);
    p.setPen(inkOn(cells[i].color, ground));
    p.setFont(theme.font(22, 700));
    p.drawText(QRectF(cell.left(), cell.top(), cell.width(), 34), Qt::AlignCenter, cells[i].value);
    p.setPen(inkOn(s.onSurfaceVariant, ground));
    p.setFont(theme.font(12));
    p.drawText(QRectF(cell.left(), cell.top() + 38, cell.width(), 18), Qt::AlignCenter, cells[i].label);
    if (i > 0) {
      p.setPen(QPen(colorops::at(s.outlineVariant, 0.6), 1));
      p.drawLine(QPointF(cell.left(), cell.top() + 8), QPointF(cell.left(), cell.bottom() - 8));
    }
  }
}

void UpcomingListView::paintArrangement(QPainter& p, const QRectF& slot, const Row& row) {
  using namespace upcoming_page_detail;
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const HolidayArrangement& a = *row.arrangement;
  const int days = a.daysFromNow(DateTime::now(_engine.clock()));
  const QRectF card = slot.adjusted(16, 4, -16, -4);
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
  p.setBrush(OvPanelColors::tonalCard(s, s.surface));
  p.drawRoundedRect(card, 12, 12);
  const QColor cardGround = colorops::over(OvPanelColors::tonalCard(s, s.surface), colorops::opaque(s.surface));
  const QColor orange = inkOn(kHolidayOrange, cardGround);
  // Date block in holiday orange.
  const QRectF block(card.left() + 12, card.top() + 12, 48, 62);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(kHolidayOrange, 0.12));
  p.drawRoundedRect(block, 10, 10);
  p.setPen(inkOn(kHolidayOrange, colorops::over(colorops::at(kHolidayOrange, 0.12), cardGround)));
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(block.left(), block.top() + 3, block.width(), 14), Qt::AlignCenter,
             QStringLiteral("%1月").arg(a.startDate.month()));
  p.setFont(theme.font(19, 700));
  p.drawText(QRectF(block.left(), block.top() + 17, block.width(), 24), Qt::AlignCenter,
             QString::number(a.startDate.day()));
  p.setFont(theme.font(10.5, 500));
  p.drawText(QRectF(block.left(), block.bottom() - 17, block.width(), 14), Qt::AlignCenter, weekdayShort(a.startDate));
  // Rest badge at the right, 68 wide.
  const bool passed = days < 0;
  const QColor badgeGround =
      colorops::over(colorops::at(passed ? s.onSurfaceVariant : kHolidayOrange, passed ? 0.08 : 0.12), cardGround);
  // A holiday that has passed reads dimmer than the coming ones, but still reads.
  const QColor tagColor = passed ? inkOn(colorops::at(s.onSurfaceVariant, 0.35), badgeGround) : inkOn(kHolidayOrange, badgeGround);
  const QRectF badge(card.right() - 12 - 68, card.top() + 14, 68, 24);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(passed ? s.onSurfaceVariant : kHolidayOrange, passed ? 0.08 : 0.12));
  p.drawRoundedRect(badge, 8, 8);
  p.setPen(tagColor);
  p.setFont(theme.font(12.5, 600));
  p.drawText(badge, Qt::AlignCenter, QStringLiteral("共%1天").arg(a.restCount()));
  p.setPen(passed ? inkOn(colorops::at(s.onSurfaceVariant, 0.35), cardGround) : days == 0 ? orange : inkOn(s.onSurfaceVariant, cardGround));
  p.setFont(theme.font(12, days == 0 ? 600 : 400));
  p.drawText(QRectF(badge.left() - 20, badge.bottom() + 4, badge.width() + 20, 18), Qt::AlignRight | Qt::AlignVCenter,
             holidayStatusText(days));
  // Texts.
  const double x = block.right() + 14;
  const double w = badge.left() - 10 - x;
  p.setPen(s.onSurface);
  p.setFont(theme.font(15, 600));
  p.drawText(QRectF(x, card.top() + 10, w, 22), Qt::AlignLeft | Qt::AlignVCenter, a.name);
  paintMaterialIcon(p, QStringLiteral("event_available"), QRectF(x, card.top() + 38, 14, 14), 14,
                      kHolidayOrange);
  p.setFont(theme.font(12.5));
  p.setPen(inkOn(s.onSurfaceVariant, cardGround));
  p.drawText(QRectF(x + 18, card.top() + 34, 36, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("假期  "));
  p.setPen(orange);
  p.drawText(QRectF(x + 52, card.top() + 34, w - 52, 22), Qt::AlignLeft | Qt::AlignVCenter, a.restRangeText());
  if (!a.workDays.isEmpty()) {
    paintMaterialIcon(p, QStringLiteral("work_history_outlined"), QRectF(x, card.top() + 62, 14, 14), 14,
                        s.onSurfaceVariant);
    p.setPen(inkOn(s.onSurfaceVariant, cardGround));
    p.drawText(QRectF(x + 18, card.top() + 58, 36, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("调休  "));
    const QString text =
        QFontMetricsF(p.font()).elidedText(holidayWorkDaysText(a), Qt::ElideRight, (w - 52) * 2 - 10);
    p.drawText(QRectF(x + 52, card.top() + 58, w - 52, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  }
}

void UpcomingListView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), s.surface);
  if (_rows.empty()) {
    const QPointF c = QRectF(viewport()->rect()).center();
    const double b = _empty.badgeSize;
    const QRectF badge(c.x() - b / 2, c.y() - 6 - b, b, b);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, 0.10));
    p.drawEllipse(badge);
    paintMaterialIcon(p, _empty.icon, badge, _empty.iconSize, colorops::at(s.primary, _empty.iconOpacity));
    p.setPen(_empty.surfaceText ? colorops::at(s.onSurface, 0.6) : s.onSurfaceVariant);
    p.setFont(theme.font(14));
    // 40 free at each side; a long text wraps.
    p.drawText(QRectF(40, c.y() + 6, std::max(0, viewport()->width() - 80), viewport()->height() / 2.0 - 46),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _empty.text);
    return;
  }
  const int offset = verticalScrollBar()->value();
  for (size_t i = 0; i < _rows.size(); ++i) {
    const QRectF r = rowRect(int(i));
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) break;
    const Row& row = _rows[i];
    switch (row.kind) {
      case Row::Kind::dated: paintDated(p, r, row); break;
      case Row::Kind::summary: paintSummary(p, r); break;
      case Row::Kind::heading:
        p.setPen(s.onSurface);
        p.setFont(theme.font(15, 600));
        p.drawText(r.adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        break;
      case Row::Kind::arrangement:
        if (row.arrangement) paintArrangement(p, r, row);
        break;
    }
  }
  Q_UNUSED(offset);
}

UpcomingPage::UpcomingPage(Engine& engine, int initialTab, QWidget* parent) : QWidget(parent), _engine(engine) {
  // An opener's tab outside 0..2 shows the first tab.
  const int tab = initialTab >= 0 && initialTab <= 2 ? initialTab : 0;
  _tabs = new OvTabController(3, tab, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 0, 12, 0);
  bar->addStretch(1);
  _tabBar = new StyledTabBar(engine, _tabs, {QStringLiteral("节日"), QStringLiteral("节气"), QStringLiteral("节假日")},
                             {QStringLiteral("celebration"), QStringLiteral("eco_outlined"),
                              QStringLiteral("event_note_outlined")});
  bar->addWidget(_tabBar);
  bar->addStretch(1);
  bar->addWidget(OvAppBarActionButton::icon(engine, QStringLiteral("tune"), [this] { openManagePage(); },
                                            QStringLiteral("管理节日")));
  column->addLayout(bar);
  _stack = new QStackedWidget;
  for (size_t i = 0; i < _lists.size(); ++i) {
    _lists[i] = new UpcomingListView(engine);
    _stack->addWidget(_lists[i]);
  }
  _lists[0]->setEmptyState({.icon = QStringLiteral("calendar_today"),
                             .text = QStringLiteral("未来一年暂无节日"),
                             .badgeSize = 80,
                             .iconSize = 40,
                             .iconOpacity = 0.5,
                             .surfaceText = true});
  _lists[1]->setEmptyState({.icon = QStringLiteral("wb_twilight"), .text = QStringLiteral("暂无节气数据")});
  _lists[2]->setEmptyState({.icon = QStringLiteral("beach_access"), .text = QStringLiteral("暂无节假日安排数据")});
  column->addWidget(_stack, 1);
  _stack->setCurrentIndex(tab);
  connect(_tabs, &OvTabController::indexChanged, _stack, &QStackedWidget::setCurrentIndex);
  connect(_lists[0], &UpcomingListView::rowActivated, this, &UpcomingPage::openFestival);
  connect(_lists[1], &UpcomingListView::rowActivated, this, &UpcomingPage::openSolarTerm);
  _lists[1]->setPullToRefresh(true);
  connect(_lists[1], &UpcomingListView::refreshRequested, this, &UpcomingPage::loadSolarTerms);
  auto& calendar = engine.get<CalendarManager>();
  // A newer holiday table applied while the page is open shows at once.
  connect(&calendar, &CalendarManager::workStateChanged, this, &UpcomingPage::refreshArrangements);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &UpcomingPage::applyTheme);
  applyTheme();
  loadFestivals();
  loadSolarTerms();
  refreshArrangements();
}

UpcomingPage::~UpcomingPage() = default;

void UpcomingPage::applyTheme() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, _engine.get<ThemeProvider>().scheme().surface);
  setPalette(pal);
  setAutoFillBackground(true);
}

void UpcomingPage::loadFestivals() {
  std::vector<UpcomingListView::Row> rows;
  auto& holidays = _engine.get<HolidayManager>();
  _festivals = holidays.getUpcomingHolidays();
  for (const UpcomingHoliday& h : _festivals) {
    UpcomingListView::Row row;
    row.date = h.date;
    row.accent = upcoming_page_detail::kFestivalAccent;
    row.title = h.holiday.name;
    row.subtitle = holidays.getHolidayDateDesc(h.holiday);
    row.trailing = h.days == 0 ? QStringLiteral("今天") : QStringLiteral("%1 天").arg(h.days);
    rows.push_back(std::move(row));
  }
  _lists[0]->setRows(std::move(rows));
}

void UpcomingPage::loadSolarTerms() {
  _loadingSolarTerms = true;
  try {
    std::vector<SolarTermItem> terms = _engine.get<SolarTermManager>().getUpcomingSolarTerms(999);
    _solarTerms = std::move(terms);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("加载节气失败: ") + QString::fromUtf8(e.what()));
  }
  _loadingSolarTerms = false;
  std::vector<UpcomingListView::Row> rows;
  const QColor accent = _engine.get<ThemeProvider>().scheme().primary;
  for (const SolarTermItem& term : _solarTerms) {
    UpcomingListView::Row row;
    row.date = term.date;
    row.accent = accent;
    row.title = term.name;
    row.subtitle = CalendarManager::getJieqiDesc(term.name).value_or(QString());
    const qint64 days = term.daysFromNow(_engine.clock());
    row.trailing = days == 0 ? QStringLiteral("今天") : QStringLiteral("%1 天").arg(days);
    rows.push_back(std::move(row));
  }
  _lists[1]->setRows(std::move(rows));
}

void UpcomingPage::refreshArrangements() {
  auto& calendar = _engine.get<CalendarManager>();
  const int year = DateTime::now(_engine.clock()).year();
  (void)calendar.getWorkState(year, 1, 1);
  _arrangements = parseHolidayArrangements(calendar.workStateEntries(), year);
  std::vector<UpcomingListView::Row> rows;
  if (!_arrangements.isEmpty()) {
    rows.push_back({UpcomingListView::Row::Kind::summary});
    UpcomingListView::Row heading{UpcomingListView::Row::Kind::heading};
    heading.title = QStringLiteral("%1年节假日安排").arg(year);
    rows.push_back(heading);
    for (const HolidayArrangement& a : _arrangements) {
      UpcomingListView::Row row{UpcomingListView::Row::Kind::arrangement};
      row.arrangement = &a;
      rows.push_back(row);
    }
  }
  _lists[2]->setRows(std::move(rows), holidayArrangementTotals(_arrangements), year);
}

void UpcomingPage::openManagePage() {
  upcoming_page_detail::pushPage(_engine, this, new HolidayManagePage(_engine, false));
}

void UpcomingPage::openSolarTerm(int index) {
  if (index < 0 || size_t(index) >= _solarTerms.size()) return;
  const QString name = _solarTerms[size_t(index)].name;
  openArticle(name, CalendarInfoLinks(_engine).solarTermUrl(name));
}

void UpcomingPage::openFestival(int index) {
  if (index < 0 || size_t(index) >= _festivals.size()) return;
  const QString name = _festivals[size_t(index)].holiday.name;
  openArticle(name, CalendarInfoLinks(_engine).holidayUrl(name));
}

void UpcomingPage::openArticle(const QString& name, const QString& url) {
  const CalendarInfoLinks links(_engine);
  MyWebView::Options options;
  options.url = QUrl(url);
  options.title = name;
  options.fallbackUrl = QUrl(links.searchUrl(name));
  auto* view = new MyWebView(_engine, options);
  upcoming_page_detail::pushPage(_engine, this, view);
  if (auto* dialog = OvModalDialog::of(view))
    connect(view, &MyWebView::closeRequested, dialog, [dialog] { dialog->closeWith(std::nullopt); });
}
