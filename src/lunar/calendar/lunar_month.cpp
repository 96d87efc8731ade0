#include "lunar/calendar/lunar_month.h"

#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/util/lunar_util.h"

std::optional<LunarMonth> LunarMonth::fromYm(int lunarYear, int lunarMonth) {
  return LunarYear::fromYear(lunarYear)->getMonth(lunarMonth);
}

QString LunarMonth::toString() const {
  const QString name = month >= 1 && month <= 12 ? LunarUtil::MONTH[month]
                       : month <= -1 && month >= -12 ? LunarUtil::MONTH[-month]
                                                     : QString();
  return QString::number(year) + u'年' + (month < 0 ? QStringLiteral("闰") : QString()) + name + u'月' + u'(' +
         QString::number(dayCount) + QStringLiteral(")天");
}
