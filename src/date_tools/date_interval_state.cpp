#include "date_tools/date_interval_state.h"

#include <QStringList>

#include <cstdlib>

QString dateWorkRuleText(const DateWorkCalendar& calendar) {
  return calendar.adjusted() ? QStringLiteral("中国大陆调休，未配置日期按周一至周五") : QStringLiteral("周一至周五");
}

DateIntervalState::DateIntervalState(std::shared_ptr<const DateWorkCalendar> calendar, const DateTime& today)
    : _calendar(std::move(calendar)) {
  applyPreset(Preset::thisMonth, today);
}

void DateIntervalState::refresh() {
  // The dates come from the range-checked picker and presets: the count cannot fail.
  const auto counted = _calendar->count(_start, _end, _mode);
  _summary = counted.value.value_or(DateWorkSummary{});
}

void DateIntervalState::setCalendar(std::shared_ptr<const DateWorkCalendar> calendar) {
  _calendar = std::move(calendar);
  refresh();
}

void DateIntervalState::setStart(const DateTime& date) {
  _start = CalcDate::civil(date);
  refresh();
}

void DateIntervalState::setEnd(const DateTime& date) {
  _end = CalcDate::civil(date);
  refresh();
}

void DateIntervalState::setMode(DateCountMode mode) {
  _mode = mode;
  refresh();
}

void DateIntervalState::swap() {
  std::swap(_start, _end);
  if (_mode == DateCountMode::excludeStart) _mode = DateCountMode::excludeEnd;
  else if (_mode == DateCountMode::excludeEnd) _mode = DateCountMode::excludeStart;
  refresh();
}

void DateIntervalState::applyPreset(Preset preset, const DateTime& today) {
  const DateTime day = CalcDate::civil(today);
  switch (preset) {
    case Preset::thisMonth:
      _start = DateTime::utc(day.year(), day.month(), 1);
      _end = DateTime::utc(day.year(), day.month(), CalcDate::monthDays(day.year(), day.month()));
      break;
    case Preset::thisYear:
      _start = DateTime::utc(day.year(), 1, 1);
      _end = DateTime::utc(day.year(), 12, 31);
      break;
    case Preset::last30Days:
      _start = CalcDate::addDays(day, -29).value.value_or(CalcDate::first());
      _end = day;
      break;
  }
  _mode = DateCountMode::both;
  refresh();
}

qint64 DateIntervalState::distance() const {
  return std::llabs(CalcDate::dayNumber(_end) - CalcDate::dayNumber(_start));
}

QString DateIntervalState::weeksText() const {
  const qint64 d = distance();
  return QStringLiteral("%1周%2天").arg(d / 7).arg(d % 7);
}

QString DateIntervalState::note() const {
  if (CalcDate::dayNumber(_start) == CalcDate::dayNumber(_end)) return QStringLiteral("起止为同一天");
  if (reversed()) return QStringLiteral("结束日早于起始日");
  return {};
}

QString DateIntervalState::copyText() const {
  const qint64 d = distance();
  const DateWorkSummary& s = _summary;
  return QStringList{
      CalcDate::isoDate(_start) + QStringLiteral(" 至 ") + CalcDate::isoDate(_end),
      QStringLiteral("相隔 %1 天（%2周%3天）").arg(d).arg(d / 7).arg(d % 7),
      QStringLiteral("日历跨度 ") + CalcDate::span(_start, _end),
      dateCountModeLabel(_mode) + QStringLiteral("，共 %1 天").arg(s.totalDays),
      QStringLiteral("工作日 %1 天，休息日 %2 天").arg(s.workdays).arg(s.totalDays - s.workdays),
      QStringLiteral("普通周末 %1 天，放假 %2 天，补班 %3 天（已计入工作日）")
          .arg(s.weekendDays)
          .arg(s.holidayDays)
          .arg(s.makeupWorkdays),
      QStringLiteral("规则：") + dateWorkRuleText(*_calendar),
  }
      .join(QLatin1Char('\n'));
}
