#pragma once

#include "ai/local/schedule_highlight_controller.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_transfer_service.h"
#include "picker/date_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// The typed content one editor of the creation sheet hands to the other when
// the user switches tabs. `hasDates` stands for the presence of the dates:
// without it only the four texts pass.
struct EditorFormData {
  QString formType;  // "event" or "todo"
  QString title;
  QString location;
  QString description;
  bool hasDates = false;
  std::optional<DateTime> startTime;
  std::optional<DateTime> endTime;
  std::optional<bool> isAllDay;
  std::optional<EventRecurrence> recurrence;
  std::optional<QList<EventReminder>> reminders;
  std::optional<QString> startTimezone;
  std::optional<QString> endTimezone;
  std::optional<bool> showTimezonePicker;
  std::optional<bool> isLunarDate;
  std::optional<bool> startLeapMonth;
  std::optional<bool> endLeapMonth;
  std::optional<bool> repeatEndLeapMonth;
  std::optional<int> lunarYear;
  std::optional<int> lunarMonth;
  std::optional<int> lunarDay;

  // How many keys the hand-over carries (four without the dates).
  [[nodiscard]] int keyCount() const { return hasDates ? 18 : 4; }
};

// The event editor without its screen: the form's inputs and state, the
// values a new or an existing event opens with, the hand-over between the
// creation sheet's tabs, validation, and the roads that save a new event, a
// change, a change to a series (one occurrence, the following ones, all) and a
// move to another account's calendar. The form binds to it; questions, toasts
// and closing go through `Hooks`, so the whole save runs in tests without a
// screen.
class CreateEventWidgetState final : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    // The store read and written: the main one or a temporary preview store.
    EventManager* eventManager = nullptr;
    // None: a new event. Otherwise the event, or an occurrence of a series
    // (its id is the master's id, "__" and the occurrence date).
    EventPtr event;
    std::optional<DateTime> initTime;      // suggested start of a new event
    std::optional<DateTime> initEndTime;   // suggested end (a dragged range)
    std::optional<bool> initAllDay;        // a range from an all-day row
    std::optional<QString> initialTitle;   // placed after the first frame
    std::function<void(bool)> onCanSaveChanged;
    std::function<void()> onCommitted;     // a new event was saved
  };

  // The user's answer to the move question; `discard` only when a move is pending.
  enum class TransferAnswer { cancel, move, discard };
  struct TransferQuestion {
    QString targetLabel;
    QString sourceLabel;
    bool sourceRepeats = false;
    bool pending = false;
  };
  // A calendar as the move question names it: its name, " · ", its account's.
  [[nodiscard]] static QString calendarLabel(Engine& engine, const QString& id);

  // What the screen answers. Each callback may be left empty in tests: then
  // toasts are only recorded, questions answer "cancel" and closing is a no-op.
  struct Hooks {
    std::function<void(const QString& message)> toast;
    std::function<void(const QString& message)> success;
    // The "时间错误" dialog.
    std::function<void()> showTimeError;
    std::function<void(std::function<void(std::optional<SeriesScope>)> answer)> askScope;
    std::function<void(const TransferQuestion&, std::function<void(TransferAnswer)> answer)> confirmTransfer;
    std::function<void()> close;
  };

  CreateEventWidgetState(Engine& engine, Inputs inputs, Hooks hooks = {}, QObject* parent = nullptr);
  ~CreateEventWidgetState() override;

  // --- state (the form reads and writes these, then calls notifyChanged) ---
  bool _isMoving = false;
  bool _transferStarted = false;
  bool _transferWaitingForSync = false;
  std::optional<QString> _transferSourceId;
  std::optional<QString> _transferOwner;
  std::optional<EventTransferNotice> _pendingTransferNotice;
  bool _dateExpanded = false;
  bool _isAllDay = false;
  bool _showTimezonePicker = false;
  QString _title;
  QString _location;
  QString _description;
  QString _categoryId = QStringLiteral("default_category_none");
  DateTime _startTime;
  DateTime _endTime;
  QString _startTimezone;
  QString _endTimezone;
  std::optional<EventRecurrence> _recurrence;
  std::optional<EventRecurrence> _initialRecurrence;
  QList<EventReminder> _reminders;
  bool _isLunarDate = false;
  bool _startLeapMonth = false;
  bool _endLeapMonth = false;
  bool _repeatEndLeapMonth = false;
  std::optional<int> _lunarYear;
  std::optional<int> _lunarMonth;
  std::optional<int> _lunarDay;
  // Smart date recognition in the title, for this form only.
  bool _smartParseEnabled = true;

  [[nodiscard]] const Inputs& inputs() const { return _inputs; }
  [[nodiscard]] bool isNewEvent() const { return !_inputs.event; }
  [[nodiscard]] Engine& engine() const { return _engine; }
  [[nodiscard]] EventManager& store() const { return *_inputs.eventManager; }
  // The local zone's IANA id when the form was made.
  [[nodiscard]] const QString& localTimezone() const { return _localTz; }
  // Input is ignored while a move runs or waits for sync.
  [[nodiscard]] bool isLocked() const { return _isMoving || _transferWaitingForSync; }
  // The banner above the form; empty when none.
  [[nodiscard]] QString bannerText() const;

  // The title field's text (the form keeps it in sync). A new event's text
  // also goes through the date recogniser, except while an input method is
  // still composing.
  QString titleText;
  [[nodiscard]] bool canSave() const;
  void setTitleValue(const TitleFieldValue& value);
  void setTitleText(const QString& text) { setTitleValue(TitleFieldValue::typed(text)); }
  // The recogniser of a new event's title; none for an existing event.
  [[nodiscard]] ScheduleHighlightController* titleHighlighter() const { return _titleController; }
  // What the recogniser found: a start moves the dates (and the all-day
  // flag), a repeat with a start becomes the repeat rule.
  void _onSmartDateParsed(const ParsedSchedule& schedule);

  // Runs the steps due after the first frame (the initial title).
  void afterFirstFrame();

  [[nodiscard]] EditorFormData exportFormData() const;
  void importFormData(const EditorFormData& data);

  // Switching all-day re-applies the default reminders of the new mode.
  void setAllDay(bool allDay);
  void _applyDefaultReminderForMode();

  [[nodiscard]] DateInfo _startDateInfoFor(const DateTime& date) const;
  [[nodiscard]] DateInfo _endDateInfoFor(const DateTime& date) const;
  [[nodiscard]] DateInfo _startDateInfo() const;
  [[nodiscard]] DateInfo _endDateInfo() const;
  [[nodiscard]] std::optional<SpecialEventData> _specialDataForCurrentSelection(
      const std::optional<DateTime>& start = std::nullopt, const std::optional<DateTime>& end = std::nullopt) const;
  void _loadLunarStateFromSpecialData(const std::optional<SpecialEventData>& data);
  void clearLunarSelection();

  // --- rows of the form ---
  // Times and dates keep the range's length (the end follows the start; an
  // end before the start pulls the start back).
  void setStartTimeOfDay(int hour, int minute);
  void setEndTimeOfDay(int hour, int minute);
  void _applyStartDateSelection(const DateInfo& picked);
  void _applyEndDateSelection(const DateInfo& picked);
  void applyQuickDate(const DateTime& day);
  void _setTimezoneEnabled(bool on);
  void setStartTimezone(const QString& zone);
  void setEndTimezone(const QString& zone);
  void _ensureStartLunarDefinition();
  void _syncEndLeapMonthFromSolar();
  void toggleDateExpanded();
  void toggleSmartParse();

  [[nodiscard]] QString _formatDateLabel(const DateTime& date, bool isEnd = false) const;
  [[nodiscard]] QString _formatScheduleRangeLabel() const;
  [[nodiscard]] QString _recurrenceDescription() const;
  [[nodiscard]] bool _canEditRecurrence() const;
  [[nodiscard]] bool supportsRecurrenceSkip(const QString& categoryId) const;
  void _applyRecurrenceSelection(const std::optional<EventRecurrence>& rule);

  // --- span hint: an event over many days may become a daily repeat ---
  // The six fields that decide the shape of the range.
  struct SpanState {
    bool isAllDay = false;
    DateTime endTime;
    QString endTimezone;
    bool isLunarDate = false;
    DateTime startTime;
    QString startTimezone;
    bool operator==(const SpanState&) const = default;
  };
  // Captured when choosing a daily rule pulled a long range back to its first
  // day; any later change of the range makes it stale.
  std::optional<SpanState> _dailyRepeatSpanState;
  [[nodiscard]] SpanState _spanState() const;
  [[nodiscard]] qint64 _spanDays() const;
  [[nodiscard]] std::optional<DateTime> _dailyRepeatEnd() const;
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
  // The reminder picker answered.
  void applyReminders(const QList<EventReminder>& reminders);
  void setCategory(const QString& categoryId);
  // The picker kinds the rows open.
  [[nodiscard]] bool reminderPickerIsFullDay() const { return _isAllDay; }

  // Validates and saves; `done(true)` once the event is on disk (or moved).
  void onSave(bool close, std::function<void(bool)> done = {});

  [[nodiscard]] static bool isReadOnlyExternalCalendarCategory(Engine& engine, const std::optional<QString>& id);
  [[nodiscard]] QString _cleanTitleForSave() const;

  // The messages the form showed, newest last (diagnostics and tests).
  [[nodiscard]] const QStringList& toasts() const { return _toasts; }

  void notifyChanged() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();

 private:
  struct Prepared {
    DateTime start;
    DateTime end;
    QString endZone;
    QString usedStartZone;
    QString usedEndZone;
    std::optional<QString> startDefinition;
    std::optional<QString> endDefinition;
  };
  void initNewEvent();
  void initExistingEvent();
  ScheduleHighlightController* _titleController = nullptr;
  [[nodiscard]] bool zonesInUse() const { return _showTimezonePicker && !_isAllDay; }
  // Zones take part in time arithmetic of the rows.
  [[nodiscard]] bool zonesInEffect() const { return _showTimezonePicker && !_isAllDay && !_isLunarDate; }
  void keepDuration(std::optional<DateTime> newStart, std::optional<DateTime> newEnd);
  [[nodiscard]] std::optional<QString> storedDefinition(const QString& zone) const;
  [[nodiscard]] Prepared prepareTimes() const;
  void rememberChoices();
  void _rememberReminder(const ReminderTrigger& trigger);
  void _onCreateEvent(bool close, std::function<void(bool)> done);
  void _onUpdateEvent(bool close, std::function<void(bool)> done);
  [[nodiscard]] bool _hasEventTimeOrRuleChanges(const Prepared& p, const std::optional<SpecialEventData>& data) const;
  [[nodiscard]] std::optional<EventRecurrence> newRuleFor(const Prepared& p, const std::optional<SpecialEventData>& data);
  [[nodiscard]] bool _isOutlookCalendarCategory(const QString& id) const;
  [[nodiscard]] QString calendarLabel(const QString& id) const { return calendarLabel(_engine, id); }
  void applyFields(CalendarEvent& target, const Prepared& p, const std::optional<EventRecurrence>& rule,
                   const std::optional<SpecialEventData>& data, const QString& title) const;

  void saveSingle(const EventPtr& master, const DateTime& occurrenceDate, const Prepared& p,
                  const std::optional<SpecialEventData>& data, const QString& title, std::function<void(bool)> done);
  void saveFollowing(const EventPtr& master, const DateTime& occurrenceDate, const Prepared& p,
                     const std::optional<EventRecurrence>& rule, const std::optional<SpecialEventData>& data,
                     const QString& title, std::function<void(bool)> done);
  // The edited event (or occurrence) as the form leaves its times, zones and special data.
  [[nodiscard]] CalendarEvent formOccurrence(const Prepared& p, const std::optional<SpecialEventData>& data) const;
  // Puts `target`, a copy of the stored `series`, at the form's times: the
  // whole series moved as the edited occurrence moved (true), or the series'
  // own first entry at the form's start and end (false); excluded dates step along.
  bool placeSeriesAtForm(CalendarEvent& target, const CalendarEvent& series, bool isOccurrence, const Prepared& p,
                         const std::optional<SpecialEventData>& data) const;
  void saveWholeSeries(const EventPtr& master, bool isOccurrence, bool changed, const Prepared& p,
                       const std::optional<EventRecurrence>& rule, const std::optional<SpecialEventData>& data,
                       const QString& title, std::function<void(bool)> done);
  void moveToOtherAccount(const EventPtr& source, bool timesChanged, bool isOccurrence, const Prepared& p,
                          const std::optional<EventRecurrence>& rule, const std::optional<SpecialEventData>& data,
                          const QString& title, bool close, std::function<void(bool)> done);
  void confirmMove(const EventPtr& source, const std::shared_ptr<CalendarEvent>& desired, bool pending, bool close,
                   std::function<void(bool)> done);
  void _completeTransfer(bool close);
  void onTransferNotice(const EventTransferNotice& notice);

  void toast(const QString& message);
  void closeRoute();

  Engine& _engine;
  Inputs _inputs;
  Hooks _hooks;
  QString _localTz;
  QStringList _toasts;
  bool _initialTitlePending = false;
  std::shared_ptr<EventTransferService> _transfer;
  QMetaObject::Connection _transferNoticeSubscription;
};

// The rule an editor opens with: the event's own, else its master's when it
// is an occurrence of a stored series.
[[nodiscard]] std::optional<EventRecurrence> resolveEventEditorInitialRecurrence(EventManager& store,
                                                                                 const CalendarEvent& event);

// Counts the writes of one save and answers once they all reached the file:
// true when none failed.
class SaveBarrier final {
 public:
  explicit SaveBarrier(std::function<void(bool ok)> done);
  // One more write; call its result with the store's answer.
  [[nodiscard]] std::function<void(const QString& error)> add();
  // No more writes will be added.
  void seal();

 private:
  struct Shared;
  std::shared_ptr<Shared> _shared;
};
