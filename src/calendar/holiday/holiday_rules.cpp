// The date rules of the holiday list: each item's date in a year, the day labels,
// the rules in words and the display order of the enabled holidays.
#include "calendar/holiday/holiday_manager.h"

#include "engine/engine.h"
#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_year.h"
#include "utils/log.h"
#include "utils/floor_div.h"

#include <algorithm>
#include <exception>

namespace {

const QString kEaster = QStringLiteral("复活节");
const QStringList kWeekdayNames = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                   QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                   QStringLiteral("日")};
const QStringList kNumerals = {QStringLiteral("〇"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                               QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),
                               QStringLiteral("八"), QStringLiteral("九"), QStringLiteral("十")};


// 0 and 7 are Sunday; 1 … 6 Monday … Saturday.
int isoWeekdayOf(int day) { return day == 0 ? 7 : floorMod(day - 1, 7) + 1; }

// "星期" and the weekday of a rule's `day`.
QString weekdayText(int day) { return QStringLiteral("星期") + kWeekdayNames[isoWeekdayOf(day) - 1]; }

// A date whose month and day may lie outside their ranges: they roll over as a
// calendar-date constructor does (30 February is early March).
DateTriple rolled(qint64 year, qint64 month, qint64 day) {
  const qint64 y = year + (month > 0 ? (month - 1) / 12 : (month - 12) / 12);
  const qint64 m = month - (y - year) * 12;
  const auto c = DateTime::civilFromDays(DateTime::daysFromCivil(y, int(m), 1) + (day - 1));
  return {int(c.year), c.month, c.day};
}

}  // namespace

std::optional<DateTriple> HolidayManager::_safeLunarToSolar(int lunarYear, int month, int day) const {
  auto convert = [&](int d) {
    const Solar s = Lunar::fromYmdHms(lunarYear, month, d, 0).getSolar();
    return DateTriple{s.getYear(), s.getMonth(), s.getDay()};
  };
  // A day past the month's end (the 30th of a short month, asked for every
  // year) takes the last of 30, 29, 28 the month has, as the failed conversion
  // below would, without raising an error on each start.
  if (const std::optional<LunarMonth> m = LunarYear::fromYear(lunarYear)->getMonth(month);
      m && day > m->dayCount && m->dayCount >= 28) {
    return convert(std::min(30, m->dayCount));
  }
  try {
    return convert(day);
  } catch (const std::exception& error) {
    const QString message = QString::fromStdString(error.what());
    if (message.contains(QStringLiteral("only")) && message.contains(QStringLiteral("days"))) {
      for (int d : {30, 29, 28}) {
        try {
          return convert(d);
        } catch (const std::exception&) {
        }
      }
    }
    logLine(QStringLiteral("❌ Failed to convert lunar %1-%2-%3: %4").arg(lunarYear).arg(month).arg(day).arg(message));
    return std::nullopt;
  }
}

std::optional<DateTriple> HolidayManager::_holidayDate(const HolidayItem& item, int year) const {
  switch (item.type) {
    case HolidayType::solar:
      return rolled(year, item.month, item.day);
    case HolidayType::lunar: {
      for (int lunarYear : {year - 1, year, year + 1}) {
        const auto date = _safeLunarToSolar(lunarYear, item.month, item.day);
        if (date && date->year == year) return date;
      }
      logLine(QStringLiteral("❌ Lunar holiday '%1' (%2-%3) not found in solar year %4")
                  .arg(item.name)
                  .arg(item.month)
                  .arg(item.day)
                  .arg(year));
      return std::nullopt;
    }
    case HolidayType::variation: {
      if (item.year > 0) {
        // A month outside 1–12 has no such day: no date rather than a rolled-over one.
        const int day = CalendarManager::nthWeekdayInMonth(year, item.year, item.month, isoWeekdayOf(item.day));
        if (day == 0) return std::nullopt;
        return DateTriple{year, item.year, day};
      }
      if (item.year < 0 && item.name != kEaster) {
        QString term;
        switch (item.year) {
          case -1: term = QStringLiteral("春分"); break;
          case -2: term = QStringLiteral("秋分"); break;
          case -3: term = QStringLiteral("清明"); break;
          default: return std::nullopt;
        }
        std::optional<Solar> termDay;
        try {
          termDay = Lunar::fromYmd(year, 1, 1).getJieQiSolar(term);
        } catch (const std::exception&) {
        }
        if (!termDay) return std::nullopt;
        const DateTriple date{termDay->getYear(), termDay->getMonth(), termDay->getDay()};
        if (item.month == -1) return CalendarManager::addDays(date.year, date.month, date.day, -1);
        if (item.month <= 0) return date;
        return CalendarManager::nthWeekdayAfter(date.year, date.month, date.day, item.month, isoWeekdayOf(item.day));
      }
      return CalendarManager::getEasterDay(year);
    }
    case HolidayType::remember:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<DateTime> HolidayManager::calculateHolidayDate(const HolidayItem& item, int year) const {
  const auto date = _holidayDate(item, year);
  if (!date) return std::nullopt;
  return DateTime::local(date->year, date->month, date->day);
}

const std::vector<std::optional<DateTriple>>& HolidayManager::_yearDates(int year) {
  if (auto it = _yearDateCache.constFind(year); it != _yearDateCache.constEnd()) return *it;
  std::vector<std::optional<DateTriple>> dates;
  dates.reserve(_holidayList.size());
  for (const auto& item : _holidayList) dates.push_back(item.enable ? _holidayDate(item, year) : std::nullopt);
  return *_yearDateCache.insert(year, std::move(dates));
}

const HolidayManager::MonthHolidays& HolidayManager::_monthHolidays(int year, int month) {
  const int key = year * 100 + month;
  if (auto it = _holidayCache.constFind(key); it != _holidayCache.constEnd()) return *it;
  MonthHolidays result;
  const auto& dates = _yearDates(year);
  for (size_t i = 0; i < _holidayList.size(); ++i) {
    const auto& date = dates[i];
    if (!_holidayList[i].enable || !date || date->year != year || date->month != month) continue;
    result.items.emplace_back(i, *date);
  }
  // The label of each day: a starred holiday beats unstarred ones, then the higher
  // priority; ties keep the earlier item of the list.
  for (int day = 1; day <= 31; ++day) {
    const HolidayItem* choice = nullptr;
    int bestPriority = -1;
    for (const auto& [index, date] : result.items) {
      if (date.day != day) continue;
      const HolidayItem& item = _holidayList[index];
      if (item.isStar) {
        if (!choice || !choice->isStar || item.priority > choice->priority) {
          choice = &item;
          bestPriority = item.priority;
        }
      } else if ((!choice || !choice->isStar) && item.priority > bestPriority) {
        choice = &item;
        bestPriority = item.priority;
      }
    }
    if (choice) result.labels[size_t(day - 1)] = choice->shortName.isEmpty() ? choice->name : choice->shortName;
  }
  return *_holidayCache.insert(key, std::move(result));
}

std::optional<QString> HolidayManager::getHolidayNameForDate(int year, int month, int day) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
  return _monthHolidays(year, month).labels[size_t(day - 1)];
}

QString HolidayManager::getHolidayDateDesc(const HolidayItem& item) const {
  switch (item.type) {
    case HolidayType::solar:
      return QStringLiteral("每年%1月%2日").arg(item.month).arg(item.day);
    case HolidayType::lunar:
      return QStringLiteral("每年") + CalendarManager::getLunarMonthInChinese(item.month) +
             CalendarManager::getLunarDayInChinese(item.day);
    case HolidayType::variation: {
      if (item.year > 0) {
        const QString prefix = QStringLiteral("每年%1").arg(item.year);
        if (item.month == -1) return prefix + QStringLiteral("月最后一个") + weekdayText(item.day);
        if (item.month == -2) return prefix + QStringLiteral("月倒数第二个") + weekdayText(item.day);
        const QString n = item.month >= 0 && item.month <= 10 ? kNumerals[item.month] : QString();
        return prefix + QStringLiteral("月第") + n + QStringLiteral("个") + weekdayText(item.day);
      }
      if (item.year < 0 && item.name != kEaster) {
        QString text;
        switch (item.year) {
          case -1: text = QStringLiteral("每年春分节气"); break;
          case -2: text = QStringLiteral("每年秋分节气"); break;
          case -3: text = QStringLiteral("每年清明节气") + (item.month == -1 ? QStringLiteral("前一天") : QString()); break;
          default: break;
        }
        if (item.month > 0) {
          const QString n = item.month <= 10 ? kNumerals[item.month] : QString();
          text += QStringLiteral("后第") + n + QStringLiteral("个") + weekdayText(item.day);
        }
        return text;
      }
      return QStringLiteral("每年春分月圆之后第一个星期日");
    }
    case HolidayType::remember:
      return {};
  }
  return {};
}

int HolidayManager::holidayItemCompareNextDays(const HolidayItem& a, const HolidayItem& b) {
  if (a.isStar != b.isStar) return a.isStar ? -1 : 1;
  return a.nextDays < b.nextDays ? -1 : (a.nextDays > b.nextDays ? 1 : 0);
}

std::vector<HolidayItem> HolidayManager::getAllEnable() const {
  std::vector<HolidayItem> out;
  for (const auto& item : _holidayList)
    if (item.enable && item.type != HolidayType::remember) out.push_back(item);
  std::stable_sort(out.begin(), out.end(),
                   [](const HolidayItem& a, const HolidayItem& b) { return holidayItemCompareNextDays(a, b) < 0; });
  return out;
}

std::vector<UpcomingHoliday> HolidayManager::getUpcomingHolidays() {
  std::vector<UpcomingHoliday> out;
  const DateTime today = DateTime::now(_engine.clock()).startOfDay();
  for (int offset = 0; offset < 365; ++offset) {
    const DateTime day = today.addDays(offset);
    const auto name = getHolidayNameForDate(day.year(), day.month(), day.day());
    if (!name || name->isEmpty()) continue;
    auto it = std::find_if(_holidayList.begin(), _holidayList.end(),
                           [&](const HolidayItem& h) { return h.enable && h.name == *name; });
    if (it == _holidayList.end()) continue;  // known only by its short name
    out.push_back({*it, day, offset});
  }
  return out;
}
