#pragma once

#include "time/date_time.h"

#include <QString>

#include <optional>

class Engine;

// Dates, times and schedule ranges written for people, in Chinese. "Today"
// and "this year" come from the engine's clock at each call.
namespace Utils {

// "一" … "日", Monday first: the name of weekday 1 … 7.
[[nodiscard]] QString weekdayName(int weekday);

// "09:05".
[[nodiscard]] QString formatTimePart(const DateTime& value);
// "3月5日 周四", with "2023年" in front when not in the current year.
[[nodiscard]] QString formatDatePart(Engine& engine, const DateTime& value);
// "今天", "明天", "后天", "昨天", "前天", "周三", "上周一", "下周五" or "3月5日",
// counted in calendar days (a daylight-saving day is still one day).
[[nodiscard]] QString formatSmartDateLabel(Engine& engine, const DateTime& value);
// "09:00 - 10:30"; the start alone when the end is absent or in the same minute.
[[nodiscard]] QString formatClockRange(const DateTime& start, const std::optional<DateTime>& end,
                                       const QString& separator = QStringLiteral(" - "));

struct ScheduleRangeOptions {
  QString startTimezone;
  QString startTimezoneDefinition;
  QString endTimezone;
  QString endTimezoneDefinition;
  bool skipTimezoneConversion = false;
};
// A whole range: converted to the engine's local zone (then without zone
// labels), or, with the conversion skipped, labelled with its zones' names
// and offsets ("09:00 New York (GMT-05:00) - 10:00 Tokyo (GMT+09:00)").
[[nodiscard]] QString formatScheduleRange(Engine& engine, const DateTime& start, const DateTime& end, bool allDay,
                                          const ScheduleRangeOptions& options = {});

}  // namespace Utils
