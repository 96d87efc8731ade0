// The server's reminder set fed by the real stores: events and to-dos saved
// in one run are loaded by the next, whose start-up scan replaces the
// emulator's set over TLS with their rows; a later delete withdraws its row.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "course/course_manager.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "support/event_loop.h"
#include "sync/sync_service_world.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "time/utils_zones.h"
#include "todo/todo_manager.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/sync_install.h"

namespace {

// The wall clock of Shanghai at an instant.
DateTime coldShanghai(qint64 ms) {
  return DateTime::fromMillis(ms, DateTimeKind::utc).toWallClockIn(*Utils::databaseTimezone(QStringLiteral("Asia/Shanghai")));
}

EventReminder coldBefore(int minutes) {
  return EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

EventPtr coldEvent(const QString& id, const QString& category, qint64 startMs, QList<EventReminder> reminders) {
  CalendarEventFields f;
  f.id = id;
  f.title = QStringLiteral("评审 ") + id;
  f.categoryId = category;
  f.start = coldShanghai(startMs);
  f.end = coldShanghai(startMs + 3'600'000);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  f.endTimezone = QStringLiteral("Asia/Shanghai");
  f.reminders = std::move(reminders);
  f.syncStatus = SyncStatus::synced;
  return std::make_shared<CalendarEvent>(std::move(f));
}

TodoItem coldTodo(const QString& id, qint64 startMs, bool completed) {
  TodoItemFields f;
  f.id = id;
  f.title = QStringLiteral("交材料 ") + id;
  f.start = coldShanghai(startMs);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  f.reminders = QList<EventReminder>{coldBefore(15)};
  f.isCompleted = completed;
  f.syncStatus = SyncStatus::synced;
  return TodoItem(std::move(f));
}

void coldAccounts(Engine& engine) {
  engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
}

}  // namespace

TEST(ReminderColdStart, TheLoadedStoresReplaceTheServicesSetAndADeleteWithdrawsItsRow) {
  SyncServiceWorld w;
  // Three days ahead, on a whole minute: inside the window however long the test takes.
  const qint64 base = (w.engine->clock().nowMillis() / 60'000 + 3 * 24 * 60) * 60'000;
  const QString own = QStringLiteral("default_category_none");
  {
    // The previous run saved them.
    Engine earlier(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path()});
    coldAccounts(earlier);
    bool loaded = false;
    earlier.get<EventManager>().init(nullptr, {}, [&](const QString&) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
    int saved = 0;
    for (const EventPtr& e : {coldEvent("e1", own, base + 1'800'000, {coldBefore(30)}),
                              coldEvent("e2", own, base + 7'200'000, {coldBefore(10), coldBefore(70)}),
                              coldEvent("quiet", own, base, {}),
                              coldEvent("elsewhere", QStringLiteral("a-caldav-calendar"), base, {coldBefore(5)})})
      earlier.get<EventManager>().addEvent(e, [&](const QString&) { ++saved; });
    bool todosLoaded = false;
    earlier.get<TodoManager>().init([&](const QString&) { todosLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return todosLoaded; }, 20000));
    earlier.get<TodoManager>().addTodo(coldTodo("t1", base + 3'600'000, false), [&](const QString&) { ++saved; });
    earlier.get<TodoManager>().addTodo(coldTodo("t-done", base + 3'600'000, true), [&](const QString&) { ++saved; });
    ASSERT_TRUE(waitUntil([&] { return saved == 6; }, 20000));
  }
  // The service still holds a row of an item this device no longer has.
  w.server.serverReminders[7] = Json{{"gone", Json::array({Json{{"client_id", "gone"}, {"trigger_time", base}}})}};

  Engine& engine = *w.engine;
  coldAccounts(engine);
  installCloudSync(engine);
  installReminderFollower(engine);
  engine.get<EventManager>().init(nullptr, {}, {});
  engine.get<TodoManager>().init({});
  engine.get<CourseManager>().init({});
  auto& collector = engine.get<ReminderWarmupCollector>();
  ASSERT_TRUE(waitUntil([&] { return collector.windowAccepted(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return engine.get<ReminderOperationQueue>().busyKeyCount() == 0; }, 20000));

  QMap<QString, QList<qint64>> set;
  for (auto it = w.server.serverReminders[7].begin(); it != w.server.serverReminders[7].end(); ++it)
    for (const Json& row : it.value()) set[json::toQ(it.key())] << row["trigger_time"].get<qint64>();
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(set, (Set{{"e1", {base}}, {"e2", {base + 3'000'000, base + 6'600'000}}, {"t1", {base + 2'700'000}}}));
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/replace_all").size(), 1);
  const Json row = w.server.serverReminders[7]["t1"][0];
  EXPECT_EQ(row["item_type"], "todo");
  EXPECT_EQ(row["timezone"], "Asia/Shanghai");
  EXPECT_EQ(json::toQ(row["title"].get<std::string>()), QStringLiteral("交材料 t1"));

  // A delete in the store withdraws the event's rows.
  bool deleted = false;
  engine.get<EventManager>().deleteEvent(QStringLiteral("e2"), [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted && !w.server.requestsTo("/1.0/reminders/cancel_batch").isEmpty(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !w.server.serverReminders[7].contains("e2"); }, 20000));
  EXPECT_TRUE(w.server.serverReminders[7].contains("e1"));
}
