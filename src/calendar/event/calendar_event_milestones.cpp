// Anniversary milestones (100 days, 1000 days …) as virtual all-day events.
#include "calendar/event/calendar_event.h"

namespace {

bool isAnniversary(const CalendarEvent& e) {
  return e.specialData && e.specialData->type == SpecialEventType::anniversary;
}

QList<EventReminder> milestoneReminders(int setting, const DateTime& day) {
  QList<EventReminder> out;
  if (setting <= 0) return out;
  const auto at9 = [](const DateTime& d) {
    return EventReminder(ReminderTrigger::absolute(d.withTime(9)), ReminderAction::notification);
  };
  out << at9(day);
  if (setting >= 2) out << at9(day.addDays(-1));
  return out;
}

}  // namespace

QList<CalendarEvent> CalendarEvent::anniversaryMilestones(const DateTime& now) const {
  if (!isAnniversary(*this) || !start || anniversaryDays() || deletedAt() || isSeriesInstance()) return {};
  const AnniversarySettings settings = specialData->anniversarySettings();
  if (!settings.enabled) return {};

  const SpecialEventData& data = *specialData;
  const int year = data.originYear > 0 ? data.originYear : start->year();
  const int month = data.isLunar && data.lunarMonth ? *data.lunarMonth : start->month();
  const int day = data.isLunar && data.lunarDay ? *data.lunarDay : start->day();

  QList<CalendarEvent> out;
  for (const AnniversaryNode& node : settings.nodes) {
    const auto date = settings.date(year, month, day, data.isLunar, data.isLeapMonth, node);
    if (!date) continue;
    CalendarEventFields f;
    f.id = id + QStringLiteral("__") + date->toIso8601().left(10) + QStringLiteral("__milestone_") +
           QString::number(node.days);
    f.title = title + QStringLiteral(" · ") + node.label + QStringLiteral("（") +
              (settings.includeStart ? QStringLiteral("第") : QStringLiteral("满")) + QString::number(node.days) +
              QStringLiteral("天）");
    f.categoryId = categoryId;
    f.remoteId = remoteId;
    f.description = description;
    f.location = location;
    f.star = star;
    f.color = color;
    f.allDay = true;
    f.start = *date;
    f.end = *date;
    SpecialEventData milestoneData(SpecialEventType::anniversary);
    milestoneData.coverPresetKey = data.coverPresetKey;
    f.specialData = milestoneData;
    f.reminders = milestoneReminders(settings.reminder, *date);
    f.anniversaryDays = node.days;
    f.anniversarySourceId = id;
    f.syncStatus = SyncStatus::pending;
    f.createdAt = now;
    f.updatedAt = now;
    out << CalendarEvent(std::move(f));
  }
  return out;
}

bool CalendarEvent::hasAnniversaryReminders() const {
  if (!isAnniversary(*this) || isAnniversaryMilestone()) return false;
  const AnniversarySettings settings = specialData->anniversarySettings();
  return settings.enabled && settings.reminder > 0 && !settings.nodes.isEmpty();
}

bool CalendarEvent::annualAnniversaryEnabled() const {
  if (!isAnniversary(*this) || isAnniversaryMilestone()) return true;
  return specialData->anniversarySettings().annual;
}

bool CalendarEvent::removeAnniversaryMilestone(int days) {
  if (!isAnniversary(*this) || isAnniversaryMilestone()) return false;
  AnniversarySettings settings = specialData->anniversarySettings();
  const qsizetype before = settings.nodes.size();
  settings.nodes.removeIf([days](const AnniversaryNode& node) { return node.days == days; });
  if (settings.nodes.size() == before) return false;
  specialData->anniversary = settings.toJson();
  return true;
}
