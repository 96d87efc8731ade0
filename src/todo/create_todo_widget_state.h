#pragma once

#include "calendar/event/calendar_item.h"
#include "calendar/event/todo_item.h"
#include "entry_editor/create_event_widget_state.h"
#include "entry_editor/schedule_choice_state.h"
#include "entry_editor/schedule_highlight_controller.h"
#include "picker/date_info.h"
#include "todo/todo_group.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class TodoManager;
struct CommonReminderDraft;
struct CommonReminderTemplate;

// The to-do editor without its screen: the form and what a new, a prefilled,
// a stored to-do or one occurrence of a series opens with, a time panel whose
// date may be absent (the rows' rules are the shared `ScheduleChoiceState`'s),
// its sub-tasks, the hand-over with the event tab of the creation sheet, and
// every road of saving (a new to-do, a plain change, a change of a series'
// texts only, one occurrence, this and the following ones, the whole series, a
// preview's series). The form binds to it; questions, toasts and closing go
// through `Hooks`.
class CreateTodoWidgetState final : public ScheduleChoiceState {
  Q_OBJECT

 public:
  static constexpr int timePanel = 0;
  static constexpr int subTaskPanel = 3;

  struct Inputs {
    // The main store or a temporary preview store.
    TodoManager* todoManager = nullptr;
    // The to-do to edit or copy (a stored one, an occurrence copy, a draft).
    std::shared_ptr<TodoItem> initTodo;
    std::optional<DateTime> initTime;
    std::optional<bool> initAllDay;
    std::optional<QString> initListId;
    std::optional<QStringList> initTags;
    std::optional<TodoPriority> initPriority;
    std::optional<QString> initialTitle;
    std::shared_ptr<CommonReminderDraft> initCommonReminderDraft;
    std::function<void(bool)> onCanSaveChanged;
    std::function<void()> onCommitted;
  };

  struct Hooks {
    std::function<void(const QString& message)> toast;
    // The scope question of a series ("编辑循环待办"); none: cancelled.
    std::function<void(std::function<void(std::optional<SeriesScope>)> answer)> askScope;
    // Closes the editor's route after a save that asked to close.
    std::function<void()> close;
  };

  CreateTodoWidgetState(Engine& engine, Inputs inputs, Hooks hooks = {}, QObject* parent = nullptr);
  ~CreateTodoWidgetState() override;

  // --- the form (the widget reads these and changes them through the operations) ---
  QSet<int> _expandedPanels;
  QString _todoListId = QStringLiteral("inbox");
  QStringList _todoTagIds;
  TodoPriority _todoPriority = TodoPriority::none;
  bool _todoHasTime = false;
  bool _isSplittingTask = false;
  bool _isEditing = false;
  QString _location;
  QString _description;
  std::optional<DateTime> _startTime;
  std::optional<DateTime> _endTime;
  // The sub-tasks; the last entry is the one the new-sub-task field types into.
  QList<ChecklistItem> _checklist;
  bool _star = false;

  [[nodiscard]] const Inputs& inputs() const { return _inputs; }
  [[nodiscard]] TodoManager& todos() const { return *_inputs.todoManager; }
  // Opened on a to-do (stored, occurrence, or a copy): the completion mark and the instant star.
  [[nodiscard]] bool openedOnTodo() const { return _inputs.initTodo != nullptr; }
  // Whether the shown to-do (or occurrence) is completed.
  [[nodiscard]] bool shownTodoCompleted() const;

  // --- title ---
  void setTitleValue(const TitleFieldValue& value) override;
  void _toggleSmartParse();
  void afterFirstFrame();

  // --- hand-over with the creation sheet's event tab ---
  [[nodiscard]] EditorFormData exportFormData() const;
  void importFormData(const EditorFormData& data);
  void resetForm();

  // --- dates (the toolbar and the time panel) ---
  [[nodiscard]] DateTime _defaultTodoEndForCurrentMode(const DateTime& start) const;
  void setAllDay(bool allDay);
  // The toolbar's date button: opens or closes the time panel; a form without
  // a date gets the default one first.
  void pressDateButton();
  // "清空日期".
  void clearDate();
  void _togglePanel(int panel);
  [[nodiscard]] QString _formatStartDateChipLabel(const DateTime& date) const;

  // --- priority, tags, star, list ---
  void setPriority(TodoPriority priority);
  void setTagIds(const QStringList& ids);
  void setListId(const QString& listId);
  // Flips the star; opened on a to-do it is stored at once on the to-do (or its master).
  void toggleStar();

  // --- sub-tasks and description ---
  [[nodiscard]] int subTaskRowCount() const;
  void setSubTaskText(int index, const QString& text);
  void commitSubTask(int index);
  // The new-sub-task field: typing writes its text into the trailing entry; Enter with
  // text keeps that entry as a sub-task and appends a new trailing one.
  void setNewSubTaskText(const QString& text);
  bool submitNewSubTask(const QString& text);
  // Only opened on a to-do that is not completed.
  [[nodiscard]] bool canToggleSubTasks() const;
  void toggleSubTask(int index);
  void deleteSubTask(int index);
  // A drop from `oldIndex` to the gap `newIndex` (counted before the removal).
  void moveSubTask(int oldIndex, int newIndex);
  // A split request started: the editor shows the assistant at work until its answer.
  void beginSplit();
  // The assistant's split answered; none or empty: failure.
  void applySplitResult(const std::optional<QList<ChecklistItem>>& steps);
  void setDescription(const QString& text);

  // --- common reminders ---
  void applyCommonReminderDraft(const CommonReminderDraft& draft);
  void _applyCommonReminderTemplate(const CommonReminderTemplate& tmpl);

  // --- saving ---
  // `done(true)` once the to-do is stored; a second save while one waits is refused.
  void onSave(bool close = true, std::function<void(bool)> done = {});

 protected:
  [[nodiscard]] std::optional<DateTime> formStart() const override { return _startTime; }
  [[nodiscard]] std::optional<DateTime> formEnd() const override { return _endTime; }
  void setFormStart(const DateTime& start) override { _startTime = start; }
  void setFormEnd(const DateTime& end) override { _endTime = end; }
  [[nodiscard]] DateTime defaultEndFor(const DateTime& start) const override {
    return _defaultTodoEndForCurrentMode(start);
  }
  [[nodiscard]] std::optional<QString> storedDefinition(const QString& zone) const override;
  [[nodiscard]] bool hasDate() const override { return _todoHasTime; }
  [[nodiscard]] LongSpanRepeat::ItemKind itemKind() const override { return LongSpanRepeat::ItemKind::todo; }
  [[nodiscard]] bool dropsDailyChoiceWithoutFirstDay() const override { return true; }
  // Only an open-ended daily rule keeps the follow-up; a counted one already says how long.
  [[nodiscard]] bool remembersShrunkSpan(const EventRecurrence& rule) const override {
    return !rule.count() && !rule.until();
  }
  [[nodiscard]] bool dailyRepeatClearsRepeatEndLeap() const override { return true; }
  [[nodiscard]] bool spanHintReadsZonesInEffect() const override { return true; }
  void rememberEditorChoices(SettingsManager& settings) const override;
  [[nodiscard]] std::optional<SpecialEventData> _specialDataForCurrentSelection(
      const std::optional<DateTime>& start = std::nullopt,
      const std::optional<DateTime>& end = std::nullopt) const override;

 private:
  // The form's schedule as it is stored.
  struct Schedule {
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    QString startZone;
    QString endZone;
    std::optional<QString> startDefinition;
    std::optional<QString> endDefinition;
    bool endBeforeStart = false;
  };
  void initNew();
  void initExisting();
  [[nodiscard]] bool _isSeriesInstance() const;
  void _onSmartDateParsed(const ParsedSchedule& schedule);
  [[nodiscard]] DateTime _nextWholeHour() const;
  [[nodiscard]] static DateTime _normalizeTimedDateTime(const DateTime& value);
  [[nodiscard]] static DateTime _defaultAllDayTodoEnd(const DateTime& value);
  [[nodiscard]] QString _formatCompactLunarDateLabel() const;
  void _loadLunarStateFromSpecialData(const std::optional<SpecialEventData>& data);
  void _applyDefaultReminderForMode(bool onlyIfEmpty = false);
  // Makes the list end with one empty entry for typing.
  void ensureTrailingSubTask();
  void _loadCommonReminderDraft(const CommonReminderDraft& draft);
  [[nodiscard]] TodoPtr _resolveSeriesMasterTodo() const;
  [[nodiscard]] TodoPtr _resolveMetaUpdateTarget() const;
  [[nodiscard]] Schedule buildSchedule() const;
  [[nodiscard]] std::optional<EventRecurrence> ruleFor(const Schedule& s, const std::optional<SpecialEventData>& data);
  [[nodiscard]] QList<ChecklistItem> savedChecklist(bool stampCreation) const;
  void rememberChoices();
  [[nodiscard]] bool _hasTimeRelatedChanges(const Schedule& s, const std::optional<SpecialEventData>& data) const;
  void applyForm(TodoItem& t, const Schedule& s, const std::optional<EventRecurrence>& rule,
                 const std::optional<SpecialEventData>& data, const QString& title) const;
  void applyMeta(TodoItem& t, const QString& title) const;
  void _onCreateTodo(bool close, std::function<void(bool)> done);
  void _onUpdateTodo(bool close, std::function<void(bool)> done);
  void saveSingle(const TodoItem& master, const DateTime& occurrence, const Schedule& s,
                  const std::optional<SpecialEventData>& data, const QString& title, std::function<void(bool)> done);
  void saveFollowing(const TodoItem& master, const DateTime& occurrence, const Schedule& s,
                     const std::optional<EventRecurrence>& rule, const std::optional<SpecialEventData>& data,
                     const QString& title, std::function<void(bool)> done);
  void saveWholeSeries(const TodoItem& master, bool isOccurrence, const Schedule& s,
                       const std::optional<EventRecurrence>& rule, const std::optional<SpecialEventData>& data,
                       const QString& title, std::function<void(bool)> done);
  void storeMeta(const std::function<void(TodoItem&)>& change);

  Inputs _inputs;
  Hooks _hooks;
  // The recognition switch as the settings had it when the editor opened.
  bool _smartParseEnabledAtOpen = true;
  bool _initialTitlePending = false;
  bool _saving = false;
};

// The rule an editor opened on the to-do starts with: its own, else its
// series master's for an occurrence.
[[nodiscard]] std::optional<EventRecurrence> resolveTodoEditorInitialRecurrence(const TodoManager& todos,
                                                                                const TodoItem& todo);
