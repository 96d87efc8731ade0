#include "sync/push/reminder_row_source.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "sync/push/reminder_fire_times.h"

QList<Json> EngineReminderRowSource::eventRows(const CalendarEvent& event, qint64 nowMs) const {
  if (!isOwnCloudEvent(event)) return {};
  if ((!event.reminders || event.reminders->isEmpty()) && !event.hasAnniversaryReminders()) return {};
  return buildEventReminderItems(_engine, event, DateTime::fromMillis(nowMs, DateTimeKind::utc));
}

QList<qint64> EngineReminderRowSource::todoFireTimes(const TodoItem& todo, qint64 nowMs) const {
  return buildTodoReminderUtcMs(_engine, todo, DateTime::fromMillis(nowMs, DateTimeKind::utc));
}

QString EngineReminderRowSource::todoZone(const TodoItem& todo) const {
  return reminderDisplayTimezoneForTodo(_engine, todo);
}

bool EngineReminderRowSource::isOwnCloudEvent(const CalendarEvent& event) const {
  const auto category = calendarCategoryInfo(_engine, event.categoryId);
  return category && category->isOvCloud;
}
