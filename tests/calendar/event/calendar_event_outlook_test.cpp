#include "calendar/event/calendar_event.h"
#include "ics/ics_parser.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct GraphCase {
  std::string name;
  Json event;
  Json graph;
};

std::vector<GraphCase> loadCases() {
  QFile file(QStringLiteral(TEST_DATA_DIR "/outlook/graph_bodies.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto cases = json::parse(file.readAll());
  std::vector<GraphCase> out;
  if (!cases || !cases->is_array()) return out;
  for (const Json& c : *cases) out.push_back({c["name"].get<std::string>(), c["event"], c["graph"]});
  return out;
}

class GraphBody : public testing::TestWithParam<GraphCase> {};

}  // namespace

TEST(GraphBodyFixtures, AreReadable) { EXPECT_GE(loadCases().size(), 15u); }

// The whole body, key order included, against the expected Graph JSON.
TEST_P(GraphBody, MatchesExpectedJson) {
  const GraphCase& c = GetParam();
  const CalendarEvent event = CalendarEvent::fromJson(c.event);
  const Json body = CalendarEvent::calendarEvent2Outlook(event, QStringLiteral("Asia/Shanghai"), DateTime::local(2025, 7, 1, 15, 20));
  EXPECT_EQ(body.dump(2), c.graph.dump(2)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GraphBody, testing::ValuesIn(loadCases()),
                         [](const testing::TestParamInfo<GraphCase>& info) { return "case" + std::to_string(info.index); });

TEST(GraphBody, AllDayEndCrossingDaylightSavingStaysOnTheNextDate) {
  // 30 March 2025 is 23 hours long in Berlin; the end is the next date, not
  // 24 hours of clock later.
  CalendarEventFields f;
  f.title = QStringLiteral("Umstellung");
  f.allDay = true;
  f.start = DateTime::local(2025, 3, 30);
  f.startTimezone = QStringLiteral("Europe/Berlin");
  const Json body = CalendarEvent::calendarEvent2Outlook(CalendarEvent(f), QStringLiteral("UTC"), DateTime::local(2025, 1, 1));
  EXPECT_EQ(body["end"]["dateTime"], "2025-03-31T00:00:00");
  EXPECT_EQ(body["end"]["timeZone"], "Europe/Berlin");
}

TEST(GraphBody, ToDoItemsConvertToo) {
  // Any calendar item converts; an empty reminder list reads as none.
  CalendarEventFields f;
  f.title = QStringLiteral("x");
  f.start = DateTime::local(2025, 1, 2, 3, 4, 5, 600);
  f.reminders = QList<EventReminder>{};
  const CalendarItem& item = CalendarEvent(f);
  const Json body = CalendarEvent::calendarEvent2Outlook(item, QStringLiteral("Asia/Shanghai"), DateTime::local(2025, 1, 1));
  EXPECT_EQ(body["start"]["dateTime"], "2025-01-02T03:04:05");  // no fraction
  EXPECT_EQ(body["isReminderOn"], false);
  EXPECT_FALSE(body.contains("recurrence"));
}

namespace {

// The master of a one-series calendar file in a peer's words.
CalendarEvent importedSeries(const char* lines) {
  const QString text = QStringLiteral(
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:s@test\r\n"
                           "DTSTAMP:20250101T000000Z\r\nSUMMARY:Series\r\n") +
                       QString::fromLatin1(lines).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) +
                       QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
  for (const CalendarEvent& e : IcsParser::parse(text))
    if (e.recurrenceId().isEmpty()) return e;
  return CalendarEvent(CalendarEventFields{});
}

}  // namespace

// Imported rules kept as text: the Graph pattern that holds them exactly, or
// a reason not to send them, never a series with other occurrences.
TEST(GraphBody, KeptRulesGoOutExactlyOrNotAtAll) {
  struct Case {
    const char* name;
    const char* lines;
    const char* pattern;  // the pattern sent when Outlook can hold the rule
    const char* problem;  // the start of the reason when it cannot
  } cases[] = {
      {"last weekday (Exchange)",
       "DTSTART;TZID=Asia/Shanghai:20250131T090000\nDTEND;TZID=Asia/Shanghai:20250131T100000\n"
       "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;UNTIL=20251231T010000Z\n",
       R"({"interval":1,"type":"relativeMonthly","index":"last","daysOfWeek":["monday","tuesday","wednesday","thursday","friday"]})",
       nullptr},
      {"Mother's Day (Google)",
       "DTSTART;VALUE=DATE:20250511\nDTEND;VALUE=DATE:20250512\nRRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=2SU\n",
       R"({"interval":1,"type":"relativeYearly","month":5,"index":"second","daysOfWeek":["sunday"]})", nullptr},
      {"first weekend day every second month",
       "DTSTART:20250301T080000Z\nRRULE:FREQ=MONTHLY;INTERVAL=2;BYSETPOS=1;BYDAY=SA,SU;COUNT=6\n",
       R"({"interval":2,"type":"relativeMonthly","index":"first","daysOfWeek":["saturday","sunday"]})", nullptr},
      {"first and third Monday", "DTSTART:20250106T020000Z\nRRULE:FREQ=MONTHLY;BYDAY=1MO,3MO\n", nullptr,
       "Outlook 无法表示此重复规则: RRULE:FREQ=MONTHLY;BYDAY=1MO,3MO"},
      {"a start off the pattern",
       "DTSTART;TZID=Asia/Shanghai:20250129T090000\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\n", nullptr,
       "Outlook 无法表示此重复规则: "},
      {"weekly with extra dates (Apple)",
       "DTSTART;TZID=Asia/Shanghai:20250106T090000\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=4\n"
       "RDATE;TZID=Asia/Shanghai:20250109T090000,20250116T090000\n",
       nullptr, "Outlook 无法保存重复规则中单列的日期: RDATE;TZID=Asia/Shanghai:20250109T090000,20250116T090000"},
      {"listed dates alone (holiday feed)",
       "DTSTART;VALUE=DATE:20250101\nRDATE;VALUE=DATE:20250501,20251001\n", nullptr,
       "Outlook 无法保存重复规则中单列的日期: "},
      {"extra dates all before the start", "DTSTART:20250301T080000Z\nRRULE:FREQ=MONTHLY;BYDAY=1SA,3SU\nRDATE:20240101T080000Z\n",
       nullptr, "Outlook 无法表示此重复规则: RRULE:FREQ=MONTHLY;BYDAY=1SA,3SU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CalendarEvent e = importedSeries(c.lines);
    ASSERT_TRUE(e.recurrence);
    ASSERT_TRUE(e.recurrence->expandsIcsRuleText());
    const auto problem = CalendarEvent::outlookRecurrenceProblem(e);
    if (c.problem) {
      ASSERT_TRUE(problem);
      EXPECT_TRUE(problem->startsWith(QString::fromUtf8(c.problem))) << problem->toStdString();
      continue;
    }
    EXPECT_FALSE(problem) << problem.value_or(QString()).toStdString();
    const Json body = CalendarEvent::calendarEvent2Outlook(e, QStringLiteral("Asia/Shanghai"), DateTime::local(2025, 1, 1));
    EXPECT_EQ(body["recurrence"]["pattern"].dump(), json::parse(QByteArray(c.pattern))->dump());
  }
  // Rules the model holds itself need no check.
  CalendarEventFields f;
  f.title = QStringLiteral("weekly");
  f.start = DateTime::local(2025, 1, 6, 9);
  f.recurrence = EventRecurrence(FrequencyType::weekly);
  EXPECT_FALSE(CalendarEvent::outlookRecurrenceProblem(CalendarEvent(f)));
}
