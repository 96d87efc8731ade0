#include "settings/tray_clock_title.h"

#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "time/date_time.h"
#include "weather/weather_info.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <array>

namespace tray_clock_title {

namespace {

// Calendar days from `from` to `to`: a day that a clock change makes 23 or 25
// hours long still counts as one.
int daysBetween(const QDate& from, const QDate& to) { return int(from.daysTo(to)); }

// A date whose month and day may lie outside their ranges: they roll over into
// the neighbouring months, as date arithmetic does.
QDate rolledDate(int year, int month, int day) { return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1); }

QDate dateOf(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }

int positiveMod(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

const std::array<QString, 10> kStems = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
const std::array<QString, 12> kBranches = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
const std::array<QString, 12> kAnimals = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
const std::array<QString, 12> kMonthNames = {"一月", "二月", "三月", "四月", "五月", "六月",
                                             "七月", "八月", "九月", "十月", "十一月", "十二月"};
const std::array<QString, 7> kWeekdayNames = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
const std::array<QString, 7> kWeekdayShort = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

QString internationalDay(int month, int day) {
  static const QHash<QString, QString> days = {
      {"1-1", "元旦"},    {"2-14", "情人节"},  {"3-8", "妇女节"},   {"3-12", "植树节"},  {"4-1", "愚人节"},
      {"4-22", "地球日"}, {"5-1", "劳动节"},   {"5-4", "青年节"},   {"6-1", "儿童节"},   {"8-1", "建军节"},
      {"9-10", "教师节"}, {"10-1", "国庆节"},  {"10-31", "万圣节"}, {"11-11", "光棍节"}, {"12-24", "平安夜"},
      {"12-25", "圣诞节"}, {"12-31", "跨年夜"}};
  return days.value(QStringLiteral("%1-%2").arg(month).arg(day));
}

// Private-use characters: no token matches them, so the names they stand for
// are put in only at the end.
const QString kMonthLongMark = QStringLiteral("\uE000");
const QString kMonthShortMark = QStringLiteral("\uE001");
const QString kWeekdayLongMark = QStringLiteral("\uE002");
const QString kWeekdayShortMark = QStringLiteral("\uE003");

// The lunar facts of one title, computed once and only when a token needs them.
class LunarFacts {
 public:
  explicit LunarFacts(const DateTime& now) : _now(now) {}
  const Lunar* lunar() {
    if (!_tried) {
      _tried = true;
      try {
        _lunar = Solar::fromYmdHms(_now.year(), _now.month(), _now.day(), _now.hour(), _now.minute(), _now.second())
                     .getLunar();
      } catch (const CalendarError&) {
      }
    }
    return _lunar ? &*_lunar : nullptr;
  }

 private:
  DateTime _now;
  bool _tried = false;
  std::optional<Lunar> _lunar;
};

QString lunarMonthName(const Lunar& l) { return l.getMonthInChinese(); }

// The first solar term on the 20 days after today: "惊蛰(4天)", or "".
QString nextSolarTerm(const DateTime& now) {
  try {
    const Solar today = Solar::fromYmd(now.year(), now.month(), now.day());
    for (int days = 1; days <= 20; ++days) {
      const QString term = today.nextDay(days).getLunar().getJieQi();
      if (!term.isEmpty()) return term + QStringLiteral("(") + QString::number(days) + QStringLiteral("天)");
    }
  } catch (const CalendarError&) {
  }
  return {};
}

QString replaceDaysUntil(const QString& text, const DateTime& now) {
  static const QRegularExpression call(
      QStringLiteral("daysUntil\\(([0-9]{4})-([0-9]{2})-([0-9]{2})\\)|daysUntil\\(([0-9]{2})-([0-9]{2})\\)"));
  const QDate today = dateOf(now);
  QString out;
  qsizetype at = 0;
  for (auto it = call.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    QDate target;
    if (m.hasCaptured(1)) {
      target = rolledDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else {
      target = rolledDate(today.year(), m.captured(4).toInt(), m.captured(5).toInt());
      if (target < today) target = rolledDate(today.year() + 1, m.captured(4).toInt(), m.captured(5).toInt());
    }
    out += QString::number(daysBetween(today, target));
    at = m.capturedEnd();
  }
  return out + text.mid(at);
}

QString weatherToken(const QString& token, const std::optional<WeatherDay>& w, const DateTime& now) {
  if (!w) return {};
  auto degrees = [](const QString& v) { return v.isEmpty() ? QString() : v + QStringLiteral("°"); };
  // tem1 is the day's high, tem2 its low.
  if (token == QLatin1String("TEMR"))
    return w->tem1.isEmpty() || w->tem2.isEmpty() ? QString() : QStringLiteral("%1~%2°").arg(w->tem2, w->tem1);
  if (token == QLatin1String("TEM1")) return degrees(w->tem1);
  if (token == QLatin1String("TEM2")) return degrees(w->tem2);
  if (token == QLatin1String("TEM")) return degrees(w->tem);
  // The hour's condition when the record has the hour, else the day's.
  if (token == QLatin1String("TQ")) return w->getWeaByTime(now);
  if (token == QLatin1String("AIR")) {
    if (w->airLevel.isEmpty()) return {};
    return w->air.isEmpty() ? w->airLevel : w->airLevel + QStringLiteral("(") + w->air + QStringLiteral(")");
  }
  return {};
}

}  // namespace

QString replaceUnprotected(const QString& text, const QString& token, const QString& replacement) {
  if (token.isEmpty() || text.isEmpty()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype open = text.indexOf(u'*', at);
    if (open < 0) {
      out += QString(text.mid(at)).replace(token, replacement);
      break;
    }
    out += QString(text.mid(at, open - at)).replace(token, replacement);
    const qsizetype close = text.indexOf(u'*', open + 1);
    if (close < 0) {
      // A lone asterisk protects nothing.
      out += QString(text.mid(open)).replace(token, replacement);
      break;
    }
    out += text.mid(open, close - open + 1);
    at = close + 1;
  }
  return out;
}

int weekOfYear(const DateTime& moment) {
  // ISO 8601: the days before week 1 belong to the last week of the year
  // before (52 or 53), and the last days of December can be week 1.
  return dateOf(moment).weekNumber();
}

QString daysSuffix(int days) {
  return days == 0 ? QStringLiteral("(今日)") : QStringLiteral("(") + QString::number(days) + QStringLiteral("天)");
}

QString format(const QString& pattern, const DateTime& now, const TrayClockTitleFacts& facts) {
  auto sr = [](QString& text, const QString& token, const QString& value) { text = replaceUnprotected(text, token, value); };
  // 1, 2: line breaks and day counts, everywhere.
  QString text = pattern;
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  text = replaceDaysUntil(text, now);
  // 3: the names, as marks until the end.
  sr(text, QStringLiteral("MMMM"), kMonthLongMark);
  sr(text, QStringLiteral("MMM"), kMonthShortMark);
  sr(text, QStringLiteral("dddd"), kWeekdayLongMark);
  sr(text, QStringLiteral("ddd"), kWeekdayShortMark);

  // 4: lunar, solar-term, festival, countdown and weather tokens, each only when present.
  LunarFacts lunar(now);
  auto lunarText = [&](const std::function<QString(const Lunar&)>& read) {
    const Lunar* l = lunar.lunar();
    return l ? read(*l) : QString();
  };
  auto stemBranch = [](const Lunar& l) -> QString {
    return kStems[positiveMod(l.getYear() - 4, 10)] + kBranches[positiveMod(l.getYear() - 4, 12)];
  };
  struct Token {
    const char* name;
    std::function<QString()> value;
  };
  const Token calendarTokens[] = {
      {"NL", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return lunarMonthName(l) + QStringLiteral("月") + l.getDayInChinese(); }); }},
      {"NZ", [&]() -> QString { return lunarText([&](const Lunar& l) -> QString { return stemBranch(l) + QStringLiteral("年"); }); }},
      {"NY", [&]() -> QString { return lunarText(stemBranch); }},
      {"NM", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return lunarMonthName(l) + QStringLiteral("月"); }); }},
      {"NH", [&]() -> QString { return kBranches[((now.hour() + 1) / 2) % 12] + QStringLiteral("时"); }},
      {"JNDS", [&]() -> QString { return facts.anniversaryCountdown ? facts.anniversaryCountdown() : QString(); }},
      {"ND", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return l.getDayInChinese(); }); }},
      {"SX", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return kAnimals[positiveMod(l.getYear() - 4, 12)]; }); }},
      {"JQDS", [&]() -> QString { return nextSolarTerm(now); }},
      {"JQ", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return l.getJieQi(); }); }},
      {"NJ", [&]() -> QString { return lunarText([](const Lunar& l) -> QString { return l.getFestivals().value(0); }); }},
      {"JJ",
       [&] {
         try {
           return Solar::fromYmd(now.year(), now.month(), now.day()).getFestivals().value(0);
         } catch (const CalendarError&) {
           return QString();
         }
       }},
      {"GJ", [&]() -> QString { return internationalDay(now.month(), now.day()); }},
      {"JRDS", [&]() -> QString { return facts.holidayCountdown ? facts.holidayCountdown() : QString(); }},
      {"SRDS", [&]() -> QString { return facts.birthdayCountdown ? facts.birthdayCountdown() : QString(); }},
  };
  for (const Token& t : calendarTokens) {
    const QString name = QString::fromLatin1(t.name);
    if (text.contains(name)) sr(text, name, t.value());
  }
  const bool weatherWanted = text.contains(QLatin1String("TQ")) || text.contains(QLatin1String("TEM")) ||
                             text.contains(QLatin1String("AIR")) || text.contains(QLatin1String("CS"));
  if (weatherWanted) {
    const std::optional<WeatherDay> w = facts.weather ? facts.weather() : std::nullopt;
    for (const char* token : {"TEMR", "TEM1", "TEM2", "TEM", "TQ", "AIR"})
      sr(text, QString::fromLatin1(token), weatherToken(QString::fromLatin1(token), w, now));
    // The current location's city, else the record's.
    QString city = facts.city ? facts.city() : QString();
    if (city.isEmpty() && w) city = w->city;
    sr(text, QStringLiteral("CS"), city);
  }

  // 5 to 7: year, week, hours, minutes, seconds, month, day and half-day.
  const QString year = QString::number(now.year());
  const int week = weekOfYear(now);
  const int hour12 = now.hour() % 12 == 0 ? 12 : now.hour() % 12;
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  const std::pair<const char*, QString> fields[] = {
      {"yyyy", year},
      {"yy", year.mid(2)},
      {"y", year.mid(2)},
      {"ww", two(week)},
      {"w", QString::number(week)},
      {"hh", two(hour12)},
      {"h", QString::number(hour12)},
      {"HH", two(now.hour())},
      {"H", QString::number(now.hour())},
      {"mm", two(now.minute())},
      {"m", QString::number(now.minute())},
      {"ss", two(now.second())},
      {"s", QString::number(now.second())},
      {"MM", two(now.month())},
      {"M", QString::number(now.month())},
      {"dd", two(now.day())},
      {"d", QString::number(now.day())},
      {"tt", now.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午")},
      {"t", now.hour() < 12 ? QStringLiteral("上") : QStringLiteral("下")},
  };
  for (const auto& [token, value] : fields) sr(text, QString::fromLatin1(token), value);

  // 8, 9: the names, then the asterisks go.
  text.replace(kMonthLongMark, kMonthNames[now.month() - 1]);
  text.replace(kMonthShortMark, QString::number(now.month()) + QStringLiteral("月"));
  text.replace(kWeekdayLongMark, kWeekdayNames[now.weekday() - 1]);
  text.replace(kWeekdayShortMark, kWeekdayShort[now.weekday() - 1]);
  text.remove(u'*');
  return text;
}

QString preview(const QString& pattern, const DateTime& now) {
  QString text = pattern;
  const std::pair<const char*, const char*> samples[] = {
      {"JRDS", "*春节(5天)*"}, {"SRDS", "*张三 10岁生日(12天)*"}, {"JNDS", "*结婚 3周年纪念日(30天)*"},
      {"JQDS", "*惊蛰(4天)*"}, {"TEMR", "*8~15°*"},              {"TEM1", "*15°*"},
      {"TEM2", "*8°*"},        {"TEM", "*12°*"},                 {"TQ", "*多云*"},
      {"AIR", "*优(22)*"},     {"CS", "*上海*"},
  };
  for (const auto& [token, sample] : samples) text.replace(QString::fromLatin1(token), QString::fromUtf8(sample));
  return format(text, now, {});
}

}  // namespace tray_clock_title
