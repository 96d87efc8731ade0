#include "calendar/event/event_form_defaults.h"

#include "calendar/event/calendar_registry.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <chrono>

namespace {

EventReminder notificationReminder(ReminderTrigger trigger) {
  return EventReminder(std::move(trigger), ReminderAction::notification);
}

}  // namespace

std::optional<EventReminder> resolveAllDayReminder(const SettingsManager& settings) {
  const QString& mode = settings.get(Setting::formReminderModeAllDay);
  std::optional<qint64> days;
  if (mode == QLatin1String("__last__")) {
    days = settings.get(Setting::lastAllDayReminderDaysBefore);
  } else if (mode == QLatin1String("none")) {
    return std::nullopt;
  } else if (mode == QLatin1String("same_day")) {
    days = 0;
  } else {
    bool ok = false;
    const qint64 v = QString(mode).remove(QLatin1Char('d')).toLongLong(&ok);
    if (ok) days = v;
  }
  return buildAllDayReminder(int(days.value_or(0)), settings.get(Setting::allDayReminderHour));
}

EventReminder buildAllDayReminder(int daysBefore, int hour) {
  // All-day items start at local midnight.
  if (daysBefore != 0)
    return notificationReminder(
        ReminderTrigger::relative(std::chrono::hours(daysBefore * 24 - hour), ReminderTriggerType::beforeStart));
  return notificationReminder(ReminderTrigger::relative(std::chrono::hours(hour), ReminderTriggerType::afterStart));
}

std::optional<QList<EventReminder>> resolveSubscriptionDefaultReminders(const SettingsManager& settings, bool allDay) {
  if (allDay) {
    auto reminder = resolveAllDayReminder(settings);
    if (!reminder) return std::nullopt;
    return QList<EventReminder>{*reminder};
  }
  const auto minutes = settings.resolveFormReminderMinutes();
  if (!minutes)
    return QList<EventReminder>{
        notificationReminder(ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart))};
  if (*minutes < 0) return std::nullopt;
  return QList<EventReminder>{
      notificationReminder(ReminderTrigger::relative(std::chrono::minutes(*minutes), ReminderTriggerType::beforeStart))};
}

QString resolveDefaultEventCategoryId(Engine& engine) {
  const auto& settings = engine.get<SettingsManager>();
  const auto& accounts = calendarRegistry(engine);
  const auto fallback = accounts.getDefaultEnabledCategoryId();
  const QString& chosen = settings.get(Setting::defaultEventCalendarId);
  const QString& last = settings.get(Setting::lastEventCategoryId);
  if (chosen == QLatin1String("__last_used__")) {
    if (accounts.getCategory(last)) return last;
  } else if (accounts.getCategory(chosen)) {
    return chosen;
  }
  return fallback.value_or(QStringLiteral("default_category_none"));
}
