// The assistant's checked plans for notes, records and the timetable: plans
// made from proposals, applied once on the real stores, and the round trips
// with the service emulator that prepare them.

#include "ai/panel/ai_course_coordinator.h"
#include "ai/panel/ai_local_data.h"
#include "course/course_automation.h"
#include "course/course_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "todo/todo_store_ports.h"
#include "user/user_manager.h"

#include <QTemporaryDir>

#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

namespace {

QString planText(const char* s) { return QString::fromUtf8(s); }

Json planNote(const char* id, const char* title, const char* content) {
  return Json{{"id", id}, {"title", QString::fromUtf8(title).toStdString()}, {"plain_text", ""},
              {"content", QString::fromUtf8(content).toStdString()}, {"tag", ""}, {"is_star", false},
              {"related_date", ""}};
}

Json planRecord(const char* id) {
  return Json{{"id", id},     {"name", "体重"},   {"type", ""},      {"desc", ""},
              {"value", "60"}, {"unit", "kg"},    {"date", "2025-03-10"}, {"time", "08:00"}};
}

template <class T>
T planRun(QCoro::Task<T>& task) {
  std::optional<T> out;
  task.then([&out](T value) { out = std::move(value); });
  EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, 20000));
  return out.value_or(T{});
}

// The record sync queue as the sync engine would take entries; it can refuse one.
class PlanRecordingQueue final : public RecordSyncQueue {
 public:
  QList<QPair<qint64, SyncOperationType>> queued;
  int refuseCall = -1;  // the call number (0 first) answered with an error
  int calls = 0;
  void addRecordSyncTask(const RecordItem& record, SyncOperationType op, Done done) override {
    if (calls++ == refuseCall) return done(QStringLiteral("sync queue is full"));
    queued.append({record.id, op});
    done({});
  }
  void addRecordSyncTasks(const QList<RecordItem>&, Done done) override { done({}); }
  bool hasPendingRecordMutation(const QString&) const override { return false; }
  void addRecordCategorySyncTask(const RecordCategory&, SyncOperationType, const QStringList&) override {}
};

}  // namespace

// Proposals checked against exactly the forms the service was shown.
TEST(AiLocalPlans, ProposalsAreCheckedAgainstTheCandidates) {
  const Json notes = Json::array({planNote("3", "周报", "<p>本周完成</p>"), planNote("5", "购物", "<p>牛奶</p>")});
  const Json records = Json::array({planRecord("8")});
  struct Row {
    const char* name;
    const char* domain;
    Json proposal;
    const char* refusal;
  };
  const std::vector<Row> rows = {
      {"neither update nor delete", "note", Json{{"operation", "merge"}, {"ids", {"3"}}}, "请明确需要修改还是删除。"},
      {"a repeated id", "note", Json{{"operation", "delete"}, {"ids", {"3", "3"}}}, "未能唯一定位对象，请先查询后指定其中一项。"},
      {"an id never shown", "note", Json{{"operation", "delete"}, {"ids", {"4"}}}, "未能唯一定位对象，请先查询后指定其中一项。"},
      {"a delete with patches", "note",
       Json{{"operation", "delete"}, {"ids", {"3"}}, {"patches", {Json{{"id", "3"}, {"changes", {{"title", "x"}}}}}}},
       "修改内容与对象数量不一致。"},
      {"an update short of a patch", "note",
       Json{{"operation", "update"}, {"ids", {"3", "5"}}, {"patches", {Json{{"id", "3"}, {"changes", {{"title", "x"}}}}}}},
       "修改内容与对象数量不一致。"},
      {"a patch for another id", "note",
       Json{{"operation", "update"}, {"ids", {"3"}}, {"patches", {Json{{"id", "5"}, {"changes", {{"title", "x"}}}}}}},
       "修改对象不一致。"},
      {"a second patch for one id", "note",
       Json{{"operation", "update"},
            {"ids", {"3"}},
            {"patches", {Json{{"id", "3"}, {"changes", {{"title", "x"}}}}, Json{{"id", "3"}, {"changes", {{"tag", "y"}}}}}}},
       "修改对象不一致。"},
      {"no changes", "note", Json{{"operation", "update"}, {"ids", {3}}, {"patches", {Json{{"id", 3}, {"changes", Json::object()}}}}},
       "修改字段不完整或不支持，请重新描述。"},
      {"a record key on a note", "note",
       Json{{"operation", "update"}, {"ids", {"3"}}, {"patches", {Json{{"id", "3"}, {"changes", {{"name", "x"}}}}}}},
       "修改字段不完整或不支持，请重新描述。"},
      {"a star as text", "note",
       Json{{"operation", "update"}, {"ids", {"3"}}, {"patches", {Json{{"id", "3"}, {"changes", {{"is_star", "true"}}}}}}},
       "星标状态无效。"},
      {"two body changes", "note",
       Json{{"operation", "update"},
            {"ids", {"3"}},
            {"patches", {Json{{"id", "3"}, {"changes", {{"content", "a"}, {"append_content", "b"}}}}}}},
       "不能同时整体替换、追加和局部修改正文。"},
      {"a value as a number", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"value", 5}}}}}}},
       "字段内容无效或过长。"},
      {"24:00", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"time", "24:00"}}}}}}},
       "记录时间无效。"},
      {"9:30", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"time", "9:30"}}}}}}},
       "记录时间无效。"},
      {"2024-2-3", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"date", "2024-2-3"}}}}}}},
       "日期无效，请使用真实的年、月、日。"},
      {"2024-02-30", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"date", "2024-02-30"}}}}}}},
       "日期无效，请使用真实的年、月、日。"},
      {"a blank name", "record",
       Json{{"operation", "update"}, {"ids", {"8"}}, {"patches", {Json{{"id", "8"}, {"changes", {{"name", "  "}}}}}}},
       "记录名称不能为空。"},
      {"an empty text to replace", "note",
       Json{{"operation", "update"},
            {"ids", {"3"}},
            {"patches", {Json{{"id", "3"}, {"changes", {{"replace_text", {{"from", ""}, {"to", "x"}}}}}}}}},
       "请指定要替换的原文。"},
      {"a text not in the note", "note",
       Json{{"operation", "update"},
            {"ids", {"3"}},
            {"patches", {Json{{"id", "3"}, {"changes", {{"replace_text", {{"from", "下周"}, {"to", "x"}}}}}}}}},
       "便签中未找到要替换的原文，请核对后重试。"},
  };
  for (const Row& row : rows) {
    const bool isNote = QLatin1String(row.domain) == QLatin1String("note");
    const AiResult<Json> plan = AILocalData::prepare(QLatin1String(row.domain), row.proposal, isNote ? notes : records);
    ASSERT_TRUE(plan.error) << row.name;
    EXPECT_EQ(plan.error->kind, AiError::Kind::format) << row.name;
    EXPECT_EQ(plan.error->message.toStdString(), row.refusal) << row.name;
  }
  // Numeric ids are taken as text; the plan holds each target before and after.
  const AiResult<Json> plan = AILocalData::prepare(
      QStringLiteral("note"),
      Json{{"operation", "update"}, {"ids", {3}}, {"patches", {Json{{"id", 3}, {"changes", {{"content", "a\nb <i>"}}}}}}}, notes);
  ASSERT_FALSE(plan.error) << plan.error->message.toStdString();
  const Json& entry = plan.value["entries"][0];
  EXPECT_EQ(entry["id"], "3");
  EXPECT_EQ(entry["before"], notes[0]);
  EXPECT_EQ(json::getString(entry["after"], "content"), QStringLiteral("<p>a<br>b &lt;i&gt;</p>"));
  EXPECT_EQ(plan.value["applied"], false);
  EXPECT_EQ(plan.value["completed_ids"], Json::array());
}

TEST(AiLocalPlans, ReplacingVisibleTextKeepsTheMarkup) {
  const auto replaced = [](const char* html, const char* from, const char* to) {
    return AILocalData::replaceNoteText(planText(html), planText(from), planText(to)).value.toStdString();
  };
  EXPECT_EQ(replaced("<p><b>He</b>llo world</p>", "Hello", "Hi"), "<p><b>Hi</b> world</p>");
  EXPECT_EQ(replaced("<p>aaa</p>", "aa", "b"), "<p>ba</p>");  // left to right, no overlap
  EXPECT_EQ(replaced("<p>买<i>牛奶</i>和牛奶</p>", "牛奶", "豆浆"), "<p>买<i>豆浆</i>和豆浆</p>");
  EXPECT_EQ(replaced("<p>A &amp; B</p>", "& B", "< C"), "<p>A &lt; C</p>");
  EXPECT_EQ(replaced("<ul><li><a href=\"x\">旧</a>名</li></ul>", "旧名", "新"), "<ul><li><a href=\"x\">新</a></li></ul>");
}

TEST(AiLocalPlans, DescribingItemsAndPlans) {
  Json long800 = planNote("1", "长", "");
  long800["plain_text"] = QString(800, u'字').toStdString();
  Json long801 = long800;
  long801["plain_text"] = QString(801, u'字').toStdString();
  EXPECT_TRUE(describeLocalItems(QStringLiteral("note"), Json::array({long800})).endsWith(QString(800, u'字') + planText("\n标签：")));
  EXPECT_TRUE(describeLocalItems(QStringLiteral("note"), Json::array({long801}))
                  .contains(QString(800, u'字') + planText("…（打开便签查看全文）\n标签：")));
  EXPECT_EQ(describeLocalItems(QStringLiteral("record"), Json::array()), planText("没有找到符合条件的记录。"));
  EXPECT_EQ(describeLocalItems(QStringLiteral("record"), Json::array({planRecord("8")})),
            planText("1. 体重 60kg\n2025-03-10 08:00\n "));
  const AiResult<Json> star = AILocalData::prepare(
      QStringLiteral("note"),
      Json{{"operation", "update"}, {"ids", {"3"}}, {"patches", {Json{{"id", "3"}, {"changes", {{"is_star", true}}}}}}},
      Json::array({planNote("3", "周报", "<p>x</p>")}));
  ASSERT_FALSE(star.error);
  // The plain text of the after form is the note's own: only the star differs from before (plain text aside).
  Json plan = star.value;
  plan["entries"][0]["before"]["plain_text"] = plan["entries"][0]["after"]["plain_text"];
  EXPECT_EQ(describeLocalPlan(plan), planText("周报  \n\n星标：false → true"));
}

class AiLocalPlansOnStores : public ::testing::Test {
 public:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 10, 9, 0).microsecondsSinceEpoch());
    open();
  }
  void open() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<RecordStorePorts>().syncQueue = queue;
    AILocalData data(*engine);
    QCoro::Task<QString> loaded = data.init();
    EXPECT_EQ(planRun(loaded), QString());
  }
  qint64 note(const char* title, const char* content) {
    std::optional<NoteItem> stored;
    engine->get<NoteManager>().create(NoteItem(planText(content), planText(title), DateTime::now(*clock)),
                                      [&](std::optional<NoteItem> n, const QString&) { stored = n.value_or(NoteItem()); });
    EXPECT_TRUE(waitUntil([&] { return stored.has_value(); }, 20000));
    return stored->id;
  }
  qint64 record(const char* name, const char* value) {
    RecordItem r;
    r.name = planText(name);
    r.value = planText(value);
    r.year = 2025, r.month = 3, r.day = 10, r.hour = 8;
    std::optional<RecordItem> stored;
    engine->get<RecordManager>().create(r, [&](std::optional<RecordItem> s, const QString&) { stored = s.value_or(RecordItem()); });
    EXPECT_TRUE(waitUntil([&] { return stored.has_value(); }, 20000));
    return stored->id;
  }
  AILocalData::Applied apply(const Json& plan) {
    AILocalData data(*engine);
    QCoro::Task<AILocalData::Applied> task = data.apply(plan);
    return planRun(task);
  }

  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<PlanRecordingQueue> queue = std::make_shared<PlanRecordingQueue>();
  std::unique_ptr<Engine> engine;
};

// A plan is applied once on notes.db; edited or locked notes since the preview
// refuse it before anything is written.
TEST_F(AiLocalPlansOnStores, NotePlansApplyOnceAndRefuseChangedNotes) {
  const QString a = QString::number(note("周报", "<p><b>本周</b>完成</p>"));
  const QString b = QString::number(note("购物", "<p>牛奶</p>"));
  AILocalData data(*engine);
  const Json proposal = Json{{"operation", "update"},
                             {"ids", {a.toStdString(), b.toStdString()}},
                             {"patches",
                              {Json{{"id", a.toStdString()}, {"changes", {{"replace_text", {{"from", "本周完成"}, {"to", "下周继续"}}}}}},
                               Json{{"id", b.toStdString()}, {"changes", {{"related_date", "2025-03-12"}, {"is_star", true}}}}}}};
  const AiResult<Json> plan = AILocalData::prepare(QStringLiteral("note"), proposal, data.items(QStringLiteral("note")));
  ASSERT_FALSE(plan.error) << plan.error->message.toStdString();

  // Edited after the preview: refused, nothing written.
  NoteItem edited = *engine->get<NoteManager>().notes().back();
  for (const auto& n : engine->get<NoteManager>().notes())
    if (n->id == b.toLongLong()) edited = *n;
  edited.title = planText("购物清单");
  bool saved = false;
  engine->get<NoteManager>().update(edited, [&](std::optional<NoteItem>, const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }, 20000));
  const AILocalData::Applied refused = apply(plan.value);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message, planText("对象已变化、被锁定或删除，请重新生成预览。"));
  EXPECT_EQ(refused.plan["completed_ids"], Json::array());

  // A fresh preview applies, and the file holds it.
  const AiResult<Json> again = AILocalData::prepare(QStringLiteral("note"), proposal, data.items(QStringLiteral("note")));
  ASSERT_FALSE(again.error);
  const AILocalData::Applied applied = apply(again.value);
  ASSERT_FALSE(applied.error) << applied.error->message.toStdString();
  EXPECT_EQ(applied.plan["applied"], true);
  EXPECT_EQ(json::toStringList(applied.result["ids"]), (QStringList{a, b}));
  EXPECT_EQ(apply(applied.plan).error->message, planText("这项操作已经完成。"));
  open();  // what notes.db holds
  QHash<qint64, NoteItem> stored;
  for (const auto& n : engine->get<NoteManager>().notes()) stored.insert(n->id, *n);
  EXPECT_EQ(stored.value(a.toLongLong()).content, planText("<p><b>下周继续</b></p>"));
  EXPECT_EQ(stored.value(b.toLongLong()).day, 12);
  EXPECT_TRUE(stored.value(b.toLongLong()).isStar);
  EXPECT_EQ(stored.value(b.toLongLong()).title, planText("购物清单"));

  // A locked note is no candidate: never shown, never planned.
  NoteItem locked = stored.value(a.toLongLong());
  locked.isLock = true;
  saved = false;
  engine->get<NoteManager>().update(locked, [&](std::optional<NoteItem>, const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }, 20000));
  for (const Json& item : AILocalData(*engine).items(QStringLiteral("note"))) EXPECT_NE(json::getString(item, "id"), a);
}

// A record plan stops at a write that fails, records what it wrote, and goes on
// from there when applied again; every write is queued for sync.
TEST_F(AiLocalPlansOnStores, RecordPlansResumeAfterAFailedWrite) {
  const QString a = QString::number(record("体重", "60"));
  const QString b = QString::number(record("体重", "61"));
  AILocalData data(*engine);
  const Json proposal = Json{{"operation", "update"},
                             {"ids", {a.toStdString(), b.toStdString()}},
                             {"patches",
                              {Json{{"id", a.toStdString()}, {"changes", {{"value", "59.5"}}}},
                               Json{{"id", b.toStdString()}, {"changes", {{"time", "21:30"}, {"date", "2025-03-09"}}}}}}};
  const AiResult<Json> plan = AILocalData::prepare(QStringLiteral("record"), proposal, data.items(QStringLiteral("record")));
  ASSERT_FALSE(plan.error) << plan.error->message.toStdString();
  queue->refuseCall = 1;
  const AILocalData::Applied partly = apply(plan.value);
  ASSERT_TRUE(partly.error);
  EXPECT_EQ(json::toStringList(partly.plan["completed_ids"]), QStringList{a});
  EXPECT_EQ(partly.plan["applied"], false);
  const AILocalData::Applied resumed = apply(partly.plan);
  ASSERT_FALSE(resumed.error) << resumed.error->text().toStdString();
  EXPECT_EQ(json::toStringList(resumed.result["ids"]), (QStringList{a, b}));
  ASSERT_EQ(queue->queued.size(), 2);
  EXPECT_EQ(queue->queued[0], qMakePair(a.toLongLong(), SyncOperationType::update));
  EXPECT_EQ(queue->queued[1], qMakePair(b.toLongLong(), SyncOperationType::update));
  open();
  QHash<QString, Json> forms;
  for (const Json& item : AILocalData(*engine).items(QStringLiteral("record"))) forms.insert(json::getString(item, "id"), item);
  EXPECT_EQ(json::getString(forms.value(a), "value"), QStringLiteral("59.5"));
  EXPECT_EQ(json::getString(forms.value(b), "time"), QStringLiteral("21:30"));
  EXPECT_EQ(json::getString(forms.value(b), "date"), QStringLiteral("2025-03-09"));

  // A delete leaves no items, names the ids and is queued as a delete.
  const AiResult<Json> removal = AILocalData::prepare(
      QStringLiteral("record"), Json{{"operation", "delete"}, {"ids", {a.toStdString()}}}, AILocalData(*engine).items(QStringLiteral("record")));
  ASSERT_FALSE(removal.error);
  queue->queued.clear();
  const AILocalData::Applied removed = apply(removal.value);
  ASSERT_FALSE(removed.error);
  EXPECT_EQ(removed.result["items"], Json::array());
  EXPECT_EQ(json::toStringList(removed.result["ids"]), QStringList{a});
  ASSERT_EQ(queue->queued.size(), 1);
  EXPECT_EQ(queue->queued[0].second, SyncOperationType::remove);
}

class AiPlanRoundTrips : public AiLocalPlansOnStores {
 public:
  void SetUp() override {
    AiLocalPlansOnStores::SetUp();
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = QStringLiteral("session-token-9");
  }
  AIService service() { return AIService(*engine, {emulator.baseUrl(), {}}); }
  AiResult<Json> local(const AILocalDataCoordinator::Input& input) {
    const AIService client = service();
    AILocalDataCoordinator coordinator(*engine, client);
    QCoro::Task<AiResult<Json>> task = coordinator.prepare(input);
    return planRun(task);
  }
  Json lastBody() { return emulator.requests.isEmpty() ? Json() : emulator.requests.last().json; }
  AiServiceEmulator emulator;
};

TEST_F(AiPlanRoundTrips, LocalDataRoundsAskOnlyWhatTheyMayAnswer) {
  const QString first = QString::number(note("甲", "<p>一</p>"));
  const QString second = QString::number(note("乙", "<p>二</p>"));
  // An edit pointing back with nothing to point at: no request.
  AILocalDataCoordinator::Input edit{planText("把它删掉"), {}, QStringLiteral("note"), Json::array(), true};
  EXPECT_EQ(json::getString(local(edit).value, "clarification"), planText("没有找到当前要操作的对象，请先查询并指定其中一项。"));
  edit.recentEntities = Json::array({Json{{"entity_type", "record"}, {"id", "1"}}});
  EXPECT_EQ(json::getString(local(edit).value, "clarification"), planText("没有找到当前要操作的对象，请先查询并指定其中一项。"));
  EXPECT_TRUE(emulator.requests.isEmpty());
  // After a query of the notes, "删除第二条" sends exactly those, in the query's order.
  edit.text = planText("删除第二条");
  edit.recentEntities = Json::array({Json{{"entity_type", "query_result"},
                                          {"related_ids", {second.toStdString(), first.toStdString()}},
                                          {"payload", {{"target_entity_type", "note"}}}}});
  emulator.script("local-data-operation",
                  AiServiceEmulator::plain(QByteArray(R"({"operation":"delete","ids":[")") + first.toUtf8() + "\"]}"));
  const AiResult<Json> planned = local(edit);
  ASSERT_FALSE(planned.error) << planned.error->message.toStdString();
  const Json sent = json::parse(json::getString(lastBody(), "items")).value_or(lastBody().value("items", Json()));
  QStringList ids;
  for (const Json& item : sent) ids << json::getString(item, "id");
  EXPECT_EQ(ids, (QStringList{second, first}));
  EXPECT_EQ(json::getString(planned.value["plan"], "operation"), QStringLiteral("delete"));

  // Questions: the answer's items, each once; a reply that edits or names what was not sent is refused.
  AILocalDataCoordinator::Input question{planText("我的便签"), {}, QStringLiteral("note")};
  emulator.script("local-data-operation", AiServiceEmulator::plain(QByteArray(R"({"operation":"query","clarification":"  ","answer":"两条","ids":[")") +
                                                                   first.toUtf8() + "\",\"" + first.toUtf8() + "\"]}"));
  const AiResult<Json> answered = local(question);
  ASSERT_FALSE(answered.error) << answered.error->message.toStdString();
  EXPECT_EQ(answered.value["items"].size(), 1u);
  EXPECT_EQ(json::getString(answered.value, "answer"), planText("两条"));
  EXPECT_EQ(answered.value["omitted_count"], 0);
  emulator.script("local-data-operation", AiServiceEmulator::plain(R"({"operation":"update","ids":[]})"));
  EXPECT_EQ(local(question).error->message, planText("查询不能执行修改操作。"));
  emulator.script("local-data-operation", AiServiceEmulator::plain(R"({"operation":"query","ids":["99999"]})"));
  EXPECT_EQ(local(question).error->message, planText("查询结果包含不存在的对象，请重试。"));
  emulator.script("local-data-operation", AiServiceEmulator::plain(R"({"error":"服务繁忙"})"));
  EXPECT_EQ(local(question).error->message, planText("服务繁忙"));
  AILocalDataCoordinator::Input records{planText("我的记录"), {}, QStringLiteral("record")};
  EXPECT_EQ(json::getString(local(records).value, "clarification"), planText("没有找到可读取的记录。"));
}

TEST_F(AiPlanRoundTrips, AHundredCandidatesAtMostAndTheRestCounted) {
  QList<NoteItem> many;
  for (int i = 0; i < 150; ++i) many << NoteItem(QStringLiteral("<p>n%1</p>").arg(i), QStringLiteral("t%1").arg(i), DateTime::now(*clock));
  bool created = false;
  engine->get<NoteManager>().createAll(many, [&](QList<NoteItem>, QString) { created = true; });
  ASSERT_TRUE(waitUntil([&] { return created; }, 20000));
  emulator.script("local-data-operation", AiServiceEmulator::plain(R"({"operation":"query","ids":[]})"));
  const AiResult<Json> answered = local({planText("所有便签"), {}, QStringLiteral("note")});
  ASSERT_FALSE(answered.error);
  EXPECT_EQ(answered.value["omitted_count"], 50);
  const Json body = lastBody();
  const Json items = json::parse(json::getString(body, "items")).value_or(body.value("items", Json()));
  EXPECT_EQ(items.size(), 100u);
  EXPECT_TRUE(json::getString(body, "inputText").contains(planText("\n未提供的候选数量:50；未提供的数据不得猜测。")));
}

// The course store's load error was dropped and the service asked about an
// empty timetable as if the user had none.
TEST_F(AiPlanRoundTrips, ACourseStoreThatDoesNotLoadEndsTheRequestWithItsError) {
  QTemporaryDir other;
  {
    // A timetable file that opens but cannot be read: its table lacks the entities' data.
    const auto file = SqliteDatabase::open(other.filePath(QStringLiteral("courses.db")));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->exec(QStringLiteral("CREATE TABLE course_entities (uuid TEXT PRIMARY KEY, entity_type TEXT, "
                                          "timetable_uuid TEXT, remote_id TEXT, is_delete INTEGER)")));
  }
  Engine broken(Engine::Options{.dataDir = other.path(), .clock = clock});
  const AIService client = service();
  AICourseCoordinator coordinator(client, broken.get<CourseManager>());
  emulator.script("parse-course-operation", AiServiceEmulator::plain(R"({"operation":"list_courses","params":{}})"));
  QCoro::Task<AiResult<AICoursePreparation>> task =
      coordinator.prepare({planText("今天有什么课"), {}, Json::array(), Json::array(), {}, false});
  const AiResult<AICoursePreparation> got = planRun(task);
  ASSERT_TRUE(got.error);
  EXPECT_NE(got.error->kind, AiError::Kind::format);
  EXPECT_TRUE(got.error->message.startsWith(planText("课程表加载失败："))) << got.error->message.toStdString();
  EXPECT_TRUE(emulator.requests.isEmpty());
}

TEST_F(AiPlanRoundTrips, CourseCommandsInUpToThreeRounds) {
  CourseManager& courses = engine->get<CourseManager>();
  bool loaded = false;
  courses.init([&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
  // One term in courses.db to ask about.
  bool created = false;
  CourseAutomation(courses).execute(QStringLiteral("create_timetable"),
                                    Json{{"name", "春季学期"}, {"term_start", "2025-02-17"}, {"term_end", "2025-07-06"}, {"total_weeks", 20}}, false,
                                    [&](std::optional<Json> reply, const CourseAutomation::Failure& failure) {
                                      EXPECT_TRUE(reply) << failure.message.toStdString();
                                      created = true;
                                    });
  ASSERT_TRUE(waitUntil([&] { return created; }, 20000));
  const qint64 revision = courses.revision();
  const auto prepare = [&](const char* text, bool mutate) {
    const AIService client = service();
    AICourseCoordinator coordinator(client, courses);
    QCoro::Task<AiResult<AICoursePreparation>> task = coordinator.prepare({planText(text), {}, Json::array(), Json::array(), {}, mutate});
    return planRun(task);
  };
  const auto script = [&](const char* body) { emulator.script("parse-course-operation", AiServiceEmulator::plain(body)); };
  const auto courseData = [&](int fromEnd) {
    const Json body = emulator.requests[emulator.requests.size() - fromEnd].json;
    return json::parse(json::getString(body, "courseData")).value_or(body.value("courseData", Json()));
  };

  // An edit resolved by a read first; the write is only validated.
  script(R"({"operation":"list_timetables","params":{}})");
  script(R"({"operation":"create_timetable","params":{"name":"新学期","term_start":"2025-09-01","term_end":"2026-01-04","total_weeks":18}})");
  const AiResult<AICoursePreparation> write = prepare("新建一个学期", true);
  ASSERT_FALSE(write.error) << write.error->text().toStdString();
  EXPECT_EQ(write.value.operation, QStringLiteral("create_timetable")) << write.value.clarification.toStdString() << " after " << emulator.requests.size();
  EXPECT_TRUE(write.value.needsConfirmation());
  EXPECT_EQ(json::getString(courseData(1)["resolved_query"], "operation"), QStringLiteral("list_timetables"));
  EXPECT_EQ(courseData(1)["omitted_counts"], Json::object());
  EXPECT_EQ(courses.revision(), revision);
  EXPECT_EQ(courses.timetables().size(), 1);  // validation wrote nothing

  // A failed validation goes back once; failing again, its message is the answer.
  script(R"({"operation":"create_timetable","params":{"name":"x"}})");
  script(R"({"operation":"create_timetable","params":{"name":"x"}})");
  const AiResult<AICoursePreparation> failed = prepare("建学期", true);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->message, planText("创建学期需要名称和总周数"));
  EXPECT_TRUE(json::getString(courseData(1), "validation_error").startsWith(planText("上次计划没有执行：")));

  const std::vector<std::tuple<const char*, bool, QStringList, std::optional<QString>, QString>> rows = {
      {"三次都在查", true,
       {R"({"operation":"list_courses","params":{}})", R"({"operation":"list_courses","params":{}})",
        R"({"operation":"list_courses","params":{}})"},
       std::nullopt, planText("请指定需要调整的课程及修改范围。")},
      {"删课", false, {R"({"operation":"delete_course","params":{}})"}, planText("查询不能执行课程修改，请明确要修改的内容。"), {}},
      {"改名", true, {R"({"operation":"rename_course","params":{}})"}, planText("课程操作解析不完整，请重新描述"), {}},
      {"参数是列表", true, {R"({"operation":"list_courses","params":[]})"}, planText("课程操作解析不完整，请重新描述"), {}},
      {"什么都没有", true, {R"({"operation":""})"}, std::nullopt, planText("请补充课程名称、日期和节次。")},
      {"哪门", true, {R"({"operation":"delete_course","params":{},"clarification":"哪一门课？"})"}, std::nullopt,
       planText("哪一门课？")},
  };
  for (const auto& [text, mutate, replies, error, clarification] : rows) {
    for (const QString& r : replies) script(r.toUtf8().constData());
    const AiResult<AICoursePreparation> got = prepare(text, mutate);
    if (error) {
      ASSERT_TRUE(got.error) << text;
      EXPECT_EQ(got.error->message, *error) << text;
    } else {
      ASSERT_FALSE(got.error) << text << got.error->message.toStdString();
      EXPECT_EQ(got.value.clarification, clarification) << text;
      EXPECT_FALSE(got.value.needsConfirmation()) << text;
    }
  }
  script(R"({"operation":"list_courses","params":{}})");
  const AiResult<AICoursePreparation> read = prepare("有哪些课", false);
  ASSERT_FALSE(read.error);
  EXPECT_EQ(read.value.operation, QStringLiteral("list_courses"));
  EXPECT_FALSE(read.value.needsConfirmation());
  EXPECT_TRUE(read.value.preview.value("success", false));
}
