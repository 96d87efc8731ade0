#include "home_widgets/special_day_widget_data.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "days_matter/special_event_entries.h"
#include "engine/engine.h"
#include "home_widgets/widget_hash.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kTermLimit = 30;

QString specialMonthDayText(const DateTime& d) {
  return QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日");
}

// A JSON array text of records.
template <typename Record>
QString specialRecordsJson(const QList<Record>& records) {
  Json list = Json::array();
  for (const Record& r : records) list.push_back(r.toMap());
  return json::dump(list);
}

}  // namespace

Json WidgetTermInfo::toMap() const {
  return Json{{"title", title}, {"date", date},         {"days", days},      {"star", false},
              {"year", day.year()}, {"month", day.month()}, {"day", day.day()}};
}
QString WidgetTermInfo::toJson() const { return json::dump(toMap()); }

Json WidgetHolidayInfo::toMap() const {
  return Json{{"title", title},         {"date", date},       {"days", days},         {"star", star},
              {"holidayId", holidayId}, {"year", day.year()}, {"month", day.month()}, {"day", day.day()}};
}
QString WidgetHolidayInfo::toJson() const { return json::dump(toMap()); }

Json WidgetCountdownInfo::toMap() const {
  return Json{{"title", title},       {"date", date},         {"days", days},     {"eventId", eventId},
              {"year", day.year()},   {"month", day.month()}, {"day", day.day()}, {"star", star}};
}
QString WidgetCountdownInfo::toJson() const { return json::dump(toMap()); }

Json WidgetRememberInfo::toMap() const {
  return Json{{"title", title}, {"date", date}, {"years", years}, {"days", days}, {"eventId", eventId}, {"star", star}};
}
QString WidgetRememberInfo::toJson() const { return json::dump(toMap()); }

Json WidgetBirthdayInfo::toMap() const {
  return Json{{"title", title}, {"date", date}, {"age", age}, {"days", days}, {"eventId", eventId}, {"star", star}};
}
QString WidgetBirthdayInfo::toJson() const { return json::dump(toMap()); }

QString widgetNearestEntryText(const QString& title, int days) {
  return title + QStringLiteral("·") + (days == 0 ? QStringLiteral("今天") : QString::number(days) + QStringLiteral("天"));
}

int widgetHolidayCompareNextDays(const WidgetHolidayInfo& a, const WidgetHolidayInfo& b) {
  if (a.star != b.star) return a.star ? -1 : 1;
  return a.days - b.days;
}

QString specialDayDateText(const CalendarEvent& event, bool showYear) {
  if (!event.start) return {};
  const DateTime start = SpecialEventEntries::localDateOf(*event.start);
  const SpecialEventData data = event.specialData ? *event.specialData : SpecialEventData();
  const bool countdown = data.type == SpecialEventType::countdown;
  const int year = !countdown && data.hasValidOriginYear() ? data.originYear : start.year();
  const int month = data.lunarMonth ? std::abs(*data.lunarMonth) : start.month();
  const int day = data.lunarDay ? *data.lunarDay : start.day();
  return CalendarManager::getDateChineseString(year, month, day, data.isLunar, data.isLeapMonth, false, false,
                                               showYear);
}

WidgetKeyValues buildTermWidgetData(const std::vector<SolarTermItem>& terms, const DateTime& today) {
  QList<WidgetTermInfo> records;
  for (const SolarTermItem& term : terms) {
    if (records.size() >= kTermLimit) break;
    records.append({term.name, specialMonthDayText(term.date), int(today.calendarDaysTo(term.date)), term.date});
  }
  return {{QStringLiteral("termInfo"), specialRecordsJson(records)}};
}

WidgetKeyValues buildHolidayWidgetData(const std::vector<HolidayItem>& enabled, const DateTime& todayIn,
                                       const HolidayDateInYear& dateIn) {
  const DateTime today = SpecialEventEntries::localDateOf(todayIn);
  QList<WidgetHolidayInfo> records;
  for (const HolidayItem& holiday : enabled) {
    if (holiday.type == HolidayType::remember || !dateIn) continue;
    std::optional<DateTime> coming;
    for (const int year : {today.year(), today.year() + 1}) {
      const std::optional<DateTime> date = dateIn(holiday, year);
      if (date && !SpecialEventEntries::localDateOf(*date).isBefore(today)) {
        coming = SpecialEventEntries::localDateOf(*date);
        break;
      }
    }
    if (!coming) continue;
    records.append({holiday.name, specialMonthDayText(*coming), int(today.calendarDaysTo(*coming)), holiday.isStar,
                    holiday.id, *coming});
  }
  std::stable_sort(records.begin(), records.end(), [](const WidgetHolidayInfo& a, const WidgetHolidayInfo& b) {
    return widgetHolidayCompareNextDays(a, b) < 0;
  });
  return {{QStringLiteral("holidayInfo"), specialRecordsJson(records)},
          {QStringLiteral("nextHolidayText"),
           records.isEmpty() ? QString() : widgetNearestEntryText(records.first().title, records.first().days)}};
}

WidgetKeyValues buildCountdownWidgetData(const QList<AnniversaryEntry>& entries) {
  QList<WidgetCountdownInfo> records;
  for (const AnniversaryEntry& entry : entries) {
    const CalendarEvent& event = entry.specialEvent;
    const QString title = event.getDynamicTitle(entry.targetDate.year()).trimmed();
    if (title.isEmpty()) continue;
    records.append({title, specialDayDateText(event, true), entry.daysUntil, widgetHash(event.id), entry.targetDate,
                    event.star});
  }
  if (records.isEmpty())
    return {{QStringLiteral("countdownInfo"), QStringLiteral("[]")},
            {QStringLiteral("nearestCountdownText"), QString()},
            {QStringLiteral("nearestCountdownInfo"), QString()}};
  return {{QStringLiteral("countdownInfo"), specialRecordsJson(records)},
          {QStringLiteral("nearestCountdownText"), widgetNearestEntryText(records.first().title, records.first().days)},
          {QStringLiteral("nearestCountdownInfo"), records.first().toJson()}};
}

WidgetKeyValues buildRememberWidgetData(const QList<AnniversaryEntry>& entries) {
  QList<WidgetRememberInfo> records;
  for (const AnniversaryEntry& entry : entries) {
    const CalendarEvent& event = entry.specialEvent;
    records.append({event.title, specialDayDateText(event, false), entry.yearsCount, entry.daysUntil,
                    widgetHash(event.id), event.star});
  }
  return {{QStringLiteral("rememberInfo"), specialRecordsJson(records)}};
}

WidgetKeyValues buildBirthdayWidgetData(const QList<BirthdayEntry>& entries) {
  QList<WidgetBirthdayInfo> records;
  for (const BirthdayEntry& entry : entries) {
    const CalendarEvent& event = entry.specialEvent;
    records.append({event.title, specialDayDateText(event, false), entry.turningAge, entry.daysUntil,
                    widgetHash(event.id), event.star});
  }
  return {{QStringLiteral("birthdayInfo"), specialRecordsJson(records)}};
}

WidgetKeyValues buildTermWidgetData(Engine& engine) {
  return buildTermWidgetData(engine.get<SolarTermManager>().getUpcomingSolarTerms(kTermLimit),
                             SpecialEventEntries::today(engine.get<CalendarManager>()));
}

WidgetKeyValues buildHolidayWidgetData(Engine& engine) {
  auto& holidays = engine.get<HolidayManager>();
  return buildHolidayWidgetData(holidays.getAllEnable(), SpecialEventEntries::today(engine.get<CalendarManager>()),
                                [&holidays](const HolidayItem& holiday, int year) {
                                  return holidays.calculateHolidayDate(holiday, year);
                                });
}

WidgetKeyValues buildCountdownWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents) {
  return buildCountdownWidgetData(SpecialEventEntries::getCountdownEntries(engine.get<CalendarManager>(), allEvents));
}

WidgetKeyValues buildRememberWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents) {
  const auto& calendar = engine.get<CalendarManager>();
  return buildRememberWidgetData(
      SpecialEventEntries::getAnniversaryEntries(calendar, allEvents, SpecialEventEntries::today(calendar)));
}

WidgetKeyValues buildBirthdayWidgetData(Engine& engine, const QList<CalendarEvent>& allEvents) {
  return buildBirthdayWidgetData(SpecialEventEntries::getBirthdayEntries(engine.get<CalendarManager>(), allEvents));
}
