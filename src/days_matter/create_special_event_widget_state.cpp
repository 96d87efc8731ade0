#include "days_matter/create_special_event_widget_state.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence_description.h"
#include "calendar/event/lunar_helper.h"
#include "common/single_line_title.h"
#include "days_matter/event_list_row.h"
#include "days_matter/special_event_cover.h"
#include "days_matter/special_event_entries.h"
#include "engine/engine.h"
#include "time/utils_wall_clock.h"

#include <cmath>

namespace special_form_detail {

// A no-year solar birthday is kept in a leap year, so 29 February stays itself.
constexpr int kNoYearSolarYear = 2000;

QString lunarMonthName(int month, bool leap) {
  static const char16_t* const names[] = {u"正月", u"二月", u"三月", u"四月", u"五月", u"六月",
                                          u"七月", u"八月", u"九月", u"十月", u"冬月", u"腊月"};
  const QString name = month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString::number(month) + u'月';
  return leap ? QStringLiteral("闰") + name : name;
}

// The lunar day's short name when that day exists in the month, else its number and "日".
QString lunarDayText(int year, int month, int day, bool leap) {
  const auto length = LunarHelper::lunarMonthDays(PickerCalendar::engineYear(year), leap ? -month : month);
  if (length && day >= 1 && day <= *length) return SpecialEventRows::lunarDayShortName(day);
  return QString::number(day) + QStringLiteral("日");
}

Weekday weekdayOf(const DateTime& date) { return weekdayFromIso(date.weekday()); }

Duration timeOfDay(const DateTime& t) {
  return std::chrono::hours(t.hour()) + std::chrono::minutes(t.minute()) + std::chrono::seconds(t.second()) +
         std::chrono::milliseconds(t.millisecond()) + std::chrono::microseconds(t.microsecond());
}

}  // namespace special_form_detail

CreateSpecialEventWidgetState::CreateSpecialEventWidgetState(Engine& engine, EventManager& store, Inputs inputs,
                                                             Hooks hooks)
    : _type(inputs.type),
      _engine(engine),
      _store(store),
      _calendar(engine.get<CalendarManager>()),
      _inputs(std::move(inputs)),
      _hooks(std::move(hooks)) {
  load();
}

DateTime CreateSpecialEventWidgetState::today() const { return SpecialEventEntries::today(_calendar); }

QString CreateSpecialEventWidgetState::_typeName(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return QStringLiteral("生日");
    case SpecialEventType::anniversary: return QStringLiteral("纪念日");
    case SpecialEventType::countdown: return QStringLiteral("倒数日");
    case SpecialEventType::none: break;
  }
  return QStringLiteral("特殊日");
}

QString CreateSpecialEventWidgetState::categoryOf(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return QStringLiteral("default_category_birthday");
    case SpecialEventType::anniversary: return QStringLiteral("default_category_anniversary");
    case SpecialEventType::countdown: return QStringLiteral("default_category_countdown");
    case SpecialEventType::none: break;
  }
  return QStringLiteral("default_category_none");
}

QString CreateSpecialEventWidgetState::titleHint(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return QStringLiteral("例：妈妈、爸爸、老公、老婆");
    case SpecialEventType::anniversary: return QStringLiteral("例：结婚、恋爱、毕业");
    default: return QStringLiteral("例：毕业典礼");
  }
}

// ---- loading ----------------------------------------------------------------------------

void CreateSpecialEventWidgetState::load() {
  if (const auto& given = _inputs.event) {
    // The stored event under the whole id first; an occurrence's id names its series.
    EventPtr stored = _store.storedEvent(given->id);
    if (!stored) {
      const auto instance = _store.parseSeriesInstance(*given);
      if (instance.isInstance && !instance.masterId.isEmpty()) stored = _store.storedEvent(instance.masterId);
    }
    _editEvent = stored ? stored : std::make_shared<CalendarEvent>(*given);
  }
  const CalendarEvent* e = _editEvent.get();
  if (e && e->specialData && e->specialData->anniversary)
    if (AnniversarySettings::decode(*e->specialData->anniversary))
      _anniversarySettings = AnniversarySettings::fromJson(*e->specialData->anniversary);
  _reminders = e && e->reminders ? *e->reminders : QList<EventReminder>{};
  if (!e) {
    if (_inputs.initTime)
      _date = DateInfo{_inputs.initTime->year(), _inputs.initTime->month(), _inputs.initTime->day(), false, false};
  } else {
    _title = SingleLineTitle::normalize(e->title);
    if (e->specialData && e->start) {
      const SpecialEventData& data = *e->specialData;
      const DateTime start = SpecialEventEntries::localDateOf(*e->start);
      _type = data.type;
      const bool validYear = data.hasValidOriginYear();
      _noYear = _type == SpecialEventType::birthday && !validYear;
      if (data.isLunar) {
        // Without a usable origin year the lunar year is the start's, not its solar year.
        const int year = validYear ? data.originYear : SpecialEventEntries::lunarYearOf(start);
        _date = DateInfo{year, data.lunarMonth ? std::abs(*data.lunarMonth) : start.month(),
                         data.lunarDay.value_or(start.day()), true, data.isLeapMonth};
      } else {
        const int year = _type == SpecialEventType::anniversary && validYear ? data.originYear : start.year();
        _date = DateInfo{year, start.month(), start.day(), false, false};
      }
    }
    if (e->recurrence) _storedRule = *e->recurrence;
    if (_type == SpecialEventType::countdown && e->recurrence) loadCountdownRule(*e->recurrence);
  }
  const std::optional<QString> storedKey = e && e->specialData ? e->specialData->coverPresetKey : std::nullopt;
  if (storedKey && *storedKey == QString::fromUtf16(SpecialEventCovers::noneKey)) {
    _coverPresetKey = *storedKey;
  } else if (storedKey) {
    const auto cover = resolveSpecialEventCover(_type, storedKey);
    _coverPresetKey = cover ? cover->key : defaultSpecialEventCoverKey(_type);
  } else {
    _coverPresetKey = defaultSpecialEventCoverKey(_type);
  }
}

void CreateSpecialEventWidgetState::loadCountdownRule(const EventRecurrence& rule) {
  switch (rule.frequency()) {
    case FrequencyType::yearly:
      _cdFreq = CountdownFrequency::yearly;
      _cdInterval = rule.interval();
      break;
    case FrequencyType::monthly:
      _cdFreq = CountdownFrequency::monthly;
      _cdInterval = rule.interval();
      if (rule.monthlyType()) {
        if (const auto* byDay = std::get_if<MonthlyDay>(&*rule.monthlyType())) {
          _cdByMonthDay = true;
          _cdMonthDays = byDay->days;
        } else if (const auto* byWeekday = std::get_if<MonthlyWeekday>(&*rule.monthlyType())) {
          _cdByMonthDay = false;
          _cdWeekNumber = byWeekday->weekNumber;
          _cdWeekday = byWeekday->weekday;
        }
      }
      break;
    case FrequencyType::weekly:
      _cdFreq = CountdownFrequency::weekly;
      _cdInterval = rule.interval();
      _cdWeekdays = rule.byWeekdays().value_or(QList<Weekday>{});
      break;
    case FrequencyType::daily:
      _cdFreq = CountdownFrequency::single;
      break;
  }
  _cdInterval = std::clamp(_cdInterval, 1, 99);
  if (rule.count()) {
    _cdHasEnd = true;
    _cdEndType = CountdownEndType::count;
    _cdCount = std::clamp(*rule.count(), 1, 999);
  } else if (rule.until()) {
    _cdHasEnd = true;
    _cdEndType = CountdownEndType::until;
    _cdUntil = SpecialEventEntries::localDateOf(*rule.until());
  }
  if (_date && _date->isLunar && !_cdByMonthDay) {
    _cdByMonthDay = true;
    _cdMonthDays = {_date->day};
  }
}

bool CreateSpecialEventWidgetState::keepsStoredRule() const {
  return _isCountdown() && !_cdFreqTouched && _storedRule &&
         (_storedRule->frequency() == FrequencyType::daily || _storedRule->expandsIcsRuleText());
}

bool CreateSpecialEventWidgetState::_isRecurring() const {
  return _isCountdown() && (_cdFreq != CountdownFrequency::single || keepsStoredRule());
}

// ---- name -------------------------------------------------------------------------------

bool CreateSpecialEventWidgetState::canSave() const { return !SingleLineTitle::trim(_title).isEmpty(); }

void CreateSpecialEventWidgetState::setTitle(const QString& text) {
  _title = text;
  if (_inputs.onCanSaveChanged) _inputs.onCanSaveChanged(canSave());
}

// ---- dates ------------------------------------------------------------------------------

QString CreateSpecialEventWidgetState::_formatDate(const DateInfo& date) const {
  const bool showYear = !(_type == SpecialEventType::birthday && _noYear);
  if (!date.isLunar) {
    const QString monthDay = QStringLiteral("%1月%2日").arg(date.month).arg(date.day);
    if (!showYear) return monthDay;
    return QString::number(date.year) + QStringLiteral("年") + monthDay;
  }
  const QString monthDay = special_form_detail::lunarMonthName(date.month, date.isLeapMonth) +
                           special_form_detail::lunarDayText(date.year, date.month, date.day, date.isLeapMonth);
  if (!showYear) return QStringLiteral("农历") + monthDay;
  return QStringLiteral("农历") + QString::number(date.year) + QStringLiteral("年 ") + monthDay;
}

QString CreateSpecialEventWidgetState::dateRowText() const {
  if (_isCountdown()) return _cdDateTitle();
  return _date ? _formatDate(*_date) : QStringLiteral("点击选择日期");
}

std::optional<DateTime> CreateSpecialEventWidgetState::_toSolarDateTime(const DateInfo& date) {
  if (date.isLunar) return LunarHelper::exactLunarToSolar(date.year, date.isLeapMonth ? -date.month : date.month, date.day);
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DateTime::daysInMonth(date.year, date.month))
    return std::nullopt;
  return DateTime::local(date.year, date.month, date.day);
}

QString CreateSpecialEventWidgetState::_cdDateTitle() const {
  if (!_date) return _isRecurring() ? QStringLiteral("选择开始日期") : QStringLiteral("选择目标日期");
  if (!_isRecurring()) return _formatDate(*_date);
  const auto solar = _toSolarDateTime(*_date);
  const auto rule = _buildRecurrence();
  if (!solar || !rule) return _formatDate(*_date);
  std::optional<SpecialEventData> lunar;
  if (_date->isLunar) {
    SpecialEventData data(SpecialEventType::countdown);
    data.isLunar = true;
    data.isLeapMonth = _date->isLeapMonth;
    data.originYear = _date->year;
    data.lunarMonth = _date->month;
    data.lunarDay = _date->day;
    lunar = data;
  }
  const QString description = EventRecurrenceDescription::toDescription(*rule, *solar, lunar);
  if (rule->frequency() == FrequencyType::yearly)
    return QStringLiteral("从") + QString::number(_date->year) + QStringLiteral("年起 · ") + description;
  return QStringLiteral("从") + _formatDate(*_date) + QStringLiteral("起 · ") + description;
}

QString CreateSpecialEventWidgetState::_formatUntilDate(const DateTime& date) const {
  const QString solar = QStringLiteral("%1-%2-%3")
                            .arg(date.year(), 4, 10, QLatin1Char('0'))
                            .arg(date.month(), 2, 10, QLatin1Char('0'))
                            .arg(date.day(), 2, 10, QLatin1Char('0'));
  if (!_date || !_date->isLunar) return solar;
  const auto lunar = LunarHelper::solarToLunar(date.year(), date.month(), date.day());
  if (!lunar) return solar;
  const int month = std::abs(lunar->month);
  return QStringLiteral("农历") + QString::number(lunar->year) + QStringLiteral("年") +
         special_form_detail::lunarMonthName(month, lunar->isLeap()) + SpecialEventRows::lunarDayShortName(lunar->day);
}

std::optional<QString> CreateSpecialEventWidgetState::_getInfoBadge() const {
  if (!_date || !_toSolarDateTime(*_date)) return std::nullopt;
  const DateTime now = today();
  const DateTime solar = *_toSolarDateTime(*_date);
  switch (_type) {
    case SpecialEventType::birthday: {
      if (_noYear || !SpecialEventData::isValidBirthdayOriginYear(_date->year, now.year())) return std::nullopt;
      // Ages as the birthday list counts them (lunar birthdays by lunar dates).
      const auto event = provisionalEvent();
      const auto entry = event ? SpecialEventEntries::getBirthdayEntry(_calendar, *event) : std::nullopt;
      if (!entry || entry->turningAge <= 0) return std::nullopt;
      return QStringLiteral("下次将满 %1 岁").arg(entry->turningAge);
    }
    case SpecialEventType::anniversary: {
      if (!_anniversarySettings.annual || solar.isAfter(now)) return std::nullopt;
      auto event = provisionalEvent();
      if (!event) return std::nullopt;
      // The yearly count alone: milestones are not badges.
      event->specialData->anniversary = _anniversarySettings.copyWith({.enabled = false}).toJson();
      const auto entry = SpecialEventEntries::getAnniversaryEntry(_calendar, *event);
      if (!entry || entry->yearsCount <= 0) return std::nullopt;
      return QStringLiteral("下次第 %1 周年").arg(entry->yearsCount);
    }
    case SpecialEventType::countdown: {
      if (_isRecurring()) return std::nullopt;
      const int days = SpecialEventEntries::daysBetween(now, solar);
      if (days > 0) return QStringLiteral("还有 %1 天").arg(days);
      if (days < 0) return QStringLiteral("已经 %1 天").arg(-days);
      return QStringLiteral("就是今天！");
    }
    case SpecialEventType::none: break;
  }
  return std::nullopt;
}

DateInfo CreateSpecialEventWidgetState::pickerInitialDate() const {
  if (_date) return *_date;
  const DateTime now = today();
  return DateInfo{now.year(), now.month(), now.day(), false, false};
}

bool CreateSpecialEventWidgetState::pickDate(const DateInfo& pickedIn) {
  DateInfo picked = pickedIn;
  // A month-and-day pick carries no year: it takes the placeholder a no-year birthday is kept in.
  if (picked.year < 1) picked.year = _placeholderYearForNoYearBirthday(picked);
  if (_type == SpecialEventType::birthday && !_noYear) {
    const auto solar = _toSolarDateTime(picked);
    if (solar && solar->isAfter(today())) {
      if (_hooks.toast) _hooks.toast(QStringLiteral("生日不能晚于今天"));
      return false;
    }
  }
  if (_cdFreq == CountdownFrequency::monthly && (!_date || _date->isLunar != picked.isLunar)) {
    _cdMonthDays = {picked.day};
    if (picked.isLunar) _cdByMonthDay = true;
  }
  _date = picked;
  return true;
}

int CreateSpecialEventWidgetState::_placeholderYearForNoYearBirthday(const DateInfo& date) const {
  const int year = _calendar.currentYear();
  if (date.isLunar && date.isLeapMonth) return LunarHelper::nearestLeapMonthYear(year, date.month).value_or(year);
  if (!date.isLunar) return special_form_detail::kNoYearSolarYear;
  return year;
}

// ---- countdown repeat rule --------------------------------------------------------------

void CreateSpecialEventWidgetState::chooseFrequency(CountdownFrequency freq) {
  if (freq == _cdFreq && !keepsStoredRule()) return;
  _cdFreqTouched = true;
  _cdFreq = freq;
  const auto solar = _date ? _toSolarDateTime(*_date) : std::nullopt;
  if (freq == CountdownFrequency::weekly) {
    if (solar)
      _cdWeekdays = {special_form_detail::weekdayOf(*solar)};
    else if (_cdWeekdays.isEmpty())
      _cdWeekdays = {Weekday::mo};
  } else if (freq == CountdownFrequency::monthly && _date) {
    _cdMonthDays = {_date->isLunar ? _date->day : (solar ? solar->day() : 1)};
  }
}

void CreateSpecialEventWidgetState::setHasEnd(bool on) {
  _cdHasEnd = on;
  _cdEndType = on ? CountdownEndType::count : CountdownEndType::never;
}

std::optional<EventRecurrence> CreateSpecialEventWidgetState::_buildRecurrence() const {
  if (keepsStoredRule()) return _storedRule;
  if (_cdFreq == CountdownFrequency::single) return std::nullopt;
  EventRecurrence::Options o;
  o.interval = _cdInterval;
  if (_cdHasEnd && _cdEndType == CountdownEndType::count) o.count = _cdCount;
  if (_cdHasEnd && _cdEndType == CountdownEndType::until) o.until = _cdUntil;
  const bool carry = !_cdFreqTouched && _storedRule;
  if (_storedRule) {
    o.weekStart = _storedRule->weekStart();
    o.skipHolidays = _storedRule->skipHolidays();
    o.skipAdjustedWorkdays = _storedRule->skipAdjustedWorkdays();
  }
  if (carry) {
    o.byMonths = _storedRule->byMonths();
    o.dateFilter = _storedRule->dateFilter();
  }
  const bool lunar = _date && _date->isLunar;
  switch (_cdFreq) {
    case CountdownFrequency::weekly: {
      QList<Weekday> days = _cdWeekdays;
      if (days.isEmpty()) {
        const auto solar = _date ? _toSolarDateTime(*_date) : std::nullopt;
        days = {solar ? special_form_detail::weekdayOf(*solar) : Weekday::mo};
      }
      o.byWeekdays = days;
      if (carry) o.monthlyType = _storedRule->monthlyType();
      return EventRecurrence(FrequencyType::weekly, o);
    }
    case CountdownFrequency::monthly:
      if (_cdByMonthDay || lunar)
        o.monthlyType = MonthlyDay::multiple(_cdMonthDays);
      else
        o.monthlyType = MonthlyWeekday{_cdWeekNumber, _cdWeekday};
      if (carry) o.byWeekdays = _storedRule->byWeekdays();
      return EventRecurrence(FrequencyType::monthly, o);
    case CountdownFrequency::yearly:
      if (carry) {
        o.monthlyType = _storedRule->monthlyType();
        o.byWeekdays = _storedRule->byWeekdays();
      }
      return EventRecurrence(FrequencyType::yearly, o);
    case CountdownFrequency::single: break;
  }
  return std::nullopt;
}

// ---- reminders --------------------------------------------------------------------------

EventReminder CreateSpecialEventWidgetState::_birthdayPickerReminder(const EventReminder& reminder, bool toPicker) const {
  const auto type = reminder.trigger.type;
  if (_type != SpecialEventType::birthday || !_editEvent || !_editEvent->start ||
      (type != ReminderTriggerType::beforeStart && type != ReminderTriggerType::afterStart))
    return reminder;
  const DateTime wall = _editEvent->startWallClock().value_or(*_editEvent->start);
  const Duration t = special_form_detail::timeOfDay(wall);
  const Duration o = type == ReminderTriggerType::beforeStart ? -reminder.trigger.offset : reminder.trigger.offset;
  const Duration moved = toPicker ? o + t : o - t;
  EventReminder out = reminder;
  out.trigger = ReminderTrigger::relative(moved < Duration(0) ? -moved : moved,
                                          moved < Duration(0) ? ReminderTriggerType::beforeStart
                                                              : ReminderTriggerType::afterStart);
  return out;
}

QList<EventReminder> CreateSpecialEventWidgetState::remindersForPicker() const {
  QList<EventReminder> out;
  for (const EventReminder& r : _reminders) out << _birthdayPickerReminder(r, true);
  return out;
}

void CreateSpecialEventWidgetState::setRemindersFromPicker(const QList<EventReminder>& picked) {
  _reminders.clear();
  for (const EventReminder& r : picked) _reminders << _birthdayPickerReminder(r, false);
}

QString CreateSpecialEventWidgetState::anniversaryReminderText() const {
  if (_reminders.isEmpty()) return QStringLiteral("不提醒");
  if (_reminders.size() == 1) return _birthdayPickerReminder(_reminders.first(), true).trigger.describe(true);
  return QString::number(_reminders.size()) + QStringLiteral(" 个提醒");
}

QStringList CreateSpecialEventWidgetState::reminderChipTexts() const {
  QStringList out;
  for (const EventReminder& r : remindersForPicker()) out << r.trigger.describe(true);
  return out;
}

void CreateSpecialEventWidgetState::setAnniversarySettings(const AnniversarySettings& settings) {
  _anniversarySettings = settings;
  _anniversaryTouched = true;
}

// ---- saving -----------------------------------------------------------------------------

SpecialEventData CreateSpecialEventWidgetState::buildSpecialData(const DateInfo& used, bool noYear,
                                                                 const std::optional<EventRecurrence>& rule) const {
  SpecialEventData data(_type);
  data.isLunar = used.isLunar;
  data.isLeapMonth = used.isLunar && used.isLeapMonth;
  data.endLeapMonth = data.isLeapMonth;
  if (used.isLunar && rule && rule->until()) {
    const DateTime until = *rule->until();
    const auto lunar = LunarHelper::solarToLunar(until.year(), until.month(), until.day());
    data.repeatEndLeapMonth = lunar ? lunar->isLeap()
                                    : (_editEvent && _editEvent->specialData && _editEvent->specialData->repeatEndLeapMonth);
  }
  data.originYear = noYear ? 0 : used.year;
  if (used.isLunar) {
    data.lunarMonth = used.month;
    data.lunarDay = used.day;
  }
  data.coverPresetKey = _coverPresetKey;
  if (_type == SpecialEventType::anniversary) {
    const auto stored = _editEvent && _editEvent->specialData ? _editEvent->specialData->anniversary : std::nullopt;
    if (!_anniversaryTouched && stored) {
      data.anniversary = stored;
    } else {
      // The stored map's other entries survive; the settings' own entries are replaced.
      Json map = stored ? AnniversarySettings::decode(*stored).value_or(Json::object()) : Json::object();
      const Json settings = _anniversarySettings.toJson();
      for (const auto& [key, value] : settings.items()) map[key] = value;
      data.anniversary = map;
    }
  }
  return data;
}

std::optional<CalendarEvent> CreateSpecialEventWidgetState::provisionalEvent() const {
  if (!_date) return std::nullopt;
  const bool noYear = _type == SpecialEventType::birthday &&
                      (_noYear || !SpecialEventData::isValidBirthdayOriginYear(_date->year, _calendar.currentYear()));
  DateInfo used = *_date;
  if (noYear) used.year = _placeholderYearForNoYearBirthday(used);
  const auto start = _toSolarDateTime(used);
  if (!start) return std::nullopt;
  const bool yearly = _type == SpecialEventType::birthday ||
                      (_type == SpecialEventType::anniversary && _anniversarySettings.annual);
  const std::optional<EventRecurrence> rule =
      yearly ? std::optional<EventRecurrence>(EventRecurrence(FrequencyType::yearly))
             : (_isCountdown() ? _buildRecurrence() : std::nullopt);
  CalendarEventFields f;
  if (_editEvent) f.id = _editEvent->id;
  f.categoryId = _editEvent ? _editEvent->categoryId : categoryOf(_type);
  f.title = SingleLineTitle::trim(_title);
  f.start = *start;
  f.end = *start;
  f.allDay = true;
  f.recurrence = rule;
  f.specialData = buildSpecialData(used, noYear, rule);
  return CalendarEvent(std::move(f));
}

void CreateSpecialEventWidgetState::refuse(const QString& message, const std::function<void(bool)>& done) const {
  if (!message.isEmpty() && _hooks.toast) _hooks.toast(message);
  if (done) done(false);
}

void CreateSpecialEventWidgetState::onSave(bool close, std::function<void(bool)> done) {
  if (_saving) return refuse({}, done);
  const QString name = SingleLineTitle::trim(_title);
  if (name.isEmpty()) return refuse(QStringLiteral("请输入名称"), done);
  if (!_date) return refuse(QStringLiteral("请选择日期"), done);
  const DateTime now = today();
  const bool noYear = _type == SpecialEventType::birthday &&
                      (_noYear || !SpecialEventData::isValidBirthdayOriginYear(_date->year, now.year()));
  DateInfo used = *_date;
  if (noYear) used.year = _placeholderYearForNoYearBirthday(used);
  const auto start = _toSolarDateTime(used);
  if (!start) return refuse(QStringLiteral("日期无效，请重新选择"), done);
  // The year switch may have been turned off after a later date was picked.
  if (_type == SpecialEventType::birthday && !noYear && start->isAfter(now))
    return refuse(QStringLiteral("生日不能晚于今天"), done);
  if (_type == SpecialEventType::anniversary && _anniversarySettings.enabled) {
    if (_hooks.commitPendingNode && !_hooks.commitPendingNode()) return refuse({}, done);
    if (_anniversarySettings.nodes.isEmpty()) return refuse(QStringLiteral("请添加至少一个纪念日期，或关闭天数纪念"), done);
    for (const AnniversaryNode& node : _anniversarySettings.nodes)
      if (!_anniversarySettings.date(used.year, used.month, used.day, used.isLunar, used.isLeapMonth, node))
        return refuse(QStringLiteral("纪念日期超出支持范围，请调整起始日或天数"), done);
  }
  const bool annual = _type == SpecialEventType::anniversary && _anniversarySettings.annual;
  std::optional<EventRecurrence> rule;
  if (_type == SpecialEventType::birthday || annual)
    rule = EventRecurrence(FrequencyType::yearly);
  else if (_isCountdown())
    rule = _buildRecurrence();
  const SpecialEventData data = buildSpecialData(used, noYear, rule);
  const QList<EventReminder> reminders =
      _type == SpecialEventType::anniversary && !annual ? QList<EventReminder>{} : _reminders;

  EventPtr saved;
  if (!_isEdit()) {
    CalendarEventFields f;
    f.categoryId = categoryOf(_type);
    f.title = name;
    f.start = *start;
    f.end = *start;
    f.allDay = true;
    f.recurrence = rule;
    f.reminders = reminders;
    f.specialData = data;
    saved = std::make_shared<CalendarEvent>(std::move(f));
  } else {
    // The event as stored now: a gone one is told, never reported as updated.
    const EventPtr stored = _editEvent ? _store.storedEvent(_editEvent->id) : nullptr;
    if (!stored) return refuse(QStringLiteral("该") + typeName() + QStringLiteral("已不存在"), done);
    saved = std::make_shared<CalendarEvent>(*stored);
    const std::optional<DateTime> oldStart = stored->start;
    const std::optional<DateTime> oldEnd = stored->end ? stored->end : stored->start;
    const bool birthday = _type == SpecialEventType::birthday;
    saved->title = name;
    // A birthday keeps the time of day it was stored with; the end never comes before the start.
    saved->start = birthday && oldStart ? Utils::copyTimeToDate(*oldStart, *start) : *start;
    DateTime end = birthday && oldEnd ? Utils::copyTimeToDate(*oldEnd, *start) : *start;
    if (end.isBefore(*saved->start)) end = *saved->start;
    saved->end = end;
    saved->allDay = true;
    saved->recurrence = rule;
    saved->reminders = reminders;
    saved->specialData = data;
  }
  _saving = true;
  const bool edit = _isEdit();
  const QString doneText = (edit ? QStringLiteral("已更新") : QStringLiteral("已创建")) + typeName();
  auto answer = [this, life = std::weak_ptr<int>(_life), close, done = std::move(done), doneText](const QString& error) {
    if (life.expired()) {
      if (done) done(error.isEmpty());
      return;
    }
    _saving = false;
    if (!error.isEmpty()) return refuse(QStringLiteral("保存失败：") + error, done);
    if (_hooks.toast) _hooks.toast(doneText);
    if (close && _hooks.close) _hooks.close();
    if (done) done(true);
  };
  if (edit)
    _store.updateEvent(saved, std::move(answer));
  else
    _store.addEvent(saved, std::move(answer));
}
