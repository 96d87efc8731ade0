#pragma once

#include "entry_editor/schedule_highlight_controller.h"
#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/long_span_repeat.h"
#include "calendar/event/special_event_data.h"
#include "lunar/date_info.h"
#include "time/date_time.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class Engine;
class SettingsManager;

// The schedule both editors choose (the event's and the to-do's): the title
// whose recognised dates fill it, the all-day switch, the start and end zones,
// the lunar choice, the repeat rule with its long-span offer, the reminders and
// the calendar, with the rules the form's rows follow and the labels they
// show. The times themselves are the editor's own (an event always has both,
// a to-do may have none): the rules reach them through `formStart`,
// `formEnd`, `setFormStart` and `setFormEnd`, and ask the editor where the
// two differ.
class ScheduleChoiceState : public QObject {
  Q_OBJECT

 public:
  ~ScheduleChoiceState() override;

  // --- title (the form keeps `titleText` in step; the recogniser reads it) ---
  QString titleText;
  QString _title;
  // Date recognition in this editor's title.
  bool _smartParseEnabled = true;
  [[nodiscard]] bool canSave() const;
  virtual void setTitleValue(const TitleFieldValue& value) = 0;
  void setTitleText(const QString& text) { setTitleValue(TitleFieldValue::typed(text)); }
  // The recogniser of the title; none where the editor reads no dates from it.
  [[nodiscard]] ScheduleHighlightController* titleHighlighter() const { return _titleController; }
  // The title as saved: without the recognised date words, unless nothing else is left.
  [[nodiscard]] QString _cleanTitleForSave() const;

  // --- the choice (the form reads these and changes them through the operations) ---
  bool _isAllDay = false;
  bool _showTimezonePicker = false;
  QString _categoryId;
  QString _startTimezone;
  QString _endTimezone;
  std::optional<EventRecurrence> _recurrence;
  QList<EventReminder> _reminders;
  bool _isLunarDate = false;
  std::optional<int> _lunarYear;
  std::optional<int> _lunarMonth;
  std::optional<int> _lunarDay;

  [[nodiscard]] Engine& engine() const { return _engine; }
  // The local zone's IANA id when the form was made.
  [[nodiscard]] const QString& localTimezone() const { return _localTz; }

  // --- dates: times and days keep the range's length (the end follows the
  // start; an end before the start pulls the start back) ---
  [[nodiscard]] DateInfo _startDateInfo() const;
  [[nodiscard]] DateInfo _endDateInfo() const;
  void _applyStartDateSelection(const DateInfo& picked);
  void _applyEndDateSelection(const DateInfo& picked);
  void _updateStartTimePreservingDuration(const DateTime& newStart);
  void setStartTimeOfDay(int hour, int minute);
  void setEndTimeOfDay(int hour, int minute);
  // A quick-date choice: the day at the start's time, solar.
  void applyQuickDate(const DateTime& day);
  [[nodiscard]] QString _formatDateLabel(const DateTime& date, bool isEnd = false) const;

  // --- zones ---
  // Off: a timed solar range is read back into the local zone.
  void _setTimezoneEnabled(bool on);
  // The same instant read in the new zone.
  void setStartTimezone(const QString& zone);
  void setEndTimezone(const QString& zone);

  // --- repeat, and the long-span offer: a range over many days may become a daily repeat ---
  [[nodiscard]] QString _recurrenceDescription() const;
  [[nodiscard]] bool _canEditRecurrence() const { return recurrenceEditable(); }
  void _applyRecurrenceSelection(const std::optional<EventRecurrence>& rule);
  // What the hint above the repeat row says: before the change it offers
  // "改为每天", after it "设置次数". None: no hint.
  struct SpanHint {
    bool converted = false;
    QString message;
    bool operator==(const SpanHint&) const = default;
  };
  [[nodiscard]] std::optional<SpanHint> spanHint() const;
  // "改为每天": one occurrence a day over the same days, counted.
  void _applySuggestedDailyRepeat();
  // The count picker of "设置次数" answered (none: cancelled).
  void applyRecurrenceCount(const std::optional<EventRecurrence>& rule);

  // --- reminders ---
  // The reminder picker answered; the first one is remembered for the next form.
  void applyReminders(const QList<EventReminder>& reminders);

  // The messages the form showed, newest last (diagnostics and tests).
  [[nodiscard]] const QStringList& toasts() const { return _toasts; }
  void notifyChanged() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();

 protected:
  ScheduleChoiceState(Engine& engine, std::function<void(const QString&)> toastHook, QObject* parent);

  // --- what the editor holds or decides ---
  [[nodiscard]] virtual std::optional<DateTime> formStart() const = 0;
  [[nodiscard]] virtual std::optional<DateTime> formEnd() const = 0;
  virtual void setFormStart(const DateTime& start) = 0;
  virtual void setFormEnd(const DateTime& end) = 0;
  // The end a range gets from its start when the form has no end yet.
  [[nodiscard]] virtual DateTime defaultEndFor(const DateTime& start) const = 0;
  // The zone rules stored with the edited item for `zone`; none for a new item.
  [[nodiscard]] virtual std::optional<QString> storedDefinition(const QString& zone) const = 0;
  // Whether the form has a date at all (a to-do may have none).
  [[nodiscard]] virtual bool hasDate() const { return true; }
  // Whether the repeat rule may change (a read-only calendar's may not).
  [[nodiscard]] virtual bool recurrenceEditable() const { return true; }
  [[nodiscard]] virtual LongSpanRepeat::ItemKind itemKind() const = 0;
  // Whether a new zone also reads an all-day range's times in it.
  [[nodiscard]] virtual bool zonesMoveAllDayTimes() const { return false; }
  // The zones the long-span rules read the range in (start, end).
  [[nodiscard]] virtual std::pair<QString, QString> spanZones() const;
  // A daily choice on a long range that has no first day to shrink to is dropped.
  [[nodiscard]] virtual bool dropsDailyChoiceWithoutFirstDay() const { return false; }
  // Whether `rule`, chosen on a long range that it shrank, keeps the
  // "设置次数" follow-up while the range stays as it was.
  [[nodiscard]] virtual bool remembersShrunkSpan(const EventRecurrence& rule) const { return true; }
  // Whether "改为每天" also clears the leap flag of the repeat's end.
  [[nodiscard]] virtual bool dailyRepeatClearsRepeatEndLeap() const { return false; }
  // Whether the "已调整…" line of the hint counts the zone picker only where zones take effect.
  [[nodiscard]] virtual bool spanHintReadsZonesInEffect() const { return false; }
  // What this editor's next form remembers besides the reminder (called after it).
  virtual void rememberEditorChoices(SettingsManager& settings) const = 0;
  // The lunar choice (and what the edited item keeps beside it) as stored, for these times.
  [[nodiscard]] virtual std::optional<SpecialEventData> _specialDataForCurrentSelection(
      const std::optional<DateTime>& start = std::nullopt, const std::optional<DateTime>& end = std::nullopt) const = 0;

  // --- the shape of the range: what makes a shrunk range stale ---
  struct SpanState {
    bool isAllDay = false;
    std::optional<DateTime> endTime;
    QString endTimezone;
    bool hasDate = false;
    bool isLunarDate = false;
    std::optional<DateTime> startTime;
    QString startTimezone;
    bool showTimezonePicker = false;
    bool operator==(const SpanState&) const = default;
  };
  [[nodiscard]] virtual SpanState _spanState() const;
  // Captured when choosing a daily rule pulled a long range back to its first
  // day; any later change of the range makes it stale.
  std::optional<SpanState> _dailyRepeatSpanState;
  [[nodiscard]] qint64 _spanDays() const;
  [[nodiscard]] std::optional<DateTime> _dailyRepeatEnd() const;

  // --- lunar choice ---
  [[nodiscard]] static DateInfo _lunarDateInfoFromSolar(const DateTime& date);
  [[nodiscard]] static std::optional<DateTime> _solarDateFromDateInfo(const DateInfo& info);
  [[nodiscard]] DateInfo _startDateInfoFor(const DateTime& date) const;
  [[nodiscard]] DateInfo _endDateInfoFor(const DateTime& date) const;
  // An end picked in the lunar calendar makes the start lunar too.
  void _ensureStartLunarDefinition();
  void _syncEndLeapMonthFromSolar();
  void clearLunarSelection();

  // Zones take part in time arithmetic of the rows.
  [[nodiscard]] bool zonesInEffect() const { return _showTimezonePicker && !_isAllDay && !_isLunarDate; }
  void keepDuration(std::optional<DateTime> newStart, std::optional<DateTime> newEnd);
  void _rememberReminder(const ReminderTrigger& trigger);
  void toast(const QString& message);
  [[nodiscard]] QStringList& recordedToasts() { return _toasts; }

  std::optional<EventRecurrence> _initialRecurrence;
  bool _startLeapMonth = false;
  bool _endLeapMonth = false;
  bool _repeatEndLeapMonth = false;
  ScheduleHighlightController* _titleController = nullptr;

 private:
  Engine& _engine;
  std::function<void(const QString&)> _toastHook;
  QString _localTz;
  QStringList _toasts;
};
