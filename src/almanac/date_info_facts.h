#pragma once

#include "calendar/calendar_manager.h"

#include <QString>
#include <QStringList>

#include <optional>

class Engine;

// The texts of the almanac screen's date card for one day.
struct DateInfoFacts {
  DateTriple date;
  QString solarLine;  // 2026年3月5日 星期四 明天
  QString lunarLine;  // 正月十七 丙午年 辛卯月 甲子日
  QStringList tags;   // 马年, 双鱼座[, festival label]
  int dayOfYear = 1;
  int daysInYear = 365;

  // `today` is the present calendar date; none for a date the calendar cannot convert.
  [[nodiscard]] static std::optional<DateInfoFacts> of(Engine& engine, const DateTriple& date, const DateTriple& today);
  // Holiday name, travel-window holiday, lunar and Gregorian festivals, solar
  // term: distinct, joined by " · ".
  [[nodiscard]] static QString festivalLabel(Engine& engine, const DateTriple& date);
};

// The small arc of the date card: a fraction with a done/total count.
struct DateInfoProgress {
  double fraction = 0;
  int done = 0;
  int total = 0;
  bool operator==(const DateInfoProgress&) const = default;

  // `kind` is the setting "day", "week", "month", "life" or anything else for the
  // year; `now` is the present local time; `birthday` the user's, if known.
  [[nodiscard]] static DateInfoProgress of(const QString& kind, const DateTriple& date, const DateTime& now,
                                           const std::optional<DateTriple>& birthday);
  static constexpr int kLifeYears = 79;
};
