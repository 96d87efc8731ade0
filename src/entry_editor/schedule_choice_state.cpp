#include "entry_editor/schedule_choice_state.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/lunar_helper.h"
#include "calendar/event/optional_zone.h"
#include "common/single_line_title.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_labels.h"

namespace {

DateTime dateOnly(const DateTime& v) { return DateTime::local(v.year(), v.month(), v.day()); }

// Daily, every day, with no date filter, count or end.
bool isPlainDailyRule(const EventRecurrence& r) {
  return r.frequency() == FrequencyType::daily && r.interval() == 1 && !r.dateFilter() && !r.count() && !r.until();
}

}  // namespace

ScheduleChoiceState::ScheduleChoiceState(Engine& engine, std::function<void(const QString&)> toastHook, QObject* parent)
    : QObject(parent), _engine(engine), _toastHook(std::move(toastHook)) {
  _localTz = _engine.get<TimeZoneHelper>().getLocalTimezone();
}

ScheduleChoiceState::~ScheduleChoiceState() = default;

// --- title ---

bool ScheduleChoiceState::canSave() const { return !SingleLineTitle::trim(titleText).isEmpty(); }

QString ScheduleChoiceState::_cleanTitleForSave() const {
  if (_titleController) {
    const QString cleaned = SingleLineTitle::trim(_titleController->cleanedActionTitle());
    if (!cleaned.isEmpty()) return cleaned;
  }
  return SingleLineTitle::trim(titleText);
}

// --- dates ---

DateInfo ScheduleChoiceState::_lunarDateInfoFromSolar(const DateTime& d) {
  DateInfo info = lunar_date::toLunar(DateInfo{d.year(), d.month(), d.day()}).value_or(DateInfo{d.year(), d.month(), d.day()});
  info.isLunar = true;
  return info;
}

std::optional<DateTime> ScheduleChoiceState::_solarDateFromDateInfo(const DateInfo& info) {
  if (!info.isLunar) return DateTime::local(info.year, info.month, info.day);
  return LunarHelper::lunarToSolar(info.year, info.month, info.day, info.isLeapMonth);
}

DateInfo ScheduleChoiceState::_startDateInfoFor(const DateTime& d) const {
  DateInfo info = _lunarDateInfoFromSolar(d);
  if (_lunarYear) info.year = *_lunarYear;
  if (_lunarMonth) info.month = *_lunarMonth;
  if (_lunarDay) info.day = *_lunarDay;
  info.isLeapMonth = _startLeapMonth;
  return info;
}

DateInfo ScheduleChoiceState::_endDateInfoFor(const DateTime& d) const {
  DateInfo info = _lunarDateInfoFromSolar(d);
  info.isLeapMonth = _endLeapMonth;
  return info;
}

DateInfo ScheduleChoiceState::_startDateInfo() const {
  const DateTime start = formStart().value_or(DateTime::now(_engine.clock()));
  if (_isLunarDate) return _startDateInfoFor(start);
  return DateInfo{start.year(), start.month(), start.day()};
}

DateInfo ScheduleChoiceState::_endDateInfo() const {
  const auto formed = formEnd();
  const DateTime end = formed ? *formed : defaultEndFor(formStart().value_or(DateTime::now(_engine.clock())));
  if (_isLunarDate) return _endDateInfoFor(end);
  return DateInfo{end.year(), end.month(), end.day()};
}

void ScheduleChoiceState::keepDuration(std::optional<DateTime> newStart, std::optional<DateTime> newEnd) {
  const DateTime now = DateTime::now(_engine.clock());
  const DateTime oldStart = formStart().value_or(newStart.value_or(now));
  const DateTime oldEnd = formEnd().value_or(newStart ? defaultEndFor(oldStart) : newEnd.value_or(now));
  Utils::AdjustEventTimesOptions o;
  o.newStart = newStart;
  o.newEnd = newEnd;
  if (zonesInEffect()) {
    o.startTimezone = _startTimezone;
    o.startTimezoneDefinition = zoneText(storedDefinition(_startTimezone));
    o.endTimezone = _endTimezone.isEmpty() ? _startTimezone : _endTimezone;
    o.endTimezoneDefinition = zoneText(storedDefinition(o.endTimezone));
  }
  const Utils::TimeRange r = Utils::adjustEventTimes(oldStart, oldEnd, o);
  setFormStart(r.start);
  setFormEnd(r.end);
}

void ScheduleChoiceState::_updateStartTimePreservingDuration(const DateTime& newStart) {
  keepDuration(newStart, std::nullopt);
}

void ScheduleChoiceState::_applyStartDateSelection(const DateInfo& picked) {
  const auto day = _solarDateFromDateInfo(picked);
  if (!day) return;
  const auto start = formStart();
  _updateStartTimePreservingDuration(start ? day->withTime(start->hour(), start->minute()) : day->withTime(8));
  if (picked.isLunar) {
    _isLunarDate = true;
    _lunarYear = picked.year;
    _lunarMonth = picked.month;
    _lunarDay = picked.day;
    _startLeapMonth = picked.isLeapMonth;
    _syncEndLeapMonthFromSolar();
  } else {
    clearLunarSelection();
  }
  Q_EMIT changed();
}

void ScheduleChoiceState::_applyEndDateSelection(const DateInfo& picked) {
  const auto day = _solarDateFromDateInfo(picked);
  if (!day) return;
  const auto end = formEnd();
  const DateTime newEnd = end ? day->withTime(end->hour(), end->minute()) : day->withTime(9);
  if (!end) setFormEnd(newEnd);
  keepDuration(std::nullopt, newEnd);
  if (picked.isLunar) {
    _isLunarDate = true;
    _ensureStartLunarDefinition();
    _endLeapMonth = picked.isLeapMonth;
  } else {
    clearLunarSelection();
  }
  Q_EMIT changed();
}

void ScheduleChoiceState::setStartTimeOfDay(int hour, int minute) {
  _updateStartTimePreservingDuration(dateOnly(formStart().value_or(DateTime::now(_engine.clock()))).withTime(hour, minute));
  Q_EMIT changed();
}

void ScheduleChoiceState::setEndTimeOfDay(int hour, int minute) {
  keepDuration(std::nullopt, dateOnly(formEnd().value_or(DateTime::now(_engine.clock()))).withTime(hour, minute));
  Q_EMIT changed();
}

void ScheduleChoiceState::applyQuickDate(const DateTime& day) {
  const auto start = formStart();
  _updateStartTimePreservingDuration(start ? dateOnly(day).withTime(start->hour(), start->minute())
                                           : dateOnly(day).withTime(8));
  clearLunarSelection();
  Q_EMIT changed();
}

QString ScheduleChoiceState::_formatDateLabel(const DateTime& date, bool isEnd) const {
  if (!_isLunarDate) return Utils::formatDatePart(_engine, date);
  const DateInfo info = isEnd ? _endDateInfo() : _startDateInfo();
  return QStringLiteral("农历") + QString::number(info.year) + u'年' + (info.isLeapMonth ? QStringLiteral("闰") : QString()) +
         CalendarManager::getLunarMonthInChinese(info.month) + CalendarManager::getLunarDayInChinese(info.day);
}

// --- lunar choice ---

void ScheduleChoiceState::_ensureStartLunarDefinition() {
  const auto start = formStart();
  if (!start || (_lunarYear && _lunarMonth && _lunarDay)) return;
  const auto lunar = lunar_date::toLunar(DateInfo{start->year(), start->month(), start->day()});
  if (!lunar) return;
  if (!_lunarYear) _lunarYear = lunar->year;
  if (!_lunarMonth) _lunarMonth = lunar->month;
  if (!_lunarDay) _lunarDay = lunar->day;
  _startLeapMonth = _startLeapMonth || lunar->isLeapMonth;
}

void ScheduleChoiceState::_syncEndLeapMonthFromSolar() {
  const auto end = formEnd();
  if (!_isLunarDate || !end) return;
  _endLeapMonth = _lunarDateInfoFromSolar(*end).isLeapMonth;
}

void ScheduleChoiceState::clearLunarSelection() {
  _isLunarDate = _startLeapMonth = _endLeapMonth = _repeatEndLeapMonth = false;
  _lunarYear.reset();
  _lunarMonth.reset();
  _lunarDay.reset();
}

// --- zones ---

void ScheduleChoiceState::_setTimezoneEnabled(bool on) {
  const auto start = formStart();
  const auto end = formEnd();
  if (!on && !_isAllDay && !_isLunarDate && start && end) {
    const QString endZone = _endTimezone.isEmpty() ? _startTimezone : _endTimezone;
    setFormStart(Utils::toLocalWithTimezone(_engine, *start, _startTimezone, zoneText(storedDefinition(_startTimezone))));
    setFormEnd(Utils::toLocalWithTimezone(_engine, *end, endZone, zoneText(storedDefinition(endZone))));
    _startTimezone = _endTimezone = _localTz;
  }
  _showTimezonePicker = on;
  Q_EMIT changed();
}

void ScheduleChoiceState::setStartTimezone(const QString& zone) {
  if (zone.isEmpty() || zone == _startTimezone) return;
  const auto start = formStart();
  if ((!_isAllDay || zonesMoveAllDayTimes()) && start) {
    const DateTime instant = Utils::toUtcWithTimezone(*start, _startTimezone, zoneText(storedDefinition(_startTimezone)));
    setFormStart(Utils::toTimezoneWallClock(instant, zone, zoneText(storedDefinition(zone))));
  }
  _startTimezone = zone;
  Q_EMIT changed();
}

void ScheduleChoiceState::setEndTimezone(const QString& zone) {
  if (zone.isEmpty() || zone == _endTimezone) return;
  const auto end = formEnd();
  if ((!_isAllDay || zonesMoveAllDayTimes()) && end) {
    const QString old = _endTimezone.isEmpty() ? _startTimezone : _endTimezone;
    const DateTime instant = Utils::toUtcWithTimezone(*end, old, zoneText(storedDefinition(old)));
    setFormEnd(Utils::toTimezoneWallClock(instant, zone, zoneText(storedDefinition(zone))));
  }
  _endTimezone = zone;
  Q_EMIT changed();
}

// --- repeat and the long-span offer ---

QString ScheduleChoiceState::_recurrenceDescription() const {
  if (!_recurrence) return QStringLiteral("单次");
  QString text = EventRecurrenceDescription::toDescription(
      *_recurrence, formStart().value_or(DateTime::now(_engine.clock())), _specialDataForCurrentSelection());
  if (_recurrence->count()) text += QStringLiteral("（含首次）");
  return text;
}

std::pair<QString, QString> ScheduleChoiceState::spanZones() const {
  if (!zonesInEffect()) return {};
  return {_startTimezone, _endTimezone.isEmpty() ? _startTimezone : _endTimezone};
}

ScheduleChoiceState::SpanState ScheduleChoiceState::_spanState() const {
  return SpanState{_isAllDay,    formEnd(),   _endTimezone,   hasDate(),
                   _isLunarDate, formStart(), _startTimezone, _showTimezonePicker};
}

qint64 ScheduleChoiceState::_spanDays() const {
  const auto start = formStart();
  const auto end = formEnd();
  if (!start || !end) return -1;
  return LongSpanRepeat::spanDays(*start, *end);
}

std::optional<DateTime> ScheduleChoiceState::_dailyRepeatEnd() const {
  const auto start = formStart();
  const auto end = formEnd();
  if (!hasDate() || !start || !end) return std::nullopt;
  const auto [startZone, endZone] = spanZones();
  return LongSpanRepeat::dailyEnd(_isAllDay, *end, endZone, zoneText(storedDefinition(endZone)), *start, startZone,
                                  zoneText(storedDefinition(startZone)));
}

void ScheduleChoiceState::_applyRecurrenceSelection(const std::optional<EventRecurrence>& rule) {
  const bool daily = rule && rule->frequency() == FrequencyType::daily && rule->interval() == 1 && !rule->dateFilter();
  if (hasDate() && !_recurrence && daily && _spanDays() > LongSpanRepeat::hintThresholdDays) {
    // A long range chosen to repeat daily becomes its first day.
    if (const auto end = _dailyRepeatEnd()) {
      setFormEnd(*end);
      _syncEndLeapMonthFromSolar();
      if (remembersShrunkSpan(*rule))
        _dailyRepeatSpanState = _spanState();
      else
        _dailyRepeatSpanState.reset();
    } else if (dropsDailyChoiceWithoutFirstDay()) {
      return;
    }
  } else if (!rule || !isPlainDailyRule(*rule)) {
    _dailyRepeatSpanState.reset();
  }
  _recurrence = rule;
  Q_EMIT changed();
}

std::optional<ScheduleChoiceState::SpanHint> ScheduleChoiceState::spanHint() const {
  if (!hasDate() || !recurrenceEditable()) return std::nullopt;
  if (!_recurrence && _spanDays() > LongSpanRepeat::hintThresholdDays)
    return SpanHint{false, LongSpanRepeat::offerMessage(itemKind())};
  const auto start = formStart();
  const auto end = formEnd();
  if (_recurrence && isPlainDailyRule(*_recurrence) && _dailyRepeatSpanState && *_dailyRepeatSpanState == _spanState() &&
      start && end) {
    const bool zones = spanHintReadsZonesInEffect() ? zonesInEffect() : _showTimezonePicker;
    return SpanHint{true, LongSpanRepeat::convertedMessage(itemKind(), _isAllDay, zones, *start, *end)};
  }
  return std::nullopt;
}

void ScheduleChoiceState::_applySuggestedDailyRepeat() {
  if (!hasDate() || !recurrenceEditable() || _recurrence || _spanDays() <= LongSpanRepeat::hintThresholdDays) return;
  const auto [startZone, endZone] = spanZones();
  const auto daily =
      LongSpanRepeat::toDailyRepeat(_isAllDay, *formStart(), startZone, zoneText(storedDefinition(startZone)),
                                    *formEnd(), endZone, zoneText(storedDefinition(endZone)));
  if (!daily) return;
  setFormEnd(daily->end);
  _syncEndLeapMonthFromSolar();
  if (dailyRepeatClearsRepeatEndLeap()) _repeatEndLeapMonth = false;
  EventRecurrence::Options o;
  o.count = daily->count;
  _recurrence = EventRecurrence(FrequencyType::daily, o);
  _dailyRepeatSpanState.reset();
  Q_EMIT changed();
}

void ScheduleChoiceState::applyRecurrenceCount(const std::optional<EventRecurrence>& rule) {
  if (!rule) return;
  _applyRecurrenceSelection(rule);
  _dailyRepeatSpanState.reset();
  Q_EMIT changed();
}

// --- reminders ---

void ScheduleChoiceState::applyReminders(const QList<EventReminder>& reminders) {
  _reminders = reminders;
  if (!reminders.isEmpty()) _rememberReminder(reminders.first().trigger);
  Q_EMIT changed();
}

void ScheduleChoiceState::_rememberReminder(const ReminderTrigger& trigger) {
  auto& settings = _engine.get<SettingsManager>();
  using std::chrono::duration_cast;
  if (_isAllDay) {
    if (trigger.type == ReminderTriggerType::afterStart) {
      settings.set(Setting::lastAllDayReminderDaysBefore, 0);
    } else if (trigger.type == ReminderTriggerType::beforeStart) {
      const qint64 hours = duration_cast<std::chrono::hours>(trigger.offset).count();
      if (hours >= 1) settings.set(Setting::lastAllDayReminderDaysBefore, (hours + 23) / 24);
    }
  } else if (trigger.type == ReminderTriggerType::beforeStart) {
    settings.set(Setting::lastReminderMinutesNormal, duration_cast<std::chrono::minutes>(trigger.offset).count());
  }
  settings.set(Setting::lastAllDaySelection, _isAllDay);
  rememberEditorChoices(settings);
}

void ScheduleChoiceState::toast(const QString& message) {
  _toasts << message;
  if (_toastHook) _toastHook(message);
}
