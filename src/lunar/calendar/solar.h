#pragma once

#include <QString>
#include <QStringList>

class DateTime;
class Lunar;

// A Gregorian (before 1582-10-15: Julian) date-time of the calendar engine, taken
// as UTC+8 civil time as it stands. Immutable; build with the from… functions.
class Solar final {
 public:
  // Validated; raises CalendarError with the engine's message for an impossible value.
  [[nodiscard]] static Solar fromYmdHms(int year, int month, int day, int hour, int minute, int second);
  [[nodiscard]] static Solar fromYmd(int year, int month, int day);
  // The fields of a date-time value as they stand (no zone conversion, no checks).
  [[nodiscard]] static Solar fromDate(const DateTime& dateTime);
  // Never fails; a non-finite value is read as Julian day 0.
  [[nodiscard]] static Solar fromJulianDay(double julianDay);

  [[nodiscard]] int getYear() const { return year; }
  [[nodiscard]] int getMonth() const { return month; }
  [[nodiscard]] int getDay() const { return day; }
  [[nodiscard]] int getHour() const { return hour; }
  [[nodiscard]] int getMinute() const { return minute; }
  [[nodiscard]] int getSecond() const { return second; }

  [[nodiscard]] double getJulianDay() const;
  // The Julian day of the date's noon: a whole number, one per calendar day.
  [[nodiscard]] long long getNoonJulianDay() const;
  // 0 = Sunday … 6 = Saturday.
  [[nodiscard]] int getWeek() const;
  [[nodiscard]] QString toYmd() const;
  [[nodiscard]] QString toYmdHms() const;
  [[nodiscard]] QString toString() const { return toYmd(); }
  [[nodiscard]] QString getXingZuo() const;

  [[nodiscard]] Solar nextDay(int days) const;
  [[nodiscard]] bool isBefore(const Solar& other) const;
  [[nodiscard]] bool isAfter(const Solar& other) const { return other.isBefore(*this); }
  // Whole days from other's date to this date (positive when this is later).
  [[nodiscard]] int subtract(const Solar& other) const;

  [[nodiscard]] Lunar getLunar() const;
  [[nodiscard]] QStringList getFestivals() const;

  bool operator==(const Solar&) const = default;

  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
