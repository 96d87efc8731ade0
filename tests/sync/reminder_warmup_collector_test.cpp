// The collector of the server's reminder set over TLS against the emulator:
// the cold start after the three loads, the reports and withdrawals after it,
// the back-off of a failed start, and the sign-out.

#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/memory_preferences_store.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_service_world.h"
#include "sync/transport/reminder_reconciliation_store.h"
#include "sync/transport/reminder_warmup_collector.h"

#include <QMap>

#include <string>

namespace {

// The rows the items would have: events and to-dos by id, as a test sets them.
struct WarmupRowsDouble final : ReminderRowSource {
  QMap<QString, QList<Json>> events;
  QMap<QString, QList<qint64>> todoTimes;
  QList<Json> eventRows(const CalendarEvent& event, qint64) const override { return events.value(event.id); }
  QList<qint64> todoFireTimes(const TodoItem& todo, qint64) const override { return todoTimes.value(todo.id); }
  QString todoZone(const TodoItem&) const override { return QStringLiteral("Asia/Shanghai"); }
  bool isOwnCloudEvent(const CalendarEvent&) const override { return true; }
};

Json warmupEventRow(const QString& id, qint64 at) {
  return Json{{"client_id", json::toStd(id)}, {"item_type", "event"}, {"title", "会议"}, {"desc", ""},
              {"location", ""},               {"timezone", "Asia/Shanghai"}, {"trigger_time", at}};
}

TodoItem warmupTodo(const QString& id, const QString& title = QStringLiteral("交报告")) {
  TodoItem todo;
  todo.id = id;
  todo.title = title;
  todo.syncStatus = SyncStatus::synced;
  todo.reminders = QList<EventReminder>{EventReminder(
      ReminderTrigger::relative(std::chrono::minutes(30), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  return todo;
}

CalendarEvent warmupEvent(const QString& id) {
  CalendarEvent event;
  event.id = id;
  event.syncStatus = SyncStatus::synced;
  return event;
}

CourseReminderWarmupItem warmupCourse(const QString& uuid, QList<qint64> times) {
  CourseReminderWarmupItem item;
  item.course.uuid = uuid;
  item.course.isSynced = true;
  item.course.name = QStringLiteral("高等数学");
  item.course.defaultLocation = QStringLiteral("A101");
  item.reminderTimesUtcMs = std::move(times);
  item.timezone = QStringLiteral("Asia/Shanghai");
  return item;
}

struct WarmupWorld : SyncServiceWorld {
  std::shared_ptr<WarmupRowsDouble> rows = std::make_shared<WarmupRowsDouble>();
  ReminderWarmupCollector& collector() { return engine->get<ReminderWarmupCollector>(); }
  ReminderReconciliationStore store{engine->preferences()};
  // A time `k` minutes after three days from now: still to come when the window is covered.
  const qint64 base = engine->clock().nowMillis() + 3 * 86'400'000;
  qint64 at(int k) const { return base + qint64(k) * 60'000; }
  WarmupWorld() { collector().setRowSource(rows); }

  // The service's set of user 7: client id → trigger times.
  QMap<QString, QList<qint64>> serverSet(qint64 user = 7) {
    QMap<QString, QList<qint64>> out;
    const Json set = server.serverReminders.value(user, Json::object());
    for (auto it = set.begin(); it != set.end(); ++it)
      for (const Json& row : it.value()) out[json::toQ(it.key())] << row["trigger_time"].get<qint64>();
    return out;
  }
  void coldStart(const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                 const QList<CourseReminderWarmupItem>& courses) {
    for (const auto& e : events) collector().addEvent(e);
    collector().markEventsDone();
    for (const auto& t : todos) collector().addTodo(t);
    collector().markTodosDone();
    for (const auto& c : courses) collector().addCourse(c);
    collector().markCoursesDone();
  }
  // The stores' items as the upkeep reads them.
  QList<CalendarEvent> events;
  QList<TodoItem> todos;
  void provide() {
    collector().configureReconciliation({}, [this] { return events; }, [this] { return todos; });
  }
  // A cold start with one to-do, accepted, and the upkeep configured.
  void acceptOneTodo() {
    rows->todoTimes["t1"] = {at(80)};
    todos = {warmupTodo("t1")};
    provide();
    coldStart({}, todos, {});
    ASSERT_TRUE(waitUntil([&] { return collector().windowAccepted(); }, 20000));
    settle();
  }
  bool idle() { return engine->get<ReminderOperationQueue>().busyKeyCount() == 0; }
  void settle() { ASSERT_TRUE(waitUntil([&] { return idle(); }, 20000)); }
};

TEST(ReminderWarmupCollector, TheColdStartReplacesTheSetOnceAllThreeLoadsAreDone) {
  WarmupWorld w;
  w.server.serverReminders[7] = Json{{"gone", Json::array({warmupEventRow("gone", 5)})}};
  w.rows->events["e1"] = {warmupEventRow("e1", w.at(90)), warmupEventRow("e1", w.at(95))};
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.collector().addEvent(warmupEvent("e1"));
  w.collector().markEventsDone();
  w.collector().addTodo(warmupTodo("t1"));
  w.collector().markTodosDone();
  w.settle();
  EXPECT_TRUE(w.server.requestsTo("/1.0/reminders/replace_all").isEmpty()) << "courses not loaded yet";
  w.collector().addCourse(warmupCourse("c1", {w.at(70)}));
  w.collector().addCourse(warmupCourse("c2", {}));
  w.collector().markCoursesDone();
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"e1", {w.at(90), w.at(95)}}, {"t1", {w.at(80)}}, {"course:c1", {w.at(70)}}}));
  const Json todoRow = w.server.serverReminders[7]["t1"][0];
  EXPECT_EQ(todoRow["item_type"], "todo");
  EXPECT_EQ(todoRow["title"], "交报告");
  EXPECT_EQ(w.server.serverReminders[7]["course:c1"][0]["location"], "A101");
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/replace_all").size(), 1);
  // What the service confirmed is remembered, and nothing waits.
  EXPECT_EQ(w.store.accepted("7").size(), 3);
  EXPECT_FALSE(w.store.pending("7").has_value());
  // Later loads collect nothing more.
  w.collector().addTodo(warmupTodo("t9"));
  EXPECT_TRUE(w.collector().pendingRows().size() == 4);
}

TEST(ReminderWarmupCollector, AnEmptyColdStartEmptiesTheServiceSet) {
  WarmupWorld w;
  w.server.serverReminders[7] = Json{{"old", Json::array({warmupEventRow("old", 5)})}};
  w.coldStart({warmupEvent("e-none")}, {warmupTodo("t-none")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  const auto sent = w.server.requestsTo("/1.0/reminders/replace_all");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.last().json().value()["reminders"], Json::array());
  EXPECT_TRUE(w.serverSet().isEmpty());
}

TEST(ReminderWarmupCollector, SavesAndDeletesAfterTheColdStartChangeOnlyTheirRows) {
  WarmupWorld w;
  w.rows->events["e1"] = {warmupEventRow("e1", w.at(90))};
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.rows->todoTimes["t2"] = {w.at(81)};
  w.coldStart({warmupEvent("e1")}, {warmupTodo("t1"), warmupTodo("t2")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();

  // A saved to-do with a new time is reported; a completed one is withdrawn.
  w.rows->todoTimes["t1"] = {w.at(82)};
  TodoItem done = warmupTodo("t2");
  done.isCompleted = true;
  bool reported = false;
  w.collector().reportIncremental({}, {warmupTodo("t1"), done}, [&] { reported = true; });
  ASSERT_TRUE(waitUntil([&] { return reported; }, 20000));
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"e1", {w.at(90)}}, {"t1", {w.at(82)}}}));
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/replace_all").size(), 1) << "changes never replace the set";
  EXPECT_FALSE(w.store.pending("7").has_value());

  // A deleted event is withdrawn by its client id.
  std::optional<bool> cancelled;
  w.collector().cancelClientIds({" e1 ", "e1"}, 1, [&](bool ok) { cancelled = ok; });
  ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }, 20000));
  EXPECT_TRUE(*cancelled);
  EXPECT_EQ(w.serverSet(), (Set{{"t1", {w.at(82)}}}));
  const auto cancels = w.server.requestsTo("/1.0/reminders/cancel_batch");
  EXPECT_EQ(cancels.last().json().value()["client_ids"], Json::array({"e1"}));
  const auto accepted = w.store.accepted("7");
  ASSERT_EQ(accepted.size(), 1);
  EXPECT_EQ(accepted.first().first, "t1");
}

TEST(ReminderWarmupCollector, AReportQueuedForOneAccountSendsNothingForTheNext) {
  WarmupWorld w;
  w.coldStart({}, {}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  w.rows->todoTimes["t1"] = {w.at(80)};
  // The reply of a held report keeps the queue busy while the account changes.
  bool first = false, second = false;
  w.collector().reportIncremental({}, {warmupTodo("t0")}, [&] { first = true; });
  w.collector().reportIncremental({}, {warmupTodo("t1")}, [&] { second = true; });
  w.signIn(15);
  ASSERT_TRUE(waitUntil([&] { return first && second; }, 20000));
  EXPECT_TRUE(w.serverSet(15).isEmpty());
  EXPECT_TRUE(w.store.pending("7").has_value()) << "account 7 stays to be reconciled";
}

TEST(ReminderWarmupCollector, AFailedColdStartBacksOffAndIsNotAccepted) {
  WarmupWorld w;
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.server.reminderFaults << SyncServiceEmulator::ReminderFault::noRouteInserted;
  w.coldStart({}, {warmupTodo("t1")}, {});
  w.settle();
  EXPECT_FALSE(w.collector().windowAccepted());
  EXPECT_TRUE(w.store.pending("7").has_value());
  const auto retry = w.store.retryState("7", w.engine->clock().nowMillis());
  EXPECT_EQ(retry.failures, 1);
  ASSERT_TRUE(retry.nextMs.has_value());
  EXPECT_NEAR(double(*retry.nextMs - w.engine->clock().nowMillis()), 60'000.0, 5'000.0);
}

TEST(ReminderWarmupCollector, SignOutWithdrawsEverythingWithTheOldToken) {
  WarmupWorld w;
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.coldStart({}, {warmupTodo("t1")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  ASSERT_FALSE(w.serverSet().isEmpty());
  const QString token = *w.user().token;
  w.signOut();
  w.collector().reset();
  EXPECT_FALSE(w.collector().windowAccepted());
  std::optional<QString> error;
  w.collector().cancelAllReminders(QStringLiteral("7"), token, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
  EXPECT_EQ(*error, QString());
  EXPECT_TRUE(w.serverSet().isEmpty());
  EXPECT_TRUE(w.store.accepted("7").isEmpty());
  EXPECT_FALSE(w.store.pending("7").has_value());
  // Nothing named after the signed-out account stays behind.
  QStringList left;
  for (const QString& key : w.engine->preferences().keys())
    if (key.endsWith(QLatin1String("_7"))) left << key;
  EXPECT_EQ(left, QStringList());
}

// A withdrawal while the account is still signed in keeps what the store knows of it.
TEST(ReminderWarmupCollector, AWithdrawalForTheSignedInAccountKeepsItsMemory) {
  WarmupWorld w;
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.coldStart({}, {warmupTodo("t1")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  std::optional<QString> error;
  w.collector().cancelAllReminders(QStringLiteral("7"), *w.user().token, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
  EXPECT_EQ(*error, QString());
  EXPECT_TRUE(w.engine->preferences().containsKey(ReminderReconciliationStore::counterKey(QStringLiteral("7"))));
}

TEST(ReminderWarmupCollector, WithoutASyncOriginNothingIsSentAndTheWithdrawalSaysSo) {
  WarmupWorld w;
  w.client().setConfig({});
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.coldStart({}, {warmupTodo("t1")}, {});
  std::optional<QString> error;
  w.collector().cancelAllReminders({}, {}, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
  EXPECT_EQ(*error, ServerSyncClient::notConfiguredText);
  std::optional<bool> cancelled;
  w.collector().cancelClientIds({"t1"}, 2, [&](bool ok) { cancelled = ok; });
  ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }, 20000));
  EXPECT_FALSE(*cancelled);
  w.settle();
  EXPECT_FALSE(w.collector().windowAccepted());
  EXPECT_TRUE(w.server.requestsTo("/1.0/reminders").isEmpty());
}

TEST(ReminderWarmupCollector, APullReconcilesOnlyWhatChanged) {
  WarmupWorld w;
  w.rows->events["e1"] = {warmupEventRow("e1", w.at(90))};
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.rows->todoTimes["t2"] = {w.at(81)};
  w.events = {warmupEvent("e1")};
  w.todos = {warmupTodo("t1"), warmupTodo("t2")};
  w.provide();
  w.coldStart(w.events, w.todos, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  // Another device moved t1's reminder and removed t2's.
  w.rows->todoTimes["t1"] = {w.at(85)};
  w.rows->todoTimes.remove("t2");
  w.collector().reconcileAfterSync();
  w.settle();
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"e1", {w.at(90)}}, {"t1", {w.at(85)}}}));
  const auto reports = w.server.requestsTo("/1.0/reminders/report");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports.last().json().value()["reminders"].size(), 1u) << "the unchanged event is not sent again";
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/cancel_batch").last().json().value()["client_ids"],
            Json::array({"t2"}));
  EXPECT_FALSE(w.store.pending("7").has_value());
}

// 500 events lose their reminders one save at a time, 500 that never had one
// are saved and 200 of those deleted, each on its own: the withdrawals go in
// a few requests of at most 200 ids, and none names an item the service never held.
TEST(ReminderWarmupCollector, ABurstOfChangesIsWithdrawnInAFewRequestsAndItemsWithoutRemindersInNone) {
  WarmupWorld w;
  w.acceptOneTodo();
  QList<CalendarEvent> reminded;
  QSet<QString> remindedIds;
  for (int i = 0; i < 500; ++i) {
    const QString id = QStringLiteral("e%1").arg(i);
    w.rows->events[id] = {warmupEventRow(id, w.at(100 + i))};
    reminded << warmupEvent(id);
    remindedIds.insert(id);
  }
  QList<CalendarEvent> quiet;
  for (int i = 0; i < 500; ++i) quiet << warmupEvent(QStringLiteral("q%1").arg(i));
  w.events = reminded + quiet;
  bool reported = false;
  w.collector().reportIncremental(reminded, {}, [&] { reported = true; });
  ASSERT_TRUE(waitUntil([&] { return reported; }, 20000));
  w.settle();
  ASSERT_EQ(w.serverSet().size(), 501);
  const qsizetype cancelsBefore = w.server.requestsTo("/1.0/reminders/cancel_batch").size();

  w.rows->events.clear();
  for (const CalendarEvent& e : std::as_const(reminded)) w.collector().reportIncremental({e}, {});
  for (const CalendarEvent& e : std::as_const(quiet)) w.collector().reportIncremental({e}, {});
  for (int i = 0; i < 200; ++i) w.collector().cancelClientIds({quiet[i].id}, 1);
  w.settle();

  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"t1", {w.at(80)}}}));
  const auto cancels = w.server.requestsTo("/1.0/reminders/cancel_batch").mid(cancelsBefore);
  EXPECT_LE(cancels.size(), 5);
  QSet<QString> withdrawn;
  for (const auto& request : cancels) {
    const Json ids = request.json().value()["client_ids"];
    EXPECT_LE(ids.size(), 200u);
    for (const Json& id : ids) withdrawn.insert(json::toQ(id.get<std::string>()));
  }
  EXPECT_EQ(withdrawn, remindedIds);
  EXPECT_FALSE(w.store.pending("7").has_value()) << "the changes were confirmed";
}

TEST(ReminderWarmupCollector, PullsInARowCauseOneReconciliationAndAtMostOneFollowUp) {
  WarmupWorld w;
  w.provide();
  w.coldStart({}, {}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  const QString counter = ReminderReconciliationStore::counterKey("7");
  const qint64 before = w.engine->preferences().getInt(counter).value_or(0);
  for (int i = 0; i < 5; ++i) w.collector().reconcileAfterSync();
  w.settle();
  const qint64 passes = w.engine->preferences().getInt(counter).value_or(0) - before;
  EXPECT_GE(passes, 1);
  EXPECT_LE(passes, 2);
  EXPECT_FALSE(w.store.pending("7").has_value());
}

TEST(ReminderWarmupCollector, TheCheckRenewsNothingBeforeADayHasPassed) {
  WarmupWorld w;
  w.acceptOneTodo();
  const qsizetype sent = w.server.requestsTo("/1.0/reminders").size();
  w.rows->todoTimes["t1"] = {w.at(86)};
  bool checked = false;
  w.collector().checkRenewal([&] { checked = true; });
  ASSERT_TRUE(waitUntil([&] { return checked; }, 20000));
  w.settle();
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders").size(), sent);
}

TEST(ReminderWarmupCollector, APendingChangeOfASessionThatCanNoLongerUploadWithdrawsEverything) {
  WarmupWorld w;
  w.acceptOneTodo();
  ASSERT_TRUE(w.run(w.store.markDirty("7")).first.has_value());
  w.user().isSessionExpired = true;  // the token stays
  bool checked = false;
  w.collector().checkRenewal([&] { checked = true; });
  ASSERT_TRUE(waitUntil([&] { return checked; }, 20000));
  w.settle();
  const auto cancels = w.server.requestsTo("/1.0/reminders/cancel_all");
  ASSERT_EQ(cancels.size(), 1);
  EXPECT_TRUE(w.serverSet().isEmpty());
  EXPECT_FALSE(w.store.pending("7").has_value());
  EXPECT_TRUE(w.store.accepted("7").isEmpty());
}

}  // namespace

TEST(ReminderWarmupCollector, TheColdStartBuildsItsRowsAfreshFromTheStoresItems) {
  WarmupWorld w;
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.rows->todoTimes["t-stale"] = {w.at(81)};
  // The scan saw a to-do the store no longer has by the time the report runs.
  w.todos = {warmupTodo("t1")};
  w.provide();
  w.coldStart({}, {warmupTodo("t-stale")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"t1", {w.at(80)}}}));
}

TEST(ReminderWarmupCollector, ACourseChangeReportsTheSnapshotAndWithdrawsCoursesLeftWithoutRows) {
  WarmupWorld w;
  w.coldStart({}, {}, {warmupCourse("c1", {w.at(70)}), warmupCourse("c2", {w.at(75)})});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  bool reported = false;
  w.collector().reportCoursesIncremental({warmupCourse("c1", {w.at(71), w.at(72)}), warmupCourse("c2", {})},
                                         [&] { reported = true; });
  ASSERT_TRUE(waitUntil([&] { return reported; }, 20000));
  w.settle();
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"course:c1", {w.at(71), w.at(72)}}}));
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/cancel_batch").size(), 1);
  EXPECT_FALSE(w.store.pending("7").has_value()) << "the change was confirmed";
  // A course deleted since: its accepted rows are withdrawn though the snapshot no longer names it.
  reported = false;
  w.collector().reportCoursesIncremental({}, [&] { reported = true; });
  ASSERT_TRUE(waitUntil([&] { return reported; }, 20000));
  w.settle();
  EXPECT_TRUE(w.serverSet().isEmpty());
}

TEST(ReminderWarmupCollector, AForcedRefreshTriesTwiceMoreWhileTheServiceRefusesIt) {
  WarmupWorld w;
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.collector().forceRefreshRetryDelaysMs = {20, 20};
  w.server.reminderFaults << SyncServiceEmulator::ReminderFault::noRouteInserted
                          << SyncServiceEmulator::ReminderFault::noRouteInserted;
  bool done = false;
  w.collector().forceRefresh({}, {}, {warmupTodo("t1")}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  EXPECT_TRUE(w.collector().windowAccepted());
  EXPECT_EQ(w.server.requestsTo("/1.0/reminders/replace_all").size(), 3);
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"t1", {w.at(80)}}}));
  // Three refusals: the two extra tries end it unaccepted.
  WarmupWorld v;
  v.rows->todoTimes["t1"] = {v.at(80)};
  v.collector().forceRefreshRetryDelaysMs = {20, 20};
  for (int i = 0; i < 4; ++i) v.server.reminderFaults << SyncServiceEmulator::ReminderFault::noRouteInserted;
  done = false;
  v.collector().forceRefresh({}, {}, {warmupTodo("t1")}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  EXPECT_FALSE(v.collector().windowAccepted());
  EXPECT_EQ(v.server.requestsTo("/1.0/reminders/replace_all").size(), 3);
}

TEST(ReminderWarmupCollector, ASyncSettingChangeDropsTheAcceptedWindowAndRowsOfKindsNoLongerSynced) {
  WarmupWorld w;
  w.rows->events["e1"] = {warmupEventRow("e1", w.at(90))};
  w.rows->todoTimes["t1"] = {w.at(80)};
  w.coldStart({warmupEvent("e1")}, {warmupTodo("t1")}, {});
  ASSERT_TRUE(waitUntil([&] { return w.collector().windowAccepted(); }, 20000));
  w.settle();
  w.settings().setCloudSyncModule(CloudSyncModule::todos, false);
  w.collector().invalidateSyncPolicy();
  EXPECT_FALSE(w.collector().windowAccepted());
  ASSERT_EQ(w.collector().pendingRows().size(), 1);
  EXPECT_EQ(w.collector().pendingRows()[0]["client_id"], "e1");
  // After the following full sync the set is built again from the stores.
  w.events = {warmupEvent("e1")};
  w.todos = {warmupTodo("t1")};
  w.provide();
  w.settle();
  bool refreshed = false;
  w.collector().refreshSyncPolicy([&] { refreshed = true; });
  ASSERT_TRUE(waitUntil([&] { return refreshed; }, 20000));
  EXPECT_TRUE(w.collector().windowAccepted());
}

TEST(ReminderWarmupCollector, AnIncrementalReportNamesTheStoredCursorsAndTheItemsAsTheStoreHoldsThem) {
  WarmupWorld w;
  w.acceptOneTodo();
  // A pull of another run left the to-do cursor at 500; no report has read it yet.
  std::optional<QString> written;
  w.engine->get<SyncQueueDatabase>().setMetaInt(QStringLiteral("last_server_time_todo"), 500,
                                                [&](QString error) { written = error; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
  ASSERT_TRUE(written->isEmpty()) << written->toStdString();
  TodoItem now = warmupTodo("t2", QStringLiteral("新标题"));
  now.remoteId = QStringLiteral("42");
  TodoItem queued = now;
  queued.title = QStringLiteral("旧标题");
  w.rows->todoTimes["t2"] = {w.at(85)};
  w.rows->todoTimes["t-gone"] = {w.at(86)};
  w.todos = {warmupTodo("t1"), now};
  bool reported = false;
  w.collector().reportIncremental({}, {queued, warmupTodo("t-gone")}, [&] { reported = true; });
  ASSERT_TRUE(waitUntil([&] { return reported; }, 20000));
  using Set = QMap<QString, QList<qint64>>;
  EXPECT_EQ(w.serverSet(), (Set{{"t1", {w.at(80)}}, {"t2", {w.at(85)}}})) << "a to-do the store no longer holds is not sent";
  const Json row = w.server.serverReminders[7]["t2"][0];
  EXPECT_EQ(row["title"], "新标题");
  EXPECT_EQ(row["source_id"], 42);
  EXPECT_EQ(row["source_cursor"], 500);
  EXPECT_FALSE(w.store.pending("7").has_value()) << "the report went through whole";
}

// A store write that fails ends the upkeep with a log line; the change stays pending.
TEST(ReminderWarmupCollector, AStoreWriteThatFailsDefersTheUpkeepWithALogLine) {
  struct Case {
    const char* name;
    bool pending;
    std::string line;
  };
  for (const Case& c : {Case{"renewal", false, "Reminder renewal deferred: "},
                        Case{"pending change", true, "Reminder reconciliation deferred: "}}) {
    SCOPED_TRACE(c.name);
    WarmupWorld w;
    w.acceptOneTodo();
    if (c.pending) ASSERT_TRUE(w.run(w.store.markDirty("7")).first.has_value());
    else ASSERT_TRUE(w.run(w.store.invalidateCoverage("7")).isEmpty());  // the renewal is due
    w.rows->todoTimes["t1"] = {w.at(86)};
    auto& prefs = static_cast<MemoryPreferencesStore&>(w.engine->preferences());
    prefs.setFailWrites(true);
    bool checked = false;
    testing::internal::CaptureStdout();
    w.collector().checkRenewal([&] { checked = true; });
    const bool ended = waitUntil([&] { return checked; }, 20000);
    w.settle();
    const std::string log = testing::internal::GetCapturedStdout();
    prefs.setFailWrites(false);
    ASSERT_TRUE(ended);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    if (c.pending) EXPECT_TRUE(w.store.pending("7").has_value());
  }
}
