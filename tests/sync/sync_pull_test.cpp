// The pull of the app's cloud: the run, its stages and requests, the staged
// rows' pipeline, its completion and retry, and the calendar step.

#include "sync/sync_pull_world.h"

#include "accounts/calendar_category_tombstones.h"
#include "accounts/event_transfer_fence.h"
#include "home_widgets/widget_manager.h"
#include "support/stdout_capture.h"
#include "sync/pull/category_pull_step.h"
#include "sync/engine/pull_progress.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

const QString kCategoryRetained = QStringLiteral("部分分类暂未处理，原始数据已保留，下次同步重新检查");

}  // namespace

// A new account pulls every type from 0; the cursors and backfill marks are
// stored, and the next run asks from the stored cursors. The cycle data is
// never asked for, and the run's flags settle.
TEST(SyncPull, RequestsCursorsAndBackfill) {
  SyncPullWorld w;
  w.start();
  w.seed(ServerDataType::category, Json{{"name", "家务"}, {"type", 1}});
  w.pull();
  const auto first = w.pullCursors();
  ASSERT_EQ(first.size(), 2) << "the catalogues, then the items";
  EXPECT_EQ(first[0].keys(), (QList<QString>{"category_last_server_time", "note_group_last_server_time",
                                             "todo_list_last_server_time", "todo_tag_last_server_time"}));
  EXPECT_EQ(first[1].keys(),
            (QList<QString>{"arrange_last_server_time", "course_last_server_time", "event_last_server_time",
                            "note_last_server_time", "record_category_last_server_time", "record_last_server_time",
                            "todo_last_server_time"}))
      << "never the cycle data";
  for (const auto& stage : first)
    for (const QString& cursor : stage) EXPECT_EQ(cursor, QStringLiteral("0"));
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_FALSE(w.runner().pulling());
  EXPECT_FALSE(w.runner().lastPullError());
  EXPECT_TRUE(w.runner().lastPullTime());
  EXPECT_TRUE(w.runner().advancedPullTypes().contains(ServerDataType::category));
  EXPECT_EQ(w.cursor(ServerDataType::category), w.server.serverTime);
  EXPECT_EQ(w.meta(SyncQueueDatabase::pullBackfillKey("7", 4)), 1);
  EXPECT_FALSE(w.meta(QStringLiteral("interrupted_cloud_pull_started_at_ms"))) << "the guard goes with the run";
  EXPECT_FALSE(w.engine->get<WidgetManager>().isWidgetRefreshDeferred());
  ASSERT_TRUE(w.calendarOfRemote(QStringLiteral("1")));
  EXPECT_TRUE(w.staged(ServerDataType::category).isEmpty());

  w.seed(ServerDataType::category, Json{{"name", "旅行"}, {"type", 1}});
  w.pull();
  const auto second = w.pullCursors();
  ASSERT_EQ(second.size(), 4);
  EXPECT_EQ(second[2].value("category_last_server_time"), QString::number(w.server.serverTime - 1));
  EXPECT_TRUE(w.calendarOfRemote(QStringLiteral("2")));
}

// Each row shape ends as the table says: applied with its fields, or
// retained (staged, reported, a retry), a row of a bad id too.
TEST(SyncPullCategories, RowShapes) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  const Json cases = SyncPullWorld::fixture(QStringLiteral("category_rows.json"));
  ASSERT_GT(cases.size(), 10u);
  const QList<qint64> ids = w.seedFixture(ServerDataType::category, cases);
  StdoutCapture log;
  w.pull();
  const QSet<QString> staged = w.staged(ServerDataType::category);
  int badIds = 0;
  SyncPullWorld::forEachCase(cases, ids, [&](const Json& c, const std::string& name, const QString& outcome,
                                              const QString& remote) {
    if (outcome == QLatin1String("applied")) {
      const auto calendar = w.calendarOfRemote(remote);
      ASSERT_TRUE(calendar) << name;
      EXPECT_FALSE(staged.contains(remote)) << name;
      const Json expect = c.at("expect");
      if (expect.contains("id")) EXPECT_EQ(calendar->id, json::toQ(expect["id"].get<std::string>())) << name;
      else EXPECT_TRUE(calendar->id.startsWith(QLatin1String("category_"))) << name;
      if (expect.contains("account")) {
        EXPECT_EQ(calendar->accountId, json::toQ(expect["account"].get<std::string>())) << name;
      }
      if (expect.contains("color")) { EXPECT_EQ(calendar->color, expect["color"].get<quint32>()) << name; }
      if (expect.contains("enabled")) { EXPECT_EQ(calendar->isEnabled, expect["enabled"].get<bool>()) << name; }
      if (expect.contains("deletable")) { EXPECT_EQ(calendar->isDeletable, expect["deletable"].get<bool>()) << name; }
      if (expect.contains("system")) { EXPECT_EQ(calendar->isSystem, expect["system"].get<bool>()) << name; }
      if (expect.contains("url")) {
        if (expect["url"].is_null()) EXPECT_FALSE(calendar->calendarUrl) << name;
        else EXPECT_EQ(calendar->calendarUrl, json::toQ(expect["url"].get<std::string>())) << name;
      }
    } else if (outcome == QLatin1String("retained")) {
      EXPECT_TRUE(staged.contains(remote)) << name;
      EXPECT_FALSE(w.calendarOfRemote(remote)) << name;
    } else {
      ++badIds;
    }
  });
  const auto invalid = std::count_if(staged.cbegin(), staged.cend(),
                                     [](const QString& id) { return id.startsWith(QLatin1String("invalid:")); });
  EXPECT_EQ(invalid, badIds) << "rows of a bad id stay staged under their whole text";
  EXPECT_EQ(w.runner().lastPullError(), kCategoryRetained);
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().pullRetryScheduled()) << "a retained row is retried";
  EXPECT_EQ(w.runner().pullRetryIntervalMs(), 1000);
  EXPECT_EQ(w.cursor(ServerDataType::category), w.server.serverTime) << "retained rows do not hold the cursor";
  EXPECT_TRUE(log.text().contains(QStringLiteral("解析/处理远端分类失败: ")));
  EXPECT_FALSE(log.text().contains(QStringLiteral("坏标记"))) << "a failure line carries no row data";

  // The next run tries the same rows again: the same result, no copies.
  const int calendars = int(w.engine->get<CalendarAccountManager>().getAllCategories().size());
  w.pull();
  EXPECT_EQ(w.staged(ServerDataType::category), staged);
  EXPECT_EQ(int(w.engine->get<CalendarAccountManager>().getAllCategories().size()), calendars);
  EXPECT_EQ(w.runner().pullRetryIntervalMs(), 5000);
}

// A row of a bad id alone stays staged and is reported: the run fails and
// its retry checks the row again.
TEST(SyncPullCategories, ARowOfABadIdIsReportedAndRetried) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  w.seed(ServerDataType::category, Json{{"name", "好"}, {"type", 1}});
  w.seed(ServerDataType::category, Json{{"name", "零"}}).pulledId = 0;
  StdoutCapture log;
  w.pull();
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().pullRetryScheduled());
  EXPECT_EQ(w.runner().pullRetryIntervalMs(), 1000);
  EXPECT_EQ(w.runner().lastPullError(), kCategoryRetained);
  EXPECT_TRUE(log.text().contains(QStringLiteral("[Pull] 分类 rejected raw rows retained for retry")));
  EXPECT_TRUE(w.calendarOfRemote(QStringLiteral("1"))) << "the good row applies";
  EXPECT_EQ(w.staged(ServerDataType::category).size(), 1);
}

// A calendar deleted in the cloud goes; this device's unsent events of it
// move to the placeholder calendar first.
TEST(SyncPullCategories, ADeletedCalendarKeepsUnsentEvents) {
  SyncPullWorld w;
  w.start();
  const qint64 id = w.seed(ServerDataType::category, Json{{"name", "项目"}, {"type", 1}}).id;
  w.pull();
  const auto calendar = w.calendarOfRemote(QString::number(id));
  ASSERT_TRUE(calendar);
  auto& events = w.engine->get<EventManager>();
  auto unsent = std::make_shared<CalendarEvent>();
  unsent->title = QStringLiteral("未上传");
  unsent->categoryId = calendar->id;
  unsent->start = DateTime::local(2026, 5, 2, 9);
  unsent->end = DateTime::local(2026, 5, 2, 10);
  bool added = false;
  events.addEvent(unsent, EventManager::AddOptions{}, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  w.server.seedDelete(7, 4, id);
  w.pull();
  EXPECT_FALSE(w.calendarOfRemote(QString::number(id)));
  const EventPtr kept = events.getEvent(unsent->id);
  ASSERT_TRUE(kept) << "an unsent event does not go with its calendar";
  EXPECT_EQ(kept->categoryId, QStringLiteral("default_category_none"));
  EXPECT_TRUE(w.staged(ServerDataType::category).isEmpty());
  EXPECT_TRUE(w.runner().lastPullSucceeded());
}

// The run stops at its next check once a cloud-sync setting changed: the row
// in hand is not acknowledged, nothing more is applied, the cursor stays, the
// completion runs once and records no pull time. The sync that follows the
// change pulls afresh and ends where an undisturbed run would.
TEST(SyncPull, AStaleRunStopsAndTheNextFinishes) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  for (int i = 0; i < 5; ++i) w.seed(ServerDataType::category, Json{{"name", QStringLiteral("日历%1").arg(i)}, {"type", 1}});
  auto& accounts = w.engine->get<CalendarAccountManager>();
  int stored = 0;
  QObject::connect(&accounts.categoryChangeNotifier, &ChangeCounter::changed, &accounts, [&] {
    if (++stored == 2) w.settings().setCloudSyncModule(CloudSyncModule::notes, false);
  });
  // The stopped run's end, as it leaves it: read when it finishes, before the
  // follow-up sync goes on (the store answers its calls in order).
  struct {
    int finished = 0;
    int storedThen = 0;
    bool succeeded = true, retry = true, deferred = true, timeKept = false;
    std::optional<QSet<QString>> staged;
    std::optional<std::optional<qint64>> cursor;
  } end;
  const auto before = w.runner().lastPullTime();
  QObject::connect(&w.runner(), &SyncRunner::pullFinished, &w.runner(), [&] {
    if (++end.finished != 1) return;
    end.storedThen = stored;
    end.succeeded = w.runner().lastPullSucceeded();
    end.retry = w.runner().pullRetryScheduled();
    end.deferred = w.engine->get<WidgetManager>().isWidgetRefreshDeferred();
    end.timeKept = w.runner().lastPullTime() == before;
    w.store().retainedPullIdentities(QStringLiteral("7"), wireNumber(ServerDataType::category),
                                     [&](QSet<QString> ids, const QString&) { end.staged = std::move(ids); });
    w.store().getMetaInt(cursorKey(ServerDataType::category),
                         [&](std::optional<qint64> v, const QString&) { end.cursor = v; });
  });
  w.pull();
  ASSERT_TRUE(waitUntil([&] { return end.staged && end.cursor; }));
  EXPECT_EQ(end.storedThen, 2) << "nothing is applied after the check";
  EXPECT_EQ(end.staged->size(), 4) << "the row in hand stays staged";
  EXPECT_FALSE(*end.cursor);
  EXPECT_FALSE(end.succeeded);
  EXPECT_FALSE(end.retry) << "a stopped run arms no retry";
  EXPECT_TRUE(end.timeKept) << "a stopped run records no pull time";
  EXPECT_FALSE(end.deferred);
  QObject::disconnect(&accounts.categoryChangeNotifier, nullptr, &accounts, nullptr);
  // The follow-up of the change: a full sync with a pull of its own.
  ASSERT_TRUE(waitUntil([&] { return end.finished >= 2 && !w.runner().pulling(); }, 20000));
  w.pull();
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_TRUE(w.runner().lastPullTime().has_value());
  EXPECT_TRUE(w.staged(ServerDataType::category).isEmpty());
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(w.calendarOfRemote(QString::number(i))) << i;
  const QList<CalendarCategory> all = accounts.getAllCategories();
  EXPECT_EQ(int(std::count_if(all.cbegin(), all.cend(),
                              [](const CalendarCategory& c) { return c.name.startsWith(QStringLiteral("日历")); })),
            5)
      << "no copies";
}

// A running event transfer stops the run before any row.
TEST(SyncPull, AnEventTransferStopsTheRun) {
  SyncPullWorld w;
  w.start();
  w.seed(ServerDataType::category, Json{{"name", "甲"}, {"type", 1}});
  auto& fence = w.engine->get<EventTransferFence>();
  w.server.onRequest = [&](const emu::EmuRequest& request) {
    if (request.path.endsWith(QLatin1String("batch_pull"))) (void)fence.acquire({QStringLiteral("x")}, {});
  };
  w.pull();
  EXPECT_FALSE(w.calendarOfRemote(QStringLiteral("1")));
  EXPECT_FALSE(w.cursor(ServerDataType::category));
  fence.release({QStringLiteral("x")}, {});
  w.server.onRequest = nullptr;
  w.pull();
  EXPECT_TRUE(w.calendarOfRemote(QStringLiteral("1")));
}

// A failed batch request backs off 1, 5, 15, 60, then 300 s; a code no retry
// mends cancels the retry; a success resets the sequence.
TEST(SyncPull, FailedRequestsBackOff) {
  SyncPullWorld w;
  w.start();
  w.runner().configureRuntimeFeatures(false, true, false);
  emu::Fault busy;
  busy.path = QStringLiteral("/1.0/sync/batch_pull");
  busy.status = 503;
  w.server.services().addFault(busy);
  for (const int expected : {1000, 5000, 15000, 60000, 300000, 300000}) {
    w.pull();
    EXPECT_FALSE(w.runner().lastPullSucceeded());
    ASSERT_TRUE(w.runner().pullRetryScheduled());
    EXPECT_EQ(w.runner().pullRetryIntervalMs(), expected);
  }
  EXPECT_TRUE(w.runner().lastPullError());
  w.server.services().clearFaults();
  w.server.faultCode = -20;
  w.server.pullFaults = {SyncServiceEmulator::Fault::errorCode};
  w.pull();
  EXPECT_FALSE(w.runner().pullRetryScheduled()) << "a code no retry mends cancels the retry";
  w.pull();
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_EQ(w.runner().pullRetryAttempt(), 0);
}

// A type whose list or cursor is bad keeps its cursor and fails the run; an
// invalid cursor ends the run; a numeric text is a cursor.
TEST(SyncPull, BadListsAndCursors) {
  struct Case {
    SyncServiceEmulator::Fault fault;
    bool cursorStored;
    QString errorStart;
  };
  const QList<Case> cases{
      {SyncServiceEmulator::Fault::listNotList, false, QStringLiteral("云同步响应缺少或包含无效的 category_list")},
      {SyncServiceEmulator::Fault::listMissing, false, QStringLiteral("云同步响应缺少或包含无效的 category_list")},
      {SyncServiceEmulator::Fault::cursorNegative, false, QStringLiteral("云同步响应缺少或包含无效的 category_list")},
      {SyncServiceEmulator::Fault::cursorText, false, QStringLiteral("云同步响应缺少或包含无效的 category_list")},
      {SyncServiceEmulator::Fault::cursorNumericText, true, QString()},
  };
  for (const Case& c : cases) {
    SyncPullWorld w;
    w.start();
    w.seed(ServerDataType::category, Json{{"name", "甲"}, {"type", 1}});
    w.server.typePullFaults[4] = c.fault;
    w.pull();
    EXPECT_EQ(w.cursor(ServerDataType::category).has_value(), c.cursorStored) << int(c.fault);
    if (c.errorStart.isEmpty()) {
      EXPECT_TRUE(w.runner().lastPullSucceeded()) << int(c.fault);
    } else {
      ASSERT_TRUE(w.runner().lastPullError()) << int(c.fault);
      EXPECT_TRUE(w.runner().lastPullError()->startsWith(c.errorStart)) << w.runner().lastPullError()->toStdString();
      EXPECT_FALSE(w.runner().lastPullSucceeded());
    }
  }
}

// A guard left by a run cut short makes the next engine on the folder clear
// it, owe a catch-up, and apply the rows left staged.
TEST(SyncPull, AnInterruptedPullIsCaughtUp) {
  QTemporaryDir dir;
  {
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    auto& store = engine.get<SyncQueueDatabase>();
    bool staged = false;
    const Json row{{"id", 41},
                   {"is_delete", 0},
                   {"update_time", 5},
                   {"data", json::dump(Json{{"name", "残留"}, {"type", 1}})}};
    store.stagePullRows(QStringLiteral("7"), 4, {row}, [&](QList<Json>, const QString&) { staged = true; });
    ASSERT_TRUE(waitUntil([&] { return staged; }));
    bool guarded = false;
    store.setMetaInt(QStringLiteral("interrupted_cloud_pull_started_at_ms"), 123, [&](const QString&) { guarded = true; });
    ASSERT_TRUE(waitUntil([&] { return guarded; }));
  }
  SyncPullWorld w;
  // The world's own folder is replaced by the one the cut-short engine left.
  w.engine.reset();
  w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = w.clock});
  w.client().setConfig(ServerSyncClient::Config{.origin = w.server.baseUrl()});
  w.signIn(7);
  installSyncRunner(*w.engine);
  w.runner().pullRun = [&w](bool) { return runCloudPull(*w.engine); };
  for (const SyncEntityType type : allSyncEntityTypes) w.sync().setProcessor(type, w.processor());
  w.start();
  EXPECT_TRUE(w.runner().pullRecoveryPending());
  EXPECT_FALSE(w.meta(QStringLiteral("interrupted_cloud_pull_started_at_ms")));
  w.pull();
  EXPECT_TRUE(w.calendarOfRemote(QStringLiteral("41")));
  EXPECT_TRUE(w.staged(ServerDataType::category).isEmpty());
}

// The aliases map remote ids to local calendars: the calendars' own first,
// then the rows' named targets; deleted rows feed the deleted set.
TEST(SyncPullCategories, AliasesAndDeletedIds) {
  CalendarCategory own(QStringLiteral("c1"), QStringLiteral("default_account"), QStringLiteral("工作"));
  own.remoteId = QStringLiteral("15");
  CalendarCategory target(QStringLiteral("c2"), QStringLiteral("default_account"), QStringLiteral("生活"));
  CalendarCategory system(QStringLiteral("c3"), QStringLiteral("default_account"), QStringLiteral("个人"));
  system.isSystem = true;
  const QList<CalendarCategory> categories{own, target, system};
  const QList<Json> rows{
      Json{{"id", " 15 "}, {"data", json::dump(Json{{"ext_data", {{"id", "c2"}, {"accountId", "default_account"}}}})}},
      Json{{"id", 16}, {"data", json::dump(Json{{"ext_data", {{"id", "c2"}, {"accountId", "other"}}}})}},
      Json{{"id", 17}, {"data", json::dump(Json{{"name", " 个人 "}, {"type", 0}})}},
      Json{{"id", 18}, {"data", json::dump(Json{{"name", "个人"}, {"type", 1}})}},
      Json{{"id", 19}, {"data", "not json"}},
      Json{{"id", " 20 "}, {"is_delete", "1"}},
      Json{{"id", ""}, {"is_delete", 1}},
  };
  const QHash<QString, QString> aliases = buildCategoryIdAliasesForPull(rows, categories);
  EXPECT_EQ(aliases.value("15"), "c2");
  EXPECT_EQ(aliases.value("16"), "c2");
  EXPECT_EQ(aliases.value("17"), "c3");
  EXPECT_FALSE(aliases.contains("18"));
  EXPECT_FALSE(aliases.contains("19"));
  EXPECT_EQ(mergeDeletedCategoryRemoteIdsForPull(rows, {QStringLiteral("9")}), (QSet<QString>{"9", "20"}));
}

// The guard cannot be deleted (sync_meta is gone): the failure is logged, the
// caller returns, the run's state clears and a later pull runs.
TEST(SyncPull, AFailingGuardDeletionDoesNotHang) {
  SyncPullWorld w;
  w.start();
  w.seed(ServerDataType::category, Json{{"name", "甲"}, {"type", 1}});
  const QString path = w.store().path();
  w.server.onRequest = [&](const emu::EmuRequest& request) {
    if (!request.path.endsWith(QLatin1String("batch_pull"))) return;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE sync_meta", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  StdoutCapture log;
  w.pull();
  EXPECT_FALSE(w.runner().pulling());
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  ASSERT_TRUE(w.runner().lastPullError());
  EXPECT_TRUE(w.runner().lastPullError()->startsWith(QStringLiteral("同步数据处理失败，请稍后重试：")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("clearCloudPullGuard 异常: ")));
  EXPECT_FALSE(w.engine->get<WidgetManager>().isWidgetRefreshDeferred());
  w.server.onRequest = nullptr;
  w.pull();
  EXPECT_FALSE(w.runner().pulling()) << "a later pull runs and ends too";
}

// Every applied row leaves one marker; the markers are published together
// after a short pause, the latest 30 kept, and each run starts with none.
TEST(SyncPull, AppliedRowsLeaveProgressMarkers) {
  SyncPullWorld w;
  w.start();
  auto& progress = w.engine->get<PullProgress>();
  for (int i = 0; i < 3; ++i) w.seed(ServerDataType::category, Json{{"name", QStringLiteral("分类%1").arg(i).toStdString()}, {"type", 1}});
  const qint64 before = progress.changed.value();
  w.pull();
  EXPECT_EQ(progress.pullItems(), 3);
  EXPECT_EQ(progress.pendingPullItems(), 0);
  EXPECT_GT(progress.changed.value(), before);
  for (int i = 0; i < 40; ++i) w.seed(ServerDataType::category, Json{{"name", QStringLiteral("旅行%1").arg(i).toStdString()}, {"type", 1}});
  w.pull();
  EXPECT_EQ(progress.pullItems(), PullProgress::kept) << "a new run starts from none and keeps the latest 30";

  // Between runs: pending markers wait for the timer, then show together.
  progress.clearPullItems();
  EXPECT_EQ(progress.pullItems(), 0);
  progress.emitPullItem();
  progress.emitPullItem();
  EXPECT_EQ(progress.pullItems(), 0);
  EXPECT_EQ(progress.pendingPullItems(), 2);
  ASSERT_TRUE(waitUntil([&] { return progress.pullItems() == 2; }, 20000));
  EXPECT_EQ(progress.pendingPullItems(), 0);
}

// A deleted calendar's name makes every run pull the calendars and events from
// 0 again until a whole run succeeds: a run that fails on another type (its
// calendars and events applied cleanly) does not finish the repair.
TEST(SyncPullCategories, TheNameRepairWaitsForASucceedingRun) {
  SyncPullWorld w;
  w.start();
  w.pull();
  ASSERT_TRUE(w.runner().lastPullSucceeded());
  auto& prefs = w.engine->preferences();
  prefs.setStringList(CategoryTombstones::namesKey, {QStringLiteral("default_account::旧日历")});
  const QString doneKey =
      PullRun::categoryRepairKey + u':' +
      CategoryTombstones::_currentDeletedCategoryScope(prefs).value_or(QStringLiteral("signed_out"));
  const auto categoryCursorOfLastRun = [&w] {
    const auto cursors = w.pullCursors();
    return cursors.isEmpty() ? QString() : cursors[cursors.size() - 2].value("category_last_server_time");
  };

  w.server.typePullFaults[wireNumber(ServerDataType::todo)] = SyncServiceEmulator::Fault::listMissing;
  w.pull();
  EXPECT_FALSE(w.runner().lastPullSucceeded());
  EXPECT_EQ(categoryCursorOfLastRun(), QStringLiteral("0"));
  EXPECT_FALSE(prefs.getBool(doneKey).value_or(false)) << "the run failed";

  w.server.typePullFaults.clear();
  w.pull();
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_EQ(categoryCursorOfLastRun(), QStringLiteral("0")) << "the reset repeats until a run succeeds";
  EXPECT_TRUE(prefs.getBool(doneKey).value_or(false));

  w.pull();
  EXPECT_NE(categoryCursorOfLastRun(), QStringLiteral("0"));
}
