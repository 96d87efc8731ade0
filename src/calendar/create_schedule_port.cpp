#include "calendar/create_schedule_port.h"

DateTime CreateSchedulePort::resolveSuggestedInitTime(const DateTime& value, const DateTime& now) {
  const bool dateOnly = value.hour() == 0 && value.minute() == 0 && value.second() == 0 && value.millisecond() == 0 &&
                        value.microsecond() == 0;
  if (!dateOnly) return value;
  const int hour = now.hour() + 1;
  if (hour == 24) return DateTime::local(value.year(), value.month(), value.day()).addDays(1);
  return DateTime::local(value.year(), value.month(), value.day(), hour);
}
