#include "picker/calendar/reminder_picker_model.h"

#include <algorithm>
#include <chrono>




const QList<ReminderTrigger>& dayReminderPickerList() {
  static const QList<ReminderTrigger> list = [] {
    QList<ReminderTrigger> out;
    for (int m : {0, 5, 10, 15, 30, 60, 1440})
      out << ReminderTrigger::relative(std::chrono::minutes(m), ReminderTriggerType::beforeStart);
    return out;
  }();
  return list;
}

QList<ReminderTrigger> fullDayReminderPickerList(int h) {
  QList<ReminderTrigger> out{ReminderTrigger::relative(std::chrono::hours(h), ReminderTriggerType::afterStart)};
  for (int days : {1, 2, 3, 7}) out << ReminderTrigger::relative(std::chrono::hours(24 * days - h), ReminderTriggerType::beforeStart);
  return out;
}

int reminderPickerDesktopDialogHeight(ReminderPickerType type) {
  const int n = (type == ReminderPickerType::day ? 7 : 5) + 1;
  const int height = 40 * n + 126 + (n < 1 ? 0 : n - 1);
  return std::clamp(height, 340, 440);
}

std::optional<FullDayReminderValue> fullDayReminderValue(const std::optional<ReminderTrigger>& trigger, int hour) {
  if (!trigger) return FullDayReminderValue{0, hour};
  if (trigger->offset % std::chrono::hours(1) != Duration(0)) return std::nullopt;
  const qint64 h = std::chrono::duration_cast<std::chrono::hours>(trigger->offset).count();
  if (trigger->type == ReminderTriggerType::afterStart && h >= 0 && h <= 23) return FullDayReminderValue{0, int(h)};
  if (trigger->type == ReminderTriggerType::beforeStart && h >= 1) {
    const qint64 d = (h + 23) / 24;
    return FullDayReminderValue{int(d), int(24 * d - h)};
  }
  return std::nullopt;
}

// --- multi picker ---

ReminderMultiPickerModel::ReminderMultiPickerModel(const std::optional<QList<EventReminder>>& reminders,
                                                   ReminderPickerType type, int allDayReminderHour)
    : _type(type), _hour(allDayReminderHour) {
  const QList<EventReminder> list = reminders.value_or(QList<EventReminder>{});
  for (const EventReminder& r : list) _continuous = _continuous || r.continuous;
  const QList<ReminderTrigger> presetList = presets();
  for (const EventReminder& r : list) {
    _selectedTriggers << r.trigger;
    forget(r.trigger);
    _reminderByTrigger.append({r.trigger, r});
    if (!presetList.contains(r.trigger) && !_customTriggers.contains(r.trigger)) _customTriggers << r.trigger;
  }
}

QList<ReminderTrigger> ReminderMultiPickerModel::presets() const {
  return isFullDay() ? fullDayReminderPickerList(_hour) : dayReminderPickerList();
}

const EventReminder* ReminderMultiPickerModel::given(const ReminderTrigger& t) const {
  for (const auto& [trigger, reminder] : _reminderByTrigger)
    if (trigger == t) return &reminder;
  return nullptr;
}

void ReminderMultiPickerModel::forget(const ReminderTrigger& t) {
  _reminderByTrigger.removeIf([&](const auto& entry) { return entry.first == t; });
}

void ReminderMultiPickerModel::toggle(const ReminderTrigger& t) {
  if (isSelected(t)) {
    _selectedTriggers.removeAll(t);
    if (_selectedTriggers.isEmpty()) _continuous = false;
  } else {
    _selectedTriggers << t;
  }
}

void ReminderMultiPickerModel::removeCustom(const ReminderTrigger& t) {
  _customTriggers.removeAll(t);
  _selectedTriggers.removeAll(t);
  forget(t);
  if (_selectedTriggers.isEmpty()) _continuous = false;
}

void ReminderMultiPickerModel::clearAll() {
  _selectedTriggers.clear();
  _continuous = false;
}

bool ReminderMultiPickerModel::applyCustom(const std::optional<ReminderTrigger>& existing, const ReminderTrigger& made) {
  if ((!existing || !(*existing == made)) && isSelected(made)) return false;
  if (!existing) {
    _selectedTriggers << made;
  } else {
    const qsizetype at = _selectedTriggers.indexOf(*existing);
    if (at >= 0)
      _selectedTriggers[at] = made;
    else
      _selectedTriggers << made;
    if (const EventReminder* g = given(*existing)) {
      EventReminder moved = *g;
      moved.trigger = made;
      forget(*existing);
      forget(made);
      _reminderByTrigger.append({made, moved});
    }
    _customTriggers.removeAll(*existing);
  }
  if (!presets().contains(made) && !_customTriggers.contains(made)) _customTriggers << made;
  return true;
}

void ReminderMultiPickerModel::setContinuous(bool on) {
  _continuous = on;
  _continuousTouched = true;
}

QList<EventReminder> ReminderMultiPickerModel::buildResult() const {
  QList<EventReminder> out;
  for (const ReminderTrigger& t : _selectedTriggers) {
    const EventReminder* g = given(t);
    EventReminder r;
    r.trigger = t;
    r.action = g ? g->action : ReminderAction::notification;
    r.description = g ? g->description : std::nullopt;
    r.continuous = _continuousTouched ? _continuous : (g ? g->continuous : _continuous);
    r.repeatCount = g ? g->repeatCount : std::nullopt;
    r.repeatInterval = g ? g->repeatInterval : std::nullopt;
    out << r;
  }
  return out;
}

// --- custom reminder ---

qint64 CustomReminderModel::maxAmount(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::day: return kMaxDays;
    case TimeUnit::hour: return kMaxDays * 24;
    case TimeUnit::minute: return kMaxDays * 1440;
  }
  return kMaxDays;
}

std::pair<qint64, CustomReminderModel::TimeUnit> CustomReminderModel::amountUnitFromMinutes(qint64 m) {
  m = m < 0 ? -m : m;
  if (m >= 1440 && m % 1440 == 0) return {m / 1440, TimeUnit::day};
  if (m >= 60 && m % 60 == 0) return {m / 60, TimeUnit::hour};
  return {m, TimeUnit::minute};
}

CustomReminderModel::CustomReminderModel(const Inputs& in, const DateTime& now) : _isAllDay(in.isAllDay) {
  for (ReminderTriggerType t : in.allowedTriggerTypes)
    if (int(t) >= 0 && int(t) <= 3 && !_allowed.contains(t)) _allowed << t;
  if (_allowed.isEmpty()) _allowed << ReminderTriggerType::beforeStart;
  const auto& init = in.initialTrigger;
  selectedType = init && _allowed.contains(init->type) ? init->type : _allowed.first();
  const bool relativeInit = init && init->type != ReminderTriggerType::absoluteTime;
  const qint64 baseMinutes = relativeInit ? std::chrono::duration_cast<std::chrono::minutes>(init->offset).count()
                                          : in.initialMinutes.value_or(0);
  const auto [amount, unit] = amountUnitFromMinutes(baseMinutes);
  selectedUnit = init ? unit : in.initialUnit;
  if (!init)
    amountText = in.initialMinutes ? QString::number(*in.initialMinutes) : QString();
  else
    amountText = QString::number(amount);
  daysBeforeText = in.initialDaysBefore >= 1 ? QString::number(in.initialDaysBefore) : QStringLiteral("1");
  allDayMode = in.initialDaysBefore < 1 ? AllDayMode::sameDay : AllDayMode::daysBefore;
  selectedHour = std::clamp(in.initialHour, 0, 23);
  if (init && init->absoluteTime) {
    selectedAbsoluteTime = init->absoluteTime->toLocal();
  } else {
    const DateTime later = now.toLocal().addSeconds(3600);
    selectedAbsoluteTime = DateTime::local(later.year(), later.month(), later.day(), later.hour(), later.minute());
  }
}

QString CustomReminderModel::typeLabel(ReminderTriggerType type) {
  switch (type) {
    case ReminderTriggerType::beforeStart: return QStringLiteral("开始前");
    case ReminderTriggerType::afterStart: return QStringLiteral("开始后");
    case ReminderTriggerType::beforeEnd: return QStringLiteral("结束前");
    case ReminderTriggerType::absoluteTime: return QStringLiteral("指定时间");
  }
  return {};
}

QString CustomReminderModel::amountLabel(ReminderTriggerType type) {
  switch (type) {
    case ReminderTriggerType::afterStart: return QStringLiteral("延后时间");
    case ReminderTriggerType::beforeEnd: return QStringLiteral("结束前时间");
    default: return QStringLiteral("提前时间");
  }
}

QString CustomReminderModel::unitLabel(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::day: return QStringLiteral("天");
    case TimeUnit::hour: return QStringLiteral("小时");
    case TimeUnit::minute: return QStringLiteral("分钟");
  }
  return {};
}

namespace customreminder {
// A whole number of at least 1 and at most `maximum`, from digits only.
std::optional<qint64> positiveNumber(const QString& text, qint64 maximum) {
  if (text.isEmpty() || text.size() > 12) return std::nullopt;
  for (QChar c : text)
    if (!c.isDigit()) return std::nullopt;
  const qint64 value = text.toLongLong();
  if (value < 1 || value > maximum) return std::nullopt;
  return value;
}
}  // namespace customreminder

bool CustomReminderModel::isValid() const { return submit().has_value(); }

std::optional<ReminderTrigger> CustomReminderModel::submit() const {
  if (_isAllDay) {
    if (allDayMode == AllDayMode::sameDay)
      return ReminderTrigger::relative(std::chrono::hours(selectedHour), ReminderTriggerType::afterStart);
    const auto d = customreminder::positiveNumber(daysBeforeText, kMaxDays);
    if (!d) return std::nullopt;
    return ReminderTrigger::relative(std::chrono::hours(24 * *d - selectedHour), ReminderTriggerType::beforeStart);
  }
  if (selectedType == ReminderTriggerType::absoluteTime) return ReminderTrigger::absolute(selectedAbsoluteTime);
  const auto amount = customreminder::positiveNumber(amountText, maxAmount(selectedUnit));
  if (!amount) return std::nullopt;
  const qint64 seconds = *amount * (selectedUnit == TimeUnit::day ? 86400 : selectedUnit == TimeUnit::hour ? 3600 : 60);
  return ReminderTrigger::relative(std::chrono::seconds(seconds), selectedType);
}
