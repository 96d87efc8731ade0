#include "home_widgets/info_summary_widget_data.h"

#include "calendar/calendar_manager.h"
#include "home_widgets/widget_hash.h"
#include "support/text.h"
#include "widget_golden.h"
#include "support/local_times.h"

#include <gtest/gtest.h>

namespace info_summary_test {

using test_times::at;

Event item(const QString& title, const DateTime& start, const std::function<void(Event&)>& more = {}) {
  Event e;
  e.id = title;
  e.title = title;
  e.start = start;
  if (more) more(e);
  return e;
}

QStringList titlesOf(const QList<WidgetSummaryEventInfo>& entries) {
  QStringList out;
  for (const auto& e : entries) out.append(e.title);
  return out;
}

const DateTime kNow = at(2025, 3, 15, 8, 30);

TEST(InfoSummaryWidgetData, SummaryEntries) {
  struct Case {
    const char* why;
    QList<Event> items;
    QStringList titles;
  };
  const auto todo = [](bool completed) {
    return [completed](Event& e) {
      e.eventType = EventType::todo;
      e.isCompleted = completed;
    };
  };
  const auto category = [](const char* id) { return [id](Event& e) { e.categoryId = QString::fromUtf8(id); }; };
  const Case cases[] = {
      {"an open to-do due yesterday is visible but not summarised", {item(q("昨日待办"), at(2025, 3, 14, 9), todo(false))},
       {}},
      {"a completed to-do is left out", {item(q("已完成"), at(2025, 3, 15, 9), todo(true))}, {}},
      {"the same title twice on a day is one entry, on two days two",
       {item(q("晨会"), at(2025, 3, 15, 9)), item(q(" 晨会 "), at(2025, 3, 15, 11)), item(q("晨会"), at(2025, 3, 16, 9))},
       {q("晨会"), q("晨会")}},
      {"white-space titles are left out", {item(q("  "), at(2025, 3, 15, 9))}, {}},
      {"countdowns, holidays, solar terms, records and notes never; birthdays do",
       {item(q("倒数"), at(2025, 3, 15), [](Event& e) { e.specialData = SpecialEventData(SpecialEventType::countdown); }),
        item(q("节日"), at(2025, 3, 15), category("default_category_holiday")),
        item(q("节气"), at(2025, 3, 15), category("default_category_solar_term")),
        item(q("倒数日"), at(2025, 3, 15), category("default_category_countdown")),
        item(q("记录"), at(2025, 3, 15), category("default_category_record")),
        item(q("笔记"), at(2025, 3, 15), category("default_category_note")),
        item(q("小明12岁生日"), at(2025, 3, 16), [](Event& e) { e.specialData = SpecialEventData(SpecialEventType::birthday); })},
       {q("小明12岁生日")}},
      {"by start, then by title", {item("b", at(2025, 3, 16, 9)), item("a", at(2025, 3, 16, 9)), item("c", at(2025, 3, 15, 23))},
       {"c", "a", "b"}},
      {"nothing from the 60th day on", {item("far", at(2025, 5, 14, 9)), item("last", at(2025, 5, 13, 23))}, {"last"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(titlesOf(buildInfoSummaryEvents(c.items, kNow)), c.titles);
  }

  QList<Event> many;
  for (int i = 0; i < 25; ++i) many.append(item(QString("e%1").arg(i, 2, 10, QChar('0')), at(2025, 3, 16 + i, 9)));
  std::reverse(many.begin(), many.end());
  const auto twenty = buildInfoSummaryEvents(many, kNow);
  ASSERT_EQ(twenty.size(), 20);
  EXPECT_EQ(twenty.first().title, "e00");
  EXPECT_EQ(twenty.last().title, "e19");
}

TEST(InfoSummaryWidgetData, PreviewLine) {
  struct Case {
    const char* why;
    QList<Event> items;
    const char* line;
  };
  const Case cases[] = {
      {"two days, the third left out",
       {item(q("晨会"), at(2025, 3, 15, 9)), item(q("体检"), at(2025, 3, 15, 14)), item(q("交报告"), at(2025, 3, 16, 10)),
        item(q("出差"), at(2025, 3, 17, 10))},
       "今天：晨会、体检  明天：交报告"},
      {"three days ahead first", {item(q("旅行"), at(2025, 3, 18, 9)), item(q("复诊"), at(2025, 3, 20, 9))},
       "3天后：旅行  5天后：复诊"},
      {"the day after tomorrow", {item(q("聚餐"), at(2025, 3, 17, 18))}, "后天：聚餐"},
      {"nothing coming", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const WidgetKeyValues keys = buildInfoSummaryWidgetData(c.items, kNow);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0].key, "infoSummaryEvents");
    EXPECT_EQ(keys[1].key, "infoSummaryText");
    EXPECT_EQ(keys[2].key, "todayEventsText");
    EXPECT_EQ(keys[1].value, c.line);
    EXPECT_EQ(keys[2].value, c.line);
  }
}

TEST(InfoSummaryWidgetData, UpcomingDays) {
  const QList<Event> items = {
      item("1024", at(2025, 3, 15, 9), [](Event& e) { e.end = at(2025, 3, 15, 10, 30); }),
      item("abc", at(2025, 3, 16, 0), [](Event& e) {
        e.fullDay = true;
        e.color = 0xFF112233;
        e.eventType = EventType::todo;
      }),
      item("done", at(2025, 3, 16, 9), [](Event& e) {
        e.eventType = EventType::todo;
        e.isCompleted = true;
      }),
      item("  ", at(2025, 3, 16, 9)),
      item("yesterday", at(2025, 3, 14, 9), [](Event& e) { e.end = at(2025, 3, 16, 9); }),
      item("trip", at(2025, 3, 17), [](Event& e) {
        e.fullDay = true;
        e.end = at(2025, 3, 20);
      }),
  };
  const WidgetKeyValues keys = buildUpcomingEventsWidgetData(items, kNow, 14);
  ASSERT_EQ(keys.size(), 16);  // today and the next 15 days
  EXPECT_EQ(keys.first().key, "20250315-eventInfo");
  EXPECT_EQ(keys.last().key, "20250330-eventInfo");
  const Json today = *json::parse(keys[0].value.get<std::string>());
  ASSERT_EQ(today.size(), 1u);
  EXPECT_EQ(today[0]["eventId"], 1024);
  EXPECT_EQ(today[0]["color"], 4283076834u);
  EXPECT_EQ(today[0]["endHour"], 10);
  EXPECT_EQ(today[0]["endMin"], 30);
  const Json tomorrow = *json::parse(keys[1].value.get<std::string>());
  ASSERT_EQ(tomorrow.size(), 1u);
  EXPECT_EQ(tomorrow[0]["eventId"], widgetHash("abc"));
  EXPECT_EQ(tomorrow[0]["eventType"], 3);
  // An item without an end repeats its start.
  EXPECT_EQ(tomorrow[0]["endDay"], 16);
  EXPECT_EQ(tomorrow[0]["endHour"], 0);
  // A multi-day item stands under its first day only.
  EXPECT_EQ(keys[2].value.get<std::string>().find("trip") != std::string::npos, true);
  EXPECT_EQ(keys[3].value, "[]");
  Json golden = Json::object();
  golden["today"] = today;
  golden["tomorrow"] = tomorrow;
  golden["summary"] = *json::parse(buildInfoSummaryWidgetData(items, kNow)[0].value.get<std::string>());
  expectWidgetGolden(golden, "info_summary_and_upcoming.json");

  EXPECT_EQ(buildUpcomingEventsWidgetData({}, kNow, 1).size(), 3);
  EXPECT_EQ(buildUpcomingEventsWidgetData({}, kNow, 99).size(), 32);
}

// The keys of the coming days are consecutive calendar days, also when the
// update runs late in the evening before a clock change (under America/New_York
// now + 24 hours would skip a day in spring and repeat one in autumn).
TEST(InfoSummaryWidgetData, UpcomingKeysAcrossClockChanges) {
  for (const DateTime& now : {at(2025, 3, 8, 23, 30), at(2025, 3, 9, 0, 30), at(2025, 11, 1, 23, 30),
                              at(2025, 11, 2, 0, 30), at(2025, 3, 26, 23, 30)}) {
    const WidgetKeyValues keys = buildUpcomingEventsWidgetData({}, now, 14);
    ASSERT_EQ(keys.size(), 16);
    DateTime expected = DateTime::local(now.year(), now.month(), now.day());
    for (const WidgetKeyValue& kv : keys) {
      EXPECT_EQ(kv.key, CalendarManager::formatDate(expected.year(), expected.month(), expected.day()) + "-eventInfo");
      expected = expected.addDays(1);
    }
  }
  // The day distance of the preview counts calendar days across the change.
  EXPECT_EQ(buildInfoSummaryPreviewText(QList<WidgetSummaryEventInfo>{{q("会"), 2025, 3, 10}}, at(2025, 3, 8, 23, 30)), "后天：会");
  EXPECT_EQ(buildInfoSummaryPreviewText(QList<WidgetSummaryEventInfo>{{q("会"), 2025, 11, 3}}, at(2025, 11, 1, 0, 30)), "后天：会");
}

}  // namespace info_summary_test
