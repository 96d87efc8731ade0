#include "ai/panel/ui/cards/leave_plan_widget.h"
#include "common/ui/ov_side_scroll_area.h"

#include "ai/panel/ai_panel_texts.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/month_grid/ui/day_cell_painter.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString lpText(const char* s) { return QString::fromUtf8(s); }

// A week row of the preview: 56, or the day cell's text column and 14 when that is taller.
int leaveRowHeight(Engine& engine) {
  return int(std::ceil(std::max(56.0, engine.get<CalendarTextMetrics>().dayTextColumnHeight() + 14)));
}

QColor lpAlpha(QColor c, double opacity) {
  c.setAlphaF(opacity);
  return c;
}

// The month preview's grid: the display month's days (and the next month's
// when the span reaches into it) as the month grid paints its day cells (the
// number, the lunar text, the rest and work marks, the month tag on day 1),
// on the grid's ground with borders on every side; the span's fill is rounded
// at its two ends only.
class LeaveMonthGrid final : public QWidget {
 public:
  LeaveMonthGrid(Engine& engine, const LeavePlanCard& card, DateTime month, int rows, bool showNextMonth,
                 DateTime spanStart, DateTime spanEnd, QWidget* parent)
      : QWidget(parent), _engine(engine), _card(card), _month(month), _rows(rows), _showNext(showNextMonth),
        _spanStart(spanStart), _spanEnd(spanEnd), _rowHeight(leaveRowHeight(engine)) {
    setFixedHeight(rows * _rowHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    auto& themes = _engine.get<ThemeProvider>();
    const ColorScheme& s = themes.scheme();
    const bool dark = themes.isDark();
    auto& calendar = _engine.get<CalendarManager>();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cw = width() / 7.0;
    const int offset = calendar.getWhichDayOfWeek(_month.year(), _month.month(), 1);
    const QColor ground = dark && s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
    p.fillRect(rect(), ground);
    const QColor line = lpAlpha(s.outlineVariant, dark ? 0.34 : 0.52);
    for (int i = 0; i < _rows * 7; ++i) {
      const QRectF cell(cw * (i % 7), _rowHeight * (i / 7), cw, _rowHeight);
      p.setPen(QPen(line, 0));
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell);
      const DateTime day = _month.addDays(i - offset);
      const bool inMonth = day.month() == _month.month() && day.year() == _month.year();
      const bool after = !inMonth && day.isAfter(_month);
      if (!inMonth && !(after && _showNext)) continue;
      std::optional<CalendarDayHighlight> h = _card.dayHighlight(day, dark);
      if (h && h->filled) {
        const QRectF fill = cell.adjusted(0, h->margin.top(), 0, -h->margin.bottom());
        // Rounded on the left of the span's first day and on the right of its last.
        QPainterPath path;
        path.addRoundedRect(fill, h->borderRadius, h->borderRadius);
        if (h->borderRadius > 0 && !day.isSameDate(_spanStart))
          path.addRect(fill.adjusted(0, 0, -fill.width() / 2, 0));
        if (h->borderRadius > 0 && !day.isSameDate(_spanEnd)) path.addRect(fill.adjusted(fill.width() / 2, 0, 0, 0));
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, h->fillColor);
      }
      DayCellPaint paint;
      paint.year = day.year();
      paint.month = day.month();
      paint.day = day.day();
      paint.compactLayout = cw < 100;
      paint.showSelectionFill = false;
      paint.dayTextSize = 15;
      paint.descTextSize = 10;
      paint.workTextSize = 10;
      paint.showMonthStartLabel = true;
      paint.ground = h && h->filled ? colorops::over(h->fillColor, ground) : ground;
      if (h) {
        h->filled = false;  // filled above, rounded at the span's ends only
        paint.highlight = h;
      }
      paintDayCell(p, _engine, cell, paint);
    }
  }

 private:
  Engine& _engine;
  const LeavePlanCard& _card;
  DateTime _month;
  int _rows;
  bool _showNext;
  DateTime _spanStart;
  DateTime _spanEnd;
  int _rowHeight;
};

std::optional<DateTime> lpDay(const Json& map, const char* key) { return AIPanelTexts::parseYmd(json::getString(map, key)); }

QList<DateTime> lpDays(const Json& list) {
  QList<DateTime> out;
  if (!list.is_array()) return out;
  for (const Json& d : list)
    if (d.is_string())
      if (const auto day = AIPanelTexts::parseYmd(d.get<QString>())) out << *day;
  return out;
}

}  // namespace

std::optional<LeavePlanData> LeavePlanCard::decode(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  LeavePlanData out;
  out.holidayName = json::getString(map, "holidayName");
  const auto start = lpDay(map, "holidayStart");
  const auto end = lpDay(map, "holidayEnd");
  if (out.holidayName.isEmpty() || !start || !end) return std::nullopt;
  out.holidayStart = *start;
  out.holidayEnd = *end;
  out.officialDays = int(json::optNumber(map, "officialDays").value_or(0));
  for (const Json& o : map.value("options", Json::array())) {
    if (!o.is_object()) continue;
    const auto s = lpDay(o, "start");
    const auto e = lpDay(o, "end");
    if (!s || !e) continue;
    LeavePlanOption option;
    option.leaveDays = int(json::optNumber(o, "leaveDays").value_or(0));
    option.totalDays = int(json::optNumber(o, "totalDays").value_or(0));
    option.freeDays = int(json::optNumber(o, "freeDays").value_or(0));
    option.start = *s;
    option.end = *e;
    option.leaveDates = lpDays(o.value("leaveDates", Json::array()));
    out.options << option;
  }
  out.adjustedWorkDays = lpDays(map.value("adjustedWorkDays", Json::array()));
  return out;
}

QString LeavePlanCard::dateText(const DateTime& d) { return AILifeAnswers::leaveFmtDate(d); }

QString LeavePlanCard::dateRange(const DateTime& from, const DateTime& to) {
  return from.isSameDate(to) ? dateText(from) : dateText(from) + QStringLiteral(" ~ ") + dateText(to);
}

int LeavePlanCard::monthRowCount(int firstDayColumn, int monthDays, bool showNextMonth, int daysToSpanEnd) {
  const int base = showNextMonth ? 6 : (firstDayColumn + monthDays + 6) / 7;
  const int endRow = (firstDayColumn + daysToSpanEnd + 7) / 7;
  return std::max(base, endRow);
}

QString LeavePlanCard::monthRangeHeader(const DateTime& start, const DateTime& end) {
  QString out = QStringLiteral("%1年%2月").arg(start.year()).arg(start.month());
  if (end.year() == start.year() && end.month() == start.month()) return out;
  if (end.year() == start.year()) return out + QStringLiteral(" - %1月").arg(end.month());
  return out + QStringLiteral(" - %1年%2月").arg(end.year()).arg(end.month());
}

LeavePlanCard::LeavePlanCard(Engine& engine, LeavePlanData leavePlanData, QWidget* parent)
    : QWidget(parent), _engine(engine), _data(std::move(leavePlanData)) {
  setObjectName(QStringLiteral("ai_leave_plan_card"));
  _selectedPlanIndex = _data.options.isEmpty() ? 0 : int(_data.options.size()) - 1;
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(10);
  rebuild();
}

const LeavePlanOption* LeavePlanCard::selectedPlan() const {
  if (_data.options.isEmpty()) return nullptr;
  return &_data.options[std::clamp(_selectedPlanIndex, 0, int(_data.options.size()) - 1)];
}

void LeavePlanCard::selectPlan(int index) {
  _selectedPlanIndex = index;
  rebuild();
}

std::optional<CalendarDayHighlight> LeavePlanCard::dayHighlight(const DateTime& day, bool dark) const {
  const LeavePlanOption* plan = selectedPlan();
  const DateTime start = plan ? plan->start : _data.holidayStart;
  const DateTime end = plan ? plan->end : _data.holidayEnd;
  const bool leave = plan && std::any_of(plan->leaveDates.begin(), plan->leaveDates.end(),
                                         [&day](const DateTime& d) { return d.isSameDate(day); });
  const bool inRange = !day.startOfDay().isBefore(start.startOfDay()) && !day.startOfDay().isAfter(end.startOfDay());
  const QColor accent = dark ? QColor(0xFFFFCF8A) : QColor(0xFFE28A2B);
  const QString state = _engine.get<CalendarManager>().getWorkState(day.year(), day.month(), day.day());
  std::optional<QColor> kind;
  if (leave) kind = accent;
  else if (state == lpText("休")) kind = QColor(0xFFA9D4FF);
  else if (state == lpText("班")) kind = QColor(0xFFFFB4AB);
  if (!dark && !inRange) return std::nullopt;
  CalendarDayHighlight h;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  h.fillColor = dark ? QColor(0xFF364552) : lpAlpha(s.primary, 0.09);
  if (leave) h.label = lpText("拼");
  if (!dark) {
    if (leave) {
      h.labelBackgroundColor = lpAlpha(accent, 0.18);
      h.labelTextColor = accent;
    }
  } else if (kind) {
    h.labelBackgroundColor = lpAlpha(*kind, 0.12);
    h.labelTextColor = *kind;
  }
  h.filled = inRange;
  h.borderRadius = day.isSameDate(start) || day.isSameDate(end) ? 10 : 0;
  h.margin = QMarginsF(0, 2, 0, 2);
  return h;
}

void LeavePlanCard::rebuild() {
  AiCardKit::clearLayout(_column);
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor primary = themes.isDark() ? QColor(0xFFA9D4FF) : s.primary;
  // Title row.
  auto* title = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("beach_access")), 18, primary));
  icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 3px;").arg(lpAlpha(primary, 0.14).name(QColor::HexArgb)));
  title->addWidget(icon);
  QLabel* name = AiCardKit::label(_engine, _data.holidayName + lpText("拼假攻略"), 15, 700, s.onSurface, this);
  name->setObjectName(QStringLiteral("ai_leave_title"));
  title->addWidget(name, 1);
  title->addWidget(AiCardKit::label(_engine, lpText("AI整理"), 11, 400, s.onSurfaceVariant, this));
  auto* titleBox = new QWidget(this);
  titleBox->setLayout(title);
  _column->addWidget(titleBox);
  // The official period.
  QLabel* official = AiCardKit::label(_engine,
                                      lpText("官方假期：") + dateRange(_data.holidayStart, _data.holidayEnd) +
                                          QStringLiteral(" · ") + QString::number(_data.officialDays) + lpText("天"),
                                      13, 500, s.onSurface, this);
  official->setObjectName(QStringLiteral("ai_leave_official"));
  // The box of the official period, led by an event icon.
  auto* officialBox = new QFrame(this);
  officialBox->setObjectName(QStringLiteral("ai_leave_official_box"));
  officialBox->setStyleSheet(QStringLiteral("QFrame#ai_leave_official_box { background: %1; border-radius: 8px; }")
                                 .arg(s.surfaceContainerHigh.name()));
  auto* officialRow = new QHBoxLayout(officialBox);
  officialRow->setContentsMargins(8, 6, 8, 6);
  officialRow->setSpacing(6);
  auto* eventIcon = new QLabel(officialBox);
  eventIcon->setObjectName(QStringLiteral("ai_leave_official_icon"));
  eventIcon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("event_outlined")), 16, primary));
  officialRow->addWidget(eventIcon, 0, Qt::AlignTop);
  official->setParent(officialBox);
  officialRow->addWidget(official, 1);
  _column->addWidget(officialBox);
  if (!_data.options.isEmpty()) {
    _column->addWidget(AiCardKit::label(_engine, lpText("选择方案"), 13, 700, s.onSurface, this));
    if (_data.options.size() >= 2) {
      auto* chips = new QWidget(this);
      auto* row = new QHBoxLayout(chips);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      for (int i = 0; i < _data.options.size(); ++i) {
        const LeavePlanOption& o = _data.options[i];
        auto* chip = new QPushButton(lpText("请") + QString::number(o.leaveDays) + lpText("天 · 连休") +
                                         QString::number(o.totalDays) + lpText("天"),
                                     chips);
        chip->setObjectName(QStringLiteral("ai_leave_chip"));
        chip->setCursor(Qt::PointingHandCursor);
        const bool on = i == _selectedPlanIndex;
        chip->setFont(themes.font(12, on ? 700 : 400));
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; padding: 4px 10px; }")
                                .arg((on ? primary : s.onSurfaceVariant).name(),
                                     on ? lpAlpha(primary, 0.12).name(QColor::HexArgb) : QStringLiteral("transparent"),
                                     (on ? primary : s.outlineVariant).name()));
        connect(chip, &QPushButton::clicked, this, [this, i] { QTimer::singleShot(0, this, [this, i] { selectPlan(i); }); });
        row->addWidget(chip);
      }
      row->addStretch(1);
      // The one-row strip of the app: a plain wheel turn and the edge buttons
      // move it sideways once the chips overflow the card.
      auto* scroll = new OvSideScrollArea(this);
      scroll->setObjectName(QStringLiteral("ai_leave_chips"));
      scroll->setWidget(chips);
      scroll->setWidgetResizable(true);
      scroll->setFixedHeight(chips->sizeHint().height() + 4);
      scroll->setEdgeButtons(true);
      scroll->viewport()->setAutoFillBackground(false);
      chips->setAutoFillBackground(false);
      _column->addWidget(scroll);
    }
  }
  // The summary.
  if (const LeavePlanOption* plan = selectedPlan()) {
    QLabel* first = AiCardKit::label(_engine,
                                     lpText("请假 ") + QString::number(plan->leaveDays) + lpText(" 天，连休 ") +
                                         QString::number(plan->totalDays) + lpText(" 天"),
                                     14, 700, s.onSurface, this);
    first->setObjectName(QStringLiteral("ai_leave_summary"));
    _column->addWidget(first);
    _column->addWidget(AiCardKit::label(_engine,
                                        lpText("多出 ") + QString::number(plan->freeDays) + lpText(" 天免费假 · ") +
                                            dateRange(plan->start, plan->end),
                                        13, 500, primary, this));
    QStringList leave;
    for (const DateTime& d : plan->leaveDates) leave << dateText(d);
    _column->addWidget(AiCardKit::label(_engine, lpText("请假日期：") + leave.join(lpText("、")), 13, 400,
                                        s.onSurfaceVariant, this));
  } else {
    QLabel* none = AiCardKit::label(_engine, lpText("这次假期前后没有更划算的连休方案，可以按官方安排休息。"), 13, 400,
                                    s.onSurface, this);
    none->setObjectName(QStringLiteral("ai_leave_summary"));
    _column->addWidget(none);
  }
  _column->addWidget(buildPreview(this));
  if (!_data.adjustedWorkDays.isEmpty()) {
    QStringList days;
    for (const DateTime& d : _data.adjustedWorkDays) days << dateText(d);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("ai_leave_warning_box"));
    box->setStyleSheet(QStringLiteral("QFrame#ai_leave_warning_box { background: %1; border-radius: 8px; }")
                           .arg(lpAlpha(s.error, 0.08).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    auto* mark = new QLabel(box);
    mark->setPixmap(ovIconPixmap(OvIconSource(OvIcon::warning), 16, s.error));
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel* warn = AiCardKit::label(_engine, lpText("调休上班提醒：") + days.join(lpText("、")), 12, 500, s.error, box);
    warn->setObjectName(QStringLiteral("ai_leave_warning"));
    row->addWidget(warn, 1);
    _column->addWidget(box);
  }
}

QWidget* LeavePlanCard::buildPreview(QWidget* parent) {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const LeavePlanOption* plan = selectedPlan();
  const DateTime start = (plan ? plan->start : _data.holidayStart).startOfDay();
  const DateTime end = (plan ? plan->end : _data.holidayEnd).startOfDay();
  const DateTime month = DateTime::local(start.year(), start.month(), 1);
  const bool showNext = end.year() != start.year() || end.month() != start.month();
  const int offset = _engine.get<CalendarManager>().getWhichDayOfWeek(month.year(), month.month(), 1);
  const int rows = monthRowCount(offset, CalendarManager::getMonthDays(month.year(), month.month()), showNext,
                                 int(month.calendarDaysTo(end)));
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("ai_leave_preview"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* headerRow = new QHBoxLayout;
  auto* accent = new QFrame(box);
  accent->setFixedSize(3, 14);
  accent->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(s.primary.name()));
  headerRow->addWidget(accent);
  QLabel* header = AiCardKit::label(_engine, monthRangeHeader(start, end), 13, 700, s.onSurface, box);
  header->setObjectName(QStringLiteral("ai_leave_month_header"));
  headerRow->addWidget(header, 1);
  col->addLayout(headerRow);
  auto* strip = new QHBoxLayout;
  for (const QString& d : _engine.get<SettingsManager>().getWeekList()) {
    const bool weekend = d == lpText("六") || d == lpText("日");
    QLabel* l = AiCardKit::label(_engine, d, 12, 500, weekend ? s.error : s.onSurfaceVariant, box);
    l->setAlignment(Qt::AlignCenter);
    strip->addWidget(l, 1);
  }
  col->addLayout(strip);
  auto* grid = new LeaveMonthGrid(_engine, *this, month, rows, showNext, start, end, box);
  grid->setObjectName(QStringLiteral("ai_leave_grid"));
  grid->setProperty("rows", rows);
  col->addWidget(grid);
  box->setFixedHeight(rows * leaveRowHeight(_engine) + 74);
  return box;
}
