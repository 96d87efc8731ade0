#pragma once

#include "calendar/event/event_recurrence.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The rule-based reader of short Chinese titles ("明天下午3点开会",
// "每周一9点例会", "下个月5号交房租"): the dates, times and repeat it finds, the
// spans of the words to colour, and the title without them. Pure functions:
// "now" is an argument, read once per edit from the engine's clock.

// What a title says about when: all date-times are local wall-clock values.
struct ParsedSchedule {
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  bool allDay = false;
  // The repeat in its parsed form: {"freq", "interval"} always, and
  // "byWeekdays" (1 = Monday), "byMonthDays", "byMonths" where written.
  std::optional<Json> recurrence;
  bool operator==(const ParsedSchedule&) const = default;
};

enum class HighlightType { datetime = 0, recurrence = 1 };

// A recognised word of the unchanged input, in UTF-16 code units [start, end).
struct HighlightToken {
  int start = 0;
  int end = 0;
  HighlightType type = HighlightType::datetime;
  bool operator==(const HighlightToken&) const = default;
};

struct ScheduleParseResult {
  ParsedSchedule schedule;
  QList<HighlightToken> tokens;
};

// The schedule of a title, relative to `now`. Never fails: an empty result
// when nothing is recognised.
[[nodiscard]] ParsedSchedule parseNaturalLanguageSchedule(const QString& text, const DateTime& now);
// The schedule and the highlight tokens of the same, unchanged text.
[[nodiscard]] ScheduleParseResult parseScheduleWithTokens(const QString& text, const DateTime& now);
// The title without the recognised words at its start and end; a title of
// recognised words and punctuation alone comes back whole, trimmed.
[[nodiscard]] QString cleanTitleAfterParsing(const QString& text, const QList<HighlightToken>& tokens);
// The app's repeat rule of a parsed repeat, anchored at the parsed start;
// none for an unknown frequency.
[[nodiscard]] std::optional<EventRecurrence> convertParsedRecurrence(const Json& recurrence, const DateTime& anchor);

// The parser's parts, for the tests.
namespace NlpScheduleParser {

// Non-overlapping, inside the text, sorted by start; the widest reading wins.
[[nodiscard]] QList<HighlightToken> _extractHighlightTokens(const QString& text);
// "十五" 15, "二十五" 25, "两" 2; none for anything else ("一二", "百").
[[nodiscard]] std::optional<int> _parseChineseNumber(QStringView text);
// Decimal digits, else a Chinese numeral.
[[nodiscard]] std::optional<int> _parseNumberFlexible(QStringView text);
// A minute 0..59; none for an absent or empty text.
[[nodiscard]] std::optional<int> _parseMinuteToken(std::optional<QStringView> text);
// The interval of a repeat: the digits, else the numeral, else 1.
[[nodiscard]] int _parseInterval(std::optional<QStringView> digits, std::optional<QStringView> numeral);
// "一" 1 … "六" 6, "七"/"日"/"天" 7; anything else 1.
[[nodiscard]] int _weekdayFromChinese(QStringView c);
// The next day with that weekday (1 = Monday), today included, at 00:00.
[[nodiscard]] DateTime _closestWeekday(const DateTime& now, int weekday);
// The hour after a period word ("下午", "晚上", …); none or empty: unchanged.
[[nodiscard]] int _adjustHourForPeriod(int hour, std::optional<QStringView> period);

}  // namespace NlpScheduleParser
