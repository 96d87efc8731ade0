#include "demo/demo_timeline.h"

DateTime DemoTimeline::weekDate(int weekOffset, int weekday, int hour, int minute) const {
  const int monday = _anchor.day() - (_anchor.weekday() - 1);
  return DateTime::local(_anchor.year(), _anchor.month(), monday + weekOffset * 7 + weekday - 1, hour, minute);
}

DateTime DemoTimeline::daysFromNow(int days, int hour, int minute) const {
  return DateTime::local(_anchor.year(), _anchor.month(), _anchor.day() + days, hour, minute);
}

DateTime DemoTimeline::monthDay(int monthOffset, int day, int hour, int minute) const {
  const int months = _anchor.year() * 12 + (_anchor.month() - 1) + monthOffset;
  const int year = months >= 0 ? months / 12 : (months - 11) / 12;
  const int month = months - year * 12 + 1;
  const int last = DateTime::daysInMonth(year, month);
  return DateTime::local(year, month, qBound(1, day, last), hour, minute);
}

DateTime DemoTimeline::lastWeekdayOfMonth(int hour, int minute) const {
  DateTime day = DateTime::local(_anchor.year(), _anchor.month(),
                                 DateTime::daysInMonth(_anchor.year(), _anchor.month()), hour, minute);
  while (day.weekday() != 6) day = DateTime::local(day.year(), day.month(), day.day() - 1, hour, minute);
  return day;
}

DateTime DemoTimeline::weekdayOfMonth(int hour, int minute) const {
  DateTime day = DateTime::local(_anchor.year(), _anchor.month(), 1, hour, minute);
  while (day.weekday() != 3) day = DateTime::local(day.year(), day.month(), day.day() + 1, hour, minute);
  return DateTime::local(day.year(), day.month(), day.day() + 14, hour, minute);
}
