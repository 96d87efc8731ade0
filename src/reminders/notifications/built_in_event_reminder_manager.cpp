#include "reminders/notifications/built_in_event_reminder_manager.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

std::optional<EventReminder> builtInReminderCopy(const EventReminder& reminder) {
  try {
    return EventReminder::fromJson(reminder.toJson());
  } catch (const ReminderFormatError&) {
    return std::nullopt;
  }
}

}  // namespace

BuiltInEventReminderManager::BuiltInEventReminderManager(Engine& engine) : _engine(engine) {}

std::optional<QString> BuiltInEventReminderManager::targetKey(const BuiltInEventReminderTarget& target) {
  static const QRegularExpression holidayEventId(QStringLiteral("^holiday_(\\d+)_\\d{4}$"));
  if (target.categoryId == QLatin1String("default_category_holiday")) {
    const auto match = holidayEventId.match(target.id);
    if (match.hasMatch()) return QStringLiteral("holiday:") + match.captured(1);
  } else if (target.categoryId == QLatin1String("default_category_solar_term")) {
    const QString title = target.title.trimmed();
    if (!title.isEmpty()) return QStringLiteral("solar_term:") + title;
  }
  return std::nullopt;
}

bool BuiltInEventReminderManager::isSupportedTarget(const BuiltInEventReminderTarget& target) const {
  return targetKey(target).has_value();
}

QList<EventReminder> BuiltInEventReminderManager::remindersForTarget(const BuiltInEventReminderTarget& target) const {
  QList<EventReminder> out;
  const auto key = targetKey(target);
  if (!key) return out;
  for (const EventReminder& reminder : _remindersByTarget.value(*key)) {
    if (auto copy = builtInReminderCopy(reminder)) out << *copy;
  }
  return out;
}

void BuiltInEventReminderManager::reload() {
  QHash<QString, QList<EventReminder>> map;
  const QString text = _engine.preferences().getString(storeKey).value_or(QString());
  if (!text.isEmpty()) {
    const auto parsed = json::parse(text);
    if (parsed && parsed->is_object()) {
      for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!it.value().is_array()) continue;
        QList<EventReminder> list;
        for (const Json& element : it.value()) {
          if (!element.is_object()) continue;
          try {
            list << EventReminder::fromJson(element);
          } catch (const ReminderFormatError&) {
            // One bad reminder is dropped alone.
          }
        }
        if (!list.isEmpty()) map.insert(QString::fromStdString(it.key()), list);
      }
    }
  }
  _remindersByTarget = std::move(map);
  _loaded = true;
}

std::optional<QString> BuiltInEventReminderManager::storedText() const { return _engine.preferences().getString(storeKey); }

void BuiltInEventReminderManager::replaceStored(const QString& text) {
  _engine.preferences().setString(storeKey, text);
  reload();
}

QString BuiltInEventReminderManager::setRemindersForTarget(const BuiltInEventReminderTarget& target,
                                                           const QList<EventReminder>& reminders) {
  // The stored map as it is now: another window's engine may have written it
  // since this one read it, and the whole map is written back.
  reload();
  const auto key = targetKey(target);
  if (!key) return QStringLiteral("Unsupported built-in calendar event: ") + target.id;
  if (reminders.isEmpty()) {
    _remindersByTarget.remove(*key);
  } else {
    QList<EventReminder> copies;
    for (const EventReminder& reminder : reminders)
      if (auto copy = builtInReminderCopy(reminder)) copies << *copy;
    _remindersByTarget.insert(*key, copies);
  }
  QStringList keys = _remindersByTarget.keys();
  keys.sort();
  Json stored = Json::object();
  for (const QString& k : std::as_const(keys)) stored[k.toStdString()] = reminders::toJsonList(_remindersByTarget.value(k));
  _engine.preferences().setString(storeKey, json::dump(stored));
  if (onRemindersChanged) onRemindersChanged();
  return {};
}

Duration BuiltInEventReminderManager::maximumBeforeStartOffset() const {
  qint64 largest = 0;
  for (const QList<EventReminder>& list : _remindersByTarget) {
    for (const EventReminder& reminder : list) {
      if (reminder.trigger.type == ReminderTriggerType::beforeStart)
        largest = std::max<qint64>(largest, reminder.trigger.offset.count());
    }
  }
  return Duration(std::min<qint64>(largest, maxOffsetSeconds * 1'000'000));
}
