// The calendar services that need the lunisolar engine: ages, 三伏/数九 labels, the
// lunar facts of a date and the train-ticket travel windows.
#include "calendar/calendar_manager.h"
#include "calendar/lunar_of_date.h"

#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"
#include "engine/engine.h"

#include <cstdlib>
#include <exception>

namespace {

const QStringList kZodiac = {QStringLiteral("鼠"), QStringLiteral("牛"), QStringLiteral("虎"), QStringLiteral("兔"),
                             QStringLiteral("龙"), QStringLiteral("蛇"), QStringLiteral("马"), QStringLiteral("羊"),
                             QStringLiteral("猴"), QStringLiteral("鸡"), QStringLiteral("狗"), QStringLiteral("猪")};

std::optional<DateTriple> solarOfLunar(int lunarYear, int lunarMonth, int lunarDay) {
  try {
    const Solar s = Lunar::fromYmd(lunarYear, lunarMonth, lunarDay).getSolar();
    return DateTriple{s.getYear(), s.getMonth(), s.getDay()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool before(const DateTriple& a, const DateTriple& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

}  // namespace

std::optional<DateTriple> CalendarManager::_lunarToSolarWithLeapFallback(int lunarYear, int month, int day,
                                                                         bool isLeapMonth) {
  try {
    month = std::abs(month);
    const auto year = LunarYear::fromYear(lunarYear);
    const int wanted = isLeapMonth && year->getLeapMonth() == month ? -month : month;
    const auto lunarMonth = year->getMonth(wanted);
    if (!lunarMonth) return std::nullopt;
    return solarOfLunar(lunarYear, wanted, std::min(day, lunarMonth->getDayCount()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

AgeInfo CalendarManager::calcAge(int year, int month, int day, bool isLunar, bool isLeapMonth) const {
  const DateTriple today{_currentYear, _currentMonth, _currentDay};
  const auto todayLunar = lunarOf(today.year, today.month, today.day);
  const int todayLunarYear = todayLunar ? todayLunar->getYear() : today.year;
  AgeInfo age;
  int birthLunarYear = year;
  if (isLunar) {
    const auto birthday = _lunarToSolarWithLeapFallback(todayLunarYear, month, day, isLeapMonth);
    age.zhouSui = todayLunarYear - year - (birthday && before(today, *birthday) ? 1 : 0);
  } else {
    // A 29 February birthday is reached on 1 March of a common year.
    age.zhouSui = today.year - year - (std::pair(today.month, today.day) < std::pair(month, day) ? 1 : 0);
    if (const auto birthLunar = lunarOf(year, month, day)) birthLunarYear = birthLunar->getYear();
  }
  age.xuSui = todayLunarYear - birthLunarYear + 1;
  return age;
}

std::optional<Json> CalendarManager::getLunarInfo(int year, int month, int day) {
  const auto lunar = lunarOf(year, month, day);
  if (!lunar) return std::nullopt;
  bool isLeap = false;
  try {
    const auto lunarMonth = LunarMonth::fromYm(lunar->getYear(), lunar->getMonth());
    isLeap = lunarMonth && lunarMonth->isLeap();
  } catch (const std::exception&) {
  }
  const int zhi = lunar->yearZhiIndex;
  const QString dateText = QString::number(year) + u'-' + QString::number(month).rightJustified(2, u'0') + u'-' +
                           QString::number(day).rightJustified(2, u'0');
  return Json{
      {"solar",
       Json{{"year", year},
            {"month", month},
            {"day", day},
            {"date_str", dateText}}},
      {"lunar",
       Json{{"year", lunar->getYear()},
            {"month", lunar->getMonth()},
            {"day", lunar->getDay()},
            {"is_leap_month", isLeap},
            {"month_cn", lunar->getMonthInChinese()},
            {"day_cn", getLunarDayInChinese(lunar->getDay())},
            {"gan_zhi_year", lunar->getYearInGanZhi()},
            {"zodiac", zhi >= 0 && zhi < 12 ? kZodiac[zhi] : QString()},
            {"jieqi", lunar->getJieQi()}}},
      {"week", getWeek(year, month, day)},
  };
}

// --- Train-ticket pre-sale dates ---

QString CalendarManager::_ticketDateKey(int year, int month, int day) {
  return QString::number(year) + QString::number(month).rightJustified(2, u'0') +
         QString::number(day).rightJustified(2, u'0');
}

const QHash<QString, TicketTravelEntry>& CalendarManager::_ticketTravelYear(int year) {
  if (auto it = _ticketTravelYears.constFind(year); it != _ticketTravelYears.constEnd()) return *it;
  struct Window {
    const char16_t* name;
    std::optional<DateTriple> anchor;
    int before;
    int after;
    bool lunar;
  };
  const auto lunarDate = [year](int m, int d) { return solarOfLunar(year, m, d); };
  std::optional<DateTriple> springFestival = lunarDate(1, 1);
  std::optional<DateTriple> qingming;
  try {
    if (const auto s = Lunar::fromYmd(year, 1, 1).getJieQiSolar(QStringLiteral("清明")))
      qingming = DateTriple{s->getYear(), s->getMonth(), s->getDay()};
  } catch (const std::exception&) {
  }
  std::optional<DateTriple> newYearsEve;
  if (springFestival) newYearsEve = addDays(springFestival->year, springFestival->month, springFestival->day, -1);
  const Window windows[] = {
      {u"元旦", DateTriple{year, 1, 1}, 2, 3, false},
      {u"元旦", DateTriple{year + 1, 1, 1}, 2, 3, false},
      {u"春节", springFestival, 8, 14, true},
      {u"除夕", newYearsEve, 0, 0, true},
      {u"元宵", lunarDate(1, 15), 0, 0, true},
      {u"清明", qingming, 2, 2, false},
      {u"五一", DateTriple{year, 5, 1}, 2, 4, false},
      {u"端午", lunarDate(5, 5), 2, 2, false},
      {u"中秋", lunarDate(8, 15), 2, 4, false},
      {u"国庆", DateTriple{year, 10, 1}, 1, 8, false},
  };
  QHash<QString, TicketTravelEntry> days;
  for (const Window& w : windows) {
    if (!w.anchor) continue;  // the engine cannot place it in this year
    const QString name = QString::fromUtf16(w.name);
    const qint64 anchor = DateTime::daysFromCivil(w.anchor->year, w.anchor->month, w.anchor->day);
    for (int i = -w.before; i <= w.after; ++i) {
      const auto c = DateTime::civilFromDays(anchor + i);
      if (c.year != year) continue;
      const QString key = _ticketDateKey(int(c.year), c.month, c.day);
      const auto old = days.constFind(key);
      const bool hasOld = old != days.constEnd();
      const bool solar = (!hasOld || old->solar) && !w.lunar;  // once lunar, a day stays lunar
      QString label = i == 0 ? name : QString();
      if (label.isEmpty()) {
        label = hasOld ? old->holiday : QString();
      } else if (hasOld && !old->holiday.isEmpty()) {
        label = old->holiday + u'·' + name;
      }
      days.insert(key, TicketTravelEntry{label, solar});
    }
  }
  return *_ticketTravelYears.insert(year, std::move(days));
}

std::optional<TicketTravelEntry> CalendarManager::isQiangpiaoDate(int year, int month, int day) {
  if (year < 1900 || year > 2101 || month < 1 || month > 12 || day < 1 || day > getMonthDays(year, month))
    return std::nullopt;
  const auto& days = _ticketTravelYear(year);
  auto it = days.constFind(_ticketDateKey(year, month, day));
  if (it == days.constEnd()) return std::nullopt;
  return *it;
}

std::optional<TrainTicketSaleInfo> CalendarManager::getTrainTicketSaleInfo(const DateTime& date,
                                                                           bool onlyHolidayWindows, int presaleDays) {
  const DateTime sale = DateTime::local(date.year(), date.month(), date.day());
  const int days = std::clamp(presaleDays, 1, 60);
  const DateTime departure = sale.addDays(days - 1);
  const auto entry = isQiangpiaoDate(departure.year(), departure.month(), departure.day());
  if (!entry && onlyHolidayWindows) return std::nullopt;
  QString label = entry ? entry->holiday : QString();
  const bool solar = entry ? entry->solar : true;
  const bool isHolidayWindow = !label.isEmpty();

  QString lunarMonthName, lunarDayName;
  bool firstLunarMonth = false;
  if (const auto lunar = lunarOf(departure.year(), departure.month(), departure.day())) {
    lunarMonthName = lunar->getMonthInChinese();
    lunarDayName = lunar->getDayInChinese();
    firstLunarMonth = lunar->getMonth() == 1;
  }
  if (label.isEmpty())
    label = solar ? QStringLiteral("%1.%2").arg(departure.month()).arg(departure.day()) : lunarDayName;
  return TrainTicketSaleInfo(sale, departure, label, isHolidayWindow, !solar, lunarMonthName, lunarDayName,
                             firstLunarMonth);
}
