// The defaults of new events and to-dos, and the start tab.
#include "settings/settings_manager.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_reminder.h"
#include "engine/engine.h"
#include "todo/todo_form_defaults.h"

#include <QHash>

#include <chrono>

namespace {

std::optional<qint64> decimal(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

EventReminder notificationReminder(ReminderTrigger trigger) {
  return EventReminder(std::move(trigger), ReminderAction::notification);
}

}  // namespace

std::optional<qint64> SettingsManager::resolveFormReminderMinutes() const {
  if (formReminderMode == QLatin1String("__last__")) return lastReminderMinutesNormal;
  if (formReminderMode == QLatin1String("none")) return -1;
  if (formReminderMode == QLatin1String("default")) return std::nullopt;
  return decimal(formReminderMode);
}

std::optional<EventReminder> SettingsManager::resolveAllDayReminder() const {
  std::optional<qint64> days;
  if (formReminderModeAllDay == QLatin1String("__last__")) {
    days = lastAllDayReminderDaysBefore;
  } else if (formReminderModeAllDay == QLatin1String("none")) {
    return std::nullopt;
  } else if (formReminderModeAllDay == QLatin1String("same_day")) {
    days = 0;
  } else {
    QString text = formReminderModeAllDay;
    days = decimal(text.remove(QLatin1Char('d')));
  }
  return buildAllDayReminder(int(days.value_or(0)), _allDayReminderHour);
}

EventReminder SettingsManager::buildAllDayReminder(int daysBefore, int hour) {
  // All-day items start at local midnight.
  if (daysBefore != 0)
    return notificationReminder(
        ReminderTrigger::relative(std::chrono::hours(daysBefore * 24 - hour), ReminderTriggerType::beforeStart));
  return notificationReminder(ReminderTrigger::relative(std::chrono::hours(hour), ReminderTriggerType::afterStart));
}

std::optional<QList<EventReminder>> SettingsManager::resolveSubscriptionDefaultReminders(bool allDay) const {
  if (allDay) {
    auto reminder = resolveAllDayReminder();
    if (!reminder) return std::nullopt;
    return QList<EventReminder>{*reminder};
  }
  const auto minutes = resolveFormReminderMinutes();
  if (!minutes)
    return QList<EventReminder>{
        notificationReminder(ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart))};
  if (*minutes < 0) return std::nullopt;
  return QList<EventReminder>{
      notificationReminder(ReminderTrigger::relative(std::chrono::minutes(*minutes), ReminderTriggerType::beforeStart))};
}

bool SettingsManager::resolveFormAllDay() const {
  if (formAllDayMode == QLatin1String("__last__")) return lastAllDaySelection;
  return formAllDayMode == QLatin1String("true");
}

int SettingsManager::resolveFormPriority() const {
  if (formPriorityMode == QLatin1String("__last__")) return int(lastTodoPriority);
  return int(decimal(formPriorityMode).value_or(0));
}

QString SettingsManager::resolveFormListId() const {
  return formListMode == QLatin1String("__last__") ? lastTodoListId : formListMode;
}

QStringList SettingsManager::_storedFormTagIds() const {
  if (formTagsMode == QLatin1String("__last__")) return lastTodoTagIds;
  if (formTagsMode == QLatin1String("default") || formTagsMode.isEmpty()) return {};
  const auto parsed = json::parse(formTagsMode);
  if (!parsed || !parsed->is_array()) return {};
  QStringList ids;
  for (const auto& e : *parsed)
    ids << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump()));
  return ids;
}

QStringList SettingsManager::resolveFormTags(const QStringList& given) const {
  const bool merge = !(formTagsMode == QLatin1String("default") || formTagsMode.isEmpty());
  return mergeTodoDefaultTagIds(given, _storedFormTagIds(), merge);
}

QString SettingsManager::resolveDefaultEventCategoryId() const {
  const auto& accounts = calendarRegistry(_engine);
  const auto fallback = accounts.getDefaultEnabledCategoryId();
  if (defaultEventCalendarId == QLatin1String("__last_used__")) {
    if (accounts.getCategory(lastEventCategoryId)) return lastEventCategoryId;
  } else if (accounts.getCategory(defaultEventCalendarId)) {
    return defaultEventCalendarId;
  }
  return fallback.value_or(QStringLiteral("default_category_none"));
}

QString SettingsManager::_legacyDesktopTabId(qint64 index) {
  switch (index) {
    case 1: return QStringLiteral("todo");
    case 2: return QStringLiteral("note");
    case 3: return QStringLiteral("record");
    default: return QStringLiteral("calendar");
  }
}

int SettingsManager::resolveHomeTab() const {
  QString id;
  if (homeTabMode == QLatin1String("__last__")) {
    id = lastDesktopTabId.isEmpty() ? _legacyDesktopTabId(homeTabCache) : lastDesktopTabId;
  } else if (auto index = decimal(homeTabMode)) {
    id = _legacyDesktopTabId(*index);
  } else {
    id = homeTabMode;
  }
  if (id == QLatin1String("overview")) return 0;
  static const QHash<QString, int> tabs = {{QStringLiteral("almanac"), 0}, {QStringLiteral("calendar"), 0},
                                           {QStringLiteral("course"), 1},  {QStringLiteral("todo"), 2},
                                           {QStringLiteral("note"), 3},    {QStringLiteral("record"), 4}};
  return std::min(tabs.value(id, 0) + 1, 5);
}
