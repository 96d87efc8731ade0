// The holiday list as all-day calendar events, month by month, for the event
// store's range queries and the calendar views.
#include "calendar/holiday/holiday_manager.h"

#include "calendar/event/event_recurrence.h"
#include "calendar/event/special_event_data.h"

namespace {

constexpr qint64 kHolidayDayMicros = 24LL * 3600 * 1'000'000;

}  // namespace

std::shared_ptr<CalendarEvent> HolidayManager::_holidayEvent(const HolidayItem& item, const DateTriple& date) const {
  EventRecurrence::Options rule;  // yearly, interval 1, weeks from Monday, no work-day filters
  if (item.type == HolidayType::variation && item.year >= 1 && item.year <= 12) {
    rule.byMonths = QList<Month>{Month(item.year - 1)};
    rule.monthlyType = MonthlyWeekday{item.month, item.day == 0 ? Weekday::su : weekdayFromIso(item.day)};
  }
  CalendarEventFields fields;
  fields.id = QStringLiteral("holiday_%1_%2").arg(item.id).arg(date.year);
  fields.title = item.name;
  fields.description = getHolidayDateDesc(item);
  fields.categoryId = QStringLiteral("default_category_holiday");
  fields.allDay = true;
  fields.start = DateTime::local(date.year, date.month, date.day);
  fields.end = fields.start;
  fields.recurrence = EventRecurrence(FrequencyType::yearly, rule);
  if (item.type == HolidayType::lunar) {
    SpecialEventData special;
    special.isLunar = true;
    special.lunarMonth = item.month;
    special.lunarDay = item.day;
    fields.specialData = special;
  }
  return std::make_shared<CalendarEvent>(std::move(fields));
}

const HolidayEventList& HolidayManager::_getHolidayEventsForMonth(int year, int month) {
  const int key = year * 100 + month;
  if (auto it = _holidayEventCache.constFind(key); it != _holidayEventCache.constEnd()) return *it;
  HolidayEventList events;
  for (const auto& [index, date] : _monthHolidays(year, month).items)
    events << _holidayEvent(_holidayList[index], date);
  return *_holidayEventCache.insert(key, std::move(events));
}

HolidayEventList HolidayManager::getHolidayEventsInRange(const DateTime& start, const DateTime& end) {
  if (start.isSameDate(end)) {
    HolidayEventList out;
    for (const auto& event : _getHolidayEventsForMonth(start.year(), start.month()))
      if (event->start->day() == start.day()) out << event;
    return out;
  }
  // Holidays are dates: a day's event counts when its midnight lies within a day of
  // the range, so a range ending late on day E also brings the holidays of E + 1.
  const qint64 after = start.microsecondsSinceEpoch() - kHolidayDayMicros;
  const qint64 before = end.microsecondsSinceEpoch() + kHolidayDayMicros;
  HolidayEventList out;
  const qint64 firstMonth = qint64(start.year()) * 12 + start.month() - 1;
  const qint64 lastMonth = qint64(end.year()) * 12 + end.month() - 1;
  for (qint64 m = firstMonth; m <= lastMonth; ++m) {
    for (const auto& event : _getHolidayEventsForMonth(int(m / 12), int(m % 12) + 1)) {
      const qint64 at = event->start->microsecondsSinceEpoch();
      if (at > after && at < before) out << event;
    }
  }
  return out;
}
