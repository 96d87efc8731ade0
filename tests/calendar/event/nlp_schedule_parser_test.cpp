// The title phrase reader: dates, times and repeats, the words it colours
// and the title left after them, as one table of typed titles.

#include "entry_editor/nlp_schedule_parser.h"

#include "support/text.h"

#include <gtest/gtest.h>


using namespace NlpScheduleParser;

namespace {

// A Wednesday, the 12th of a 30-day month.
const DateTime kWednesday12 = DateTime::local(2025, 11, 12, 10, 0);
const DateTime kSunday = DateTime::local(2025, 11, 16, 10, 0);
const DateTime kMonday = DateTime::local(2025, 11, 17, 10, 0);
const DateTime kMarch12 = DateTime::local(2025, 3, 12, 10, 0);  // also a Wednesday
const DateTime kThe25th = DateTime::local(2025, 11, 25, 10, 0);
const DateTime kOctober = DateTime::local(2025, 10, 12, 10, 0);   // next month has 30 days
const DateTime kDecember = DateTime::local(2025, 12, 12, 10, 0);
// The day before the days New York moves its clocks (forward, then back).
const DateTime kBeforeSpringForward = DateTime::local(2025, 3, 8, 10, 0);
const DateTime kBeforeFallBack = DateTime::local(2025, 11, 1, 10, 0);

QString shown(const std::optional<DateTime>& value) {
  if (!value) return {};
  QString out = QString::asprintf("%04d-%02d-%02d %02d:%02d", value->year(), value->month(), value->day(), value->hour(),
                                  value->minute());
  if (value->second() != 0) out += QString::asprintf(":%02d", value->second());
  return out;
}

// The text with datetime tokens in {} and recurrence tokens in <>.
QString marked(const QString& text, const QList<HighlightToken>& tokens) {
  QString out;
  int at = 0;
  for (const HighlightToken& t : tokens) {
    out += text.mid(at, t.start - at);
    const bool repeat = t.type == HighlightType::recurrence;
    out += (repeat ? u'<' : u'{') + text.mid(t.start, t.end - t.start) + (repeat ? u'>' : u'}');
    at = t.end;
  }
  return out + text.mid(at);
}

struct PhraseCase {
  const char* text;
  DateTime now;
  const char* start;
  const char* end;
  bool allDay;
  const char* recurrence;  // compact JSON, "" for none
  const char* marked;
  const char* cleaned;
};

void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.text; }

class SchedulePhrases : public testing::TestWithParam<PhraseCase> {};

TEST_P(SchedulePhrases, ReadsDatesTimesRepeatsAndWords) {
  const PhraseCase& c = GetParam();
  const QString text = q(c.text);
  const ScheduleParseResult r = parseScheduleWithTokens(text, c.now);
  EXPECT_EQ(shown(r.schedule.start), q(c.start));
  EXPECT_EQ(shown(r.schedule.end), q(c.end));
  EXPECT_EQ(r.schedule.allDay, c.allDay);
  EXPECT_EQ(r.schedule.recurrence ? r.schedule.recurrence->dump() : std::string(), std::string(c.recurrence));
  EXPECT_EQ(marked(text, r.tokens), q(c.marked));
  EXPECT_EQ(cleanTitleAfterParsing(text, r.tokens), q(c.cleaned));
}

constexpr bool kAllDay = true;
constexpr bool kTimed = false;
const DateTime W = kWednesday12;

INSTANTIATE_TEST_SUITE_P(
    DatesAndRepeats, SchedulePhrases,
    testing::Values(
        PhraseCase{"", W, "", "", kTimed, "", "", ""},
        PhraseCase{"开会", W, "", "", kTimed, "", "开会", "开会"},
        PhraseCase{"全天", W, "", "", kAllDay, "", "全天", "全天"},
        PhraseCase{"明天全天", W, "2025-11-13 00:00", "2025-11-13 23:59:59", kAllDay, "", "{明天}全天", "全天"},
        PhraseCase{"明天开会", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "{明天}开会", "开会"},
        PhraseCase{"今天明天", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "{今天}{明天}", "今天明天"},
        PhraseCase{"大后天", W, "2025-11-15 00:00", "2025-11-15 01:00", kTimed, "", "{大后天}", "大后天"},
        PhraseCase{"今晚", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, "", "{今晚}", "今晚"},
        PhraseCase{"今晚8点半", W, "2025-11-12 20:30", "2025-11-12 21:30", kTimed, "", "{今晚8点半}", "今晚8点半"},
        // Mended: the evening's 12 is the midnight that ends it, not noon.
        PhraseCase{"今晚12点", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "{今晚12点}", "今晚12点"},
        PhraseCase{"后晚7点", W, "2025-11-14 19:00", "2025-11-14 20:00", kTimed, "", "{后晚7点}", "后晚7点"},
        PhraseCase{"今晚8点到10点", W, "2025-11-12 20:00", "2025-11-12 22:00", kTimed, "", "今{晚8点到10点}", "今"},
        PhraseCase{"明早", W, "2025-11-13 09:00", "2025-11-13 10:00", kTimed, "", "{明早}", "明早"},
        PhraseCase{"明早8点", W, "2025-11-13 08:00", "2025-11-13 09:00", kTimed, "", "{明早8点}", "明早8点"},
        PhraseCase{"明早上8点", W, "2025-11-13 09:00", "2025-11-13 10:00", kTimed, "", "明{早上8点}", "明"},
        PhraseCase{"下周一", kSunday, "2025-11-17 00:00", "2025-11-17 01:00", kTimed, "", "{下周一}", "下周一"},
        PhraseCase{"下周一", kMonday, "2025-11-24 00:00", "2025-11-24 01:00", kTimed, "", "{下周一}", "下周一"},
        PhraseCase{"下周日", kSunday, "2025-11-23 00:00", "2025-11-23 01:00", kTimed, "", "{下周日}", "下周日"},
        PhraseCase{"本周一", W, "2025-11-10 00:00", "2025-11-10 01:00", kTimed, "", "{本周一}", "本周一"},
        PhraseCase{"下下周一", W, "2025-11-17 00:00", "2025-11-17 01:00", kTimed, "", "下{下周一}", "下"},
        PhraseCase{"周三", W, "2025-11-12 00:00", "2025-11-12 01:00", kTimed, "", "<周三>", "周三"},
        PhraseCase{"周二", W, "2025-11-18 00:00", "2025-11-18 01:00", kTimed, "", "<周二>", "周二"},
        PhraseCase{"星期天", W, "2025-11-16 00:00", "2025-11-16 01:00", kTimed, "", "<星期天>", "星期天"},
        PhraseCase{"周七", W, "2025-11-16 00:00", "2025-11-16 01:00", kTimed, "", "<周七>", "周七"},
        PhraseCase{"3月12日", kMarch12, "2025-03-12 00:00", "2025-03-12 01:00", kTimed, "", "{3月12日}", "3月12日"},
        PhraseCase{"3月5日", kMarch12, "2026-03-05 00:00", "2026-03-05 01:00", kTimed, "", "{3月5日}", "3月5日"},
        // Mended: a two-digit year is this century's.
        PhraseCase{"25年3月5日", W, "2025-03-05 00:00", "2025-03-05 01:00", kTimed, "", "{25年3月5日}", "25年3月5日"},
        PhraseCase{"2月30日", W, "2026-03-02 00:00", "2026-03-02 01:00", kTimed, "", "{2月30日}", "2月30日"},
        PhraseCase{"5号", W, "2025-12-05 00:00", "2025-12-05 01:00", kTimed, "", "5号", "5号"},
        PhraseCase{"12号", W, "2025-11-12 00:00", "2025-11-12 01:00", kTimed, "", "12号", "12号"},
        PhraseCase{"31号", W, "2025-11-30 00:00", "2025-11-30 01:00", kTimed, "", "31号", "31号"},
        PhraseCase{"5月5号", W, "2026-05-05 00:00", "2026-05-05 01:00", kTimed, "", "{5月5号}", "5月5号"},
        PhraseCase{"每个月5号", W, "", "", kTimed, "", "每个月5号", "每个月5号"},
        PhraseCase{"下个月31号", kOctober, "2025-11-30 00:00", "2025-11-30 01:00", kTimed, "", "{下个月31号}", "下个月31号"},
        PhraseCase{"下个月5号", kDecember, "2026-01-05 00:00", "2026-01-05 01:00", kTimed, "", "{下个月5号}", "下个月5号"},
        PhraseCase{"每周一三五", W, "2025-11-17 20:00", "2025-11-17 21:00", kTimed,
                   R"({"freq":"weekly","interval":1,"byWeekdays":[1]})", "<每周一>三五", "三五"},
        PhraseCase{"每两周", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed,
                   R"({"freq":"weekly","interval":2,"byWeekdays":[3]})", "<每两周>", "每两周"},
        PhraseCase{"每隔2天", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, R"({"freq":"daily","interval":2})",
                   "<每隔2天>", "每隔2天"},
        PhraseCase{"每0天", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, R"({"freq":"daily","interval":0})",
                   "<每0天>", "每0天"},
        PhraseCase{"每月5号、20号交报告", W, "2025-11-20 20:00", "2025-11-20 21:00", kTimed,
                   R"({"freq":"monthly","interval":1,"byMonthDays":[5,20]})", "<每月5号、20号>交报告", "交报告"},
        PhraseCase{"每月5号", kThe25th, "2025-12-05 20:00", "2025-12-05 21:00", kTimed,
                   R"({"freq":"monthly","interval":1,"byMonthDays":[5]})", "<每月5号>", "每月5号"},
        PhraseCase{"每2月5号", kThe25th, "2026-01-05 20:00", "2026-01-05 21:00", kTimed,
                   R"({"freq":"monthly","interval":2,"byMonthDays":[5]})", "<每2月5号>", "每2月5号"},
        PhraseCase{"每月32号", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, R"({"freq":"monthly","interval":1})",
                   "<每月32号>", "每月32号"},
        PhraseCase{"每年3月5日", kMarch12, "2025-03-05 20:00", "2025-03-05 21:00", kTimed,
                   R"({"freq":"yearly","interval":1,"byMonths":[3],"byMonthDays":[5]})", "<每年3月5日>", "每年3月5日"},
        PhraseCase{"每天 周五", W, "2025-11-14 20:00", "2025-11-14 21:00", kTimed, R"({"freq":"daily","interval":1})",
                   "<每天> <周五>", "每天 周五"},
        // Mended: a day counts calendar days, not 24-hour spans, across a clock change.
        PhraseCase{"后天开会", kBeforeSpringForward, "2025-03-10 00:00", "2025-03-10 01:00", kTimed, "", "{后天}开会",
                   "开会"},
        PhraseCase{"后天开会", kBeforeFallBack, "2025-11-03 00:00", "2025-11-03 01:00", kTimed, "", "{后天}开会", "开会"}));

INSTANTIATE_TEST_SUITE_P(
    WordsAndTitles, SchedulePhrases,
    testing::Values(
        PhraseCase{"明天下午3点开会", W, "2025-11-13 15:00", "2025-11-13 16:00", kTimed, "", "{明天}{下午3点}开会", "开会"},
        PhraseCase{"开会 明天", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "开会 {明天}", "开会"},
        PhraseCase{"明天开会下午3点", W, "2025-11-13 15:00", "2025-11-13 16:00", kTimed, "", "{明天}开会{下午3点}", "开会"},
        PhraseCase{"去明天开会", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "去{明天}开会", "明天开会"},
        PhraseCase{"明天，下午3点 开会", W, "2025-11-13 15:00", "2025-11-13 16:00", kTimed, "", "{明天}，{下午3点} 开会",
                   "， 开会"},
        PhraseCase{"明天下午3点", W, "2025-11-13 15:00", "2025-11-13 16:00", kTimed, "", "{明天}{下午3点}", "明天下午3点"},
        PhraseCase{"和张三 明天 吃饭", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "和张三 {明天} 吃饭",
                   "和张三 明天 吃饭"},
        PhraseCase{"每周一开会", W, "2025-11-17 20:00", "2025-11-17 21:00", kTimed,
                   R"({"freq":"weekly","interval":1,"byWeekdays":[1]})", "<每周一>开会", "开会"},
        PhraseCase{"周五聚餐", W, "2025-11-14 00:00", "2025-11-14 01:00", kTimed, "", "<周五>聚餐", "聚餐"},
        PhraseCase{"周三三点", W, "2025-11-12 03:00", "2025-11-12 04:00", kTimed, "", "<周三>{三点}", "周三三点"},
        PhraseCase{"一二点", W, "", "", kTimed, "", "一二点", "一二点"},
        PhraseCase{"5号开会", W, "2025-12-05 00:00", "2025-12-05 01:00", kTimed, "", "5号开会", "5号开会"},
        PhraseCase{"  明天 开会", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "  {明天} 开会", "开会"},
        PhraseCase{"每周一下午3点到5点", W, "2025-11-17 15:00", "2025-11-17 17:00", kTimed,
                   R"({"freq":"weekly","interval":1,"byWeekdays":[1]})", "<每周一>{下午3点到5点}", "每周一下午3点到5点"}));

INSTANTIATE_TEST_SUITE_P(
    TimesOfDay, SchedulePhrases,
    testing::Values(
        // A time that has passed stays today.
        PhraseCase{"8点", W, "2025-11-12 08:00", "2025-11-12 09:00", kTimed, "", "{8点}", "8点"},
        PhraseCase{"3点", W, "2025-11-12 03:00", "2025-11-12 04:00", kTimed, "", "{3点}", "3点"},
        PhraseCase{"0点", W, "2025-11-12 00:00", "2025-11-12 01:00", kTimed, "", "{0点}", "0点"},
        PhraseCase{"12点", W, "2025-11-12 12:00", "2025-11-12 13:00", kTimed, "", "{12点}", "12点"},
        PhraseCase{"10点半", W, "2025-11-12 10:30", "2025-11-12 11:30", kTimed, "", "{10点半}", "10点半"},
        PhraseCase{"3点15分", W, "2025-11-12 03:15", "2025-11-12 04:15", kTimed, "", "{3点15分}", "3点15分"},
        // "刻" is no unit: "一" reads as one minute.
        PhraseCase{"3点一刻", W, "2025-11-12 03:01", "2025-11-12 04:01", kTimed, "", "{3点一}刻", "刻"},
        PhraseCase{"晚上8点", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, "", "{晚上8点}", "晚上8点"},
        PhraseCase{"晚上3点", W, "2025-11-12 15:00", "2025-11-12 16:00", kTimed, "", "{晚上3点}", "晚上3点"},
        // Mended: an evening's 12 and 0 are its closing midnight.
        PhraseCase{"晚上12点", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "{晚上12点}", "晚上12点"},
        PhraseCase{"晚上0点", W, "2025-11-13 00:00", "2025-11-13 01:00", kTimed, "", "{晚上0点}", "晚上0点"},
        PhraseCase{"下午两点半", W, "2025-11-12 14:30", "2025-11-12 15:30", kTimed, "", "{下午两点半}", "下午两点半"},
        PhraseCase{"中午1点", W, "2025-11-12 13:00", "2025-11-12 14:00", kTimed, "", "{中午1点}", "中午1点"},
        PhraseCase{"中午10点", W, "2025-11-12 22:00", "2025-11-12 23:00", kTimed, "", "{中午10点}", "中午10点"},
        PhraseCase{"中午11点", W, "2025-11-12 11:00", "2025-11-12 12:00", kTimed, "", "{中午11点}", "中午11点"},
        PhraseCase{"凌晨2点", W, "2025-11-12 02:00", "2025-11-12 03:00", kTimed, "", "{凌晨2点}", "凌晨2点"},
        PhraseCase{"下午 10:30", W, "2025-11-12 22:30", "2025-11-12 23:30", kTimed, "", "{下午 10:30}", "下午 10:30"},
        PhraseCase{"下午3:75", W, "2025-11-12 16:15", "2025-11-12 17:15", kTimed, "", "{下午3:75}", "下午3:75"},
        PhraseCase{"两点半", W, "2025-11-12 02:30", "2025-11-12 03:30", kTimed, "", "{两点半}", "两点半"},
        PhraseCase{"周五三点", W, "2025-11-14 03:00", "2025-11-14 04:00", kTimed, "", "<周五>{三点}", "周五三点"},
        PhraseCase{"周五晚饭 七点", W, "2025-11-14 19:00", "2025-11-14 20:00", kTimed, "", "<周五>{晚}饭 {七点}", "饭"},
        PhraseCase{"晚饭8点", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, "", "{晚}饭{8点}", "饭"},
        PhraseCase{"十点十五", W, "2025-11-12 10:15", "2025-11-12 11:15", kTimed, "", "{十点十五}", "十点十五"},
        PhraseCase{"10:30", W, "2025-11-12 10:30", "2025-11-12 11:30", kTimed, "", "{10:30}", "10:30"},
        PhraseCase{"9:5", W, "2025-11-12 09:05", "2025-11-12 10:05", kTimed, "", "{9:5}", "9:5"},
        PhraseCase{"24:00", W, "", "", kTimed, "", "{24:00}", "24:00"},
        PhraseCase{"9:00-10:00", W, "2025-11-12 09:00", "2025-11-12 10:00", kTimed, "", "{9:00-10:00}", "9:00-10:00"},
        PhraseCase{"9:00-10", W, "2025-11-12 09:00", "2025-11-12 10:00", kTimed, "", "{9:00-10}", "9:00-10"},
        PhraseCase{"9:00-1030", W, "2025-11-12 09:00", "2025-11-12 10:30", kTimed, "", "{9:00-1030}", "9:00-1030"},
        PhraseCase{"22:00-1:00", W, "2025-11-12 22:00", "2025-11-13 01:00", kTimed, "", "{22:00-1:00}", "22:00-1:00"},
        PhraseCase{"3点到5点", W, "2025-11-12 03:00", "2025-11-12 05:00", kTimed, "", "{3点到5点}", "3点到5点"},
        // No rule reads this range: "5点" alone is the time.
        PhraseCase{"3-5点", W, "2025-11-12 05:00", "2025-11-12 06:00", kTimed, "", "3-{5点}", "3-"},
        PhraseCase{"下午3-5点", W, "2025-11-12 15:00", "2025-11-12 17:00", kTimed, "", "{下午3-5点}", "下午3-5点"},
        PhraseCase{"9点到下午3点", W, "2025-11-12 09:00", "2025-11-12 15:00", kTimed, "", "{9点到下午3点}", "9点到下午3点"},
        PhraseCase{"上午10点到下午2点", W, "2025-11-12 10:00", "2025-11-12 14:00", kTimed, "", "{上午10点到下午2点}",
                   "上午10点到下午2点"},
        // Mended: the end is read without the start's "晚上" when that put it before the start.
        PhraseCase{"晚上11点到1点", W, "2025-11-12 23:00", "2025-11-13 01:00", kTimed, "", "{晚上11点到1点}",
                   "晚上11点到1点"},
        PhraseCase{"晚上11点到12点", W, "2025-11-12 23:00", "2025-11-13 00:00", kTimed, "", "{晚上11点到12点}",
                   "晚上11点到12点"},
        PhraseCase{"下午", W, "2025-11-12 15:00", "2025-11-12 16:00", kTimed, "", "{下午}", "下午"},
        PhraseCase{"晚上", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, "", "{晚上}", "晚上"},
        PhraseCase{"傍晚", W, "2025-11-12 18:00", "2025-11-12 19:00", kTimed, "", "{傍晚}", "傍晚"},
        PhraseCase{"夜里", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, "", "{夜里}", "夜里"},
        PhraseCase{"凌晨", W, "2025-11-12 01:00", "2025-11-12 02:00", kTimed, "", "{凌晨}", "凌晨"},
        PhraseCase{"中午", W, "2025-11-12 12:00", "2025-11-12 13:00", kTimed, "", "{中午}", "中午"},
        PhraseCase{"早上", W, "2025-11-12 08:00", "2025-11-12 09:00", kTimed, "", "{早上}", "早上"},
        PhraseCase{"早", W, "", "", kTimed, "", "早", "早"},
        PhraseCase{"明天下午", W, "2025-11-13 15:00", "2025-11-13 16:00", kTimed, "", "{明天}{下午}", "明天下午"},
        PhraseCase{"明天全天 下午", W, "2025-11-13 00:00", "2025-11-13 23:59:59", kAllDay, "", "{明天}全天 {下午}", "全天"},
        PhraseCase{"每天", W, "2025-11-12 20:00", "2025-11-12 21:00", kTimed, R"({"freq":"daily","interval":1})",
                   "<每天>", "每天"},
        PhraseCase{"每天下午3点", W, "2025-11-12 15:00", "2025-11-12 16:00", kTimed, R"({"freq":"daily","interval":1})",
                   "<每天>{下午3点}", "每天下午3点"},
        PhraseCase{"每天全天", W, "2025-11-12 00:00", "", kAllDay, R"({"freq":"daily","interval":1})", "<每天>全天",
                   "全天"}));

// Words the rules do not know stay plain text.
TEST(SchedulePhrases, UnknownWordsGiveNothing) {
  for (const char* text : {"礼拜一", "周末", "工作日", "天天", "每个星期", "每星期"}) {
    const ParsedSchedule s = parseNaturalLanguageSchedule(q(text), W);
    EXPECT_FALSE(s.start) << text;
    EXPECT_FALSE(s.recurrence) << text;
  }
  // A weekday after "每个星期" still gives the day.
  EXPECT_EQ(shown(parseNaturalLanguageSchedule(q("每个星期五"), W).start), "2025-11-14 00:00");
}

// A token never leaves the text and never shares a unit with another.
TEST(SchedulePhrases, TokensStayInsideTheTextAndApart) {
  for (const char* text : {"每周一下午3点到5点开会", "明天下午3点到晚上8点 每月5号、20号", "周三三点三点三点", "😀明天😀下午3点",
                           "下下下周一十点十五分"}) {
    const QString t = q(text);
    const auto tokens = _extractHighlightTokens(t);
    int last = 0;
    for (const HighlightToken& token : tokens) {
      EXPECT_GE(token.start, last) << text;
      EXPECT_LT(token.start, token.end) << text;
      EXPECT_LE(token.end, t.size()) << text;
      last = token.end;
    }
  }
}

struct NumberCase {
  const char* text;
  std::optional<int> value;
};

TEST(SchedulePhrases, ChineseNumerals) {
  const NumberCase cases[] = {{"", std::nullopt}, {"十", 10},          {"十五", 15},         {"十两", 12},
                              {"十十", 20},       {"二十", 20},        {"两十", 20},         {"二十五", 25},
                              {"十十十", 110},    {"两", 2},           {"七", 7},            {"一二", std::nullopt},
                              {"三十一二", std::nullopt}, {"百", std::nullopt}, {"零", std::nullopt}, {"〇", std::nullopt},
                              {"5", std::nullopt}};
  for (const NumberCase& c : cases) EXPECT_EQ(_parseChineseNumber(q(c.text)), c.value) << c.text;
  EXPECT_EQ(_parseNumberFlexible(q(" 12 ")), 12);
  EXPECT_EQ(_parseNumberFlexible(q("二十")), 20);
  EXPECT_EQ(_parseNumberFlexible(q("１２")), std::nullopt);  // full-width digits are no digits
  EXPECT_EQ(_parseMinuteToken(std::nullopt), std::nullopt);
  EXPECT_EQ(_parseMinuteToken(QStringView(u"")), std::nullopt);
  EXPECT_EQ(_parseMinuteToken(QStringView(u"59")), 59);
  EXPECT_EQ(_parseMinuteToken(QStringView(u"60")), std::nullopt);
  EXPECT_EQ(_parseInterval(QStringView(u"3"), QStringView(u"五")), 3);
  EXPECT_EQ(_parseInterval(std::nullopt, QStringView(u"五")), 5);
  EXPECT_EQ(_parseInterval(std::nullopt, QStringView(u"一二")), 1);
  EXPECT_EQ(_parseInterval(std::nullopt, std::nullopt), 1);
  EXPECT_EQ(_weekdayFromChinese(u"日"), 7);
  EXPECT_EQ(_weekdayFromChinese(u"八"), 1);
}

TEST(SchedulePhrases, PeriodWordsShiftTheHour) {
  struct Case {
    int hour;
    const char16_t* period;
    int expected;
  };
  const Case cases[] = {{3, u"下午", 15}, {12, u"下午", 12}, {0, u"下午", 0},  {8, u"晚上", 20}, {12, u"晚上", 24},
                        {0, u"夜里", 24}, {7, u"晚", 19},   {9, u"上午", 9},  {10, u"中午", 22}, {11, u"中午", 11},
                        {2, u"凌晨", 2},  {5, u"", 5}};
  for (const Case& c : cases) EXPECT_EQ(_adjustHourForPeriod(c.hour, QStringView(c.period)), c.expected) << c.hour;
  EXPECT_EQ(_adjustHourForPeriod(5, std::nullopt), 5);
}

// --- the repeat rule of a parsed repeat ---

struct RecurrenceCase {
  const char* map;
  DateTime anchor;
  std::optional<EventRecurrence> expected;
};

EventRecurrence rule(FrequencyType f, EventRecurrence::Options o) { return EventRecurrence(f, std::move(o)); }

TEST(ParsedRecurrence, BecomesTheAppsRule) {
  const DateTime thursday = DateTime::local(2025, 11, 13, 20);
  const DateTime on31st = DateTime::local(2025, 10, 31, 20);
  const DateTime march5 = DateTime::local(2025, 3, 5, 20);
  const RecurrenceCase cases[] = {
      {R"({"freq":"weekly","interval":1,"byWeekdays":[8,0]})", thursday,
       rule(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::th}})},
      {R"({"freq":"weekly","interval":2,"byWeekdays":[1,"5",1]})", thursday,
       rule(FrequencyType::weekly, {.interval = 2, .byWeekdays = QList<Weekday>{Weekday::mo, Weekday::fr}})},
      {R"({"freq":"daily","interval":0})", thursday, rule(FrequencyType::daily, {.interval = 1})},
      {R"({"freq":"daily","interval":"3"})", thursday, rule(FrequencyType::daily, {.interval = 3})},
      {R"({"freq":"daily","interval":"x"})", thursday, rule(FrequencyType::daily, {.interval = 1})},
      {R"({"freq":"daily","interval":2.5})", thursday, rule(FrequencyType::daily, {.interval = 1})},
      {R"({"freq":"monthly","interval":1})", on31st,
       rule(FrequencyType::monthly, {.monthlyType = MonthlyType(MonthlyDay(31))})},
      {R"({"freq":"monthly","interval":1,"byMonthDays":[5,20,5]})", on31st,
       rule(FrequencyType::monthly, {.monthlyType = MonthlyType(MonthlyDay::multiple({5, 20}))})},
      {R"({"freq":"monthly","interval":1,"byMonthDays":"5"})", on31st,
       rule(FrequencyType::monthly, {.monthlyType = MonthlyType(MonthlyDay(31))})},
      {R"({"freq":"yearly","interval":1})", march5,
       rule(FrequencyType::yearly,
            {.monthlyType = MonthlyType(MonthlyDay(5)), .byMonths = QList<Month>{Month::mar}})},
      {R"({"freq":"yearly","interval":1,"byMonths":[3],"byMonthDays":[5]})", thursday,
       rule(FrequencyType::yearly,
            {.monthlyType = MonthlyType(MonthlyDay(5)), .byMonths = QList<Month>{Month::mar}})},
      {R"({"freq":"hourly"})", thursday, std::nullopt},
      {R"({"interval":1})", thursday, std::nullopt},
      {R"([])", thursday, std::nullopt},
  };
  for (const RecurrenceCase& c : cases) {
    const auto got = convertParsedRecurrence(Json::parse(c.map), c.anchor);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.map;
    if (got) { EXPECT_TRUE(*got == *c.expected) << c.map << " -> " << got->toJson().dump(); }
  }
}

}  // namespace
