#include "days_matter/tray_clock_countdowns.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "days_matter/special_event_entries.h"
#include "engine/engine.h"
#include "settings/tray_clock_title.h"
#include "time/date_time.h"

#include <QDate>


namespace tray_clock_countdowns {

namespace {

// Nothing 999 or more days ahead counts as near.
constexpr int kFar = 999;

// Calendar days, so a 23- or 25-hour day around a clock change counts as one.
int daysFrom(const DateTime& today, const DateTime& date) {
  return int(QDate(today.year(), today.month(), today.day()).daysTo(QDate(date.year(), date.month(), date.day())));
}

bool isSpecial(const CalendarEvent& e, SpecialEventType type) {
  return e.start && e.specialData && e.specialData->type == type && !e.deletedAt();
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
    const auto next = SpecialEventEntries::nextOccurrence(*e, today);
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

QString nearestAnniversary(const CalendarManager& calendar, const QList<std::shared_ptr<CalendarEvent>>& events,
                           const DateTime& today) {
  std::optional<AnniversaryEntry> best;
  for (const auto& e : events) {
    if (!e || !isSpecial(*e, SpecialEventType::anniversary)) continue;
    auto entry = SpecialEventEntries::getAnniversaryEntry(calendar, *e, today);
    if (!entry || !entry->isUpcoming) continue;
    if (!best || entry->daysUntil < best->daysUntil) best = std::move(entry);
  }
  if (!best) return {};
  const QString label = best->milestoneEvent ? best->milestoneEvent->title
                                             : best->specialEvent.getDynamicTitle(best->targetDate.year());
  return label + tray_clock_title::daysSuffix(best->daysUntil);
}

}  // namespace tray_clock_countdowns

CalendarCountdowns::CalendarCountdowns(Engine& engine) : _engine(engine) {
  connect(&engine.get<EventManager>(), &EventManager::changeCounterChanged, this, &CalendarCountdowns::changed);
}

TrayClockCountdowns CalendarCountdowns::countdowns(const DateTime& today) const {
  TrayClockCountdowns c;
  c.holiday = tray_clock_countdowns::nearestHoliday(_engine.get<HolidayManager>(), today);
  const auto events = _engine.get<EventManager>().getAllEvents();
  c.birthday = tray_clock_countdowns::nearestBirthday(events, today);
  c.anniversary = tray_clock_countdowns::nearestAnniversary(_engine.get<CalendarManager>(), events, today);
  return c;
}
