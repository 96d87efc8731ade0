#include "arrange/arrange_widget_day.h"

#include "calendar/calendar_manager.h"
#include "time/date_time.h"

#include <QDate>

#include <optional>

QString arrangeDateKey(int year, int month, int day) { return CalendarManager::formatDate(year, month, day); }

namespace arrange_widget_day_detail {

// A plan's stored day beyond its month's end is read as the days after it.
std::optional<DateTime> calendarDate(int year, int month, int day) {
  if (year < 1900 || year > 2100 || month < 1 || month > 12) return std::nullopt;
  return DateTime::local(year, month, day);
}

QString keyOf(const std::optional<DateTime>& date) {
  return date ? arrangeDateKey(date->year(), date->month(), date->day()) : QString();
}

}  // namespace arrange_widget_day_detail

QString ArrangeWidgetDay::stateName(State state) {
  switch (state) {
    case State::outside: return QStringLiteral("outside");
    case State::unassigned: return QStringLiteral("unassigned");
    case State::skip: return QStringLiteral("skip");
    case State::shift: return QStringLiteral("shift");
  }
  return {};
}

Json ArrangeWidgetDay::toJson() const {
  return Json{{"date", date.toStdString()}, {"state", stateName(state).toStdString()}, {"name", name.toStdString()},
              {"color", color},             {"adjusted", adjusted},                    {"time", time.toStdString()}};
}

ArrangeWidgetDay arrangeWidgetDay(const ArrangeItem& plan, int year, int month, int day) {
  ArrangeWidgetDay out;
  out.date = arrangeDateKey(year, month, day);
  const QString key = out.date;
  using namespace arrange_widget_day_detail;
  const auto startDate = calendarDate(plan.startYear, plan.startMonth, plan.startDay);
  const QString start = keyOf(startDate);
  const QString end = keyOf(calendarDate(plan.endYear, plan.endMonth, plan.endDay));
  if (key.isEmpty() || start.isEmpty() || end.isEmpty() || key < start || key > end) {
    out.name = QStringLiteral("有效期外");
    return out;
  }
  const auto overridden = plan.dateWorkMap.constFind(key);
  const WorkItem* overrideKind =
      overridden != plan.dateWorkMap.cend() && *overridden >= 1 ? plan.workById(*overridden) : nullptr;
  out.adjusted = overrideKind != nullptr;
  if (const WorkItem* work = plan.workForDate(year, month, day)) {
    out.state = ArrangeWidgetDay::State::shift;
    out.name = work->name.trimmed().isEmpty() ? QStringLiteral("班次") : work->name.trimmed();
    out.color = work->color;
    out.time = work->timeText();
    return out;
  }
  // No shift: the kind the override or the cycle assigns, when there is one.
  const WorkItem* assigned = overrideKind;
  if (!assigned && !(overridden != plan.dateWorkMap.cend() && *overridden >= 1)) {
    const auto cycle = plan.cycle();
    const int days = CalendarManager::getPassedDaysBetweenDate(startDate->year(), startDate->month(),
                                                               startDate->day(), year, month, day);
    if (!cycle.isEmpty() && days >= 0) assigned = cycle[days % cycle.size()];
  }
  if (assigned && assigned->skip) {  // grey like every day without a shift
    out.state = ArrangeWidgetDay::State::skip;
    out.name = QStringLiteral("跳过");
    return out;
  }
  out.state = ArrangeWidgetDay::State::unassigned;
  out.name = QStringLiteral("未设置");
  return out;
}

namespace arrange_month {

int leadingBlanks(int year, int month, int weekStart) {
  const int s = weekStart == 0 ? 7 : weekStart;
  const int w = QDate(year, month, 1).dayOfWeek();
  return (w - s + 7) % 7;
}

int weekCount(int year, int month, int weekStart) {
  return (leadingBlanks(year, month, weekStart) + QDate(year, month, 1).daysInMonth() + 6) / 7;
}

int nameLines(double width, double nameSize) { return width / 7 - 12 >= 2 * nameSize ? 1 : 2; }

double rowHeight(double width, double daySize, double nameSize) {
  return (daySize + nameSize * nameLines(width, nameSize)) * 1.5 + 32;
}

int dayAt(double x, double y, double width, double rowHeight, int year, int month, int weekStart) {
  if (x < 0 || y < 0 || x >= width || width <= 0 || rowHeight <= 0) return 0;
  const int column = int(x / (width / 7));
  const int row = int(y / rowHeight);
  const int day = row * 7 + column - leadingBlanks(year, month, weekStart) + 1;
  return day >= 1 && day <= QDate(year, month, 1).daysInMonth() ? day : 0;
}

}  // namespace arrange_month
