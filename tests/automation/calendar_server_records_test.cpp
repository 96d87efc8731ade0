// The tracking-record methods of the automation server against a real record
// store and records.db.

#include "automation/server_fixture.h"

#include "engine/data_alerts.h"
#include "record/record_manager.h"
#include "wiring/record_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace server_test;

namespace {

struct ServerRecords : ServerFixture {
  explicit ServerRecords(bool serve = false) : ServerFixture(30000, serve) { load(); }
  void load() {
    installRecords(*engine);  // the record methods join the dispatcher as in the app
    std::optional<QString> error;
    records().init([&](const QString& e) { error = e; });
    waitUntil([&] { return error.has_value(); });
    EXPECT_EQ(error.value_or("<none>"), QString());
  }
  void restartServed() {
    restart(30000, true);
    load();
  }
  RecordManager& records() { return engine->get<RecordManager>(); }
  qint64 add(Json params) {
    const Json reply = call("create_record", params);
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply.value("record", Json::object()).value("id", qint64(0));
  }
  void lock(const QString& name) {
    bool done = false;
    records().setLock(name, true, [&](const QString&) { done = true; });
    waitUntil([&] { return done; });
  }
};

TEST(CalendarServerRecords, ScriptedExchangeOverTheSocket) {
  ServerRecords f(/*serve=*/true);
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running);
  const auto send = [&](const std::string& request) {
    const QByteArray raw = f.send(QByteArray::fromStdString(request));
    const auto reply = json::parse(raw);
    EXPECT_TRUE(reply) << raw.toStdString();
    return reply.value_or(Json());
  };
  const Json created = send(
      R"({"method":"create_record","params":{"name":"体重","value":65.5,"unit":"kg","date":"2026-03-08","time":"07:30"}})");
  ASSERT_EQ(created["success"], true) << created.dump();
  const qint64 first = created["record"]["id"].get<qint64>();
  EXPECT_EQ(created["record"]["value"], "65.5");  // a number is stored as its text
  // Without date and time: now (the fixture's clock stands at 2026-03-10 09:00).
  const Json second = send(R"({"method":"create_record","params":{"name":"体重 ","value":"65.0","unit":"kg","desc":"早饭前"}})");
  ASSERT_EQ(second["success"], true);
  EXPECT_EQ(second["record"]["name"], "体重");
  const qint64 secondId = second["record"]["id"].get<qint64>();
  EXPECT_EQ(send(R"({"method":"list_records"})"),
            (Json{{"records", Json::array({Json{{"name", "体重"},
                                                {"latest_value", "65.0"},
                                                {"unit", "kg"},
                                                {"desc", "早饭前"},
                                                {"latest_date", "2026-03-10"},
                                                {"history_count", 2},
                                                {"is_check_in", false}}})}}));
  EXPECT_EQ(send(R"({"method":"list_record_history","params":{"name":"体重\u200b"}})"),
            (Json{{"name", "体重\u200b"},
                  {"unit", "kg"},
                  {"is_check_in", false},
                  {"entries", Json::array({Json{{"value", "65.0"}, {"unit", "kg"}, {"desc", "早饭前"},
                                                {"date", "2026-03-10"}, {"time", "09:00"}, {"id", secondId}},
                                           Json{{"value", "65.5"}, {"unit", "kg"}, {"date", "2026-03-08"},
                                                {"time", "07:30"}, {"id", first}}})}}));
  EXPECT_EQ(send(R"({"method":"delete_record","params":{"record_id":")" + std::to_string(first) + R"("}})"),
            (Json{{"success", true}, {"record_id", first}}));
  EXPECT_EQ(send(R"({"method":"delete_records_by_name","params":{"name":"体重"}})"),
            (Json{{"success", true}, {"name", "体重"}, {"deleted_count", 1}}));
  EXPECT_EQ(send(R"({"method":"list_records"})"), (Json{{"records", Json::array()}}));
}

TEST(CalendarServerRecords, RequestsThatNameNothingRealAreRefused) {
  ServerRecords f;
  const struct {
    const char* method;
    const char* params;
    const char* error;
  } cases[] = {
      {"create_record", R"({"name":"体重"})", "请提供名称 (name) 和值 (value)"},
      {"create_record", R"({"value":"1"})", "请提供名称 (name) 和值 (value)"},
      {"create_record", R"({"name":"体重","value":"1","date":"2026/03/08"})", "日期格式无效: 2026/03/08（应为 YYYY-MM-DD）"},
      {"create_record", R"({"name":"体重","value":"1","date":"2026-02-30"})", "日期格式无效: 2026-02-30（应为 YYYY-MM-DD）"},
      {"create_record", R"({"name":"体重","value":"1","time":"0730"})", "时间格式无效: 0730（应为 HH:MM）"},
      {"create_record", R"({"name":"体重","value":"1","time":"24:00"})", "时间格式无效: 24:00（应为 HH:MM）"},
      {"create_record", R"({"name":" \u200b ","value":"1"})", "Record name cannot be empty"},
      {"list_record_history", R"({})", "请提供记录名称 (name)"},
      {"delete_records_by_name", R"({"name":""})", "请提供记录名称 (name)"},
      {"delete_record", R"({})", "请提供记录 ID (record_id)"},
      {"delete_record", R"({"record_id":"twelve"})", "记录 ID 无效: twelve"},
      {"delete_record", R"({"record_id":12.0})", "记录 ID 无效: 12.0"},
      {"delete_record", R"({"record_id":4242})", "记录不存在: 4242"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params);
    const Json reply = f.call(c.method, *json::parse(std::string_view(c.params)));
    EXPECT_EQ(reply, (Json{{"success", false}, {"error", c.error}}));
  }
  EXPECT_TRUE(f.records().allRecords().isEmpty());
  // A wrong kind of param ends in the dispatcher's failure.
  const Json wrong = f.call("create_record", Json{{"name", 5}, {"value", "1"}});
  EXPECT_EQ(wrong.value("success", true), false);
}

TEST(CalendarServerRecords, LockedTrackersStayOutOfReach) {
  ServerRecords f;
  const qint64 id = f.add(Json{{"name", "日记"}, {"value", "好"}, {"date", "2026-03-01"}, {"time", "21:00"}});
  f.add(Json{{"name", "跑步"}, {"value", "5"}, {"unit", "公里"}, {"date", "2026-03-02"}, {"time", "06:00"}});
  f.lock("日记");
  const Json list = f.call("list_records");
  ASSERT_EQ(list["records"].size(), 1u);
  EXPECT_EQ(list["records"][0]["name"], "跑步");
  EXPECT_EQ(f.call("list_record_history", Json{{"name", "日记"}}),
            (Json{{"name", "日记"}, {"unit", ""}, {"is_check_in", false}, {"entries", Json::array()}}));
  EXPECT_EQ(f.call("delete_record", Json{{"record_id", id}}),
            (Json{{"success", false}, {"error", "记录不存在: " + std::to_string(id)}}));
  EXPECT_EQ(f.call("delete_records_by_name", Json{{"name", "日记"}}),
            (Json{{"success", true}, {"name", "日记"}, {"deleted_count", 0}}));
  EXPECT_FALSE(f.records().getRecord(id)->isDeleted);
}

// While the trackers' settings cannot be read, a tracker whose lock is
// unknown is locked: out of the socket's lists and history and the calendar,
// after the start that found the file damaged and every later one, until the
// user sets the lock again.
TEST(CalendarServerRecords, ALockLostWithADamagedSettingsFileFailsClosed) {
  ServerRecords f(/*serve=*/true);
  f.add(Json{{"name", "日记"}, {"value", "好"}, {"date", "2026-03-01"}, {"time", "21:00"}});
  f.add(Json{{"name", "跑步"}, {"value", "5"}, {"unit", "公里"}, {"date", "2026-03-02"}, {"time", "06:00"}});
  f.lock("日记");
  const auto send = [&](const std::string& request) { return json::parse(f.send(QByteArray::fromStdString(request))).value_or(Json()); };
  ASSERT_EQ(send(R"({"method":"list_records"})")["records"].size(), 1u);

  f.engine.reset();
  {
    QFile file(QDir(f.dir.path()).filePath("record_categories.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(4096, '\x5a'));
  }
  for (int start = 0; start < 2; ++start) {
    f.restartServed();
    const Json list = send(R"({"method":"list_records"})");
    EXPECT_EQ(list, (Json{{"records", Json::array()}})) << "start " << start << ": " << list.dump();
    EXPECT_EQ(send(R"({"method":"list_record_history","params":{"name":"跑步"}})")["entries"], Json::array());
    EXPECT_EQ(send(R"({"method":"list_record_history","params":{"name":"日记"}})")["entries"], Json::array());
    EXPECT_TRUE(f.records().getCategoryMeta("日记").isLock);
    EXPECT_TRUE(f.records().getCategoryMeta("跑步").isLock);  // its settings went with the file
    const QStringList alerts = f.engine->get<DataAlerts>().raised();
    EXPECT_EQ(alerts.filter("追踪分类数据库已损坏").size(), start == 0 ? 1 : 0) << alerts.join("\n").toStdString();
  }

  // Set again, a tracker shows as the user set it.
  bool done = false;
  f.records().setLock("跑步", false, [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const Json list = send(R"({"method":"list_records"})");
  ASSERT_EQ(list["records"].size(), 1u) << list.dump();
  EXPECT_EQ(list["records"][0]["name"], "跑步");
}

TEST(CalendarServerRecords, ListOrderKeywordsAndHistoryShapes) {
  ServerRecords f;
  f.add(Json{{"name", "跑步"}, {"value", "5"}, {"desc", "公园"}, {"date", "2026-03-01"}, {"time", "06:00"}});
  const qint64 a = f.add(Json{{"name", "跑步"}, {"value", "6"}, {"date", "2026-03-02"}, {"time", "00:00"}});
  const qint64 b = f.add(Json{{"name", "跑步"}, {"value", "7"}, {"date", "2026-03-02"}, {"time", "00:00"}});
  f.add(Json{{"name", "阅读"}, {"value", "30"}, {"date", "2026-03-01"}, {"time", "22:00"}});
  // A keyword found only in an older record still lists the tracker, with its newest values.
  const Json found = f.call("list_records", Json{{"keyword", "公园"}});
  ASSERT_EQ(found["records"].size(), 1u);
  EXPECT_EQ(found["records"][0]["latest_value"], "7");
  const Json history = f.call("list_record_history", Json{{"name", "跑步"}});
  ASSERT_EQ(history["entries"].size(), 3u);
  EXPECT_EQ(history["entries"][0]["id"], b);  // same minute: the later-stored first
  EXPECT_EQ(history["entries"][1]["id"], a);
  EXPECT_FALSE(history["entries"][0].contains("time"));  // midnight has no time
  const Json unknown = f.call("list_record_history", Json{{"name", "游泳"}});
  EXPECT_EQ(unknown["entries"], Json::array());
  EXPECT_EQ(f.call("delete_records_by_name", Json{{"name", "游泳"}})["deleted_count"], 0);
}

// Many clients writing records at once through the socket while the store's
// write chain answers each: every reply comes back once, every write lands.
TEST(RecordWritesOverTheSocket, ManyClientsWritingAtOnceAreEachAnsweredAndStored) {
  ServerRecords f(/*serve=*/true);
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running);
  constexpr int clients = 8;
  constexpr int writesEach = 25;
  const int answered = writeRecordsAtOnce(f.socket, clients, writesEach);
  EXPECT_EQ(answered, clients * writesEach);
  int stored = 0;
  for (const RecordPtr& r : f.records().allRecords())
    if (!r->isDeleted) ++stored;
  EXPECT_EQ(stored, clients * writesEach);
}

}  // namespace
