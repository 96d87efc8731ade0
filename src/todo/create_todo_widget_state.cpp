#include "todo/create_todo_widget_state.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "picker/calendar/recurrence_skip.h"
#include "common/single_line_title.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/common_reminder/common_reminder_templates.h"
#include "todo/todo_completion_sound.h"
#include "todo/todo_form_defaults.h"
#include "todo/todo_manager.h"
#include "utils/log.h"
#include "time/utils_labels.h"
#include "time/utils_wall_clock.h"

#include <QPointer>

namespace todoform {

DateTime dateOnly(const DateTime& v) { return DateTime::local(v.year(), v.month(), v.day()); }

DateTime toTheSecond(const DateTime& v) {
  return DateTime::local(v.year(), v.month(), v.day(), v.hour(), v.minute(), v.second());
}

QString ruleText(const std::optional<EventRecurrence>& rule) {
  return rule ? QString::fromStdString(rule->toJson().dump()) : QString();
}

QString specialText(const std::optional<SpecialEventData>& data) {
  return data ? QString::fromStdString(data->toJson().dump()) : QString();
}

QSet<QString> reminderTexts(const QList<EventReminder>& list) {
  QSet<QString> out;
  for (const EventReminder& r : list) out.insert(QString::fromStdString(r.toJson().dump()));
  return out;
}

// Same presence, same day and, for a timed form, same hour and minute.
bool sameMoment(const std::optional<DateTime>& a, const std::optional<DateTime>& b, bool timed) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (!a->isSameDate(*b)) return false;
  return !timed || (a->hour() == b->hour() && a->minute() == b->minute());
}

}  // namespace todoform

using namespace todoform;

std::optional<EventRecurrence> resolveTodoEditorInitialRecurrence(const TodoManager& todos, const TodoItem& todo) {
  if (todo.recurrence) return *todo.recurrence;
  const auto series = TodoManager::parseSeriesInstance(todos, todo);
  if (series.isInstance && series.master && series.master->recurrence) return *series.master->recurrence;
  return std::nullopt;
}

// --- opening ---

CreateTodoWidgetState::CreateTodoWidgetState(Engine& engine, Inputs inputs, Hooks hooks, QObject* parent)
    : ScheduleChoiceState(engine, hooks.toast, parent), _inputs(std::move(inputs)), _hooks(std::move(hooks)) {
  Q_ASSERT(_inputs.todoManager);
  _categoryId = QStringLiteral("default_category_todo");
  auto& settings = engine.get<SettingsManager>();
  const bool recognising = !_inputs.initTodo || _inputs.initTodo->title.isEmpty();
  _smartParseEnabledAtOpen = settings.get(Setting::aiSmartDateParseEnabled);
  if (!_inputs.initTodo) _smartParseEnabled = _smartParseEnabledAtOpen;
  if (recognising)
    _titleController = new ScheduleHighlightController(
        engine,
        [this](const QString&, const ParsedSchedule& schedule, const QList<HighlightToken>&) {
          _onSmartDateParsed(schedule);
        },
        QString(), this);
  if (_inputs.initTodo)
    initExisting();
  else
    initNew();
  titleText = _title;
  ensureTrailingSubTask();
  if (_checklist.size() > 1) _expandedPanels.insert(subTaskPanel);
  if (!_inputs.initTodo && _inputs.initCommonReminderDraft) _loadCommonReminderDraft(*_inputs.initCommonReminderDraft);
  _initialTitlePending = !_inputs.initTodo && _inputs.initialTitle && !_inputs.initialTitle->trimmed().isEmpty();
}

// The recognition switch was this editor's while it was open: the setting goes back.
CreateTodoWidgetState::~CreateTodoWidgetState() {
  if (auto* settings = engine().find<SettingsManager>();
      settings && settings->get(Setting::aiSmartDateParseEnabled) != _smartParseEnabledAtOpen)
    settings->set(Setting::aiSmartDateParseEnabled, _smartParseEnabledAtOpen);
}

void CreateTodoWidgetState::initNew() {
  auto& settings = engine().get<SettingsManager>();
  _todoHasTime = _inputs.initTime.has_value() || _inputs.initAllDay.has_value();
  _isAllDay = _inputs.initAllDay.value_or(_todoHasTime ? settings.resolveFormAllDay() : false);
  _todoListId = _inputs.initListId.value_or(settings.resolveFormListId());
  _todoTagIds = resolveFormTags(settings, _inputs.initTags.value_or(QStringList{}));
  _todoPriority = _inputs.initPriority.value_or(TodoPriority(std::clamp(settings.resolveFormPriority(), 0, 3)));
  _startTimezone = localTimezone();
  _endTimezone = localTimezone();
  const DateTime start = _inputs.initTime.value_or(_nextWholeHour());
  if (_isAllDay) {
    _startTime = dateOnly(start);
    _endTime = _defaultAllDayTodoEnd(*_startTime);
  } else {
    _startTime = _normalizeTimedDateTime(start);
    _endTime = _startTime;
  }
  _applyDefaultReminderForMode();
}

void CreateTodoWidgetState::initExisting() {
  const TodoItem& t = *_inputs.initTodo;
  _isEditing = todos().getTodoById(t.id) != nullptr;
  _todoListId = _inputs.initListId.value_or(t.listId.isEmpty() ? QStringLiteral("inbox") : t.listId);
  _todoPriority = _inputs.initPriority.value_or(t.priority);
  _todoTagIds = t.tagIds;
  _title = SingleLineTitle::normalize(t.title);
  _location = t.location.value_or(QString());
  _description = t.description.value_or(QString());
  _star = t.star;
  // A to-do with a start has a date, with or without an end: the end then
  // stands at the start (a to-do from the quick bar has no end).
  _todoHasTime = t.start.has_value();
  _showTimezonePicker = !isEmptyZone(t.startTimezone) || !isEmptyZone(t.endTimezone);
  _checklist = t.checklist;
  _isAllDay = t.allDay;
  _categoryId = t.categoryId;
  _startTimezone = isEmptyZone(t.startTimezone) ? localTimezone() : *t.startTimezone;
  _endTimezone = isEmptyZone(t.endTimezone) ? _startTimezone : *t.endTimezone;
  if (t.start) {
    const DateTime end = t.end.value_or(*t.start);
    if (_isAllDay) {
      _startTime = Utils::normalizeAllDayDate(*t.start, _startTimezone);
      _endTime = Utils::normalizeAllDayDate(end, _endTimezone.isEmpty() ? _startTimezone : _endTimezone);
    } else {
      _startTime = Utils::toTimezoneWallClock(*t.start, _startTimezone, zoneText(t.timezoneDefinitionFor(_startTimezone)));
      _endTime = Utils::toTimezoneWallClock(end, _endTimezone, zoneText(t.timezoneDefinitionFor(_endTimezone)));
    }
  }
  _recurrence = resolveTodoEditorInitialRecurrence(todos(), t);
  _initialRecurrence = _recurrence;
  _reminders = t.reminders.value_or(QList<EventReminder>{});
  _loadLunarStateFromSpecialData(t.specialData);
}

void CreateTodoWidgetState::afterFirstFrame() {
  if (!_inputs.initTodo && _inputs.initCommonReminderDraft && _inputs.onCanSaveChanged) _inputs.onCanSaveChanged(true);
  if (!_initialTitlePending) return;
  _initialTitlePending = false;
  _title = SingleLineTitle::normalize(*_inputs.initialTitle);
  titleText = _title;
  if (_titleController) _titleController->setText(titleText);
  Q_EMIT changed();
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(!_title.trimmed().isEmpty());
}

bool CreateTodoWidgetState::_isSeriesInstance() const {
  return _inputs.initTodo && _inputs.initTodo->isSeriesInstance();
}

bool CreateTodoWidgetState::shownTodoCompleted() const {
  if (!_inputs.initTodo) return false;
  if (const TodoPtr fresh = todos().getTodoById(_inputs.initTodo->id)) return fresh->isCompletedInstance();
  return _inputs.initTodo->isCompletedInstance();
}

// --- title ---

void CreateTodoWidgetState::setTitleValue(const TitleFieldValue& value) {
  titleText = SingleLineTitle::normalize(value.text);
  _title = titleText;
  if (_titleController) _titleController->setValue(value);
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(canSave());
  Q_EMIT changed();
}

void CreateTodoWidgetState::_onSmartDateParsed(const ParsedSchedule& schedule) {
  if (!schedule.start && !schedule.recurrence) return;
  _dailyRepeatSpanState.reset();
  if (schedule.start) {
    clearLunarSelection();
    _todoHasTime = true;
    _isAllDay = schedule.allDay;
    _startTime = _isAllDay ? dateOnly(*schedule.start) : _normalizeTimedDateTime(*schedule.start);
    _endTime = schedule.end ? *schedule.end : _defaultTodoEndForCurrentMode(*_startTime);
    _expandedPanels.insert(timePanel);
    if (_reminders.isEmpty()) _applyDefaultReminderForMode(true);
    // A repeat counts only together with a start.
    if (schedule.recurrence)
      if (auto rule = convertParsedRecurrence(*schedule.recurrence, *schedule.start)) _recurrence = rule;
  }
  Q_EMIT changed();
}

void CreateTodoWidgetState::_toggleSmartParse() {
  // The setting follows in memory while the editor is open; closing puts back its opening value.
  _smartParseEnabled = !_smartParseEnabled;
  engine().get<SettingsManager>().set(Setting::aiSmartDateParseEnabled, _smartParseEnabled);
  if (_titleController) _titleController->invalidateAndReparse();
  Q_EMIT changed();
}

// --- hand-over ---

EditorFormData CreateTodoWidgetState::exportFormData() const {
  EditorFormData d;
  d.formType = QStringLiteral("todo");
  d.title = SingleLineTitle::normalize(titleText);
  d.location = _location;
  d.description = _description;
  if (!_todoHasTime || !_startTime) return d;
  d.hasDates = true;
  d.startTime = _startTime;
  d.endTime = _endTime;
  d.isAllDay = _isAllDay;
  d.recurrence = _recurrence;
  d.reminders = _reminders;
  d.startTimezone = _startTimezone;
  d.endTimezone = _endTimezone;
  d.showTimezonePicker = _showTimezonePicker;
  d.isLunarDate = _isLunarDate;
  d.startLeapMonth = _startLeapMonth;
  d.endLeapMonth = _endLeapMonth;
  d.repeatEndLeapMonth = _repeatEndLeapMonth;
  d.lunarYear = _lunarYear;
  d.lunarMonth = _lunarMonth;
  d.lunarDay = _lunarDay;
  return d;
}

void CreateTodoWidgetState::importFormData(const EditorFormData& d) {
  _dailyRepeatSpanState.reset();
  const QString title = SingleLineTitle::normalize(d.title);
  if (!title.isEmpty()) {
    _title = title;
    titleText = title;
    if (_titleController) _titleController->setTextWithoutParsing(title, int(title.size()), int(title.size()));
  }
  if (d.hasDates) {
    const bool allDay = d.isAllDay.value_or(_isAllDay);
    if (d.startTime) {
      if (allDay) {
        _startTime = dateOnly(*d.startTime);
        _endTime = d.endTime ? *d.endTime : _defaultAllDayTodoEnd(*_startTime);
      } else {
        _startTime = _normalizeTimedDateTime(*d.startTime);
        // An event's default hour does not carry over; any other length does.
        const bool fromEvent = d.formType == QLatin1String("event");
        const bool collapse = !d.endTime || (fromEvent && *d.endTime == d.startTime->addHours(1)) ||
                              (!fromEvent && *d.endTime == *d.startTime);
        _endTime = _normalizeTimedDateTime(collapse ? *d.startTime : *d.endTime);
      }
      _todoHasTime = true;
      _expandedPanels.insert(timePanel);
    }
    _isAllDay = allDay;
    _recurrence = d.recurrence;
    if (d.reminders) _reminders = *d.reminders;
    _startTimezone = d.startTimezone.value_or(localTimezone());
    _endTimezone = d.endTimezone.value_or(_startTimezone);
    if (d.showTimezonePicker) _showTimezonePicker = *d.showTimezonePicker;
    _isLunarDate = d.isLunarDate.value_or(false);
    _startLeapMonth = d.startLeapMonth.value_or(false);
    _endLeapMonth = d.endLeapMonth.value_or(false);
    _repeatEndLeapMonth = d.repeatEndLeapMonth.value_or(false);
    _lunarYear = d.lunarYear;
    _lunarMonth = d.lunarMonth;
    _lunarDay = d.lunarDay;
    if (_isLunarDate)
      _ensureStartLunarDefinition();
    else
      clearLunarSelection();
  }
  if (!d.location.isEmpty()) _location = d.location;
  if (!d.description.isEmpty()) _description = d.description;
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(canSave());
  Q_EMIT changed();
}

void CreateTodoWidgetState::resetForm() {
  titleText.clear();
  if (_titleController) _titleController->setTextWithoutParsing(QString(), 0, 0);
  _checklist.clear();
  ensureTrailingSubTask();
  _star = _todoHasTime = _isAllDay = _showTimezonePicker = false;
  _startTime = _nextWholeHour();
  _endTime = _normalizeTimedDateTime(*_startTime);
  _startTimezone = _endTimezone = localTimezone();
  clearLunarSelection();
  _recurrence.reset();
  _dailyRepeatSpanState.reset();
  _reminders.clear();
  _expandedPanels.clear();
  _categoryId = QStringLiteral("default_category_todo");
  _title.clear();
  _location.clear();
  _description.clear();
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(false);
  Q_EMIT changed();
}

// --- dates ---

DateTime CreateTodoWidgetState::_nextWholeHour() const {
  const DateTime now = DateTime::now(engine().clock());
  return DateTime::local(now.year(), now.month(), now.day(), now.hour()).addHours(1);
}

DateTime CreateTodoWidgetState::_normalizeTimedDateTime(const DateTime& v) {
  return DateTime::local(v.year(), v.month(), v.day(), v.hour(), v.minute());
}

DateTime CreateTodoWidgetState::_defaultAllDayTodoEnd(const DateTime& v) { return dateOnly(v).withTime(23, 59); }

DateTime CreateTodoWidgetState::_defaultTodoEndForCurrentMode(const DateTime& start) const {
  return _isAllDay ? _defaultAllDayTodoEnd(start) : _normalizeTimedDateTime(start);
}

std::optional<QString> CreateTodoWidgetState::storedDefinition(const QString& zone) const {
  if (!_inputs.initTodo || zone.isEmpty()) return std::nullopt;
  return _inputs.initTodo->timezoneDefinitionFor(zone);
}

void CreateTodoWidgetState::_loadLunarStateFromSpecialData(const std::optional<SpecialEventData>& data) {
  if (!_todoHasTime || !_startTime || !data || !data->isLunar) return clearLunarSelection();
  const DateInfo lunar = _lunarDateInfoFromSolar(*_startTime);
  _isLunarDate = true;
  _startLeapMonth = data->isLeapMonth;
  _endLeapMonth = data->endLeapMonth;
  _repeatEndLeapMonth = data->repeatEndLeapMonth;
  _lunarYear = data->originYear >= 1 ? data->originYear : lunar.year;
  _lunarMonth = data->lunarMonth.value_or(lunar.month);
  _lunarDay = data->lunarDay.value_or(lunar.day);
}

void CreateTodoWidgetState::setAllDay(bool allDay) {
  _isAllDay = allDay;
  if (_startTime) {
    if (allDay) {
      _endTime = _defaultAllDayTodoEnd(*_startTime);
    } else {
      const int next = DateTime::now(engine().clock()).hour() + 1;
      _startTime = dateOnly(*_startTime).withTime(next > 23 ? 9 : next);
      _endTime = _startTime;
    }
  }
  _applyDefaultReminderForMode();
  Q_EMIT changed();
}

void CreateTodoWidgetState::pressDateButton() {
  if (!_todoHasTime) {
    _todoHasTime = true;
    _isAllDay = engine().get<SettingsManager>().resolveFormAllDay();
    const DateTime start =
        _inputs.initTime ? _normalizeTimedDateTime(*_inputs.initTime) : _startTime.value_or(_nextWholeHour());
    if (_isAllDay) {
      _startTime = dateOnly(start);
      _endTime = _defaultAllDayTodoEnd(start);
    } else {
      _startTime = _normalizeTimedDateTime(start);
      _endTime = _startTime;
    }
    if (_reminders.isEmpty()) _applyDefaultReminderForMode(true);
  }
  _togglePanel(timePanel);
}

void CreateTodoWidgetState::clearDate() {
  _todoHasTime = false;
  _startTime.reset();
  _endTime.reset();
  _recurrence.reset();
  _dailyRepeatSpanState.reset();
  _isAllDay = _showTimezonePicker = false;
  _startTimezone = _endTimezone = localTimezone();
  _reminders.clear();
  clearLunarSelection();
  _togglePanel(timePanel);
}

void CreateTodoWidgetState::_togglePanel(int panel) {
  if (_expandedPanels.contains(panel))
    _expandedPanels.remove(panel);
  else
    _expandedPanels.insert(panel);
  if (panel == subTaskPanel) ensureTrailingSubTask();
  Q_EMIT changed();
}

QString CreateTodoWidgetState::_formatCompactLunarDateLabel() const {
  const DateInfo info = _startDateInfo();
  return QStringLiteral("农历") + (info.isLeapMonth ? QStringLiteral("闰") : QString()) +
         CalendarManager::getLunarMonthInChinese(info.month) + CalendarManager::getLunarDayInChinese(info.day);
}

QString CreateTodoWidgetState::_formatStartDateChipLabel(const DateTime& date) const {
  QString text = _isLunarDate ? _formatCompactLunarDateLabel() : Utils::formatSmartDateLabel(engine(), date);
  if (!_isAllDay) text += u' ' + Utils::formatTimePart(date);
  return text;
}

std::optional<SpecialEventData> CreateTodoWidgetState::_specialDataForCurrentSelection(
    const std::optional<DateTime>& start, const std::optional<DateTime>& end) const {
  const std::optional<DateTime> s = start ? start : _startTime;
  if (!_todoHasTime || !_isLunarDate || !s) return std::nullopt;
  const DateInfo si = _startDateInfoFor(*s);
  const std::optional<DateTime> e = end ? end : _endTime;
  const DateInfo ei = e ? _endDateInfoFor(*e) : _endDateInfo();
  SpecialEventData data(SpecialEventType::none);
  data.isLunar = true;
  data.isLeapMonth = si.isLeapMonth;
  data.originYear = si.year;
  data.lunarMonth = si.month;
  data.lunarDay = si.day;
  data.endLeapMonth = ei.isLeapMonth;
  data.repeatEndLeapMonth = _repeatEndLeapMonth;
  return data;
}

// --- repeat, span hint, reminders ---

void CreateTodoWidgetState::_applyDefaultReminderForMode(bool onlyIfEmpty) {
  if (onlyIfEmpty && !_reminders.isEmpty()) return;
  const QList<EventReminder> previous = _reminders;
  _reminders.clear();
  auto& settings = engine().get<SettingsManager>();
  QList<EventReminder> fresh;
  if (_todoHasTime) {
    if (_isAllDay) {
      if (auto r = resolveAllDayReminder(settings)) fresh << *r;
    } else {
      const std::optional<qint64> minutes = settings.resolveFormReminderMinutes();
      const qint64 m = minutes.value_or(10);
      if (m >= 0)
        fresh << EventReminder(ReminderTrigger::relative(std::chrono::minutes(m), ReminderTriggerType::beforeStart),
                               ReminderAction::notification);
    }
  }
  Json incoming = Json::array();
  for (const EventReminder& r : fresh) {
    Json j = Json::object();
    j["trigger"] = r.trigger.toJson();
    j["action"] = int(r.action);
    incoming.push_back(j);
  }
  try {
    _reminders = EventReminder::mergeUpdate(previous, incoming).value_or(QList<EventReminder>{});
  } catch (const ReminderFormatError&) {
    _reminders = fresh;
  }
}

// --- priority, tags, star, list ---

void CreateTodoWidgetState::setPriority(TodoPriority priority) {
  _todoPriority = priority;
  Q_EMIT changed();
}

void CreateTodoWidgetState::setTagIds(const QStringList& ids) {
  _todoTagIds = ids;
  Q_EMIT changed();
}

void CreateTodoWidgetState::setListId(const QString& listId) {
  _todoListId = listId;
  Q_EMIT changed();
}

TodoPtr CreateTodoWidgetState::_resolveSeriesMasterTodo() const {
  if (!_inputs.initTodo) return nullptr;
  const auto series = TodoManager::parseSeriesInstance(todos(), *_inputs.initTodo);
  if (series.master) return series.master;
  const QString id = _inputs.initTodo->id;
  const int cut = id.indexOf(QLatin1String("__"));
  return todos().getTodoById(cut < 0 ? id : id.left(cut));
}

TodoPtr CreateTodoWidgetState::_resolveMetaUpdateTarget() const {
  if (!_inputs.initTodo) return nullptr;
  if (_isSeriesInstance()) return _resolveSeriesMasterTodo();
  return todos().getTodoById(_inputs.initTodo->id);
}

// Stores a change of the target's own fields at once, read fresh from the
// store so that nothing the editor holds overwrites later changes.
void CreateTodoWidgetState::storeMeta(const std::function<void(TodoItem&)>& change) {
  const TodoPtr target = _resolveMetaUpdateTarget();
  if (!target) {
    if (_isSeriesInstance()) toast(QStringLiteral("未找到循环待办主任务，无法更新"));
    return;
  }
  TodoItem fresh = *target;
  change(fresh);
  TodoManager& store = todos();
  store.updateTodo(fresh, [&store](const QString&) { store.refresh(); });
}

void CreateTodoWidgetState::toggleStar() {
  _star = !_star;
  if (openedOnTodo()) storeMeta([star = _star](TodoItem& t) { t.star = star; });
  Q_EMIT changed();
}

// --- sub-tasks ---

void CreateTodoWidgetState::ensureTrailingSubTask() {
  if (_checklist.isEmpty() || !_checklist.last().content.trimmed().isEmpty()) _checklist << ChecklistItem{};
}

int CreateTodoWidgetState::subTaskRowCount() const { return std::max<int>(0, int(_checklist.size()) - 1); }

void CreateTodoWidgetState::setSubTaskText(int index, const QString& text) {
  if (index < 0 || index >= _checklist.size()) return;
  _checklist[index].content = text;
}

void CreateTodoWidgetState::commitSubTask(int index) {
  if (index < 0 || index >= _checklist.size()) return;
  const QString trimmed = _checklist[index].content.trimmed();
  if (trimmed.isEmpty()) return;
  _checklist[index].content = trimmed;
  Q_EMIT changed();
}

void CreateTodoWidgetState::setNewSubTaskText(const QString& text) {
  // The trailing entry is the new-sub-task field's own: typing only rewrites it.
  if (_checklist.isEmpty()) _checklist << ChecklistItem{};
  _checklist.last().content = text;
}

bool CreateTodoWidgetState::submitNewSubTask(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  if (_checklist.isEmpty()) _checklist << ChecklistItem{};
  _checklist.last().content = trimmed;
  _checklist.last().createdAt = DateTime::now(engine().clock());
  _checklist << ChecklistItem{};
  Q_EMIT changed();
  return true;
}

bool CreateTodoWidgetState::canToggleSubTasks() const { return openedOnTodo() && !shownTodoCompleted(); }

void CreateTodoWidgetState::toggleSubTask(int index) {
  if (!canToggleSubTasks() || index < 0 || index >= subTaskRowCount()) return;
  ChecklistItem& item = _checklist[index];
  item.isCompleted = !item.isCompleted;
  if (item.isCompleted) {
    item.completedAt = DateTime::now(engine().clock());
    engine().get<TodoCompletionSound>().play();
  } else {
    item.completedAt.reset();
  }
  Q_EMIT changed();
}

void CreateTodoWidgetState::deleteSubTask(int index) {
  if (index < 0 || index >= subTaskRowCount()) return;
  _checklist.removeAt(index);
  if (_isEditing && openedOnTodo()) {
    const QList<ChecklistItem> remaining = savedChecklist(false);
    storeMeta([remaining](TodoItem& t) { t.checklist = remaining; });
  }
  Q_EMIT changed();
}

void CreateTodoWidgetState::moveSubTask(int oldIndex, int newIndex) {
  const int rows = subTaskRowCount();
  if (oldIndex < 0 || oldIndex >= rows) return;
  if (newIndex > oldIndex) --newIndex;
  newIndex = std::clamp(newIndex, 0, rows - 1);
  if (newIndex == oldIndex) return;
  _checklist.move(oldIndex, newIndex);
  Q_EMIT changed();
}

void CreateTodoWidgetState::beginSplit() {
  _isSplittingTask = true;
  Q_EMIT changed();
}

void CreateTodoWidgetState::applySplitResult(const std::optional<QList<ChecklistItem>>& steps) {
  _isSplittingTask = false;
  if (!steps || steps->isEmpty()) {
    toast(QStringLiteral("分解失败，请完善标题或稍后重试"));
    Q_EMIT changed();
    return;
  }
  _checklist = *steps;
  ensureTrailingSubTask();
  _expandedPanels.insert(subTaskPanel);
  Q_EMIT changed();
}

void CreateTodoWidgetState::setDescription(const QString& text) {
  _description = text;
  Q_EMIT changed();
}

// The sub-tasks that reach the store: blank ones dropped; what a sub-task
// already had (creation and completion times) is kept.
QList<ChecklistItem> CreateTodoWidgetState::savedChecklist(bool stampCreation) const {
  QList<ChecklistItem> out;
  const DateTime now = DateTime::now(engine().clock());
  for (const ChecklistItem& item : _checklist) {
    if (item.content.trimmed().isEmpty()) continue;
    ChecklistItem kept = item;
    kept.content = item.content.trimmed();
    if (!kept.isCompleted) kept.completedAt.reset();
    if (stampCreation && !kept.createdAt) kept.createdAt = now;
    out << kept;
  }
  return out;
}

// --- common reminders ---

void CreateTodoWidgetState::_loadCommonReminderDraft(const CommonReminderDraft& draft) {
  _title = SingleLineTitle::normalize(draft.title);
  titleText = _title;
  if (_titleController) _titleController->setTextWithoutParsing(_title, int(_title.size()), int(_title.size()));
  _todoHasTime = true;
  _isAllDay = true;
  _showTimezonePicker = false;
  _startTime = dateOnly(draft.firstDate);
  _endTime = _defaultAllDayTodoEnd(*_startTime);
  _startTimezone = _endTimezone = localTimezone();
  _recurrence = draft.recurrence;
  _dailyRepeatSpanState.reset();
  _reminders = draft.reminders;
  clearLunarSelection();
  _expandedPanels.insert(timePanel);
}

void CreateTodoWidgetState::applyCommonReminderDraft(const CommonReminderDraft& draft) {
  _loadCommonReminderDraft(draft);
  Q_EMIT changed();
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(true);
}

void CreateTodoWidgetState::_applyCommonReminderTemplate(const CommonReminderTemplate& tmpl) {
  const DateTime now = DateTime::now(engine().clock());
  applyCommonReminderDraft(CommonReminderTemplates::buildSuggestedDraft(_startTime.value_or(now), tmpl, now));
}

// --- saving ---

void CreateTodoWidgetState::rememberChoices() {
  auto& settings = engine().get<SettingsManager>();
  if (!_reminders.isEmpty()) {
    _rememberReminder(_reminders.first().trigger);
  } else if (_todoHasTime) {
    if (_isAllDay)
      settings.set(Setting::lastReminderMinutesFullDay, -1);
    else
      settings.set(Setting::lastReminderMinutesNormal, -1);
  }
  settings.set(Setting::lastAllDaySelection, _isAllDay);
  settings.set(Setting::lastTodoHasTime, _todoHasTime);
  if (!_isEditing) {
    settings.set(Setting::lastTodoPriority, int(_todoPriority));
    settings.set(Setting::lastTodoTagIds, _todoTagIds);
    settings.set(Setting::lastTodoListId, _todoListId);
  }
}

void CreateTodoWidgetState::rememberEditorChoices(SettingsManager& settings) const {
  settings.set(Setting::lastTodoHasTime, _todoHasTime);
}

CreateTodoWidgetState::Schedule CreateTodoWidgetState::buildSchedule() const {
  Schedule s;
  if (!_todoHasTime || !_startTime) return s;
  const DateTime formEnd = _endTime.value_or(*_startTime);
  if (_isAllDay) {
    s.start = Utils::normalizeAllDayDate(dateOnly(*_startTime), QString());
    s.end = Utils::normalizeAllDayDate(dateOnly(formEnd), QString());
    s.endBeforeStart = s.end->isBefore(*s.start);
    return s;
  }
  if (_showTimezonePicker) {
    s.startZone = _startTimezone.isEmpty() ? localTimezone() : _startTimezone;
    s.endZone = _endTimezone.isEmpty() ? localTimezone() : _endTimezone;
  }
  const QString placeStart = s.startZone.isEmpty() ? localTimezone() : s.startZone;
  const QString placeEnd = s.endZone.isEmpty() ? placeStart : s.endZone;
  s.startDefinition = storedDefinition(s.startZone);
  s.endDefinition = storedDefinition(s.endZone);
  const DateTime startInstant =
      Utils::toUtcWithTimezone(toTheSecond(*_startTime), placeStart, zoneText(storedDefinition(placeStart)));
  const DateTime endInstant = Utils::toUtcWithTimezone(toTheSecond(formEnd), placeEnd, zoneText(storedDefinition(placeEnd)));
  s.start = Utils::toTimezoneWallClock(startInstant, placeStart, zoneText(storedDefinition(placeStart)));
  s.end = Utils::toTimezoneWallClock(endInstant, placeEnd, zoneText(storedDefinition(placeEnd)));
  s.endBeforeStart = endInstant.isBefore(startInstant);
  return s;
}

std::optional<EventRecurrence> CreateTodoWidgetState::ruleFor(const Schedule& s,
                                                              const std::optional<SpecialEventData>& data) {
  _recurrence = normalizeRecurrenceSkip(_recurrence, _startTime, legalWorkdayLookup(engine()));
  if (!_recurrence || !s.start) return _recurrence;
  return normalizeRecurrenceForStartWithSpecialData(*_recurrence, *s.start, data);
}

bool CreateTodoWidgetState::_hasTimeRelatedChanges(const Schedule& s, const std::optional<SpecialEventData>& data) const {
  const TodoItem& t = *_inputs.initTodo;
  const bool timed = !_isAllDay;
  if (!sameMoment(t.start, s.start, timed)) return true;
  // A stored to-do without an end opens with its end at its start.
  if (!sameMoment(t.end ? t.end : t.start, s.end, timed)) return true;
  if (t.allDay != _isAllDay) return true;
  if (zoneText(t.startTimezone) != s.startZone) return true;
  // An end without a zone of its own is in the start's.
  const QString storedEndZone = isEmptyZone(t.endTimezone) ? zoneText(t.startTimezone) : *t.endTimezone;
  if (storedEndZone != (s.endZone.isEmpty() ? s.startZone : s.endZone)) return true;
  if (ruleText(_recurrence) != ruleText(_initialRecurrence)) return true;
  const QSet<QString> stored = reminderTexts(t.reminders.value_or(QList<EventReminder>{}));
  const QSet<QString> form = reminderTexts(_reminders);
  if (stored.size() != form.size() || !stored.contains(form)) return true;
  return specialText(data) != specialText(t.specialData);
}

void CreateTodoWidgetState::applyMeta(TodoItem& t, const QString& title) const {
  t.categoryId = _categoryId;
  t.title = title;
  t.location = _location.trimmed();
  t.description = _description.trimmed();
  t.listId = _todoListId;
  t.priority = _todoPriority;
  t.tagIds = _todoTagIds;
  t.star = _star;
  t.checklist = savedChecklist(false);
}

void CreateTodoWidgetState::applyForm(TodoItem& t, const Schedule& s, const std::optional<EventRecurrence>& rule,
                                      const std::optional<SpecialEventData>& data, const QString& title) const {
  applyMeta(t, title);
  t.start = s.start;
  t.startTimezone = s.startZone;
  t.startTimezoneDefinition = s.startDefinition;
  t.end = s.end;
  t.endTimezone = s.endZone;
  t.endTimezoneDefinition = s.endDefinition;
  t.allDay = _todoHasTime && _isAllDay;
  t.recurrence = rule;
  t.reminders = _todoHasTime ? _reminders : QList<EventReminder>{};
  t.specialData = data;
}

void CreateTodoWidgetState::onSave(bool close, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  // One save at a time: a second Enter while the store answers makes no second to-do.
  if (_saving) return finish(false);
  if (!canSave()) {
    toast(QStringLiteral("请输入待办任务标题"));
    return finish(false);
  }
  rememberChoices();
  _saving = true;
  QPointer<CreateTodoWidgetState> self(this);
  auto completed = [self, finish](bool ok) {
    if (self) self->_saving = false;
    finish(ok);
  };
  if (_isEditing) {
    _onUpdateTodo(close, [self, completed](bool ok) {
      if (self) self->todos().refresh();
      completed(ok);
    });
    return;
  }
  _onCreateTodo(close, [self, completed](bool ok) {
    if (ok && self && self->_inputs.onCommitted) self->_inputs.onCommitted();
    if (ok && self) self->todos().refresh();
    completed(ok);
  });
}

void CreateTodoWidgetState::_onCreateTodo(bool close, std::function<void(bool)> done) {
  const Schedule s = buildSchedule();
  if (s.endBeforeStart) {
    toast(QStringLiteral("结束时间不能早于开始时间"));
    return done(false);
  }
  const auto data = _specialDataForCurrentSelection(s.start, s.end);
  const auto rule = _todoHasTime ? ruleFor(s, data) : std::nullopt;
  TodoItemFields f;
  TodoItem todo(f);
  applyForm(todo, s, rule, data, _cleanTitleForSave());
  todo.checklist = savedChecklist(true);
  todo.order = 0;
  logLine(QStringLiteral("Create todo title:") + todo.title + QStringLiteral(" id:") + todo.id);
  QPointer<CreateTodoWidgetState> self(this);
  TodoManager::AddOptions options;
  options.scheduleReminders = true;
  // The calendar hears of the new to-do from the to-do store.
  todos().addTodo(todo, options, [self, close, done](const QString& error) {
    if (!error.isEmpty()) {
      if (self) self->toast(QStringLiteral("保存失败，请稍后重试"));
      return done(false);
    }
    if (close && self && self->_hooks.close) self->_hooks.close();
    done(true);
  });
}

void CreateTodoWidgetState::_onUpdateTodo(bool close, std::function<void(bool)> done) {
  const TodoItem& edited = *_inputs.initTodo;
  const Schedule s = buildSchedule();
  if (s.endBeforeStart) {
    toast(QStringLiteral("结束时间不能早于开始时间"));
    return done(false);
  }
  const auto data = _specialDataForCurrentSelection(s.start, s.end);
  const auto rule = _todoHasTime ? ruleFor(s, data) : std::nullopt;
  const QString title = _cleanTitleForSave();
  const auto series = TodoManager::parseSeriesInstance(todos(), edited);
  const bool repeating = edited.recurrence.has_value() || series.isInstance || (series.master && series.master->recurrence);
  const bool timeChanged = _hasTimeRelatedChanges(s, data);
  QPointer<CreateTodoWidgetState> self(this);
  auto closing = [self, close, done](bool ok) {
    if (ok && close && self && self->_hooks.close) self->_hooks.close();
    if (!ok && self && self->toasts().isEmpty()) self->toast(QStringLiteral("保存失败，请稍后重试"));
    done(ok);
  };
  // The calendar hears of every change below from the to-do store.
  TodoManager& store = todos();
  auto refreshed = [&store](std::function<void(bool)> next) {
    return [&store, next](const QString& error) {
      store.refresh();
      next(error.isEmpty());
    };
  };
  auto missingMaster = [self, done] {
    if (self) self->toast(QStringLiteral("未找到循环待办主任务，无法更新"));
    done(false);
  };

  if (!repeating) {
    const TodoPtr stored = store.getTodoById(edited.id);
    if (!stored) return missingMaster();
    TodoItem target = *stored;
    if (timeChanged) {
      applyForm(target, s, rule, data, title);
      if (!_todoHasTime) {
        target = target.copyWith({.clearSchedule = true});
        target.specialData.reset();
        target.allDay = false;
      }
    } else {
      // Dates the user did not touch are written back as they are stored.
      applyMeta(target, title);
    }
    store.updateTodo(target, refreshed(closing));
    return;
  }

  if (!timeChanged) {
    const TodoPtr target = _resolveMetaUpdateTarget();
    if (!target) return missingMaster();
    TodoItem fresh = *target;
    applyMeta(fresh, title);
    store.updateTodo(fresh, refreshed(closing));
    return;
  }

  const TodoPtr master = _resolveSeriesMasterTodo();
  if (store.isTemp && master) {
    TodoItem target = *master;
    const std::optional<DateTime> s0 = target.start;
    applyForm(target, s, rule, data, title);
    if (target.repeatOffsetDate && s0 && s.start)
      target.repeatOffsetDate = Utils::moveByWallClock(*target.repeatOffsetDate, *s0, *s.start);
    store.updateTodo(target, refreshed(closing));
    return;
  }

  SeriesChanges::askScope(_hooks.askScope, series.isInstance, [self, series, s, rule, data, title, closing, done,
                                                                missingMaster](std::optional<SeriesScope> scope) {
    if (!self || !scope) return done(false);
    const TodoPtr m = self->_resolveSeriesMasterTodo();
    const TodoPtr stored = m ? self->todos().getTodoById(m->id) : nullptr;
    if (!stored || (SeriesChanges::needsOccurrenceDay(*scope) && !series.date)) return missingMaster();
    if (SeriesChanges::detachesOccurrence(*scope))
      return self->saveSingle(*stored, *series.date, s, data, title, closing);
    if (SeriesChanges::cutsSeries(*scope)) {
      if (!stored->recurrence || !stored->start) return missingMaster();
      return self->saveFollowing(*stored, *series.date, s, rule, data, title, closing);
    }
    self->saveWholeSeries(*stored, series.isInstance, s, rule, data, title, closing);
  });
}

void CreateTodoWidgetState::saveSingle(const TodoItem& stored, const DateTime& occurrence, const Schedule& s,
                                       const std::optional<SpecialEventData>& data, const QString& title,
                                       std::function<void(bool)> done) {
  // The occurrence becomes a to-do of its own (without a date when the form has none).
  TodoItem single = SeriesChanges::freshTodoFrom(*_inputs.initTodo);
  applyForm(single, s, std::nullopt, data, title);
  single.order = 0;
  if (!_todoHasTime) single = single.copyWith({.clearSchedule = true});
  TodoManager& store = todos();
  SeriesChanges::applySingle(store, stored, occurrence, single, [&store, done](const QString& error) {
    store.refresh();
    done(error.isEmpty());
  });
}

void CreateTodoWidgetState::saveFollowing(const TodoItem& stored, const DateTime& occurrenceDate, const Schedule& s,
                                          const std::optional<EventRecurrence>& newRule,
                                          const std::optional<SpecialEventData>& data, const QString& title,
                                          std::function<void(bool)> done) {
  TodoManager& store = todos();
  auto after = [&store, done](const QString& error) {
    store.refresh();
    done(error.isEmpty());
  };
  TodoItem next = SeriesChanges::freshTodoFrom(*_inputs.initTodo);
  // The form's rule, else the series' own from the new start; a counted
  // series keeps its total (the changer gives the new part what is left).
  std::optional<EventRecurrence> rule;
  if (s.start) rule = newRule ? *newRule : reanchorRecurrenceToStartWithSpecialData(*stored.recurrence, *s.start, data);
  applyForm(next, s, rule, data, title);
  next.exDates.reset();
  next.repeatOffsetDate.reset();
  next.isCompleted = false;
  next.completedAt.reset();
  next.order = 0;
  if (!_todoHasTime) next = next.copyWith({.clearSchedule = true});
  SeriesChanges::applyFollowing(store, stored, SeriesChanges::occurrenceOn(stored, occurrenceDate), next, after);
}

void CreateTodoWidgetState::saveWholeSeries(const TodoItem& stored, bool isOccurrence, const Schedule& s,
                                            const std::optional<EventRecurrence>& formRule,
                                            const std::optional<SpecialEventData>& data, const QString& title,
                                            std::function<void(bool)> done) {
  TodoItem m = stored;
  const std::optional<DateTime> s0 = stored.start;
  const TodoItem& opened = *_inputs.initTodo;
  const bool movedOccurrence = isOccurrence && s.start && opened.start && s0;
  std::optional<EventRecurrence> rule = formRule;
  if (movedOccurrence) {
    rule = _recurrence;
    if (!rule && stored.recurrence) rule = *stored.recurrence;
  } else if (isOccurrence && !rule && stored.recurrence) {
    // An occurrence's form shows the series' rule; without one it keeps the series'.
    rule = *stored.recurrence;
  }
  applyForm(m, s, rule, data, title);
  if (zoneText(stored.startTimezone) == s.startZone) m.startTimezoneDefinition = stored.startTimezoneDefinition;
  if (zoneText(stored.endTimezone) == s.endZone) m.endTimezoneDefinition = stored.endTimezoneDefinition;
  if (s0 && s.start) {
    // The series moves as its occurrence moved in the form (its own first
    // entry: to the form's times), on the wall clock; the form's rule, taken
    // from the new start, and special data stand.
    const TodoItem shape = m;
    m.start = s0;
    SeriesChanges::shiftWholeSeries(m, movedOccurrence ? *opened.start : *s0, shape);
    if (!s.end) m.end.reset();
    m.recurrence = movedOccurrence && rule
                       ? std::optional<EventRecurrence>(normalizeRecurrenceForStartWithSpecialData(*rule, *m.start, data))
                       : rule;
    m.specialData = data;
  }
  if (!_todoHasTime) {
    m = m.copyWith({.clearSchedule = true});
    m.exDates.reset();
    m.repeatOffsetDate.reset();
    m.specialData.reset();
    m.allDay = false;
  }
  TodoManager& store = todos();
  store.updateTodo(m, [&store, done](const QString& error) {
    store.refresh();
    done(error.isEmpty());
  });
}
