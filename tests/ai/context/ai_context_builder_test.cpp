#include "ai/context/ai_chat_manager.h"
#include "ai/context/ai_context_builder.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/event_loop.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "user/user_remote_settings.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ctxText(const char* s) { return QString::fromUtf8(s); }

// An engine over real stores in a temporary data folder, its clock at 2025-03-10 10:00 local.
struct ContextWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 10, 10).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  DateTime now() const { return DateTime::now(*clock); }

  ContextWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    installCalendarAccountPorts(*engine);
    bool notes = false, records = false, calendars = false;
    engine->get<NoteManager>().init([&](const QString&) { notes = true; });
    engine->get<RecordManager>().init([&](const QString&) { records = true; });
    engine->get<CalendarAccountManager>().init([&](const QString&) { calendars = true; });
    EXPECT_TRUE(waitUntil([&] { return notes && records && calendars; }, 10000));
  }
  AIChatMemory& chat() { return engine->get<AIChatManager>().currentSession(); }

  EventPtr event(const char* id, const char* title, const DateTime& start, std::optional<DateTime> updated = {}) {
    CalendarEventFields f;
    f.id = QString::fromUtf8(id);
    f.title = QString::fromUtf8(title);
    f.categoryId = QStringLiteral("default_category_personal");
    f.start = start;
    f.end = start.addHours(1);
    f.createdAt = DateTime::local(2025, 1, 1);
    f.updatedAt = updated.value_or(DateTime::local(2025, 1, 1));
    return std::make_shared<CalendarEvent>(CalendarEvent(f));
  }
  TodoItem todo(const char* id, const char* title, TodoPriority priority = TodoPriority::none, bool done = false,
                std::optional<DateTime> start = {}) {
    TodoItemFields f;
    f.id = QString::fromUtf8(id);
    f.title = QString::fromUtf8(title);
    f.priority = priority;
    f.isCompleted = done;
    f.start = start;
    f.createdAt = DateTime::local(2025, 1, 1);
    f.updatedAt = DateTime::local(2025, 1, 1);
    return TodoItem(f);
  }
  void notes(const QList<std::pair<const char*, const char*>>& titlesAndTexts, bool lockLast = false) {
    QList<NoteItem> list;
    for (const auto& [title, text] : titlesAndTexts)
      list.append(NoteItem(QStringLiteral("<p>") + QString::fromUtf8(text) + QStringLiteral("</p>"), QString::fromUtf8(title), now()));
    if (lockLast) list.last().isLock = true;
    bool done = false;
    engine->get<NoteManager>().createAll(list, [&](QList<NoteItem>, QString) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
  }
  void records(const QList<std::pair<const char*, int>>& namesAndDays) {
    QList<RecordItem> list;
    for (const auto& [name, day] : namesAndDays) {
      RecordItem r;
      r.name = QString::fromUtf8(name);
      r.year = 2025, r.month = 3, r.day = day, r.hour = 8;
      r.value = QStringLiteral("5");
      r.unit = QStringLiteral("km");
      list.append(r);
    }
    bool done = false;
    engine->get<RecordManager>().createAll(list, false, [&](QList<RecordItem>, QString) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 10000));
  }
};

QStringList ctxIds(const AIUnifiedContext& c) {
  QStringList out;
  for (const auto& item : c.contextItems) out << item->id;
  return out;
}

QStringList ctxField(const Json& list, const char* key) {
  QStringList out;
  for (const Json& m : list) out << (m[key].is_string() ? m[key].get<QString>() : QString::fromStdString(m[key].dump()));
  return out;
}

}  // namespace

TEST(AIContextBuilder, CollectsTheCalendarItemsByCase) {
  ContextWorld w;
  auto& events = w.engine->get<EventManager>();
  events.loadFromList({w.event("e1", "周会", DateTime::local(2025, 3, 11, 10)),
                       w.event("e2", "复盘", DateTime::local(2025, 3, 12, 15), w.now().addMinutes(-5)),
                       w.event("e3", "远期", DateTime::local(2025, 5, 1, 9))});
  w.engine->get<TodoManager>().loadFromList({w.todo("t1", "写周报", TodoPriority::high, false, DateTime::local(2025, 3, 11)),
                                             w.todo("t2", "买菜")});
  const Json range{{"start_date", "2025-03-10T00:00:00.000"}, {"end_date", "2025-03-13T00:00:00.000"}};

  // B.1: a range; an edit also takes the to-dos in it, and "待办" keeps only those.
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "query", w.chat(), "x", ctxText("这几天有什么"), range)),
            (QStringList{"e1", "e2"}));
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "delete", w.chat(), "x", ctxText("删掉这几天的"), range)),
            (QStringList{"e1", "e2", "t1", "t2"}));
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "delete", w.chat(), "x", ctxText("删掉这几天的待办"), range)),
            (QStringList{"t1", "t2"}));
  // The calendar's search text does not narrow what the assistant is told.
  events.setSearchKeyword(ctxText("周会"));
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "query", w.chat(), "x", ctxText("这几天有什么"), range)),
            (QStringList{"e1", "e2"}));
  events.setSearchKeyword(QString());
  // B.3: planning without a range looks 30 days ahead; B.4 anything else gets nothing.
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "plan", w.chat(), "x", ctxText("帮我规划"), Json::object())),
            (QStringList{"e1", "e2"}));
  EXPECT_TRUE(AIContextBuilder::build(*w.engine, "chat", w.chat(), "x", ctxText("你好"), Json::object()).contextItems.isEmpty());
  // A hidden calendar's items are offered neither for a range nor for planning.
  const auto showCalendar = [&](bool shown) {
    auto& accounts = w.engine->get<CalendarAccountManager>();
    const auto stored = accounts.getCategory(QStringLiteral("default_category_personal"));
    ASSERT_TRUE(stored);
    CalendarCategory category = *stored;
    const bool before = category.isEnabled;
    category.isEnabled = shown;
    bool saved = false;
    ASSERT_TRUE(accounts.updateCategory(category, before, [&](const QString&) { saved = true; }));
    ASSERT_TRUE(waitUntil([&] { return saved; }, 10000));
    w.engine->get<EventManager>().queryInputsChanged();  // as the app's store-change wiring does
  };
  showCalendar(false);
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "query", w.chat(), "x", ctxText("这几天有什么"), range)), QStringList{});
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "plan", w.chat(), "x", ctxText("帮我规划"), Json::object())), QStringList{});
  showCalendar(true);

  // C: changed within the context time; a remembered item appears once, as the store's object.
  w.chat().rememberCalendarItems({events.getEvent("e1")}, "query");
  const AIUnifiedContext recent =
      AIContextBuilder::build(*w.engine, "summarize", w.chat(), "x", ctxText("总结一下"), Json{{"context_time", 10}});
  EXPECT_TRUE(recent.hasContextTime);
  EXPECT_EQ(ctxIds(recent), (QStringList{"e2", "e1"}));  // newest change first
  // An edit with a context time follows the listed result instead (case A).
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "update", w.chat(), "x", ctxText("改一下"), Json{{"context_time", 10}})),
            QStringList{"e1"});
  EXPECT_FALSE(AIContextBuilder::build(*w.engine, "summarize", w.chat(), "x", ctxText("总结一下"), Json{{"context_time", 30.5}})
                   .hasContextTime);

  // A: a follow-up edit takes the listed result; a note as the newest entity gives nothing.
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "delete", w.chat(), "x", ctxText("把刚才那个删掉"), Json::object())),
            QStringList{"e1"});
  NoteItem note(ctxText("<p>x</p>"), ctxText("便签"), w.now());
  w.chat().rememberNoteItems({note}, "create_note");
  EXPECT_TRUE(AIContextBuilder::build(*w.engine, "delete", w.chat(), "x", ctxText("把刚才那个删掉"), Json::object())
                  .contextItems.isEmpty());
}

// A remembered item deleted since (its deletion waits for the sync) is not
// offered again, with a context time as without one.
TEST(AIContextBuilder, ARememberedItemDeletedSinceIsNoCandidate) {
  ContextWorld w;
  auto& events = w.engine->get<EventManager>();
  CalendarEventFields f;
  f.id = QStringLiteral("e9");
  f.title = ctxText("取消的会");
  f.start = DateTime::local(2025, 3, 11, 9);
  f.end = DateTime::local(2025, 3, 11, 10);
  f.createdAt = f.updatedAt = DateTime::local(2025, 1, 1);
  f.deletedAt = w.now().addMinutes(-1);
  const EventPtr gone = std::make_shared<CalendarEvent>(CalendarEvent(f));
  events.loadFromList({w.event("e1", "周会", DateTime::local(2025, 3, 11, 10)), gone});
  ASSERT_NE(events.getEvent("e9"), nullptr);
  w.chat().rememberCalendarItems({events.getEvent("e1"), events.getEvent("e9")}, "create");
  for (const char* action : {"summarize", "chat"}) {
    const AIUnifiedContext c =
        AIContextBuilder::build(*w.engine, action, w.chat(), "x", ctxText("刚才那些"), Json{{"context_time", 10}});
    EXPECT_EQ(ctxIds(c), QStringList{"e1"}) << action;
  }
  EXPECT_EQ(ctxIds(AIContextBuilder::build(*w.engine, "update", w.chat(), "x", ctxText("改一下"), Json{{"context_time", 10}})),
            QStringList{"e1"});
}

TEST(AIContextBuilder, SummaryAndProfile) {
  ContextWorld w;
  w.engine->get<EventManager>().loadFromList({w.event("e1", "周会", DateTime::local(2025, 3, 11, 10))});
  const Json range{{"start_date", "2025-03-10T00:00:00.000"}, {"end_date", "2025-03-13T00:00:00.000"}};
  const AIUnifiedContext c = AIContextBuilder::build(*w.engine, "query", w.chat(), "x", ctxText("这几天"), range);
  EXPECT_EQ(c.contextSummary, ctxText("action=query\ncontext_time=0\nrange=2025-03-10T00:00:00.000 ~ 2025-03-13T00:00:00.000\n"
                                      "calendar_context_entities:\n- [日程] 周会 (2025-03-11T10:00:00.000) [e1]"));
  EXPECT_EQ(c.calendarData.size(), 1u);
  // Neither flag and no profile: no history, no session map, no summary.
  const AIUnifiedContext plain = AIContextBuilder::build(*w.engine, "query_weather", w.chat(), "x", ctxText("上海天气"), Json::object());
  EXPECT_TRUE(plain.contextSummary.isEmpty());
  EXPECT_TRUE(plain.sessionContext.empty());
  EXPECT_TRUE(plain.chatHistory.empty());

  // The profile: a birthday without a nick name, the age one less the day before the birthday.
  auto& user = w.engine->get<UserManager>();
  user.currentUser = UserInfo{.id = 3};
  user.token = ctxText("t");
  UserRemoteSettings settings;  // the birthday the account keeps
  settings.birthday = ctxText("1990-03-11");
  user.userSettings = settings;
  EXPECT_EQ(AIContextBuilder::_buildUserProfile(*w.engine), ctxText("birthday=1990-03-11 age=34"));
  w.clock->advanceMillis(24LL * 3600 * 1000);
  EXPECT_EQ(AIContextBuilder::_buildUserProfile(*w.engine), ctxText("birthday=1990-03-11 age=35"));
  const AIUnifiedContext chat = AIContextBuilder::build(*w.engine, "chat", w.chat(), "x", ctxText("你好"), Json::object());
  EXPECT_TRUE(chat.contextSummary.contains(ctxText("user_profile=birthday=1990-03-11 age=35")));
}

TEST(AIContextBuilder, RangesAreCutAndSaySo) {
  ContextWorld w;
  QList<EventPtr> many;
  for (int i = 0; i < 520; ++i)
    many.append(w.event(QByteArray::number(i).constData(), "会", DateTime::local(2025, 3, 1).addMinutes(qint64(519 - i) * 60)));
  w.engine->get<EventManager>().loadFromList(many);
  const Json range{{"start_date", "2025-03-01T00:00:00.000"}, {"end_date", "2025-04-01T00:00:00.000"}};
  const AIUnifiedContext c = AIContextBuilder::build(*w.engine, "query", w.chat(), "x", ctxText("这个月"), range);
  EXPECT_EQ(c.contextItems.size(), 500);
  EXPECT_EQ(c.contextItems.first()->id, ctxText("519"));  // the earliest first
  EXPECT_TRUE(c.contextSummary.contains(ctxText("omitted_calendar_items=20")));
}

TEST(AIContextBuilder, RanksTheDomainLists) {
  // Hints as the query gives them.
  EXPECT_EQ(AIContextBuilder::_extractQueryHints(ctxText("周报 Review")), (QStringList{"周报 review", "review", "周报"}));
  const QStringList six = AIContextBuilder::_extractQueryHints(ctxText("一二三四五六"));
  EXPECT_EQ(six.size(), 1 + 5 + 4 + 3);
  const QStringList ten = AIContextBuilder::_extractQueryHints(ctxText("甲乙丙丁戊己庚辛壬癸"));
  EXPECT_EQ(ten.size(), 18);
  EXPECT_FALSE(ten.contains(ctxText("己庚辛壬")));  // the 19th, cut
  EXPECT_TRUE(AIContextBuilder::_extractQueryHints(ctxText("周")).isEmpty());
  // The score of a title against "项目周报提交".
  const QStringList hints = AIContextBuilder::_extractQueryHints(ctxText("项目周报提交"));
  // 6 from the equal hint, 4 from the whole query, 2 from each of two three-character hints, 4 from each of three four-character ones.
  EXPECT_EQ(AIContextBuilder::_scoreFields({ctxText("周报")}, hints), 6 + 4 + 2 * 2 + 4 * 3);
  EXPECT_EQ(AIContextBuilder::_dataLimit("todo", "chat", {}), 120);
  EXPECT_EQ(AIContextBuilder::_dataLimit("todo", "suggest_todo", {"ab"}), 50);
  EXPECT_EQ(AIContextBuilder::_dataLimit("record", "chat", {}), 160);
  EXPECT_EQ(AIContextBuilder::_dataLimit("note", "query_note", {"ab"}), 60);

  ContextWorld w;
  QList<TodoItem> todos = {w.todo("done", "写周报", TodoPriority::high, true), w.todo("low", "其他", TodoPriority::low),
                           w.todo("high", "别的", TodoPriority::high),
                           w.todo("late", "过期", TodoPriority::none, false, DateTime::local(2025, 3, 1))};
  w.engine->get<TodoManager>().loadFromList(todos);
  // Overdue first, then by priority; a done to-do after every open one, however well it matches.
  EXPECT_EQ(ctxField(AIContextBuilder::_buildTodoData(*w.engine, "chat", ctxText("写周报"), Json::array()), "id"),
            (QStringList{"late", "high", "low", "done"}));
  const Json late = AIContextBuilder::_buildTodoData(*w.engine, "chat", {}, Json::array())[0];
  EXPECT_EQ(late["is_overdue"], true);
  EXPECT_EQ(json::getString(late, "due_date"), ctxText("2025-03-01T00:00:00.000"));

  // Notes: what was just listed first, then the words; a locked note never goes; a long one goes cut.
  w.notes({{"周报", "本周进展"}, {"购物", "牛奶"}, {"长文", QString(5000, u'字').toUtf8().constData()}, {"日记", "秘密"}}, true);
  const QList<NotePtr> stored = w.engine->get<NoteManager>().notes();
  qint64 shopping = 0;
  for (const NotePtr& n : stored)
    if (n->title == ctxText("购物")) shopping = n->id;
  const Json entities = Json::array({Json{{"entity_type", "query_result"},
                                          {"id", "q"},
                                          {"payload", Json{{"target_entity_type", "note"}}},
                                          {"related_ids", Json::array({QString::number(shopping)})}}});
  const Json notes = AIContextBuilder::_buildNoteData(*w.engine, "chat", ctxText("周报"), entities);
  EXPECT_EQ(ctxField(notes, "title").mid(0, 2), (QStringList{"购物", "周报"}));
  EXPECT_FALSE(ctxField(notes, "title").contains(ctxText("日记")));
  for (const Json& n : notes)
    if (json::getString(n, "title") == ctxText("长文")) {
      EXPECT_EQ(json::getString(n, "plain_text").size(), 4000);
      EXPECT_EQ(n["truncated_fields"], Json::array({"plain_text"}));
    }

  // Records: the words, then the newest entry.
  w.records({{"跑步", 1}, {"体重", 5}, {"跑步", 8}});
  const Json records = AIContextBuilder::_buildRecordData(*w.engine, "chat", ctxText("跑步"), Json::array());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(json::getString(records[0], "date"), ctxText("2025-03-08 08:00"));
  EXPECT_EQ(json::getString(records[1], "date"), ctxText("2025-03-01 08:00"));
  EXPECT_EQ(json::getString(records[2], "name"), ctxText("体重"));
}
