#pragma once

#include "entry_editor/schedule_highlight_controller.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_transfer_service.h"
#include "entry_editor/schedule_choice_state.h"
#include "lunar/date_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class SettingsManager;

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

// The event editor without its screen: the form's inputs and state (the
// schedule rows are the shared `ScheduleChoiceState`'s), the values a new or
// an existing event opens with, the hand-over between the
// creation sheet's tabs, validation, and the roads that save a new event, a
// change, a change to a series (one occurrence, the following ones, all) and a
// move to another account's calendar. The form binds to it; questions, toasts
// and closing go through `Hooks`, so the whole save runs in tests without a
// screen.
class CreateEventWidgetState final : public ScheduleChoiceState {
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
  bool _transferWaitingForSync = false;
  // For a new event: the smart-date setting when the form opened, put back on
  // closing into the settings it came from (while they still exist).
  bool _smartParseAtOpen = true;
  QPointer<SettingsManager> _smartParseSettings;
  bool _dateExpanded = false;
  QString _location;
  QString _description;
  DateTime _startTime;
  DateTime _endTime;

  [[nodiscard]] const Inputs& inputs() const { return _inputs; }
  [[nodiscard]] bool isNewEvent() const { return !_inputs.event; }
  [[nodiscard]] EventManager& store() const { return *_inputs.eventManager; }
  // Input is ignored while a move runs or waits for sync.
  [[nodiscard]] bool isLocked() const { return _isMoving || _transferWaitingForSync; }
  // The banner above the form; empty when none.
  [[nodiscard]] QString bannerText() const;

  // The title field's text also goes through a new event's date recogniser,
  // except while an input method is still composing.
  void setTitleValue(const TitleFieldValue& value) override;

  // Runs the steps due after the first frame (the initial title).
  void afterFirstFrame();

  [[nodiscard]] EditorFormData exportFormData() const;
  void importFormData(const EditorFormData& data);

  // Switching all-day re-applies the default reminders of the new mode.
  void setAllDay(bool allDay);
  void toggleDateExpanded();
  void toggleSmartParse();

  [[nodiscard]] QString _formatScheduleRangeLabel() const;
  [[nodiscard]] bool supportsRecurrenceSkip(const QString& categoryId) const;
  void setCategory(const QString& categoryId);
  // The picker kinds the rows open.
  [[nodiscard]] bool reminderPickerIsFullDay() const { return _isAllDay; }

  // Validates and saves; `done(true)` once the event is on disk (or moved).
  void onSave(bool close, std::function<void(bool)> done = {});

 protected:
  [[nodiscard]] std::optional<DateTime> formStart() const override { return _startTime; }
  [[nodiscard]] std::optional<DateTime> formEnd() const override { return _endTime; }
  void setFormStart(const DateTime& start) override { _startTime = start; }
  void setFormEnd(const DateTime& end) override { _endTime = end; }
  [[nodiscard]] DateTime defaultEndFor(const DateTime& start) const override;
  [[nodiscard]] std::optional<QString> storedDefinition(const QString& zone) const override;
  [[nodiscard]] bool recurrenceEditable() const override;
  [[nodiscard]] LongSpanRepeat::ItemKind itemKind() const override { return LongSpanRepeat::ItemKind::event; }
  // The event form reads an all-day range's times in a new zone too.
  [[nodiscard]] bool zonesMoveAllDayTimes() const override { return true; }
  // The event's long-span rules read the range in its chosen zones, shown or not.
  [[nodiscard]] std::pair<QString, QString> spanZones() const override { return {_startTimezone, _endTimezone}; }
  [[nodiscard]] SpanState _spanState() const override;
  void rememberEditorChoices(SettingsManager& settings) const override;
  [[nodiscard]] std::optional<SpecialEventData> _specialDataForCurrentSelection(
      const std::optional<DateTime>& start = std::nullopt,
      const std::optional<DateTime>& end = std::nullopt) const override;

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
  // What the recogniser found: a start moves the dates (and the all-day
  // flag), a repeat with a start becomes the repeat rule.
  void _onSmartDateParsed(const ParsedSchedule& schedule);
  void _applyDefaultReminderForMode();
  void _loadLunarStateFromSpecialData(const std::optional<SpecialEventData>& data);
  [[nodiscard]] static bool isReadOnlyExternalCalendarCategory(Engine& engine, const std::optional<QString>& id);
  [[nodiscard]] bool zonesInUse() const { return _showTimezonePicker && !_isAllDay; }
  [[nodiscard]] Prepared prepareTimes() const;
  void rememberChoices();
  void _onCreateEvent(bool close, std::function<void(bool)> done);
  void _onUpdateEvent(bool close, std::function<void(bool)> done);
  [[nodiscard]] bool _hasEventTimeOrRuleChanges(const Prepared& p, const std::optional<SpecialEventData>& data) const;
  [[nodiscard]] std::optional<EventRecurrence> newRuleFor(const Prepared& p, const std::optional<SpecialEventData>& data);
  [[nodiscard]] bool _isOutlookCalendarCategory(const QString& id) const;
  [[nodiscard]] QString calendarLabel(const QString& id) const { return calendarLabel(engine(), id); }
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

  void closeRoute();

  Inputs _inputs;
  Hooks _hooks;
  bool _initialTitlePending = false;
  // The move in flight: started, of which event, for which owner, and a
  // notice that arrived while it still ran.
  bool _transferStarted = false;
  std::optional<QString> _transferSourceId;
  std::optional<QString> _transferOwner;
  std::optional<EventTransferNotice> _pendingTransferNotice;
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
