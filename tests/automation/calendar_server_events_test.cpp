// The event methods of the automation server against a real store and events.db.

#include "automation/server_fixture.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_database.h"

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct ServerEvents : ServerFixture {
  ServerEvents() : ServerFixture(30000, /*serve=*/false) {}

  // The rows events.db holds now, by id.
  QHash<QString, Json> rows() {
    QHash<QString, Json> out;
    bool done = false;
    engine->get<EventDatabase>().selectAll([&](QList<Json> all, const QString&) {
      for (const Json& row : all) out.insert(QString::fromStdString(row.value("id", std::string())), row);
      done = true;
    });
    waitUntil([&] { return done; });
    return out;
  }
  QString create(Json params) {
    const Json reply = call("create_event", params);
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return QString::fromStdString(reply.value("event", Json::object()).value("id", std::string()));
  }
};

Json serverMeeting(const char* title = "周会") {
  return Json{{"title", title}, {"start", "2026-03-16T10:00:00"}, {"end", "2026-03-16T11:00:00"}};
}

TEST(CalendarServerEvents, CreateAnswersAfterTheRowIsWrittenWithTheStoredEvent) {
  ServerEvents f;
  Json params = serverMeeting();
  params["location"] = "3号会议室";
  params["reminder_desc"] = "提前15分钟";
  params["recurrence_desc"] = "每周一";
  const Json reply = f.call("create_event", params);
  ASSERT_EQ(reply.value("success", false), true) << reply.dump();
  const QString id = QString::fromStdString(reply["event"]["id"].get<std::string>());
  // The reply came after the write: the row is there already.
  const auto rows = f.rows();
  ASSERT_TRUE(rows.contains(id));
  EXPECT_EQ(rows[id]["title"], "周会");
  const EventPtr stored = f.store().storedEvent(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->categoryId, "default_category_none");
  ASSERT_TRUE(stored->reminders && stored->reminders->size() == 1);
  EXPECT_EQ((*stored->reminders)[0].trigger.offset, Duration(15LL * 60 * 1'000'000));
  ASSERT_TRUE(stored->recurrence);
  EXPECT_EQ(stored->recurrence->frequency(), FrequencyType::weekly);
}

TEST(CalendarServerEvents, CreateWithATakenIdIsRefusedAndReplacesNothing) {
  ServerEvents f;
  Json first = serverMeeting("原来的");
  first["id"] = "fixed-id";
  f.create(first);
  Json second = serverMeeting("覆盖");
  second["id"] = "fixed-id";
  const Json reply = f.call("create_event", second);
  EXPECT_EQ(reply.value("success", true), false);
  EXPECT_EQ(f.store().storedEvent("fixed-id")->title, "原来的");
  EXPECT_EQ(f.rows()["fixed-id"]["title"], "原来的");
}

TEST(CalendarServerEvents, TargetCalendarFailuresStoreNothing) {
  ServerEvents f;
  f.engine->get<CalendarAccountManager>().setAccounts(
      {CalendarAccount{"default_account", "本地", {CalendarCategory{"default_category_none", "default_account", "默认"}}},
       CalendarAccount{"sub", "订阅", {CalendarCategory{"ro", "sub", "节日订阅", true, false}}}});
  Json missing = serverMeeting();
  missing["calendar_id"] = "gone";
  EXPECT_EQ(f.call("create_event", missing),
            (Json{{"success", false}, {"error", "Bad state: 目标日历分类不存在：gone，请在设置中重新选择"}}));
  Json readOnly = serverMeeting();
  readOnly["calendar_id"] = "ro";
  EXPECT_EQ(f.call("create_event", readOnly)["error"], "Bad state: 目标日历分类没有写入权限：节日订阅");
  // A batch whose second element names the read-only calendar stores neither.
  const Json batch{{"events", Json::array({serverMeeting("一"), readOnly})}};
  EXPECT_EQ(f.call("batch_create_events", batch).value("success", true), false);
  EXPECT_EQ(f.store().eventCount(), 0);
  EXPECT_TRUE(f.rows().isEmpty());
  // The read-only calendar is not offered.
  const Json calendars = f.call("list_event_calendars", Json::array());
  ASSERT_EQ(calendars["calendars"].size(), 1u);
  EXPECT_EQ(calendars["calendars"][0], (Json{{"id", "default_category_none"}, {"name", "默认"}, {"account_name", "本地"}}));
}

TEST(CalendarServerEvents, ARepeatPhraseThatNamesNoRuleFailsTheRequestAndStoresNothing) {
  ServerEvents f;
  Json lunar = serverMeeting();
  lunar["recurrence_desc"] = "农历每年";
  const Json refused = f.call("create_event", lunar);
  EXPECT_EQ(refused.value("success", true), false);
  EXPECT_TRUE(QString::fromStdString(refused.value("error", std::string())).startsWith("无法识别的重复规则：农历每年")) << refused.dump();
  EXPECT_EQ(f.store().eventCount(), 0);
  EXPECT_TRUE(f.rows().isEmpty());

  const QString id = f.create(serverMeeting());
  const Json update{{"event_id", id.toStdString()}, {"title", "改了"}, {"recurrence_desc", "农历每年"}};
  EXPECT_EQ(f.call("update_event", update).value("success", true), false);
  EXPECT_EQ(f.store().storedEvent(id)->title, "周会");
  EXPECT_FALSE(f.store().storedEvent(id)->recurrence);
}

TEST(CalendarServerEvents, UpdateChangesOnlyTheGivenFields) {
  ServerEvents f;
  Json params = serverMeeting();
  params["description"] = "带电脑";
  const QString id = f.create(params);
  Json update{{"event_id", id.toStdString()}, {"title", "周会（改）"}, {"description", ""}};
  const Json reply = f.call("update_event", update);
  ASSERT_EQ(reply.value("success", false), true) << reply.dump();
  EXPECT_EQ(reply["event"]["title"], "周会（改）");
  EXPECT_EQ(reply["event"]["description"], "带电脑");
  EXPECT_EQ(f.rows()[id]["title"], "周会（改）");
  // A new start alone keeps the length; "allDay" must be a boolean.
  f.call("update_event", Json{{"event_id", id.toStdString()}, {"start", "2026-03-16T14:00:00"}});
  EXPECT_EQ(*f.store().storedEvent(id)->end, DateTime::local(2026, 3, 16, 15));
  EXPECT_EQ(f.call("update_event", Json{{"event_id", id.toStdString()}, {"allDay", 1}}).value("success", true), false);
  EXPECT_EQ(f.call("update_event", Json{{"event_id", "nope"}, {"title", "x"}}), (Json{{"error", "Event not found"}}));
}

TEST(CalendarServerEvents, UpdatingAnOccurrenceStoresANewEventExcludesTheDateAndAnswersTheOccurrence) {
  ServerEvents f;
  Json params = serverMeeting("站会");
  params["recurrence_desc"] = "每天";
  const QString master = f.create(params);
  const QString occurrence = master + "__2026-03-18";
  const Json reply = f.call("update_event", Json{{"event_id", occurrence.toStdString()}, {"title", "站会（线上）"}});
  ASSERT_EQ(reply.value("success", false), true) << reply.dump();
  // The answer is the occurrence as it was, under the id that was sent.
  EXPECT_EQ(reply["event"]["id"], occurrence.toStdString());
  EXPECT_EQ(reply["event"]["title"], "站会");
  QString single;
  for (const QString& id : f.rows().keys())
    if (id != master) single = id;
  ASSERT_FALSE(single.isEmpty());
  EXPECT_EQ(f.store().storedEvent(single)->title, QStringLiteral("站会（线上）"));
  const EventPtr stored = f.store().storedEvent(single);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->recurrence);
  EXPECT_EQ(*stored->start, DateTime::local(2026, 3, 18, 10));
  const auto& exDates = f.store().storedEvent(master)->exDates;
  ASSERT_TRUE(exDates && exDates->size() == 1);
  EXPECT_TRUE(exDates->first().isSameDate(DateTime::local(2026, 3, 18)));
  EXPECT_TRUE(f.rows().contains(single));
  EXPECT_EQ(f.call("update_event", Json{{"event_id", QString(single + "__2026-03-19").toStdString()}, {"title", "x"}})["error"],
            "Recurrence instance not found");
}

TEST(CalendarServerEvents, DeletingAnOccurrenceRemovesThatOccurrenceOnly) {
  ServerEvents f;
  Json params = serverMeeting("站会");
  params["recurrence_desc"] = "每天";
  const QString master = f.create(params);
  EXPECT_EQ(f.call("delete_event", Json{{"event_id", QString(master + "__2026-03-18").toStdString()}}), (Json{{"success", true}}));
  ASSERT_TRUE(f.store().storedEvent(master));
  EXPECT_TRUE(f.rows().contains(master));
  // Every occurrence, the first too, under its occurrence id.
  const Json week = f.call("list_events", Json{{"start", "2026-03-16"}, {"end", "2026-03-20"}});
  QStringList ids;
  for (const Json& e : week["events"]) ids << QString::fromStdString(e["id"].get<std::string>());
  EXPECT_EQ(ids.join(' ').toStdString(), QStringList({master + "__2026-03-16", master + "__2026-03-17",
                                                       master + "__2026-03-19", master + "__2026-03-20"})
                                              .join(' ')
                                              .toStdString());
  EXPECT_EQ(f.call("get_event", Json{{"event_id", week["events"][0]["id"]}})["event"]["title"], "站会");
  EXPECT_EQ(f.call("delete_event", Json{{"event_id", "nobody"}}), (Json{{"success", true}}));
  EXPECT_EQ(f.call("delete_event", Json{{"event_id", master.toStdString()}}), (Json{{"success", true}}));
  EXPECT_FALSE(f.rows().contains(master));
}

// A batch delete counts the ids it is given, not the events that existed.
TEST(CalendarServerEvents, BatchesCountWhatTheyStoreAndTheIdsTheyAreGiven) {
  ServerEvents f;
  const Json created = f.call("batch_create_events", Json{{"events", Json::array({serverMeeting("一"), serverMeeting("二"), serverMeeting("三")})}});
  EXPECT_EQ(created, (Json{{"success", true}, {"count", 3}}));
  ASSERT_EQ(f.rows().size(), 3);
  QStringList ids = f.rows().keys();
  const Json deleted = f.call("batch_delete_events", Json{{"event_ids", Json::array({ids[0].toStdString(), "missing",
                                                                                     ids[0].toStdString()})}});
  EXPECT_EQ(deleted, (Json{{"success", true}, {"deleted", 3}}));
  EXPECT_EQ(f.rows().size(), 2);
  EXPECT_EQ(f.call("batch_delete_events", Json{{"event_ids", "x"}}).value("success", true), false);
}

TEST(CalendarServerEvents, ListingARangeIgnoresTheViewsSearchAndVisibility) {
  ServerEvents f;
  Json birthday{{"title", "外婆"},
                {"start", "2026-03-12"},
                {"end", "2026-03-12"},
                {"allDay", true},
                {"specialData", Json{{"type", 2}, {"isLunar", true}, {"lunarMonth", 1}, {"lunarDay", 24}, {"originYear", 1940}}}};
  const QString birthdayId = f.create(birthday);
  Json reminders = serverMeeting("复盘");
  reminders["reminders"] = Json::array({Json{{"trigger", Json{{"type", 0}, {"offset", 600000000}}}, {"action", 0}},
                                        Json{{"trigger", Json{{"type", 0}, {"offset", 3600000000LL}}}, {"action", 0}}});
  f.create(reminders);
  f.store().setSearchKeyword("不存在的词");
  const Json listed = f.call("list_events", Json{{"start", "2026-03-01"}, {"end", "2026-03-31"}});
  ASSERT_EQ(listed["events"].size(), 2u) << listed.dump();
  const Json& first = listed["events"][0];
  EXPECT_EQ(first["id"], birthdayId.toStdString());
  EXPECT_EQ(first["special_type"], "birthday");
  EXPECT_EQ(first["origin_year"], 1940);
  EXPECT_EQ(first["is_lunar"], true);
  EXPECT_EQ(first["allDay"], true);
  const Json& second = listed["events"][1];
  EXPECT_EQ(second["start"], "2026-03-16T10:00:00.000");
  EXPECT_NE(second.value("reminder_desc", std::string()).find("，"), std::string::npos) << second.dump();
  EXPECT_FALSE(second.contains("special_type"));
  // Without both bounds: every stored event once.
  EXPECT_EQ(f.call("list_events", Json{{"start", "2026-03-01"}})["events"].size(), 2u);
  EXPECT_EQ(f.call("list_events", Json{{"start", 5}}).value("success", true), false);
}

TEST(CalendarServerEvents, IsoDatePadsYearsMonthsAndDays) {
  EXPECT_EQ(Automation::isoDate(987, 3, 4), "0987-03-04");
  EXPECT_EQ(Automation::isoDate(2026, 12, 31), "2026-12-31");
  EXPECT_EQ(Automation::isoDate(-44, 3, 15), "-0044-03-15");
}

}  // namespace
