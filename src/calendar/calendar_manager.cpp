#include "calendar/calendar_manager.h"

#include "calendar/calendar_day_numbers.h"

#include "engine/engine.h"
#include "time/date_time.h"
#include "utils/floor_div.h"


#include <array>
#include <cstdlib>

namespace {

const QString kRest = QStringLiteral("休");
const QString kWork = QStringLiteral("班");

const std::array<const char16_t*, 12> kLunarMonths = {u"正月", u"二月", u"三月", u"四月", u"五月", u"六月",
                                                      u"七月", u"八月", u"九月", u"十月", u"冬月", u"腊月"};
const std::array<const char16_t*, 30> kLunarDays = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};
// Monday first.
const std::array<const char16_t*, 7> kWeekdays = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};


qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) { return DateTime::daysFromCivil(y, int(m), 1) + (d - 1); }

DateTriple civilFromDays(qint64 z) {
  const auto c = DateTime::civilFromDays(z);
  return {int(c.year), c.month, c.day};
}


// The day number of a date whose month and day may lie outside their ranges:
// they roll over as a calendar-date constructor does (month 13 is January of the
// next year, 30 February is early March).
qint64 rolledDayNumber(qint64 y, qint64 m, qint64 d) {
  y += floorDiv(m - 1, 12);
  m = floorMod(m - 1, 12) + 1;
  return daysFromCivil(y, m, 1) + (d - 1);
}

QString pad2(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

Json DateTriple::toMap() const { return Json{{"year", year}, {"month", month}, {"day", day}}; }

Json PassedWorkdays::toMap() const {
  return Json{{"workday_count", workdayCount},
              {"weekend_count", weekendCount},
              {"holiday_count", holidayCount},
              {"makeup_workday_count", makeupWorkdayCount},
              {"total_days", totalDays}};
}

CalendarManager::CalendarManager(Engine& engine) : _engine(engine) {
  _fillWorkState(WorkStateSnapshot::bundled().data());
  _workStateVersion = WorkStateSnapshot::bundled().version();
  refreshToday();
  _todayTimer.setInterval(1000);
  connect(&_todayTimer, &QTimer::timeout, this, &CalendarManager::refreshToday);
}

CalendarManager::~CalendarManager() = default;

// --- Gregorian dates ---

bool CalendarManager::isDateValid(int year, int month, int day) {
  return year >= 1900 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= getMonthDays(year, month);
}

int CalendarManager::getMonthDays(int year, int month) {
  switch (month) {
    case 2:
      return DateTime::isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

QString CalendarManager::formatDate(int year, int month, int day) {
  if (!isDateValid(year, month, day)) return {};
  return QString::number(year) + pad2(month) + pad2(day);
}

int CalendarManager::getPassedDays(int year, int month, int day) {
  if (!isDateValid(year, month, day)) return 0;
  return int(daysFromCivil(year, month, day) - daysFromCivil(year, 1, 1));
}

int CalendarManager::getPassedDaysBetweenDate(int y1, int m1, int d1, int y2, int m2, int d2) {
  if (!isDateValid(y1, m1, d1) || !isDateValid(y2, m2, d2)) return -1;
  return int(daysFromCivil(y2, m2, d2) - daysFromCivil(y1, m1, d1));
}

DateTriple CalendarManager::addDays(int year, int month, int day, int n) {
  if (!isDateValid(year, month, day) || n == 0) return {year, month, day};
  return civilFromDays(daysFromCivil(year, month, day) + n);
}

std::optional<DateTriple> CalendarManager::getEasterDay(int y) {
  if (y < 1900 || y > 2099) return std::nullopt;
  const int a = y % 19, b = y / 100, c = y % 100;
  const int h = (19 * a + b - b / 4 - (b - (b + 8) / 25 + 1) / 3 + 15) % 30;
  const int l = (32 + 2 * (b % 4) + 2 * (c / 4) - h - c % 4) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return DateTriple{y, month, day};
}

int CalendarManager::isoWeekday(int year, int month, int day) {
  return calendar_days::weekdayOfDayNumber(rolledDayNumber(year, month, day));
}

// --- Weekdays of a month ---

int CalendarManager::nthWeekdayInMonth(int year, int month, int n, int weekday) {
  if (month < 1 || month > 12) return 0;
  const int length = getMonthDays(year, month);
  int found = 0, seen = 0;
  if (n > 0) {
    for (int d = 1; d <= length; ++d)
      if (isoWeekday(year, month, d) == weekday) {
        found = d;
        if (++seen == n) break;
      }
  } else {
    const int wanted = n == 0 ? 1 : -n;
    for (int d = length; d >= 1; --d)
      if (isoWeekday(year, month, d) == weekday) {
        found = d;
        if (++seen == wanted) break;
      }
  }
  return found;
}

DateTriple CalendarManager::nthWeekdayAfter(int year, int month, int day, int n, int weekday) {
  if (n == 0 || !isDateValid(year, month, day)) return {year, month, day};
  for (int i = 1; i <= 7; ++i) {
    const DateTriple candidate = addDays(year, month, day, i);
    if (isoWeekday(candidate.year, candidate.month, candidate.day) != weekday) continue;
    if (n == 1) return candidate;
    return addDays(candidate.year, candidate.month, candidate.day, 7 * (n - 1));
  }
  return {year, month, day};  // not a weekday 1–7
}

// --- Texts ---

QString CalendarManager::getLunarMonthInChinese(int month) {
  if (month < 1 || month > 12) return {};
  return QString::fromUtf16(kLunarMonths[size_t(month - 1)]);
}

QString CalendarManager::getLunarDayInChinese(int day) {
  if (day < 1 || day > 30) return {};
  return QString::fromUtf16(kLunarDays[size_t(day - 1)]);
}

QString CalendarManager::getLunarCompactDayInChinese(int lunarMonth, int lunarDay) {
  if (lunarDay == 1) {
    const QString name = getLunarMonthInChinese(std::abs(lunarMonth));
    if (name.isEmpty()) return {};
    return lunarMonth < 0 ? QStringLiteral("闰") + name : name;
  }
  return getLunarDayInChinese(lunarDay);
}

QString CalendarManager::getWeek(int year, int month, int day, const QString& prefix) {
  return prefix + QString::fromUtf16(kWeekdays[size_t(isoWeekday(year, month, day) - 1)]);
}

QString CalendarManager::formatDateChinese(int year, int month, int day) {
  return QStringLiteral("%1年%2月%3日").arg(year).arg(month).arg(day);
}

QString CalendarManager::formatTime(int hour, int minute) { return pad2(hour) + u':' + pad2(minute); }

std::optional<QString> CalendarManager::getJieqiDesc(const QString& termName) {
  static const QHash<QString, QString> descriptions = {
      {QStringLiteral("立春"), QStringLiteral("每年2月3-5日交节，阳气上升，万物更生")},
      {QStringLiteral("雨水"), QStringLiteral("每年2月18-20日交节，降雨开始，雨量渐增")},
      {QStringLiteral("惊蛰"), QStringLiteral("每年3月5-6日交节，天气转暖，春雷始鸣")},
      {QStringLiteral("春分"), QStringLiteral("每年3月19-22日交节，昼夜等长")},
      {QStringLiteral("清明"), QStringLiteral("每年4月4-5日交节，天气晴朗、草木繁茂")},
      {QStringLiteral("谷雨"), QStringLiteral("每年4月19—21日交节，寒潮天气基本结束，气温回升加快")},
      {QStringLiteral("立夏"), QStringLiteral("每年5月5-7日交节，夏季的开始")},
      {QStringLiteral("小满"), QStringLiteral("每年5月20—22日交节，南方雨水之盈；北方麦籽粒刚开始饱满")},
      {QStringLiteral("芒种"), QStringLiteral("每年6月5-7日交节，有芒的麦子快收，有芒的稻子可种")},
      {QStringLiteral("夏至"), QStringLiteral("每年6月21~22日交节，炎热的夏天来临")},
      {QStringLiteral("小暑"), QStringLiteral("每年7月6-8日交节，季夏时节的正式开始")},
      {QStringLiteral("大暑"), QStringLiteral("每年7月22日—24日交节，一年中最热的时期")},
      {QStringLiteral("立秋"), QStringLiteral("每年8月7-8日交节，秋季开始，收获的季节")},
      {QStringLiteral("处暑"), QStringLiteral("每年8月22-24日交节，炎热酷暑即将过去")},
      {QStringLiteral("白露"), QStringLiteral("每年9月7-9日交节，孟秋的结束，仲秋的开始")},
      {QStringLiteral("秋分"), QStringLiteral("每年9月22-24日交节，秋季中间，昼夜等长")},
      {QStringLiteral("寒露"), QStringLiteral("每年10月7日-9日交节，气温比白露时更低，晨晚略感寒意")},
      {QStringLiteral("霜降"), QStringLiteral("每年10月23—24日交节，天气渐冷、初霜出现")},
      {QStringLiteral("立冬"), QStringLiteral("每年11月7-8日交节，冬季开始，万物自此闭藏")},
      {QStringLiteral("小雪"), QStringLiteral("每年11月22-23日交节，寒潮和强冷空气活动频数较高")},
      {QStringLiteral("大雪"), QStringLiteral("每年12月6-8日交节，降雪量增多，地面可能积雪")},
      {QStringLiteral("冬至"), QStringLiteral("每年12月21-23日交节，寒冷的冬天来临")},
      {QStringLiteral("小寒"), QStringLiteral("每年1月5-7日交节，开始进入一年中最寒冷的日子")},
      {QStringLiteral("大寒"), QStringLiteral("每年1月20—21日交节，天气严寒，最寒冷的时期到来")},
  };
  auto it = descriptions.constFind(termName);
  if (it == descriptions.constEnd()) return std::nullopt;
  return *it;
}

QString CalendarManager::getDateChineseString(int year, int month, int day, bool isLunar, bool isLeapMonth,
                                              bool includeWeek, bool showPrefix, bool showYear) {
  const QString yearText = showYear ? QString::number(year) + u'年' : QString();
  if (isLunar) {
    const QString monthText = (isLeapMonth ? QStringLiteral("闰") : QString()) + getLunarMonthInChinese(std::abs(month));
    QString dayText = getLunarDayInChinese(day);
    if (dayText.isEmpty()) dayText = QString::number(day) + u'日';
    return (showPrefix ? QStringLiteral("农历 ") : QString()) + yearText + monthText + dayText;
  }
  QString text = (showPrefix ? QStringLiteral("公历 ") : QString()) + yearText +
                 QStringLiteral("%1月%2日").arg(month).arg(day);
  if (includeWeek) text += u' ' + getWeek(year, month, day);
  return text;
}

// --- Month stepping ---

Json CalendarManager::getNextMonth(int year, int month) {
  return month + 1 > 12 ? Json{{"year", year + 1}, {"month", 1}} : Json{{"year", year}, {"month", month + 1}};
}

Json CalendarManager::getPreMonth(int year, int month) {
  return month >= 2 ? Json{{"year", year}, {"month", month - 1}} : Json{{"year", year - 1}, {"month", 12}};
}

DateTriple CalendarManager::addMonths(int year, int month, int day, int n) {
  const qint64 index = qint64(year) * 12 + (month - 1) + n;
  const int y = int(floorDiv(index, 12));
  const int m = int(floorMod(index, 12)) + 1;
  return {y, m, std::min(day, getMonthDays(y, m))};
}

// --- Today ---

void CalendarManager::init() {
  if (_todayTimer.isActive()) return;
  refreshToday();
  _todayTimer.start();
}

void CalendarManager::refreshToday() {
  const DateTime now = DateTime::now(_engine.clock());
  _currentYear = now.year();
  _currentMonth = now.month();
  _currentDay = now.day();
  _currentHour = now.hour();
  _currentMinute = now.minute();
}

// --- Work state ---

void CalendarManager::_fillWorkState(const WorkStateEntries& entries) {
  _workStateEntries = entries;
  _workState.clear();
  _workState.reserve(qsizetype(entries.size()));
  for (const auto& [key, mark] : entries) _workState.insert(key, mark);
}

QString CalendarManager::getWorkState(int year, int month, int day) {
  if (_workState.isEmpty()) _fillWorkState(WorkStateSnapshot::bundled().data());
  const QString key = formatDate(year, month, day);
  if (key.isEmpty()) return {};
  return _workState.value(key);
}

WorkStateLookup CalendarManager::workStateLookup() const {
  // A copy shares the table's data until the table changes; reading it changes nothing.
  QHash<QString, QString> table = _workState;
  if (table.isEmpty())
    for (const auto& [key, mark] : WorkStateSnapshot::bundled().data()) table.insert(key, mark);
  return [table = std::move(table)](int year, int month, int day) {
    const QString key = formatDate(year, month, day);
    if (key.isEmpty()) return QString();
    return table.value(key);
  };
}

const WorkStateEntries& CalendarManager::workStateEntries() {
  if (_workState.isEmpty()) _fillWorkState(WorkStateSnapshot::bundled().data());
  return _workStateEntries;
}

bool CalendarManager::isWeekend(int year, int month, int day) { return isoWeekday(year, month, day) >= 6; }

bool CalendarManager::isLegalHoliday(int year, int month, int day) {
  const QString state = getWorkState(year, month, day);
  if (state == kWork) return false;
  if (state == kRest) return true;
  return isWeekend(year, month, day);
}

bool CalendarManager::isLegalWorkday(int year, int month, int day) {
  const QString state = getWorkState(year, month, day);
  if (state == kRest) return false;
  if (state == kWork) return true;
  return !isWeekend(year, month, day);
}

bool CalendarManager::applyWorkStateSnapshot(const Json& value) {
  auto snapshot = WorkStateSnapshot::parse(value);
  return snapshot && applyWorkStateSnapshot(*snapshot);
}

bool CalendarManager::applyWorkStateSnapshot(const WorkStateSnapshot& snapshot) {
  if (WorkStateSnapshot::compareVersions(snapshot.version(), _workStateVersion) <= 0) return false;
  auto base = WorkStateSnapshot::parse(exportWorkStateSnapshot());
  const WorkStateSnapshot merged = (base ? *base : WorkStateSnapshot::bundled()).mergeNewer(snapshot);
  _fillWorkState(merged.data());
  _workStateVersion = merged.version();
  ++_workStateChanges;
  Q_EMIT workStateChanged(_workStateChanges);
  return true;
}

Json CalendarManager::exportWorkStateSnapshot() const { return workStateToJson(_workStateVersion, _workStateEntries); }

std::optional<QString> CalendarManager::getMakeupHolidayDate(const QString& dateKey) {
  static const QHash<QString, QString> makeup = {
      {QStringLiteral("20250126"), QStringLiteral("20250129")}, {QStringLiteral("20250208"), QStringLiteral("20250129")},
      {QStringLiteral("20250427"), QStringLiteral("20250501")}, {QStringLiteral("20250928"), QStringLiteral("20251001")},
      {QStringLiteral("20251011"), QStringLiteral("20251001")}, {QStringLiteral("20260104"), QStringLiteral("20260101")},
      {QStringLiteral("20260214"), QStringLiteral("20260217")}, {QStringLiteral("20260228"), QStringLiteral("20260217")},
      {QStringLiteral("20260509"), QStringLiteral("20260501")}, {QStringLiteral("20260920"), QStringLiteral("20261001")},
      {QStringLiteral("20261010"), QStringLiteral("20261001")}, {QStringLiteral("20270131"), QStringLiteral("20270206")},
      {QStringLiteral("20270214"), QStringLiteral("20270206")}, {QStringLiteral("20270508"), QStringLiteral("20270501")},
      {QStringLiteral("20270926"), QStringLiteral("20271001")}, {QStringLiteral("20271009"), QStringLiteral("20271001")},
  };
  auto it = makeup.constFind(dateKey);
  if (it == makeup.constEnd()) return std::nullopt;
  return *it;
}

std::optional<PassedWorkdays> CalendarManager::getPassedWorkdays(int year, int month, int day, int days) {
  if (!isDateValid(year, month, day)) return std::nullopt;
  const qint64 span = std::abs(qint64(days));
  const qint64 start = daysFromCivil(year, month, day);
  const qint64 first = days >= 0 ? start : start - span;
  return countWorkdaysBetween(first, first + span);
}

PassedWorkdays CalendarManager::countWorkdaysBetween(qint64 first, qint64 last) {
  if (_workState.isEmpty()) _fillWorkState(WorkStateSnapshot::bundled().data());
  if (last < first) std::swap(first, last);
  // Counted arithmetically, then corrected by the marked days in the span, so a
  // span of any length costs the same.
  const qint64 total = last - first + 1;

  qint64 weekend = (total / 7) * 2;
  for (qint64 z = first + (total / 7) * 7; z <= last; ++z)
    if (calendar_days::weekdayOfDayNumber(z) >= 6) ++weekend;
  qint64 workday = total - weekend, holiday = 0, makeupDays = 0;

  for (const auto& [key, mark] : _workStateEntries) {
    const qint64 z = daysFromCivil(key.left(4).toInt(), key.mid(4, 2).toInt(), key.mid(6, 2).toInt());
    if (z < first || z > last) continue;
    if (calendar_days::weekdayOfDayNumber(z) >= 6) --weekend;
    else --workday;
    if (mark == kRest) {
      ++holiday;
    } else {
      ++workday;
      ++makeupDays;
    }
  }
  const auto clampInt = [](qint64 v) { return int(std::min<qint64>(v, std::numeric_limits<int>::max())); };
  return PassedWorkdays{clampInt(workday), clampInt(weekend), clampInt(holiday), clampInt(makeupDays),
                        clampInt(total)};
}
