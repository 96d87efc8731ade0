#include "entry_editor/nlp_schedule_parser.h"

#include "utils/ecma_regex.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>

namespace NlpScheduleParser {
namespace {

// --- the pattern tables (compiled once, immutable) ---

struct SchedulePatterns {
  QRegularExpression white = EcmaRegex::compile(u"\\s+");
  QRegularExpression rangeMark = EcmaRegex::compile(u"[-—~到至]+");
  QRegularExpression allDay = EcmaRegex::compile(u"全天|整天");
  QRegularExpression tonight = EcmaRegex::compile(
      uR"re((今|明|后)晚(?:\s*(?:(\d{1,2})|([一二三四五六七八九十两]{1,3}))(?:(?:[:：](\d{1,2}))|点(?:(半)|(?:(\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)?)?)re");
  QRegularExpression morning = EcmaRegex::compile(
      uR"re((今|明|后)(早|早上|上午)(?:\s*(?:(\d{1,2})|([一二三四五六七八九十两]{1,3}))(?:(?:[:：](\d{1,2}))|点(?:(半)|(?:(\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)?)?)re");
  QRegularExpression weekOfNext = EcmaRegex::compile(uR"re((下|本|这)(?:个)?(?:周|星期)([一二三四五六日天七]))re");
  QRegularExpression weeklyDay = EcmaRegex::compile(
      uR"re(每(?:隔)?(?:(\d+)|([一二三四五六七八九十两]{1,3}))?(?:周|星期)(?:的)?(?:周|星期)?([一二三四五六日天七]))re");
  QRegularExpression daily = EcmaRegex::compile(uR"re(每(?:隔)?(?:(\d+)|([一二三四五六七八九十两]{1,3}))?[天日])re");
  QRegularExpression weekly = EcmaRegex::compile(uR"re(每(?:隔)?(?:(\d+)|([一二三四五六七八九十两]{1,3}))?周(?![一二三四五六日天]))re");
  QRegularExpression monthly = EcmaRegex::compile(uR"re(每(?:隔)?(?:(\d+)|([一二三四五六七八九十两]{1,3}))?月)re");
  QRegularExpression monthlyDays = EcmaRegex::compile(
      uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?月的?((?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号](?:[、,，](?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号])*))re");
  QRegularExpression dayNumber = EcmaRegex::compile(uR"re((?:[一二三四五六七八九十两]{1,3}|\d{1,2}))re");
  QRegularExpression yearly = EcmaRegex::compile(uR"re(每(?:隔)?(?:(\d+)|([一二三四五六七八九十两]{1,3}))?年)re");
  QRegularExpression yearlyDate = EcmaRegex::compile(
      uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?年(?:的)?\s*([一二三四五六七八九十两]{1,2}|\d{1,2})月([一二三四五六七八九十两]{1,3}|\d{1,2})[日号]?)re");
  QRegularExpression explicitDate = EcmaRegex::compile(
      uR"re((?:(\d{2,4})年)?([一二三四五六七八九十]{1,2}|\d{1,2})月([一二三四五六七八九十两]{1,3}|\d{1,2})[日号])re");
  QRegularExpression dayOfMonth = EcmaRegex::compile(uR"re((下|这|本)(?:个)?月([一二三四五六七八九十两]{1,3}|\d{1,2})[号日])re");
  QRegularExpression bareDay = EcmaRegex::compile(uR"re((?<!月)(\d{1,2})[号])re");
  QRegularExpression plainWeekday = EcmaRegex::compile(uR"re((每?(?:周|星期))([一二三四五六日天七]))re");

  // Times of day.
  QRegularExpression periodRange = EcmaRegex::compile(
      uR"re((上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)?\s*(\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：](\d{1,2}))|点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?)?\s*[-—~到至]+\s*(上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)?\s*(\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：](\d{1,2}))|点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?)?)re");
  QRegularExpression markedRange = EcmaRegex::compile(
      uR"re((上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)?\s*(\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：](\d{1,2}))|点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?)\s*[-—~到至]+\s*(上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)?\s*(\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：](\d{1,2}))|点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?))re");
  QRegularExpression colonRange = EcmaRegex::compile(uR"re((\d{1,2})[:：](\d{2})\s*[-—~到至]+\s*(\d{1,2})[:：]?(\d{2})?)re");
  QRegularExpression periodHour = EcmaRegex::compile(
      uR"re((上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)\s*(?:(\d{1,2})|([一二三四五六七八九十两]{1,3}))(?:(?:[:：](\d{1,2}))|点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?)?)re");
  QRegularExpression colonTime = EcmaRegex::compile(uR"re((?:^|[^\d])(\d{1,2})[:：](\d{1,2})(?!\d))re");
  QRegularExpression weekdayNumeralHour = EcmaRegex::compile(
      uR"re((?:周|星期)[一二三四五六日天七]([一二三四五六七八九十两]{1,3})点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?|(?:[:：](\d{1,2})))?)re");
  QRegularExpression numeralHour = EcmaRegex::compile(
      uR"re(([一二三四五六七八九十两]{1,3})点(?:(半)|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?|(?:[:：](\d{1,2})))?)re");
  QRegularExpression eveningWord = EcmaRegex::compile(u"(晚|晚上)");
  QRegularExpression digitHour = EcmaRegex::compile(
      uR"re((\d{1,2})点(?:钟)?(?:(半)|[:：](\d{1,2})|((?:\d{1,2}|[一二三四五六七八九十两]{1,3}))分?)?)re");
  QRegularExpression nightWord = EcmaRegex::compile(u"(晚上|夜里|晚)");
  QRegularExpression barePeriod = EcmaRegex::compile(u"(早上|上午|中午|下午|晚上|夜里|凌晨|傍晚|晚)");

  // Highlight candidates, in the order they are collected.
  struct Candidate {
    QRegularExpression re;
    HighlightType type;
    bool groupOne = false;  // the span of group 1 only
  };
  std::array<Candidate, 22> candidates{{
      {EcmaRegex::compile(uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?(?:周|星期)(?:的)?(?:周|星期)?[一二三四五六日天七])re"),
       HighlightType::recurrence},
      {EcmaRegex::compile(uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?(?:周|星期)(?![一二三四五六日天七]))re"),
       HighlightType::recurrence},
      {EcmaRegex::compile(uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?[天日])re"), HighlightType::recurrence},
      {EcmaRegex::compile(
           uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?月的?(?:(?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号](?:[、,，](?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号])*)?)re"),
       HighlightType::recurrence},
      {EcmaRegex::compile(
           uR"re(每(?:隔)?(?:(?:\d+)|[一二三四五六七八九十两]{1,3})?年(?:的)?(?:\s*(?:[一二三四五六七八九十两]{1,2}|\d{1,2})月(?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号]?)?)re"),
       HighlightType::recurrence},
      {EcmaRegex::compile(uR"re((?:周|星期)[一二三四五六日天七])re"), HighlightType::recurrence},
      {EcmaRegex::compile(uR"re((?:今天|明天|大后天|后天))re"), HighlightType::datetime},
      {EcmaRegex::compile(uR"re((?:下|本|这)(?:个)?(?:周|星期)[一二三四五六日天七])re"), HighlightType::datetime},
      {EcmaRegex::compile(uR"re((?:\d{2,4}年)?(?:[一二三四五六七八九十]{1,2}|\d{1,2})月(?:[一二三四五六七八九十两]{1,3}|\d{1,2})[日号])re"),
       HighlightType::datetime},
      {EcmaRegex::compile(uR"re((?:下|这|本)(?:个)?月(?:[一二三四五六七八九十两]{1,3}|\d{1,2})[号日])re"), HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:今|明|后)晚(?:\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:[:：]\d{1,2}|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:今|明|后)(?:早|早上|上午)(?:\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:[:：]\d{1,2}|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：]\d{1,2})|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?\s*[-—~到至]+\s*(?:上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)?\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：]\d{1,2})|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：]\d{1,2})|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?\s*[-—~到至]+\s*(?:上午|早上|早|中午|下午|晚上|夜里|凌晨|傍晚|晚)\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:(?:[:：]\d{1,2})|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:周|星期)[一二三四五六日天七]([一二三四五六七八九十两]{1,3}点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?|[:：]\d{1,2})?))re"),
       HighlightType::datetime, true},
      {EcmaRegex::compile(uR"re([一二三四五六七八九十两]{1,3}点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?|[:：]\d{1,2})?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(uR"re(\d{1,2}[:：]\d{2}\s*[-—~到至]+\s*\d{1,2}[:：]?\d{0,2})re"), HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:上午|早上|中午|下午|晚上|夜里|凌晨|傍晚|晚)\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})(?:[:：]\d{1,2}|点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(
           uR"re((?:\d{1,2}|[一二三四五六七八九十两]{1,3})点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?\s*[-—~到至]+\s*(?:\d{1,2}|[一二三四五六七八九十两]{1,3})点(?:半|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)re"),
       HighlightType::datetime},
      {EcmaRegex::compile(uR"re((?:上午|早上|中午|下午|晚上|夜里|凌晨|傍晚|晚))re"), HighlightType::datetime},
      {EcmaRegex::compile(uR"re(\d{1,2}[:：]\d{1,2})re"), HighlightType::datetime},
      {EcmaRegex::compile(uR"re(\d{1,2}点(?:钟)?(?:半|[:：]\d{1,2}|(?:\d{1,2}|[一二三四五六七八九十两]{1,3})分?)?)re"),
       HighlightType::datetime},
  }};
  QRegularExpression numeralHourStart = EcmaRegex::compile(uR"re(^([一二三四五六七八九十两]{1,3})点)re");

  // Title cleaning.
  QRegularExpression filler = EcmaRegex::compile(uR"re(^[\s,，.。:：;；!！?？()\[\]\-_/的]*$)re");
  QRegularExpression punctuation = EcmaRegex::compile(uR"re([\s,，.。:：;；!！?？()\[\]\-_/])re");
  QRegularExpression leadingParticles = EcmaRegex::compile(uR"re(^[的去在于到]+)re");
  QRegularExpression trailingParticles = EcmaRegex::compile(uR"re([的去在于到]+$)re");
};

const SchedulePatterns& patterns() {
  static const SchedulePatterns table;
  return table;
}

// --- numbers ---

std::optional<int> chineseDigit(QChar c) {
  switch (c.unicode()) {
    case u'一': return 1;
    case u'二': case u'两': return 2;
    case u'三': return 3;
    case u'四': return 4;
    case u'五': return 5;
    case u'六': return 6;
    case u'七': return 7;
    case u'八': return 8;
    case u'九': return 9;
    case u'十': return 10;
    default: return std::nullopt;
  }
}

// A decimal integer (optional sign, ASCII digits, blanks around); none when
// unreadable or beyond an int.
std::optional<int> decimalInt(QStringView text) {
  text = text.trimmed();
  bool negative = false;
  if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    text = text.mid(1);
  }
  if (text.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return int(negative ? -value : value);
}

// A capture group: absent when it took no part in the match.
std::optional<QStringView> group(const QRegularExpressionMatch& m, int n) {
  if (!m.hasCaptured(n)) return std::nullopt;
  return m.capturedView(n);
}

bool presentNonEmpty(const std::optional<QStringView>& g) { return g && !g->isEmpty(); }

// --- dates ---

DateTime todayOf(const DateTime& now) { return DateTime::local(now.year(), now.month(), now.day()); }

DateTime atTime(const DateTime& day, int hour, int minute) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

int daysInMonth(int year, int month) { return DateTime::local(year, month + 1, 0).day(); }

bool isEveningWord(QStringView period) {
  return period.contains(u"晚上") || period.contains(u"傍晚") || period == u"晚" || period.contains(u"夜");
}

// A clock time read from pattern groups; hour 24 is the midnight that ends an
// evening (00:00 of the next day).
struct ParsedClockTime {
  int hour = 0;
  int minute = 0;
};

std::optional<ParsedClockTime> parseClockTime(std::optional<QStringView> colonMinutes, std::optional<QStringView> half,
                                              std::optional<QStringView> hourText,
                                              std::optional<QStringView> minuteText,
                                              std::optional<QStringView> period,
                                              std::optional<QStringView> inheritedPeriod = std::nullopt) {
  if (!hourText) return std::nullopt;
  std::optional<int> hour = decimalInt(*hourText);
  if (!hour) hour = _parseChineseNumber(*hourText);
  if (!hour) return std::nullopt;
  int minutes = 0;
  if (presentNonEmpty(colonMinutes))
    minutes = decimalInt(*colonMinutes).value_or(0);
  else if (half)
    minutes = 30;
  else if (presentNonEmpty(minuteText))
    minutes = _parseMinuteToken(minuteText).value_or(0);
  const int adjusted = _adjustHourForPeriod(*hour, period ? period : inheritedPeriod);
  // 24 only as the evening's midnight, never as written.
  const bool hourOk = (adjusted >= 0 && adjusted <= 23) || (adjusted == 24 && *hour != 24);
  if (!hourOk || minutes < 0 || minutes >= 60) return std::nullopt;
  return ParsedClockTime{adjusted, minutes};
}

// The working state of one parse.
struct ScheduleParse {
  const SchedulePatterns& p = patterns();
  QString work;
  DateTime now;
  DateTime today;
  ParsedSchedule result;
  bool dateFound = false;
  bool rangeFlag = false;

  void setDay(const DateTime& day) {
    result.start = day;
    if (result.allDay) result.end = DateTime::local(day.year(), day.month(), day.day(), 23, 59, 59);
  }

  // "今晚…" / "明早…": true when the parse is complete.
  bool relativeEveningOrMorning();
  void relativeDays();
  void weekdayOfWeek();
  void repeats();
  void explicitDate();
  void dayOfMonth();
  void bareDay();
  void plainWeekday();
  void timesOfDay();

  void setTime(const DateTime& base, int hour, int minute) {
    result.start = atTime(base, hour, minute);
    result.end = result.start->addHours(1);
  }
  bool periodRange(const QRegularExpression& re, bool needsPeriod, const DateTime& base);
};

// Hour and minutes of the "今晚8点半" / "明早8点" patterns, from the group
// of the hour digits on.
struct HourMinutes {
  std::optional<int> hour;
  int minutes = 0;
};

HourMinutes readHourMinutes(const QRegularExpressionMatch& m, int digitGroup) {
  HourMinutes out;
  if (const auto digits = group(m, digitGroup))
    out.hour = decimalInt(*digits);
  else if (const auto numeral = group(m, digitGroup + 1); presentNonEmpty(numeral))
    out.hour = _parseChineseNumber(*numeral);
  if (const auto colon = group(m, digitGroup + 2))
    out.minutes = decimalInt(*colon).value_or(0);
  else if (group(m, digitGroup + 3))
    out.minutes = 30;
  else if (const auto minute = group(m, digitGroup + 4))
    out.minutes = _parseMinuteToken(minute).value_or(0);
  return out;
}

bool ScheduleParse::relativeEveningOrMorning() {
  const auto evening = p.tonight.match(work);
  if (evening.hasMatch()) {
    const DateTime day = today.addDays(evening.capturedView(1) == u"今" ? 0 : evening.capturedView(1) == u"明" ? 1 : 2);
    const HourMinutes hm = readHourMinutes(evening, 2);
    int hour = 20;
    int minutes = 0;
    if (hm.hour) {
      hour = *hm.hour;
      minutes = hm.minutes;
      if (hour >= 1 && hour <= 11) hour += 12;
      // "今晚12点" is the midnight that ends this evening, not noon.
      else if (hour == 0 || hour == 12) hour = 24;
    }
    setTime(day, hour, minutes);
    if (!rangeFlag) return true;
    dateFound = true;
  }
  if (result.start) return false;
  const auto morning = p.morning.match(work);
  if (!morning.hasMatch()) return false;
  const DateTime day = today.addDays(morning.capturedView(1) == u"今" ? 0 : morning.capturedView(1) == u"明" ? 1 : 2);
  const HourMinutes hm = readHourMinutes(morning, 3);
  setTime(day, hm.hour.value_or(9), hm.minutes);
  if (!rangeFlag) return true;
  dateFound = true;
  return false;
}

void ScheduleParse::relativeDays() {
  if (dateFound) return;
  std::optional<int> offset;
  if (work.contains(u"明天"))
    offset = 1;
  else if (work.contains(u"大后天"))
    offset = 3;
  else if (work.contains(u"后天"))
    offset = 2;
  else if (work.contains(u"今天"))
    offset = 0;
  if (!offset) return;
  setDay(today.addDays(*offset));
  dateFound = true;
}

void ScheduleParse::weekdayOfWeek() {
  if (dateFound || result.start) return;
  const auto m = p.weekOfNext.match(work);
  if (!m.hasMatch()) return;
  const int w = _weekdayFromChinese(m.capturedView(2));
  const int todayWeekday = today.weekday();
  DateTime monday;
  if (m.capturedView(1) == u"下") {
    int k = (8 - todayWeekday) % 7;
    if (k == 0) k = 7;
    monday = today.addDays(k);
  } else {
    monday = today.addDays(-(todayWeekday - 1));
  }
  setDay(monday.addDays(w - 1));
  dateFound = true;
}

void ScheduleParse::repeats() {
  const auto intervalOf = [](const QRegularExpressionMatch& m) { return _parseInterval(group(m, 1), group(m, 2)); };
  if (const auto m = p.weeklyDay.match(work); m.hasMatch()) {
    const int w = _weekdayFromChinese(m.capturedView(3));
    result.recurrence = Json{{"freq", "weekly"}, {"interval", intervalOf(m)}, {"byWeekdays", Json::array({w})}};
    if (!result.start) result.start = _closestWeekday(now, w);
  }
  if (!result.recurrence) {
    if (const auto m = p.daily.match(work); m.hasMatch()) {
      result.recurrence = Json{{"freq", "daily"}, {"interval", intervalOf(m)}};
      if (!result.start) result.start = today;
    }
  }
  if (!result.recurrence) {
    if (const auto m = p.weekly.match(work); m.hasMatch()) {
      result.recurrence =
          Json{{"freq", "weekly"}, {"interval", intervalOf(m)}, {"byWeekdays", Json::array({today.weekday()})}};
      if (!result.start) result.start = today;
    }
  }
  if (!result.recurrence) {
    if (const auto m = p.monthly.match(work); m.hasMatch()) {
      const int interval = intervalOf(m);
      QList<int> days;
      if (const auto list = p.monthlyDays.match(work); list.hasMatch()) {
        auto it = p.dayNumber.globalMatch(list.capturedView(1));
        while (it.hasNext()) {
          const auto day = _parseNumberFlexible(it.next().capturedView(0));
          if (day && *day >= 1 && *day <= 31 && !days.contains(*day)) days << *day;
        }
        std::sort(days.begin(), days.end());
      }
      result.recurrence = Json{{"freq", "monthly"}, {"interval", interval}};
      if (!days.isEmpty()) {
        Json list = Json::array();
        for (int d : days) list.push_back(d);
        (*result.recurrence)["byMonthDays"] = list;
        const auto notBefore = std::find_if(days.begin(), days.end(), [&](int d) { return d >= today.day(); });
        if (notBefore != days.end()) {
          result.start = DateTime::local(today.year(), today.month(),
                                         std::min(*notBefore, daysInMonth(today.year(), today.month())));
        } else {
          const DateTime month = DateTime::local(today.year(), today.month() + interval, 1);
          result.start =
              DateTime::local(month.year(), month.month(), std::min(days.first(), daysInMonth(month.year(), month.month())));
        }
      } else if (!result.start) {
        result.start = today;
      }
    }
  }
  if (!result.recurrence) {
    if (const auto m = p.yearly.match(work); m.hasMatch()) {
      result.recurrence = Json{{"freq", "yearly"}, {"interval", intervalOf(m)}};
      if (!result.start) result.start = today;
      if (const auto date = p.yearlyDate.match(work); date.hasMatch()) {
        const auto month = _parseNumberFlexible(date.capturedView(1));
        const auto day = _parseNumberFlexible(date.capturedView(2));
        if (month && *month >= 1 && *month <= 12 && day && *day >= 1 && *day <= 31) {
          result.start = DateTime::local(today.year(), *month, *day);
          (*result.recurrence)["byMonths"] = Json::array({*month});
          (*result.recurrence)["byMonthDays"] = Json::array({*day});
        }
      }
    }
  }
}

void ScheduleParse::explicitDate() {
  if (dateFound || result.start) return;
  const auto m = p.explicitDate.match(work);
  if (!m.hasMatch()) return;
  const auto month = _parseNumberFlexible(m.capturedView(2));
  const auto day = _parseNumberFlexible(m.capturedView(3));
  if (!month || *month < 1 || *month > 12 || !day || *day < 1 || *day > 31) return;
  const auto writtenYear = group(m, 1);
  DateTime date;
  if (writtenYear) {
    int year = decimalInt(*writtenYear).value_or(today.year());
    // "25年3月5日" is 2025, not the year 25.
    if (year < 100) year += 2000;
    date = DateTime::local(year, *month, *day);
  } else {
    date = DateTime::local(today.year(), *month, *day);
    if (date.isBefore(today)) date = DateTime::local(today.year() + 1, *month, *day);
  }
  setDay(date);
  dateFound = true;
}

void ScheduleParse::dayOfMonth() {
  if (dateFound || result.start) return;
  const auto m = p.dayOfMonth.match(work);
  if (!m.hasMatch()) return;
  const auto day = _parseNumberFlexible(m.capturedView(2));
  if (!day || *day < 1 || *day > 31) return;
  const DateTime month = DateTime::local(today.year(), today.month() + (m.capturedView(1) == u"下" ? 1 : 0), 1);
  setDay(DateTime::local(month.year(), month.month(), std::min(*day, daysInMonth(month.year(), month.month()))));
  dateFound = true;
}

void ScheduleParse::bareDay() {
  if (dateFound || result.start) return;
  const auto m = p.bareDay.match(work);
  if (!m.hasMatch()) return;
  const auto day = decimalInt(m.capturedView(1));
  if (!day || *day < 1 || *day > 31) return;
  const DateTime month = DateTime::local(today.year(), today.month() + (*day < today.day() ? 1 : 0), 1);
  setDay(DateTime::local(month.year(), month.month(), std::min(*day, daysInMonth(month.year(), month.month()))));
  dateFound = true;
}

void ScheduleParse::plainWeekday() {
  if (dateFound) return;
  if (result.recurrence && result.recurrence->value("freq", std::string()) == "weekly" &&
      result.recurrence->contains("byWeekdays"))
    return;
  const auto m = p.plainWeekday.match(work);
  if (!m.hasMatch()) return;
  result.start = _closestWeekday(now, _weekdayFromChinese(m.capturedView(2)));
}

// Rules 1 and 2 of the times of day: a range, with a period word (rule 1) or
// with a time mark on both sides (rule 2). True when it set the range.
bool ScheduleParse::periodRange(const QRegularExpression& re, bool needsPeriod, const DateTime& base) {
  const auto m = re.match(work);
  if (!m.hasMatch()) return false;
  const auto startPeriod = group(m, 1);
  const auto endPeriod = group(m, 6);
  if (needsPeriod && !startPeriod && !endPeriod) return false;
  const auto from = parseClockTime(group(m, 3), group(m, 4), group(m, 2), group(m, 5), startPeriod);
  const auto inherited = endPeriod ? std::nullopt : startPeriod;
  auto to = parseClockTime(group(m, 8), group(m, 9), group(m, 7), group(m, 10), endPeriod, inherited);
  if (!from || !to) return false;
  const DateTime start = atTime(base, from->hour, from->minute);
  DateTime end = atTime(base, to->hour, to->minute);
  // An end that only lies before the start because it took the start's
  // period word ("晚上11点到1点") is read without it: 01:00, not 13:00.
  if (inherited && end.isBefore(start)) {
    if (const auto plain = parseClockTime(group(m, 8), group(m, 9), group(m, 7), group(m, 10), std::nullopt))
      end = atTime(base, plain->hour, plain->minute);
  }
  if (end.isBefore(start)) end = end.addDays(1);
  result.start = start;
  result.end = end;
  return true;
}

void ScheduleParse::timesOfDay() {
  const DateTime base = result.start ? todayOf(*result.start) : today;

  if (periodRange(p.periodRange, true, base)) return;
  if (periodRange(p.markedRange, false, base)) return;

  if (const auto m = p.colonRange.match(work); m.hasMatch()) {
    const DateTime start = atTime(base, decimalInt(m.capturedView(1)).value_or(0), decimalInt(m.capturedView(2)).value_or(0));
    const auto endMinutes = group(m, 4);
    DateTime end = atTime(base, decimalInt(m.capturedView(3)).value_or(0),
                          presentNonEmpty(endMinutes) ? decimalInt(*endMinutes).value_or(0) : 0);
    if (end.isBefore(start)) end = end.addDays(1);
    result.start = start;
    result.end = end;
    return;
  }

  const auto periodHour = p.periodHour.match(work);
  if (periodHour.hasMatch()) {
    std::optional<int> hour;
    if (const auto digits = group(periodHour, 2))
      hour = decimalInt(*digits);
    else if (const auto numeral = group(periodHour, 3))
      hour = _parseChineseNumber(*numeral);
    if (hour) {
      int minutes = 0;
      if (const auto colon = group(periodHour, 4))
        minutes = decimalInt(*colon).value_or(0);
      else if (group(periodHour, 5))
        minutes = 30;
      else if (const auto minute = group(periodHour, 6))
        minutes = _parseMinuteToken(minute).value_or(0);
      const QStringView period = periodHour.capturedView(1);
      int h = *hour;
      if (period.contains(u"下午") || isEveningWord(period)) {
        // With an evening word 12 and 0 are the midnight ending that evening.
        if (isEveningWord(period) && (h == 0 || h == 12))
          h = 24;
        else if (h < 12)
          h += 12;
      } else if (period.contains(u"中午")) {
        if (h < 11) h += 12;
      }
      setTime(base, h, minutes);
      return;
    }
  }

  if (const auto m = p.colonTime.match(work); m.hasMatch()) {
    const auto hour = decimalInt(m.capturedView(1));
    const auto minute = _parseMinuteToken(m.capturedView(2));
    if (hour && *hour >= 0 && *hour <= 23 && minute) {
      setTime(base, *hour, *minute);
      return;
    }
  }

  auto numeral = p.weekdayNumeralHour.match(work);
  if (!numeral.hasMatch()) numeral = p.numeralHour.match(work);
  if (numeral.hasMatch()) {
    const std::optional<QStringView> period =
        work.contains(p.eveningWord) ? std::optional<QStringView>(u"晚") : std::nullopt;
    if (const auto time = parseClockTime(group(numeral, 4), group(numeral, 2), group(numeral, 1), group(numeral, 3), period)) {
      setTime(base, time->hour, time->minute);
      return;
    }
  }

  if (const auto m = p.digitHour.match(work); m.hasMatch()) {
    int hour = decimalInt(m.capturedView(1)).value_or(0);
    int minutes = 0;
    if (group(m, 2))
      minutes = 30;
    else if (const auto colon = group(m, 3))
      minutes = decimalInt(*colon).value_or(0);
    else if (const auto minute = group(m, 4))
      minutes = _parseMinuteToken(minute).value_or(0);
    if (hour >= 1 && hour <= 11 && !periodHour.hasMatch() && work.contains(p.nightWord)) hour += 12;
    setTime(base, hour, minutes);
    return;
  }

  if (!result.allDay) {
    if (const auto m = p.barePeriod.match(work); m.hasMatch()) {
      const QStringView word = m.capturedView(1);
      int hour = 8;
      if (word.contains(u"凌晨"))
        hour = 1;
      else if (word.contains(u"中午"))
        hour = 12;
      else if (word.contains(u"下午"))
        hour = 15;
      else if (word.contains(u"傍晚"))
        hour = 18;
      else if (word.contains(u"晚上") || word.contains(u"夜") || word.endsWith(u"晚"))
        hour = 20;
      if (!result.start || (result.start->hour() == 0 && result.start->minute() == 0)) setTime(base, hour, 0);
    }
  }

  if (result.recurrence && result.start && !result.end && !result.allDay) setTime(todayOf(*result.start), 20, 0);
  if (result.start && !result.end && !result.allDay) result.end = result.start->addHours(1);
}

}  // namespace

// --- helpers ---

std::optional<int> _parseChineseNumber(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  if (text == u"十") return 10;
  if (text.size() == 2 && text[0] == u'十') {
    if (const auto v = chineseDigit(text[1])) return 10 + *v;
  }
  if (text.size() == 2 && text[1] == u'十') {
    if (const auto v = chineseDigit(text[0])) return *v * 10;
  }
  if (text.size() == 3 && text[1] == u'十') {
    const auto first = chineseDigit(text[0]);
    const auto last = chineseDigit(text[2]);
    if (first && last) return *first * 10 + *last;
  }
  if (text.size() == 1) return chineseDigit(text[0]);
  return std::nullopt;
}

std::optional<int> _parseNumberFlexible(QStringView text) {
  const QString trimmed = EcmaRegex::trimmed(text);
  if (const auto v = decimalInt(trimmed)) return v;
  return _parseChineseNumber(trimmed);
}

std::optional<int> _parseMinuteToken(std::optional<QStringView> text) {
  if (!text || text->isEmpty()) return std::nullopt;
  const auto v = _parseNumberFlexible(*text);
  if (v && *v >= 0 && *v < 60) return v;
  return std::nullopt;
}

int _parseInterval(std::optional<QStringView> digits, std::optional<QStringView> numeral) {
  if (digits && !digits->isEmpty()) return decimalInt(*digits).value_or(1);
  if (numeral && !numeral->isEmpty()) return _parseChineseNumber(*numeral).value_or(1);
  return 1;
}

int _weekdayFromChinese(QStringView c) {
  static constexpr std::array<std::pair<char16_t, int>, 9> kDays{
      {{u'一', 1}, {u'二', 2}, {u'三', 3}, {u'四', 4}, {u'五', 5}, {u'六', 6}, {u'七', 7}, {u'日', 7}, {u'天', 7}}};
  if (c.size() != 1) return 1;
  for (const auto& [ch, day] : kDays)
    if (c[0] == QChar(ch)) return day;
  return 1;
}

DateTime _closestWeekday(const DateTime& now, int weekday) {
  const DateTime today = todayOf(now);
  return today.addDays((weekday + 7 - today.weekday()) % 7);
}

int _adjustHourForPeriod(int hour, std::optional<QStringView> period) {
  if (!period || period->isEmpty()) return hour;
  if (period->contains(u"下午") || isEveningWord(*period)) {
    if (hour >= 1 && hour <= 11) return hour + 12;
    // An evening's 12 or 0 is its closing midnight (00:00 of the next day).
    if (isEveningWord(*period) && (hour == 0 || hour == 12)) return 24;
    return hour;
  }
  if (period->contains(u"中午") && hour < 11) return hour + 12;
  return hour;
}

QList<HighlightToken> _extractHighlightTokens(const QString& text) {
  const SchedulePatterns& p = patterns();
  struct RawTok {
    int start;
    int end;
    HighlightType type;
  };
  QList<RawTok> candidates;
  for (const auto& c : p.candidates) {
    auto it = c.re.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      int start = int(m.capturedStart(0));
      int end = int(m.capturedEnd(0));
      if (c.groupOne) {
        const auto inner = group(m, 1);
        if (!presentNonEmpty(inner)) continue;
        const qsizetype at = m.capturedView(0).indexOf(*inner);
        if (at < 0) continue;
        start += int(at);
        end = start + int(inner->size());
      }
      if (c.type == HighlightType::datetime) {
        const auto hourStart = p.numeralHourStart.match(QStringView(text).mid(start, end - start));
        if (hourStart.hasMatch()) {
          const auto hour = _parseChineseNumber(hourStart.capturedView(1));
          if (!hour || *hour < 0 || *hour > 23) continue;
        }
      }
      candidates << RawTok{start, end, c.type};
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const RawTok& a, const RawTok& b) {
    const int la = a.end - a.start;
    const int lb = b.end - b.start;
    return la != lb ? la > lb : a.start < b.start;
  });
  QList<bool> claimed(text.size(), false);
  QList<HighlightToken> tokens;
  for (const RawTok& c : candidates) {
    if (c.start < 0 || c.end > text.size() || c.start >= c.end) continue;
    if (std::any_of(claimed.begin() + c.start, claimed.begin() + c.end, [](bool b) { return b; })) continue;
    std::fill(claimed.begin() + c.start, claimed.begin() + c.end, true);
    tokens << HighlightToken{c.start, c.end, c.type};
  }
  std::sort(tokens.begin(), tokens.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return tokens;
}

}  // namespace NlpScheduleParser

// --- entry points ---

ParsedSchedule parseNaturalLanguageSchedule(const QString& text, const DateTime& now) {
  using namespace NlpScheduleParser;
  ScheduleParse parse;
  parse.now = now;
  parse.today = todayOf(now);
  parse.work = EcmaRegex::trimmed(QString(text).replace(parse.p.white, QStringLiteral(" ")));
  parse.rangeFlag = parse.work.contains(parse.p.rangeMark);
  if (parse.work.contains(parse.p.allDay)) parse.result.allDay = true;
  if (parse.relativeEveningOrMorning()) return parse.result;
  parse.relativeDays();
  parse.weekdayOfWeek();
  parse.repeats();
  parse.explicitDate();
  parse.dayOfMonth();
  parse.bareDay();
  parse.plainWeekday();
  parse.timesOfDay();
  return parse.result;
}

ScheduleParseResult parseScheduleWithTokens(const QString& text, const DateTime& now) {
  using namespace NlpScheduleParser;
  return {parseNaturalLanguageSchedule(text, now), _extractHighlightTokens(text)};
}

QString cleanTitleAfterParsing(const QString& text, const QList<HighlightToken>& tokens) {
  using namespace NlpScheduleParser;
  if (text.isEmpty()) return text;
  if (tokens.isEmpty()) return EcmaRegex::trimmed(text);
  const SchedulePatterns& p = patterns();
  QList<HighlightToken> sorted = tokens;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  const QStringView view(text);
  const auto gap = [&](int from, int to) { return view.mid(from, std::max(0, to - from)); };
  const auto isFiller = [&](QStringView part) { return p.filler.match(part).hasMatch(); };

  QList<bool> removable(sorted.size(), false);
  int cursor = 0;
  for (qsizetype i = 0; i < sorted.size(); ++i) {
    if (!isFiller(gap(cursor, sorted[i].start))) break;
    removable[i] = true;
    cursor = sorted[i].end;
  }
  cursor = int(text.size());
  for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
    if (!isFiller(gap(sorted[i].end, cursor))) break;
    removable[i] = true;
    cursor = sorted[i].start;
  }

  QString rebuilt;
  int position = 0;
  for (qsizetype i = 0; i < sorted.size(); ++i) {
    const HighlightToken& t = sorted[i];
    if (position < t.start) rebuilt += view.mid(position, t.start - position);
    if (!removable[i]) rebuilt += gap(t.start, t.end);
    position = t.end;
  }
  if (position < text.size()) rebuilt += view.mid(position);

  if (!QString(rebuilt).remove(p.punctuation).isEmpty()) {
    rebuilt.replace(p.leadingParticles, QStringLiteral(" "));
    rebuilt.replace(p.trailingParticles, QStringLiteral(" "));
    rebuilt.replace(p.white, QStringLiteral(" "));
    const QString cleaned = EcmaRegex::trimmed(rebuilt);
    if (!cleaned.isEmpty()) return cleaned;
  }
  return EcmaRegex::trimmed(text);
}

std::optional<EventRecurrence> convertParsedRecurrence(const Json& map, const DateTime& anchor) {
  using namespace NlpScheduleParser;
  const auto textOf = [](const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
  };
  const QString freq = map.is_object() && map.contains("freq") ? textOf(map["freq"]) : QString();
  int interval = 1;
  if (map.is_object() && map.contains("interval")) {
    const Json& v = map["interval"];
    if (v.is_number_integer()) {
      const qint64 n = v.get<qint64>();
      interval = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? int(n) : 1;
    } else {
      interval = decimalInt(textOf(v)).value_or(1);
    }
  }
  const auto numbers = [&](const char* key, int low, int high) {
    QList<int> out;
    if (!map.is_object() || !map.contains(key) || !map[key].is_array()) return out;
    for (const Json& e : map[key]) {
      qint64 n = 0;
      if (e.is_number_integer())
        n = e.get<qint64>();
      else
        n = decimalInt(textOf(e)).value_or(0);
      if (n >= low && n <= high) out << int(n);
    }
    return out;
  };
  const auto monthDays = [&] {
    QList<int> days = numbers("byMonthDays", 1, 31);
    if (days.isEmpty()) days << anchor.day();
    return MonthlyType(MonthlyDay::multiple(days));
  };

  EventRecurrence::Options o;
  o.interval = interval;
  if (freq == u"daily") return EventRecurrence(FrequencyType::daily, o);
  if (freq == u"weekly") {
    QList<int> days = numbers("byWeekdays", 1, 7);
    if (days.isEmpty()) days << anchor.weekday();
    QList<Weekday> weekdays;
    for (int d : days) weekdays << Weekday(d - 1);
    o.byWeekdays = weekdays;
    return EventRecurrence(FrequencyType::weekly, o);
  }
  if (freq == u"monthly") {
    o.monthlyType = monthDays();
    return EventRecurrence(FrequencyType::monthly, o);
  }
  if (freq == u"yearly") {
    o.monthlyType = monthDays();
    QList<int> months = numbers("byMonths", 1, 12);
    if (months.isEmpty()) months << anchor.month();
    QList<Month> byMonths;
    for (int m : months) byMonths << Month(m - 1);
    o.byMonths = byMonths;
    return EventRecurrence(FrequencyType::yearly, o);
  }
  return std::nullopt;
}
