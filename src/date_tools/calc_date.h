#pragma once

#include "lunar/calendar/lunar.h"
#include "time/date_time.h"

#include <QString>

#include <optional>

// A result of the date calculator, or the message its tab shows unchanged.
template <class T>
struct CalcOutcome {
  std::optional<T> value;
  QString error;
  [[nodiscard]] bool ok() const { return value.has_value(); }
  [[nodiscard]] static CalcOutcome failure(QString message) { return {std::nullopt, std::move(message)}; }
};

// Civil-date arithmetic of the date calculator within 1900-01-01 … 2100-12-31.
// A civil date is a `DateTime` at UTC midnight; every argument may carry a time
// and a kind, and only its own year, month and day are read. Failures are values.
class CalcDate final {
 public:
  [[nodiscard]] static DateTime first() { return DateTime::utc(1900, 1, 1); }
  [[nodiscard]] static DateTime last() { return DateTime::utc(2100, 12, 31); }
  static constexpr qint64 firstDayNumber = -25567;  // 1900-01-01 in days since 1970-01-01
  static constexpr qint64 lastDayNumber = 47846;    // 2100-12-31

  [[nodiscard]] static DateTime civil(const DateTime& date) { return DateTime::utc(date.year(), date.month(), date.day()); }
  [[nodiscard]] static DateTime fromDayNumber(qint64 days);
  [[nodiscard]] static qint64 dayNumber(const DateTime& date) {
    return DateTime::daysFromCivil(date.year(), date.month(), date.day());
  }
  [[nodiscard]] static bool supported(const DateTime& date);
  [[nodiscard]] static CalcOutcome<DateTime> checked(const DateTime& date);
  [[nodiscard]] static CalcOutcome<DateTime> addDays(const DateTime& date, qint64 days);
  [[nodiscard]] static CalcOutcome<DateTime> addMonths(const DateTime& date, qint64 months);
  [[nodiscard]] static int monthDays(int year, int month) { return DateTime::daysInMonth(year, month); }
  // "1年 2个月 5天": whole years, months and days from the earlier to the later date.
  [[nodiscard]] static QString span(const DateTime& a, const DateTime& b);
  // None before 1900-01-31 (the first lunar day here) or outside the range.
  [[nodiscard]] static std::optional<Lunar> lunar(const DateTime& date);
  // "农历2024年闰四月初一", or "该日期不在农历换算范围内".
  [[nodiscard]] static QString lunarText(const DateTime& date);
  [[nodiscard]] static QString lunarDayName(int day);  // 初一 … 三十
  // The Gregorian day of a lunar date (a leap month negative); none when it does not exist.
  [[nodiscard]] static std::optional<DateTime> fromLunar(int lunarYear, int lunarMonth, int lunarDay);
  [[nodiscard]] static QString chinese(const DateTime& date);   // 2024年1月5日
  [[nodiscard]] static QString weekday(const DateTime& date);   // 星期五
  [[nodiscard]] static QString isoDate(const DateTime& date);   // 2024-01-05

  [[nodiscard]] static QString rangeError() { return QStringLiteral("日期超出范围，请选择 1900—2100 年内的日期"); }
};
