#include "calendar/event/calendar_csv.h"

#include <gtest/gtest.h>

namespace {

CalendarEvent event(const QString& title, const std::optional<QString>& description = std::nullopt) {
  CalendarEventFields f;
  f.title = title;
  f.description = description;
  f.start = DateTime::local(2025, 3, 1, 9, 30);
  f.end = DateTime::local(2025, 3, 1, 10, 0);
  return CalendarEvent(f);
}

}  // namespace

TEST(EventsCsv, RecurrencePhrases) {
  struct Case {
    EventRecurrence rule;
    const char* phrase;
  };
  const Case cases[] = {
      {EventRecurrence(FrequencyType::daily, {.count = 1}), "单次"},
      {EventRecurrence(FrequencyType::daily), "每1天"},
      {EventRecurrence(FrequencyType::daily, {.interval = 2, .count = 10}), "每2天,共10次"},
      {EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we, Weekday::fr},
                                               .until = DateTime::local(2025, 6, 30)}),
       "每1周一、三、五,直到2025-06-30"},
      {EventRecurrence(FrequencyType::weekly), "每1周"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyDay::multiple({1, 15})}), "每1月1号、15号"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyDay(-1)}), "每1月倒数第1天"},
      {EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{-1, Weekday::fr}}), "每1月第-1个周五"},
      {EventRecurrence(FrequencyType::monthly, {.interval = 3, .monthlyType = MonthlyWeekday{2, Weekday::mo}}), "每3月第2个周一"},
      {EventRecurrence(FrequencyType::yearly, {.monthlyType = MonthlyDay(15), .byMonths = QList<Month>{Month::mar, Month::may}}),
       "每1年3月15号"},
      {EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday}), "每1天"},
      // Imported listed dates have no phrase: never a run of days.
      {EventRecurrence(FrequencyType::daily, {.count = 3, .icsRuleText = QStringLiteral("RDATE;VALUE=DATE:20250110,20250124")}),
       "单次"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rule.toCsvString(), QString::fromUtf8(c.phrase));
    const auto back = EventRecurrence::fromCsvString(QString::fromUtf8(c.phrase));
    ASSERT_TRUE(back) << c.phrase;
    EXPECT_EQ(back->toCsvString(), QString::fromUtf8(c.phrase));
  }
  EXPECT_EQ(EventRecurrence::fromCsvString(QStringLiteral("每1月1号、倒数第1天"))->monthlyType(), MonthlyType(MonthlyDay(1)));
  EXPECT_FALSE(EventRecurrence::fromCsvString(QStringLiteral("每1月倒数第1天、倒数第2天"))->monthlyType());
  EXPECT_FALSE(EventRecurrence::fromCsvString(QStringLiteral("每周一")));
  EXPECT_EQ(*EventRecurrence::fromCsvString(QStringLiteral("每1周一三五"))->byWeekdays(), QList<Weekday>{});
  EXPECT_EQ(EventRecurrence::fromCsvString(QStringLiteral("每0天"))->interval(), 1);
  const auto noEnd = EventRecurrence::fromCsvString(QStringLiteral("每1月,共abc次"));
  EXPECT_FALSE(noEnd->count());
  EXPECT_FALSE(noEnd->until());
  EXPECT_EQ(EventRecurrence::fromCsvString(QStringLiteral("每1天,直到 2025-07-01"))->until(), DateTime::local(2025, 7, 1));
  EXPECT_FALSE(EventRecurrence::fromCsvString(QStringLiteral("每99999999999天")));
}

// The end of a repeat phrase read as the file writes it: a date alone ends
// with that whole day, a date-time at its time (a local one on the device's
// clock, one with an offset at that instant), so that the day's later
// occurrences past the time are not imported.
TEST(EventsCsv, ARepeatEndKeepsTheTimeItIsWrittenWith) {
  struct Case {
    const char* phrase;
    std::optional<DateTime> until;
  };
  const Case cases[] = {
      {"每1天,直到2025-07-01", DateTime::local(2025, 7, 1)},
      {"每1天,直到 2025-07-01", DateTime::local(2025, 7, 1)},
      {"每1天,直到20250701", DateTime::local(2025, 7, 1)},
      {"每1天,直到2025-07-01T15:30", DateTime::local(2025, 7, 1, 15, 30)},
      {"每1天,直到2025-07-01 15:30:45", DateTime::local(2025, 7, 1, 15, 30, 45)},
      {"每1天,直到2025-07-01T07:30Z", DateTime::utc(2025, 7, 1, 7, 30)},
      {"每1天,直到2025-07-01T15:30+08:00", DateTime::utc(2025, 7, 1, 7, 30)},
      // Midnight written with its time is that instant, not the whole day.
      {"每1天,直到2025-07-01T00:00", DateTime::local(2025, 7, 1).addMicros(1)},
      {"每1天,直到明天", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto rule = EventRecurrence::fromCsvString(QString::fromUtf8(c.phrase));
    ASSERT_TRUE(rule) << c.phrase;
    EXPECT_EQ(rule->until(), c.until) << c.phrase;
  }
  // Through the file: a daily 16:00 event until 15:30 of 1 July ends on 30 June.
  const QString csv = QStringLiteral("标题,开始时间,结束时间,全天,地点,描述,循环\r\n"
                                     "晨会,2025-06-28 16:00,2025-06-28 16:30,否,,,\"每1天,直到2025-07-01T15:30\"\r\n");
  const QList<CalendarEvent> events = CalendarCsv::parse(csv, QStringLiteral("cat"));
  ASSERT_EQ(events.size(), 1);
  ASSERT_TRUE(events[0].recurrence);
  EXPECT_EQ(events[0].recurrence->until(), DateTime::local(2025, 7, 1, 15, 30));
  QList<int> laterDays;  // after the first, the event itself
  for (const DateTime& start : events[0].generateAllOccurrences(DateTime::local(2025, 7, 3), DateTime::local(2025, 6, 28)))
    laterDays << start.toLocal().day();
  EXPECT_EQ(laterDays, (QList<int>{29, 30}));
}

TEST(EventsCsv, RoundTripsAwkwardTexts) {
  QList<CalendarEvent> events{event(QStringLiteral("Lunch, \"big\" one"), QStringLiteral("line one\nline two, with comma")),
                              event(QStringLiteral("=SUM(A1:A9)"), QStringLiteral("@cmd")),
                              event(QStringLiteral("-1 + 2"))};
  events[0].recurrence = EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo}});
  events[1].allDay = true;
  const QString csv = CalendarCsv::exportEvents(events);
  EXPECT_TRUE(csv.startsWith(QStringLiteral("标题,开始时间,结束时间,全天,地点,描述,循环\r\n")));
  // No cell starts with a formula character.
  EXPECT_TRUE(csv.contains(QStringLiteral("'=SUM(A1:A9)")));
  EXPECT_TRUE(csv.contains(QStringLiteral("'@cmd")));
  const QList<CalendarEvent> back = CalendarCsv::parse(QChar(0xFEFF) + csv, QStringLiteral("cat"));
  ASSERT_EQ(back.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].title, events[i].title);
    EXPECT_EQ(back[i].description, events[i].description);
    EXPECT_EQ(back[i].categoryId, QStringLiteral("cat"));
  }
  EXPECT_EQ(back[0].start, DateTime::local(2025, 3, 1, 9, 30));
  EXPECT_EQ(back[0].recurrence->byWeekdays(), events[0].recurrence->byWeekdays());
  EXPECT_TRUE(back[1].allDay);
}

TEST(EventsCsv, ReaderEdges) {
  EXPECT_THROW(CalendarCsv::parse(QString(), QStringLiteral("c")), CalendarCsvParseException);
  EXPECT_THROW(CalendarCsv::parse(QStringLiteral("Title,start\nx,2025-01-01"), QStringLiteral("c")), CalendarCsvParseException);
  EXPECT_TRUE(CalendarCsv::parse(QStringLiteral("title,start,allDay"), QStringLiteral("c")).isEmpty());
  EXPECT_TRUE(CalendarCsv::parse(QStringLiteral("title,start,allDay\n"), QStringLiteral("c")).isEmpty());
  const auto rows = CalendarCsv::parse(QStringLiteral("start,title,recurrence\n"
                                                      "2025-01-05,短行\n"
                                                      ",no start\n"
                                                      "2025-01-06 08:00,,\n"
                                                      "2025-01-07 08:00,RRULE row,FREQ=WEEKLY;BYDAY=MO\n"),
                                       QStringLiteral("c"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].title, QStringLiteral("短行"));
  EXPECT_EQ(rows[0].end, rows[0].start);
  EXPECT_EQ(rows[1].recurrence->frequency(), FrequencyType::weekly);
}

// One stray quote once made every later row vanish without a word.
TEST(EventsCsv, AMalformedRowIsReportedAndSkippedAndTheRestImport) {
  struct Case {
    const char* name;
    QString csv;
    QStringList titles;
    QStringList problems;
  };
  const QString header = QStringLiteral("标题,开始时间,结束时间,全天,地点,描述,循环\r\n");
  const Case cases[] = {
      {"a stray quote in an unquoted cell",
       header + QStringLiteral("周会,2025-03-03 09:00,2025-03-03 10:00,否,5\"楼,,\r\n"
                               "复盘,2025-03-04 09:00,2025-03-04 10:00,否,,,\r\n"
                               "牙医,2025-03-05 14:00,2025-03-05 15:00,否,,,\r\n"),
       {"复盘", "牙医"},
       {"第 2 行：未加引号的单元格中有引号，已跳过"}},
      {"a quote never closed",
       header + QStringLiteral("复盘,2025-03-04 09:00,2025-03-04 10:00,否,,\"没有结尾,\r\n"
                               "牙医,2025-03-05 14:00,2025-03-05 15:00,否,,,\r\n"
                               "体检,2025-03-06 08:00,2025-03-06 09:00,否,,,\r\n"),
       {"牙医", "体检"},
       {"第 2 行：引号未闭合，已跳过"}},
      {"text after a closing quote",
       header + QStringLiteral("\"周会\"x,2025-03-03 09:00,,否,,,\n"
                               "牙医,2025-03-05 14:00,,否,,,\n"),
       {"牙医"},
       {"第 2 行：引号后有多余的内容，已跳过"}},
      {"well-formed quoting still reads (line breaks, commas, doubled quotes)",
       header + QStringLiteral("\"周会, 每周\",2025-03-03 09:00,,否,,\"第一行\r\n说\"\"好\"\"\",\r\n"
                               "牙医, 2025-03-05 14:00,,否, \"A座\" ,,\r\n"),
       {"周会, 每周", "牙医"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList problems;
    const QList<CalendarEvent> events = CalendarCsv::parse(c.csv, QStringLiteral("cat"), &problems);
    QStringList titles;
    for (const CalendarEvent& e : events) titles << e.title;
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(problems, c.problems);
  }
  const auto quoted = CalendarCsv::parse(
      header + QStringLiteral("\"周会, 每周\",2025-03-03 09:00,,否,,\"第一行\r\n说\"\"好\"\"\",\r\n"), QStringLiteral("cat"));
  ASSERT_EQ(quoted.size(), 1);
  EXPECT_EQ(quoted[0].description, QStringLiteral("第一行\r\n说\"好\""));
}
