// The assistant's intents over what the user already has, on real stores
// (events.db with a weekly series, an all-day trip and the holidays, todos.db
// with a repeating to-do, notes.db, records.db, courses.db) against the
// service emulator: the messages, the request bodies and the stores.

#include "accounts/calendar_account_manager.h"
#include "ai/panel/ai_local_data.h"
#include "ai/panel/ai_panel_session.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "course/course_automation.h"
#include "course/course_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "support/maker_services/weather.h"
#include "support/stdout_capture.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString ihText(const char* s) { return QString::fromUtf8(s); }

DateTime ihAt(int month, int day, int hour = 0, int minute = 0) { return DateTime::local(2025, month, day, hour, minute); }

}  // namespace

class AiIntentHandlersTest : public ::testing::Test {
 public:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(ihAt(3, 31, 9).microsecondsSinceEpoch());  // a Monday
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = ihText("session-token-9");
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    bool accountsLoaded = false;
    accounts.init([&](const QString&) { accountsLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return accountsLoaded; }, 20000));
    std::optional<QString> loaded;
    events().loadFromDatabase(false, [&](const QString& e) { loaded = e; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
    bool todosRead = false;
    todos().init([&](const QString&) { todosRead = true; });
    ASSERT_TRUE(waitUntil([&] { return todosRead; }, 20000));
    AILocalData stores(*engine);
    QCoro::Task<QString> opened = stores.init();
    bool storesOpen = false;
    opened.then([&](const QString&) { storesOpen = true; });
    ASSERT_TRUE(waitUntil([&] { return storesOpen; }, 20000));
    session().serviceConfig = {ai.baseUrl(), {}};

    (void)engine->get<BuiltInCalendarSources>();  // the holidays of 4–6 April
    add(event("meet-a", "评审", ihAt(3, 31, 10), ihAt(3, 31, 11)));
    add(event("meet-b", "面试", ihAt(3, 31, 10, 30), ihAt(3, 31, 11, 30)));
    add(event("meet-c", "复盘", ihAt(3, 31, 15), ihAt(3, 31, 16)));
    auto series = event("series-w", "周会", ihAt(3, 17, 14), ihAt(3, 17, 15));
    EventRecurrence::Options weekly;
    weekly.byWeekdays = QList<Weekday>{Weekday::mo};
    series->recurrence = EventRecurrence(FrequencyType::weekly, weekly);
    series->exDates = QList<DateTime>{ihAt(3, 24, 14)};
    series->color = 0xFF2196F3u;
    series->star = true;
    add(series);
    auto trip = event("trip", "出差", ihAt(4, 2), ihAt(4, 4));
    trip->allDay = true;
    add(trip);
    TodoItemFields rent;
    rent.id = QStringLiteral("todo-rent");
    rent.title = ihText("交房租");
    rent.start = ihAt(4, 1, 20);
    rent.end = ihAt(4, 1, 20, 30);
    addTodo(TodoItem(rent));
    TodoItemFields daily;
    daily.id = QStringLiteral("todo-daily");
    daily.title = ihText("打卡");
    daily.start = ihAt(3, 30, 21);
    daily.end = ihAt(3, 30, 21, 15);
    daily.recurrence = EventRecurrence(FrequencyType::daily);
    addTodo(TodoItem(daily));
  }

  AiPanelSession& session() { return engine->get<AiPanelSession>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  AIChatMemory& chat() { return session().memory(); }

  EventPtr event(const char* id, const char* title, const DateTime& start, const DateTime& end) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QLatin1String(id);
    e->title = ihText(title);
    e->categoryId = QStringLiteral("default_category_work");
    e->start = start;
    e->end = end;
    return e;
  }
  void add(const EventPtr& e) {
    std::optional<QString> written;
    events().addEvent(e, [&](const QString& error) { written = error; });
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
    ASSERT_TRUE(written->isEmpty()) << written->toStdString();
  }
  void addTodo(const TodoItem& todo) {
    std::optional<QString> written;
    todos().addTodo(todo, [&](const QString& error) { written = error; });
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
  }
  // The compact maps of the week's range query, as a context carries them.
  Json week() {
    Json out = Json::array();
    for (const auto& item : events().getEventsInRange(ihAt(3, 31), ihAt(4, 7))) out.push_back(item->toJsonSimple());
    return out;
  }
  AiPanelTurn turn(const char* action, const char* text, const Json& calendarData = Json::array(),
                   const Json& intent = Json::object()) {
    AiPanelTurn t{std::make_shared<AiPanelRun>(*engine, session().serviceConfig), QLatin1String(action), ihText(text),
                  {}, intent};
    t.context.calendarData = calendarData;
    return t;
  }
  void run(QCoro::Task<> task) {
    bool done = false;
    task.then([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }, 20000));
  }
  // "type text" per message, Markdown by its text.
  QStringList shown() {
    static const QStringList types = {"text", "image", "voice", "eventListImport", "eventCalendarImport", "eventCardList",
                                      "deleteConfirm", "markdown", "markdownMermaid", "markdownSuggest", "todoList",
                                      "todoChecklist", "specialEventCard", "navLink", "recordListImport"};
    QStringList out;
    for (const AIChatMessagePtr& m : chat().messages()) {
      QString body = m->text;
      if (m->extra.is_object() && m->extra.contains("markdownData")) body = json::getString(m->extra, "markdownData");
      out << types.value(int(m->type)) + u' ' + body;
    }
    return out;
  }
  AIChatMessagePtr message(qsizetype i) { return chat().messages().value(i); }
  Json sent(const char* action, const char* key) {
    for (auto it = ai.requests.crbegin(); it != ai.requests.crend(); ++it)
      if (it->action == QLatin1String(action)) {
        const Json& body = it->json;
        return json::parse(json::getString(body, key)).value_or(body.value(key, Json()));
      }
    return Json();
  }
  QStringList ids(const Json& maps) {
    QStringList out;
    for (const Json& m : maps) out << json::getString(m, "id");
    return out;
  }

  QTemporaryDir dir;
  AiServiceEmulator ai;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
};

// Only candidates count, each once, as their lines complete; numeric ids, two
// objects on one line and lists are passed over.
TEST_F(AiIntentHandlersTest, QueryShowsTheNamedCandidatesFromTheStores) {
  ai.script("query-schedule", AiServiceEmulator::stored(QStringLiteral("query-schedule.ids.sse"), 9));
  AiPanelTurn t = turn("query", "今天有什么会", Json::array({events().getEvent("meet-a")->toJsonSimple(),
                                                           events().getEvent("series-w__2025-03-31")->toJsonSimple(),
                                                           events().getEvent("meet-c")->toJsonSimple()}));
  t.context.todoData = Json::array({Json{{"id", "todo-rent"}, {"title", "交房租"}}});
  run(session()._handleQueryEvent(t));
  EXPECT_EQ(shown(), (QStringList{ihText("eventCardList 找到2个相关日程"), ihText("navLink 去看看日程"),
                                  ihText("todoList 找到1个相关待办"), ihText("navLink 去看看待办")}))
      << shown().join(u'\n').toStdString();
  EXPECT_EQ(ids(message(0)->extra["events"]), (QStringList{"meet-a", "series-w__2025-03-31"}));
  EXPECT_EQ(json::getString(message(0)->extra["events"][0], "title"), ihText("评审"));
  EXPECT_EQ(ids(message(2)->extra["todos"]), QStringList{"todo-rent"});
  EXPECT_EQ(ids(sent("query-schedule", "calendarData")), (QStringList{"meet-a", "series-w__2025-03-31", "meet-c"}));
  EXPECT_EQ(ids(sent("query-schedule", "todoData")), QStringList{"todo-rent"});
  EXPECT_EQ(chat().recentEntities().front().relatedIds,
            (QStringList{"meet-a", "series-w__2025-03-31", "todo-rent"}));

  // From the to-do query: no events to send, nothing found.
  chat().clear();
  ai.script("query-schedule", AiServiceEmulator::deltas({ihText("{\"id\":\"meet-a\"}")}));
  run(session()._handleQueryTodo(turn("query_todo", "有哪些待办", week())));
  EXPECT_EQ(sent("query-schedule", "calendarData"), Json::array());
  EXPECT_EQ(shown().front(), ihText("text 未查询到任何相关日程或待办"));
}

// Conflicts are found on the device among what takes time; the answer's
// suggestions become apply actions: an update as a submission of its own, a
// delete as a confirmation.
TEST_F(AiIntentHandlersTest, ConflictAnswerThenItsSuggestionsApplied) {
  const Json candidates = week();
  ASSERT_TRUE(ids(candidates).contains(QStringLiteral("trip")));
  ai.script("conflict-schedule", AiServiceEmulator::stored(QStringLiteral("conflict-schedule.suggestions.sse")));
  run(session()._handleConflictEvent(turn("conflict", "这周有冲突吗", candidates)));
  const Json groups = sent("conflict-schedule", "conflictGroups");
  ASSERT_EQ(groups.size(), 1u) << json::dump(groups).toStdString();
  EXPECT_EQ(ids(groups[0]), (QStringList{"meet-a", "meet-b"}));
  const Json slots = sent("conflict-schedule", "freeSlots");
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(json::getString(slots[0], "date"), QStringLiteral("2025-03-31"));
  EXPECT_EQ(json::getString(slots[0]["slots"][0], "start"), QStringLiteral("2025-03-31T10:00:00.000"));
  EXPECT_EQ(json::getString(slots[0]["slots"][0], "end"), QStringLiteral("2025-03-31T14:00:00.000"));  // the series at 14:00
  ASSERT_EQ(chat().messages().size(), 1);
  const AIChatMessagePtr answer = message(0);
  EXPECT_EQ(answer->type, MessageType::markdownSuggest);
  EXPECT_FALSE(answer->isLoading);
  const QString markdown = json::getString(answer->extra, "markdownData");
  EXPECT_TRUE(markdown.startsWith(ihText("## 冲突"))) << markdown.toStdString();
  EXPECT_FALSE(markdown.endsWith(QStringLiteral("```")));
  const Json data = answer->extra["userDataMap"];
  EXPECT_EQ(json::getString(data["1"], "suggestion"), ihText("把评审改到下午三点"));
  EXPECT_EQ(json::getString(data["2"], "action"), QStringLiteral("delete"));  // the later block wins

  // While another submission runs, the buttons do nothing.
  ai.script("intention", AiServiceEmulator::silent());
  session().setInputText(ihText("这周的会怎么调"));
  session().submit();
  ASSERT_TRUE(waitUntil([&] { return session().isSending() && ai.requests.back().action == QLatin1String("intention"); }, 20000));
  EXPECT_FALSE(session().applySuggestion(ihText("把评审改到下午三点"), {QStringLiteral("meet-a")}, QStringLiteral("update")));
  EXPECT_FALSE(session().applySuggestion(ihText("取消面试"), {QStringLiteral("meet-b")}, QStringLiteral("delete")));
  session().cancelCurrentTask();
  chat().clear();

  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":["meet-a"]})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"start":"2025-03-31T15:00:00","end":"2025-03-31T16:00:00"}})"));
  ASSERT_TRUE(session().applySuggestion(ihText("把评审改到下午三点"), {QStringLiteral("meet-a"), QStringLiteral("gone")},
                                        QStringLiteral("update")));
  EXPECT_TRUE(session().isSending());
  ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
  EXPECT_EQ(events().getEvent(QStringLiteral("meet-a"))->start->hour(), 15);
  EXPECT_EQ(ids(sent("select-events", "calendarData")), QStringList{"meet-a"});
  EXPECT_EQ(json::getString(ai.requests.back().json, "inputText").contains(ihText("把评审改到下午三点")), true);
  EXPECT_EQ(shown(), (QStringList{ihText("text 已成功更新1个日程：评审"), ihText("eventCardList ")}))
      << shown().join(u'\n').toStdString();

  ASSERT_TRUE(session().applySuggestion(ihText("取消面试"), {QStringLiteral("meet-b")}, QStringLiteral("delete")));
  EXPECT_EQ(chat().messages().back()->type, MessageType::deleteConfirm);
  EXPECT_EQ(ids(chat().messages().back()->extra["events"]), QStringList{"meet-b"});
  EXPECT_TRUE(events().getEvent(QStringLiteral("meet-b")));  // nothing deleted before the card confirms
}

// A to-do without a date among what an intent is given (on the road a user
// takes: the to-do was added a moment ago and "just now" brings it in): the
// conflict check leaves it out, as it has no time to clash, and the intents
// that pass the items on or read their ids send it as it is.
TEST_F(AiIntentHandlersTest, AnUndatedToDoFailsNoIntent) {
  const QString failure = ihText("text 出错了，请稍后重试。");
  const auto isError = [this] {
    const Json& extra = chat().messages().back()->extra;
    return extra.is_object() && extra.value("isError", false);
  };
  const auto conflictsJustNow = [&](const QStringList& asks, const QString& last) {
    chat().clear();
    ai.requests.clear();
    ai.script("intention", AiServiceEmulator::plain(R"([{"action":"conflict","context_time":30}])"));
    ai.script("conflict-schedule", AiServiceEmulator::deltas({ihText("## 冲突")}));
    session().setInputText(ihText("刚才那些有冲突吗"));
    session().submit();
    ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
    QStringList asked;
    for (const auto& request : ai.requests) asked << request.action;
    EXPECT_EQ(asked, asks);
    EXPECT_EQ(shown().back(), last) << shown().join(u'\n').toStdString();
    EXPECT_EQ(isError(), last == failure);
  };
  {
    SCOPED_TRACE("every item dated: the conflicts are asked about");
    conflictsJustNow({QStringLiteral("intention"), QStringLiteral("conflict-schedule")}, ihText("markdownSuggest ## 冲突"));
  }
  TodoItemFields milk;
  milk.id = QStringLiteral("todo-undated");
  milk.title = ihText("买牛奶");
  addTodo(TodoItem(milk));
  {
    SCOPED_TRACE("an undated to-do has no time to clash: the conflicts are still asked about");
    conflictsJustNow({QStringLiteral("intention"), QStringLiteral("conflict-schedule")}, ihText("markdownSuggest ## 冲突"));
  }

  using Handler = QCoro::Task<> (AiPanelSession::*)(const AiPanelTurn&);
  struct Row {
    const char* action;
    Handler handler;
    const char* asks;
    const char* reply;
    QString last;
  };
  const std::vector<Row> rows = {
      {"summarize", &AiPanelSession::_handleSummarizeEvent, "summarize-schedule", "## 本周", ihText("markdownMermaid ## 本周")},
      {"query", &AiPanelSession::_handleQueryEvent, "query-schedule", "{\"id\":\"meet-a\"}\n", ihText("navLink 去看看日程")},
      {"delete", &AiPanelSession::_handleDeleteEvent, "select-events", R"({"ids":["meet-c"]})", ihText("deleteConfirm ")},
  };
  Json candidates = week();
  candidates.push_back(todos().getTodoById(QStringLiteral("todo-undated"))->toJsonSimple());
  ASSERT_TRUE(candidates.back()["start"].is_null());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    chat().clear();
    ai.requests.clear();
    const bool streamed = QByteArray(r.asks) != "select-events";
    ai.script(QLatin1String(r.asks), streamed ? AiServiceEmulator::deltas({ihText(r.reply)})
                                              : AiServiceEmulator::plain(QByteArray(r.reply)));
    run((session().*r.handler)(turn(r.action, "这周怎么样", candidates)));
    ASSERT_EQ(ai.requests.size(), 1);
    EXPECT_EQ(ai.requests.front().action, QLatin1String(r.asks));
    EXPECT_TRUE(ids(sent(r.asks, "calendarData")).contains(QStringLiteral("todo-undated")));
    EXPECT_EQ(shown().back(), r.last) << shown().join(u'\n').toStdString();
    EXPECT_FALSE(isError());
  }
}

// Each event intent writes what it was given and what it found to the log,
// one line each, the items whole.
TEST_F(AiIntentHandlersTest, EachEventIntentLogsWhatItWasGivenAndWhatItFound) {
  using Handler = QCoro::Task<> (AiPanelSession::*)(const AiPanelTurn&);
  struct Row {
    const char* action;
    Handler handler;
    QList<std::pair<const char*, AiServiceEmulator::Reply>> replies;
    // The lines expected, from the candidates given and what the chat shows.
    std::function<QStringList(AiIntentHandlersTest&, const Json&)> lines;
    QStringList absent = {};  // starts of lines that do not belong to it
  };
  const auto item = [](AiIntentHandlersTest& t, const char* id) { return t.events().getEvent(QLatin1String(id))->toJson(); };
  const auto oneC = AiServiceEmulator::plain(R"({"ids":["meet-c"]})");
  const std::vector<Row> rows = {
      {"delete", &AiPanelSession::_handleDeleteEvent, {{"select-events", oneC}},
       [item](AiIntentHandlersTest& t, const Json& given) {
         return QStringList{QStringLiteral("Delete calendarData: ") + json::dump(given), QStringLiteral("delete ids: meet-c"),
                            QStringLiteral("events to delete: ") + json::dump(Json::array({item(t, "meet-c")}))};
       }},
      {"batch_delete", &AiPanelSession::_handleBatchDeleteEvent, {{"select-events", oneC}},
       [item](AiIntentHandlersTest& t, const Json&) {
         return QStringList{QStringLiteral("events to batch delete: ") + json::dump(Json::array({item(t, "meet-c")}))};
       },
       {QStringLiteral("Delete calendarData: "), QStringLiteral("delete ids: "), QStringLiteral("events to delete: ")}},
      {"update", &AiPanelSession::_handleUpdateEvent,
       {{"select-events", oneC}, {"update-params", AiServiceEmulator::plain(R"({"event":{"title":"复盘会"}})")}},
       [](AiIntentHandlersTest&, const Json& given) {
         return QStringList{QStringLiteral("Update calendarData: ") + json::dump(given), QStringLiteral("ids: meet-c")};
       }},
      {"plan", &AiPanelSession::_handlePlanEvent,
       {{"plan-schedule", AiServiceEmulator::stored(QStringLiteral("plan-schedule.week.sse"))}},
       [](AiIntentHandlersTest& t, const Json&) {
         QStringList out{QStringLiteral("Calendar categories: ") + json::dump(t.session().getLocalCategories())};
         for (const Json& e : t.chat().messages().back()->extra["events"]) out << QStringLiteral("Planned event: ") + json::dump(e);
         out << QStringLiteral("suggestCategoryId: cat-study");
         return out;
       }},
      {"conflict", &AiPanelSession::_handleConflictEvent,
       {{"conflict-schedule", AiServiceEmulator::deltas({ihText("## 冲突")})}},
       [](AiIntentHandlersTest&, const Json& given) {
         return QStringList{QStringLiteral("==== getConflictGroupsSmartFreeSlots ===="),
                            QStringLiteral("calendarData: ") + json::dump(given)};
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    chat().clear();
    for (const auto& [action, reply] : r.replies) ai.script(QLatin1String(action), reply);
    const Json given = week();
    StdoutCapture log;
    run((session().*r.handler)(turn(r.action, "这周的安排", given)));
    const QStringList logged = log.text().split(u'\n');
    const QStringList expected = r.lines(*this, given);
    ASSERT_FALSE(expected.isEmpty());
    for (const QString& line : expected) EXPECT_TRUE(logged.contains(line)) << line.left(200).toStdString();
    for (const QString& start : r.absent)
      for (const QString& line : logged) EXPECT_FALSE(line.startsWith(start)) << line.left(200).toStdString();
  }
}

TEST_F(AiIntentHandlersTest, SummaryStreamsChartsWithoutItsFence) {
  ai.script("summarize-schedule", AiServiceEmulator::stored(QStringLiteral("summarize-schedule.charts.sse")));
  QStringList live;
  const auto connection = QObject::connect(&chat(), &AIChatMemory::messagesChanged, [&] {
    const auto& list = chat().messages();
    if (!list.isEmpty() && list.back()->type == MessageType::markdownMermaid)
      live << json::getString(list.back()->extra, "markdownData");
  });
  run(session()._handleSummarizeEvent(turn("summarize", "总结这周", week())));
  QObject::disconnect(connection);
  ASSERT_EQ(chat().messages().size(), 1);
  EXPECT_EQ(message(0)->type, MessageType::markdownMermaid);
  const QString text = json::getString(message(0)->extra, "markdownData");
  EXPECT_TRUE(text.startsWith(ihText("## 本周小结"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(ihText("祝顺利。")));
  EXPECT_TRUE(text.contains(QStringLiteral("```chart\n[1,2,3]")));  // the card shows a list as JSON
  EXPECT_GT(live.size(), 3);
  for (const QString& piece : live) EXPECT_FALSE(piece.startsWith(QStringLiteral("```"))) << piece.toStdString();
  EXPECT_TRUE(sent("summarize-schedule", "weatherData").is_null());

  // With a forecast held, one line per day goes along, and with a plan too.
  showTestForecast(*engine, {testWeatherDay(ihAt(3, 31), ihText("晴"), QStringLiteral("qing"), 8, 18),
                             testWeatherDay(ihAt(4, 1), ihText("小雨"), QStringLiteral("yu"), 6, 12)});
  chat().clear();
  ai.script("summarize-schedule", AiServiceEmulator::deltas({ihText("晴天。")}));
  run(session()._handleSummarizeEvent(turn("summarize", "总结这周", week())));
  const Json weather = sent("summarize-schedule", "weatherData");
  ASSERT_TRUE(weather.is_object()) << json::dump(weather).toStdString();
  EXPECT_EQ(weather.size(), 2u);
  const QString line = json::getString(weather, "2025-04-01");
  EXPECT_TRUE(line.startsWith(QStringLiteral("2025-04-01 "))) << line.toStdString();
  EXPECT_TRUE(line.contains(ihText(": 小雨, 气温6°-12°, 空气质量"))) << line.toStdString();
  ai.script("plan-schedule", AiServiceEmulator::stored(QStringLiteral("plan-schedule.prose.sse")));
  run(session()._handlePlanEvent(turn("plan", "排一下", week())));
  EXPECT_EQ(sent("plan-schedule", "weatherData"), weather);

  chat().clear();
  run(session()._handleSummarizeEvent(turn("summarize", "总结这周")));
  EXPECT_EQ(shown(), QStringList{ihText("text AI无法生成总结，因为没有找到可用的日程数据。")});
}

// A plain event, a whole series, one occurrence (its own event keeping colour
// and star; the series leaves the day out) and one occurrence of a repeating
// to-do: each written through its store.
TEST_F(AiIntentHandlersTest, UpdatesWriteEachKindThroughItsStore) {
  ai.script("select-events", AiServiceEmulator::plain(
                                 R"({"ids":["meet-c","series-w__2025-03-31","todo-daily__2025-04-01","series-w"]})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"title":"复盘会","location":"3楼"}})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"start":"2025-03-31T16:00:00","end":"2025-03-31T17:00:00"}})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"title":"打卡（晚一点）","priority":2}})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"location":"大会议室"}})"));
  Json candidates = week();
  candidates.push_back(Json{{"id", "todo-daily__2025-04-01"}, {"type", "todo"}});
  candidates.push_back(events().storedEvent(QStringLiteral("series-w"))->toJsonSimple());
  run(session()._handleUpdateEvent(turn("update", "改一下这几个", candidates)));

  EXPECT_EQ(events().getEvent(QStringLiteral("meet-c"))->title, ihText("复盘会"));
  const EventPtr master = events().storedEvent(QStringLiteral("series-w"));
  ASSERT_TRUE(master);
  EXPECT_EQ(master->location.value_or(QString()), ihText("大会议室"));
  QStringList excluded;
  for (const DateTime& d : master->exDates.value_or(QList<DateTime>{})) excluded << d.toIso8601().left(10);
  EXPECT_EQ(excluded, (QStringList{"2025-03-24", "2025-03-31"}));
  QList<EventPtr> moved;
  QStringList all;
  for (const EventPtr& e : events().getAllEvents()) {
    all << e->id + u':' + e->title;
    if (e->title == ihText("周会") && e->id != QLatin1String("series-w")) moved << e;
  }
  ASSERT_EQ(moved.size(), 1) << all.join(u'|').toStdString() << "\n" << shown().join(u'\n').toStdString();
  EXPECT_EQ(moved[0]->start->hour(), 16);
  EXPECT_FALSE(moved[0]->recurrence);
  EXPECT_EQ(moved[0]->color.value_or(0), 0xFF2196F3u);
  EXPECT_TRUE(moved[0]->star);

  // The to-do occurrence became a to-do of its own; the series skips the day.
  const TodoPtr dailyMaster = todos().getTodoById(QStringLiteral("todo-daily"));
  ASSERT_TRUE(dailyMaster);
  EXPECT_EQ(dailyMaster->title, ihText("打卡"));
  ASSERT_TRUE(dailyMaster->exDates && dailyMaster->exDates->size() == 1);
  EXPECT_EQ(dailyMaster->exDates->front().toIso8601().left(10), QStringLiteral("2025-04-01"));
  QList<TodoPtr> split;
  for (const TodoPtr& t : todos().getAllTodos())
    if (t->title == ihText("打卡（晚一点）")) split << t;
  ASSERT_EQ(split.size(), 1);
  EXPECT_EQ(split[0]->priority, TodoPriority::medium);
  EXPECT_FALSE(split[0]->id.contains(QStringLiteral("__")));

  EXPECT_EQ(shown(), (QStringList{ihText("text 已成功更新4个日程：复盘会、周会、周会、打卡（晚一点）"), ihText("eventCardList "),
                                  ihText("todoList ")}))
      << shown().join(u'\n').toStdString();
  EXPECT_EQ(message(1)->extra["events"].size(), 3u);
}

// A bad reply on the second of three targets is that target's failure: the
// first is saved and reported, the third still runs, and no generic error follows.
TEST_F(AiIntentHandlersTest, ABadReplyOnTheSecondTargetKeepsTheFirst) {
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":["meet-a","meet-b","meet-c"]})"));
  ai.script("update-params", AiServiceEmulator::plain(R"({"event":{"title":"评审（线上）"}})"));
  ai.script("update-params", AiServiceEmulator::stored(QStringLiteral("update-params.bad-start.json")));
  ai.script("update-params", AiServiceEmulator::stored(QStringLiteral("update-params.no-event.json")));
  run(session()._handleUpdateEvent(turn("update", "这三个都改成线上", week())));
  EXPECT_EQ(events().getEvent(QStringLiteral("meet-a"))->title, ihText("评审（线上）"));
  EXPECT_EQ(events().getEvent(QStringLiteral("meet-b"))->title, ihText("面试"));
  EXPECT_EQ(shown(), (QStringList{ihText("text 已成功更新1个日程：评审（线上）"), ihText("eventCardList "),
                                  ihText("text 有2个日程更新失败。\nAI 返回了无效的start 日期，原事项未修改。")}))
      << shown().join(u'\n').toStdString();
  for (const AIChatMessagePtr& m : chat().messages()) EXPECT_FALSE(m->extra.is_object() && m->extra.value("isError", false));

  // Nothing selectable and no reference: the near items are asked once more.
  chat().clear();
  ai.requests.clear();
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":[]})"));
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":[]})"));
  run(session()._handleUpdateEvent(turn("update", "评审延后一小时", Json::array({week()[0]}))));
  EXPECT_EQ(ai.requests.size(), 2);
  EXPECT_EQ(shown(), QStringList{ihText("text 未找到需要更新的日程。")});
}

TEST_F(AiIntentHandlersTest, DeletionsOnlyAskForConfirmation) {
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":["meet-c","todo-rent","ghost"]})"));
  Json candidates = week();
  candidates.push_back(Json{{"id", "todo-rent"}, {"type", "todo"}});
  candidates.push_back(Json{{"id", "ghost"}});
  run(session()._handleDeleteEvent(turn("delete", "删掉复盘和交房租", candidates)));
  ASSERT_EQ(chat().messages().size(), 1);
  EXPECT_EQ(message(0)->type, MessageType::deleteConfirm);
  const Json items = message(0)->extra["events"];
  EXPECT_EQ(ids(items), (QStringList{"meet-c", "todo-rent"}));
  EXPECT_EQ(json::getString(items[1], "categoryId"), QStringLiteral("default_category_todo"));
  EXPECT_TRUE(events().getEvent(QStringLiteral("meet-c")));
  EXPECT_TRUE(todos().getTodoById(QStringLiteral("todo-rent")));

  // The pronoun with one candidate needs no selection.
  chat().clear();
  AiPanelTurn pointed = turn("delete", "删掉它", Json::array({events().getEvent("meet-a")->toJsonSimple()}));
  pointed.context.hasContextTime = true;
  const qsizetype before = ai.requests.size();
  run(session()._handleDeleteEvent(pointed));
  EXPECT_EQ(ai.requests.size(), before);
  EXPECT_EQ(ids(message(0)->extra["events"]), QStringList{"meet-a"});

  chat().clear();
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":[]})"));
  run(session()._handleBatchDeleteEvent(turn("batch_delete", "删掉下周所有会", week())));
  EXPECT_EQ(shown(), QStringList{ihText("text 没有可删除的日程。")});
  ai.script("select-events", AiServiceEmulator::plain(R"({"ids":[]})"));
  chat().clear();
  run(session()._handleDeleteEvent(turn("delete", "删掉那个", week())));
  EXPECT_EQ(shown(), QStringList{ihText("text AI未找到需要删除的日程。")});
}

// Planned lines checked on the device: what collides (with an all-day item
// too), comes too late or overlaps is filtered out with its reason; the category is
// read from the reply's final line, so a reply that ends with a line break names none.
TEST_F(AiIntentHandlersTest, PlanningChecksEveryLineAndTakesTheCategoryFromTheFinalLine) {
  const struct {
    const char* file;
    QString category;
  } replies[] = {{"plan-schedule.week.sse", QStringLiteral("cat-study")}, {"plan-schedule.trailing.sse", QString()}};
  for (const auto& [file, category] : replies) {
    SCOPED_TRACE(file);
    chat().clear();
    ai.script("plan-schedule", AiServiceEmulator::stored(QString::fromLatin1(file)));
    run(session()._handlePlanEvent(turn("plan", "帮我排一下这周", week())));
    ASSERT_EQ(chat().messages().size(), 2) << shown().join(u'\n').toStdString();
    const QString text = json::getString(message(0)->extra, "markdownData");
    EXPECT_TRUE(text.startsWith(ihText("我来给你排一版更顺手的安排...\n\n\n### 2025-04-01 星期二\n- **07:00~07:40** 晨跑\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(ihText("- **10:00~11:00** 写周报（带数据）")));
    // The all-day trip of 2 to 4 April is busy time too.
    EXPECT_TRUE(text.contains(ihText("### 已自动过滤的建议\n- 10:30~11:30 撞车的评审，与现有日程冲突：评审\n"
                                     "- 23:00~01:00 深夜复盘，时间过早或过晚，缺少明确的凌晨/深夜安排指令\n"
                                     "- 20:00~21:00 读书，与现有日程冲突：出差")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(ihText("### 时间偏好提醒\n- 07:00~07:40 晨跑，超出你近期常用的安排时段"))) << text.toStdString();
    EXPECT_FALSE(text.contains(ihText("可直接尝试的空档")));
    EXPECT_EQ(message(1)->type, MessageType::eventCalendarImport);
    QStringList titles;
    for (const Json& e : message(1)->extra["events"]) titles << json::getString(e, "title");
    EXPECT_EQ(titles, (QStringList{ihText("晨跑"), ihText("写周报")}));
    EXPECT_EQ(json::getString(message(1)->extra, "suggestCategoryId"), category);
  }
  EXPECT_EQ(ids(sent("plan-schedule", "calendarData")), ids(week()));

  // Only prose: nothing to import, the free slots of the week instead.
  chat().clear();
  ai.script("plan-schedule", AiServiceEmulator::stored(QStringLiteral("plan-schedule.prose.sse")));
  run(session()._handlePlanEvent(turn("plan", "帮我排一下这周", week())));
  EXPECT_TRUE(json::getString(message(0)->extra, "markdownData").contains(ihText("### 可直接尝试的空档")));
  EXPECT_EQ(shown().back(), ihText("text 未识别到有效的日程数据。"));
  EXPECT_EQ(events().getAllEvents().size(), 5);  // planning writes nothing
}

TEST_F(AiIntentHandlersTest, ANoteIsSavedAtOnceAsEscapedHtml) {
  ai.script("extract-note", AiServiceEmulator::stored(QStringLiteral("extract-note.escapes.json")));
  run(session()._handleCreateNote(turn("create_note", "记一下买东西")));
  const auto notes = engine->get<NoteManager>().notes();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0]->title, ihText("买<牛奶> & 面包"));
  EXPECT_EQ(notes[0]->content, ihText("<p>买&lt;牛奶&gt; &amp; 面包</p><p>周末 \"去\" 超市</p>"));
  EXPECT_EQ(notes[0]->tag, ihText("购物"));
  EXPECT_EQ(QList<int>({notes[0]->year, notes[0]->month, notes[0]->day}), QList<int>({2025, 4, 2}));
  EXPECT_EQ(shown(), (QStringList{ihText("markdown ### 已保存到便签\n- 标题：买<牛奶> & 面包\n- 标签：购物\n- 关联日期：2025-04-02\n"
                                         "- 摘要：买<牛奶> & 面包 周末 \"去\" 超市"),
                                  ihText("navLink 去看看便签")}))
      << shown().join(u'\n').toStdString();
  EXPECT_EQ(chat().recentEntities().size(), 2);  // the note and its query result
}

TEST_F(AiIntentHandlersTest, RecordDraftsMatchTheCategoriesAndWriteNothing) {
  RecordItem run0;
  run0.name = ihText("跑步");
  run0.value = QStringLiteral("3");
  run0.year = 2025, run0.month = 3, run0.day = 30;
  bool created = false;
  engine->get<RecordManager>().create(run0, [&](std::optional<RecordItem>, const QString&) { created = true; });
  ASSERT_TRUE(waitUntil([&] { return created; }, 20000));
  ai.script("extract-record", AiServiceEmulator::stored(QStringLiteral("extract-record.list.json")));
  run(session()._handleCreateRecord(turn("create_record", "早上跑了5公里，喝了8杯水")));
  EXPECT_EQ(sent("extract-record", "recordCategoryData"), Json::array({"跑步"}));
  ASSERT_EQ(chat().messages().size(), 2) << shown().join(u'\n').toStdString();
  EXPECT_EQ(message(0)->text, ihText("记录已整理好，请确认后导入"));
  EXPECT_TRUE(message(0)->extra.value("isStatus", false));
  EXPECT_EQ(message(1)->type, MessageType::recordListImport);
  EXPECT_EQ(message(1)->text, ihText("我整理出了2条追踪记录"));
  const Json drafts = message(1)->extra["records"];
  EXPECT_EQ(json::getString(drafts[0], "name"), ihText("跑步"));
  EXPECT_EQ(json::getString(drafts[0], "value"), QStringLiteral("5"));
  const DateTime ran = DateTime::utc(2025, 3, 31, 7, 30).toLocal();
  EXPECT_EQ(drafts[0]["hour"], ran.hour());
  EXPECT_EQ(drafts[1]["hour"], 8);
  EXPECT_EQ(engine->get<RecordManager>().allRecords().size(), 1);

  chat().clear();
  ai.script("extract-record", AiServiceEmulator::plain(R"({"records":[]})"));
  run(session()._handleCreateRecord(turn("create_record", "记一下")));
  EXPECT_EQ(shown(), QStringList{ihText("text 没有识别到追踪分类，请补充记录对象后再试。")});
}

// A question about notes is answered with the stored items; an edit becomes a
// plan that waits for the card, and what it wrote is remembered afterwards.
TEST_F(AiIntentHandlersTest, LocalDataQueriesAndPlans) {
  std::optional<NoteItem> stored;
  engine->get<NoteManager>().create(NoteItem(ihText("<p>牛奶</p>"), ihText("购物"), DateTime::now(*clock)),
                                    [&](std::optional<NoteItem> n, const QString&) { stored = n; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 20000));
  const QString id = QString::number(stored->id);
  ai.script("local-data-operation",
            AiServiceEmulator::plain(QByteArray(R"({"operation":"query","answer":"有一条。","ids":[")") + id.toUtf8() + "\"]}"));
  run(session()._handleQueryNote(turn("query_note", "我记过什么")));
  ASSERT_GE(chat().messages().size(), 2);
  EXPECT_TRUE(shown()[0].startsWith(ihText("markdown 有一条。\n\n1."))) << shown()[0].toStdString();
  EXPECT_EQ(shown()[1], ihText("navLink 去看看便签"));
  EXPECT_EQ(chat().recentEntities().size(), 2);

  chat().clear();
  ai.script("local-data-operation",
            AiServiceEmulator::plain(QByteArray(R"({"operation":"update","ids":[")") + id.toUtf8() +
                                     R"("],"patches":[{"id":")" + id.toUtf8() + R"(","changes":{"title":"采购"}}]})"));
  AiPanelTurn edit = turn("update", "把购物便签改名为采购");
  edit.context.noteData = Json::array({AILocalData::noteJson(*stored)});
  run(session()._handleOtherHalf(edit, QStringLiteral("note")));
  ASSERT_EQ(chat().messages().size(), 1);
  const Json plan = message(0)->extra["localDataPlan"];
  ASSERT_TRUE(plan.is_object()) << shown().join(u'\n').toStdString();
  EXPECT_TRUE(json::getString(message(0)->extra, "markdownData").startsWith(ihText("待确认：")));
  EXPECT_EQ(engine->get<NoteManager>().notes()[0]->title, ihText("购物"));  // nothing written before the card

  AILocalData data(*engine);
  QCoro::Task<AILocalData::Applied> applying = data.apply(plan);
  std::optional<AILocalData::Applied> applied;
  applying.then([&](AILocalData::Applied a) { applied = std::move(a); });
  ASSERT_TRUE(waitUntil([&] { return applied.has_value(); }, 20000));
  ASSERT_FALSE(applied->error);
  session().rememberLocalResult(QStringLiteral("note"), applied->result["items"], QStringLiteral("manage_note"),
                                describeLocalPlan(plan), ihText("修改便签完成"),
                                json::toStringList(applied->result["ids"]), &chat());
  EXPECT_EQ(engine->get<NoteManager>().notes()[0]->title, ihText("采购"));
  ASSERT_EQ(chat().recentEntities().size(), 2);
  EXPECT_EQ(chat().recentEntities()[1].id, id);
}

TEST_F(AiIntentHandlersTest, CourseReadAnswersAndWritesWaitForTheCard) {
  CourseManager& courses = engine->get<CourseManager>();
  bool loaded = false;
  courses.init([&](const QString&) { loaded = true; });
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
  bool created = false;
  CourseAutomation(courses).execute(QStringLiteral("create_timetable"),
                                    Json{{"name", "春季学期"}, {"term_start", "2025-02-17"}, {"term_end", "2025-07-06"}, {"total_weeks", 20}},
                                    false, [&](std::optional<Json>, const CourseAutomation::Failure&) { created = true; });
  ASSERT_TRUE(waitUntil([&] { return created; }, 20000));
  ai.script("parse-course-operation", AiServiceEmulator::plain(R"({"operation":"list_courses","params":{}})"));
  run(session()._handleCourse(turn("query_course", "我有哪些课"), false));
  EXPECT_EQ(shown(), QStringList{ihText("markdown 没有找到符合条件的课程或课表记录。")});
  EXPECT_EQ(chat().recentEntities().front().sourceAction, QStringLiteral("query_course"));

  chat().clear();
  const qint64 revision = courses.revision();
  ai.script("parse-course-operation",
            AiServiceEmulator::plain(R"({"operation":"create_timetable","params":{"name":"秋季学期","term_start":"2025-09-01","term_end":"2026-01-04","total_weeks":18}})"));
  run(session()._handleCourse(turn("manage_course", "新建秋季学期"), true));
  ASSERT_EQ(chat().messages().size(), 1);
  const Json plan = message(0)->extra["coursePlan"];
  EXPECT_EQ(json::getString(plan, "operation"), QStringLiteral("create_timetable"));
  EXPECT_EQ(plan["revision"], revision);
  EXPECT_EQ(plan["applied"], false);
  EXPECT_TRUE(json::getString(message(0)->extra, "markdownData").startsWith(ihText("待确认：创建课程表\n")));
  EXPECT_EQ(courses.revision(), revision);
  EXPECT_EQ(courses.timetables().size(), 1);  // courses.db unchanged

  chat().clear();
  ai.script("parse-course-operation", AiServiceEmulator::plain(R"({"operation":"delete_course","params":{}})"));
  run(session()._handleCourse(turn("query_course", "删掉高数"), false));
  EXPECT_EQ(shown(), QStringList{ihText("text 查询不能执行课程修改，请明确要修改的内容。")});
}

TEST_F(AiIntentHandlersTest, SpecialDayQueriesSendTheirKindSoonestFirst) {
  const auto special = [&](const char* id, const char* title, SpecialEventType type, const DateTime& day, int originYear) {
    auto e = event(id, title, day, day);
    e->allDay = true;
    SpecialEventData data(type);
    data.originYear = originYear;
    e->specialData = data;
    if (type != SpecialEventType::countdown) e->recurrence = EventRecurrence(FrequencyType::yearly);
    add(e);
  };
  special("b-mum", "妈妈", SpecialEventType::birthday, DateTime::local(1965, 5, 1), 1965);
  special("b-kid", "小宝", SpecialEventType::birthday, DateTime::local(2020, 4, 3), 1890);
  special("a-wed", "结婚", SpecialEventType::anniversary, DateTime::local(2015, 10, 1), 2015);
  special("c-exam", "考试", SpecialEventType::countdown, ihAt(6, 7), 2025);
  special("c-past", "旧考试", SpecialEventType::countdown, ihAt(3, 1), 2025);
  struct Row {
    const char* action;
    QStringList ids;
    const char* link;
    int tab;
  };
  const Row rows[] = {{"query_birthday", {"b-kid", "b-mum"}, "去看看全部生日", 0},
                      {"query_anniversary", {"a-wed"}, "去看看全部纪念日", 1},
                      {"query_countdown", {"c-past", "c-exam"}, "去看看全部倒数日", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    chat().clear();
    ai.script("query-special-events", AiServiceEmulator::stored(QStringLiteral("query-special-events.birthdays.sse")));
    run(session()._handleQuerySpecialEvents(turn(r.action, "最近有什么日子")));
    const Json items = sent("query-special-events", "specialEventsData");
    EXPECT_EQ(ids(items), r.ids);
    EXPECT_EQ(shown().value(0), ihText("markdown 最近的是妈妈的生日。"));
    EXPECT_EQ(shown().value(1), ihText("navLink ") + ihText(r.link));
    EXPECT_EQ(message(1)->extra["tab"], r.tab);
  }
  const Json birthdays = Json::array();
  chat().clear();
  ai.script("query-special-events", AiServiceEmulator::deltas({ihText("好")}));
  run(session()._handleQuerySpecialEvents(turn("query_birthday", "生日")));
  const Json items = sent("query-special-events", "specialEventsData");
  EXPECT_EQ(items[0]["origin_year"], 0);  // before 1901: no usable birth year
  EXPECT_EQ(items[0]["next_age"], 0);
  EXPECT_EQ(json::getString(items[0], "next_occurrence"), QStringLiteral("2025-04-03"));
  EXPECT_EQ(items[1]["next_age"], 60);
  EXPECT_EQ(items[1]["days_remaining"], 31);
}

TEST_F(AiIntentHandlersTest, DateToolsAnswerFromTheDevice) {
  struct Row {
    const char* action;
    const char* reply;
    const char* answer;
    const char* link;
  };
  const Row rows[] = {
      {"calculate_date", R"({"target_date":"2025-10-01"})", "2025-10-01 星期三（农历八月初十）", "去看看日期计算"},
      {"days_between", R"({"date1":{"type":"solar","value":"2025-01-03"},"date2":{"type":"solar","value":"2025-01-01"}})",
       "2025-01-03 到 2025-01-01 相差 -2 天。", "去看看日期计算"},
      {"solar_to_lunar", R"({"year":2023,"month":3,"day":22})", "闰二月(闰月)初一 癸卯兔年", "去看看日期计算"},
      {"lunar_to_solar", R"({"year":2023,"month":2,"day":1,"is_leap_month":true})", "2023年3月22日 星期三", "去看看日期计算"},
      {"list_special_workdays", R"([{"start":"2025-09-27","end":"2025-10-12"}])",
       "调休上班日（需要补班）：\n- 2025-09-28\n- 2025-10-11\n", "去看看节假日"},
      {"count_workdays", R"({"start":"2025-09-27","end":"2025-10-12"})",
       "统计结果：\n工作日：6 天\n普通周末：2 天\n法定节假日：8 天\n调休上班日：2 天\n总计：16 天\n", "去看看日期计算"},
      {"calculate_date", R"({"date":"?"})", "日期推算失败：FormatException: 未能推算出目标日期", ""},
  };
  const QHash<QString, QString> wire = {{"calculate_date", "calculate-date"}, {"days_between", "days-between"},
                                        {"solar_to_lunar", "solar-to-lunar"}, {"lunar_to_solar", "lunar-to-solar"},
                                        {"list_special_workdays", "list-special-workdays"},
                                        {"count_workdays", "count-workdays"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    chat().clear();
    ai.script(wire.value(QLatin1String(r.action)), AiServiceEmulator::plain(r.reply));
    run(session()._handleDateTool(turn(r.action, "问个日子")));
    QStringList expected = {ihText("text ") + ihText(r.answer)};
    if (*r.link) expected << ihText("navLink ") + ihText(r.link);
    EXPECT_EQ(shown().join(u'|').toStdString(), expected.join(u'|').toStdString());
  }
  chat().clear();
  run(session()._handleDateTool(turn("get_local_time", "几点了")));
  EXPECT_TRUE(shown().value(0).startsWith(ihText("text 当前时间：\n2025-03-31 09:00:00 星期一 农历"))) << shown().value(0).toStdString();
}

TEST_F(AiIntentHandlersTest, AChecklistGrowsWithItsReply) {
  ai.script("generate-checklist", AiServiceEmulator::stored(QStringLiteral("generate-checklist.growing.sse")));
  int cards = 0;
  const auto connection = QObject::connect(&chat(), &AIChatMemory::messagesChanged, [&] {
    if (!chat().messages().isEmpty() && chat().messages().back()->type == MessageType::todoChecklist) ++cards;
  });
  run(session()._handleGenerateChecklist(turn("split_todo", "搬家要做什么")));
  QObject::disconnect(connection);
  ASSERT_EQ(chat().messages().size(), 1);
  EXPECT_EQ(message(0)->type, MessageType::todoChecklist);
  EXPECT_FALSE(message(0)->isLoading);
  EXPECT_EQ(json::getString(message(0)->extra, "title"), ihText("搬家"));
  EXPECT_EQ(message(0)->extra["checklist"], Json::array({"打包", "联系搬家公司"}));
  EXPECT_EQ(json::getString(message(0)->extra["todoItem"], "title"), ihText("搬家"));
  EXPECT_EQ(cards, 2);  // once the fence closed, and the final card
  EXPECT_EQ(todos().getAllTodos().size(), 2);  // the card imports, not the intent

  chat().clear();
  ai.script("generate-checklist", AiServiceEmulator::deltas({ihText(R"({"title":"","checklist":[{"content":"a"}]})")}));
  run(session()._handleGenerateChecklist(turn("generate_checklist", "列个清单")));
  EXPECT_EQ(shown(), QStringList{ihText("text 未识别到有效的分解任务。")});
}

// Stopping during any wait of a handler: the stop text is the last thing said, unless the
// answer has its own words after a stop (they take its place) or its follow-up hint (it
// comes below); nothing is written.
TEST_F(AiIntentHandlersTest, StoppingAtEachWaitLeavesOnlyTheStopText) {
  struct Row {
    const char* intent;
    QList<std::pair<const char*, const char*>> before;  // replies of the waits that pass
    const char* hangs;                                   // the request during which the stop comes
    QStringList last = {};                               // the messages it ends with; none: the stop text
  };
  const QString stop = ihText("text 这次先停在这里，有需要随时再叫我。");
  const QString stopHere = ihText("text 这次先停到这里");
  const QString hint = ihText("text 下一步你可以继续说：\n1. 根据这次结果直接新建一个日程或提醒（如“帮我安排下次理发”）");
  const QList<Row> rows = {
      {R"({"action":"query","need_data":true,"start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "query-schedule"},
      {R"({"action":"conflict","start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "conflict-schedule"},
      {R"({"action":"summarize","start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "summarize-schedule"},
      {R"({"action":"update","start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "select-events"},
      {R"({"action":"update","start_date":"2025-03-31","end_date":"2025-04-06"})",
       {{"select-events", R"({"ids":["meet-a"]})"}}, "update-params"},
      {R"({"action":"delete","start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "select-events"},
      {R"({"action":"plan","start_date":"2025-03-31","end_date":"2025-04-06"})", {}, "plan-schedule"},
      {R"({"action":"create_note"})", {}, "extract-note"},
      {R"({"action":"create_record"})", {}, "extract-record"},
      {R"({"action":"query_note","next_actions":["create"]})", {}, "local-data-operation", {stop, hint}},
      {R"({"action":"query_record","next_actions":["create"]})", {}, "local-data-operation", {stop, hint}},
      {R"({"action":"query_birthday","next_actions":["create"]})", {}, "query-special-events", {stopHere}},
      {R"({"action":"count_workdays"})", {}, "count-workdays"},
      {R"({"action":"calculate_date"})", {}, "calculate-date"},
      {R"({"action":"generate_checklist"})", {}, "generate-checklist", {stopHere}},
      {R"({"action":"query_course"})", {}, "parse-course-operation"},
  };
  bool noted = false;
  engine->get<NoteManager>().create(NoteItem(ihText("<p>牛奶</p>"), ihText("购物"), DateTime::now(*clock)),
                                    [&](std::optional<NoteItem>, const QString&) { noted = true; });
  ASSERT_TRUE(waitUntil([&] { return noted; }, 20000));
  RecordItem walk;
  walk.name = ihText("散步");
  walk.year = 2025, walk.month = 3, walk.day = 30;
  bool recorded = false;
  engine->get<RecordManager>().create(walk, [&](std::optional<RecordItem>, const QString&) { recorded = true; });
  ASSERT_TRUE(waitUntil([&] { return recorded; }, 20000));
  const qsizetype eventsBefore = events().getAllEvents().size();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.intent) + " during " + r.hangs);
    chat().clear();
    ai.requests.clear();
    ai.script("intention", AiServiceEmulator::plain(QByteArray("[") + r.intent + "]"));
    for (const auto& [action, reply] : r.before) ai.script(QLatin1String(action), AiServiceEmulator::plain(reply));
    // The count runs without the token: its answer still comes, after the stop.
    AiServiceEmulator::Reply late = AiServiceEmulator::plain(R"({"start":"2025-09-27","end":"2025-10-12"})");
    late.headerDelayMs = 300;
    ai.script(QLatin1String(r.hangs),
              QLatin1String(r.hangs) == QLatin1String("count-workdays") ? late : AiServiceEmulator::silent());
    ai.onRequest = [this, hangs = QLatin1String(r.hangs)](const AiServiceEmulator::Request& request) {
      if (request.action == hangs) QTimer::singleShot(0, &session(), [this] { session().cancelCurrentTask(); });
    };
    session().setInputText(ihText("这周帮我处理一下"));
    session().submit();
    ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return ai.openConnections() == 0; }, 20000));
    drainEvents(100);
    ai.onRequest = nullptr;
    EXPECT_EQ(ai.requests.back().action, QLatin1String(r.hangs));
    const QStringList last = r.last.isEmpty() ? QStringList{stop} : r.last;
    EXPECT_EQ(shown().mid(shown().size() - last.size()), last) << shown().join(u'\n').toStdString();
    for (const AIChatMessagePtr& m : chat().messages()) EXPECT_FALSE(m->isLoading);
  }
  EXPECT_EQ(events().getAllEvents().size(), eventsBefore);
  EXPECT_EQ(events().getEvent(QStringLiteral("meet-a"))->title, ihText("评审"));
  EXPECT_EQ(engine->get<NoteManager>().notes().size(), 1);
  EXPECT_EQ(engine->get<RecordManager>().allRecords().size(), 1);
}

// The streamed answers, each stopped by the user once a piece has arrived, or cut by the
// connection after a piece or before any. A stop leaves the stop control's words, or the
// answer's own words after a stop in their place; a cut is no stop: each answer says its own
// failure (the submission's network notice where the answer passes failures on), and nothing
// of the cut answer, no card, link or hint stays.
TEST_F(AiIntentHandlersTest, StoppedOrCutStreamsEndWithTheirOwnWords) {
  struct Row {
    const char* intent;
    const char* streams;  // the streamed request
    QString piece;        // what arrives before the stop or the cut
    QString stopped;      // the last message after the user's stop
    QString cut;          // the last message after a cut
    QList<std::pair<const char*, const char*>> before = {};  // replies of the requests before the stream
  };
  const QString stop = ihText("text 这次先停在这里，有需要随时再叫我。");
  const QString network = ihText("text 网络连接异常，请检查网络后重试。");
  const QString closed = ihText("CanceledException: connection closed");
  const QList<Row> rows = {
      {R"({"action":"query","need_data":true,"start_date":"2025-03-31","end_date":"2025-04-06"})", "query-schedule",
       ihText("meet-a\n"), stop, network},
      {R"({"action":"conflict","start_date":"2025-03-31","end_date":"2025-04-06"})", "conflict-schedule",
       ihText("## 冲突分析"), stop, network},
      {R"({"action":"summarize","start_date":"2025-03-31","end_date":"2025-04-06"})", "summarize-schedule",
       ihText("## 本周总结"), stop, network},
      {R"({"action":"plan","start_date":"2025-03-31","end_date":"2025-04-06"})", "plan-schedule",
       ihText("先安排复盘材料"), stop, network},
      {R"({"action":"create"})", "extract-schedule",
       ihText(R"({"events":[{"title":"开会","start":"2025-04-01T14:00:00","end":"2025-04-01T15:00:00"},)"), stop,
       ihText("text 这次没整理出来，换个说法我再试试")},
      {R"({"action":"suggest_todo"})", "suggest-todo", ihText("先交房租"), stop,
       ihText("text 生成待办建议失败：") + closed},
      {R"({"action":"chat"})", "chat", ihText("先把周一的"), stop, ihText("text 出错了：") + closed},
      {R"({"action":"query_birthday","next_actions":["create"]})", "query-special-events", ihText("最近的生日"),
       ihText("text 这次先停到这里"), ihText("text 查询失败：") + closed},
      {R"({"action":"generate_checklist"})", "generate-checklist",
       ihText(R"({"title":"周会准备","checklist":[{"content":"整理议题"}]})"), ihText("text 这次先停到这里"), network},
      {R"({"action":"query_weather"})", "query-weather", ihText("今天晴"), stop,
       ihText("text 网络连接异常，无法获取天气数据。请检查网络后重试。"), {{"parse-weather-query", "{}"}}},
  };
  showTestForecast(*engine, {testWeatherDay(ihAt(3, 31), ihText("晴"), QStringLiteral("qing"), 8, 18)});
  const auto oneThen = [](const QString& piece, AiServiceEmulator::Ending ending) {
    AiServiceEmulator::Reply reply = AiServiceEmulator::raw({"data: " + AiServiceEmulator::deltaPayload(piece) + "\n\n"});
    reply.ending = ending;
    return reply;
  };
  const qsizetype eventsBefore = events().getAllEvents().size();
  const qsizetype todosBefore = todos().getAllTodos().size();
  for (const Row& r : rows) {
    for (const char* how : {"stopped", "cut after a piece", "cut before any"}) {
      SCOPED_TRACE(std::string(r.intent) + ", " + how);
      const bool stopping = QByteArray(how) == "stopped";
      const bool arrives = QByteArray(how) != "cut before any";
      chat().clear();
      ai.requests.clear();
      ai.script("intention", AiServiceEmulator::plain(QByteArray("[") + r.intent + "]"));
      for (const auto& [action, reply] : r.before) ai.script(QLatin1String(action), AiServiceEmulator::plain(reply));
      ai.script(QLatin1String(r.streams), stopping ? oneThen(r.piece, AiServiceEmulator::Ending::silence)
                                          : arrives ? oneThen(r.piece, AiServiceEmulator::Ending::cut)
                                                    : oneThen({}, AiServiceEmulator::Ending::cut));
      session().setInputText(ihText("帮我看看这周"));
      session().submit();
      if (stopping) {
        ASSERT_TRUE(waitUntil([&] { return !ai.requests.isEmpty() && ai.requests.back().action == QLatin1String(r.streams); }, 20000));
        drainEvents(300);  // the piece is read and shown
        ASSERT_TRUE(session().isSending());
        session().cancelCurrentTask();
      }
      ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
      ASSERT_TRUE(waitUntil([&] { return ai.openConnections() == 0; }, 20000));
      drainEvents(100);
      EXPECT_EQ(ai.requests.back().action, QLatin1String(r.streams));
      const QStringList said = shown();
      EXPECT_EQ(said.back(), stopping ? r.stopped : r.cut) << said.join(u'\n').toStdString();
      // Nothing of the answer after its end: no piece, card, link or hint.
      for (const AIChatMessagePtr& m : chat().messages()) {
        EXPECT_FALSE(m->isLoading);
        EXPECT_NE(m->type, MessageType::navLink);
        EXPECT_NE(m->type, MessageType::todoChecklist);
        EXPECT_NE(m->type, MessageType::eventListImport);
      }
      if (arrives) EXPECT_FALSE(said.join(u'\n').contains(r.piece.left(4))) << said.join(u'\n').toStdString();
    }
  }
  EXPECT_EQ(events().getAllEvents().size(), eventsBefore);
  EXPECT_EQ(todos().getAllTodos().size(), todosBefore);
}
