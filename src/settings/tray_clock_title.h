#pragma once

#include <QString>

#include <functional>
#include <optional>

class DateTime;
struct WeatherDay;

// What a clock title reads besides the moment itself. Each is asked only when
// the format holds its token; an unset one prints nothing.
struct TrayClockTitleFacts {
  // The countdown texts of today: the nearest holiday ("JRDS"), birthday
  // ("SRDS") and anniversary ("JNDS"), e.g. "春节(5天)".
  std::function<QString()> holidayCountdown;
  std::function<QString()> birthdayCountdown;
  std::function<QString()> anniversaryCountdown;
  // The weather of the moment's day, and the city of the current location.
  std::function<std::optional<WeatherDay>()> weather;
  std::function<QString()> city;
};

// The menu-bar clock's title language: date, time, lunar, solar-term, festival,
// countdown and weather tokens. A stretch between two asterisks is kept as it
// stands (the asterisks are dropped); "\n" (backslash, n) breaks the line and
// "daysUntil(yyyy-MM-dd)" / "daysUntil(MM-dd)" count the days to a date.
namespace tray_clock_title {

[[nodiscard]] QString format(const QString& format, const DateTime& now, const TrayClockTitleFacts& facts);
// The same title with the countdown and weather tokens shown as fixed samples.
[[nodiscard]] QString preview(const QString& format, const DateTime& now);

// Replaces `token` outside the stretches that asterisks protect.
[[nodiscard]] QString replaceUnprotected(const QString& text, const QString& token, const QString& replacement);
// The ISO 8601 week: weeks begin on Monday, week 1 holds the year's first
// Thursday.
[[nodiscard]] int weekOfYear(const DateTime& moment);
// "(今日)" for 0 days, else "(N天)".
[[nodiscard]] QString daysSuffix(int days);

}  // namespace tray_clock_title
