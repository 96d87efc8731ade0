// The to-do methods of the automation server against a real to-do store and todos.db.

#include "automation/server_fixture.h"
#include "wiring/todo_install.h"

#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "utils/sqlite_database.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace server_test;

namespace {

struct ServerTodos : ServerFixture {
  explicit ServerTodos(bool serve = false) : ServerFixture(30000, serve) {
    installTodos(*engine);
    for (auto load : std::initializer_list<std::function<void(std::function<void(const QString&)>)>>{
             [&](auto done) { engine->get<TodoTagManager>().init(done); },
             [&](auto done) { engine->get<TodoAccountManager>().init(done); },
             [&](auto done) { todos().loadFromDatabase(false, done); }}) {
      std::optional<QString> error;
      load([&](const QString& e) { error = e; });
      waitUntil([&] { return error.has_value(); });
      EXPECT_EQ(error.value_or("<none>"), QString());
    }
  }
  TodoManager& todos() { return engine->get<TodoManager>(); }

  // The rows todos.db holds now, by id.
  QHash<QString, std::shared_ptr<TodoItem>> rows() {
    QHash<QString, std::shared_ptr<TodoItem>> out;
    bool done = false;
    engine->get<TodoDatabase>().getAllTodos(todos().seriesContext(), [&](TodoDatabase::Loaded loaded, const QString&) {
      for (const auto& todo : loaded.todos) out.insert(todo->id, todo);
      done = true;
    });
    waitUntil([&] { return done; });
    return out;
  }
  QString create(Json params) {
    const Json reply = call("create_todo", params);
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return QString::fromStdString(reply.value("todo", Json::object()).value("id", std::string()));
  }
  TodoPtr held(const QString& id) { return todos().getTodoById(id); }
};

Json codeFailure(int code, const char* text) { return Json{{"success", false}, {"error", text}, {"error_code", code}}; }

TEST(CalendarServerTodos, CreateOverTheSocketAnswersTheStoredRecordAfterTheWrite) {
  ServerTodos f(/*serve=*/true);
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running);
  const QByteArray raw = f.send(
      R"({"method":"create_todo","params":{"title":"  交季度报告 ","start":"2026-04-30T18:00:00","priority":2.9,"star":1,)"
      R"("tagIds":["a",null,7],"checklist":["打包",{"content":" 叫车 ","isCompleted":true},"  ",3]}})");
  const std::optional<Json> reply = json::parse(raw);
  ASSERT_TRUE(reply) << raw.toStdString();
  const std::string id = (*reply)["todo"]["id"].get<std::string>();
  const Json expected{
      {"success", true},
      {"todo",
       {{"id", id},
        {"title", "交季度报告"},
        {"description", nullptr},
        {"start", "2026-04-30T18:00:00.000"},
        {"end", "2026-04-30T18:00:00.000"},
        {"allDay", false},
        {"listId", "inbox"},
        {"tagIds", {"a", "7"}},
        {"priority", 2},
        {"star", true},
        {"isCompleted", false},
        {"checklist", Json::array()}}}};
  // Member order as written; the sub-tasks are compared by content below.
  Json withoutChecklist = *reply;
  const Json checklist = withoutChecklist["todo"]["checklist"];
  withoutChecklist["todo"]["checklist"] = Json::array();
  EXPECT_EQ(withoutChecklist.dump(), expected.dump());
  ASSERT_EQ(checklist.size(), 2u);
  EXPECT_EQ(checklist[0]["content"], "打包");
  EXPECT_EQ(checklist[0]["isCompleted"], false);
  EXPECT_EQ(checklist[1]["content"], "叫车");
  EXPECT_EQ(checklist[1]["isCompleted"], true);
  // Answered after the write: the row is there.
  const auto rows = f.rows();
  ASSERT_TRUE(rows.contains(QString::fromStdString(id)));
  EXPECT_EQ(rows[QString::fromStdString(id)]->title, "交季度报告");
}

TEST(CalendarServerTodos, CreateReadsEachParamUnderItsRule) {
  struct Case {
    const char* name;
    Json params;
    std::function<void(const TodoItem&)> check;
  };
  const std::vector<Case> cases = {
      {"text true is no flag", Json{{"title", "t"}, {"allDay", "true"}, {"star", true}, {"isCompleted", 1}},
       [](const TodoItem& t) {
         EXPECT_FALSE(t.allDay);
         EXPECT_TRUE(t.star);
         EXPECT_TRUE(t.isCompleted);
       }},
      {"tag text is not trimmed", Json{{"title", "t"}, {"tagIds", "a, b"}},
       [](const TodoItem& t) { EXPECT_EQ(t.tagIds, QStringList({"a", " b"})); }},
      {"explicit list is not looked up", Json{{"title", "t"}, {"listId", "nowhere"}},
       [](const TodoItem& t) { EXPECT_EQ(t.listId, "nowhere"); }},
      {"description kept", Json{{"title", "t"}, {"description", "带上合同"}},
       [](const TodoItem& t) { EXPECT_EQ(t.description.value_or(""), "带上合同"); }},
      {"repeat and reminder phrases", Json{{"title", "t"}, {"start", "2026-03-16T10:00:00"}, {"recurrence_desc", "每周一"}, {"reminder_desc", "提前15分钟"}},
       [](const TodoItem& t) {
         ASSERT_TRUE(t.recurrence);
         EXPECT_EQ(t.recurrence->frequency(), FrequencyType::weekly);
         ASSERT_TRUE(t.reminders && t.reminders->size() == 1);
         EXPECT_EQ((*t.reminders)[0].trigger.offset, Duration(15LL * 60 * 1'000'000));
       }},
      {"phrases give way to the structured values",
       Json{{"title", "t"}, {"start", "2026-03-16T10:00:00"}, {"recurrence", {{"frequency", 0}}}, {"recurrence_desc", "每周一"}},
       [](const TodoItem& t) {
         ASSERT_TRUE(t.recurrence);
         EXPECT_EQ(t.recurrence->frequency(), FrequencyType::daily);
       }},
  };
  ServerTodos f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = f.create(c.params);
    const TodoPtr stored = f.held(id);
    ASSERT_TRUE(stored);
    c.check(*stored);
    ASSERT_TRUE(f.rows().contains(id));
  }
}

TEST(CalendarServerTodos, CreateFailuresCarryTheirCodeAndStoreNothing) {
  ServerTodos f;
  const std::vector<std::pair<Json, Json>> cases = {
      {Json{{"title", "   "}}, codeFailure(-1, "参数不正确")},
      {Json::object(), codeFailure(-1, "参数不正确")},
      {Json{{"title", "t"}, {"priority", 4}}, codeFailure(-20, "提交数据格式错误")},
      {Json{{"title", "t"}, {"priority", -1}}, codeFailure(-20, "提交数据格式错误")},
      {Json{{"title", "t"}, {"reminders", "not json"}}, codeFailure(-20, "提交数据格式错误")},
      // A repeat phrase no rule reads is refused with its reason, not dropped.
      {Json{{"title", "t"}, {"start", "2026-03-16T10:00:00"}, {"recurrence_desc", "农历每年"}},
       codeFailure(-20, "无法识别的重复规则：农历每年（可写如 每天、每周一至周五、每月1日、每年3月8日）")},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(f.call("create_todo", params).dump(), expected.dump()) << params.dump();
  EXPECT_EQ(f.todos().todoCount(), 0);
  EXPECT_TRUE(f.rows().isEmpty());
}

TEST(CalendarServerTodos, GetResolvesOccurrencesAndNumericIds) {
  ServerTodos f;
  const QString series = f.create(Json{{"title", "晨跑"}, {"start", "2025-03-01T07:30:00"}, {"recurrence_desc", "每天"}});
  const Json occurrence = f.call("get_todo", Json{{"todo_id", QString(series + "__2025-03-10").toStdString()}});
  ASSERT_EQ(occurrence.value("success", false), true) << occurrence.dump();
  EXPECT_EQ(occurrence["todo"]["id"], QString(series + "__2025-03-10").toStdString());
  EXPECT_EQ(occurrence["todo"]["start"], "2025-03-10T07:30:00.000");

  // A to-do whose id is a number, as a synced one may have: the number is looked up as text.
  TodoItemFields numbered;
  numbered.id = "42";
  numbered.title = "按编号";
  std::optional<QString> added;
  f.todos().addTodo(TodoItem(numbered), [&](const QString& e) { added = e; });
  waitUntil([&] { return added.has_value(); });
  const Json byNumber = f.call("get_todo", Json{{"todo_id", 42}});
  EXPECT_EQ(byNumber["todo"]["id"], "42") << byNumber.dump();
  EXPECT_EQ(byNumber["todo"]["title"], "按编号");
  EXPECT_EQ(f.call("get_todo", Json::object()).dump(), codeFailure(-1, "参数不正确").dump());
  EXPECT_EQ(f.call("get_todo", Json{{"todo_id", "missing"}}).dump(), codeFailure(-17, "数据为空").dump());
}

TEST(CalendarServerTodos, UpdateChangesOnlyWhatItIsGiven) {
  ServerTodos f;
  const QString id = f.create(Json{{"title", "写周报"},
                                   {"description", "周五前"},
                                   {"start", "2026-03-13T17:00:00"},
                                   {"priority", 1},
                                   {"checklist", {"提纲", "数据"}}});
  struct Case {
    const char* name;
    Json params;
    std::function<void(const TodoItem&)> check;
  };
  const std::vector<Case> cases = {
      {"priority out of range is ignored", Json{{"priority", 4}, {"title", "写月报"}},
       [](const TodoItem& t) {
         EXPECT_EQ(t.priority, TodoPriority::low);
         EXPECT_EQ(t.title, "写月报");
       }},
      {"null start keeps the start", Json{{"start", nullptr}},
       [](const TodoItem& t) { EXPECT_EQ(t.start->toIso8601(), "2026-03-13T17:00:00.000"); }},
      {"null description keeps it", Json{{"description", nullptr}},
       [](const TodoItem& t) { EXPECT_EQ(t.description.value_or(""), "周五前"); }},
      {"empty description empties it", Json{{"description", ""}},
       [](const TodoItem& t) { EXPECT_EQ(t.description.value_or("<none>"), ""); }},
      {"empty checklist removes every sub-task", Json{{"checklist", Json::array()}},
       [](const TodoItem& t) { EXPECT_TRUE(t.checklist.isEmpty()); }},
      {"flags and tags", Json{{"isCompleted", 1}, {"star", "true"}, {"tagIds", ""}},
       [](const TodoItem& t) {
         EXPECT_TRUE(t.isCompleted);
         EXPECT_FALSE(t.star);
         EXPECT_TRUE(t.tagIds.isEmpty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json params = c.params;
    params["todo_id"] = id.toStdString();
    const Json reply = f.call("update_todo", params);
    ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    EXPECT_EQ(reply["todo"]["id"], id.toStdString());
    c.check(*f.held(id));
    c.check(*f.rows()[id]);
  }
  // A start or end that does not read refuses the whole update, naming it.
  const Json held = f.held(id)->toJson();
  for (const Json& params : {Json{{"start", ""}, {"title", "改"}}, Json{{"end", "not a date"}, {"title", "改"}}}) {
    Json sent = params;
    sent["todo_id"] = id.toStdString();
    const Json reply = f.call("update_todo", sent);
    EXPECT_EQ(reply.value("error_code", 0), -1) << reply.dump();
    EXPECT_EQ(reply.value("field", std::string()), params.contains("start") ? "start" : "end") << reply.dump();
  }
  EXPECT_EQ(f.held(id)->toJson(), held);
}

TEST(CalendarServerTodos, UpdateAndDeleteRefuseOccurrenceAndMissingIds) {
  ServerTodos f;
  const QString series = f.create(Json{{"title", "晨跑"}, {"start", "2025-03-01T07:30:00"}, {"recurrence_desc", "每天"}});
  const std::string occurrence = QString(series + "__2025-03-10").toStdString();
  const Json invalid = codeFailure(-1, "参数不正确");
  EXPECT_EQ(f.call("update_todo", Json{{"todo_id", occurrence}, {"title", "x"}}), invalid);
  EXPECT_EQ(f.call("delete_todo", Json{{"todo_id", occurrence}}), invalid);
  EXPECT_EQ(f.call("update_todo", Json{{"todo_id", "gone"}, {"title", "x"}}).dump(), codeFailure(-17, "数据为空").dump());
  EXPECT_EQ(f.call("update_todo", Json{{"todo_id", series.toStdString()}, {"reminders", 5}}).dump(),
            codeFailure(-20, "提交数据格式错误").dump());
  EXPECT_EQ(f.held(series)->title, "晨跑");
  EXPECT_EQ(f.rows()[series]->title, "晨跑");
  // An unknown id is no failure; a known one leaves memory and the file.
  const std::string ok = R"({"success":true})";
  EXPECT_EQ(f.call("delete_todo", Json{{"todo_id", "gone"}}).dump(), ok);
  EXPECT_EQ(f.call("delete_todo", Json{{"todo_id", series.toStdString()}}).dump(), ok);
  EXPECT_FALSE(f.held(series));
  EXPECT_FALSE(f.rows().contains(series));
}

// The batch itself succeeds even when no entry could be created: "failed" names each.
TEST(CalendarServerTodos, BatchCreateReportsEachEntryAndSucceedsWhenNothingWasCreated) {
  ServerTodos f;
  const Json mixed = f.call("batch_create_todos", Json{{"todos", {Json{{"title", "买菜"}}, 5, Json{{"title", ""}}}}});
  ASSERT_EQ(mixed.value("success", false), true) << mixed.dump();
  EXPECT_EQ(mixed["count"], 1);
  ASSERT_EQ(mixed["created"].size(), 1u);
  EXPECT_EQ(mixed["created"][0]["title"], "买菜");
  EXPECT_EQ(mixed["failed"].dump(), R"([{"index":1,"error":"参数不正确"},{"index":2,"error":"参数不正确"}])");
  EXPECT_EQ(f.rows().size(), 1);

  const Json none = f.call("batch_create_todos", Json{{"todos", {Json{{"title", " "}}, Json{{"title", "t"}, {"priority", 9}}}}});
  EXPECT_EQ(none.dump(),
            R"({"success":true,"count":0,"created":[],"failed":[)"
            R"({"index":0,"error":"参数不正确"},{"index":1,"error":"提交数据格式错误"}]})");
  EXPECT_EQ(f.call("batch_create_todos", Json{{"todos", Json::array()}}).dump(),
            R"({"success":true,"count":0,"created":[],"failed":[]})");
  EXPECT_EQ(f.call("batch_create_todos", Json{{"todos", "x"}}).dump(), codeFailure(-1, "参数不正确").dump());
  EXPECT_EQ(f.rows().size(), 1);
}

// "deleted" counts the ids taken from the request (repeats, unknown ids and
// occurrences too); only stored to-dos leave.
TEST(CalendarServerTodos, BatchDeleteCountsTheIdsItIsGiven) {
  ServerTodos f;
  const QString a = f.create(Json{{"title", "a"}});
  const QString b = f.create(Json{{"title", "b"}, {"start", "2025-03-01T07:30:00"}, {"recurrence_desc", "每天"}});
  const QString c = f.create(Json{{"title", "c"}});
  const Json reply = f.call("batch_delete_todos", Json{{"todo_ids", {a.toStdString(), a.toStdString(), "nobody", nullptr,
                                                                      QString(b + "__2025-03-02").toStdString(), b.toStdString()}}});
  EXPECT_EQ(reply.dump(), R"({"success":true,"deleted":5})");
  EXPECT_EQ(f.rows().keys(), QStringList({c}));
  EXPECT_EQ(f.call("batch_delete_todos", Json{{"todo_ids", Json::array()}}).dump(), codeFailure(-1, "参数不正确").dump());
  EXPECT_EQ(f.call("batch_delete_todos", Json::object()).dump(), codeFailure(-1, "参数不正确").dump());
  // Not a list is the request's fault, not the app's.
  EXPECT_EQ(f.call("batch_delete_todos", Json{{"todo_ids", "x"}}).dump(),
            (Json{{"success", false}, {"error", "参数不正确：todo_ids：应为列表，收到 string"}, {"error_code", -1},
                  {"field", "todo_ids"}})
                .dump());
}

TEST(CalendarServerTodos, ListFiltersMastersInHeldOrder) {
  ServerTodos f;
  const QString report = f.create(Json{{"title", "写周报"}, {"tagIds", "work"}, {"listId", "work"}});
  const QString shop = f.create(Json{{"title", "买菜"}, {"description", "周报之后"}, {"isCompleted", true}});
  const QString run = f.create(Json{{"title", "晨跑"}, {"tagIds", {"home", "sport"}}, {"start", "2025-03-01T07:30:00"}, {"recurrence_desc", "每天"}});
  const auto ids = [&](const Json& params) {
    const Json reply = f.call("list_todos", params);
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    QStringList out;
    for (const Json& t : reply.value("todos", Json::array())) out << QString::fromStdString(t["id"].get<std::string>());
    return out;
  };
  EXPECT_EQ(ids(Json::object()), QStringList({report, shop, run}));
  EXPECT_EQ(ids(Json{{"keyword", " 周报 "}}), QStringList({report, shop}));
  EXPECT_EQ(ids(Json{{"list_id", "work"}}), QStringList({report}));
  EXPECT_EQ(ids(Json{{"tag_ids", {"sport", "none"}}}), QStringList({run}));
  EXPECT_EQ(ids(Json{{"completed", true}}), QStringList({shop}));
  EXPECT_EQ(ids(Json{{"completed", "true"}}), QStringList({report, shop, run}));
  EXPECT_EQ(f.call("list_todos", Json{{"tag_ids", "sport"}}).dump(), codeFailure(-27, "服务器内部错误，请稍后再试").dump());
}

TEST(CalendarServerTodos, CataloguesOfListsTagsAndPriorities) {
  ServerTodos f;
  const Json lists = f.call("list_todo_lists");
  ASSERT_EQ(lists.value("success", false), true);
  QStringList listIds;
  for (const Json& l : lists["lists"]) listIds << QString::fromStdString(l["id"].get<std::string>());
  EXPECT_TRUE(listIds.contains("inbox")) << lists.dump();
  const Json first = lists["lists"][0];
  QStringList keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, QStringList({"id", "name", "accountId", "color", "isSystem", "sortOrder", "remoteId"}));

  const Json tags = f.call("list_todo_tags");
  QStringList names;
  for (const Json& t : tags["tags"]) names << QString::fromStdString(t["name"].get<std::string>());
  EXPECT_EQ(names, QStringList({"工作", "个人", "家庭"}));

  EXPECT_EQ(f.call("list_todo_priorities").dump(),
            R"({"success":true,"priorities":[{"id":0,"name":"无优先级","aliases":["none","no priority"]},)"
            R"({"id":1,"name":"低优先级","aliases":["low"]},{"id":2,"name":"中优先级","aliases":["medium","normal"]},)"
            R"({"id":3,"name":"高优先级","aliases":["high","important"]}]})");
  EXPECT_EQ(f.call("list_todo_priorities", Json::array()).value("success", true), false);
}

}  // namespace

// A write the store cannot make (here every write of the table refused as on a
// full disk) is told by the store's own cause, never as malformed data.
TEST(CalendarServerTodos, AWriteTheStoreCannotMakeIsToldByItsCause) {
  ServerTodos f(/*serve=*/true);
  const QString kept = f.create(Json{{"title", "已有"}});
  const QString path = f.dir.filePath(QString::fromLatin1(TodoDatabase::fileName));
  ASSERT_TRUE(QFile::exists(path));
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw);
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
      ASSERT_TRUE(raw->exec(QString("CREATE TRIGGER full_%1 BEFORE %1 ON todos BEGIN SELECT RAISE(ABORT, "
                                    "'database or disk is full'); END")
                                .arg(QLatin1String(when))));
  }
  const QList<std::pair<const char*, Json>> writes = {
      {"create_todo", Json{{"title", "新的"}}},
      {"update_todo", Json{{"todo_id", kept.toStdString()}, {"title", "改过"}}},
      {"delete_todo", Json{{"todo_id", kept.toStdString()}}},
  };
  for (const auto& [method, params] : writes) {
    const QByteArray raw = f.send(QByteArray::fromStdString(Json{{"method", method}, {"params", params}}.dump()));
    const std::optional<Json> reply = json::parse(raw);
    ASSERT_TRUE(reply) << raw.toStdString();
    EXPECT_EQ(reply->value("success", true), false) << method;
    EXPECT_EQ(reply->value("error_code", 0), -27) << method << ": " << raw.toStdString();
    EXPECT_NE(reply->value("error", std::string()).find("database or disk is full"), std::string::npos)
        << method << ": " << raw.toStdString();
  }
  EXPECT_EQ(f.held(kept)->title, "已有");
}
