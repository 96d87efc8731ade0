#pragma once

#include "calendar/event/event_store_ports.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class Engine;

// The reminders the user set once for a holiday or a solar term, kept for
// every year under a key that names the holiday or term, not the year. The
// event store copies them onto each generated instance. One per engine.
class BuiltInEventReminderManager final : public QObject, public BuiltInEventReminders {
  Q_OBJECT

 public:
  static inline const QString storeKey = QStringLiteral("built_in_event_reminders_v1");
  static constexpr qint64 maxOffsetSeconds = 3650LL * 86400;

  explicit BuiltInEventReminderManager(Engine& engine);

  [[nodiscard]] static std::optional<QString> targetKey(const BuiltInEventReminderTarget& target);
  [[nodiscard]] bool isSupportedTarget(const BuiltInEventReminderTarget& target) const override;
  [[nodiscard]] QList<EventReminder> remindersForTarget(const BuiltInEventReminderTarget& target) const override;

  void reload();
  // The stored map as text, as a window hands it to the main window; none when nothing is stored.
  [[nodiscard]] std::optional<QString> storedText() const;
  // The main window's side: stores the text another window handed over and reads it again.
  void replaceStored(const QString& text);
  // Replaces the target's reminders; an empty list removes them. Answers an
  // error text for an unsupported target (nothing is written).
  [[nodiscard]] QString setRemindersForTarget(const BuiltInEventReminderTarget& target,
                                              const QList<EventReminder>& reminders);
  // The largest before-start offset of all stored reminders, at most 3650 days.
  [[nodiscard]] Duration maximumBeforeStartOffset() const;
  [[nodiscard]] bool isLoaded() const { return _loaded; }

  // Set by the popup window: tells the main window after a change.
  std::function<void()> onRemindersChanged;

 private:
  Engine& _engine;
  QHash<QString, QList<EventReminder>> _remindersByTarget;
  bool _loaded = false;
};
