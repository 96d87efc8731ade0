#pragma once

#include <QString>

#include <optional>

// The lunar facts of one solar day that the calendar views show on every cell.
// Immutable; asked for through a small least-recently-used cache shared by the
// process, since the lunar conversion is expensive and a repaint asks for
// every visible day.
class CalendarLunarDay final {
 public:
  static constexpr int cacheCapacity = 512;

  int lunarMonth = 1;  // 1 to 12, negative for a leap month
  int lunarDay = 1;    // 1 to 30
  QString solarTerm;   // the term that falls on the day, empty when none
  // On the first day of a 三伏 period its name (初伏); else on the first day of
  // a nine-day period of the 数九 count "冬" and its name (冬一九); else none.
  std::optional<QString> sanfuShujiuLabel;

  // The facts of a solar date; none for a date that does not exist or that the
  // lunar engine cannot place.
  [[nodiscard]] static std::optional<CalendarLunarDay> forDate(int year, int month, int day);
  // Whether the date's facts are in the cache now (without touching it).
  [[nodiscard]] static bool isCached(int year, int month, int day);

  bool operator==(const CalendarLunarDay&) const = default;
};
