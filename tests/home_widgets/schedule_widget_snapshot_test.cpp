#include "home_widgets/schedule_widget_snapshot.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "days_matter/special_day_fixture.h"
#include "settings/settings_manager.h"
#include "support/text.h"
#include "todo/todo_list_model.h"

#include <QRandomGenerator>

#include <algorithm>

#include <gtest/gtest.h>

namespace schedule_snapshot_test {

Event displayItem(const QString& id, const DateTime& start, std::optional<DateTime> end = std::nullopt,
                  EventType type = EventType::event) {
  Event e;
  e.id = id;
  e.title = id;
  e.start = start;
  e.end = end;
  e.eventType = type;
  return e;
}

std::shared_ptr<TodoItem> todo(const QString& id, TodoPriority priority, std::optional<DateTime> start,
                               bool allDay = false, const std::function<void(TodoItemFields&)>& more = {}) {
  TodoItemFields f;
  f.id = id;
  f.title = id;
  f.priority = priority;
  f.start = start;
  f.end = start;
  f.allDay = allDay;
  if (more) more(f);
  return std::make_shared<TodoItem>(std::move(f));
}

QStringList identities(const QList<Json>& rows) {
  QStringList out;
  for (const Json& r : rows) out.append(json::getString(r, "identity"));
  return out;
}

TEST(ScheduleWidgetSnapshot, IdentityOfAnId) {
  EXPECT_EQ(scheduleWidgetIdentity("abc__2025-03-07"), "abc");
  EXPECT_EQ(scheduleWidgetIdentity("abc"), "abc");
  EXPECT_EQ(scheduleWidgetIdentity("a__b__c"), "a");
  EXPECT_EQ(scheduleWidgetIdentity("abc__milestone_100"), "abc__milestone_100");
}

TEST(ScheduleWidgetSnapshot, RecordOfADisplayItem) {
  const DateTime start = DateTime::local(2025, 3, 7, 9, 30);
  struct Case {
    const char* why;
    Event item;
    const char* kind;
    const char* identity;
    const char* link;
  };
  Event todoOccurrence = displayItem("abc__2025-03-07", start, std::nullopt, EventType::todo);
  Event anniversary = displayItem("ann", start);
  anniversary.specialData = SpecialEventData(SpecialEventType::anniversary);
  Event noneSpecial = displayItem("plain", start);
  noneSpecial.specialData = SpecialEventData(SpecialEventType::none);
  const Case cases[] = {
      {"an occurrence of an event keeps its full id in the link", displayItem("abc__2025-03-07", start), "event", "abc",
       "tavurion://message?type=event&id=abc__2025-03-07&year=2025&month=3&day=7&homeWidget"},
      {"a to-do occurrence links to its series", todoOccurrence, "todo", "abc",
       "tavurion://message?type=todo&id=abc&year=2025&month=3&day=7&homeWidget"},
      {"a lesson opens the timetable", displayItem("course_occurrence:l1:2025-03-07", start), "event",
       "course_occurrence:l1:2025-03-07",
       "tavurion://message?type=course&id=course_occurrence%3Al1%3A2025-03-07&year=2025&month=3&day=7&homeWidget"},
      {"an anniversary is a remember link", anniversary, "anniversary", "ann",
       "tavurion://message?type=remember&id=ann&year=2025&month=3&day=7&homeWidget"},
      {"special data of type none is an event", noneSpecial, "event", "plain",
       "tavurion://message?type=event&id=plain&year=2025&month=3&day=7&homeWidget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ScheduleWidgetEvent r = scheduleWidgetEventOf(c.item);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.identity, c.identity);
    EXPECT_EQ(r.url, c.link);
    EXPECT_EQ(r.key, c.item.id + "@2025-03-07T09:30:00.000");
    EXPECT_EQ(r.end, start);  // no end: the start
    EXPECT_EQ(r.color, 4281047280u);  // no colour: the default blue
  }
  Event coloured = displayItem("c", DateTime::local(2025, 3, 7, 9, 30, 0, 0, 250), DateTime::local(2025, 3, 7, 11));
  coloured.color = 0xFF112233;
  const ScheduleWidgetEvent r = scheduleWidgetEventOf(coloured);
  EXPECT_EQ(r.color, 0xFF112233u);
  EXPECT_EQ(r.key, "c@2025-03-07T09:30:00.000250");
  EXPECT_EQ(r.end, DateTime::local(2025, 3, 7, 11));
}

TEST(ScheduleWidgetSnapshot, DayInformation) {
  const auto facts = [](int month, int day, const std::function<void(WidgetDayFacts&)>& more = {}) {
    WidgetDayFacts f;
    f.lunarMonth = month;
    f.lunarDay = day;
    if (more) more(f);
    return f;
  };
  struct Case {
    const char* why;
    WidgetDayFacts facts;
    Json expected;
  };
  const Case cases[] = {
      {"first day of a leap month", facts(-4, 1),
       Json{{"lunar", "闰四月"}, {"lunarFull", "闰四月初一"}, {"label", ""}, {"labels", Json::array()}, {"work", ""}}},
      {"first day of the first month", facts(1, 1),
       Json{{"lunar", "正月"}, {"lunarFull", "正月初一"}, {"label", ""}, {"labels", Json::array()}, {"work", ""}}},
      {"the 30th", facts(11, 30),
       Json{{"lunar", "三十"}, {"lunarFull", "冬月三十"}, {"label", ""}, {"labels", Json::array()}, {"work", ""}}},
      {"holiday before the lunar festival, repeats and blanks dropped",
       facts(1, 1,
             [](WidgetDayFacts& f) {
               f.holidayName = q("春节");
               f.lunarFestivals = {q("春节"), q("  ")};
               f.solarFestivals = {q("情人节")};
               f.solarTerm = q("立春");
               f.workState = q("休");
             }),
       Json{{"lunar", "正月"},
            {"lunarFull", "正月初一"},
            {"label", "春节"},
            {"labels", Json::array({"春节", "情人节", "立春"})},
            {"work", "休"}}},
      {"a label with a space gives only its first part", facts(2, 3, [](WidgetDayFacts& f) {
         f.solarFestivals = {q("国际 妇女节")};
         f.weekendRest = q("休");
       }),
       Json{{"lunar", "初三"}, {"lunarFull", "二月初三"}, {"label", "国际"}, {"labels", Json::array({"国际 妇女节"})},
            {"work", "休"}}},
      {"an adjusted working day wins over the weekend rest", facts(2, 4, [](WidgetDayFacts& f) {
         f.workState = q("班");
         f.weekendRest = q("休");
       }),
       Json{{"lunar", "初四"}, {"lunarFull", "二月初四"}, {"label", ""}, {"labels", Json::array()}, {"work", "班"}}},
      {"no lunar answer", WidgetDayFacts{},
       Json{{"lunar", ""}, {"lunarFull", ""}, {"label", ""}, {"labels", Json::array()}, {"work", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scheduleWidgetDayInfo(c.facts), c.expected);
  }
}

TEST(ScheduleWidgetSnapshot, DayInformationFromTheCalendar) {
  SpecialDayFixture f;
  const WidgetDayFactsLookup days = widgetDayFactsLookup(*f.engine);
  // 2023 has a leap second month; 22 March 2023 is its first day.
  EXPECT_EQ(scheduleWidgetDayInfo(days(2023, 3, 22))["lunar"], "闰二月");
  const Json newYear = scheduleWidgetDayInfo(days(2025, 1, 29));
  EXPECT_EQ(newYear["lunar"], "正月");
  EXPECT_EQ(newYear["lunarFull"], "正月初一");
  EXPECT_EQ(newYear["labels"][0], "春节");
  // 3 February 2025 is 立春.
  EXPECT_EQ(scheduleWidgetDayInfo(days(2025, 2, 3))["label"], "立春");
}

TEST(ScheduleWidgetSnapshot, ToDoRows) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15, 10);
  const DateTime now = DateTime::local(2025, 3, 15, 10);
  auto done = todo("done", TodoPriority::high, DateTime::local(2025, 3, 16, 9), false,
                   [](TodoItemFields& t) { t.isCompleted = true; });
  auto deleted = todo("deleted", TodoPriority::high, std::nullopt, false,
                      [](TodoItemFields& t) { t.deletedAt = DateTime::utc(2025, 3, 1); });
  auto series = todo("series", TodoPriority::high, DateTime::local(2025, 3, 1, 8), false,
                     [](TodoItemFields& t) { t.recurrence = EventRecurrence(FrequencyType::daily); });
  auto seriesDone = todo("seriesDone", TodoPriority::high, DateTime::local(2025, 3, 1, 8), false,
                         [](TodoItemFields& t) { t.recurrence = EventRecurrence(FrequencyType::daily); });
  seriesDone->cachedNextOccurrence.reset();  // every occurrence done
  const QList<std::shared_ptr<TodoItem>> todos = {
      todo("undated", TodoPriority::medium, std::nullopt),
      todo("later", TodoPriority::medium, DateTime::local(2025, 3, 20, 8, 5)),
      todo("starredLater", TodoPriority::medium, DateTime::local(2025, 4, 20), true,
           [](TodoItemFields& t) { t.star = true; }),
      todo("allDay", TodoPriority::low, DateTime::local(2025, 3, 17), true),
      done, deleted, series, seriesDone};
  const QList<Json> rows = scheduleWidgetTodoRows(*f.engine, todos, now);
  EXPECT_EQ(identities(rows), (QStringList{"series", "starredLater", "later", "undated", "allDay"}));
  EXPECT_EQ(rows[2], (Json{{"identity", "later"},
                           {"title", "later"},
                           {"priority", 2},
                           {"color", 0xFF2196F3u},
                           {"star", false},
                           {"date", "20250320"},
                           {"time", "08:05"},
                           {"kind", "todo"},
                           {"completed", false},
                           {"url", "tavurion://message?type=todo&id=later&year=2025&month=3&day=20&homeWidget"}}));
  // Undated: no date and no time, linked at today.
  EXPECT_EQ(rows[3]["date"], "");
  EXPECT_EQ(rows[3]["time"], "");
  EXPECT_EQ(rows[3]["url"], "tavurion://message?type=todo&id=undated&year=2025&month=3&day=15&homeWidget");
  EXPECT_EQ(rows[4]["date"], "20250317");
  EXPECT_EQ(rows[4]["time"], "");
  EXPECT_EQ(rows[4]["color"], 0xFF03A9F4u);
}

// The widgets are handed the open to-dos in the store's order, not the list's
// (sorting tens of thousands held the loop): the rows must not follow the
// order they come in. Many share their priority, star and schedule, which
// the list's own date order then decides, with the manual order or without.
TEST(ScheduleWidgetSnapshot, ToDoRowsDoNotFollowTheOrderTheToDosComeIn) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15, 10);
  const DateTime now = DateTime::local(2025, 3, 15, 10);
  QRandomGenerator rng(175);
  QList<std::shared_ptr<TodoItem>> todos;
  for (int i = 0; i < 60; ++i) {
    const int day = int(rng.bounded(4));
    const std::optional<DateTime> start =
        day == 0 ? std::nullopt : std::optional<DateTime>(DateTime::local(2025, 3, 14 + day, 9));
    todos << todo(QStringLiteral("t%1").arg(i), TodoPriority(rng.bounded(2)), start, false, [&](TodoItemFields& t) {
      t.star = rng.bounded(3) == 0;
      t.order = int(rng.bounded(5));
      t.createdAt = DateTime::utc(2025, 1, 1).addSeconds(int(rng.bounded(6)));
    });
  }
  for (const bool customSort : {false, true}) {
    SCOPED_TRACE(customSort ? "the manual order on" : "the manual order off");
    f.engine->get<SettingsManager>().set(Setting::todoCustomSortEnabled, customSort);
    QList<std::shared_ptr<TodoItem>> listOrder = todos;
    TodoListModel::sortForGroupType(*f.engine, listOrder, TodoGroupType::date, customSort);
    const QStringList expected = identities(scheduleWidgetTodoRows(*f.engine, listOrder, now));
    ASSERT_GE(expected.size(), 8);
    QList<std::shared_ptr<TodoItem>> reversed = listOrder;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(identities(scheduleWidgetTodoRows(*f.engine, reversed, now)), expected);
    for (int seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(seed);
      QList<std::shared_ptr<TodoItem>> shuffled = todos;
      QRandomGenerator shuffle{quint32(seed)};
      for (qsizetype i = shuffled.size() - 1; i > 0; --i) shuffled.swapItemsAt(i, qsizetype(shuffle.bounded(int(i + 1))));
      EXPECT_EQ(identities(scheduleWidgetTodoRows(*f.engine, shuffled, now)), expected);
    }
  }
}

TEST(ScheduleWidgetSnapshot, SpecialDayRows) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15);
  const DateTime now = DateTime::local(2025, 3, 15, 12);
  AnniversarySettings milestones;
  milestones.annual = false;
  milestones.enabled = true;
  milestones.nodes = {{100, q("百天")}, {1, q("第一天")}};
  const QList<CalendarEvent> events = {
      birthday(q("小明"), d(2013, 4, 2), 2013),
      specialDay(SpecialEventType::anniversary, q("相识"), d(2025, 3, 1),
                 [&](SpecialEventData& s) {
                   s.originYear = 2025;
                   s.anniversary = milestones.toJson();
                 }),
      specialDay(SpecialEventType::countdown, q("考试"), d(2025, 6, 7)),
      specialDay(SpecialEventType::countdown, q("已过"), d(2025, 3, 1)),
      birthday(q("已删"), d(2000, 5, 1), 2000, false, 0, 0),
  };
  QList<CalendarEvent> withDeleted = events;
  withDeleted.last().setDeletedAt(DateTime::utc(2025, 3, 2));
  const QList<Json> rows = scheduleWidgetSpecialDayRows(f.cal(), withDeleted, now);
  ASSERT_EQ(rows.size(), 4);
  // A birthday: its next date and the one after; titles for the year of each row.
  EXPECT_EQ(rows[0]["date"], "20250402");
  EXPECT_EQ(rows[0]["title"], "小明12岁生日");
  EXPECT_EQ(rows[0]["kind"], "birthday");
  EXPECT_EQ(rows[0]["url"], json::toStd(QStringLiteral("tavurion://message?type=birthday&id=") + events[0].id +
                                        "&year=2025&month=4&day=2&homeWidget"));
  EXPECT_EQ(rows[1]["date"], "20260402");
  EXPECT_EQ(rows[1]["title"], "小明13岁生日");
  // A non-yearly anniversary: only its milestones from today on (day 100, not day 1).
  EXPECT_EQ(rows[2]["kind"], "anniversary");
  EXPECT_EQ(rows[2]["title"], "相识 · 百天（满100天）");
  EXPECT_EQ(rows[2]["date"], "20250609");
  EXPECT_TRUE(json::getString(rows[2], "identity").contains("__milestone_"));
  EXPECT_TRUE(json::getString(rows[2], "url").startsWith("tavurion://message?type=remember&id="));
  // A coming countdown; the passed one gives no row.
  EXPECT_EQ(rows[3]["kind"], "countdown");
  EXPECT_EQ(rows[3]["date"], "20250607");
  EXPECT_EQ(rows[3]["title"], "考试");
}

TEST(ScheduleWidgetSnapshot, DocumentOfTheEngine) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15, 10);
  const DateTime now = DateTime::local(2025, 3, 15, 10);
  QList<std::shared_ptr<CalendarItem>> stored;
  const auto loader = [&](const DateTime& from, const DateTime& to) {
    // The window from 25 January to the last instant of 7 May.
    EXPECT_EQ(from, DateTime::local(2025, 1, 25));
    EXPECT_EQ(to, DateTime::local(2025, 5, 8).addMicros(-1));
    return stored;
  };
  CalendarEventFields e;
  e.id = "meet";
  e.title = q("晨会");
  e.start = DateTime::local(2025, 3, 15, 9);
  e.end = DateTime::local(2025, 3, 15, 9, 30);
  stored.append(std::make_shared<CalendarEvent>(std::move(e)));
  const Json doc = createScheduleWidgetSnapshot(*f.engine, loader, now, {}, {});
  ASSERT_EQ(doc["events"].size(), 1u);
  EXPECT_TRUE(doc["events"].contains("meet@2025-03-15T09:00:00.000"));
  EXPECT_EQ(doc["days"]["20250315"]["events"], Json::array({"meet@2025-03-15T09:00:00.000"}));
  EXPECT_EQ(doc["days"]["20250129"]["lunar"], "正月");
  EXPECT_EQ(doc["start"], "20250125");
  EXPECT_EQ(doc["end"], "20250507");
}

}  // namespace schedule_snapshot_test
