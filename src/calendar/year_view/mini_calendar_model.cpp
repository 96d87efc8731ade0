#include "calendar/year_view/mini_calendar_model.h"

#include "calendar/calendar_manager.h"
#include "calendar/lunar_of_date.h"
#include "engine/engine.h"

#include <QDate>

#include <algorithm>

namespace mini_calendar {

DateTime firstCellDay(int year, int month) {
  const DateTime first = DateTime::local(year, month, 1);
  return first.addDays(-((first.weekday() + 6) % 7));
}

std::array<Cell, 42> cells(int year, int month, bool showOtherMonthDays) {
  std::array<Cell, 42> out;
  const DateTime start = firstCellDay(year, month);
  for (int i = 0; i < 42; ++i) {
    const DateTime day = start.addDays(i);
    const bool inMonth = day.year() == year && day.month() == month;
    out[size_t(i)] = {inMonth || showOtherMonthDays ? std::optional<DateTime>(day) : std::nullopt, inMonth};
  }
  return out;
}

QString weekNumberOfRow(Engine& engine, const DateTime& rowMonday) {
  const DateTime last = rowMonday.addDays(6);
  DateTime reference = last;
  if (rowMonday.year() != last.year()) {
    bool holdsJanuaryFourth = false;
    for (int i = 0; i < 7; ++i) {
      const DateTime d = rowMonday.addDays(i);
      holdsJanuaryFourth = holdsJanuaryFourth || (d.month() == 1 && d.day() == 4);
    }
    if (!holdsJanuaryFourth) reference = rowMonday;
  }
  const auto& calendar = engine.get<CalendarManager>();
  const int year = reference.year();
  const int first = calendar.getDayFromWeekInMonth(year, 1, 1, 4);
  if (CalendarManager::getPassedDaysBetweenDate(year, 1, first, year, reference.month(), reference.day()) < 0) return {};
  return QString::number(calendar.getWhichWeekOfDate(year, reference.month(), reference.day(), year, 1, first));
}

std::array<DayMarks, 42> monthMarks(Engine& engine, int year, int month) {
  std::array<DayMarks, 42> out;
  auto& calendar = engine.get<CalendarManager>();
  const DateTime start = firstCellDay(year, month);
  for (int i = 0; i < 42; ++i) {
    const DateTime day = start.addDays(i);
    DayMarks& marks = out[size_t(i)];
    marks.workState = calendar.getDisplayWorkState(day.year(), day.month(), day.day());
    if (marks.workState != QStringLiteral("休") && marks.workState != QStringLiteral("班")) marks.workState.clear();
    if (const auto lunar = lunarOf(day.year(), day.month(), day.day())) {
      marks.lunarMonthStart = lunar->getDay() == 1;
      marks.lunarNewYear = lunar->getDay() == 1 && lunar->getMonth() == 1;
    }
  }
  return out;
}

std::optional<double> countTintOpacity(std::optional<int> count) {
  if (!count || *count < 1) return std::nullopt;
  return std::clamp(*count * 0.2, 0.2, 0.8);
}

BandCorners bandCorners(bool before, bool after, bool roundedRectShape) {
  if (before && after) return {0, 0};
  if (before) return {0, 12};
  if (after) return {12, 0};
  const double r = roundedRectShape ? 8 : 999;
  return {r, r};
}

bool containsDay(const QList<DateTime>& days, const DateTime& day) {
  return std::any_of(days.begin(), days.end(), [&](const DateTime& d) { return d.isSameDate(day); });
}

namespace {
DateTime miniMonthOf(const DateTime& d) { return DateTime::local(d.year(), d.month(), 1); }
bool miniSameMonth(const DateTime& a, const DateTime& b) { return a.year() == b.year() && a.month() == b.month(); }
}  // namespace

DateTime initialShownMonth(const QList<DateTime>& selected, const DateTime& date) {
  return miniMonthOf(selected.isEmpty() ? date : selected.first());
}

ParentUpdate afterParentUpdate(const DateTime& shownMonth, const QList<DateTime>& currentSelection,
                               const DateTime& oldDate, const std::optional<QList<DateTime>>& oldSelected,
                               const DateTime& newDate, const std::optional<QList<DateTime>>& newSelected) {
  ParentUpdate out{shownMonth, currentSelection};
  if ((!newSelected || newSelected->isEmpty()) && !miniSameMonth(newDate, oldDate)) out.shownMonth = miniMonthOf(newDate);
  const QList<DateTime> oldList = oldSelected.value_or(QList<DateTime>());
  const QList<DateTime> newList = newSelected.value_or(QList<DateTime>());
  const bool equal = oldList.size() == newList.size() &&
                     std::equal(oldList.begin(), oldList.end(), newList.begin(),
                                [](const DateTime& a, const DateTime& b) { return a.isAtSameMomentAs(b); });
  if (equal) return out;
  out.selected = newList;
  if (out.selected.isEmpty()) return out;
  if (!miniSameMonth(out.selected.first(), out.shownMonth)) out.shownMonth = miniMonthOf(out.selected.first());
  return out;
}

}  // namespace mini_calendar
