#include "almanac/auspicious_day_search.h"

#include "almanac/almanac_detail_data.h"
#include "almanac/almanac_yi_ji.h"
#include "time/date_time.h"

#include <exception>

namespace auspicious_search_detail {

const char* const kAnimals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

qint64 dayNumber(const DateTriple& d) { return DateTime::daysFromCivil(d.year, d.month, d.day); }

DateTriple fromDayNumber(qint64 n) {
  const DateTime::Civil c = DateTime::civilFromDays(n);
  return {int(c.year), c.month, c.day};
}

// 1 = Monday … 7 = Sunday; day 0 of the civil count (1970-01-01) was a Thursday.
int isoWeekday(const DateTriple& d) {
  const qint64 n = dayNumber(d);
  return int(((n + 3) % 7 + 7) % 7) + 1;
}

}  // namespace auspicious_search_detail

bool AuspiciousDay::isWeekend() const { return auspicious_search_detail::isoWeekday(date) >= 6; }

QString AuspiciousDay::weekdayName() const {
  return QString::fromUtf8(auspicious_search_detail::kWeekdays[auspicious_search_detail::isoWeekday(date) - 1]);
}

QString AuspiciousDay::daysLabel() const {
  if (daysFromToday == 0) return QStringLiteral("今天");
  if (daysFromToday > 0) return QStringLiteral("%1天后").arg(daysFromToday);
  return QStringLiteral("%1天前").arg(-daysFromToday);
}

QString AuspiciousDay::lunarDayDesc() const {
  return lunar.getMonthInChinese() + QStringLiteral("月") + CalendarManager::getLunarDayInChinese(lunar.getDay());
}

QString AuspiciousDay::ganzhiDesc() const {
  return lunar.getYearInGanZhi() + QStringLiteral("年 ") + lunar.getMonthInGanZhi() + QStringLiteral("月 ") +
         lunar.getDayInGanZhi() + QStringLiteral("日[属") +
         QString::fromUtf8(auspicious_search_detail::kAnimals[((lunar.yearZhiIndex % 12) + 12) % 12]) +
         QStringLiteral("]");
}

QString AuspiciousDay::zhiShen() const { return lunar.getDayTianShen(); }

QString AuspiciousDay::zhiXing() const { return AlmanacDetailData::officerOf(lunar.dayZhiIndex, lunar.monthZhiIndex); }

QString AuspiciousDay::xiuDesc() const {
  return lunar.getXiu() + lunar.getZheng() + lunar.getAnimal() + QStringLiteral("宿星");
}

namespace AuspiciousDaySearch {

std::pair<DateTriple, DateTriple> initialRange(const DateTriple& from) {
  using namespace auspicious_search_detail;
  return {from, fromDayNumber(dayNumber(from) + kDefaultSpanDays)};
}

DateTriple endAfterStartChange(const DateTriple& newStart, const DateTriple& end) {
  using namespace auspicious_search_detail;
  if (dayNumber(end) < dayNumber(newStart)) return fromDayNumber(dayNumber(newStart) + kDefaultSpanDays);
  return end;
}

std::vector<AuspiciousDay> search(const QString& activity, const DateTriple& start, const DateTriple& end,
                                  const DateTriple& today, const std::atomic_bool* cancelled) {
  using namespace auspicious_search_detail;
  std::vector<AuspiciousDay> found;
  if (activity.isEmpty()) return found;
  const qint64 todayNumber = dayNumber(today);
  const qint64 last = dayNumber(end);
  for (qint64 n = dayNumber(start); n <= last; ++n) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) break;
    const DateTriple date = fromDayNumber(n);
    try {
      Lunar lunar = Lunar::fromSolar(Solar::fromYmdHms(date.year, date.month, date.day, 0, 0, 0));
      if (!AlmanacYiJi::fromLunar(lunar).isSuitable(activity)) continue;
      found.push_back(AuspiciousDay{date, std::move(lunar), n - todayNumber});
    } catch (const std::exception&) {
      // A day outside the engine's range is left out.
    }
  }
  return found;
}

std::vector<AuspiciousDay> weekendsOnly(const std::vector<AuspiciousDay>& days) {
  std::vector<AuspiciousDay> weekends;
  for (const AuspiciousDay& d : days)
    if (d.isWeekend()) weekends.push_back(d);
  return weekends;
}

QString dateWithWeekday(const DateTriple& date) {
  using namespace auspicious_search_detail;
  return QStringLiteral("%1.%2.%3 ")
             .arg(date.year)
             .arg(date.month, 2, 10, QLatin1Char('0'))
             .arg(date.day, 2, 10, QLatin1Char('0')) +
         QString::fromUtf8(kWeekdays[isoWeekday(date) - 1]);
}

QString shareText(const QString& activity, const std::vector<AuspiciousDay>& days) {
  QString text = QStringLiteral("宜") + activity + QStringLiteral("的日子：\n\n");
  for (const AuspiciousDay& d : days)
    text += dateWithWeekday(d.date) + QStringLiteral("  ") + d.lunarDayDesc() + QStringLiteral("  ") + d.daysLabel() +
            QLatin1Char('\n');
  return text;
}

}  // namespace AuspiciousDaySearch
