#pragma once

#include "calendar/event/calendar_event.h"
#include "picker/date_info.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CalendarManager;
class Engine;
class EventManager;

// How often a countdown repeats, as its panel offers it.
enum class CountdownFrequency { single = 0, weekly = 1, monthly = 2, yearly = 3 };
// How a repeating countdown ends.
enum class CountdownEndType { never, count, until };

// The special-day editor (birthday, anniversary, countdown) without its
// screen: loading a stored special day, the date texts and the badge, the
// countdown's repeat rule, the reminders' picker form, and saving through the
// event store. The form binds its controls to it; toasts, closing and the
// milestone panel's pending node go through `Hooks`.
class CreateSpecialEventWidgetState final {
 public:
  struct Inputs {
    SpecialEventType type = SpecialEventType::birthday;
    // The special day to edit (stored, or an occurrence of it); none: a new one.
    std::shared_ptr<CalendarEvent> event;
    std::optional<DateTime> initTime;
    std::function<void(bool)> onCanSaveChanged;
  };
  struct Hooks {
    std::function<void(const QString& message)> toast;
    // Closes the editor's route after a save that asked to close.
    std::function<void()> close;
    // Asks the milestone panel to add a half-typed node; false stops the save.
    std::function<bool()> commitPendingNode;
  };

  CreateSpecialEventWidgetState(Engine& engine, EventManager& store, Inputs inputs, Hooks hooks = {});

  // --- the form ---
  SpecialEventType _type;
  QString _title;
  std::shared_ptr<CalendarEvent> _editEvent;
  std::optional<DateInfo> _date;
  bool _noYear = false;
  QList<EventReminder> _reminders;
  QString _coverPresetKey;
  AnniversarySettings _anniversarySettings;
  bool _anniversaryTouched = false;

  // --- the countdown's repeat rule ---
  CountdownFrequency _cdFreq = CountdownFrequency::single;
  bool _cdFreqTouched = false;
  int _cdInterval = 1;
  QList<Weekday> _cdWeekdays;
  QList<int> _cdMonthDays{1};
  bool _cdByMonthDay = true;
  int _cdWeekNumber = 1;
  Weekday _cdWeekday = Weekday::mo;
  bool _cdHasEnd = false;
  CountdownEndType _cdEndType = CountdownEndType::never;
  int _cdCount = 1;
  std::optional<DateTime> _cdUntil;
  // A stored rule the panel cannot show (daily, or an imported rule text):
  // kept whole until another frequency is picked.
  [[nodiscard]] bool keepsStoredRule() const;

  [[nodiscard]] bool _isEdit() const { return _inputs.event != nullptr; }
  [[nodiscard]] bool _isCountdown() const { return _type == SpecialEventType::countdown; }
  [[nodiscard]] bool _isRecurring() const;
  // "生日", "纪念日", "倒数日", "特殊日".
  [[nodiscard]] static QString _typeName(SpecialEventType type);
  [[nodiscard]] QString typeName() const { return _typeName(_type); }
  [[nodiscard]] static QString categoryOf(SpecialEventType type);
  [[nodiscard]] static QString titleHint(SpecialEventType type);

  // --- name ---
  [[nodiscard]] bool canSave() const;
  void setTitle(const QString& text);

  // --- date ---
  [[nodiscard]] QString _formatDate(const DateInfo& date) const;
  // The date row's text ("点击选择日期" without a date).
  [[nodiscard]] QString dateRowText() const;
  [[nodiscard]] QString _cdDateTitle() const;
  [[nodiscard]] QString _formatUntilDate(const DateTime& date) const;
  [[nodiscard]] static std::optional<DateTime> _toSolarDateTime(const DateInfo& date);
  [[nodiscard]] std::optional<QString> _getInfoBadge() const;
  // A picked date: refused (false, with a toast) for a birth date after today.
  bool pickDate(const DateInfo& picked);
  // Where the date picker opens, and whether it leaves out the year.
  [[nodiscard]] DateInfo pickerInitialDate() const;
  [[nodiscard]] bool pickerMonthDayOnly() const { return _type == SpecialEventType::birthday && _noYear; }
  void setNoYear(bool on) { _noYear = on; }

  // --- countdown repeat panel ---
  void chooseFrequency(CountdownFrequency freq);
  void chooseWeekday(Weekday day) { _cdWeekdays = {day}; }
  void chooseMonthDay(int day) { _cdMonthDays = {day}; }
  void setHasEnd(bool on);
  [[nodiscard]] std::optional<EventRecurrence> _buildRecurrence() const;
  // The end date picker opens on lunar dates for a lunar countdown.
  [[nodiscard]] bool untilPickerIsLunar() const { return _date && _date->isLunar; }

  // --- reminders ---
  // The reminders as the full-day picker shows them, and back.
  [[nodiscard]] QList<EventReminder> remindersForPicker() const;
  void setRemindersFromPicker(const QList<EventReminder>& picked);
  [[nodiscard]] EventReminder _birthdayPickerReminder(const EventReminder& reminder, bool toPicker) const;
  // "不提醒", the one reminder's text, or "N 个提醒" (the anniversary's row).
  [[nodiscard]] QString anniversaryReminderText() const;
  [[nodiscard]] QStringList reminderChipTexts() const;

  // --- milestones ---
  void setAnniversarySettings(const AnniversarySettings& settings);

  // --- saving ---
  // Validates, builds and stores the special day; `done(true)` once the store
  // wrote it. A refusal leaves the form as it is.
  void onSave(bool close, std::function<void(bool)> done = {});
  [[nodiscard]] bool isSaving() const { return _saving; }

  [[nodiscard]] const Inputs& inputs() const { return _inputs; }
  [[nodiscard]] DateTime today() const;

 private:
  void load();
  void loadCountdownRule(const EventRecurrence& rule);
  [[nodiscard]] int _placeholderYearForNoYearBirthday(const DateInfo& date) const;
  // The special day the form would save now (no id for a new one), for the
  // badge; none without a usable date.
  [[nodiscard]] std::optional<CalendarEvent> provisionalEvent() const;
  [[nodiscard]] SpecialEventData buildSpecialData(const DateInfo& used, bool noYear,
                                                  const std::optional<EventRecurrence>& rule) const;
  void refuse(const QString& message, const std::function<void(bool)>& done) const;

  Engine& _engine;
  EventManager& _store;
  const CalendarManager& _calendar;
  Inputs _inputs;
  Hooks _hooks;
  std::optional<EventRecurrence> _storedRule;
  bool _saving = false;
  // Lets a store answer that arrives after the form closed skip the form's hooks.
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};
