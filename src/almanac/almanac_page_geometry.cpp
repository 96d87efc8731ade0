#include "almanac/almanac_page_geometry.h"

#include "time/date_time.h"

#include <algorithm>
#include <cmath>

namespace AlmanacPageGeometry {

namespace {

qint64 pageDayNumber(const DateTriple& d) { return DateTime::daysFromCivil(d.year, d.month, d.day); }

DateTriple pageFromDayNumber(qint64 n) {
  const auto c = DateTime::civilFromDays(n);
  return {int(c.year), int(c.month), int(c.day)};
}

}  // namespace

DateTriple shiftDay(const DateTriple& date, int n) { return pageFromDayNumber(pageDayNumber(date) + n); }

DateTriple shiftMonth(const DateTriple& date, int n) {
  const qint64 index = qint64(date.year) * 12 + (date.month - 1) + n;
  const qint64 year = index >= 0 ? index / 12 : -((-index + 11) / 12);
  const int month = int(index - year * 12) + 1;
  const int days = CalendarManager::getMonthDays(int(year), month);
  return {int(year), month, std::clamp(date.day, 1, days)};
}

int weekColumn(const DateTriple& date, int weekStart) {
  // 1970-01-01 was a Thursday (ISO weekday 4).
  const qint64 n = pageDayNumber(date);
  const int isoWeekday = int(((n + 3) % 7 + 7) % 7) + 1;
  return (isoWeekday - weekStart + 7) % 7;
}

DateTriple weekStartDate(const DateTriple& date, int weekStart) { return shiftDay(date, -weekColumn(date, weekStart)); }

DateTriple shiftWeek(const DateTriple& date, int n, int weekStart) {
  return shiftDay(weekStartDate(date, weekStart), n * 7);
}

bool isSameMonthIndex(const DateTriple& a, const DateTriple& b, int maxDistance) {
  return std::abs((a.year * 12 + a.month) - (b.year * 12 + b.month)) <= maxDistance;
}

int displayedMonthRowCount(int year, int month, int weekStart, bool showOtherMonthDates) {
  if (showOtherMonthDates) return 6;
  const int first = weekColumn({year, month, 1}, weekStart);
  return (first + CalendarManager::getMonthDays(year, month) + 6) / 7;
}

double monthRowHeight(int rows) { return (kCalendarHeight - 12) / std::max(rows, 1); }

double selectedRowPosition(const DateTriple& selected, int weekStart, double rowHeight) {
  const int first = weekColumn({selected.year, selected.month, 1}, weekStart);
  return std::max(0.0, std::floor((first + selected.day - 1) / 7) * rowHeight + 12 + 8);
}

double collapsedCalendarOffset(double calendarHeight, double rowHeight, double selectedRowPosition, double maxExtent) {
  const double offset = std::max(calendarHeight - rowHeight, selectedRowPosition);
  return std::clamp(offset, 0.0, std::max(0.0, maxExtent));
}

double weekStripProgress(double offset, double selectedRowPosition) {
  const double start = std::max(0.0, selectedRowPosition - 12);
  if (offset <= start) return 0;
  if (offset >= selectedRowPosition) return 1;
  return (offset - start) / 12;
}

std::optional<double> snapTarget(double offset, bool forward, double collapsedOffset) {
  if (!(offset > kSnapLow && offset < kSnapHigh)) return std::nullopt;
  const double target = forward ? collapsedOffset : 0;
  if (std::abs(target - offset) < 5) return std::nullopt;
  return target;
}

double toolsCardHeight(double windowWidth, int tiles) {
  const double w = std::max(0.0, windowWidth - 24 - 40);
  const bool wide = w >= 320;
  const double spacing = wide ? 8 : 6;
  const double aspect = wide ? 1.0 : 1.05;
  const int rows = (std::max(0, tiles) + 2) / 3;
  return rows * ((w - 2 * spacing) / 3 / aspect) + std::max(0, rows - 1) * spacing + 40;
}

double cardEstimate(AlmanacCardType type, const DayFacts& facts, double windowWidth) {
  switch (type) {
    case AlmanacCardType::date: return 150;
    case AlmanacCardType::schedule: return facts.scheduleItems == 0 ? 116 : 90.0 * facts.scheduleItems + 40;
    case AlmanacCardType::almanac: return 200;
    case AlmanacCardType::upcomingEvents: return 132;
    case AlmanacCardType::weather: return facts.hasWeather ? 220 : 135;
    case AlmanacCardType::tools: return toolsCardHeight(windowWidth, facts.toolTiles);
  }
  return 0;
}

double cardPageHeight(const QList<AlmanacCardType>& cards, const DayFacts& facts, double windowWidth,
                      std::optional<double> bannerHeight) {
  double sum = 0;
  for (AlmanacCardType type : cards) sum += cardEstimate(type, facts, windowWidth) + 12;
  // The banner sits among the cards, so the column is cut at this height: count it.
  if (bannerHeight) sum += *bannerHeight + 10;
  return sum + (cards.isEmpty() ? 84 : 64);
}

}  // namespace AlmanacPageGeometry
