#pragma once

#include "calendar/event/event_reminder.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Timed items or all-day items: their presets and wording differ.
enum class ReminderPickerType { day, fullDay };

// The seven timed presets (immutable, built once).
[[nodiscard]] const QList<ReminderTrigger>& dayReminderPickerList();
// The five all-day presets at the all-day reminder hour (built at each call).
[[nodiscard]] QList<ReminderTrigger> fullDayReminderPickerList(int allDayReminderHour);
// The desktop dialog's height for a picker kind.
[[nodiscard]] int reminderPickerDesktopDialogHeight(ReminderPickerType type);

// A custom all-day reminder as days before and an hour; none when the
// trigger has no such form.
struct FullDayReminderValue {
  int daysBefore = 0;
  int hour = 0;
  bool operator==(const FullDayReminderValue&) const = default;
};
[[nodiscard]] std::optional<FullDayReminderValue> fullDayReminderValue(const std::optional<ReminderTrigger>& trigger,
                                                                       int allDayReminderHour);

// The state of the multi-reminder picker.
class ReminderMultiPickerModel final {
 public:
  ReminderMultiPickerModel(const std::optional<QList<EventReminder>>& reminders, ReminderPickerType type,
                           int allDayReminderHour);

  [[nodiscard]] QList<ReminderTrigger> presets() const;
  [[nodiscard]] const QList<ReminderTrigger>& selected() const { return _selectedTriggers; }
  [[nodiscard]] const QList<ReminderTrigger>& customTriggers() const { return _customTriggers; }
  [[nodiscard]] bool isSelected(const ReminderTrigger& t) const { return _selectedTriggers.contains(t); }
  [[nodiscard]] bool isFullDay() const { return _type == ReminderPickerType::fullDay; }
  [[nodiscard]] QString describe(const ReminderTrigger& t) const { return t.describe(isFullDay()); }
  [[nodiscard]] QString customLabel(const ReminderTrigger& t) const {
    return QStringLiteral("自定义（") + describe(t) + QStringLiteral("）");
  }
  // The switch row: its shown value and whether it reacts.
  [[nodiscard]] bool continuousShown() const { return _continuous && !_selectedTriggers.isEmpty(); }
  [[nodiscard]] bool continuousEnabled() const { return !_selectedTriggers.isEmpty(); }

  void toggle(const ReminderTrigger& t);
  void removeCustom(const ReminderTrigger& t);
  void clearAll();
  // A custom reminder made or edited; false (nothing changed) when it equals
  // another trigger already selected ("已添加相同时间的提醒").
  [[nodiscard]] bool applyCustom(const std::optional<ReminderTrigger>& existing, const ReminderTrigger& made);
  // Whether switching on must first ask for the global switch.
  [[nodiscard]] bool needsGlobalPrompt(bool on, bool globalContinuousOn) const { return on && !globalContinuousOn; }
  void setContinuous(bool on);

  [[nodiscard]] QList<EventReminder> buildResult() const;

 private:
  ReminderPickerType _type;
  int _hour;
  QList<ReminderTrigger> _selectedTriggers;
  QList<ReminderTrigger> _customTriggers;
  QList<std::pair<ReminderTrigger, EventReminder>> _reminderByTrigger;
  bool _continuous = false;
  bool _continuousTouched = false;

  [[nodiscard]] const EventReminder* given(const ReminderTrigger& t) const;
  void forget(const ReminderTrigger& t);
};

// The state of the custom reminder dialog.
class CustomReminderModel final {
 public:
  enum class TimeUnit { day, hour, minute };
  enum class AllDayMode { sameDay, daysBefore };
  // No offset may pass 999 days: the largest amount of each unit.
  static constexpr qint64 kMaxDays = 999;
  [[nodiscard]] static qint64 maxAmount(TimeUnit unit);

  struct Inputs {
    std::optional<qint64> initialMinutes;
    TimeUnit initialUnit = TimeUnit::minute;
    bool isAllDay = false;
    int initialDaysBefore = 0;
    int initialHour = 9;
    std::optional<ReminderTrigger> initialTrigger;
    QList<ReminderTriggerType> allowedTriggerTypes;
  };
  CustomReminderModel(const Inputs& inputs, const DateTime& now);

  [[nodiscard]] const QList<ReminderTriggerType>& allowedTypes() const { return _allowed; }
  [[nodiscard]] static QString typeLabel(ReminderTriggerType type);
  [[nodiscard]] static QString amountLabel(ReminderTriggerType type);
  [[nodiscard]] static QString unitLabel(TimeUnit unit);
  [[nodiscard]] bool isAllDay() const { return _isAllDay; }

  ReminderTriggerType selectedType = ReminderTriggerType::beforeStart;
  QString amountText;
  TimeUnit selectedUnit = TimeUnit::minute;
  DateTime selectedAbsoluteTime;
  AllDayMode allDayMode = AllDayMode::sameDay;
  QString daysBeforeText;
  int selectedHour = 9;

  [[nodiscard]] bool isValid() const;
  // The trigger "确定" gives; none while the input is not valid.
  [[nodiscard]] std::optional<ReminderTrigger> submit() const;

  [[nodiscard]] static std::pair<qint64, TimeUnit> amountUnitFromMinutes(qint64 minutes);

 private:
  bool _isAllDay = false;
  QList<ReminderTriggerType> _allowed;
};
