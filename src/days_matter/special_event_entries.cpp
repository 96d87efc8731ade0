#include "days_matter/special_event_entries.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/lunar_helper.h"

#include <algorithm>
#include <exception>

namespace SpecialEventEntries {

namespace {

bool hasType(const CalendarItem& item, SpecialEventType type) {
  return item.specialData && item.specialData->type == type && item.start;
}

DateTime midnight(const DateTime& value) { return DateTime::local(value.year(), value.month(), value.day()); }

// Starred first, then the days left, then the title by code units.
template <typename Entry>
bool starDaysTitleBefore(const Entry& a, const Entry& b) {
  if (a.specialEvent.star != b.specialEvent.star) return a.specialEvent.star;
  if (a.daysUntil != b.daysUntil) return a.daysUntil < b.daysUntil;
  return a.specialEvent.title < b.specialEvent.title;
}

// The origin date in `year` (lunar data: that lunar year); a solar date that
// does not exist in that year (29 February) gives none.
std::optional<DateTime> originSolarDate(const CalendarEvent& event, int year) {
  if (year == 0 || !event.start) return std::nullopt;
  const SpecialEventData& data = *event.specialData;
  const DateTime start = localDateOf(*event.start);
  if (data.isLunar) return LunarHelper::getAnniversaryDate(data, start, year);
  const DateTime date = DateTime::local(year, start.month(), start.day());
  if (date.year() != year || date.month() != start.month() || date.day() != start.day()) return std::nullopt;
  return date;
}

int anniversaryOriginYear(const SpecialEventData& data) { return data.hasValidOriginYear() ? data.originYear : 0; }

std::optional<int> passedDaysFromOrigin(const CalendarManager& calendar, const std::optional<DateTime>& date) {
  if (!date) return std::nullopt;
  return CalendarManager::getPassedDaysBetweenDate(date->year(), date->month(), date->day(), calendar.currentYear(),
                                                   calendar.currentMonth(), calendar.currentDay());
}

bool excluded(const CalendarItem& item, const DateTime& date) {
  if (!item.exDates) return false;
  return std::any_of(item.exDates->begin(), item.exDates->end(),
                     [&](const DateTime& ex) { return localDateOf(ex).isSameDate(date); });
}

}  // namespace

int daysBetween(const DateTime& from, const DateTime& to) {
  return int(DateTime::daysFromCivil(to.year(), to.month(), to.day()) -
             DateTime::daysFromCivil(from.year(), from.month(), from.day()));
}

DateTime today(const CalendarManager& calendar) {
  return DateTime::local(calendar.currentYear(), calendar.currentMonth(), calendar.currentDay());
}

DateTime localDateOf(const DateTime& value) { return midnight(value.isUtc() ? value.toLocal() : value); }

int lunarYearOf(const DateTime& date) {
  const auto lunar = LunarHelper::solarToLunar(date.year(), date.month(), date.day());
  return lunar ? lunar->year : date.year();
}

int birthYearOf(const CalendarManager& calendar, const SpecialEventData& data) {
  return SpecialEventData::isValidBirthdayOriginYear(data.originYear, calendar.currentYear()) ? data.originYear : 0;
}

std::optional<DateTime> nextOccurrence(const CalendarEvent& event, const DateTime& from) {
  if (!event.start) return std::nullopt;
  const DateTime day = midnight(from);
  const DateTime start = localDateOf(*event.start);
  if (event.specialData && event.specialData->isLunar) {
    const int lunarYear = lunarYearOf(day);
    for (int y = lunarYear; y <= lunarYear + 2; ++y) {
      const auto date = LunarHelper::getAnniversaryDate(*event.specialData, start, y);
      if (date && !date->isBefore(day)) return *date;
    }
    return std::nullopt;
  }
  for (int y = day.year(); y <= day.year() + 1; ++y) {
    // A day past the month's end rolls over (29 February → 1 March).
    const DateTime date = DateTime::local(y, start.month(), 1).addDays(start.day() - 1);
    if (!date.isBefore(day)) return date;
  }
  return std::nullopt;
}

std::optional<DateTime> nextAnniversaryOccurrence(const CalendarEvent& event, const DateTime& from) {
  if (!hasType(event, SpecialEventType::anniversary)) return std::nullopt;
  const DateTime day = midnight(from);
  const SpecialEventData& data = *event.specialData;
  const DateTime start = localDateOf(*event.start);
  const DateTime origin = originSolarDate(event, anniversaryOriginYear(data)).value_or(start);
  if (!origin.isBefore(day)) return origin;
  if (!data.anniversarySettings().annual) return std::nullopt;
  const int first = data.isLunar ? lunarYearOf(day) : day.year();
  for (int y = first; y <= first + 2; ++y) {
    const auto date = LunarHelper::getAnniversaryDate(data, start, y);
    if (date && !date->isBefore(day) && !date->isBefore(origin)) return *date;
  }
  return std::nullopt;
}

std::optional<BirthdayEntry> getBirthdayEntry(const CalendarManager& calendar, const CalendarEvent& event) {
  if (!hasType(event, SpecialEventType::birthday)) return std::nullopt;
  const DateTime now = today(calendar);
  const auto next = nextOccurrence(event, now);
  if (!next) return std::nullopt;
  BirthdayEntry entry{event, *next, daysBetween(now, *next), 0, 0};
  const SpecialEventData& data = *event.specialData;
  if (const int birthYear = birthYearOf(calendar, data); birthYear != 0) {
    const DateTime start = localDateOf(*event.start);
    const int month = data.lunarMonth ? std::abs(*data.lunarMonth) : start.month();
    const int day = data.lunarDay ? *data.lunarDay : start.day();
    const AgeInfo age = calendar.calcAge(birthYear, month, day, data.isLunar, data.isLeapMonth);
    entry.turningAge = age.zhouSui + (entry.daysUntil > 0 ? 1 : 0);
    // The nominal age rises at the lunar New Year, not on the birthday: it is
    // that of the lunar year the birthday falls in.
    entry.turningNominalAge = age.xuSui + lunarYearOf(*next) - lunarYearOf(now);
  }
  return entry;
}

QList<BirthdayEntry> getBirthdayEntries(const CalendarManager& calendar, const QList<CalendarEvent>& events) {
  QList<BirthdayEntry> out;
  for (const CalendarEvent& event : events)
    if (auto entry = getBirthdayEntry(calendar, event)) out << std::move(*entry);
  std::stable_sort(out.begin(), out.end(), starDaysTitleBefore<BirthdayEntry>);
  return out;
}

std::optional<AnniversaryEntry> getAnniversaryEntry(const CalendarManager& calendar, const CalendarEvent& event,
                                                    const std::optional<DateTime>& referenceDate) {
  if (!hasType(event, SpecialEventType::anniversary)) return std::nullopt;
  const DateTime day = referenceDate ? midnight(*referenceDate) : today(calendar);
  const SpecialEventData& data = *event.specialData;
  const DateTime origin = getAnniversaryOriginSolarDate(event).value_or(localDateOf(*event.start));
  const AnniversarySettings settings = data.anniversarySettings();

  std::optional<DateTime> candidate = nextAnniversaryOccurrence(event, day);
  std::optional<CalendarEvent> milestone;
  // Milestones come in ascending order: the earliest date wins, and a milestone
  // on the anniversary's own date replaces it.
  for (const CalendarEvent& m : event.anniversaryMilestones(day)) {
    const DateTime date = localDateOf(*m.start);
    if (date.isBefore(day)) continue;
    if (!candidate || !date.isAfter(*candidate)) {
      candidate = date;
      milestone = m;
    }
  }
  AnniversaryEntry entry{event, candidate.value_or(origin), 0, 0, milestone, candidate.has_value()};
  entry.daysUntil = daysBetween(day, entry.targetDate);
  if (!milestone && settings.annual && data.hasValidOriginYear()) {
    const int year = data.isLunar ? lunarYearOf(entry.targetDate) : entry.targetDate.year();
    entry.yearsCount = year - data.normalizedOriginYear();
  }
  return entry;
}

QList<AnniversaryEntry> getAnniversaryEntries(const CalendarManager& calendar, const QList<CalendarEvent>& events,
                                              const std::optional<DateTime>& referenceDate) {
  QList<AnniversaryEntry> out;
  for (const CalendarEvent& event : events)
    if (auto entry = getAnniversaryEntry(calendar, event, referenceDate)) out << std::move(*entry);
  std::stable_sort(out.begin(), out.end(), [](const AnniversaryEntry& a, const AnniversaryEntry& b) {
    if (a.specialEvent.star != b.specialEvent.star) return a.specialEvent.star;
    if (a.isUpcoming != b.isUpcoming) return a.isUpcoming;
    if (a.daysUntil != b.daysUntil) return a.daysUntil < b.daysUntil;
    return a.specialEvent.title < b.specialEvent.title;
  });
  return out;
}

std::optional<AnniversaryEntry> getCountdownEntry(const CalendarManager& calendar, const CalendarEvent& item) {
  if (!hasType(item, SpecialEventType::countdown)) return std::nullopt;
  const DateTime now = today(calendar);
  DateTime target = localDateOf(*item.start);
  // A series of statutory work days or rest days follows the work-day table,
  // as the calendar shows it: its own start is shown only on a day that matches.
  const WorkStateLookup workState = item.recurrence ? calendar.workStateLookup() : WorkStateLookup{};
  if (item.recurrence &&
      (target.isBefore(now) || excluded(item, target) || !item.matchesRecurrenceDateFilter(*item.start, true, workState))) {
    try {
      // About five years ahead: 1,830 days.
      QList<DateTime> open;
      for (const DateTime& occurrence : item.generateAllOccurrences(now.addSeconds(158'112'000), now, workState)) {
        const DateTime date = localDateOf(occurrence);
        if (!date.isBefore(now) && !excluded(item, date)) open << date;
      }
      if (open.isEmpty()) return std::nullopt;
      target = *std::min_element(open.begin(), open.end());
    } catch (const std::exception&) {
      // A rule the walk cannot finish keeps the countdown on its own date.
    }
  }
  return AnniversaryEntry{item, target, daysBetween(now, target), 0, std::nullopt, true};
}

QList<AnniversaryEntry> getCountdownEntries(const CalendarManager& calendar, const QList<CalendarEvent>& events) {
  QList<AnniversaryEntry> out;
  for (const CalendarEvent& event : events)
    if (auto entry = getCountdownEntry(calendar, event)) out << std::move(*entry);
  std::stable_sort(out.begin(), out.end(), starDaysTitleBefore<AnniversaryEntry>);
  return out;
}

std::optional<DateTime> getAnniversaryOriginSolarDate(const CalendarEvent& event) {
  if (!hasType(event, SpecialEventType::anniversary)) return std::nullopt;
  return originSolarDate(event, anniversaryOriginYear(*event.specialData));
}

std::optional<DateTime> getBirthdayOriginSolarDate(const CalendarManager& calendar, const CalendarEvent& event) {
  if (!hasType(event, SpecialEventType::birthday)) return std::nullopt;
  return originSolarDate(event, birthYearOf(calendar, *event.specialData));
}

std::optional<int> getAnniversaryPassedDays(const CalendarManager& calendar, const CalendarEvent& event) {
  return passedDaysFromOrigin(calendar, getAnniversaryOriginSolarDate(event));
}

std::optional<int> getBirthdayLivedDays(const CalendarManager& calendar, const CalendarEvent& event) {
  return passedDaysFromOrigin(calendar, getBirthdayOriginSolarDate(calendar, event));
}

}  // namespace SpecialEventEntries
