#include "calendar/event/long_span_repeat.h"

#include "time/utils_labels.h"
#include "time/utils_wall_clock.h"

namespace LongSpanRepeat {

qint64 spanDays(const DateTime& start, const DateTime& end) { return start.calendarDaysTo(end); }

bool offersDailyRepeat(bool hasRule, const DateTime& start, const DateTime& end) {
  return !hasRule && spanDays(start, end) > hintThresholdDays;
}

std::optional<DateTime> dailyEnd(bool allDay, const DateTime& end, const QString& endTimezone,
                                 const QString& endTimezoneDefinition, const DateTime& start,
                                 const QString& startTimezone, const QString& startTimezoneDefinition) {
  const DateTime startInstant = Utils::toUtcWithTimezone(start, startTimezone, startTimezoneDefinition);
  for (int i = 0; i < 3; ++i) {
    const DateTime candidate = DateTime::local(start.year(), start.month(), start.day(), end.hour(), end.minute(),
                                               end.second(), end.millisecond(), end.microsecond())
                                   .addDays(i);
    if (allDay) return candidate;
    if (!Utils::toUtcWithTimezone(candidate, endTimezone, endTimezoneDefinition).isBefore(startInstant))
      return candidate;
  }
  return std::nullopt;
}

std::optional<DailyConversion> toDailyRepeat(bool allDay, const DateTime& start, const QString& startTimezone,
                                             const QString& startTimezoneDefinition, const DateTime& end,
                                             const QString& endTimezone, const QString& endTimezoneDefinition) {
  const auto newEnd =
      dailyEnd(allDay, end, endTimezone, endTimezoneDefinition, start, startTimezone, startTimezoneDefinition);
  if (!newEnd) return std::nullopt;
  return DailyConversion{*newEnd, int(spanDays(start, end) - spanDays(start, *newEnd) + 1)};
}

QString offerMessage(ItemKind kind) {
  return kind == ItemKind::todo ? QStringLiteral("当前是一条连续跨天的待办。")
                                : QStringLiteral("当前是一条连续跨天的日程。");
}

QString convertedMessage(ItemKind kind, bool allDay, bool showsZonePicker, const DateTime& start,
                         const DateTime& end) {
  if (allDay) {
    return kind == ItemKind::todo ? QStringLiteral("已改为每天一条全天待办。")
                                  : QStringLiteral("已改为每天一条全天日程。");
  }
  if (showsZonePicker) return QStringLiteral("已调整每次起止日期，请核对时区和时间。");
  const QString nextDay = spanDays(start, end) > 0 ? QStringLiteral("次日") : QString();
  return QStringLiteral("已改为每天 ") + Utils::formatTimePart(start) + QStringLiteral("—") + nextDay +
         Utils::formatTimePart(end) + QStringLiteral("。");
}

}  // namespace LongSpanRepeat
