#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "wiring/install_subsystems.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/memory_preferences_store.h"
#include "todo/todo_manager.h"
#include "shell_test_support.h"
#include "utils/sqlite_database.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

struct Messages : ShellFixture {
  MainWindowMessages& messages = engine.get<MainWindowMessages>();
  Messages() {
    engine.get<SettingsManager>().loadFromPrefs();
    installSubsystems(engine);
  }
  CallResult call(const QString& method, const Json& args = nullptr) {
    std::optional<CallResult> result;
    QObject context;
    messages.handle(method, args, Reply(&context, [&](const CallResult& r) { result = r; }));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(CallResult::failure("no answer"));
  }
};

TEST(MainWindowMessages, PopupDataIsUnchangedForTheCurrentRevisionsAndFullAfterAChange) {
  Messages m;
  const CallResult first = m.call("getPopupData", Json::object());
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  for (const char* key : {"events", "todos", "arranges", "categories", "settings", "user", "weather", "holidays",
                          "workstate", "cardConfigs", "dataRevision", "weatherRevision"})
    EXPECT_TRUE(first.value.contains(key)) << key;
  EXPECT_EQ(first.value["settings"].size(), 45u);
  const Json revisions{{"dataRevision", first.value["dataRevision"]}, {"weatherRevision", first.value["weatherRevision"]}};
  EXPECT_EQ(m.call("getPopupData", revisions).value, (Json{{"unchanged", true}}));
  m.engine.get<RootAppState>().schedulePopupRefresh();
  EXPECT_TRUE(m.call("getPopupData", revisions).value.contains("events"));
}

TEST(MainWindowMessages, SwitchTabMapsIntegersAndPassesTexts) {
  Messages m;
  QStringList tabs;
  m.engine.get<HomePageHooks>().switchTabCallback = [&](const QString& id) { tabs << id; };
  for (const Json& tab : {Json(3), Json(9), Json("course"), Json(true)}) {
    EXPECT_EQ(m.call("switchTab", Json{{"tab", tab}}).value, Json(true));
  }
  EXPECT_TRUE(waitUntil([&] { return tabs.size() == 3; }));
  EXPECT_EQ(tabs, (QStringList{"note", "almanac", "course"}));
}

// An event as the popup sends it.
CalendarEvent popupEvent() {
  CalendarEvent e;
  e.id = "from-popup";
  e.title = QStringLiteral("复诊");
  e.start = DateTime::local(2026, 3, 12, 9);
  e.end = DateTime::local(2026, 3, 12, 10);
  return e;
}

TEST(MainWindowMessages, EventChangesFromThePopupReachTheStore) {
  Messages m;
  const CalendarEvent e = popupEvent();
  EXPECT_EQ(m.call("createEventFromPopup", Json{{"event", e.toJsonFull()}}).value, Json(true));
  ASSERT_NE(m.engine.get<EventManager>().storedEvent("from-popup"), nullptr);
  EXPECT_EQ(m.call("deleteEventFromPopup", Json{{"id", ""}}).value, Json(true));
  EXPECT_NE(m.engine.get<EventManager>().storedEvent("from-popup"), nullptr);
  EXPECT_FALSE(m.call("createEventFromPopup", Json{{"event", "not a map"}}).ok());
  EXPECT_FALSE(m.call("refreshMainData", Json::array()).ok());  // arguments of the wrong type
}

// "refreshMainData" reads the to-dos and then the events again from their files,
// so what another writer put there reaches this window's lists.
TEST(MainWindowMessages, RefreshMainDataReadsTheToDosAndTheEventsAgain) {
  Messages m;
  std::optional<QString> loaded;
  m.engine.get<TodoManager>().loadFromDatabase(false, [&](const QString& error) { loaded = error; });
  ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
  {
    Engine other(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("other"), .dataDir = m.dir.path(),
                                 .preferences = std::make_shared<MemoryPreferencesStore>(), .clock = m.clock});
    TodoItemFields fields;
    fields.id = QStringLiteral("written-elsewhere");
    fields.title = QStringLiteral("取快递");
    std::optional<QString> added, stored;
    other.get<TodoManager>().addTodo(TodoItem(fields), [&](const QString& error) { added = error; });
    other.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(popupEvent()),
                                       [&](const QString& error) { stored = error; });
    ASSERT_TRUE(waitUntil([&] { return added.has_value() && stored.has_value(); }));
    ASSERT_EQ(*added, QString());
    ASSERT_EQ(*stored, QString());
  }
  EXPECT_EQ(m.engine.get<TodoManager>().getTodoById(QStringLiteral("written-elsewhere")), nullptr);
  EXPECT_EQ(m.call("refreshMainData").value, Json(true));
  EXPECT_TRUE(waitUntil([&] { return m.engine.get<TodoManager>().getTodoById(QStringLiteral("written-elsewhere")) != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return m.engine.get<EventManager>().storedEvent("from-popup") != nullptr; }));
}

int eventRows(const QString& path) {
  auto raw = SqliteDatabase::open(path);
  int count = -1;
  if (raw) (void)raw->query("SELECT COUNT(*) FROM events", {}, [&](const SqliteStatement& s) { count = int(s.int64(0)); });
  return count;
}

// The popup hears of its edit once the row is in events.db, and of a write
// the file refused as a failure, not as done.
TEST(MainWindowMessages, PopupEditsAreAnsweredAfterTheWriteAndFailWithIt) {
  Messages m;
  const QString path = m.dir.filePath(QStringLiteral("events.db"));
  CalendarEvent e = popupEvent();
  EXPECT_EQ(m.call("createEventFromPopup", Json{{"event", e.toJsonFull()}}).value, Json(true));
  EXPECT_EQ(eventRows(path), 1);  // on disk when the answer came
  e.title = QStringLiteral("复诊（改期）");
  EXPECT_EQ(m.call("updateEventFromPopup", Json{{"event", e.toJsonFull()}}).value, Json(true));

  // Writes into events.db fail from now on, as a full disk would make them.
  {
    auto raw = SqliteDatabase::open(path);
    ASSERT_TRUE(raw);
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
      ASSERT_TRUE(raw->exec(QString("CREATE TRIGGER fail_%1 BEFORE %1 ON events BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                .arg(when)));
  }
  CalendarEvent lost = e;
  lost.id = "lost";
  for (const auto& [method, args] : std::initializer_list<std::pair<const char*, Json>>{
           {"createEventFromPopup", Json{{"event", lost.toJsonFull()}}},
           {"updateEventFromPopup", Json{{"event", CalendarEvent(e).toJsonFull()}}},
           {"deleteEventFromPopup", Json{{"id", "from-popup"}}}}) {
    const CallResult answer = m.call(method, args);
    EXPECT_FALSE(answer.ok()) << method;
    EXPECT_TRUE(answer.error.contains(QStringLiteral("disk is full"))) << method << ": " << answer.error.toStdString();
  }
  EXPECT_EQ(m.engine.get<EventManager>().storedEvent("lost"), nullptr);
  EXPECT_EQ(eventRows(path), 1);
}

TEST(MainWindowMessages, ShiftDatesNeverAnswerSuccessWithoutAStoredChangeAndASnapshot) {
  Messages m;
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2026}}).value["error"], "invalid_args");
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2023}, {"month", 2}, {"day", 30}}).value["error"],
            "not_found");
  QStringList stored;
  m.messages.sources.setArrangeCustomDate = [&](qint64 id, const QString& key, std::optional<qint64> work,
                                                std::function<void(bool)> done) {
    stored << QStringLiteral("%1 %2 %3").arg(id).arg(key).arg(work ? QString::number(*work) : "none");
    done(id == 1);
  };
  const CallResult ok = m.call("setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2026}, {"month", 3}, {"day", 9}, {"workId", 0}});
  EXPECT_EQ(ok.value["success"], true);
  EXPECT_TRUE(ok.value["snapshot"].contains("events"));
  EXPECT_EQ(stored, QStringList{"1 20260309 none"});
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"arrangeId", 2}, {"year", 2026}, {"month", 3}, {"day", 9}}).value["error"],
            "not_found");
}

// A holiday change from the popup is written here; one this window cannot
// take is the popup's failure, never its success.
TEST(MainWindowMessages, HolidayChangesFromThePopupAreStoredOrFail) {
  Messages m;
  auto& holidays = m.engine.get<HolidayManager>();
  const int version = holidays.version();
  for (const Json& bad : {Json{{"action", "remove"}, {"id", "7"}}, Json{{"action", "update"}, {"holiday", "x"}},
                          Json{{"action", "rename"}, {"holiday", Json::object()}}})
    EXPECT_FALSE(m.call("refreshHolidayData", bad).ok()) << bad.dump();
  EXPECT_EQ(holidays.version(), version);
  HolidayItem made;
  made.id = 99;  // the popup's id is not this file's
  made.name = QStringLiteral("家庭日");
  EXPECT_EQ(m.call("refreshHolidayData", Json{{"action", "create"}, {"holiday", made.toJson()}}).value, Json(true));
  const auto it = std::find_if(holidays.getAll().begin(), holidays.getAll().end(),
                               [](const HolidayItem& h) { return h.name == QStringLiteral("家庭日"); });
  ASSERT_NE(it, holidays.getAll().end());
  const int id = it->id;
  EXPECT_NE(id, 99);
  // Without a change it reads the file again, as before.
  EXPECT_EQ(m.call("refreshHolidayData").value, Json(true));
  EXPECT_TRUE(holidays.getHoliday(id).has_value());
}

// A message whose argument has the wrong type fails and does nothing; the same
// argument absent, or null, is read as missing.
TEST(MainWindowMessages, AnArgumentOfTheWrongTypeFailsTheMessage) {
  Messages m;
  auto& hooks = m.engine.get<HomePageHooks>();
  int hooked = 0;
  hooks.openToolPageCallback = [&](const QString&) { ++hooked; };
  hooks.openDeepLinkCallback = [&](const QString&) { return ++hooked, true; };
  hooks.showEventDetailCallback = [&](const QString&, int, int, int) { ++hooked; };
  hooks.showTodoDetailCallback = [&](const QString&) { ++hooked; };
  const struct {
    const char* method;
    Json args;
  } wrong[] = {{"openToolPage", Json{{"toolPage", 5}}},
               {"openDeepLink", Json{{"url", Json::array()}}},
               {"showEventDetail", Json{{"eventId", "e1"}, {"year", "2026"}, {"month", 3}, {"day", 10}}},
               {"showTodoDetail", Json{{"todoId", 7}}},
               {"deleteEventFromPopup", Json{{"id", 12}}},
               {"deleteTodoFromPopup", Json{{"id", true}}},
               {"createEventFromPopup", Json{{"event", "{}"}}},
               {"updateTodoFromPopup", Json{{"todo", Json::array()}}},
               {"refreshCardConfigs", Json{{"configs", "[]"}}},
               {"setArrangeCustomDate", Json{{"arrangeId", 1}, {"year", 2026}, {"month", 3}, {"day", 10}, {"workId", "2"}}},
               {"getPopupData", Json{{"dataRevision", 3}}}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.method);
    const CallResult r = m.call(c.method, c.args);
    EXPECT_FALSE(r.ok());
  }
  drainEvents(500);
  EXPECT_EQ(hooked, 0);
  // Absent or null: missing, the message is answered as before.
  EXPECT_EQ(m.call("openToolPage", Json{{"toolPage", nullptr}}).value, Json(true));
  EXPECT_EQ(m.call("setArrangeCustomDate", Json{{"year", 2026}}).value,
            (Json{{"success", false}, {"error", "invalid_args"}}));
  EXPECT_TRUE(m.call("getPopupData", Json{{"dataRevision", nullptr}}).ok());
}

// Each open request is answered at once and reaches its home-page hook after its
// delay, the deep link included; without the hook (no home page) nothing opens.
TEST(MainWindowMessages, OpenRequestsAnswerAtOnceAndCallTheHookLater) {
  Messages m;
  auto& hooks = m.engine.get<HomePageHooks>();
  QStringList opened;
  hooks.openSettingsDialogCallback = [&] { opened << QStringLiteral("settings"); };
  hooks.openTrayClockSettingsCallback = [&] { opened << QStringLiteral("tray clock"); };
  hooks.openCreateTodoCallback = [&] { opened << QStringLiteral("todo"); };
  hooks.openCreateEventCallback = [&] { opened << QStringLiteral("event"); };
  hooks.openUserActionCallback = [&] { opened << QStringLiteral("user"); };
  hooks.openToolPageCallback = [&](const QString& tool) { opened << QStringLiteral("tool ") + tool; };
  hooks.switchTabCallback = [&](const QString& tab) { opened << QStringLiteral("tab ") + tab; };
  hooks.openDeepLinkCallback = [&](const QString& link) {
    opened << QStringLiteral("link ") + link;
    return true;
  };
  const struct {
    const char* method;
    Json args;
    int delayMs;
    const char* hook;
  } cases[] = {{"openSettingsDialog", Json::object(), 250, "settings"},
               {"openTrayClockSettings", Json::object(), 250, "tray clock"},
               {"openCreateTodo", Json::object(), 300, "todo"},
               {"openCreateEvent", Json::object(), 300, "event"},
               {"openUserAction", Json::object(), 350, "user"},
               {"openToolPage", Json{{"toolPage", "weather"}}, 350, "tool weather"},
               {"switchTab", Json{{"tab", 3}}, 350, "tab note"},
               {"openDeepLink", Json{{"url", "tavurion://event?id=1"}}, 350, "link tavurion://event?id=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    opened.clear();
    QElapsedTimer sent;
    sent.start();
    EXPECT_EQ(m.call(c.method, c.args).value, Json(true));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 3000));
    EXPECT_GE(sent.elapsed(), c.delayMs - 20);
    EXPECT_EQ(opened, QStringList{QString::fromUtf8(c.hook)});
  }
  hooks.openDeepLinkCallback = {};
  opened.clear();
  EXPECT_EQ(m.call("openDeepLink", Json{{"url", "tavurion://event?id=1"}}).value, Json(true));
  drainEvents(500);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(m.call("noSuchMethod").value, Json(nullptr));
}

}  // namespace
