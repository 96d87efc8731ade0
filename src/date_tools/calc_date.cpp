#include "date_tools/calc_date.h"

#include "calendar/lunar_of_date.h"

#include <exception>

DateTime CalcDate::fromDayNumber(qint64 days) {
  const auto c = DateTime::civilFromDays(days);
  return DateTime::utc(int(c.year), c.month, c.day);
}

bool CalcDate::supported(const DateTime& date) {
  const qint64 n = dayNumber(date);
  return n >= firstDayNumber && n <= lastDayNumber;
}

CalcOutcome<DateTime> CalcDate::checked(const DateTime& date) {
  if (!supported(date)) return CalcOutcome<DateTime>::failure(rangeError());
  return {civil(date), {}};
}

CalcOutcome<DateTime> CalcDate::addDays(const DateTime& date, qint64 days) {
  const qint64 n = dayNumber(date) + days;
  if (n < firstDayNumber || n > lastDayNumber) return CalcOutcome<DateTime>::failure(rangeError());
  return {fromDayNumber(n), {}};
}

CalcOutcome<DateTime> CalcDate::addMonths(const DateTime& date, qint64 months) {
  const qint64 index = qint64(date.year()) * 12 + (date.month() - 1) + months;
  if (index < 1900 * 12 || index > 2100 * 12 + 11)
    return CalcOutcome<DateTime>::failure(QStringLiteral("推算结果超出 1900—2100 年，请减小推算量"));
  const int year = int(index / 12);
  const int month = int(index % 12) + 1;
  return {DateTime::utc(year, month, std::min(date.day(), monthDays(year, month))), {}};
}

QString CalcDate::span(const DateTime& a, const DateTime& b) {
  DateTime early = civil(a);
  DateTime late = civil(b);
  if (early.isAfter(late)) std::swap(early, late);
  qint64 months = qint64(late.year() - early.year()) * 12 + (late.month() - early.month());
  // Month steps stay inside the range here: both dates are in it.
  const auto shifted = [&early](qint64 m) {
    const qint64 index = qint64(early.year()) * 12 + (early.month() - 1) + m;
    const int year = int(index / 12);
    const int month = int(index % 12) + 1;
    return DateTime::utc(year, month, std::min(early.day(), monthDays(year, month)));
  };
  if (shifted(months).isAfter(late)) --months;
  const qint64 days = dayNumber(late) - dayNumber(shifted(months));
  QStringList parts;
  if (months >= 12) parts.append(QString::number(months / 12) + QStringLiteral("年"));
  if (months % 12 != 0) parts.append(QString::number(months % 12) + QStringLiteral("个月"));
  if (days != 0 || months == 0) parts.append(QString::number(days) + QStringLiteral("天"));
  return parts.join(QLatin1Char(' '));
}

std::optional<Lunar> CalcDate::lunar(const DateTime& date) {
  const qint64 n = dayNumber(date);
  static const qint64 firstLunar = DateTime::daysFromCivil(1900, 1, 31);
  if (n < firstLunar || n > lastDayNumber) return std::nullopt;
  return lunarOf(date.year(), date.month(), date.day());
}

QString CalcDate::lunarDayName(int day) {
  static const char16_t* const tens[] = {u"初", u"十", u"廿", u"三"};
  static const char16_t* const units[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十"};
  if (day < 1 || day > 30) return {};
  if (day == 10) return QStringLiteral("初十");
  if (day == 20) return QStringLiteral("二十");
  if (day == 30) return QStringLiteral("三十");
  return QString::fromUtf16(tens[day / 10]) + QString::fromUtf16(units[day % 10 - 1]);
}

QString CalcDate::lunarText(const DateTime& date) {
  const auto l = lunar(date);
  if (!l) return QStringLiteral("该日期不在农历换算范围内");
  return QStringLiteral("农历") + QString::number(l->getYear()) + QStringLiteral("年") + l->getMonthInChinese() +
         QStringLiteral("月") + lunarDayName(l->getDay());
}

std::optional<DateTime> CalcDate::fromLunar(int lunarYear, int lunarMonth, int lunarDay) {
  try {
    const Solar solar = Lunar::fromYmdHms(lunarYear, lunarMonth, lunarDay, 0).getSolar();
    return DateTime::utc(solar.getYear(), solar.getMonth(), solar.getDay());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString CalcDate::chinese(const DateTime& date) {
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString CalcDate::weekday(const DateTime& date) {
  static const char16_t* const names[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  return QStringLiteral("星期") + QString::fromUtf16(names[date.weekday() - 1]);
}

QString CalcDate::isoDate(const DateTime& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}
