#include "lunar/calendar/lunar.h"

#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/util/lunar_util.h"
#include "utils/floor_div.h"

#include <cmath>
#include <map>

namespace {


// Positions in Lunar::JIE_QI_IN_USE.
constexpr int kDongZhiPrev = 1;
constexpr int kLiChun = 4;
constexpr int kXiaZhi = 13;
constexpr int kLiQiu = 16;
constexpr int kDongZhiNext = 25;
constexpr int kLiChunNext = 28;

Solar dateOnly(const Solar& s) { return Solar::fromYmd(s.year, s.month, s.day); }

long long dateKey(const Solar& s) { return (static_cast<long long>(s.year) * 13 + s.month) * 32 + s.day; }
long long instantKey(const Solar& s) { return ((dateKey(s) * 24 + s.hour) * 60 + s.minute) * 60 + s.second; }

bool sameDate(const Solar& a, const Solar& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }


}  // namespace

const QStringList Lunar::JIE_QI = QStringLiteral(
                                      "冬至 小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 小暑 大暑 立秋 处暑 "
                                      "白露 秋分 寒露 霜降 立冬 小雪 大雪")
                                      .split(u' ');

const QStringList Lunar::JIE_QI_IN_USE =
    QStringList{QStringLiteral("DA_XUE")} + Lunar::JIE_QI +
    QStringList{QStringLiteral("DONG_ZHI"), QStringLiteral("XIAO_HAN"), QStringLiteral("DA_HAN"),
                QStringLiteral("LI_CHUN"), QStringLiteral("YU_SHUI"), QStringLiteral("JING_ZHE")};

Lunar Lunar::fromYmdHms(int lunarYear, int lunarMonth, int lunarDay, int hour) {
  const auto year = LunarYear::fromYear(lunarYear);
  const std::optional<LunarMonth> m = year->getMonth(lunarMonth);
  if (!m) throw CalendarError(QStringLiteral("wrong lunar year %1 month %2").arg(lunarYear).arg(lunarMonth));
  if (lunarDay < 1) throw CalendarError(QStringLiteral("lunar day must bigger than 0"));
  if (lunarDay > m->dayCount) {
    throw CalendarError(
        QStringLiteral("only %1 days in lunar year %2 month %3").arg(m->dayCount).arg(lunarYear).arg(lunarMonth));
  }
  Lunar lunar;
  lunar.year = lunarYear;
  lunar.month = lunarMonth;
  lunar.day = lunarDay;
  lunar.hour = hour;
  lunar.minute = 0;
  const Solar date = Solar::fromJulianDay(m->firstJulianDay + lunarDay - 1);
  lunar.solar = Solar::fromYmdHms(date.year, date.month, date.day, hour, 0, 0);
  if (lunar.solar.year == lunarYear) {
    lunar.compute(*year);
  } else {
    lunar.compute(*LunarYear::fromYear(lunar.solar.year));
  }
  return lunar;
}

Lunar Lunar::fromSolar(const Solar& s) {
  const auto year = LunarYear::fromYear(s.year);
  Lunar lunar;
  const long long noon = s.getNoonJulianDay();
  for (const LunarMonth& m : year->getMonths()) {
    // In double: for years far beyond the tables' reach a month's first day is not
    // a finite number, and its cast to an integer would be undefined.
    const double k = double(noon) - m.firstJulianDay;
    if (k < m.dayCount) {
      lunar.year = m.year;
      lunar.month = m.month;
      lunar.day = k >= 0 ? static_cast<int>(k) + 1 : 1;
      break;
    }
  }
  lunar.hour = s.hour;
  lunar.minute = s.minute;
  lunar.solar = s;
  lunar.compute(*year);
  return lunar;
}

void Lunar::compute(const LunarYear& lunarYear) {
  jieQi = lunarYear.getJieQiSolars();

  // Year: from lunar New Year, from the day of 立春, from the instant of 立春.
  const long long offset = static_cast<long long>(year) - 4;
  yearGanIndex = floorMod(offset, 10);
  yearZhiIndex = floorMod(offset, 12);
  const Solar& liChun = jieQi[kLiChun].year == solar.year ? jieQi[kLiChun] : jieQi[kLiChunNext];
  int byDay = yearGanIndex;
  int byInstant = yearGanIndex;
  if (year == solar.year) {
    if (dateKey(solar) < dateKey(liChun)) byDay--;
    if (instantKey(solar) < instantKey(liChun)) byInstant--;
  } else if (year < solar.year) {
    if (dateKey(solar) >= dateKey(liChun)) byDay++;
    if (instantKey(solar) >= instantKey(liChun)) byInstant++;
  }
  yearGanIndexByLiChun = floorMod(byDay, 10);
  yearGanIndexExact = floorMod(byInstant, 10);

  // Month: counted by the month-opening terms (节), by date and by instant.
  const auto monthOf = [&](auto key, int yearGan, int& gan, int& zhi) {
    int k = -3;
    for (int i = 0; i < 31; i += 2) {
      if (key(jieQi[i]) > key(solar)) break;
      k++;
    }
    const int ganOffset = (((yearGan + (k < 0 ? 1 : 0)) % 5 + 1) * 2) % 10;
    gan = floorMod((k < 0 ? k + 10 : k) + ganOffset, 10);
    zhi = floorMod((k < 0 ? k + 12 : k) + 2, 12);
  };
  monthOf(dateKey, yearGanIndexByLiChun, monthGanIndex, monthZhiIndex);
  monthOf(instantKey, yearGanIndexExact, monthGanIndexExact, monthZhiIndexExact);

  // Day, and the day that starts at 23:00.
  const long long n = solar.getNoonJulianDay() - 11;
  dayGanIndex = floorMod(n, 10);
  dayZhiIndex = floorMod(n, 12);
  dayGanIndexExact = dayGanIndex;
  dayZhiIndexExact = dayZhiIndex;
  if (hour == 23) {
    dayGanIndexExact = (dayGanIndex + 1) % 10;
    dayZhiIndexExact = (dayZhiIndex + 1) % 12;
  }

  timeZhiIndex = LunarUtil::getTimeZhiIndex(hour, minute);
  weekIndex = solar.getWeek();
}

QString Lunar::getMonthInChinese() const {
  const int m = std::abs(month);
  return (month < 0 ? QStringLiteral("闰") : QString()) + (m >= 1 && m <= 12 ? LunarUtil::MONTH[m] : QString());
}

QString Lunar::getDayInChinese() const { return day >= 1 && day <= 30 ? LunarUtil::DAY[day] : QString(); }

QString Lunar::getYearInChinese() const {
  QString out;
  for (const QChar c : QString::number(year)) out += c.isDigit() ? LunarUtil::NUMBER[c.digitValue()] : QString(c);
  return out;
}

QString Lunar::getWeekInChinese() const {
  static const QStringList names = QStringLiteral("日 一 二 三 四 五 六").split(u' ');
  return names[weekIndex];
}

QString Lunar::getYearShengXiao() const { return LunarUtil::SHENGXIAO[yearZhiIndex]; }
QString Lunar::getYearGan() const { return LunarUtil::GAN[yearGanIndex]; }
QString Lunar::getYearZhi() const { return LunarUtil::ZHI[yearZhiIndex]; }
QString Lunar::getMonthGan() const { return LunarUtil::GAN[monthGanIndex]; }
QString Lunar::getMonthGanExact() const { return LunarUtil::GAN[monthGanIndexExact]; }
QString Lunar::getMonthZhi() const { return LunarUtil::ZHI[monthZhiIndex]; }
QString Lunar::getDayGan() const { return LunarUtil::GAN[dayGanIndex]; }
QString Lunar::getDayZhi() const { return LunarUtil::ZHI[dayZhiIndex]; }
QString Lunar::getTimeZhi() const { return LunarUtil::ZHI[timeZhiIndex]; }
QString Lunar::getYearInGanZhi() const { return LunarUtil::GAN[yearGanIndex] + LunarUtil::ZHI[yearZhiIndex]; }
QString Lunar::getMonthInGanZhi() const { return LunarUtil::GAN[monthGanIndex] + LunarUtil::ZHI[monthZhiIndex]; }
QString Lunar::getMonthInGanZhiExact() const {
  return LunarUtil::GAN[monthGanIndexExact] + LunarUtil::ZHI[monthZhiIndexExact];
}
QString Lunar::getDayInGanZhi() const { return LunarUtil::GAN[dayGanIndex] + LunarUtil::ZHI[dayZhiIndex]; }
QString Lunar::getDayInGanZhiExact() const {
  return LunarUtil::GAN[dayGanIndexExact] + LunarUtil::ZHI[dayZhiIndexExact];
}

QString Lunar::toString() const {
  return getYearInChinese() + u'年' + getMonthInChinese() + u'月' + getDayInChinese();
}

QString Lunar::convertJieQi(const QString& key) {
  static const std::map<QString, QString> names = {
      {QStringLiteral("DONG_ZHI"), QStringLiteral("冬至")}, {QStringLiteral("DA_HAN"), QStringLiteral("大寒")},
      {QStringLiteral("XIAO_HAN"), QStringLiteral("小寒")}, {QStringLiteral("LI_CHUN"), QStringLiteral("立春")},
      {QStringLiteral("DA_XUE"), QStringLiteral("大雪")},   {QStringLiteral("YU_SHUI"), QStringLiteral("雨水")},
      {QStringLiteral("JING_ZHE"), QStringLiteral("惊蛰")},
  };
  const auto it = names.find(key);
  return it == names.end() ? key : it->second;
}

std::optional<Solar> Lunar::getJieQiSolar(const QString& key) const {
  const qsizetype i = JIE_QI_IN_USE.indexOf(key);
  if (i < 0) return std::nullopt;
  return jieQi[static_cast<std::size_t>(i)];
}

namespace {
QString termOnDay(const Lunar& lunar, int first, int step) {
  for (int i = first; i < 31; i += step) {
    if (sameDate(lunar.jieQi[i], lunar.solar)) return Lunar::convertJieQi(Lunar::JIE_QI_IN_USE[i]);
  }
  return {};
}
}  // namespace

QString Lunar::getJieQi() const { return termOnDay(*this, 0, 1); }
QString Lunar::getJie() const { return termOnDay(*this, 0, 2); }
QString Lunar::getQi() const { return termOnDay(*this, 1, 2); }

JieQi Lunar::getPrevJieQi() const {
  const long long today = dateKey(solar);
  int best = -1;
  for (int i = 0; i < 31; ++i) {
    const long long key = dateKey(jieQi[i]);
    if (key > today) continue;
    if (best < 0 || key > dateKey(jieQi[best])) best = i;
  }
  if (best < 0) return {};
  return JieQi(convertJieQi(JIE_QI_IN_USE[best]), jieQi[best]);
}

Lunar Lunar::next() const { return solar.nextDay(1).getLunar(); }

std::vector<LunarTime> Lunar::getTimes() const {
  std::vector<LunarTime> times;
  times.reserve(13);
  times.push_back(LunarTime::fromYmdHms(year, month, day, 0));
  for (int h = 1; h < 24; h += 2) times.push_back(LunarTime::fromYmdHms(year, month, day, h));
  return times;
}

QStringList Lunar::getFestivals() const {
  static const std::map<QString, QString> festivals = {
      {QStringLiteral("1-1"), QStringLiteral("春节")},   {QStringLiteral("1-15"), QStringLiteral("元宵节")},
      {QStringLiteral("2-2"), QStringLiteral("龙头节")}, {QStringLiteral("5-5"), QStringLiteral("端午节")},
      {QStringLiteral("7-7"), QStringLiteral("七夕节")}, {QStringLiteral("8-15"), QStringLiteral("中秋节")},
      {QStringLiteral("9-9"), QStringLiteral("重阳节")}, {QStringLiteral("12-8"), QStringLiteral("腊八节")},
  };
  QStringList out;
  if (auto it = festivals.find(QStringLiteral("%1-%2").arg(month).arg(day)); it != festivals.end()) {
    out << it->second;
  }
  if (std::abs(month) == 12 && day >= 29 && next().year != year) out << QStringLiteral("除夕");
  return out;
}

std::optional<Fu> Lunar::getFu() const {
  const Solar current = dateOnly(solar);
  const Solar xiaZhi = dateOnly(jieQi[kXiaZhi]);
  const Solar liQiu = dateOnly(jieQi[kLiQiu]);
  const int solsticeGan = floorMod(xiaZhi.getNoonJulianDay() - 11, 10);
  int add = 6 - solsticeGan;  // days to the first 庚 day on or after the solstice
  if (add < 0) add += 10;
  add += 20;
  Solar start = xiaZhi.nextDay(add);
  if (current.isBefore(start)) return std::nullopt;
  int k = current.subtract(start);
  if (k < 10) return Fu{QStringLiteral("初伏"), k + 1};
  start = start.nextDay(10);
  k = current.subtract(start);
  if (k < 10) return Fu{QStringLiteral("中伏"), k + 1};
  start = start.nextDay(10);
  k = current.subtract(start);
  if (liQiu.isAfter(start)) {
    if (k < 10) return Fu{QStringLiteral("中伏"), k + 11};
    start = start.nextDay(10);
    k = current.subtract(start);
  }
  if (k < 10) return Fu{QStringLiteral("末伏"), k + 1};
  return std::nullopt;
}

std::optional<ShuJiu> Lunar::getShuJiu() const {
  const Solar current = dateOnly(solar);
  Solar start = dateOnly(jieQi[kDongZhiNext]);
  if (current.isBefore(start)) start = dateOnly(jieQi[kDongZhiPrev]);
  const Solar end = start.nextDay(81);
  if (current.isBefore(start) || !current.isBefore(end)) return std::nullopt;
  const int k = current.subtract(start);
  return ShuJiu{LunarUtil::NUMBER[k / 9 + 1] + QStringLiteral("九"), k % 9 + 1};
}

// ---- LunarTime

LunarTime LunarTime::fromYmdHms(int lunarYear, int lunarMonth, int lunarDay, int hour) {
  LunarTime time(Lunar::fromYmdHms(lunarYear, lunarMonth, lunarDay, hour));
  time.zhiIndex = LunarUtil::getTimeZhiIndex(hour, 0);
  time.ganIndex = (time.lunar.dayGanIndexExact % 5 * 2 + time.zhiIndex) % 10;
  return time;
}

QString LunarTime::getGan() const { return LunarUtil::GAN[ganIndex]; }
QString LunarTime::getZhi() const { return LunarUtil::ZHI[zhiIndex]; }
QString LunarTime::getGanZhi() const { return getGan() + getZhi(); }

QString LunarTime::getMinHm() const {
  const int h = lunar.hour;
  if (h < 1) return QStringLiteral("00:00");
  if (h > 22) return QStringLiteral("23:00");
  return LunarUtil::twoDigits(h % 2 == 0 ? h - 1 : h) + QStringLiteral(":00");
}

QString LunarTime::getMaxHm() const {
  const int h = lunar.hour;
  if (h < 1) return QStringLiteral("00:59");
  if (h > 22) return QStringLiteral("23:59");
  return LunarUtil::twoDigits(h % 2 == 0 ? h : h + 1) + QStringLiteral(":59");
}
