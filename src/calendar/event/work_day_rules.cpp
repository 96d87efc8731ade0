#include "calendar/event/work_day_rules.h"

namespace workdays {

bool isLegalWorkday(const QString& state, int weekday) {
  if (state == QStringLiteral("休")) return false;
  if (state == QStringLiteral("班")) return true;
  return weekday >= 1 && weekday <= 5;
}

bool isLegalHoliday(const QString& state, int weekday) {
  if (state == QStringLiteral("班")) return false;
  if (state == QStringLiteral("休")) return true;
  return weekday == 6 || weekday == 7;
}

}  // namespace workdays
