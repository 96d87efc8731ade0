// What a client sends that the app cannot take is refused over the real
// socket as invalid params, naming the field and the text, and nothing is
// stored: a time or date that does not read, on every method that takes one,
// and ids of the wrong kind or range. A time sent with an offset or "Z" names
// an instant and keeps it, in the repeated hour of a clock change and after
// the device's zone changes; a plain wall clock stays floating.

#include "automation/server_fixture.h"
#include "wiring/note_install.h"
#include "wiring/todo_install.h"

#include "note/note_manager.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct Refusals : ServerFixture {
  Refusals() : ServerFixture(30000, /*serve=*/false) {
    zone(QStringLiteral("Asia/Shanghai"));
    installTodos(*engine);
    installNotes(*engine);
    for (auto load : std::initializer_list<std::function<void(std::function<void(const QString&)>)>>{
             [&](auto done) { engine->get<TodoTagManager>().init(done); },
             [&](auto done) { engine->get<TodoAccountManager>().init(done); },
             [&](auto done) { engine->get<TodoManager>().loadFromDatabase(false, done); },
             [&](auto done) { engine->get<NoteManager>().init(done); }}) {
      std::optional<QString> error;
      load([&](const QString& e) { error = e; });
      waitUntil([&] { return error.has_value(); });
    }
    engine->get<SettingsManager>().set(Setting::enableCliTools, true);
    server().startIpcIsolate();
    waitUntil([&] { return server().state() != LocalAutomationServer::State::starting; });
  }
  void zone(const QString& id) { engine->get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(id)); }
  // One request over the socket; its reply.
  Json request(const char* method, const Json& params) {
    const QByteArray raw = send(QByteArray::fromStdString(Json{{"method", method}, {"params", params}}.dump()));
    return json::parse(raw).value_or(Json{{"unreadable reply", raw.toStdString()}});
  }
  Json ok(const char* method, const Json& params) {
    const Json reply = request(method, params);
    EXPECT_EQ(reply.value("success", false), true) << method << ": " << reply.dump();
    return reply;
  }
  std::string newEvent() { return ok("create_event", {{"title", "会议"}, {"start", "2027-06-10T09:00:00"}})["event"]["id"].get<std::string>(); }
  std::string newTodo() { return ok("create_todo", {{"title", "交报告"}, {"start", "2027-06-10T09:00:00"}})["todo"]["id"].get<std::string>(); }
  qint64 newNote() { return ok("create_note", {{"title", "便签"}, {"date", "2027-06-10"}})["note"]["id"].get<qint64>(); }
  // Everything the stores hold, to tell that a refused request stored nothing.
  std::string stored() {
    Json all = Json::array();
    for (const EventPtr& e : store().getAllEvents()) all.push_back(e->toJson());
    for (const TodoPtr& t : engine->get<TodoManager>().getAllTodos()) all.push_back(t->toJson());
    for (const NotePtr& n : engine->get<NoteManager>().notes())
      all.push_back(Json{{"id", n->id}, {"title", n->title.toStdString()}, {"y", n->year}, {"m", n->month}, {"d", n->day}});
    return all.dump();
  }
};

// A refusal as invalid params that names `field` and has `text` in its words.
void expectRefused(const Json& reply, const std::string& field, const std::string& text) {
  EXPECT_EQ(reply.value("success", true), false) << reply.dump();
  EXPECT_EQ(reply.value("error_code", 0), -1) << reply.dump();
  EXPECT_EQ(reply.value("field", std::string()), field) << reply.dump();
  const std::string error = reply.value("error", std::string());
  EXPECT_NE(error.find(field), std::string::npos) << error;
  EXPECT_NE(error.find(text), std::string::npos) << error;
}

TEST(AutomationRefusals, ATimeThatDoesNotReadIsRefusedOnEveryRoadAndNothingIsStored) {
  Refusals f;
  const std::string event = f.newEvent(), todo = f.newTodo();
  const qint64 note = f.newNote();
  // Every road that takes a time from a client: where the time goes in its params.
  struct Road {
    const char* method;
    const char* field;
    std::function<Json(const Json& sent)> params;
  };
  const std::vector<Road> roads = {
      {"create_event", "start", [](const Json& t) { return Json{{"title", "新"}, {"start", t}}; }},
      {"create_event", "end", [](const Json& t) { return Json{{"title", "新"}, {"start", "2027-06-10T09:00:00"}, {"end", t}}; }},
      {"update_event", "start", [&](const Json& t) { return Json{{"event_id", event}, {"start", t}}; }},
      {"update_event", "end", [&](const Json& t) { return Json{{"event_id", event}, {"end", t}}; }},
      {"batch_create_events", "start",
       [](const Json& t) {
         return Json{{"events", Json::array({Json{{"title", "好"}, {"start", "2027-06-10T09:00:00"}},
                                             Json{{"title", "坏"}, {"start", t}}})}};
       }},
      {"list_events", "start", [](const Json& t) { return Json{{"start", t}, {"end", "2027-07-01T00:00:00"}}; }},
      {"create_todo", "start", [](const Json& t) { return Json{{"title", "新"}, {"start", t}}; }},
      {"create_todo", "end", [](const Json& t) { return Json{{"title", "新"}, {"end", t}}; }},
      {"update_todo", "start", [&](const Json& t) { return Json{{"todo_id", todo}, {"start", t}}; }},
      {"update_todo", "end", [&](const Json& t) { return Json{{"todo_id", todo}, {"end", t}}; }},
  };
  const char* const unreadable[] = {"2027-06-10T24:00:00",       "2027-06-10T23:59:60", "2027-06-10T10:00:00+25:00",
                                    "2027-02-29T10:00:00",       "2027-06-1OT10:00:00", "明天上午"};
  const std::string before = f.stored();
  for (const Road& road : roads)
    for (const char* text : unreadable) {
      SCOPED_TRACE(std::string(road.method) + " " + road.field + " " + text);
      expectRefused(f.request(road.method, road.params(text)), road.field, text);
    }
  // A value of another kind is no time either.
  expectRefused(f.request("create_event", {{"title", "新"}, {"start", 1781082000000}}), "start", "1781082000000");
  // A note's date: three parts that name no day of the calendar.
  for (const char* text : {"2027-02-30", "2027-13-01", "2027-04-31", "2027-00-05"}) {
    SCOPED_TRACE(text);
    expectRefused(f.request("create_note", {{"title", "新"}, {"date", text}}), "date", text);
    expectRefused(f.request("update_note", {{"note_id", note}, {"date", text}}), "date", text);
  }
  EXPECT_EQ(f.stored(), before);
  // A batch of to-dos stores the entries that read; the one that does not is named with its field.
  const Json batch = f.ok("batch_create_todos", {{"todos", Json::array({Json{{"title", "好"}, {"start", "2027-06-10T09:00:00"}},
                                                                         Json{{"title", "坏"}, {"start", "2027-06-10T24:00:00"}}})}});
  EXPECT_EQ(batch["count"], 1) << batch.dump();
  ASSERT_EQ(batch["failed"].size(), 1u) << batch.dump();
  EXPECT_EQ(batch["failed"][0]["index"], 1);
  EXPECT_NE(batch["failed"][0]["error"].get<std::string>().find("start"), std::string::npos) << batch.dump();
}

TEST(AutomationRefusals, IdsOfAnotherKindOrPastTheirRangeAreRefusedNamingTheField) {
  Refusals f;
  const std::string todo = f.newTodo();
  const qint64 note = f.newNote();
  const std::string before = f.stored();
  struct Case {
    const char* method;
    Json params;
    const char* field;
  };
  const Case cases[] = {
      {"batch_delete_todos", {{"todo_ids", todo}}, "todo_ids"},
      {"batch_delete_todos", {{"todo_ids", Json{{"id", todo}}}}, "todo_ids"},
      {"get_event", {{"event_id", 5}}, "event_id"},
      {"update_event", {{"event_id", true}, {"title", "改"}}, "event_id"},
      {"delete_event", {{"event_id", Json::array({"a"})}}, "event_id"},
      {"delete_todo", {{"todo_id", true}}, "todo_id"},
      {"delete_todo", {{"todo_id", Json::array({todo})}}, "todo_id"},
      {"update_todo", {{"todo_id", Json{{"id", todo}}}, {"title", "改"}}, "todo_id"},
      {"get_todo", {{"todo_id", false}}, "todo_id"},
      {"update_note", {{"note_id", Json(9223372036854775808ULL)}, {"title", "改"}}, "note_id"},
      {"delete_note", {{"note_id", Json(9223372036854775808ULL)}}, "note_id"},
      {"delete_note", {{"note_id", Json(18446744073709551615ULL)}}, "note_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    expectRefused(f.request(c.method, c.params), c.field, "");
  }
  EXPECT_EQ(f.stored(), before);
  // The ids of the right kind still reach their items.
  f.ok("delete_note", {{"note_id", note}});
  f.ok("delete_todo", {{"todo_id", todo}});
}

// The instant a stored start names, whatever the device's zone is now.
DateTime instantOf(const EventPtr& e) {
  return Utils::toUtcWithTimezone(*e->start, e->startTimezone ? *e->startTimezone : QString());
}

TEST(AutomationRefusals, ATimeSentWithAnOffsetKeepsItsInstantEvenInTheRepeatedHour) {
  Refusals f;
  struct Sent {
    const char* zone;  // the app's zone when it is sent
    const char* start;
  };
  // Both halves of the hour New York and Berlin live twice when their clocks go back.
  const Sent sent[] = {
      {"America/New_York", "2027-11-07T01:30:00-04:00"}, {"America/New_York", "2027-11-07T01:30:00-05:00"},
      {"Europe/Berlin", "2027-10-31T02:30:00+02:00"},    {"Europe/Berlin", "2027-10-31T02:30:00+01:00"},
      {"Asia/Shanghai", "2027-01-07T02:00:00Z"},         {"Asia/Shanghai", "2027-01-06T21:00:00-05:00"},
  };
  QStringList ids;
  for (const Sent& s : sent) {
    SCOPED_TRACE(std::string(s.zone) + " " + s.start);
    f.zone(QString::fromLatin1(s.zone));
    const Json reply = f.ok("create_event", {{"title", s.start}, {"start", s.start}});
    ids << QString::fromStdString(reply["event"]["id"].get<std::string>());
    const EventPtr e = f.store().storedEvent(ids.last());
    ASSERT_TRUE(e && e->start);
    EXPECT_TRUE(e->startTimezone && !e->startTimezone->isEmpty()) << "stored with a zone";
    EXPECT_EQ(instantOf(e), *DateTime::parseIso8601(QString::fromLatin1(s.start)));
    // A to-do the same.
    const Json todo = f.ok("create_todo", {{"title", s.start}, {"start", s.start}});
    const TodoPtr t = f.engine->get<TodoManager>().getTodoById(QString::fromStdString(todo["todo"]["id"].get<std::string>()));
    ASSERT_TRUE(t && t->start);
    EXPECT_EQ(Utils::toUtcWithTimezone(*t->start, t->startTimezone ? *t->startTimezone : QString()),
              *DateTime::parseIso8601(QString::fromLatin1(s.start)));
  }
  // The twins of each repeated hour are two instants an hour apart.
  EXPECT_EQ(instantOf(f.store().storedEvent(ids[0])).durationTo(instantOf(f.store().storedEvent(ids[1]))).count(),
            3600LL * 1000 * 1000);
  EXPECT_EQ(instantOf(f.store().storedEvent(ids[2])).durationTo(instantOf(f.store().storedEvent(ids[3]))).count(),
            3600LL * 1000 * 1000);
  // The machine's zone moves on: every instant stays where it was sent; a plain
  // wall clock stays the wall clock it was.
  const Json plain = f.ok("create_event", {{"title", "本地"}, {"start", "2027-01-07T10:00:00"}});
  f.zone(QStringLiteral("Asia/Tokyo"));
  for (qsizetype i = 0; i < ids.size(); ++i)
    EXPECT_EQ(instantOf(f.store().storedEvent(ids[i])), *DateTime::parseIso8601(QString::fromLatin1(sent[i].start)))
        << sent[i].start;
  const EventPtr floating = f.store().storedEvent(QString::fromStdString(plain["event"]["id"].get<std::string>()));
  EXPECT_FALSE(floating->startTimezone && !floating->startTimezone->isEmpty());
  EXPECT_EQ(floating->start->toIso8601(), "2027-01-07T10:00:00.000");
  // Moved by an update: the instant sent, kept with a zone.
  f.ok("update_event", {{"event_id", plain["event"]["id"]}, {"start", "2027-11-07T01:30:00-05:00"}});
  EXPECT_EQ(instantOf(f.store().storedEvent(QString::fromStdString(plain["event"]["id"].get<std::string>()))),
            *DateTime::parseIso8601(QStringLiteral("2027-11-07T06:30:00Z")));
}

}  // namespace
