// The note methods of the automation server against a real note store and notes.db.

#include "automation/server_fixture.h"

#include "wiring/note_install.h"
#include "note/note_manager.h"

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct ServerNotes : ServerFixture {
  explicit ServerNotes(bool serve = false) : ServerFixture(30000, serve) {
    installNotes(*engine);  // the note methods join the dispatcher as in the app
    std::optional<QString> error;
    notes().init([&](const QString& e) { error = e; });
    waitUntil([&] { return error.has_value(); });
    EXPECT_EQ(error.value_or("<none>"), QString());
  }
  NoteManager& notes() { return engine->get<NoteManager>(); }
  qint64 create(Json params) {
    const Json reply = call("create_note", params);
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply.value("note", Json::object()).value("id", qint64(0));
  }
  void lock(qint64 id) {
    NoteChanges c;
    c.isLock = true;
    bool done = false;
    notes().updateFields(id, c, {}, [&](std::optional<NoteItem>, const QString&) { done = true; });
    waitUntil([&] { return done; });
  }
  // The note as notes.db holds it, read by a second engine.
  NotePtr stored(qint64 id) {
    reader = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    bool loaded = false;
    reader->get<NoteManager>().init([&](const QString&) { loaded = true; });
    // A loaded machine reads a deeply nested note for many seconds under the sanitizers.
    EXPECT_TRUE(waitUntil([&] { return loaded; }, 60000));
    return reader->get<NoteManager>().getNoteById(id);
  }
  std::unique_ptr<Engine> reader;
};

TEST(CalendarServerNotes, ScriptedExchangeOverTheSocket) {
  ServerNotes f(/*serve=*/true);
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running);
  const auto send = [&](const char* request) {
    const QByteArray raw = f.send(request);
    const auto reply = json::parse(raw);
    EXPECT_TRUE(reply) << raw.toStdString();
    return reply.value_or(Json());
  };
  const Json created = send(
      R"({"method":"create_note","params":{"title":"采购","content":"<p>牛奶</p><p>面包</p>","tag":"家","star":1,"date":"2026-03-12"}})");
  ASSERT_EQ(created["success"], true) << created.dump();
  const qint64 id = created["note"]["id"].get<qint64>();
  EXPECT_EQ(created["note"]["title"], "采购");
  const Json listed = send(R"({"method":"list_notes","params":{"tag":"家"}})");
  EXPECT_EQ(listed, (Json{{"notes", Json::array({Json{{"id", id},
                                                      {"title", "采购"},
                                                      {"content", "牛奶\n面包"},
                                                      {"updatedAt", "2026-03-10T09:00:00.000"},
                                                      {"tag", "家"},
                                                      {"star", true},
                                                      {"date", "2026-03-12"}}})}}));
  const Json updated =
      send((R"({"method":"update_note","params":{"note_id":")" + std::to_string(id) + R"(","star":false,"date":""}})")
               .c_str());
  EXPECT_EQ(updated, (Json{{"success", true}, {"note_id", id}}));
  const NotePtr row = f.stored(id);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->isStar);
  EXPECT_EQ(row->year, 0);
  EXPECT_EQ(row->title, "采购");
  EXPECT_EQ(send(R"({"method":"list_note_tags"})"), (Json{{"tags", Json::array({Json{{"name", "家"}, {"count", 1}}})}}));
  const Json deleted = send((R"({"method":"delete_note","params":{"note_id":)" + std::to_string(id) + "}}").c_str());
  EXPECT_EQ(deleted, (Json{{"success", true}, {"note_id", id}}));
  EXPECT_EQ(send(R"({"method":"list_notes"})"), (Json{{"notes", Json::array()}}));
  EXPECT_FALSE(f.stored(id));
}

TEST(CalendarServerNotes, ListFiltersAndHidesLockedNotes) {
  ServerNotes f;
  const qint64 plain = f.create({{"title", "无标签"}, {"content", "x"}});
  f.create({{"title", "甲"}, {"content", "y"}, {"tag", "关键字"}});
  const qint64 locked = f.create({{"title", "关键字 锁住"}, {"tag", "关键字"}});
  f.lock(locked);
  const Json both = f.call("list_notes", {{"keyword", "关键"}, {"tag", "无此标签"}});
  ASSERT_EQ(both["notes"].size(), 1u) << both.dump();  // the keyword alone; the locked note stays hidden
  EXPECT_EQ(both["notes"][0]["title"], "甲");
  const Json all = f.call("list_notes");
  ASSERT_EQ(all["notes"].size(), 2u);
  const Json& record = all["notes"][1]["id"] == plain ? all["notes"][1] : all["notes"][0];
  EXPECT_FALSE(record.contains("tag"));
  EXPECT_FALSE(record.contains("star"));
  EXPECT_FALSE(record.contains("date"));
  EXPECT_EQ(f.call("list_notes", {{"keyword", 5}}).value("success", true), false);
}

TEST(CalendarServerNotes, CreateRules) {
  ServerNotes f;
  EXPECT_EQ(f.call("create_note", Json::object()), (Json{{"success", false}, {"error", "请提供便签标题 (title)"}}));
  EXPECT_EQ(f.call("create_note", {{"title", ""}}), (Json{{"success", false}, {"error", "请提供便签标题 (title)"}}));
  const qint64 blank = f.create({{"title", " "}, {"star", "true"}, {"date", "2026/03/12"}});
  const NotePtr n = f.notes().getNoteById(blank);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->title, " ");
  EXPECT_FALSE(n->isStar);
  EXPECT_EQ(n->year, 0);
}

TEST(CalendarServerNotes, UpdateRules) {
  ServerNotes f;
  const qint64 id = f.create({{"title", "a"}, {"star", true}, {"date", "2026-03-12"}});
  EXPECT_EQ(f.call("update_note", {{"title", "x"}}), (Json{{"success", false}, {"error", "请提供便签 ID (note_id)"}}));
  EXPECT_EQ(f.call("update_note", {{"note_id", "abc"}}), (Json{{"success", false}, {"error", "便签不存在: 0"}}));
  EXPECT_EQ(f.call("update_note", {{"note_id", 12.0}}), (Json{{"success", false}, {"error", "便签不存在: 0"}}));
  // Slashes keep the date; no star key keeps the star.
  EXPECT_EQ(f.call("update_note", {{"note_id", id}, {"date", "2026/04/01"}, {"tag", "t"}})["success"], true);
  NotePtr n = f.notes().getNoteById(id);
  EXPECT_EQ(n->day, 12);
  EXPECT_TRUE(n->isStar);
  EXPECT_EQ(n->tag, "t");
  EXPECT_EQ(f.call("update_note", {{"note_id", id}, {"date", "2027-1-x"}})["success"], true);
  n = f.notes().getNoteById(id);
  EXPECT_EQ(std::make_tuple(n->year, n->month, n->day), std::make_tuple(2027, 1, 0));
}

TEST(CalendarServerNotes, LockedNotesCannotBeChangedOrDeleted) {
  ServerNotes f;
  const qint64 id = f.create({{"title", "秘密"}, {"content", "x"}});
  f.lock(id);
  const Json refused{{"success", false}, {"error", "便签不存在: " + std::to_string(id)}};
  EXPECT_EQ(f.call("update_note", {{"note_id", id}, {"title", "改"}}), refused);
  EXPECT_EQ(f.call("delete_note", {{"note_id", id}}), refused);
  EXPECT_EQ(f.notes().getNoteById(id)->title, "秘密");
}

TEST(CalendarServerNotes, DeleteOfAnUnknownIdSucceeds) {
  ServerNotes f;
  EXPECT_EQ(f.call("delete_note", {{"note_id", 404}}), (Json{{"success", true}, {"note_id", 404}}));
  EXPECT_EQ(f.call("delete_note", Json::object()), (Json{{"success", false}, {"error", "请提供便签 ID (note_id)"}}));
}

TEST(CalendarServerNotes, DeleteRefusesAnIdThatDoesNotRead) {
  ServerNotes f;
  const qint64 id = f.create({{"title", "留着"}});
  struct Case {
    Json noteId;
    const char* error;
  };
  const Case cases[] = {{"abc", "便签 ID 无效: abc"}, {"", "便签 ID 无效: "}, {12.5, "便签 ID 无效: 12.5"}};
  for (const Case& c : cases)
    EXPECT_EQ(f.call("delete_note", {{"note_id", c.noteId}}), (Json{{"success", false}, {"error", c.error}}))
        << c.noteId.dump();
  // The text of a number still reads as that id.
  EXPECT_EQ(f.call("delete_note", {{"note_id", std::to_string(id)}}), (Json{{"success", true}, {"note_id", id}}));
}

TEST(CalendarServerNotes, TagCountsLeaveOutLockedNotes) {
  ServerNotes f;
  f.create({{"title", "a"}, {"tag", "家"}});
  f.lock(f.create({{"title", "b"}, {"tag", "家"}}));
  f.lock(f.create({{"title", "c"}, {"tag", "密"}}));
  f.create({{"title", "d"}, {"tag", "工作"}});
  f.create({{"title", "e"}, {"tag", "工作"}});
  EXPECT_EQ(f.call("list_note_tags"),
            (Json{{"tags", Json::array({Json{{"name", "工作"}, {"count", 2}}, Json{{"name", "家"}, {"count", 1}}})}}));
}

TEST(CalendarServerNotes, UpdatedAtIsInMillisecondsAndReadsTheSameAfterARestart) {
  ServerNotes f;
  f.clock->setMicros(DateTime::local(2026, 3, 10, 9, 30, 15, 123, 456).microsecondsSinceEpoch());
  const qint64 id = f.create({{"title", "时刻"}});
  const Json before = f.call("list_notes");
  ASSERT_EQ(before["notes"].size(), 1u) << before.dump();
  EXPECT_EQ(before["notes"][0]["updatedAt"], "2026-03-10T09:30:15.123");
  // A second engine over the same notes.db, as after a restart.
  ASSERT_TRUE(f.stored(id));
  installNotes(*f.reader);
  std::optional<Json> after;
  f.reader->get<CalendarServerDispatcher>().dispatch("list_notes", Json::object(), [&](Json r) { after = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
  EXPECT_EQ(*after, before);
}

// A note of <div> 200,000 levels deep sent through the socket: stored, listed,
// and read again by the next start (whose load works out plain texts on workers).
TEST(DeeplyNestedNotes, TwoHundredThousandLevelsThroughTheSocketAndTheNextStart) {
  ServerNotes f(/*serve=*/true);
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running);
  const std::string content = [] {
    std::string open, close;
    for (int i = 0; i < 200000; ++i) {
      open += "<div>";
      close += "</div>";
    }
    return open + "深处" + close;
  }();
  const Json created = json::parse(f.send(QByteArray::fromStdString(
                                       Json{{"method", "create_note"}, {"params", {{"title", "深"}, {"content", content}}}}
                                           .dump())))
                           .value_or(Json());
  ASSERT_EQ(created.value("success", false), true) << created.dump();
  const qint64 id = created["note"]["id"].get<qint64>();
  const Json listed = json::parse(f.send(R"({"method":"list_notes"})")).value_or(Json());
  ASSERT_EQ(listed["notes"].size(), 1u) << listed.dump().substr(0, 300);
  EXPECT_EQ(listed["notes"][0]["content"], "深处");
  // The next start.
  const NotePtr stored = f.stored(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->content.size(), qsizetype(content.size()) - 4);  // "深处" is two UTF-16 units, six bytes
  EXPECT_EQ(stored->getPlainText(), "深处");
  installNotes(*f.reader);
  std::optional<Json> after;
  f.reader->get<CalendarServerDispatcher>().dispatch("list_notes", Json::object(), [&](Json r) { after = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
  EXPECT_EQ(*after, listed);
}

}  // namespace
