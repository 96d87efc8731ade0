#pragma once

#include "calendar/calendar_manager.h"
#include "lunar/calendar/lunar.h"

#include <QString>

#include <atomic>
#include <vector>

// One day of a range on which an activity is suitable, with the texts its card shows.
struct AuspiciousDay {
  DateTriple date;
  Lunar lunar;
  qint64 daysFromToday = 0;  // calendar days: 0 today, negative in the past

  [[nodiscard]] bool isWeekend() const;
  [[nodiscard]] QString weekdayName() const;  // 周一 … 周日
  [[nodiscard]] QString daysLabel() const;    // 今天, 3天后, 2天前
  [[nodiscard]] QString lunarDayDesc() const;  // 二月初九
  [[nodiscard]] QString ganzhiDesc() const;    // 乙巳年 己卯月 丙子日[属蛇]
  [[nodiscard]] QString zhiShen() const;
  [[nodiscard]] QString zhiXing() const;  // 收日
  [[nodiscard]] QString xiuDesc() const;  // 角木蛟宿星
};

// The auspicious-day search: which days of a range suit one activity. Pure
// functions of their inputs (the lunar engine's tables are immutable), so the
// scan runs on a worker.
namespace AuspiciousDaySearch {

// Days after the first day that the first range reaches (93 days in all).
inline constexpr int kDefaultSpanDays = 92;

// The range a search page starts with: `from` to the date 92 days later.
[[nodiscard]] std::pair<DateTriple, DateTriple> initialRange(const DateTriple& from);
// The end after a new start: kept unless it is now before the start.
[[nodiscard]] DateTriple endAfterStartChange(const DateTriple& newStart, const DateTriple& end);

// The days of [start, end] (both included, calendar days) on which `activity` is
// suitable, in date order. A day the engine cannot convert is skipped. Stops
// early, with what it has, once `cancelled` is set.
[[nodiscard]] std::vector<AuspiciousDay> search(const QString& activity, const DateTriple& start, const DateTriple& end,
                                                const DateTriple& today, const std::atomic_bool* cancelled = nullptr);

[[nodiscard]] std::vector<AuspiciousDay> weekendsOnly(const std::vector<AuspiciousDay>& days);

// "2025.03.08 周六"
[[nodiscard]] QString dateWithWeekday(const DateTriple& date);
// The clipboard text: "宜嫁娶的日子：", an empty line, one line per day.
[[nodiscard]] QString shareText(const QString& activity, const std::vector<AuspiciousDay>& days);

}  // namespace AuspiciousDaySearch
