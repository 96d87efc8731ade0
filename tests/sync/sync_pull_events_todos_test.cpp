// Events and to-dos from the cloud: each row shape's outcome, what an unsent
// change or a queued deletion keeps, the calendars events land in, a run
// stopped at its awaits, the yields of long lists and rows sharing an id.

#include "sync/sync_pull_world.h"

#include "reminders/notifications/notification_manager.h"
#include "platform/store_changes.h"
#include "platform/freedesktop_notification_center.h"
#include "support/app_sync_processors.h"
#include "support/notification_server.h"
#include "support/stdout_capture.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/pull/event_todo_pull_steps.h"
#include "user/user_session_ports.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString kItemsEventsRetained = QStringLiteral("部分日程暂未处理，原始数据已保留，下次同步重新检查");

Json itemsEventRecord(const QString& title, qint64 rssId = 0, qint64 eventType = 0) {
  return Json{{"title", json::toStd(title)}, {"rss_id", rssId}, {"event_type", eventType}, {"start_year", 2026},
              {"start_month", 5},           {"start_day", 3},  {"start_hour", 9},          {"end_hour", 10}};
}

QList<EventPtr> itemsEventsOfRemote(SyncPullWorld& w, const QString& remoteId) {
  QList<EventPtr> out;
  for (const EventPtr& e : w.engine->get<EventManager>().getAllEvents())
    if (e->remoteId == remoteId) out.append(e);
  return out;
}

EventPtr itemsEventOfRemote(SyncPullWorld& w, const QString& remoteId) {
  const QList<EventPtr> all = itemsEventsOfRemote(w, remoteId);
  return all.isEmpty() ? nullptr : all.first();
}

QList<TodoPtr> itemsTodosOfRemote(SyncPullWorld& w, const QString& remoteId) {
  QList<TodoPtr> out;
  for (const TodoPtr& t : w.engine->get<TodoManager>().getAllTodos())
    if (t->remoteId == remoteId) out.append(t);
  return out;
}

// A pull through a run the test holds, so it can read the run afterwards.
struct ItemsHeldPull {
  std::shared_ptr<PullRun> run;
  std::optional<SyncPullOutcome> outcome;
  int completions = 0;
};

QCoro::Task<SyncPullOutcome> itemsRunHeld(std::shared_ptr<ItemsHeldPull> held) {
  QCoro::Task<SyncPullOutcome> running = held->run->run();
  const SyncPullOutcome outcome = co_await running;
  held->outcome = outcome;
  ++held->completions;
  co_return outcome;
}

// The next pull of the engine runs through `held`; later ones as usual.
std::shared_ptr<ItemsHeldPull> itemsHoldNextPull(SyncPullWorld& w) {
  auto held = std::make_shared<ItemsHeldPull>();
  held->run = std::make_shared<PullRun>(*w.engine, makePullSteps());
  w.runner().pullRun = [&w, held, used = std::make_shared<bool>(false)](bool) {
    if (std::exchange(*used, true)) return runCloudPull(*w.engine);
    return itemsRunHeld(held);
  };
  return held;
}

}  // namespace

// Each event row shape ends as the table says: applied into its calendar,
// passed over (its calendar deleted in the same run), waiting for its
// calendar (staged, unreported) or retained (staged, reported, retried), a
// row of a bad id too. The cursor moves past them all.
TEST(SyncPullEvents, RowShapes) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  w.seed(ServerDataType::category, Json{{"name", "项目"}, {"type", 1}, {"ext_data", {{"id", "cal_p"}}}});  // 1
  w.seed(ServerDataType::category, Json{{"name", "将删"}, {"type", 1}});                                    // 2
  w.server.seedDelete(7, wireNumber(ServerDataType::category), 2);
  const Json cases = SyncPullWorld::fixture(QStringLiteral("event_rows.json"));
  const QList<qint64> ids = w.seedFixture(ServerDataType::event, cases);
  w.pull();
  const QSet<QString> staged = w.staged(ServerDataType::event);
  int badIds = 0;
  SyncPullWorld::forEachCase(cases, ids, [&](const Json& c, const std::string& name, const QString& outcome,
                                              const QString& remote) {
    if (outcome == QLatin1String("applied")) {
      const EventPtr event = itemsEventOfRemote(w, remote);
      ASSERT_TRUE(event) << name;
      EXPECT_FALSE(staged.contains(remote)) << name;
      EXPECT_EQ(event->syncStatus, SyncStatus::synced) << name;
      const Json expect = c.at("expect");
      if (expect.contains("category")) {
        EXPECT_EQ(event->categoryId, json::toQ(expect["category"].get<std::string>())) << name;
      }
      if (expect.contains("title")) { EXPECT_EQ(event->title, json::toQ(expect["title"].get<std::string>())) << name; }
    } else if (outcome == QLatin1String("passed")) {
      EXPECT_FALSE(itemsEventOfRemote(w, remote)) << name;
      EXPECT_FALSE(staged.contains(remote)) << name;
    } else if (outcome == QLatin1String("bad id")) {
      ++badIds;
    } else {
      EXPECT_FALSE(itemsEventOfRemote(w, remote)) << name;
      EXPECT_TRUE(staged.contains(remote)) << name;
    }
  });
  const auto invalid = std::count_if(staged.cbegin(), staged.cend(),
                                     [](const QString& id) { return id.startsWith(QLatin1String("invalid:")); });
  EXPECT_EQ(invalid, badIds) << "rows of a bad id stay staged under their whole text";
  EXPECT_EQ(w.runner().lastPullError(), kItemsEventsRetained);
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().pullRetryScheduled());
  EXPECT_EQ(w.cursor(ServerDataType::event), w.server.serverTime) << "kept rows do not hold the cursor";
  EXPECT_TRUE(w.runner().advancedPullTypes().contains(ServerDataType::event));

  // The next run tries the kept rows again: the same result, no copies.
  const int events = int(w.engine->get<EventManager>().getAllEvents().size());
  w.pull();
  EXPECT_EQ(w.staged(ServerDataType::event), staged);
  EXPECT_EQ(int(w.engine->get<EventManager>().getAllEvents().size()), events);
}

// The calendar of a waiting event arrives: the event lands in it. A delete
// row removes the copy; a calendar deleted in the cloud takes an update of
// its event with it.
TEST(SyncPullEvents, WaitingForItsCalendarAndDeletes) {
  SyncPullWorld w;
  w.start();
  const qint64 early = w.seed(ServerDataType::event, itemsEventRecord("早到", 50)).id;
  w.pull();
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(early)));
  EXPECT_TRUE(w.runner().lastPullSucceeded()) << "a missing calendar with no calendar row kept is not reported";
  w.server.seedRow(7, wireNumber(ServerDataType::category),
                   json::dump(Json{{"name", "后到"}, {"type", 1}, {"ext_data", {{"id", "cal_late"}}}}), 0, 50);
  w.pull();
  const EventPtr landed = itemsEventOfRemote(w, QString::number(early));
  ASSERT_TRUE(landed);
  EXPECT_EQ(landed->categoryId, QStringLiteral("cal_late"));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());

  const qint64 other = w.seed(ServerDataType::event, itemsEventRecord("另一个", 50)).id;
  w.pull();
  ASSERT_TRUE(itemsEventOfRemote(w, QString::number(other)));
  w.server.seedDelete(7, wireNumber(ServerDataType::event), other);
  w.server.seedDelete(7, wireNumber(ServerDataType::event), 4242);  // nothing here has it
  w.pull();
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(other)));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty()) << "deletes are acknowledged, known or not";

  w.server.seedDelete(7, wireNumber(ServerDataType::category), 50);
  w.server.seedRow(7, wireNumber(ServerDataType::event), json::dump(itemsEventRecord("早到 2", 50)), 0, early);
  w.pull();
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(early)));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
}

// A pulled update of an event with an unsent local edit waits staged and
// changes nothing here; once the edit is confirmed the update applies. One
// whose deletion is queued is the later write (the server took it after this
// device last pulled): the event comes back with it, and the deletion waits
// in the queue, not sent, for the user to keep or let go.
TEST(SyncPullEvents, UnsentChangesWaitAndAnEditElsewhereOffersTheDeleteBack) {
  SyncPullWorld w;
  w.start();
  w.sync().setProcessor(SyncEntityType::event, {});
  const qint64 edited = w.seed(ServerDataType::event, itemsEventRecord("原名")).id;
  const qint64 deleted = w.seed(ServerDataType::event, itemsEventRecord("将删")).id;
  w.pull();
  auto& events = w.engine->get<EventManager>();
  const EventPtr local = itemsEventOfRemote(w, QString::number(edited));
  ASSERT_TRUE(local);
  auto renamed = std::make_shared<CalendarEvent>(*local);
  renamed->title = QStringLiteral("本地改名");
  renamed->syncStatus = SyncStatus::pending;
  bool saved = false;
  events.updateEvent(renamed, EventManager::UpdateOptions{.syncToServer = false}, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  const EventPtr gone = itemsEventOfRemote(w, QString::number(deleted));
  ASSERT_TRUE(gone);
  (void)w.sync().addEventSyncTask(*gone, SyncOperationType::remove);
  bool removed = false;
  events.deleteEvent(gone->id, EventManager::DeleteOptions{.syncToServer = false}, [&](const QString&) { removed = true; });
  ASSERT_TRUE(waitUntil([&] { return removed; }));
  w.server.seedRow(7, 1, json::dump(itemsEventRecord("云端改名")), 0, edited);
  w.server.seedRow(7, 1, json::dump(itemsEventRecord("云端又改")), 0, deleted);
  w.pull();
  EXPECT_EQ(itemsEventOfRemote(w, QString::number(edited))->title, QStringLiteral("本地改名"));
  ASSERT_TRUE(itemsEventOfRemote(w, QString::number(deleted))) << "the edit made elsewhere is shown";
  EXPECT_EQ(itemsEventOfRemote(w, QString::number(deleted))->title, QStringLiteral("云端又改"));
  const QList<SyncQueueEntryPtr> queue = w.sync().queueItems();
  ASSERT_EQ(queue.size(), 1);
  EXPECT_EQ(queue[0]->operationType, SyncOperationType::remove);
  EXPECT_TRUE(CloudWriteConflicts::isReplaced(*queue[0])) << "the deletion waits for the user, not sent";
  EXPECT_EQ(w.staged(ServerDataType::event), QSet<QString>{QString::number(edited)});
  EXPECT_TRUE(w.runner().lastPullSucceeded()) << "rows held back are not failures";

  // Sent and confirmed, the local copy is synced again: the row applies.
  auto confirmed = std::make_shared<CalendarEvent>(*itemsEventOfRemote(w, QString::number(edited)));
  confirmed->syncStatus = SyncStatus::synced;
  saved = false;
  events.updateEvent(confirmed, EventManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false},
                     [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  w.pull();
  EXPECT_EQ(itemsEventOfRemote(w, QString::number(edited))->title, QStringLiteral("云端改名"));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
}

// An event of a subscription calendar of the app's cloud: a second pull
// updates the one copy.
TEST(SyncPullEvents, ASubscriptionEventIsUpdatedNotCopied) {
  SyncPullWorld w;
  w.start();
  const qint64 feed = w.seed(ServerDataType::category, Json{{"name", "订阅"}, {"type", 2}}).id;
  const qint64 id = w.seed(ServerDataType::event, itemsEventRecord("订阅事件", feed)).id;
  w.pull();
  ASSERT_EQ(itemsEventsOfRemote(w, QString::number(id)).size(), 1);
  w.server.seedRow(7, 1, json::dump(itemsEventRecord("订阅事件改", feed)), 0, id);
  w.pull();
  ASSERT_EQ(itemsEventsOfRemote(w, QString::number(id)).size(), 1);
  EXPECT_EQ(itemsEventOfRemote(w, QString::number(id))->title, QStringLiteral("订阅事件改"));
}

// A run stopped between storing an event and acknowledging it: the row stays
// staged and nothing more is applied; a later run applies it again to the
// same one copy.
TEST(SyncPullEvents, AStopBeforeTheAcknowledgement) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  const QString first = QString::number(w.seed(ServerDataType::event, itemsEventRecord("一")).id);
  const QString second = QString::number(w.seed(ServerDataType::event, itemsEventRecord("二")).id);
  auto& changes = w.engine->get<StoreChanges>();
  QMetaObject::Connection stop = QObject::connect(&changes, &StoreChanges::changed, &changes, [&](const StoreChange& c) {
    if (c.store == StoreKind::events && c.pulled) w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  });
  // What the stopped run left, read as it finished (before the sync that
  // follows the change; the store answers in order).
  std::optional<QSet<QString>> stagedThen;
  int eventsThen = -1;
  int finished = 0;
  QObject::connect(&w.runner(), &SyncRunner::pullFinished, &w.runner(), [&] {
    if (++finished != 1) return;
    QObject::disconnect(stop);
    eventsThen = int(itemsEventsOfRemote(w, first).size() + itemsEventsOfRemote(w, second).size());
    w.store().retainedPullIdentities(QStringLiteral("7"), wireNumber(ServerDataType::event),
                                     [&](QSet<QString> ids, const QString&) { stagedThen = std::move(ids); });
  });
  w.pull();
  ASSERT_TRUE(waitUntil([&] { return stagedThen.has_value(); }));
  EXPECT_EQ(eventsThen, 1) << "nothing is applied after the stop";
  EXPECT_EQ(*stagedThen, (QSet<QString>{first, second})) << "the row in hand is not acknowledged";
  ASSERT_TRUE(waitUntil([&] { return finished >= 2 && !w.runner().pulling(); }, 20000));
  w.pull();
  EXPECT_EQ(itemsEventsOfRemote(w, first).size(), 1);
  EXPECT_EQ(itemsEventsOfRemote(w, second).size(), 1);
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// Each to-do row shape ends as the table says; every row that does not apply
// (a bad id, a list not here yet) is a failed row the run reports, none is set
// aside unreported; the report's reason is the first retained row's; a to-do
// whose list arrives later lands in it.
TEST(SyncPullTodos, RowShapes) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  const Json cases = SyncPullWorld::fixture(QStringLiteral("todo_rows.json"));
  const QList<qint64> ids = w.seedFixture(ServerDataType::todo, cases);
  StdoutCapture log;
  w.pull();
  auto& todos = w.engine->get<TodoManager>();
  const QSet<QString> staged = w.staged(ServerDataType::todo);
  std::optional<QString> firstReason;
  int failed = 0;
  SyncPullWorld::forEachCase(cases, ids, [&](const Json& c, const std::string& name, const QString& outcome,
                                              const QString& remote) {
    if (outcome == QLatin1String("failed")) ++failed;
    if (outcome == QLatin1String("applied")) {
      const TodoPtr todo = todos.getTodoByRemoteId(remote);
      ASSERT_TRUE(todo) << name;
      EXPECT_FALSE(staged.contains(remote)) << name;
      const Json expect = c.at("expect");
      if (expect.contains("title")) { EXPECT_EQ(todo->title, json::toQ(expect["title"].get<std::string>())) << name; }
      if (expect.contains("priority")) { EXPECT_EQ(int(todo->priority), expect["priority"].get<int>()) << name; }
      if (expect.contains("location")) { EXPECT_EQ(todo->location, json::toQ(expect["location"].get<std::string>())) << name; }
      if (expect.contains("order")) { EXPECT_EQ(todo->order, expect["order"].get<int>()) << name; }
      if (expect.contains("star")) { EXPECT_EQ(todo->star, expect["star"].get<bool>()) << name; }
      if (expect.contains("updatedAt")) { EXPECT_FALSE(todo->updatedAt) << name; }
    } else {
      EXPECT_FALSE(todos.getTodoByRemoteId(remote)) << name;
      if (outcome == QLatin1String("retained")) {
        EXPECT_TRUE(staged.contains(remote)) << name;
        if (!firstReason && c.contains("reason"))
          firstReason = json::toQ(c.at("reason").get<std::string>()).replace(QStringLiteral("{id}"), remote);
      }
    }
  });
  ASSERT_TRUE(w.runner().lastPullError());
  EXPECT_TRUE(w.runner().lastPullError()->startsWith(QStringLiteral("部分待办暂未处理，原始数据已保留，下次同步重新检查：")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("解析/处理远端待办失败: ")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("解析/处理远端待办失败: 云同步行身份无效")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("解析/处理远端待办失败: 待办关联清单尚未就绪")));
  const auto invalid = std::count_if(staged.cbegin(), staged.cend(),
                                     [](const QString& id) { return id.startsWith(QLatin1String("invalid:")); });
  EXPECT_EQ(invalid, failed) << "rows of bad ids stay staged under their whole text";
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().pullRetryScheduled());
  EXPECT_EQ(w.cursor(ServerDataType::todo), w.server.serverTime);

  // The list arrives: the to-do that waited for it lands in it.
  const qint64 waiting = ids[std::size_t(std::find_if(cases.begin(), cases.end(), [](const Json& c) {
                                           return c.contains("waitsForList");
                                         }) - cases.begin())];
  w.server.seedRow(7, wireNumber(ServerDataType::todoList), json::dump(Json{{"id", "L_later"}, {"name", "后来的清单"}}));
  w.pull();
  const TodoPtr landed = todos.getTodoByRemoteId(QString::number(waiting));
  ASSERT_TRUE(landed);
  EXPECT_EQ(landed->listId, QStringLiteral("L_later"));
  EXPECT_FALSE(w.staged(ServerDataType::todo).contains(QString::number(waiting)));
}

// Deletes: an unknown remote id is acknowledged; a to-do with a local edit
// waits staged, whether the edit came before the pull or while the row was
// in hand.
TEST(SyncPullTodos, DeletesAndUnsentEdits) {
  SyncPullWorld w;
  w.start();
  w.sync().setProcessor(SyncEntityType::todo, {});
  const qint64 kept = w.seed(ServerDataType::todo, Json{{"content", "保留"}}).id;
  const qint64 plain = w.seed(ServerDataType::todo, Json{{"content", "普通"}}).id;
  w.pull();
  auto& todos = w.engine->get<TodoManager>();
  ASSERT_TRUE(todos.getTodoByRemoteId(QString::number(kept)));
  const TodoPtr local = todos.getTodoByRemoteId(QString::number(kept));
  TodoItem edited = *local;
  edited.title = QStringLiteral("本地改");
  edited.needsCloudSync = true;
  bool saved = false;
  todos.updateTodo(edited, TodoManager::UpdateOptions{.syncToServer = false}, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  w.server.seedDelete(7, wireNumber(ServerDataType::todo), kept);
  w.server.seedDelete(7, wireNumber(ServerDataType::todo), plain);
  w.server.seedDelete(7, wireNumber(ServerDataType::todo), 777);
  w.pull();
  EXPECT_EQ(todos.getTodoByRemoteId(QString::number(kept))->title, QStringLiteral("本地改"));
  EXPECT_FALSE(todos.getTodoByRemoteId(QString::number(plain)));
  EXPECT_EQ(w.staged(ServerDataType::todo), QSet<QString>{QString::number(kept)});
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// A delete the store passes over for an edit made while the row was in hand
// is acknowledged: the edit stays here, and the row is not offered again.
TEST(SyncPullTodos, ADeleteSkippedForAnEditMeanwhileIsAcknowledged) {
  SyncPullWorld w;
  w.start();
  w.sync().setProcessor(SyncEntityType::todo, {});
  // The service answers its rows in the order they were first written.
  const qint64 first = w.seed(ServerDataType::todo, Json{{"content", "先到"}}).id;
  const qint64 target = w.seed(ServerDataType::todo, Json{{"content", "将删"}}).id;
  w.pull();
  auto& todos = w.engine->get<TodoManager>();
  ASSERT_TRUE(todos.getTodoByRemoteId(QString::number(target)));
  // Another to-do's change arrives first; as it is stored, the user edits the target.
  for (auto& row : w.server.rows[7])
    if (row.id == first) {
      row.data = json::dump(Json{{"content", "先到 2"}});
      row.updateTime = ++w.server.serverTime;
    }
  w.server.seedDelete(7, wireNumber(ServerDataType::todo), target);
  auto& changes = w.engine->get<StoreChanges>();
  bool edited = false;
  QMetaObject::Connection edit = QObject::connect(&changes, &StoreChanges::changed, &changes, [&](const StoreChange& c) {
    const TodoPtr held = todos.getTodoByRemoteId(QString::number(target));
    if (edited || c.store != StoreKind::todos || !c.pulled || !held) return;
    edited = true;
    TodoItem changed = *held;
    changed.title = QStringLiteral("删除前改过");
    changed.needsCloudSync = true;
    todos.updateTodo(changed, TodoManager::UpdateOptions{.syncToServer = false}, [](const QString&) {});
  });
  w.pull();
  QObject::disconnect(edit);
  ASSERT_TRUE(edited);
  const TodoPtr kept = todos.getTodoByRemoteId(QString::number(target));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->title, QStringLiteral("删除前改过"));
  EXPECT_TRUE(kept->needsCloudSync) << "the edit waits to go up";
  EXPECT_TRUE(w.staged(ServerDataType::todo).isEmpty());
  w.pull();
  ASSERT_TRUE(todos.getTodoByRemoteId(QString::number(target)));
  EXPECT_EQ(todos.getTodoByRemoteId(QString::number(target))->title, QStringLiteral("删除前改过"));
}

// One row per id, the last of each in its place; rows without an id first.
TEST(SyncPullRows, OneRowPerId) {
  const QList<Json> rows{Json{{"id", 1}, {"v", "a"}}, Json{{"v", "no id"}},      Json{{"id", "2"}, {"v", "b"}},
                         Json{{"id", 1}, {"v", "c"}}, Json::array({1}),          Json{{"id", ""}, {"v", "empty"}}};
  QStringList order;
  for (const Json& row : dedupePulledRows(rows))
    order << (row.is_object() ? json::toQ(row.value("v", std::string("[]"))) : QStringLiteral("[]"));
  EXPECT_EQ(order, (QStringList{"no id", "[]", "empty", "b", "c"}));
}

namespace {

// The items of the pull: events and to-dos that hold a server id.
int itemsPulledCount(SyncPullWorld& w) {
  int n = 0;
  for (const EventPtr& e : w.engine->get<EventManager>().getAllEvents()) n += e->remoteId.isEmpty() ? 0 : 1;
  for (const TodoPtr& t : w.engine->get<TodoManager>().getAllTodos()) n += t->remoteId.isEmpty() ? 0 : 1;
  return n;
}

Json itemsTodoRecord(int i) { return Json{{"content", "事项" + std::to_string(i)}}; }

}  // namespace

// The run gives way once after every 50th counted row of a type: rows
// applied, kept or refused count, deletions do not.
TEST(SyncPullRows, AYieldAfterEveryFiftiethCountedRow) {
  struct Case {
    const char* name;
    ServerDataType type;
    int applied;
    int kept;  // rows without data: counted, staged
    int deletes;
    int yields;
  };
  const QList<Case> cases{
      {"49 events and deletions", ServerDataType::event, 49, 0, 30, 0},
      {"the 50th event", ServerDataType::event, 50, 0, 0, 1},
      {"the 50th event kept", ServerDataType::event, 45, 5, 0, 1},
      {"the 100th event among deletions", ServerDataType::event, 95, 5, 20, 2},
      {"149 events", ServerDataType::event, 149, 0, 0, 2},
      {"the 50th to-do kept", ServerDataType::todo, 48, 2, 10, 1},
      {"99 to-dos and deletions", ServerDataType::todo, 99, 0, 60, 1},
      {"the 100th to-do", ServerDataType::todo, 100, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncPullWorld w;
    w.start();
    for (int i = 0; i < c.applied; ++i)
      w.seed(c.type, c.type == ServerDataType::event ? itemsEventRecord(QStringLiteral("日程%1").arg(i)) : itemsTodoRecord(i));
    for (int i = 0; i < c.kept; ++i) w.server.seedRow(7, wireNumber(c.type), QString());
    for (int i = 0; i < c.deletes; ++i) w.server.seedDelete(7, wireNumber(c.type), 9000 + i);
    const auto held = itemsHoldNextPull(w);
    w.pull();
    ASSERT_TRUE(held->outcome);
    EXPECT_EQ(held->run->yields(), c.yields);
    EXPECT_EQ(itemsPulledCount(w), c.applied);
    EXPECT_EQ(w.staged(c.type).size(), c.kept);
  }
}

// A run stopped at one of its awaits (the item request, a store call, the
// store call that fills a slice of acknowledgements), by another sync
// generation or by a sign-out: nothing more is applied or acknowledged, no
// cursor moves past the stop, the run ends once, and the next run ends where
// an undisturbed one would, without copies.
TEST(SyncPullRows, AStopAtAnAwaitAndTheNextRun) {
  enum class Cause { generation, signOut };
  for (const std::string at : {"item request", "first event", "50th event", "first to-do"})
    for (const Cause cause : {Cause::generation, Cause::signOut}) {
      SCOPED_TRACE(at + (cause == Cause::generation ? " / another generation" : " / sign-out"));
      SyncPullWorld w;
      w.start();
      for (int i = 0; i < 60; ++i) w.seed(ServerDataType::event, itemsEventRecord(QStringLiteral("日程%1").arg(i)));
      for (int i = 0; i < 60; ++i) w.seed(ServerDataType::todo, itemsTodoRecord(i));
      bool stopped = false;
      bool signedOut = false;
      int appliedThen = -1;
      // The sign-out is held at its first step until the run has ended: a sign-out
      // that finished before the run's next await would leave nothing running to notice.
      SessionStepDone releaseSignOut;
      w.engine->get<UserSessionPorts>().local.saveNoteEditors = [&](SessionStepDone done) {
        releaseSignOut = std::move(done);
      };
      const auto stop = [&] {
        if (std::exchange(stopped, true)) return;
        appliedThen = itemsPulledCount(w);
        if (cause == Cause::generation) w.runner().pauseCloudSyncForAuthInvalidation();
        else w.user().logout().then([&](bool) { signedOut = true; });
      };
      int requests = 0;
      w.server.onRequest = [&](const emu::EmuRequest& r) {
        if (r.path.endsWith(QLatin1String("batch_pull")) && ++requests == 2 && at == "item request") stop();
      };
      int events = 0;
      int todos = 0;
      auto& changes = w.engine->get<StoreChanges>();
      const QMetaObject::Connection watch =
          QObject::connect(&changes, &StoreChanges::changed, &changes, [&](const StoreChange& c) {
            if (!c.pulled) return;
            if (c.store == StoreKind::events) {
              ++events;
              if ((events == 1 && at == "first event") || (events == 50 && at == "50th event")) stop();
            }
            if (c.store == StoreKind::todos && ++todos == 1 && at == "first to-do") stop();
          });
      const auto held = itemsHoldNextPull(w);
      w.pull();
      ASSERT_TRUE(waitUntil([&] { return held->outcome.has_value() && !w.runner().pulling(); }, 20000));
      QObject::disconnect(watch);
      w.server.onRequest = nullptr;
      ASSERT_TRUE(stopped);
      EXPECT_TRUE(held->outcome->aborted);
      EXPECT_FALSE(held->outcome->succeeded);
      EXPECT_EQ(held->completions, 1);
      EXPECT_EQ(itemsPulledCount(w), appliedThen) << "nothing is applied after the stop";
      EXPECT_FALSE(w.cursor(ServerDataType::todo)) << "no cursor moves past the stop";
      if (at != "first to-do") { EXPECT_FALSE(w.cursor(ServerDataType::event)); }
      if (cause == Cause::generation) {
        // What was applied and not yet acknowledged stays staged.
        EXPECT_EQ(w.staged(ServerDataType::event).size(), at == "item request" || at == "first to-do" ? 0 : 60);
        EXPECT_EQ(w.staged(ServerDataType::todo).size(), at == "first to-do" ? 60 : 0);
      } else {
        ASSERT_TRUE(releaseSignOut);
        std::exchange(releaseSignOut, nullptr)(SessionStepAnswer{});
        ASSERT_TRUE(waitUntil([&] { return signedOut; }, 20000));
        w.signIn(7);
        ASSERT_TRUE(waitUntil([&] { return !w.runner().pulling(); }, 20000));
      }

      w.pull();
      EXPECT_TRUE(w.runner().lastPullSucceeded());
      EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
      EXPECT_TRUE(w.staged(ServerDataType::todo).isEmpty());
      for (qint64 id = 1; id <= 120; ++id) {
        const QString remote = QString::number(id);
        EXPECT_EQ(itemsEventsOfRemote(w, remote).size() + itemsTodosOfRemote(w, remote).size(), 1) << id;
      }
    }
}

// A deletion queued for an event of the app's cloud that an edit elsewhere
// met comes back offered (the event with the edit); one that has left the
// queue during the run (sent) keeps its pulled copy from coming back; one
// queued for a CalDAV event whose server id happens to be the same does not
// hold back the cloud's row.
TEST(SyncPullEvents, QueuedDeletesOfTheCloudAndOfCalDav) {
  SyncPullWorld w;
  w.start();
  w.sync().setProcessor(SyncEntityType::event, {});
  auto& registry = w.engine->get<CalendarAccountManager>();
  QList<CalendarAccount> all;
  for (const auto& held : registry.accounts()) all << held;
  CalendarAccount dav;
  dav.id = QStringLiteral("dav");
  dav.displayName = QStringLiteral("dav");
  dav.type = CalendarAccountType::caldav;
  dav.url = QStringLiteral("https://dav.example.com");
  dav.username = QStringLiteral("user");
  dav.calendars = QList<CalendarCategory>{CalendarCategory(QStringLiteral("dav|/u/work"), dav.id, dav.id, true, true)};
  all << dav;
  registry.setAccounts(all);
  const qint64 cloudId = w.seed(ServerDataType::event, itemsEventRecord("云端")).id;
  w.pull();
  auto& events = w.engine->get<EventManager>();
  const EventPtr cloud = itemsEventOfRemote(w, QString::number(cloudId));
  ASSERT_TRUE(cloud);
  const QString davRemote = QString::number(cloudId + 1);  // the next row the service makes
  auto davEvent = std::make_shared<CalendarEvent>(
      SyncQueueWorld::event(QStringLiteral("dav-event"), QStringLiteral("dav|/u/work"),
                            [&](CalendarEventFields& f) { f.remoteId = davRemote; }));
  bool stored = false;
  events.addEvent(davEvent, EventManager::AddOptions{.syncToServer = false}, [&](const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  for (const EventPtr& gone : {cloud, EventPtr(davEvent)}) {
    ASSERT_TRUE(w.run(w.sync().addEventSyncTask(*gone, SyncOperationType::remove)).isEmpty());
    bool removed = false;
    events.deleteEvent(gone->id, EventManager::DeleteOptions{.syncToServer = false}, [&](const QString&) { removed = true; });
    ASSERT_TRUE(waitUntil([&] { return removed; }));
  }
  ASSERT_EQ(w.sync().queueItems().size(), 2);
  w.server.seedRow(7, 1, json::dump(itemsEventRecord("云端又改")), 0, cloudId);
  ASSERT_EQ(w.seed(ServerDataType::event, itemsEventRecord("同号")).id, cloudId + 1);

  // The cloud event edited elsewhere after its deletion here comes back, the
  // deletion offered back; the CalDAV deletion's row number names another
  // item of the cloud, which lands.
  w.pull();
  EXPECT_TRUE(itemsEventOfRemote(w, QString::number(cloudId)));
  EXPECT_TRUE(itemsEventOfRemote(w, davRemote));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
  int offered = 0;
  for (const SyncQueueEntryPtr& e : w.sync().queueItems()) offered += CloudWriteConflicts::isReplaced(*e) ? 1 : 0;
  EXPECT_EQ(offered, 1) << "only the cloud event's deletion met an edit";

  // Deleted here again, and edited elsewhere again; the deletion is sent
  // while the next run's item request is out.
  for (const SyncQueueEntryPtr& e : w.sync().queueItems())
    if (CloudWriteConflicts::isReplaced(*e)) w.sync().dropQueueItem(e);
  ASSERT_EQ(w.sync().queueItems().size(), 1) << "the CalDAV deletion";
  const EventPtr back = itemsEventOfRemote(w, QString::number(cloudId));
  ASSERT_TRUE(w.run(w.sync().addEventSyncTask(*back, SyncOperationType::remove)).isEmpty());
  bool removed = false;
  events.deleteEvent(back->id, EventManager::DeleteOptions{.syncToServer = false}, [&](const QString&) { removed = true; });
  ASSERT_TRUE(waitUntil([&] { return removed; }));
  w.server.seedRow(7, 1, json::dump(itemsEventRecord("云端三改")), 0, cloudId);
  int requests = 0;
  w.server.onRequest = [&](const emu::EmuRequest& r) {
    if (r.path.endsWith(QLatin1String("batch_pull")) && ++requests == 2) w.sync().clearQueue().then([](const QString&) {});
  };
  w.pull();
  w.server.onRequest = nullptr;
  EXPECT_TRUE(w.sync().queueItems().isEmpty());
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(cloudId))) << "the cloud event deleted here stays deleted";
  const EventPtr landed = itemsEventOfRemote(w, davRemote);
  ASSERT_TRUE(landed) << "a CalDAV deletion does not hold back the cloud's row";
  EXPECT_EQ(landed->title, QStringLiteral("同号"));
  EXPECT_NE(landed->categoryId, QStringLiteral("dav|/u/work"));
  EXPECT_TRUE(w.staged(ServerDataType::event).isEmpty());
}

// Two rows of one id in one reply, as the service may send them: the newer
// copy is applied once and nothing stays staged, in either order; a newer
// deletion wins over an older copy.
TEST(SyncPullRows, DuplicateIdsInOneReply) {
  struct Case {
    const char* name;
    bool newerFirst;
    bool newerDeletes;
  };
  for (const ServerDataType type : {ServerDataType::event, ServerDataType::todo})
    for (const Case& c : {Case{"newer last", false, false}, Case{"newer first", true, false},
                          Case{"newer deletion", false, true}}) {
      SCOPED_TRACE(std::string(type == ServerDataType::event ? "event / " : "to-do / ") + c.name);
      SyncPullWorld w;
      w.start();
      const auto object = [type](const QString& title) {
        return type == ServerDataType::event ? json::dump(itemsEventRecord(title))
                                             : json::dump(Json{{"content", json::toStd(title)}});
      };
      const qint64 id = w.server.seedRow(7, wireNumber(type), object(QStringLiteral("旧"))).id;
      w.server.seedRow(7, wireNumber(type), object(QStringLiteral("新")), c.newerDeletes ? 1 : 0, id);
      QList<SyncServiceEmulator::Row>& rows = w.server.rows[7];
      ASSERT_EQ(rows.size(), 2);
      if (c.newerFirst) {
        std::swap(rows[0].data, rows[1].data);
        rows[0].updateTime = ++w.server.serverTime;
      }
      w.pull();
      const QString remote = QString::number(id);
      EXPECT_TRUE(w.staged(type).isEmpty());
      EXPECT_TRUE(w.runner().lastPullSucceeded());
      if (type == ServerDataType::event) {
        const QList<EventPtr> copies = itemsEventsOfRemote(w, remote);
        ASSERT_EQ(copies.size(), c.newerDeletes ? 0 : 1);
        for (const EventPtr& e : copies) EXPECT_EQ(e->title, QStringLiteral("新"));
      } else {
        const QList<TodoPtr> copies = itemsTodosOfRemote(w, remote);
        ASSERT_EQ(copies.size(), c.newerDeletes ? 0 : 1);
        for (const TodoPtr& t : copies) EXPECT_EQ(t->title, QStringLiteral("新"));
      }
    }
}

// The pull writes events quietly and its end refreshes once: after a run
// that brings events, and after one that deletes some, the pages that follow
// the change counter hear of it, the views' query no longer has the deleted
// ones, and the reminders rebuilt after the run are those of the events left.
TEST(SyncPullEvents, TheRunsEndRefreshesWhatItsQuietWritesChanged) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  FakeDesktop desktop;
  ASSERT_TRUE(desktop.ok());
  SyncPullWorld w;
  const auto center = desktop.center(QStringLiteral("app"), [&w] { return w.clock->nowMillis(); });
  auto& notifications = w.engine->get<NotificationManager>();
  notifications.setCenter(center);
  notifications.routing.rootReady = [] { return true; };
  w.start();
  bool ready = false;
  notifications.init([&] { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  auto& events = w.engine->get<EventManager>();
  const auto pendingOwners = [&center] {
    QSet<QString> out;
    for (const LocalNotification& n : center->pendingRequests()) out.insert(n.payload);
    return out;
  };
  const auto onTheDay = [&events](const QString& title) {
    QSet<QString> out;
    for (const ItemPtr& item : events.getEventsInRange(DateTime::local(2026, 5, 3), DateTime::local(2026, 5, 4)))
      out.insert(item->title);
    return out.contains(title);
  };
  // Each with a reminder ten minutes before its start, two days ahead.
  QList<qint64> ids;
  for (const char* title : {"留下", "删一", "删二"}) {
    Json record = itemsEventRecord(QString::fromUtf8(title));
    record["ext_data"] = {{"reminders", Json::array({Json{{"trigger", {{"type", 0}, {"offset", 600000000}}},
                                                          {"action", 0}}})}};
    ids << w.seed(ServerDataType::event, record).id;
  }
  QSignalSpy counter(&events, &EventManager::changeCounterChanged);
  w.pull();
  ASSERT_TRUE(w.runner().lastPullSucceeded());
  QSet<QString> owners;
  for (const qint64 id : ids) {
    const EventPtr event = itemsEventOfRemote(w, QString::number(id));
    ASSERT_TRUE(event);
    owners.insert(event->id);
  }
  EXPECT_TRUE(waitUntil([&] { return counter.count() > 0; }, 20000)) << "the pulled events are told once the run ends";
  EXPECT_TRUE(waitUntil([&] { return pendingOwners() == owners; }, 20000)) << "the run's end rebuilds the reminders";
  EXPECT_TRUE(onTheDay(QStringLiteral("删一")));

  const QString kept = itemsEventOfRemote(w, QString::number(ids[0]))->id;
  for (const qint64 id : {ids[1], ids[2]}) w.server.seedDelete(7, wireNumber(ServerDataType::event), id);
  counter.clear();
  w.pull();
  ASSERT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(ids[1])));
  EXPECT_FALSE(itemsEventOfRemote(w, QString::number(ids[2])));
  EXPECT_FALSE(onTheDay(QStringLiteral("删一")));
  EXPECT_FALSE(onTheDay(QStringLiteral("删二")));
  EXPECT_TRUE(onTheDay(QStringLiteral("留下")));
  EXPECT_TRUE(waitUntil([&] { return counter.count() > 0; }, 20000)) << "the deletes are told once the run ends";
  EXPECT_TRUE(waitUntil([&] { return pendingOwners() == QSet<QString>{kept}; }, 20000))
      << "the deleted events' reminders are gone";
}

namespace {

// The to-dos titled `title` a device holds.
QList<TodoPtr> pullTodosTitled(SyncPullWorld& w, const QString& title) {
  QList<TodoPtr> out;
  for (const TodoPtr& t : w.todos().getAllTodos())
    if (t->title == title) out << t;
  return out;
}

}  // namespace

// The service stored a push whose reply was lost, and it takes every create
// as a new row: the pull brings the row back with this device's client id
// while the push is still queued. The row waits staged, the queued push
// becomes the update of that row, and both devices of the account end with
// one to-do on one server row.
TEST(SyncPullTodos, TheRowOfAPushWhoseReplyWasLostIsTheSameToDoOnEveryDevice) {
  SyncPullWorld a;
  a.server.clientIdDedupe = false;
  installAppSyncProcessors(*a.engine);
  a.start();
  const TodoItem t = a.addTodo(QStringLiteral("t1"), QStringLiteral("交材料"));
  a.server.pushFaults = {SyncServiceEmulator::Fault::cutAfterStore};
  EXPECT_EQ(a.run(a.sync().addTodoSyncTask(t, SyncOperationType::create)), QString());
  ASSERT_TRUE(waitUntil([&] {
    const SyncQueueEntryPtr e = a.entry(SyncEntityType::todo, QStringLiteral("t1"));
    return e && e->retryCount == 1 && !e->isProcessing;
  }, 20000));
  const int todoType = wireNumber(ServerDataType::todo);
  ASSERT_EQ(a.serverRowCount(todoType), 1);
  const QString remote = QString::number(a.server.rowsOf(7).first().id);

  a.pull();
  EXPECT_EQ(pullTodosTitled(a, QStringLiteral("交材料")).size(), 1) << "no second to-do";
  EXPECT_TRUE(a.staged(ServerDataType::todo).contains(remote));
  const SyncQueueEntryPtr queued = a.entry(SyncEntityType::todo, QStringLiteral("t1"));
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->remoteId, remote);
  EXPECT_EQ(queued->operationType, SyncOperationType::update);

  a.advance(1000);
  a.sync().wake();
  ASSERT_TRUE(a.drained());
  const QList<Json> pushed = a.pushedRows(todoType);
  ASSERT_EQ(pushed.size(), 2);
  EXPECT_EQ(QString::number(pushed[1].value("id", qint64(-1))), remote) << "the update of the stored row";
  EXPECT_EQ(a.serverRowCount(todoType), 1);
  a.pull();
  const QList<TodoPtr> mine = pullTodosTitled(a, QStringLiteral("交材料"));
  ASSERT_EQ(mine.size(), 1);
  EXPECT_EQ(mine[0]->id, QStringLiteral("t1"));
  EXPECT_EQ(QString(mine[0]->remoteId), remote);

  // The account's other device.
  SyncPullWorld b;
  b.client().setConfig({.origin = a.server.baseUrl()});
  b.start();
  b.pull();
  const QList<TodoPtr> theirs = pullTodosTitled(b, QStringLiteral("交材料"));
  ASSERT_EQ(theirs.size(), 1);
  EXPECT_EQ(QString(theirs[0]->remoteId), remote);
}

// The same for an event: the pulled row of this device's own unanswered
// create waits staged, and the push updates that row.
TEST(SyncPullEvents, TheRowOfAPushWhoseReplyWasLostIsTheSameEvent) {
  SyncPullWorld w;
  w.server.clientIdDedupe = false;
  installAppSyncProcessors(*w.engine);
  w.start();
  auto& events = w.engine->get<EventManager>();
  auto made = std::make_shared<CalendarEvent>(SyncQueueWorld::event(QStringLiteral("e1"), QStringLiteral("default_category_none")));
  made->syncStatus = SyncStatus::pending;
  bool added = false;
  events.addEvent(made, EventManager::AddOptions{.syncToServer = false}, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  // Its calendar goes first, unharmed.
  (void)w.sync().addEventSyncTask(*events.getEvent(QStringLiteral("e1")), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().size() == 1 && w.entry(SyncEntityType::event, QStringLiteral("e1")); }, 20000));
  const int eventType = wireNumber(ServerDataType::event);
  w.server.pushFaults = {SyncServiceEmulator::Fault::cutAfterStore};
  ASSERT_TRUE(waitUntil([&] {
    const SyncQueueEntryPtr e = w.entry(SyncEntityType::event, QStringLiteral("e1"));
    return e && e->retryCount == 1 && !e->isProcessing;
  }, 20000));
  ASSERT_EQ(w.serverRowCount(eventType), 1);
  qint64 rowId = 0;
  for (const auto& r : w.server.rowsOf(7))
    if (r.dataType == eventType) rowId = r.id;
  const QString remote = QString::number(rowId);

  w.pull();
  int copies = 0;
  for (const EventPtr& e : events.getAllEvents()) copies += e->title == QLatin1String("e1") ? 1 : 0;
  EXPECT_EQ(copies, 1) << "no second event";
  EXPECT_EQ(QString(events.getEvent(QStringLiteral("e1"))->remoteId), remote) << "bound to its row";
  const SyncQueueEntryPtr queued = w.entry(SyncEntityType::event, QStringLiteral("e1"));
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->remoteId, remote);
  EXPECT_EQ(queued->operationType, SyncOperationType::update);
  w.advance(1000);
  w.sync().wake();
  ASSERT_TRUE(w.drained());
  EXPECT_EQ(w.serverRowCount(eventType), 1);
  EXPECT_EQ(QString(events.getEvent(QStringLiteral("e1"))->remoteId), remote);
}
