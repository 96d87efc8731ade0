#include "lunar/calendar/solar.h"

#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/util/solar_util.h"
#include "time/date_time.h"
#include "utils/floor_div.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {


// floor(x) as an int, clamped so that a wild value never makes an undefined cast.
int floorToInt(double x) {
  const double f = std::floor(x);
  if (!(f > -2e9)) return std::isnan(f) ? 0 : -2000000000;
  if (f > 2e9) return 2000000000;
  return static_cast<int>(f);
}

QString pad2(int n) { return n < 10 && n >= 0 ? QStringLiteral("0%1").arg(n) : QString::number(n); }

// Days of a month by the month table, with October 1582 at its full 31 day numbers.
int lastDayNumber(int year, int month) {
  if (year == 1582 && month == 10) return 31;
  return SolarUtil::getDaysOfMonth(year, month);
}

}  // namespace

Solar Solar::fromYmdHms(int year, int month, int day, int hour, int minute, int second) {
  if (year == 1582 && month == 10 && day > 4 && day < 15) {
    throw CalendarError(QStringLiteral("wrong solar year %1 month %2 day %3").arg(year).arg(month).arg(day));
  }
  if (month < 1 || month > 12) throw CalendarError(QStringLiteral("wrong month %1").arg(month));
  if (day < 1) throw CalendarError(QStringLiteral("wrong day %1").arg(day));
  if (day > lastDayNumber(year, month)) {
    throw CalendarError(QStringLiteral("only %1 days in solar year %2 month %3")
                            .arg(SolarUtil::getDaysOfMonth(year, month))
                            .arg(year)
                            .arg(month));
  }
  if (hour < 0 || hour > 23) throw CalendarError(QStringLiteral("wrong hour %1").arg(hour));
  if (minute < 0 || minute > 59) throw CalendarError(QStringLiteral("wrong minute %1").arg(minute));
  if (second < 0 || second > 59) throw CalendarError(QStringLiteral("wrong second %1").arg(second));
  Solar s;
  s.year = year;
  s.month = month;
  s.day = day;
  s.hour = hour;
  s.minute = minute;
  s.second = second;
  return s;
}

Solar Solar::fromYmd(int year, int month, int day) { return fromYmdHms(year, month, day, 0, 0, 0); }

Solar Solar::fromDate(const DateTime& dateTime) {
  Solar s;
  s.year = dateTime.year();
  s.month = dateTime.month();
  s.day = dateTime.day();
  s.hour = dateTime.hour();
  s.minute = dateTime.minute();
  s.second = dateTime.second();
  return s;
}

Solar Solar::fromJulianDay(double julianDay) {
  if (!std::isfinite(julianDay)) julianDay = 0;
  // Keep the arithmetic well inside int range (about ±5 million years).
  julianDay = std::clamp(julianDay, -2e9, 2e9);
  int d = floorToInt(julianDay + 0.5);
  double f = julianDay + 0.5 - d;
  if (d >= 2299161) {
    const int c = floorToInt((d - 1867216.25) / 36524.25);
    d += 1 + c - floorToInt(c / 4.0);
  }
  d += 1524;
  int year = floorToInt((d - 122.1) / 365.25);
  d -= floorToInt(365.25 * year);
  int month = floorToInt(d / 30.601);
  d -= floorToInt(30.601 * month);
  int day = d;
  if (month > 13) {
    month -= 13;
    year -= 4715;
  } else {
    month -= 1;
    year -= 4716;
  }
  f *= 24;
  int hour = floorToInt(f);
  f -= hour;
  f *= 60;
  int minute = floorToInt(f);
  f -= minute;
  f *= 60;
  int second = static_cast<int>(std::round(f));
  if (second > 59) {
    second -= 60;
    minute++;
  }
  if (minute > 59) {
    minute -= 60;
    hour++;
  }
  Solar s;
  s.year = year;
  s.month = month;
  s.day = day;
  s.hour = hour;
  s.minute = minute;
  s.second = second;
  if (hour > 23) {
    s.hour = hour - 24;
    if (year == 1582 && month == 10 && day == 4) {
      s.day = 15;
    } else if (day + 1 > lastDayNumber(year, month)) {
      s.day = 1;
      s.month = month == 12 ? 1 : month + 1;
      if (month == 12) s.year = year + 1;
    } else {
      s.day = day + 1;
    }
  }
  return s;
}

long long Solar::getNoonJulianDay() const {
  Solar noon = *this;
  noon.hour = 12;
  noon.minute = 0;
  noon.second = 0;
  return std::llround(noon.getJulianDay());
}

double Solar::getJulianDay() const {
  double y = year;  // real arithmetic: no overflow for any year
  int m = month;
  const double d = day + ((second / 60.0 + minute) / 60.0 + hour) / 24.0;
  const bool gregorian = y * 372 + m * 31 + std::floor(d) >= 588829;
  if (m <= 2) {
    m += 12;
    y -= 1;
  }
  double n = 0;
  if (gregorian) {
    const double b = std::floor(y / 100);
    n = 2 - b + std::floor(b / 4);
  }
  return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + n - 1524.5;
}

int Solar::getWeek() const { return floorMod(static_cast<long long>(std::floor(getJulianDay() + 0.5)) + 7000001, 7); }

QString Solar::toYmd() const {
  QString y = QString::number(year);
  if (y.size() < 4) y = y.rightJustified(4, u'0');
  return y + u'-' + pad2(month) + u'-' + pad2(day);
}

QString Solar::toYmdHms() const {
  return toYmd() + u' ' + pad2(hour) + u':' + pad2(minute) + u':' + pad2(second);
}

QString Solar::getXingZuo() const {
  const int k = month * 100 + day;
  if (k >= 321 && k <= 419) return QStringLiteral("白羊");
  if (k >= 420 && k <= 520) return QStringLiteral("金牛");
  if (k >= 521 && k <= 621) return QStringLiteral("双子");
  if (k >= 622 && k <= 722) return QStringLiteral("巨蟹");
  if (k >= 723 && k <= 822) return QStringLiteral("狮子");
  if (k >= 823 && k <= 922) return QStringLiteral("处女");
  if (k >= 923 && k <= 1023) return QStringLiteral("天秤");
  if (k >= 1024 && k <= 1122) return QStringLiteral("天蝎");
  if (k >= 1123 && k <= 1221) return QStringLiteral("射手");
  if (k >= 1222 || k <= 119) return QStringLiteral("摩羯");
  if (k <= 218) return QStringLiteral("水瓶");
  return QStringLiteral("双鱼");
}

Solar Solar::nextDay(int days) const {
  int y = year;
  int m = month;
  int d = day;
  if (y == 1582 && m == 10 && d > 4) d -= 10;
  if (days > 0) {
    d += days;
    for (int dim = SolarUtil::getDaysOfMonth(y, m); d > dim; dim = SolarUtil::getDaysOfMonth(y, m)) {
      d -= dim;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  } else if (days < 0) {
    while (d + days < 1) {
      if (--m < 1) {
        m = 12;
        y--;
      }
      d += SolarUtil::getDaysOfMonth(y, m);
    }
    d += days;
  }
  if (y == 1582 && m == 10 && d > 4) d += 10;
  return fromYmdHms(y, m, d, hour, minute, second);
}

bool Solar::isBefore(const Solar& o) const {
  if (year != o.year) return year < o.year;
  if (month != o.month) return month < o.month;
  if (day != o.day) return day < o.day;
  if (hour != o.hour) return hour < o.hour;
  if (minute != o.minute) return minute < o.minute;
  return second < o.second;
}

int Solar::subtract(const Solar& other) const {
  return SolarUtil::getDaysBetween(other.year, other.month, other.day, year, month, day);
}

Lunar Solar::getLunar() const { return Lunar::fromSolar(*this); }

QStringList Solar::getFestivals() const {
  static const std::map<QString, QString> fixedDate = {
      {QStringLiteral("1-1"), QStringLiteral("元旦节")},   {QStringLiteral("2-14"), QStringLiteral("情人节")},
      {QStringLiteral("3-8"), QStringLiteral("妇女节")},   {QStringLiteral("3-12"), QStringLiteral("植树节")},
      {QStringLiteral("3-15"), QStringLiteral("消费者权益日")}, {QStringLiteral("4-1"), QStringLiteral("愚人节")},
      {QStringLiteral("5-1"), QStringLiteral("劳动节")},   {QStringLiteral("5-4"), QStringLiteral("青年节")},
      {QStringLiteral("6-1"), QStringLiteral("儿童节")},   {QStringLiteral("7-1"), QStringLiteral("建党节")},
      {QStringLiteral("8-1"), QStringLiteral("建军节")},   {QStringLiteral("9-10"), QStringLiteral("教师节")},
      {QStringLiteral("10-1"), QStringLiteral("国庆节")},  {QStringLiteral("10-31"), QStringLiteral("万圣节前夜")},
      {QStringLiteral("11-1"), QStringLiteral("万圣节")},  {QStringLiteral("12-24"), QStringLiteral("平安夜")},
      {QStringLiteral("12-25"), QStringLiteral("圣诞节")},
  };
  static const std::map<QString, QString> byWeekday = {
      {QStringLiteral("3-0-1"), QStringLiteral("全国中小学生安全教育日")},
      {QStringLiteral("5-2-0"), QStringLiteral("母亲节")},
      {QStringLiteral("5-3-0"), QStringLiteral("全国助残日")},
      {QStringLiteral("6-3-0"), QStringLiteral("父亲节")},
      {QStringLiteral("9-3-6"), QStringLiteral("全民国防教育日")},
      {QStringLiteral("10-1-1"), QStringLiteral("世界住房日")},
      {QStringLiteral("11-4-4"), QStringLiteral("感恩节")},
  };
  QStringList out;
  if (auto it = fixedDate.find(QStringLiteral("%1-%2").arg(month).arg(day)); it != fixedDate.end()) out << it->second;
  const int week = getWeek();
  const int nth = (day + 6) / 7;
  if (auto it = byWeekday.find(QStringLiteral("%1-%2-%3").arg(month).arg(nth).arg(week)); it != byWeekday.end()) {
    out << it->second;
  }
  if (day + 7 > SolarUtil::getDaysOfMonth(year, month)) {
    if (auto it = byWeekday.find(QStringLiteral("%1-0-%2").arg(month).arg(week)); it != byWeekday.end()) {
      out << it->second;
    }
  }
  return out;
}
