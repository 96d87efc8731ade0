#include "almanac/date_info_facts.h"

#include "almanac/date_card_data.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "time/date_time.h"

#include <algorithm>

namespace {

qint64 infoDayNumber(const DateTriple& d) { return DateTime::daysFromCivil(d.year, d.month, d.day); }

}  // namespace

QString DateInfoFacts::festivalLabel(Engine& engine, const DateTriple& date) {
  QStringList names;
  auto add = [&names](const QString& name) {
    if (!name.isEmpty() && !names.contains(name)) names << name;
  };
  if (auto holiday = engine.get<HolidayManager>().getHolidayNameForDate(date.year, date.month, date.day))
    add(*holiday);
  if (auto ticket = engine.get<CalendarManager>().isQiangpiaoDate(date.year, date.month, date.day)) add(ticket->holiday);
  try {
    const Solar solar = Solar::fromYmd(date.year, date.month, date.day);
    const Lunar lunar = solar.getLunar();
    for (const QString& f : lunar.getFestivals()) add(f);
    for (const QString& f : solar.getFestivals()) add(f);
    add(lunar.getJieQi());
  } catch (const std::exception&) {
  }
  return names.join(QStringLiteral(" · "));
}

std::optional<DateInfoFacts> DateInfoFacts::of(Engine& engine, const DateTriple& date, const DateTriple& today) {
  std::optional<Lunar> lunar;
  try {
    lunar = Solar::fromYmd(date.year, date.month, date.day).getLunar();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  DateInfoFacts f;
  f.date = date;
  const qint64 n = infoDayNumber(date) - infoDayNumber(today);
  f.solarLine = QStringLiteral("%1年%2月%3日 %4 %5")
                    .arg(date.year)
                    .arg(date.month)
                    .arg(date.day)
                    .arg(CalendarManager::getWeek(date.year, date.month, date.day),
                         DateCardData::relativeDayLabel(n));
  f.lunarLine = lunar->getMonthInChinese() + QStringLiteral("月") + lunar->getDayInChinese() + QLatin1Char(' ') +
                lunar->getYearInGanZhi() + QStringLiteral("年 ") + lunar->getMonthInGanZhi() + QStringLiteral("月 ") +
                lunar->getDayInGanZhi() + QStringLiteral("日");
  f.tags << lunar->getYearShengXiao() + QStringLiteral("年") << DateCardData::constellationOf(date.month, date.day);
  const QString festivals = festivalLabel(engine, date);
  if (!festivals.isEmpty()) f.tags << festivals;
  f.dayOfYear = CalendarManager::getPassedDays(date.year, date.month, date.day) + 1;
  f.daysInYear = DateTime::isLeapYear(date.year) ? 366 : 365;
  return f;
}

DateInfoProgress DateInfoProgress::of(const QString& kind, const DateTriple& date, const DateTime& now,
                                      const std::optional<DateTriple>& birthday) {
  const DateTriple today{now.year(), now.month(), now.day()};
  if (kind == QLatin1String("month")) {
    const int days = CalendarManager::getMonthDays(date.year, date.month);
    return {double(date.day - 1) / days, date.day, days};
  }
  if (kind == QLatin1String("week")) {
    const int weekday = int(((infoDayNumber(date) + 3) % 7 + 7) % 7) + 1;  // 1 = Monday
    return {(weekday - 1) / 7.0, weekday, 7};
  }
  if (kind == QLatin1String("day")) {
    const qint64 diff = infoDayNumber(date) - infoDayNumber(today);
    if (diff == 0) return {(now.hour() * 60 + now.minute()) / 1440.0, now.hour(), 24};
    if (diff < 0) return {1, 24, 24};
    return {0, 0, 24};
  }
  if (kind == QLatin1String("life")) {
    if (!birthday) return {0, 0, kLifeYears};
    const qint64 days = infoDayNumber(date) - infoDayNumber(*birthday);
    const double fraction = std::clamp(double(days) / (kLifeYears * 365), 0.0, 1.0);
    int age = date.year - birthday->year;
    if (date.month < birthday->month || (date.month == birthday->month && date.day < birthday->day)) --age;
    return {fraction, std::clamp(age, 0, kLifeYears), kLifeYears};
  }
  const int dayOfYear = CalendarManager::getPassedDays(date.year, date.month, date.day) + 1;
  const int daysInYear = DateTime::isLeapYear(date.year) ? 366 : 365;
  return {double(dayOfYear) / daysInYear, dayOfYear, daysInYear};
}
