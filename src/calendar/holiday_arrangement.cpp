#include "calendar/holiday_arrangement.h"

#include "calendar/calendar_manager.h"
#include "calendar/lunar_of_date.h"
#include "utils/digits.h"


#include <algorithm>
#include <cstdlib>
#include <optional>

namespace holiday_arrangement_detail {

const QString kRestMark = QStringLiteral("休");
const QString kWorkMark = QStringLiteral("班");

qint64 dayNumber(const DateTime& d) { return DateTime::daysFromCivil(d.year(), d.month(), d.day()); }

// Whole calendar days from a to b.
qint64 daysBetween(const DateTime& a, const DateTime& b) { return dayNumber(b) - dayNumber(a); }

// "yyyyMMdd" → local midnight; none when unreadable.
std::optional<DateTime> dateOfKey(const QString& key) {
  if (key.size() != 8 || !Utils::allDigits(key)) return std::nullopt;
  const int y = key.left(4).toInt(), m = key.mid(4, 2).toInt(), d = key.mid(6, 2).toInt();
  if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  return DateTime::local(y, m, d);
}

QString keyOf(const DateTime& d) {
  return QString::number(d.year()) + QStringLiteral("%1%2").arg(d.month(), 2, 10, QChar(u'0')).arg(d.day(), 2, 10, QChar(u'0'));
}

using Run = QList<DateTime>;

std::optional<int> findGroupForDate(const QList<Run>& runs, const DateTime& target) {
  for (int i = 0; i < runs.size(); ++i)
    if (!target.isBefore(runs[i].first()) && !target.isAfter(runs[i].last())) return i;
  qint64 best = 9999;
  int bestIndex = -1;
  for (int i = 0; i < runs.size(); ++i) {
    const qint64 distance =
        std::min(std::llabs(daysBetween(runs[i].first(), target)), std::llabs(daysBetween(runs[i].last(), target)));
    if (distance < best) {
      best = distance;
      bestIndex = i;
    }
  }
  if (bestIndex < 0 || best > 7) return std::nullopt;
  return bestIndex;
}

std::optional<int> runForWorkDay(const QList<Run>& runs, const DateTime& workDay) {
  // The built-in table names the holiday a known adjusted working day pays
  // for where the ±5-day rule alone would pick the wrong one or none.
  const auto target = CalendarManager::getMakeupHolidayDate(keyOf(workDay));
  if (target) {
    if (const auto date = dateOfKey(*target)) {
      if (const auto run = findGroupForDate(runs, *date)) return run;
    }
  }
  for (int i = 0; i < runs.size(); ++i) {
    if (daysBetween(workDay, runs[i].first()) <= 5 && daysBetween(runs[i].last(), workDay) <= 5) return i;
  }
  return std::nullopt;
}

bool hasLunarDay(const QList<DateTime>& days, int lunarMonth, int lunarDay) {
  return std::any_of(days.begin(), days.end(), [&](const DateTime& d) {
    const auto lunar = lunarOf(d.year(), d.month(), d.day());
    // A leap month has a negative number, so it never equals lunarMonth.
    return lunar && lunar->getMonth() == lunarMonth && lunar->getDay() == lunarDay;
  });
}

}  // namespace holiday_arrangement_detail

int HolidayArrangement::daysFromNow(const DateTime& now) const {
  return int(holiday_arrangement_detail::daysBetween(now, startDate));
}

QString HolidayArrangement::restRangeText() const {
  if (restDays.isEmpty()) return {};
  const auto text = [](const DateTime& d) { return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()); };
  if (restDays.size() == 1) return text(restDays.first());
  return text(restDays.first()) + QChar(0x2014) + text(restDays.last());
}

QString holidayWeekName(const DateTime& date) {
  return CalendarManager::getWeek(date.year(), date.month(), date.day(), QStringLiteral("周"));
}

QString inferHolidayName(const DateTime& firstDay, const QList<DateTime>& restDays) {
  using namespace holiday_arrangement_detail;
  const int m = firstDay.month(), d = firstDay.day();
  // A New Year run that begins at the end of December still holds 1 January.
  const bool holdsNewYear = std::any_of(restDays.begin(), restDays.end(),
                                        [](const DateTime& day) { return day.month() == 1 && day.day() == 1; });
  if ((m == 1 && d <= 3) || (m == 12 && holdsNewYear)) return QStringLiteral("元旦");
  if (m == 2 || (m == 1 && d >= 28)) return QStringLiteral("春节");
  // A Spring Festival run that begins before 28 January (as in 2023) holds
  // the first day of the first lunar month.
  if (m == 1 && hasLunarDay(restDays, 1, 1)) return QStringLiteral("春节");
  if (m == 3 && d >= 3 && d <= 7) return QStringLiteral("元宵节");
  if (m == 4 && d <= 6) return QStringLiteral("清明节");
  if ((m == 4 && d >= 28) || (m == 5 && d <= 7)) return QStringLiteral("劳动节");
  if (hasLunarDay(restDays, 5, 5)) return QStringLiteral("端午节");
  // Mid-Autumn can fall before 10 September (8 September 2033): its run holds
  // the fifteenth of the eighth lunar month.
  if (m == 9 && ((d >= 10 && d <= 30) || hasLunarDay(restDays, 8, 15))) return QStringLiteral("中秋节");
  if (m == 10 && d <= 12) return QStringLiteral("国庆节");
  return QStringLiteral("假日");
}

QList<HolidayArrangement> parseHolidayArrangements(const WorkStateEntries& table, int year) {
  using namespace holiday_arrangement_detail;
  QList<DateTime> rest, work;
  for (const auto& [key, value] : table) {
    if (key.size() != 8 || !Utils::allDigits(key)) continue;
    const int y = key.left(4).toInt();
    const int m = key.mid(4, 2).toInt();
    // December before and January after: a run across the turn of the year
    // is seen whole.
    if (y != year && !(y == year - 1 && m == 12) && !(y == year + 1 && m == 1)) continue;
    const auto date = dateOfKey(key);
    if (!date) continue;
    if (value == kRestMark) rest << *date;
    else if (value == kWorkMark) work << *date;
  }
  std::sort(rest.begin(), rest.end());
  std::sort(work.begin(), work.end());
  rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
  work.erase(std::unique(work.begin(), work.end()), work.end());

  QList<Run> runs;
  for (const DateTime& day : rest) {
    if (runs.isEmpty() || daysBetween(runs.last().last(), day) > 3) runs.append(Run{});
    runs.last().append(day);
  }
  QList<QList<DateTime>> attributed(runs.size());
  for (const DateTime& day : work)
    if (const auto run = runForWorkDay(runs, day)) attributed[*run].append(day);

  QList<HolidayArrangement> out;
  for (int i = 0; i < runs.size(); ++i) {
    // A run belongs to the year of its last rest day.
    if (runs[i].last().year() != year) continue;
    out.append(HolidayArrangement{inferHolidayName(runs[i].first(), runs[i]), runs[i].first(), runs[i], attributed[i]});
  }
  return out;
}

HolidayArrangementTotals holidayArrangementTotals(const QList<HolidayArrangement>& arrangements) {
  HolidayArrangementTotals totals;
  totals.holidays = int(arrangements.size());
  for (const auto& a : arrangements) {
    totals.restDays += a.restCount();
    totals.workDays += int(a.workDays.size());
  }
  return totals;
}

QString holidayWorkDaysText(const HolidayArrangement& arrangement) {
  QStringList parts;
  for (const DateTime& d : arrangement.workDays)
    parts << QStringLiteral("%1月%2日(").arg(d.month()).arg(d.day()) + holidayWeekName(d) + QStringLiteral(")上班");
  return parts.join(QStringLiteral("、"));
}

QString holidayStatusText(int daysFromNow) {
  if (daysFromNow < 0) return QStringLiteral("已过去");
  if (daysFromNow == 0) return QStringLiteral("今天");
  return QStringLiteral("还有%1天").arg(daysFromNow);
}
