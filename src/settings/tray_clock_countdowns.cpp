#include "settings/tray_clock_countdowns.h"

#include "calendar/event/lunar_helper.h"
#include "calendar/holiday/holiday_manager.h"
#include "settings/tray_clock_title.h"
#include "utils/date_time.h"

#include <cstdlib>

namespace tray_clock_countdowns {

namespace {

constexpr qint64 kDayMillis = 24LL * 3600 * 1000;
// Nothing 999 or more days ahead counts as near.
constexpr int kFar = 999;

DateTime midnight(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

int daysFrom(const DateTime& today, const DateTime& date) {
  return int((midnight(date).millisecondsSinceEpoch() - today.millisecondsSinceEpoch()) / kDayMillis);
}

bool isSpecial(const CalendarEvent& e, SpecialEventType type) {
  return e.start && e.specialData && e.specialData->type == type && !e.deletedAt;
}

// The birthday's next date on or after today (this year's or next year's).
std::optional<DateTime> nextBirthday(const CalendarEvent& e, const DateTime& today) {
  const SpecialEventData& data = *e.specialData;
  const DateTime& start = *e.start;
  if (!data.isLunar) {
    for (int year : {today.year(), today.year() + 1}) {
      // A day past the month's end rolls over (29 February → 1 March).
      const DateTime date = DateTime::local(year, start.month(), 1).addDays(start.day() - 1);
      if (date.millisecondsSinceEpoch() >= today.millisecondsSinceEpoch()) return date;
    }
    return std::nullopt;
  }
  int month = 0;
  int day = 0;
  if (data.lunarMonth && data.lunarDay) {
    month = std::abs(*data.lunarMonth);
    day = *data.lunarDay;
  } else {
    const auto lunar = LunarHelper::solarToLunar(start.year(), start.month(), start.day());
    if (!lunar) return std::nullopt;
    month = std::abs(lunar->month);
    day = lunar->day;
  }
  for (int year : {today.year(), today.year() + 1}) {
    const auto date = LunarHelper::lunarToSolar(year, month, day, data.isLeapMonth);
    if (date && midnight(*date).millisecondsSinceEpoch() >= today.millisecondsSinceEpoch()) return midnight(*date);
  }
  return std::nullopt;
}

// The anniversary's next date on or after today: its origin while that is
// ahead, else (when it recurs) the anniversary of the next three years.
std::optional<DateTime> nextAnniversary(const CalendarEvent& e, const DateTime& today) {
  const SpecialEventData& data = *e.specialData;
  const DateTime origin = midnight(*e.start);
  if (origin.millisecondsSinceEpoch() >= today.millisecondsSinceEpoch()) return origin;
  if (!data.anniversarySettings().annual) return std::nullopt;
  int first = today.year();
  if (data.isLunar)
    if (const auto lunar = LunarHelper::solarToLunar(today.year(), today.month(), today.day())) first = lunar->year;
  for (int year = first; year <= first + 2; ++year) {
    const auto date = LunarHelper::getAnniversaryDate(data, *e.start, year);
    if (date && midnight(*date).millisecondsSinceEpoch() >= today.millisecondsSinceEpoch()) return midnight(*date);
  }
  return std::nullopt;
}

}  // namespace

QString nearestHoliday(const HolidayManager& holidays, const DateTime& today) {
  int best = kFar;
  QString label;
  for (const HolidayItem& item : holidays.getAll()) {
    if (!item.enable) continue;
    for (int year : {today.year(), today.year() + 1}) {
      const auto date = holidays.calculateHolidayDate(item, year);
      if (!date) continue;
      const int days = daysFrom(today, *date);
      if (days >= 0 && days < best) {
        best = days;
        label = item.shortName.isEmpty() ? item.name : item.shortName;
      }
    }
  }
  return best < kFar ? label + tray_clock_title::daysSuffix(best) : QString();
}

QString nearestBirthday(const QList<std::shared_ptr<CalendarEvent>>& events, const DateTime& today) {
  int best = kFar;
  QString label;
  for (const auto& e : events) {
    if (!e || !isSpecial(*e, SpecialEventType::birthday)) continue;
    const auto next = nextBirthday(*e, today);
    if (!next) continue;
    const int days = daysFrom(today, *next);
    if (days < 0 || days >= best) continue;
    best = days;
    const int origin = e->specialData->originYear;
    const int age = origin >= 1901 && origin <= today.year() ? next->year() - origin : 0;
    label = age < 1 ? QString(e->title + QStringLiteral("生日"))
                    : QString(e->title + QString::number(age) + QStringLiteral("岁生日"));
  }
  return best < kFar ? label + tray_clock_title::daysSuffix(best) : QString();
}

QString nearestAnniversary(const QList<std::shared_ptr<CalendarEvent>>& events, const DateTime& today) {
  std::optional<int> best;
  QString label;
  for (const auto& e : events) {
    if (!e || !isSpecial(*e, SpecialEventType::anniversary)) continue;
    std::optional<DateTime> candidate = nextAnniversary(*e, today);
    std::optional<QString> milestoneTitle;
    // A milestone on or before the anniversary's date is what comes next.
    for (const CalendarEvent& milestone : e->anniversaryMilestones(today)) {
      if (!milestone.start) continue;
      const DateTime date = midnight(*milestone.start);
      if (date.millisecondsSinceEpoch() < today.millisecondsSinceEpoch()) continue;
      if (candidate && date.millisecondsSinceEpoch() > candidate->millisecondsSinceEpoch()) continue;
      candidate = date;
      milestoneTitle = milestone.title;
    }
    if (!candidate) continue;
    const int days = daysFrom(today, *candidate);
    if (best && days >= *best) continue;
    best = days;
    label = milestoneTitle ? *milestoneTitle : e->getDynamicTitle(candidate->year());
  }
  return best ? label + tray_clock_title::daysSuffix(*best) : QString();
}

}  // namespace tray_clock_countdowns
