#include "entry_editor/create_event_widget_state.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "picker/calendar/recurrence_skip.h"
#include "common/single_line_title.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"
#include "time/utils_labels.h"

#include <QTimer>

// --- SaveBarrier ---

struct SaveBarrier::Shared {
  std::function<void(bool)> done;
  int pending = 0;
  bool sealed = false;
  bool failed = false;
  bool answered = false;
  void check() {
    if (!sealed || pending > 0 || answered) return;
    answered = true;
    if (done) done(!failed);
  }
};

SaveBarrier::SaveBarrier(std::function<void(bool)> done) : _shared(std::make_shared<Shared>()) {
  _shared->done = std::move(done);
}

std::function<void(const QString&)> SaveBarrier::add() {
  ++_shared->pending;
  return [shared = _shared](const QString& error) {
    if (!error.isEmpty()) shared->failed = true;
    --shared->pending;
    shared->check();
  };
}

void SaveBarrier::seal() {
  _shared->sealed = true;
  _shared->check();
}

// --- helpers ---

namespace editorstate {

DateTime dateOnly(const DateTime& v) { return DateTime::local(v.year(), v.month(), v.day()); }

DateTime withoutSeconds(const DateTime& v) {
  return DateTime::local(v.year(), v.month(), v.day(), v.hour(), v.minute());
}

DateTime toTheSecond(const DateTime& v) {
  return DateTime::local(v.year(), v.month(), v.day(), v.hour(), v.minute(), v.second());
}

QString ruleText(const std::optional<EventRecurrence>& rule) {
  return rule ? QString::fromStdString(rule->toJson().dump()) : QString();
}

QString specialText(const std::optional<SpecialEventData>& data) {
  return data ? QString::fromStdString(data->toJson().dump()) : QString();
}

bool sameZone(const std::optional<QString>& a, const std::optional<QString>& b) {
  return zoneText(a) == zoneText(b);
}

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace editorstate


std::optional<EventRecurrence> resolveEventEditorInitialRecurrence(EventManager& store, const CalendarEvent& event) {
  if (event.recurrence) return *event.recurrence;
  if (!event.isSeriesInstance()) return std::nullopt;
  const auto series = store.parseSeriesInstance(event);
  if (series.master && series.master->recurrence) return *series.master->recurrence;
  return std::nullopt;
}

// --- opening ---

CreateEventWidgetState::CreateEventWidgetState(Engine& engine, Inputs inputs, Hooks hooks, QObject* parent)
    : ScheduleChoiceState(engine, hooks.toast, parent), _inputs(std::move(inputs)), _hooks(std::move(hooks)) {
  Q_ASSERT(_inputs.eventManager);
  _categoryId = QStringLiteral("default_category_none");
  _transfer = engine.get<EventEditorPorts>().transfer;
  if (_transfer)
    _transferNoticeSubscription = connect(_transfer.get(), &EventTransferService::notice, this,
                                          &CreateEventWidgetState::onTransferNotice);
  if (isNewEvent()) {
    _smartParseEnabled = engine.get<SettingsManager>().get(Setting::aiSmartDateParseEnabled);
    _smartParseAtOpen = _smartParseEnabled;
    _smartParseSettings = &engine.get<SettingsManager>();
    _titleController = new ScheduleHighlightController(
        engine,
        [this](const QString&, const ParsedSchedule& schedule, const QList<HighlightToken>&) {
          _onSmartDateParsed(schedule);
        },
        QString(), this);
  } else {
    _title = SingleLineTitle::normalize(_inputs.event->title);
  }
  logLine(QStringLiteral("localTz: ") + localTimezone());
  if (isNewEvent())
    initNewEvent();
  else
    initExistingEvent();
  titleText = _title;
  _initialTitlePending = isNewEvent() && _inputs.initialTitle && !_inputs.initialTitle->trimmed().isEmpty();
  logLine(QStringLiteral("  _startTime: ") + _startTime.toIso8601() + QStringLiteral(", _startTimezone: ") +
          _startTimezone);
  logLine(QStringLiteral("  _endTime: ") + _endTime.toIso8601() + QStringLiteral(", _endTimezone: ") + _endTimezone);
}

// The smart-date button changed the shared setting while a new event's form
// was open: the setting goes back.
CreateEventWidgetState::~CreateEventWidgetState() {
  if (_transferNoticeSubscription) disconnect(_transferNoticeSubscription);
  if (_smartParseSettings && _smartParseSettings->get(Setting::aiSmartDateParseEnabled) != _smartParseAtOpen)
    _smartParseSettings->set(Setting::aiSmartDateParseEnabled, _smartParseAtOpen);
}

void CreateEventWidgetState::initNewEvent() {
  auto& settings = engine().get<SettingsManager>();
  _categoryId = resolveDefaultEventCategoryId(engine());
  _isAllDay = settings.resolveFormAllDay();
  _startTimezone = localTimezone();
  _endTimezone = localTimezone();
  DateTime start;
  if (_inputs.initTime) {
    start = *_inputs.initTime;
    _isAllDay = _inputs.initAllDay.value_or(false);
  } else {
    const DateTime now = DateTime::now(engine().clock());
    start = DateTime::local(now.year(), now.month(), now.day(), now.hour()).addHours(1);
  }
  if (_isAllDay) {
    _startTime = editorstate::dateOnly(start);
    const DateTime last = _inputs.initEndTime ? editorstate::dateOnly(*_inputs.initEndTime) : _startTime;
    _endTime = last.withTime(23, 59);
  } else {
    _startTime = editorstate::withoutSeconds(start);
    _endTime = _inputs.initEndTime && _inputs.initEndTime->isAfter(_startTime) ? editorstate::withoutSeconds(*_inputs.initEndTime)
                                                                               : _startTime.addHours(1);
  }
  _applyDefaultReminderForMode();
}

void CreateEventWidgetState::initExistingEvent() {
  const CalendarEvent& e = *_inputs.event;
  _location = e.location.value_or(QString());
  _description = e.description.value_or(QString());
  _showTimezonePicker = !isEmptyZone(e.startTimezone) || !isEmptyZone(e.endTimezone);
  _isAllDay = e.allDay;
  _categoryId = e.categoryId;
  logLine(QStringLiteral("  initEvent.start: ") + (e.start ? e.start->toIso8601() : QString()) + u'(' +
          zoneText(e.startTimezone) + u')');
  logLine(QStringLiteral("  initEvent.end:   ") + (e.end ? e.end->toIso8601() : QString()) + u'(' +
          zoneText(e.endTimezone) + u')');
  _startTimezone = isEmptyZone(e.startTimezone) ? localTimezone() : *e.startTimezone;
  _endTimezone = isEmptyZone(e.endTimezone) ? _startTimezone : *e.endTimezone;
  const DateTime storedStart = e.start.value_or(DateTime::now(engine().clock()));
  const DateTime storedEnd = e.end.value_or(storedStart);
  if (_isAllDay) {
    _startTime = Utils::normalizeAllDayDate(storedStart, _startTimezone);
    _endTime = Utils::normalizeAllDayDate(storedEnd, _endTimezone);
  } else {
    _startTime = Utils::toTimezoneWallClock(storedStart, _startTimezone, zoneText(e.timezoneDefinitionFor(_startTimezone)));
    _endTime = Utils::toTimezoneWallClock(storedEnd, _endTimezone, zoneText(e.timezoneDefinitionFor(_endTimezone)));
  }
  _recurrence = resolveEventEditorInitialRecurrence(store(), e);
  _initialRecurrence = _recurrence;
  // The form edits its own copy: cancelling leaves the stored event as it was.
  _reminders = e.reminders.value_or(QList<EventReminder>{});
  // A draft from a grid is a new event in all but name: it gets the user's
  // default reminders whether it is timed or all-day.
  if (e.isDraft && _reminders.isEmpty()) _applyDefaultReminderForMode();
  _loadLunarStateFromSpecialData(e.specialData);
}

void CreateEventWidgetState::afterFirstFrame() {
  if (!_initialTitlePending) return;
  _initialTitlePending = false;
  _title = SingleLineTitle::normalize(*_inputs.initialTitle);
  titleText = _title;
  // The controller reads the placed title like typed text.
  if (_titleController) _titleController->setText(titleText);
  Q_EMIT changed();
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(!SingleLineTitle::trim(_title).isEmpty());
}

QString CreateEventWidgetState::bannerText() const {
  if (_transferWaitingForSync) return QStringLiteral("正在同步，完成后会自动继续移动");
  if (_isMoving) return QStringLiteral("正在移动日程…");
  return {};
}

void CreateEventWidgetState::setTitleValue(const TitleFieldValue& value) {
  const bool before = canSave();
  titleText = value.text;
  _title = SingleLineTitle::normalize(value.text);
  if (_inputs.onCanSaveChanged && before != canSave()) _inputs.onCanSaveChanged(canSave());
  if (_titleController) _titleController->setValue(value);
}

void CreateEventWidgetState::_onSmartDateParsed(const ParsedSchedule& schedule) {
  if (!schedule.start && !schedule.recurrence) return;
  if (schedule.start) {
    clearLunarSelection();
    _startTime = *schedule.start;
    _endTime = schedule.end ? *schedule.end : schedule.start->addHours(1);
    _isAllDay = schedule.allDay;
    // A repeat without a start leaves the rule as it is.
    if (schedule.recurrence) {
      if (auto rule = convertParsedRecurrence(*schedule.recurrence, *schedule.start)) _recurrence = rule;
    }
  }
  Q_EMIT changed();
}

// --- reminders ---

void CreateEventWidgetState::setAllDay(bool allDay) {
  if (_isAllDay == allDay) return;
  _isAllDay = allDay;
  if (allDay) {
    _endTime = editorstate::dateOnly(_startTime).withTime(23, 59);
  } else {
    const int next = DateTime::now(engine().clock()).hour() + 1;
    _startTime = editorstate::dateOnly(_startTime).withTime(next > 23 ? 9 : next);
    _endTime = _startTime.addHours(1);
  }
  _applyDefaultReminderForMode();
  Q_EMIT changed();
}

void CreateEventWidgetState::_applyDefaultReminderForMode() {
  const QList<EventReminder> previous = _reminders;
  const auto defaults = resolveSubscriptionDefaultReminders(engine().get<SettingsManager>(), _isAllDay);
  Json incoming = Json::array();
  for (const EventReminder& r : defaults.value_or(QList<EventReminder>{})) {
    Json j = Json::object();
    j["trigger"] = r.trigger.toJson();
    j["action"] = int(ReminderAction::notification);
    incoming.push_back(j);
  }
  try {
    _reminders = EventReminder::mergeUpdate(previous, incoming).value_or(QList<EventReminder>{});
  } catch (const ReminderFormatError&) {
    _reminders = defaults.value_or(QList<EventReminder>{});
  }
}

// --- form memory ---

EditorFormData CreateEventWidgetState::exportFormData() const {
  EditorFormData d;
  d.formType = QStringLiteral("event");
  d.title = SingleLineTitle::normalize(titleText);
  d.location = _location;
  d.description = _description;
  if (!_dateExpanded) return d;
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

void CreateEventWidgetState::importFormData(const EditorFormData& d) {
  const QString title = SingleLineTitle::normalize(d.title);
  if (!title.isEmpty()) {
    _title = title;
    titleText = title;
  }
  if (d.hasDates) {
    _isAllDay = d.isAllDay.value_or(_isAllDay);
    if (!d.startTime) {
      if (d.endTime) _endTime = *d.endTime;
    } else {
      _startTime = editorstate::withoutSeconds(*d.startTime);
      if (_isAllDay) {
        _endTime = d.endTime ? *d.endTime : editorstate::dateOnly(_startTime).withTime(23, 59);
      } else {
        const bool todo = d.formType == QLatin1String("todo");
        const auto span = d.endTime ? std::optional<Duration>(*d.endTime - *d.startTime) : std::nullopt;
        const bool defaultSpan = span && ((!todo && *span == std::chrono::hours(1)) || (todo && span->count() == 0));
        _endTime = !span || defaultSpan ? _startTime.addHours(1) : editorstate::withoutSeconds(*d.endTime);
      }
    }
    _recurrence = d.recurrence;
    if (d.reminders) _reminders = *d.reminders;
    if (d.startTimezone) _startTimezone = *d.startTimezone;
    if (d.endTimezone) _endTimezone = *d.endTimezone;
    if (d.showTimezonePicker) _showTimezonePicker = *d.showTimezonePicker;
    _isLunarDate = d.isLunarDate.value_or(false);
    _startLeapMonth = d.startLeapMonth.value_or(false);
    _endLeapMonth = d.endLeapMonth.value_or(false);
    _repeatEndLeapMonth = d.repeatEndLeapMonth.value_or(false);
    _lunarYear = d.lunarYear;
    _lunarMonth = d.lunarMonth;
    _lunarDay = d.lunarDay;
    if (_isLunarDate) {
      const auto lunar = lunar_date::toLunar(DateInfo{_startTime.year(), _startTime.month(), _startTime.day()});
      if (lunar) {
        if (!_lunarYear) _lunarYear = lunar->year;
        if (!_lunarMonth) _lunarMonth = lunar->month;
        if (!_lunarDay) _lunarDay = lunar->day;
        _startLeapMonth = _startLeapMonth || lunar->isLeapMonth;
      }
    } else {
      clearLunarSelection();
    }
    _dateExpanded = true;
  }
  if (!d.location.isEmpty()) _location = d.location;
  if (!d.description.isEmpty()) _description = d.description;
  Q_EMIT changed();
}

// --- lunar selection ---

void CreateEventWidgetState::_loadLunarStateFromSpecialData(const std::optional<SpecialEventData>& data) {
  if (!data || !data->isLunar) return clearLunarSelection();
  const auto lunar = lunar_date::toLunar(DateInfo{_startTime.year(), _startTime.month(), _startTime.day()});
  _isLunarDate = true;
  _startLeapMonth = data->isLeapMonth;
  _endLeapMonth = data->endLeapMonth;
  _repeatEndLeapMonth = data->repeatEndLeapMonth;
  _lunarYear = data->originYear >= 1 ? std::optional<int>(data->originYear)
                                     : (lunar ? std::optional<int>(lunar->year) : std::nullopt);
  _lunarMonth = data->lunarMonth ? data->lunarMonth : (lunar ? std::optional<int>(lunar->month) : std::nullopt);
  _lunarDay = data->lunarDay ? data->lunarDay : (lunar ? std::optional<int>(lunar->day) : std::nullopt);
}

std::optional<SpecialEventData> CreateEventWidgetState::_specialDataForCurrentSelection(
    const std::optional<DateTime>& start, const std::optional<DateTime>& end) const {
  // A birthday, anniversary or countdown keeps its own data; only the lunar
  // choice of the form is laid over it.
  const std::optional<SpecialEventData> stored =
      _inputs.event && _inputs.event->specialData && _inputs.event->specialData->type != SpecialEventType::none
          ? std::optional<SpecialEventData>(*_inputs.event->specialData)
          : std::nullopt;
  if (!_isLunarDate) {
    if (!stored) return std::nullopt;
    SpecialEventData solar = *stored;
    solar.isLunar = false;
    solar.isLeapMonth = solar.endLeapMonth = solar.repeatEndLeapMonth = false;
    solar.lunarMonth.reset();
    solar.lunarDay.reset();
    return solar;
  }
  const DateInfo s = start ? _startDateInfoFor(*start) : _startDateInfo();
  const DateInfo e = end ? _endDateInfoFor(*end) : _endDateInfo();
  SpecialEventData data = stored.value_or(SpecialEventData(SpecialEventType::none));
  data.isLunar = true;
  data.isLeapMonth = s.isLeapMonth;
  data.endLeapMonth = e.isLeapMonth;
  data.repeatEndLeapMonth = _repeatEndLeapMonth;
  data.originYear = s.year;
  data.lunarMonth = s.month;
  data.lunarDay = s.day;
  return data;
}

// --- saving ---

void CreateEventWidgetState::closeRoute() {
  if (_hooks.close) _hooks.close();
}

bool CreateEventWidgetState::isReadOnlyExternalCalendarCategory(Engine& engine, const std::optional<QString>& id) {
  if (!id) return false;
  const auto category = calendarRegistry(engine).getCategory(*id);
  if (!category || category->isWritable) return false;
  // The app's own calendars are never read-only.
  const bool builtIn = category->accountId == QLatin1String("default_account") ||
                       category->accountId == QLatin1String("special_account");
  return !builtIn;
}

std::optional<QString> CreateEventWidgetState::storedDefinition(const QString& zone) const {
  if (!_inputs.event || zone.isEmpty()) return std::nullopt;
  return _inputs.event->timezoneDefinitionFor(zone);
}

CreateEventWidgetState::Prepared CreateEventWidgetState::prepareTimes() const {
  Prepared p;
  p.usedStartZone = zonesInUse() ? _startTimezone : QString();
  p.usedEndZone = zonesInUse() ? _endTimezone : QString();
  p.startDefinition = storedDefinition(p.usedStartZone);
  p.endDefinition = storedDefinition(p.usedEndZone);
  p.endZone = p.usedEndZone.isEmpty() ? p.usedStartZone : p.usedEndZone;
  if (_isAllDay) {
    p.start = Utils::normalizeAllDayDate(editorstate::dateOnly(_startTime), p.usedStartZone);
    p.end = Utils::normalizeAllDayDate(editorstate::dateOnly(_endTime), p.endZone);
    p.startDefinition.reset();
    p.endDefinition.reset();
    return p;
  }
  const QString placeStart = p.usedStartZone.isEmpty() ? localTimezone() : p.usedStartZone;
  const QString placeEnd = p.usedEndZone.isEmpty() ? placeStart : p.usedEndZone;
  const DateTime startInstant =
      Utils::toUtcWithTimezone(editorstate::toTheSecond(_startTime), placeStart, zoneText(storedDefinition(placeStart)));
  const DateTime endInstant =
      Utils::toUtcWithTimezone(editorstate::toTheSecond(_endTime), placeEnd, zoneText(storedDefinition(placeEnd)));
  p.start = Utils::toTimezoneWallClock(startInstant, p.usedStartZone.isEmpty() ? localTimezone() : p.usedStartZone,
                                       zoneText(p.startDefinition));
  const QString endDefinition = Utils::resolveEndTimezoneDefinition(p.endZone, zoneText(p.endDefinition),
                                                                    p.usedStartZone, zoneText(p.startDefinition));
  p.end = Utils::toTimezoneWallClock(endInstant, p.endZone.isEmpty() ? localTimezone() : p.endZone, endDefinition);
  return p;
}

void CreateEventWidgetState::onSave(bool close, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  if (isLocked()) return finish(false);
  if (!canSave()) {
    toast(QStringLiteral("请输入日程标题"));
    return finish(false);
  }
  if (!store().isTemp) {
    const QString source = _inputs.event ? _inputs.event->categoryId : _categoryId;
    if (isReadOnlyExternalCalendarCategory(engine(), source) || isReadOnlyExternalCalendarCategory(engine(), _categoryId)) {
      toast(QStringLiteral("只读日历不支持编辑"));
      return finish(false);
    }
  }
  logLine(QStringLiteral("CreateEventWidget onSave 当前时区: ") + localTimezone());
  const QString startZone = _startTimezone.isEmpty() ? localTimezone() : _startTimezone;
  const QString endZone = _endTimezone.isEmpty() ? localTimezone() : _endTimezone;
  const DateTime startUtc = Utils::toUtcWithTimezone(_startTime, startZone, zoneText(storedDefinition(startZone)));
  const DateTime endUtc = Utils::toUtcWithTimezone(_endTime, endZone, zoneText(storedDefinition(endZone)));
  logLine(QStringLiteral("开始时间: ") + startUtc.toIso8601() + QStringLiteral(", 结束时间: ") + endUtc.toIso8601() +
          QStringLiteral(", startLocation: ") + startZone + QStringLiteral(" endLocation: ") + endZone);
  const bool endBeforeStart =
      _isAllDay ? editorstate::dateOnly(_endTime).isBefore(editorstate::dateOnly(_startTime)) : endUtc.isBefore(startUtc);
  if (endBeforeStart) {
    if (_hooks.showTimeError) _hooks.showTimeError();
    recordedToasts() << QStringLiteral("时间错误");
    return finish(false);
  }
  rememberChoices();
  QPointer<CreateEventWidgetState> self(this);
  auto completed = [self, finish, localTz = localTimezone()](bool ok) {
    logLine(QStringLiteral("CreateEventWidget onSave 结束 当前时区: ") + localTz);
    finish(ok);
  };
  if (isNewEvent()) {
    _onCreateEvent(close, [self, completed](bool ok) {
      if (ok && self && self->_inputs.onCommitted) self->_inputs.onCommitted();
      completed(ok);
    });
  } else {
    _onUpdateEvent(close, completed);
  }
}

void CreateEventWidgetState::rememberChoices() {
  auto& settings = engine().get<SettingsManager>();
  if (!_reminders.isEmpty()) {
    _rememberReminder(_reminders.first().trigger);
    return;
  }
  if (_isAllDay)
    settings.set(Setting::lastReminderMinutesFullDay, -1);
  else
    settings.set(Setting::lastReminderMinutesNormal, -1);
  settings.set(Setting::lastAllDaySelection, _isAllDay);
  settings.set(Setting::lastEventCategoryId, _categoryId);
}

void CreateEventWidgetState::rememberEditorChoices(SettingsManager& settings) const {
  settings.set(Setting::lastEventCategoryId, _categoryId);
}

std::optional<EventRecurrence> CreateEventWidgetState::newRuleFor(const Prepared& p,
                                                                  const std::optional<SpecialEventData>& data) {
  _recurrence = normalizeRecurrenceSkip(_recurrence, _startTime, legalWorkdayLookup(engine()));
  if (!_recurrence) return std::nullopt;
  return normalizeRecurrenceForStartWithSpecialData(*_recurrence, p.start, data);
}

void CreateEventWidgetState::_onCreateEvent(bool close, std::function<void(bool)> done) {
  const Prepared p = prepareTimes();
  const auto data = _specialDataForCurrentSelection(p.start, p.end);
  const auto rule = newRuleFor(p, data);
  const QString title = _cleanTitleForSave();
  auto event = std::make_shared<CalendarEvent>();
  event->id = newItemId();
  event->categoryId = _categoryId;
  event->title = title;
  event->location = _location;
  event->description = _description;
  event->start = p.start;
  event->startTimezone = p.usedStartZone;
  event->end = p.end;
  event->endTimezone = p.endZone;
  event->allDay = _isAllDay;
  event->recurrence = rule;
  event->reminders = _reminders;
  event->specialData = data;
  event->color = 0xFF2196F3u;
  QPointer<CreateEventWidgetState> self(this);
  SaveBarrier barrier([self, close, done](bool ok) {
    if (ok && close && self) self->closeRoute();
    if (!ok && self) self->toast(QStringLiteral("保存失败，请稍后重试"));
    done(ok);
  });
  store().addEvent(event, barrier.add());
  logLine(QStringLiteral("Create event title:") + title + QStringLiteral(" id:") + event->id);
  barrier.seal();
}

bool CreateEventWidgetState::_hasEventTimeOrRuleChanges(const Prepared& p,
                                                        const std::optional<SpecialEventData>& data) const {
  const CalendarEvent& e = *_inputs.event;
  if (!Utils::isSameDateTime(e.start, p.start)) return true;
  if (!Utils::isSameDateTime(e.end ? e.end : e.start, p.end)) return true;
  if (e.allDay != _isAllDay) return true;
  if (!editorstate::sameZone(e.startTimezone, editorstate::nonEmpty(p.usedStartZone))) return true;
  if (!editorstate::sameZone(e.endTimezone, editorstate::nonEmpty(p.endZone))) return true;
  if (editorstate::ruleText(_recurrence) != editorstate::ruleText(_initialRecurrence)) return true;
  const std::optional<SpecialEventData> stored =
      e.specialData ? std::optional<SpecialEventData>(*e.specialData) : std::nullopt;
  return editorstate::specialText(data) != editorstate::specialText(stored);
}

bool CreateEventWidgetState::_isOutlookCalendarCategory(const QString& id) const {
  const auto calendars = engine().get<EventStorePorts>().calendars;
  const auto category = calendars ? calendars->getCategory(id) : std::nullopt;
  return category && category->accountType == QLatin1String("outlook");
}

QString CreateEventWidgetState::calendarLabel(Engine& engine, const QString& id) {
  auto& accounts = calendarRegistry(engine);
  const auto category = accounts.getCategory(id);
  QString account;
  if (category)
    for (const CalendarAccount& a : accounts.accounts())
      if (a.id == category->accountId) account = a.displayName;
  return (category ? category->name : id) + QStringLiteral(" · ") + account;
}

void CreateEventWidgetState::applyFields(CalendarEvent& t, const Prepared& p, const std::optional<EventRecurrence>& rule,
                                         const std::optional<SpecialEventData>& data, const QString& title) const {
  t.categoryId = _categoryId;
  t.title = title;
  t.description = _description;
  t.location = _location;
  t.start = p.start;
  t.startTimezone = p.usedStartZone;
  t.startTimezoneDefinition = _isAllDay ? std::nullopt : p.startDefinition;
  t.end = p.end;
  t.endTimezone = p.endZone;
  t.endTimezoneDefinition = _isAllDay ? std::nullopt : storedDefinition(p.usedEndZone);
  t.allDay = _isAllDay;
  t.recurrence = rule;
  t.reminders = _reminders;
  t.specialData = data;
}

void CreateEventWidgetState::_onUpdateEvent(bool close, std::function<void(bool)> done) {
  const EventPtr edited = _inputs.event;
  const Prepared p = prepareTimes();
  const auto data = _specialDataForCurrentSelection(p.start, p.end);
  const auto rule = newRuleFor(p, data);
  const bool changed = _hasEventTimeOrRuleChanges(p, data);
  const auto series = store().parseSeriesInstance(*edited);
  const bool masterHasRule = series.master && series.master->recurrence;
  const bool seriesEdit = edited->recurrence.has_value() || (series.isInstance && masterHasRule);
  const QString title = _cleanTitleForSave();
  if (series.isInstance && !series.master) {
    toast(QStringLiteral("未找到循环日程主事件，无法更新"));
    return done(false);
  }
  // The master as stored (not the copy the lookup makes of an occurrence).
  const EventPtr master = series.master ? store().storedEvent(series.master->id) : nullptr;
  if (seriesEdit && !master) {
    toast(QStringLiteral("未找到循环日程主事件，无法更新"));
    return done(false);
  }
  const EventPtr source = master ? master : edited;
  QPointer<CreateEventWidgetState> self(this);
  auto closing = [self, close, done](bool ok) {
    if (ok && close && self) self->closeRoute();
    if (!ok && self) self->toast(QStringLiteral("保存失败，请稍后重试"));
    done(ok);
  };

  if (!store().isTemp && _transfer && _transfer->required(*source, _categoryId))
    return moveToOtherAccount(source, changed, series.isInstance, p, rule, data, title, close, done);

  if (!seriesEdit) {
    // Always a copy: the store keeps the object it holds until the row is written.
    auto target = std::make_shared<CalendarEvent>(*edited);
    applyFields(*target, p, rule, data, title);
    SaveBarrier barrier(closing);
    store().updateEvent(target, barrier.add());
    return barrier.seal();
  }

  if (edited->recurrence && store().isTemp) {
    auto target = std::make_shared<CalendarEvent>(*master);
    store().moveLocalSeriesExceptions(*target, _categoryId);
    applyFields(*target, p, rule, data, title);
    SaveBarrier barrier(closing);
    store().updateEvent(target, barrier.add());
    return barrier.seal();
  }

  SeriesChanges::askScope(_hooks.askScope, series.isInstance, [self, master, series, changed, p, rule, data, title, closing,
                                                                done](std::optional<SeriesScope> scope) {
    if (!self) return done(false);
    if (!scope) return done(false);
    if (SeriesChanges::needsOccurrenceDay(*scope) && !series.date) {
      // An occurrence whose date cannot be read: nothing to split, so
      // nothing is written, and the form says so instead of closing.
      self->toast(QStringLiteral("无法识别该次日程的日期，未能保存"));
      return done(false);
    }
    if (SeriesChanges::detachesOccurrence(*scope))
      return self->saveSingle(master, *series.date, p, data, title, closing);
    if (SeriesChanges::cutsSeries(*scope))
      return self->saveFollowing(master, *series.date, p, rule, data, title, closing);
    self->saveWholeSeries(master, series.isInstance, changed, p, rule, data, title, closing);
  });
}

void CreateEventWidgetState::saveSingle(const EventPtr& stored, const DateTime& occurrenceDate, const Prepared& p,
                                        const std::optional<SpecialEventData>& data, const QString& title,
                                        std::function<void(bool)> done) {
  const bool outlook = _isOutlookCalendarCategory(stored->categoryId);
  auto single = std::make_shared<CalendarEvent>();
  single->id = newItemId();
  single->categoryId = _categoryId;
  single->title = title;
  single->location = _location;
  single->description = _description;
  single->start = p.start;
  single->startTimezone = p.usedStartZone;
  single->startTimezoneDefinition = p.startDefinition;
  single->end = p.end;
  single->endTimezone = p.endZone;
  single->endTimezoneDefinition = storedDefinition(p.endZone);
  single->allDay = _isAllDay;
  single->reminders = _reminders;
  single->specialData = data;
  SaveBarrier barrier(std::move(done));
  // The series' exclusion and the new event are one write.
  SeriesChanges::applySingle(store(), *stored, occurrenceDate, single,
                             {.syncSeries = !outlook,
                              .syncNewPart = !(outlook && _isOutlookCalendarCategory(_categoryId)),
                              .link = SeriesChanges::ExceptionLink{.isoRecurrenceId = true}},
                             barrier.add());
  barrier.seal();
}

void CreateEventWidgetState::saveFollowing(const EventPtr& stored, const DateTime& occurrenceDate, const Prepared& p,
                                           const std::optional<EventRecurrence>& newRule,
                                           const std::optional<SpecialEventData>& data, const QString& title,
                                           std::function<void(bool)> done) {
  const bool outlook = _isOutlookCalendarCategory(stored->categoryId);
  auto next = std::make_shared<CalendarEvent>();
  next->id = newItemId();
  next->categoryId = _categoryId;
  next->title = title;
  next->location = _location;
  next->description = _description;
  next->start = p.start;
  next->startTimezone = p.usedStartZone;
  next->startTimezoneDefinition = p.startDefinition;
  next->end = p.end;
  next->endTimezone = p.endZone;
  next->endTimezoneDefinition = storedDefinition(p.endZone);
  next->allDay = _isAllDay;
  // The rule the user set in the form, else the series' own from the new start.
  next->recurrence = newRule ? *newRule
                             : reanchorRecurrenceToStartWithSpecialData(*stored->recurrence, p.start, data);
  next->reminders = _reminders;
  next->specialData = data;
  SaveBarrier barrier(std::move(done));
  // The series' cut and the new part are one write.
  SeriesChanges::applyFollowing(store(), *stored, SeriesChanges::occurrenceOn(*stored, occurrenceDate), next,
                                {.syncSeries = !outlook, .syncNewPart = !(outlook && _isOutlookCalendarCategory(_categoryId))},
                                barrier.add());
  barrier.seal();
}

CalendarEvent CreateEventWidgetState::formOccurrence(const Prepared& p,
                                                    const std::optional<SpecialEventData>& data) const {
  CalendarEvent shape = *_inputs.event;
  shape.start = p.start;
  shape.end = p.end;
  shape.allDay = _isAllDay;
  shape.startTimezone = p.usedStartZone;
  shape.startTimezoneDefinition = p.startDefinition;
  shape.endTimezone = p.endZone;
  shape.endTimezoneDefinition = storedDefinition(p.usedEndZone);
  shape.specialData = data;
  return shape;
}

bool CreateEventWidgetState::placeSeriesAtForm(CalendarEvent& target, const CalendarEvent& series, bool isOccurrence,
                                               const Prepared& p, const std::optional<SpecialEventData>& data) const {
  const CalendarEvent& edited = *_inputs.event;
  const bool byOccurrence = isOccurrence && edited.start && series.start;
  if (series.start)
    SeriesChanges::shiftWholeSeries(target, byOccurrence ? *edited.start : *series.start, formOccurrence(p, data));
  if (!byOccurrence) {
    target.start = p.start;
    target.end = p.end;
  }
  return byOccurrence;
}

void CreateEventWidgetState::saveWholeSeries(const EventPtr& stored, bool isOccurrence, bool changed,
                                             const Prepared& p, const std::optional<EventRecurrence>& newRule,
                                             const std::optional<SpecialEventData>& data, const QString& title,
                                             std::function<void(bool)> done) {
  auto target = std::make_shared<CalendarEvent>(*stored);
  store().moveLocalSeriesExceptions(*target, _categoryId);
  target->categoryId = _categoryId;
  target->title = title;
  target->description = _description;
  target->location = _location;
  if (changed) {
    std::optional<EventRecurrence> rule = newRule;
    if (placeSeriesAtForm(*target, *stored, isOccurrence, p, data)) {
      // The form's rule (else the series' own) from the new start.
      std::optional<EventRecurrence> base = _recurrence;
      if (!base && stored->recurrence) base = *stored->recurrence;
      rule = base ? std::optional<EventRecurrence>(normalizeRecurrenceForStartWithSpecialData(*base, *target->start, data))
                  : std::nullopt;
    }
    target->startTimezone = p.usedStartZone;
    target->startTimezoneDefinition = _isAllDay ? std::nullopt : p.startDefinition;
    target->endTimezone = p.endZone;
    target->endTimezoneDefinition = _isAllDay ? std::nullopt : storedDefinition(p.usedEndZone);
    target->allDay = _isAllDay;
    target->recurrence = rule;
    target->specialData = data;
  }
  target->reminders = _reminders;
  SaveBarrier barrier(std::move(done));
  SeriesChanges::applyAll(store(), target, barrier.add());
  barrier.seal();
}

// --- moving to another account ---

void CreateEventWidgetState::moveToOtherAccount(const EventPtr& source, bool timesChanged, bool isOccurrence,
                                                const Prepared& p, const std::optional<EventRecurrence>& rule,
                                                const std::optional<SpecialEventData>& data, const QString& title,
                                                bool close, std::function<void(bool)> done) {
  if (_isMoving) return done(false);
  _isMoving = true;
  Q_EMIT changed();
  auto desired = std::make_shared<CalendarEvent>(*source);
  desired->categoryId = _categoryId;
  desired->title = title;
  desired->description = _description;
  desired->location = _location;
  desired->reminders = _reminders;
  if (!source->recurrence || timesChanged) {
    (void)placeSeriesAtForm(*desired, *source, isOccurrence, p, data);
    desired->startTimezone = p.usedStartZone;
    desired->endTimezone = p.endZone;
    desired->startTimezoneDefinition = p.startDefinition;
    desired->endTimezoneDefinition = storedDefinition(p.usedEndZone);
    desired->allDay = _isAllDay;
    desired->recurrence = rule;
    desired->specialData = data;
  }
  QPointer<CreateEventWidgetState> self(this);
  _transfer->hasPending(source->id, store(), [self, source, desired, close, done](bool pending, std::optional<QString> error) {
    if (!self) return done(false);
    if (error) {
      self->toast(*error);
      self->_isMoving = false;
      Q_EMIT self->changed();
      return done(false);
    }
    self->confirmMove(source, desired, pending, close, done);
  });
}

void CreateEventWidgetState::confirmMove(const EventPtr& source, const std::shared_ptr<CalendarEvent>& desired,
                                         bool pending, bool close, std::function<void(bool)> done) {
  TransferQuestion question{calendarLabel(_categoryId), calendarLabel(source->categoryId),
                            source->recurrence.has_value(), pending};
  QPointer<CreateEventWidgetState> self(this);
  std::function<void(const TransferQuestion&, std::function<void(TransferAnswer)>)> confirm = _hooks.confirmTransfer;
  if (!confirm) confirm = [](const TransferQuestion&, std::function<void(TransferAnswer)> answer) { answer(TransferAnswer::cancel); };
  confirm(question, [self, source, desired, pending, close, done](TransferAnswer answer) {
    if (!self) return done(false);
    if (answer == TransferAnswer::discard && pending) {
      self->_transfer->discard(source->id, self->store(), [self, done](std::optional<QString> error) {
        if (!self) return done(false);
        self->toast(error.value_or(QStringLiteral("已放弃上次移动")));
        self->_isMoving = false;
        Q_EMIT self->changed();
        done(false);
      });
      return;
    }
    if (answer != TransferAnswer::move) {
      self->_isMoving = false;
      Q_EMIT self->changed();
      return done(false);
    }
    self->_transferStarted = true;
    self->_transferSourceId = source->id;
    self->_transferOwner = self->_transfer->owner();
    self->_pendingTransferNotice.reset();
    auto fail = [self, done](const QString& message) {
      self->_transferStarted = false;
      self->toast(message);
      self->_isMoving = false;
      Q_EMIT self->changed();
      done(false);
    };
    self->_transfer->move(*source, *desired, self->store(), pending,
                          [self, source, close, done, fail](EventTransferService::MoveResult result) {
                            if (!self) return done(result.moved);
                            if (result.stateError) return fail(*result.stateError);
                            if (result.failed)
                              return fail(QStringLiteral("移动未完成，已保存的日程会保留，请稍后重试。"));
                            const auto parked = self->_pendingTransferNotice;
                            if (parked && !parked->success) return fail(parked->message);
                            if (result.moved || (parked && parked->success) || !self->store().getEvent(source->id)) {
                              self->_completeTransfer(close);
                              self->_isMoving = false;
                              Q_EMIT self->changed();
                              return done(true);
                            }
                            self->_transferWaitingForSync = true;
                            self->_isMoving = false;
                            Q_EMIT self->changed();
                            done(false);
                          });
  });
}

void CreateEventWidgetState::_completeTransfer(bool close) {
  _transferStarted = false;
  _transferWaitingForSync = false;
  Q_EMIT changed();
  if (_hooks.success) _hooks.success(QStringLiteral("日程已移动"));
  recordedToasts() << QStringLiteral("日程已移动");
  if (close) closeRoute();
}

void CreateEventWidgetState::onTransferNotice(const EventTransferNotice& notice) {
  if (!_transferStarted || !_transfer) return;
  if (!_transferSourceId || notice.sourceId != *_transferSourceId) return;
  if (!_transferOwner || notice.owner != *_transferOwner || notice.owner != _transfer->owner()) return;
  if (_isMoving) {
    _pendingTransferNotice = notice;
    return;
  }
  if (notice.success) return _completeTransfer(true);
  _transferWaitingForSync = false;
  _transferStarted = false;
  Q_EMIT changed();
  toast(notice.message);
}

// --- rows of the form ---

void CreateEventWidgetState::toggleDateExpanded() {
  _dateExpanded = !_dateExpanded;
  logLine(QStringLiteral("展开日期: ") + (_dateExpanded ? QStringLiteral("true") : QStringLiteral("false")));
  Q_EMIT changed();
}

void CreateEventWidgetState::toggleSmartParse() {
  // The shared setting follows while the form is open (closing puts back its
  // opening value). Turned on, the current text is read again at once; turned
  // off, the highlights go (dates an earlier reading set stay).
  _smartParseEnabled = !_smartParseEnabled;
  engine().get<SettingsManager>().set(Setting::aiSmartDateParseEnabled, _smartParseEnabled);
  if (_titleController) _titleController->invalidateAndReparse();
  Q_EMIT changed();
}

QString CreateEventWidgetState::_formatScheduleRangeLabel() const {
  Utils::ScheduleRangeOptions o;
  o.startTimezone = _startTimezone;
  o.startTimezoneDefinition = zoneText(storedDefinition(_startTimezone));
  o.endTimezone = _endTimezone;
  o.endTimezoneDefinition = zoneText(storedDefinition(_endTimezone));
  o.skipTimezoneConversion = _showTimezonePicker;
  QString text = CalendarItem::formatDisplayScheduleRangeForValues(engine(), _startTime, _endTime, _isAllDay,
                                                                   _isLunarDate, o);
  if (_recurrence) {
    const QString rule = _recurrenceDescription();
    if (!rule.isEmpty()) text += QStringLiteral("  (") + rule + u')';
  }
  return text;
}

bool CreateEventWidgetState::recurrenceEditable() const {
  if (store().isTemp) return true;
  const QString judged = _inputs.event ? _inputs.event->categoryId : _categoryId;
  return !isReadOnlyExternalCalendarCategory(engine(), judged) && !isReadOnlyExternalCalendarCategory(engine(), _categoryId);
}

bool CreateEventWidgetState::supportsRecurrenceSkip(const QString& categoryId) const {
  const auto calendars = engine().get<EventStorePorts>().calendars;
  const auto category = calendars ? calendars->getCategory(categoryId) : std::nullopt;
  if (!category) return true;
  // The app's own calendars count as local.
  return category->accountType == QLatin1String("local") || category->accountType == QLatin1String("ov");
}

CreateEventWidgetState::SpanState CreateEventWidgetState::_spanState() const {
  // The zone picker alone does not change the shape of an event's range.
  SpanState state = ScheduleChoiceState::_spanState();
  state.showTimezonePicker = false;
  return state;
}

DateTime CreateEventWidgetState::defaultEndFor(const DateTime& start) const {
  return _isAllDay ? editorstate::dateOnly(start).withTime(23, 59) : start.addHours(1);
}

void CreateEventWidgetState::setCategory(const QString& categoryId) {
  _categoryId = categoryId;
  const bool newOrDraft = !_inputs.event || _inputs.event->isDraft;
  if (newOrDraft && _recurrence && !supportsRecurrenceSkip(categoryId)) {
    EventRecurrence::Changes c;
    c.skipHolidays = false;
    c.skipAdjustedWorkdays = false;
    _recurrence = _recurrence->copyWith(c);
  }
  Q_EMIT changed();
}
