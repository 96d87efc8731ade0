#include "calendar/event/event_recurrence_description.h"

#include "calendar/event/lunar_helper.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kShort = QStringLiteral("一二三四五六日");

QString fullWeekday(Weekday w) { return QStringLiteral("周") + kShort[int(w)]; }
QString shortWeekday(Weekday w) { return QString(kShort[int(w)]); }

QString ordinal(int n) {
  switch (n) {
    case -5: return QStringLiteral("倒数第五");
    case -4: return QStringLiteral("倒数第四");
    case -3: return QStringLiteral("倒数第三");
    case -2: return QStringLiteral("倒数第二");
    case -1: return QStringLiteral("最后一");
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return QStringLiteral("第") + QString::number(n);
    default: return QString::number(n);
  }
}

QString formatLunarDay(int d) {
  static const QString digits = QStringLiteral("一二三四五六七八九");
  if (d >= 1 && d <= 9) return QStringLiteral("初") + digits[d - 1];
  if (d == 10) return QStringLiteral("初十");
  if (d >= 11 && d <= 19) return QStringLiteral("十") + digits[d - 11];
  if (d == 20) return QStringLiteral("二十");
  if (d >= 21 && d <= 29) return QStringLiteral("廿") + digits[d - 21];
  if (d == 30) return QStringLiteral("三十");
  return QString::number(d);
}

QString lunarMonthName(int m) {
  static const QStringList names = {QStringLiteral("正月"), QStringLiteral("二月"), QStringLiteral("三月"),
                                    QStringLiteral("四月"), QStringLiteral("五月"), QStringLiteral("六月"),
                                    QStringLiteral("七月"), QStringLiteral("八月"), QStringLiteral("九月"),
                                    QStringLiteral("十月"), QStringLiteral("冬月"), QStringLiteral("腊月")};
  if (m >= 1 && m <= 12) return names[m - 1];
  // A leap month (negative in the engine) is named after its ordinary month.
  if (m <= -1 && m >= -12) return QStringLiteral("闰") + names[-m - 1];
  return QString::number(m) + QStringLiteral("月");
}

QString solarDay(int d) { return d > 0 ? QString::number(d) + QStringLiteral("号") : ordinal(d) + QStringLiteral("天"); }
QString lunarDay(int d) { return d > 0 ? formatLunarDay(d) : solarDay(d); }

QString days(const MonthlyDay& md, bool lunar) {
  QStringList parts;
  for (int d : md.days) parts << (lunar ? lunarDay(d) : solarDay(d));
  return parts.join(QStringLiteral("、"));
}

QString nthWeekday(const MonthlyWeekday& wd) { return ordinal(wd.weekNumber) + QStringLiteral("个") + fullWeekday(wd.weekday); }

// A kept rule that picks by set position among several weekdays ("the last
// weekday of the month": BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1) is named by what it
// selects; the fields beside it only hold the nearest N-th weekday.
std::optional<QString> setPositionSelection(const EventRecurrence& r) {
  const QString kept = r.keptRrule();
  if (kept.isEmpty()) return std::nullopt;
  QList<Weekday> weekdays;
  QList<int> positions;
  QStringList months;
  bool byMonthDay = false;
  for (const QString& part : kept.split(u';', Qt::SkipEmptyParts)) {
    const QString name = part.section(u'=', 0, 0).trimmed().toUpper();
    const QString value = part.section(u'=', 1).trimmed().toUpper();
    if (name == QLatin1String("BYDAY")) {
      for (const QString& item : value.split(u',')) {
        const auto day = WeekdayIcs::fromIcs(item.trimmed());
        if (!day) return std::nullopt;  // an N-th weekday inside a set: left to the fields
        if (!weekdays.contains(*day)) weekdays << *day;
      }
    } else if (name == QLatin1String("BYSETPOS")) {
      for (const QString& item : value.split(u',')) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n == 0) return std::nullopt;
        positions << n;
      }
    } else if (name == QLatin1String("BYMONTH")) {
      for (const QString& item : value.split(u','))
        if (const int m = item.trimmed().toInt(); m >= 1 && m <= 12) months << QString::number(m) + QStringLiteral("月");
    } else if (name == QLatin1String("BYMONTHDAY")) {
      byMonthDay = true;
    }
  }
  if (positions.isEmpty() || weekdays.size() < 2 || byMonthDay) return std::nullopt;

  const int n = std::max(1, r.interval());
  const QString every = QStringLiteral("每") + QString::number(n);
  QString text;
  switch (r.frequency()) {
    case FrequencyType::weekly: text = n == 1 ? QStringLiteral("每周") : every + QStringLiteral("周"); break;
    case FrequencyType::monthly: text = n == 1 ? QStringLiteral("每月") : every + QStringLiteral("个月"); break;
    case FrequencyType::yearly:
      text = (n == 1 ? QStringLiteral("每年") : every + QStringLiteral("年")) + months.join(QStringLiteral("、"));
      break;
    case FrequencyType::daily: return std::nullopt;
  }
  QStringList picked;
  for (int p : positions) picked << ordinal(p);
  const QSet<Weekday> set(weekdays.begin(), weekdays.end());
  if (set.size() == 7) return text + picked.join(QStringLiteral("天、")) + QStringLiteral("天");
  QString which;
  if (set == QSet<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr}) {
    which = QStringLiteral("工作日");
  } else {
    std::sort(weekdays.begin(), weekdays.end());
    QStringList names;
    for (Weekday w : weekdays) names << fullWeekday(w);
    which = names.join(QStringLiteral("或"));
  }
  return text + picked.join(QStringLiteral("个、")) + QStringLiteral("个") + which;
}

}  // namespace

QString EventRecurrenceDescription::toDescription(const EventRecurrence& r, const std::optional<DateTime>& start,
                                                  const std::optional<SpecialEventData>& data) {
  const int n = std::max(1, r.interval());
  const bool lunar = data && data->isLunar;
  const bool noWeekdays = !r.byWeekdays() || r.byWeekdays()->isEmpty();
  // Listed dates have no repeat to name, only how many there are.
  if (r.isDateList() && r.count()) return QStringLiteral("共") + QString::number(*r.count()) + QStringLiteral("次");
  if (r.count() == 1 && !r.until() && n == 1 && r.frequency() == FrequencyType::daily && noWeekdays && !r.monthlyType())
    return QStringLiteral("单次");
  const QString every = QStringLiteral("每") + QString::number(n);
  const auto& type = r.monthlyType();
  const MonthlyDay* monthDay = type ? std::get_if<MonthlyDay>(&*type) : nullptr;
  const MonthlyWeekday* monthWeekday = type ? std::get_if<MonthlyWeekday>(&*type) : nullptr;

  QString text;
  if (const auto selection = setPositionSelection(r)) {
    text = *selection;
  } else if (r.dateFilter()) {
    if (n != 1) text = every + QStringLiteral("天的");
    text += *r.dateFilter() == RecurrenceDateFilter::legalWorkday ? QStringLiteral("法定工作日") : QStringLiteral("法定节假日");
  } else {
    switch (r.frequency()) {
      case FrequencyType::daily: text = n == 1 ? QStringLiteral("每天") : every + QStringLiteral("天"); break;
      case FrequencyType::weekly: {
        const QList<Weekday> list = r.byWeekdays().value_or(QList<Weekday>{});
        const QSet<Weekday> set(list.begin(), list.end());
        const QSet<Weekday> workweek{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr};
        const QSet<Weekday> weekend{Weekday::sa, Weekday::su};
        if (n == 1 && set == workweek) text = QStringLiteral("周一到周五");
        else if (n == 1 && set == weekend) text = QStringLiteral("周六到周日");
        else {
          const QString weekWord = n == 1 ? QStringLiteral("每周") : QString(every + QStringLiteral("周"));
          QStringList names;
          for (Weekday w : list) names << shortWeekday(w);
          if (list.size() == 1) text = weekWord + (n == 1 ? QString() : QStringLiteral("的周")) + names.first();
          else if (list.size() >= 2) text = weekWord + QStringLiteral("的") + names.join(QStringLiteral("、"));
          else if (!start) text = weekWord;
          else text = weekWord + (n == 1 ? QString() : QStringLiteral("的")) + shortWeekday(weekdayFromIso(start->weekday()));
        }
        break;
      }
      case FrequencyType::monthly: {
        text = n == 1 ? QStringLiteral("每月") : every + QStringLiteral("个月");
        if (!lunar || !start) {
          if (monthDay) text += days(*monthDay, false);
          else if (monthWeekday) text += QStringLiteral("的") + nthWeekday(*monthWeekday);
          else if (start) text += QString::number(start->day()) + QStringLiteral("号");
        } else {
          const auto l = LunarHelper::solarToLunar(start->year(), start->month(), start->day());
          if (monthDay) text += days(*monthDay, true);
          else if (monthWeekday) text += QStringLiteral("的") + nthWeekday(*monthWeekday);
          else if (l) text += formatLunarDay(l->day);
          if (data->isLeapMonth) text += QStringLiteral("(闰月)");
        }
        break;
      }
      case FrequencyType::yearly: {
        text = n == 1 ? QStringLiteral("每年") : every + QStringLiteral("年");
        const QList<Month> months = r.byMonths().value_or(QList<Month>{});
        const auto solarMonth = [](Month m) -> QString { return QString::number(int(m) + 1) + QStringLiteral("月"); };
        if (!lunar || !start) {
          if (monthWeekday) {
            if (!months.isEmpty()) text += solarMonth(months.first());
            else if (start) text += QString::number(start->month()) + QStringLiteral("月");
            text += nthWeekday(*monthWeekday);
          } else {
            if (!months.isEmpty()) {
              QStringList names;
              for (Month m : months) names << solarMonth(m);
              text += QStringLiteral("的") + names.join(QStringLiteral("、"));
            } else if (start) {
              text += QStringLiteral("的") + QString::number(start->month()) + QStringLiteral("月");
            }
            if (monthDay) text += days(*monthDay, false);
            else if (start) text += QString::number(start->day()) + QStringLiteral("号");
          }
        } else {
          const bool both = data->lunarMonth && data->lunarDay;
          const int month = both ? *data->lunarMonth : start->month();
          const int day = both ? *data->lunarDay : start->day();
          text += lunarMonthName(month);
          if (data->isLeapMonth) text += QStringLiteral("(闰)");
          if (monthDay) text += days(*monthDay, true);
          else if (monthWeekday) {
            if (!months.isEmpty()) text += solarMonth(months.first());
            text += nthWeekday(*monthWeekday);
          } else {
            text += formatLunarDay(day);
          }
        }
        break;
      }
    }
  }

  if (r.count()) {
    text += QStringLiteral("，共") + QString::number(*r.count()) + QStringLiteral("次");
  } else if (r.until() && lunar) {
    const DateTime u = *r.until();
    if (const auto l = LunarHelper::solarToLunar(u.year(), u.month(), u.day())) {
      // The leap marker comes from the data below, so the month is named plainly.
      text += QStringLiteral("，直到") + lunarMonthName(std::abs(l->month)) + formatLunarDay(l->day);
      if (data->repeatEndLeapMonth) text += QStringLiteral("(闰)");
    }
  } else if (r.until()) {
    const DateTime u = *r.until();
    text += QStringLiteral("，直到%1年%2月%3日").arg(u.year()).arg(u.month()).arg(u.day());
  }
  if (r.skipHolidays() && r.skipAdjustedWorkdays()) text += QStringLiteral("，智能跳过");
  else if (r.skipHolidays()) text += QStringLiteral("，智能跳过休息日");
  else if (r.skipAdjustedWorkdays()) text += QStringLiteral("，智能跳过工作日");
  return text;
}
