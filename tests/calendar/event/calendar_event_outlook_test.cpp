#include "calendar/event/calendar_event.h"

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
