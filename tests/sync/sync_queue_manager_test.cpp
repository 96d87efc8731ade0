// The sync engine's queueing rules, overall status and life cycle: the merge,
// which events are queued, what holds an entry back, the status in rule order,
// and start-up, realtime notices, settings changes, the expiry pause and
// emptying the queue.

#include "accounts/calendar_account_manager.h"
#include "support/stdout_capture.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/queued_item_changes.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_world.h"
#include "sync/transport/sse_sync_client.h"
#include "todo/account/todo_account_manager.h"

namespace {

using Op = SyncOperationType;

QString syncOpName(std::optional<Op> op) { return op ? syncOperationName(*op) : QStringLiteral("none"); }

// ---- the merge

TEST(SyncQueueMerge, TheMatrix) {
  struct Case {
    std::optional<Op> queued;  // none: nothing queued for the item
    bool inFlight;
    Op incoming;
    Op result;
    bool sameObject;  // the queued entry stays (updated in place)
    qsizetype position;
    int revision;
  };
  const QList<Case> cases{
      {std::nullopt, false, Op::create, Op::create, false, 1, 0},
      {Op::create, false, Op::create, Op::create, false, 0, 0},
      {Op::create, false, Op::update, Op::create, true, 0, 1},
      {Op::create, false, Op::remove, Op::remove, false, 1, 0},
      {Op::update, false, Op::create, Op::create, false, 0, 0},
      {Op::update, false, Op::update, Op::update, false, 0, 0},
      {Op::update, false, Op::remove, Op::remove, false, 1, 0},
      {Op::remove, false, Op::create, Op::create, false, 0, 0},
      {Op::remove, false, Op::update, Op::update, false, 0, 0},
      {Op::remove, false, Op::remove, Op::remove, false, 1, 0},
      {Op::create, true, Op::update, Op::create, true, 0, 1},
      {Op::update, true, Op::create, Op::update, true, 0, 1},
      {Op::update, true, Op::remove, Op::remove, true, 0, 1},
      {Op::remove, true, Op::update, Op::remove, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(syncOpName(c.queued) + QStringLiteral(" + ") + syncOpName(c.incoming) +
                         (c.inFlight ? QStringLiteral(" in flight") : QString()))
                     .toStdString());
    SyncQueueWorld w;
    auto& sync = w.sync();
    SyncQueueEntryPtr queued;
    if (c.queued) {
      queued = std::make_shared<NoteSyncEntry>("1", *c.queued, w.now(), std::nullopt, SyncQueueWorld::note(1, "旧"),
                                               SyncQueueEntry::RetryState{2, w.now(), QStringLiteral("x"), 500});
      sync.enqueueOrMerge(queued, false);
      queued->isProcessing = c.inFlight;
    }
    sync.enqueueOrMerge(std::make_shared<NoteSyncEntry>("2", Op::create, w.now(), std::nullopt, SyncQueueWorld::note(2, "b")), false);
    // The same id of another kind never merges.
    sync.enqueueOrMerge(std::make_shared<RecordSyncEntry>("1", Op::create, w.now(), QString(), RecordItem{}), false);
    w.advance(1000);
    sync.enqueueOrMerge(std::make_shared<NoteSyncEntry>("1", c.incoming, w.now(), std::nullopt, SyncQueueWorld::note(1, "新")), false);
    const QList<SyncQueueEntryPtr> items = sync.queueItems();
    QList<SyncQueueEntryPtr> notes1;
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
      if (items[i]->entityType == SyncEntityType::note && items[i]->entityId == "1") {
        notes1 << items[i];
        at = i;
      }
    ASSERT_EQ(notes1.size(), 1) << "one entry per item";
    ASSERT_EQ(items.size(), 3);
    const auto& merged = static_cast<const NoteSyncEntry&>(*notes1[0]);
    EXPECT_EQ(merged.operationType, c.result);
    EXPECT_EQ(notes1[0] == queued, c.sameObject);
    EXPECT_EQ(at, c.position == 1 ? 2 : 0);
    EXPECT_EQ(merged.localRevision, c.revision);
    EXPECT_EQ(merged.snapshot->title, QStringLiteral("新"));
    EXPECT_EQ(merged.retryCount, 0) << "retry state cleared or fresh";
    EXPECT_FALSE(merged.errorCode);
  }
}

// A change that replaces a queued entry takes its place, also once an entry
// queued before it has left the queue.
TEST(SyncQueueMerge, AReplacementTakesThePlaceAfterAnEarlierEntryLeft) {
  SyncQueueWorld w;
  auto& sync = w.sync();
  const auto queue = [&](qint64 id, const char* title) {
    sync.enqueueOrMerge(std::make_shared<NoteSyncEntry>(QString::number(id), Op::update, w.now(), std::nullopt,
                                                         SyncQueueWorld::note(id, QString::fromUtf8(title))),
                         false);
  };
  for (const qint64 id : {1, 2, 3, 4}) queue(id, "旧");
  cancelPendingNoteTask(sync, QStringLiteral("1"));
  queue(3, "新");
  queue(5, "旧");
  QStringList ids;
  for (const SyncQueueEntryPtr& e : sync.queueItems()) ids << e->entityId;
  EXPECT_EQ(ids, (QStringList{"2", "3", "4", "5"}));
  const SyncQueueEntryPtr replaced = w.entry(SyncEntityType::note, QStringLiteral("3"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(static_cast<const NoteSyncEntry&>(*replaced).snapshot->title, QStringLiteral("新"));
}

// ---- which events are queued

struct CalendarWorld : SyncQueueWorld {
  CalendarWorld() {
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    const auto external = [&](const QString& id, CalendarAccountType type, bool writable) {
      CalendarAccount a;
      a.id = id;
      a.displayName = id;
      a.type = type;
      a.calendars = QList<CalendarCategory>{CalendarCategory(id + "|cal", id, id, true, writable)};
      accounts << a;
    };
    external("caldav-rw", CalendarAccountType::caldav, true);
    external("caldav-ro", CalendarAccountType::caldav, false);
    external("google", CalendarAccountType::google, true);
    external("exchange", CalendarAccountType::exchange, true);
    external("ics", CalendarAccountType::subscription, true);
    external("mine", CalendarAccountType::local, true);
    engine->get<CalendarAccountManager>().setAccounts(accounts);
  }
};

CalendarEvent syncQueueDraftEvent(const QString& id, const QString& category) {
  return SyncQueueWorld::event(id, category, [](CalendarEventFields& f) { f.isDraft = true; });
}

TEST(SyncQueueEvents, WhichEventsAreQueued) {
  CalendarWorld w;
  const QList<std::tuple<const char*, CalendarEvent, bool>> cases{
      {"a draft", syncQueueDraftEvent("a", "default_category_work"), false},
      {"no calendar", CalendarWorld::event("b", "  "), false},
      {"an unknown calendar", CalendarWorld::event("c", "nowhere"), false},
      {"the holiday calendar", CalendarWorld::event("d", "default_category_holiday"), false},
      {"a local account's calendar", CalendarWorld::event("e", "mine|cal"), false},
      {"a subscription", CalendarWorld::event("f", "ics|cal"), false},
      {"a read-only CalDAV calendar", CalendarWorld::event("g", "caldav-ro|cal"), false},
      {"a writable CalDAV calendar", CalendarWorld::event("h", "caldav-rw|cal"), true},
      {"a writable Google calendar", CalendarWorld::event("i", "google|cal"), true},
      // No write-back route reaches Exchange: it would be refused for ever.
      {"an Exchange calendar", CalendarWorld::event("j", "exchange|cal"), false},
      {"an own cloud calendar", CalendarWorld::event("k", "default_category_work"), true},
      {"a special calendar", CalendarWorld::event("l", "default_category_birthday"), true},
  };
  for (const auto& [name, event, queued] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shouldQueueEventSyncTask(*w.engine, event), queued);
  }
  StdoutCapture log;
  w.run(w.sync().addEventSyncTask(CalendarWorld::event("f", "ics|cal"), Op::create));
  EXPECT_TRUE(log.text().contains(QStringLiteral("[Queue] skip non-queueable event sync task f categoryId=ics|cal")));
  EXPECT_TRUE(w.sync().queueItems().isEmpty());
}

// A starter calendar marked synced without a server id is created in the
// cloud first, once; a default-account calendar without one also when the
// event itself stays.
TEST(SyncQueueEvents, ACalendarWithoutServerIdIsCreatedFirst) {
  CalendarWorld w;
  w.changeCalendar("default_category_work", [](CalendarCategory& c) { c.syncStatus = SyncStatus::synced; });
  w.run(w.sync().addEventSyncTask(CalendarWorld::event("e1", "default_category_work"), Op::create));
  w.run(w.sync().addEventSyncTask(CalendarWorld::event("e2", "default_category_work"), Op::create));
  QStringList order;
  for (const SyncQueueEntryPtr& e : w.sync().queueItems()) order << syncEntityTypeName(e->entityType) + u':' + e->entityId;
  EXPECT_EQ(order, (QStringList{"category:default_category_work", "event:e1", "event:e2"}));
  // The event waits for the calendar's server id; the calendar does not.
  EXPECT_TRUE(isEventWaitingForCloudCategory(*w.engine, *w.sync().queueItems()[1]));
  EXPECT_FALSE(isEventWaitingForCloudCategory(*w.engine, *w.sync().queueItems()[0]));
  w.changeCalendar("default_category_work", [](CalendarCategory& c) { c.remoteId = QStringLiteral("12"); });
  EXPECT_FALSE(isEventWaitingForCloudCategory(*w.engine, *w.sync().queueItems()[1]));

  CalendarWorld other;
  other.run(other.sync().addEventSyncTask(syncQueueDraftEvent("d", "default_category_personal"), Op::create));
  ASSERT_EQ(other.sync().queueItems().size(), 1);
  EXPECT_EQ(other.sync().queueItems()[0]->entityType, SyncEntityType::category);
}

// A calendar create borrows the server id a queued entry of it learnt.
TEST(SyncQueueEvents, ACalendarCreateBorrowsAQueuedServerId) {
  for (const auto& [queuedRemote, borrowed] :
       QList<std::pair<QString, bool>>{{"15", true}, {"0", false}, {"", false}, {"abc", false}}) {
    SCOPED_TRACE(queuedRemote.toStdString());
    CalendarWorld w;
    CalendarCategory c(QStringLiteral("cat"), QStringLiteral("default_account"), QStringLiteral("工作"));
    c.remoteId = queuedRemote;
    w.sync().addCategorySyncTask(c, Op::update);
    c.remoteId = QString();
    w.sync().addCategorySyncTask(c, Op::create);
    ASSERT_EQ(w.sync().queueItems().size(), 1);
    const auto& e = static_cast<const CategorySyncEntry&>(*w.sync().queueItems()[0]);
    EXPECT_EQ(e.operationType, borrowed ? Op::update : Op::create);
    EXPECT_EQ(e.snapshot->remoteId.toString(), borrowed ? queuedRemote : QString());
  }
}

// ---- holding back

TEST(SyncQueueHold, ModulesListsAndSignIn) {
  CalendarWorld w;
  auto& sync = w.sync();
  auto note = std::make_shared<NoteSyncEntry>("1", Op::create, w.now(), std::nullopt, SyncQueueWorld::note(1, "a"));
  auto external = std::make_shared<EventSyncEntry>("x", Op::create, w.now(), std::nullopt, QStringLiteral("google|cal"),
                                                   CalendarWorld::event("x", "google|cal"));
  auto own = std::make_shared<EventSyncEntry>("o", Op::create, w.now(), std::nullopt, QStringLiteral("default_category_none"),
                                              CalendarWorld::event("o", "default_category_none"));
  EXPECT_FALSE(sync.isEntryBlocked(*note, true));
  w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  EXPECT_TRUE(sync.isEntryPaused(*note));
  w.settings().setCloudSyncModule(CloudSyncModule::notes, true);
  w.settings().setEnableCloudSync(false);
  EXPECT_TRUE(sync.isEntryPaused(*note));
  EXPECT_TRUE(sync.isEntryPaused(*own));
  EXPECT_FALSE(sync.isEntryPaused(*external)) << "a write-back follows its account";
  w.settings().setEnableCloudSync(true);
  // 401 holds only while signed out.
  note->errorCode = 401;
  EXPECT_TRUE(sync.isEntryBlocked(*note, false));
  EXPECT_FALSE(sync.isEntryBlocked(*note, true));
  EXPECT_FALSE(SyncQueueManager::canAutomaticallyRetry(*note));
  // A to-do waits for its list and tags; the inbox and system tags need no server id.
  TodoItemFields f;
  f.id = QStringLiteral("t");
  f.listId = QStringLiteral("missing");
  auto todo = std::make_shared<TodoSyncEntry>("t", Op::create, w.now(), std::nullopt, std::nullopt, TodoItem(f));
  EXPECT_TRUE(isEventWaitingForCloudCategory(*w.engine, *todo));
  f.listId = QString();
  todo = std::make_shared<TodoSyncEntry>("t", Op::create, w.now(), std::nullopt, std::nullopt, TodoItem(f));
  EXPECT_FALSE(isEventWaitingForCloudCategory(*w.engine, *todo)) << "the inbox";
  f.tagIds = {QStringLiteral("gone")};
  todo = std::make_shared<TodoSyncEntry>("t", Op::create, w.now(), std::nullopt, std::nullopt, TodoItem(f));
  EXPECT_TRUE(isEventWaitingForCloudCategory(*w.engine, *todo)) << "a tag that is not there";
  todo->operationType = Op::remove;
  EXPECT_FALSE(isEventWaitingForCloudCategory(*w.engine, *todo)) << "deletes never wait";
  // A list without a parent never waits.
  auto list = std::make_shared<TodoListSyncEntry>("l", Op::create, w.now(), std::nullopt,
                                                  TodoListItem(TodoListItemFields{.id = "l", .name = "n"}));
  EXPECT_FALSE(isEventWaitingForCloudCategory(*w.engine, *list));
  list->snapshot->parentId = QStringLiteral("nope");
  EXPECT_TRUE(isEventWaitingForCloudCategory(*w.engine, *list));
  // The reset passes held entries over and clears a 401 only while signed in.
  sync.enqueueOrMerge(note, false);
  EXPECT_EQ(w.run(sync.resetRetriableFailedEntries(false, false)), 1);
  // Refused for its content, it goes again too (the user's retry and a full
  // sync's reset alike); a change waiting for the user to choose between two
  // versions does not.
  for (const auto& [code, resets] : {std::pair{errCodeInvalidPostData, 1}, std::pair{405, 1},
                                     std::pair{errCodeReplacedByServer, 0}, std::pair{errCodeWriteConflict, 0}}) {
    note->errorCode = code;
    note->retryCount = 5;
    EXPECT_EQ(w.run(sync.resetRetriableFailedEntries(false, false, QStringLiteral("syncAll"))), resets) << code;
    EXPECT_EQ(note->errorCode.has_value(), resets == 0) << code;
  }
  note->errorCode = 401;
  w.user().token.reset();
  EXPECT_EQ(w.run(sync.resetRetriableFailedEntries(false, false)), 0);
}

// ---- the overall status, rule by rule

TEST(SyncQueueStatus, RulesInOrder) {
  SyncQueueWorld w;
  auto& sync = w.sync();
  auto& runner = w.runner();
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::allSynced);
  auto failing = std::make_shared<NoteSyncEntry>("1", Op::create, w.now(), std::nullopt, SyncQueueWorld::note(1, "a"),
                                                 SyncQueueEntry::RetryState{1, std::nullopt, QStringLiteral("坏了"), 405});
  sync.enqueueOrMerge(failing, false);
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);
  // One that may still go on its own beside it reads syncing.
  auto retrying = std::make_shared<NoteSyncEntry>("2", Op::create, w.now(), std::nullopt, SyncQueueWorld::note(2, "b"),
                                                  SyncQueueEntry::RetryState{1, w.now().addSeconds(30), {}, {}});
  sync.enqueueOrMerge(retrying, false);
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::syncing);
  // Entries of a module switched off count as none.
  w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::allSynced);
  w.settings().setCloudSyncModule(CloudSyncModule::notes, true);
  // The session's expiry outranks the queue; the device switch outranks all.
  w.user().isSessionExpired = true;
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);
  w.settings().setEnableCloudSync(false);
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::paused);
  w.settings().setEnableCloudSync(true);
  w.user().isSessionExpired = false;
  for (CloudSyncModule m : allCloudSyncModules) w.settings().setCloudSyncModule(m, false);
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::paused);
  for (CloudSyncModule m : allCloudSyncModules) w.settings().setCloudSyncModule(m, true);
  // A pull that failed (an account's refresh: SyncStatusAccountRefresh).
  w.engine->get<EventWriteConflicts>().removeQueueItem(retrying);
  runner.pullRun = [](bool) -> QCoro::Task<SyncPullOutcome> { co_return SyncPullOutcome{false, {}, QStringLiteral("拉取失败")}; };
  w.engine->get<EventWriteConflicts>().removeQueueItem(failing);
  w.run(runner.pullFromServer());
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);
  EXPECT_EQ(runner.lastPullErrorMessage(), QStringLiteral("拉取失败"));
}

// ---- life cycle

// Start-up in its order: the pull guard and the stored queue come before the
// other subsystems' steps; tracker settings are queued only after them.
TEST(SyncQueueLifeCycle, InitRunsItsStepsInOrder) {
  SyncQueueWorld w;
  NoteSyncEntry stored("5", Op::create, w.now(), std::nullopt, SyncQueueWorld::note(5, "存"));
  TodoItemFields tip;
  tip.id = QStringLiteral("tip_1");
  TodoSyncEntry guide("tip_1", Op::create, w.now(), std::nullopt, std::nullopt, TodoItem(tip));
  Json unknown = stored.toDbMap();
  unknown["entityType"] = "gadget";
  w.storeRows({stored.toDbMap(), guide.toDbMap(), unknown});
  bool metaSet = false;
  w.store().setMetaInt("interrupted_cloud_pull_started_at_ms", 1234, [&](const QString&) { metaSet = true; });
  ASSERT_TRUE(waitUntil([&] { return metaSet; }));

  QStringList steps;
  auto& sync = w.sync();
  auto& runner = w.runner();
  sync.addRecordCategorySyncTask(RecordCategory::make("跑步", 1), Op::update);
  EXPECT_TRUE(sync.queueItems().isEmpty()) << "not before start-up";
  const auto step = [&](const char* name) {
    return [&, name]() -> QCoro::Task<> {
      steps << QStringLiteral("%1 queue=%2 recovery=%3").arg(name).arg(sync.queueItems().size()).arg(runner.pullRecoveryPending());
      co_return;
    };
  };
  sync.initSteps.bindEventTransfer = step("transfer");
  sync.initSteps.repairLegacyPulledEventStatus = step("repair");
  sync.initSteps.finishPendingLogoutCleanup = step("logout");
  sync.initSteps.migrateCategoryIconColorSync = [&] { steps << QStringLiteral("icons"); };
  StdoutCapture log;
  w.init();
  EXPECT_EQ(steps, (QStringList{"transfer queue=1 recovery=1", "repair queue=1 recovery=1", "logout queue=1 recovery=1", "icons"}));
  EXPECT_TRUE(log.text().contains(QStringLiteral("[SyncRecovery] 检测到上次云端拉取中断 startedAt=1234")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("同步队列过滤引导待办: 移除 1 条")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("loadEntries 解析失败: 未知同步任务类型")));
  EXPECT_EQ(runner.lastPullErrorMessage(), QStringLiteral("1 个同步任务无法读取，原始数据已保留，请重试或联系支持"));
  EXPECT_EQ(runner.globalSyncStatus(), SyncStatusGlobal::failed);
  EXPECT_FALSE(sync.retryTimerActive()) << "no timer before the runtime starts";
  sync.addRecordCategorySyncTask(RecordCategory::make("跑步", 1), Op::update);
  EXPECT_EQ(sync.queueItems().size(), 2);
  // The next save drops the guide to-do and keeps the unreadable row.
  ASSERT_TRUE(waitUntil([&] { return w.storedRows().size() == 3; }));
  QStringList kinds;
  for (const Json& row : w.storedRows()) kinds << json::getString(row, "entityType");
  EXPECT_EQ(kinds, (QStringList{"note", "recordCategory", "gadget"}));
  // Emptying the queue empties the table, the unreadable row too.
  EXPECT_TRUE(w.run(sync.clearQueue()).isEmpty());
  EXPECT_TRUE(w.storedRows().isEmpty());
  EXPECT_FALSE(runner.lastPullErrorMessage());
}

TEST(SyncQueueLifeCycle, NothingRunsBeforeInit) {
  SyncQueueWorld w;
  auto& sync = w.sync();
  auto& runner = w.runner();
  runner.configureRuntimeFeatures();
  EXPECT_FALSE(sync.retryTimerActive());
  sync.addNoteSyncTask(SyncQueueWorld::note(1, "a"), Op::create);
  drainEvents(100);
  EXPECT_TRUE(w.pushed.isEmpty());
  EXPECT_FALSE(w.run(runner.syncAllManual()));
  // Once started, the entry queued before goes.
  w.init();
  sync.requestWake();
  ASSERT_TRUE(waitUntil([&] { return sync.queueItems().isEmpty(); }, 20000));
  EXPECT_EQ(w.pushed, QStringList{"note:1"});
}

// Realtime notices: one pull per 2 s, and a notice inside the window or during
// a pull is not lost: one pull follows.
TEST(SyncQueueLifeCycle, RealtimeNoticesAreThrottledButNotLost) {
  SyncQueueWorld w;
  SyncRunner::Timings t = w.runner().timings();
  t.sseThrottleMs = 150;
  w.runner().setTimings(t);
  int pulls = 0;
  std::function<void(bool)> finishPull;
  w.runner().pullRun = [&](bool) -> QCoro::Task<SyncPullOutcome> {
    ++pulls;
    net::Await<bool> finished([&](std::function<void(bool)> answer) { finishPull = std::move(answer); });
    co_await finished;
    co_return SyncPullOutcome{true, {}, std::nullopt};
  };
  w.init();
  auto& runner = w.runner();
  StdoutCapture log;
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 13});
  runner.handleSseEvent(SseSyncEvent{"connected", std::nullopt});
  EXPECT_EQ(pulls, 0);
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});
  EXPECT_EQ(pulls, 1);
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});  // during the pull
  std::exchange(finishPull, nullptr)(true);
  ASSERT_TRUE(waitUntil([&] { return pulls == 2; }));
  std::exchange(finishPull, nullptr)(true);
  ASSERT_TRUE(waitUntil([&] { return !runner.pulling(); }));
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});  // inside the window
  EXPECT_TRUE(log.text().contains(QStringLiteral("[SSE] 拉取限流，跳过")));
  EXPECT_EQ(pulls, 2);
  w.advance(1000);
  ASSERT_TRUE(waitUntil([&] { return pulls == 3; }));
  std::exchange(finishPull, nullptr)(true);
  drainEvents(300);
  EXPECT_EQ(pulls, 3);
  w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  drainEvents(50);
  const int before = pulls;
  w.advance(10000);
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});
  EXPECT_EQ(pulls, before) << "a switched-off kind's notice starts nothing";
  if (finishPull) std::exchange(finishPull, nullptr)(true);
}

// Settings changed in one go make one full sync, for the last change.
TEST(SyncQueueLifeCycle, QuickSettingsChangesMakeOneFollowUp) {
  SyncQueueWorld w;
  int pulls = 0;
  w.runner().pullRun = [&](bool) -> QCoro::Task<SyncPullOutcome> {
    ++pulls;
    co_return SyncPullOutcome{true, {}, std::nullopt};
  };
  w.init();
  w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  w.settings().setCloudSyncModule(CloudSyncModule::notes, true);
  w.settings().setCloudSyncModule(CloudSyncModule::records, false);
  ASSERT_TRUE(waitUntil([&] { return pulls >= 1; }));
  drainEvents(300);
  EXPECT_EQ(pulls, 1);
}

// An expired session: running work applies nothing more; the pulls and the channel stop.
TEST(SyncQueueLifeCycle, TheExpiryPauseDropsRunningWork) {
  SyncQueueWorld w;
  std::function<void(bool)> finishPull;
  w.runner().pullRun = [&](bool) -> QCoro::Task<SyncPullOutcome> {
    net::Await<bool> finished([&](std::function<void(bool)> answer) { finishPull = std::move(answer); });
    co_await finished;
    co_return SyncPullOutcome{false, {}, QStringLiteral("迟到的错误")};
  };
  w.init();
  auto& sync = w.sync();
  auto& runner = w.runner();
  runner.configureRuntimeFeatures(true, true, false);
  EXPECT_TRUE(runner.backgroundPullActive());
  bool pulled = false;
  runner.pullFromServer().then([&] { pulled = true; });
  ASSERT_TRUE(waitUntil([&] { return bool(finishPull); }));
  const qint64 generation = sync.syncGeneration();
  w.user().isSessionExpired = true;
  runner.pauseCloudSyncForAuthInvalidation();
  EXPECT_EQ(sync.syncGeneration(), generation + 1);
  EXPECT_FALSE(runner.backgroundPullActive());
  EXPECT_TRUE(sync.retryTimerActive()) << "the keep-alive stays";
  std::exchange(finishPull, nullptr)(true);
  ASSERT_TRUE(waitUntil([&] { return pulled; }));
  EXPECT_FALSE(runner.lastPullError()) << "the old pull's answer is dropped";
  EXPECT_FALSE(runner.lastPullTime());
}

}  // namespace

namespace {

// An exception that escapes the pull of a full sync ends the pull and the
// full sync: the next full sync runs instead of waiting for ever.
TEST(SyncQueueLifeCycle, AnExceptionThatEscapesAFullSyncEndsIt) {
  SyncQueueWorld w;
  w.init();
  int pulls = 0;
  w.runner().pullRun = [&pulls](bool) -> QCoro::Task<SyncPullOutcome> {
    if (++pulls == 1) throw std::runtime_error("拉取异常");
    co_return SyncPullOutcome{.succeeded = true};
  };
  std::optional<QString> escaped;
  w.runner().syncAll(false).then([] {}, [&](const std::exception& e) { escaped = QString::fromUtf8(e.what()); });
  ASSERT_TRUE(waitUntil([&] { return escaped.has_value(); }, 20000));
  EXPECT_EQ(*escaped, QStringLiteral("拉取异常"));
  EXPECT_FALSE(w.runner().pulling());
  w.run(w.runner().syncAll(false));
  EXPECT_EQ(pulls, 2) << "the second full sync ran its own pull";
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

}  // namespace

namespace {

// Changes made while signed out wait for a sign-in: neither sent nor failed,
// and the status reads paused; after the sign-in they go.
TEST(SyncQueueStatus, ChangesMadeWhileSignedOutAreHeldNotFailed) {
  SyncQueueWorld w;
  w.init();
  w.signOut();
  w.sync().addNoteSyncTask(SyncQueueWorld::note(1, "a"), Op::create);
  w.sync().addRecordSyncTasks({});
  ASSERT_TRUE(waitUntil([&] { return !w.sync().loopRunning() && w.entry(SyncEntityType::note, "1"); }, 20000));
  drainEvents(50);
  EXPECT_TRUE(w.pushed.isEmpty());
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, "1");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->errorCode);
  EXPECT_FALSE(e->errorMessage);
  EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::paused);
  EXPECT_FALSE(w.runner().lastPullErrorMessage());
  w.signIn(7);
  w.sync().requestWake();
  ASSERT_TRUE(w.drained());
  EXPECT_EQ(w.pushed, QStringList{QStringLiteral("note:1")});
  EXPECT_EQ(w.runner().globalSyncStatus(), SyncStatusGlobal::allSynced);
}

}  // namespace

namespace {

// The starter calendars the app queued as it made them are no change of the
// user's: alone they keep no account at sign-out; renamed, they do.
TEST(SyncQueueStatus, UntouchedStarterCalendarsAreNoUnsentChange) {
  SyncQueueWorld w;
  w.init();
  EXPECT_FALSE(w.sync().hasUnconfirmedCloudChanges());
  for (const CalendarCategory& starter : CalendarAccountManager::_buildDefaultLocalCategories())
    w.sync().enqueueOrMerge(std::make_shared<CategorySyncEntry>(starter.id, Op::create, w.now(), std::nullopt, starter), false);
  ASSERT_EQ(w.sync().queueItems().size(), 4);
  ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
  EXPECT_FALSE(w.sync().hasUnconfirmedCloudChanges());
  CalendarCategory renamed = CalendarAccountManager::_buildDefaultLocalCategories()[1];
  renamed.name = QStringLiteral("公司");
  w.sync().enqueueOrMerge(std::make_shared<CategorySyncEntry>(renamed.id, Op::create, w.now(), std::nullopt, renamed), false);
  ASSERT_EQ(w.run(w.sync().persistDirtyQueue()), QString());
  EXPECT_TRUE(w.sync().hasUnconfirmedCloudChanges());
}

}  // namespace

namespace {

// Notices that arrive during a pull join it: the one pull they may still need
// waits out the throttle window after it, instead of starting at once.
TEST(SyncQueueLifeCycle, NoticesDuringAPullJoinItAndWaitOutTheWindow) {
  SyncQueueWorld w;
  SyncRunner::Timings t = w.runner().timings();
  t.sseThrottleMs = 600'000;  // never over within the test
  w.runner().setTimings(t);
  int pulls = 0;
  std::function<void(bool)> finishPull;
  w.runner().pullRun = [&](bool) -> QCoro::Task<SyncPullOutcome> {
    ++pulls;
    net::Await<bool> finished([&](std::function<void(bool)> answer) { finishPull = std::move(answer); });
    co_await finished;
    co_return SyncPullOutcome{true, {}, std::nullopt};
  };
  w.init();
  auto& runner = w.runner();
  // The start's own full sync (after the sign-in) pulls first.
  drainEvents(50);
  while (finishPull) {
    std::exchange(finishPull, nullptr)(true);
    drainEvents(50);
  }
  ASSERT_TRUE(waitUntil([&] { return !runner.pulling(); }));
  const int before = pulls;
  w.advance(600'001);
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});
  ASSERT_EQ(pulls, before + 1);
  for (int i = 0; i < 20; ++i) runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});
  ASSERT_TRUE(finishPull);
  std::exchange(finishPull, nullptr)(true);
  ASSERT_TRUE(waitUntil([&] { return !runner.pulling(); }));
  drainEvents(100);
  EXPECT_EQ(pulls, before + 1) << "twenty notices during a pull start no pull right after it";
  runner.handleSseEvent(SseSyncEvent{"sync_notify", 7});
  drainEvents(50);
  EXPECT_EQ(pulls, before + 1);
}

}  // namespace
