#include "date_tools/date_conversion.h"

#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_year.h"

DateConversionCard solarConversionCard(const DateTime& date) {
  const DateTime day = CalcDate::civil(date);
  DateConversionCard card;
  card.title = QStringLiteral("公历");
  card.mainText = CalcDate::chinese(day);
  card.secondaryText = CalcDate::weekday(day);
  card.copyText = card.mainText + QLatin1Char(' ') + card.secondaryText;
  card.badges = {{QStringLiteral("第 %1 天").arg(day.dayOfYear()), 0},
                 {DateTime::isLeapYear(day.year()) ? QStringLiteral("闰年") : QStringLiteral("平年"), 2},
                 {QStringLiteral("本月 %1 天").arg(CalcDate::monthDays(day.year(), day.month())), 1}};
  return card;
}

std::optional<DateConversionCard> lunarConversionCard(const DateTime& date) {
  const auto lunar = CalcDate::lunar(date);
  if (!lunar) return std::nullopt;
  DateConversionCard card;
  card.title = QStringLiteral("农历");
  card.copyText = CalcDate::lunarText(date);
  card.mainText = lunar->getMonthInChinese() + QStringLiteral("月") + CalcDate::lunarDayName(lunar->getDay());
  card.secondaryText = QStringLiteral("农历 %1 年").arg(lunar->getYear());
  const auto month = LunarMonth::fromYm(lunar->getYear(), lunar->getMonth());
  card.badges.append({QStringLiteral("本月 %1 天").arg(month ? month->getDayCount() : 0), 1});
  const int leap = LunarYear::fromYear(lunar->getYear())->getLeapMonth();
  card.badges.append({leap ? QStringLiteral("本年闰 %1 月").arg(leap) : QStringLiteral("本年无闰月"), 3});
  return card;
}
