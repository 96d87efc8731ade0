// Times a client sends over the socket land at the instant they mean: a text
// with an offset or "Z" is that instant, kept as the wall clock of the app's zone
// (or of the item's own zone); a text without one is the wall clock as given.
// Events and to-dos, created and updated, with the app in Asia/Shanghai.

#include "automation/server_fixture.h"
#include "wiring/todo_install.h"

#include "time/time_zone_helper.h"
#include "time/utils_zones.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct ClientTimes : ServerFixture {
  ClientTimes() : ServerFixture(30000, /*serve=*/false) {
    engine->get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(QStringLiteral("Asia/Shanghai")));
    installTodos(*engine);
    for (auto load : std::initializer_list<std::function<void(std::function<void(const QString&)>)>>{
             [&](auto done) { engine->get<TodoTagManager>().init(done); },
             [&](auto done) { engine->get<TodoAccountManager>().init(done); },
             [&](auto done) { engine->get<TodoManager>().loadFromDatabase(false, done); }}) {
      std::optional<QString> error;
      load([&](const QString& e) { error = e; });
      waitUntil([&] { return error.has_value(); });
    }
    engine->get<SettingsManager>().set(Setting::enableCliTools, true);
    server().startIpcIsolate();
    waitUntil([&] { return server().state() != LocalAutomationServer::State::starting; });
  }
  // One request over the real socket; its reply.
  Json request(const char* method, const Json& params) {
    const QByteArray raw = send(QByteArray::fromStdString(Json{{"method", method}, {"params", params}}.dump()));
    const std::optional<Json> reply = json::parse(raw);
    EXPECT_TRUE(reply && reply->value("success", false)) << raw.toStdString();
    return reply.value_or(Json::object());
  }
  static QString text(const OptionalDateTime& value) { return value ? value->toIso8601() : QStringLiteral("<none>"); }
};

struct Sent {
  const char* name;
  const char* start;  // the same instant, 2027-01-07 10:00 in Shanghai, unless told
  const char* end;    // an hour later
  const char* wall = "2027-01-07T10:00:00.000";
  const char* wallEnd = "2027-01-07T11:00:00.000";
};
const QList<Sent> kSent = {
    {"Shanghai's offset", "2027-01-07T10:00:00+08:00", "2027-01-07T11:00:00+08:00"},
    {"Z", "2027-01-07T02:00:00Z", "2027-01-07T03:00:00Z"},
    {"Z with milliseconds", "2027-01-07T02:00:00.000Z", "2027-01-07T03:00:00.000Z"},
    {"another zone's offset", "2027-01-06T21:00:00-05:00", "2027-01-06T22:00:00-05:00"},
    {"an offset without a colon", "2027-01-07T11:00:00+0900", "2027-01-07T12:00:00+0900"},
    {"no offset: the wall clock as sent", "2027-01-07T10:00:00", "2027-01-07T11:00:00"},
    {"Z that is the wall clock's digits", "2027-01-07T10:00:00Z", "2027-01-07T11:00:00Z", "2027-01-07T18:00:00.000",
     "2027-01-07T19:00:00.000"},
};

TEST(AutomationClientTimes, CreatedEventsAndTodosLandAtTheInstantSent) {
  ClientTimes f;
  for (const Sent& s : kSent) {
    SCOPED_TRACE(s.name);
    const Json event = f.request("create_event", Json{{"title", "会议"}, {"start", s.start}, {"end", s.end}});
    const EventPtr stored = f.store().storedEvent(QString::fromStdString(event["event"].value("id", std::string())));
    ASSERT_TRUE(stored);
    EXPECT_EQ(ClientTimes::text(stored->start), s.wall);
    EXPECT_EQ(ClientTimes::text(stored->end), s.wallEnd);

    const Json todo = f.request("create_todo", Json{{"title", "交报告"}, {"start", s.start}, {"end", s.end}});
    EXPECT_EQ(todo["todo"].value("start", std::string()), s.wall);
    EXPECT_EQ(todo["todo"].value("end", std::string()), s.wallEnd);
    const TodoPtr held =
        f.engine->get<TodoManager>().getTodoById(QString::fromStdString(todo["todo"].value("id", std::string())));
    ASSERT_TRUE(held);
    EXPECT_EQ(ClientTimes::text(held->start), s.wall);
    EXPECT_EQ(ClientTimes::text(held->end), s.wallEnd);
  }
  // Another batch of the same times: each element as a create.
  Json elements = Json::array();
  for (const Sent& s : kSent) elements.push_back(Json{{"title", s.name}, {"start", s.start}, {"end", s.end}});
  f.request("batch_create_events", Json{{"events", elements}});
  for (const Sent& s : kSent)
    for (const EventPtr& e : f.store().getAllEvents())
      if (e->title == QString::fromLatin1(s.name)) EXPECT_EQ(ClientTimes::text(e->start), s.wall) << s.name;
}

TEST(AutomationClientTimes, AMovedStartLandsAtTheInstantSentAndKeepsTheLength) {
  ClientTimes f;
  for (const Sent& s : kSent) {
    SCOPED_TRACE(s.name);
    // Stored from 08:00 to 09:30; only the start is sent.
    const Json event = f.request("create_event", Json{{"title", "会议"}, {"start", "2027-01-07T08:00:00"},
                                                      {"end", "2027-01-07T09:30:00"}});
    const std::string eventId = event["event"].value("id", std::string());
    f.request("update_event", Json{{"event_id", eventId}, {"start", s.start}});
    const EventPtr moved = f.store().storedEvent(QString::fromStdString(eventId));
    ASSERT_TRUE(moved);
    EXPECT_EQ(ClientTimes::text(moved->start), s.wall);
    EXPECT_EQ(ClientTimes::text(moved->end), DateTime::parseIso8601(QString::fromLatin1(s.wall))->addMinutes(90).toIso8601());
    // And an end alone.
    f.request("update_event", Json{{"event_id", eventId}, {"end", s.end}});
    EXPECT_EQ(ClientTimes::text(f.store().storedEvent(QString::fromStdString(eventId))->end), s.wallEnd);

    const Json todo = f.request("create_todo", Json{{"title", "交报告"}, {"start", "2027-01-07T08:00:00"},
                                                    {"end", "2027-01-07T09:30:00"}});
    const std::string todoId = todo["todo"].value("id", std::string());
    const Json updated = f.request("update_todo", Json{{"todo_id", todoId}, {"start", s.start}});
    EXPECT_EQ(updated["todo"].value("start", std::string()), s.wall);
    const TodoPtr held = f.engine->get<TodoManager>().getTodoById(QString::fromStdString(todoId));
    ASSERT_TRUE(held);
    EXPECT_EQ(ClientTimes::text(held->start), s.wall);
    EXPECT_EQ(ClientTimes::text(held->end), DateTime::parseIso8601(QString::fromLatin1(s.wall))->addMinutes(90).toIso8601());
    f.request("update_todo", Json{{"todo_id", todoId}, {"end", s.end}});
    EXPECT_EQ(ClientTimes::text(f.engine->get<TodoManager>().getTodoById(QString::fromStdString(todoId))->end), s.wallEnd);
  }
}

TEST(AutomationClientTimes, AnEventOfItsOwnZoneKeepsTheInstantAsItsZonesWallClock) {
  ClientTimes f;
  // Tokyo's wall clock: 10:00 in Shanghai is 11:00 there.
  const Json event = f.request("create_event", Json{{"title", "東京"}, {"start", "2027-01-07T09:00:00"},
                                                    {"end", "2027-01-07T10:00:00"}, {"startTimezone", "Asia/Tokyo"}});
  const std::string id = event["event"].value("id", std::string());
  ASSERT_EQ(ClientTimes::text(f.store().storedEvent(QString::fromStdString(id))->start), "2027-01-07T09:00:00.000");
  for (const char* sent : {"2027-01-07T10:00:00+08:00", "2027-01-07T02:00:00Z"}) {
    f.request("update_event", Json{{"event_id", id}, {"start", sent}});
    const EventPtr moved = f.store().storedEvent(QString::fromStdString(id));
    EXPECT_EQ(ClientTimes::text(moved->start), "2027-01-07T11:00:00.000") << sent;
    EXPECT_EQ(ClientTimes::text(moved->end), "2027-01-07T12:00:00.000") << sent;
  }
}

}  // namespace
