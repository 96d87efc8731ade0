#include "days_matter/special_event_subtitle.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_recurrence_description.h"
#include "days_matter/special_event_entries.h"

#include <cstdlib>

namespace {

QString formatSpecialEventDate(const CalendarEvent& event, int year, bool showYear) {
  if (!event.start) return {};
  const DateTime start = SpecialEventEntries::localDateOf(*event.start);
  const auto& data = event.specialData;
  const int month = std::abs(data && data->lunarMonth ? *data->lunarMonth : start.month());
  const int day = data && data->lunarDay ? *data->lunarDay : start.day();
  const bool lunar = data && data->isLunar;
  const bool leap = data && data->isLeapMonth;
  return CalendarManager::getDateChineseString(year, month, day, lunar, leap, false, true, showYear);
}

int startYear(const CalendarEvent& event) { return event.start ? SpecialEventEntries::localDateOf(*event.start).year() : 0; }

}  // namespace

QString buildBirthdayListSubtitle(const CalendarEvent& event) {
  const bool showYear = event.specialData && event.specialData->hasValidOriginYear();
  return formatSpecialEventDate(event, showYear ? event.specialData->normalizedOriginYear() : startYear(event), showYear);
}

QString buildAnniversaryListSubtitle(const CalendarEvent& event) {
  const int origin = event.specialData ? event.specialData->originYear : 0;
  const bool showYear = origin > 1;
  return formatSpecialEventDate(event, showYear ? origin : startYear(event), showYear);
}

QString buildCountdownListSubtitle(const CalendarEvent& event) {
  const auto& data = event.specialData;
  if (event.recurrence && !(data && data->type == SpecialEventType::anniversary))
    return EventRecurrenceDescription::toDescription(*event.recurrence, event.start,
                                                     data ? std::optional<SpecialEventData>(*data) : std::nullopt);
  // A lunar date without its own year is read in the start's lunar year, not its solar one.
  int year = startYear(event);
  if (data && data->isLunar)
    year = data->originYear >= 1 ? data->originYear
                                 : (event.start ? SpecialEventEntries::lunarYearOf(SpecialEventEntries::localDateOf(*event.start)) : 0);
  return formatSpecialEventDate(event, year, true);
}
