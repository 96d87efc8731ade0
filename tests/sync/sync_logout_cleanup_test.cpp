// What a sign-out leaves behind, on real stores over a temporary folder: the
// clean sign-out, the one that keeps unsent changes, a clean-up cut off at
// each of its steps and finished by the next start, the decision to keep
// changes, and the repairs start-up and the clean-up run.

#include "arrange/arrange_manager.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "accounts/sync/other_accounts_refresh.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "note/note_draft_store.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "platform/credentials.h"
#include "engine/memory_preferences_store.h"
#include "engine/preferences_store.h"
#include "record/record_manager.h"
#include "support/keyring_stand_in.h"
#include "support/stdout_capture.h"
#include "sync/engine/sync_logout_cleanup.h"
#include "sync/engine/sync_repairs.h"
#include "sync/sync_queue_world.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "wiring/sync_logout_install.h"
#include "wiring/calendar_accounts_install.h"

#include <QSignalSpy>

namespace {

const QString kCleanupAccount = CalendarAccountManager::defaultAccountId;

// The sync world with every store the clean-up walks through loaded from the
// folder, and the sign-out's side of the engine installed as the app has it.
struct CleanupWorld : SyncQueueWorld {
  // The preferences outlive an engine, as the file does.
  std::shared_ptr<PreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();

  CleanupWorld() {
    // The session's token outlives an engine, as it does where the user chose the credential file.
    EXPECT_TRUE(chooseCredentialFile(dir.path()));
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    engine->get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    engine->get<EventStorePorts>().usage = usage;
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, processor());
    signIn(7);
    open();
  }

  void open() {
    installSyncLogout(*engine);
    installCalendarAccountPorts(*engine);
    settle([&](auto done) { engine->get<CalendarAccountManager>().init(done); });
    settle([&](auto done) { engine->get<EventManager>().loadFromDatabase(false, done); });
    settle([&](auto done) { engine->get<TodoTagManager>().init(done); });
    settle([&](auto done) { engine->get<TodoAccountManager>().init(done); });
    settle([&](auto done) { engine->get<TodoManager>().init(done); });
    settle([&](auto done) { engine->get<NoteManager>().init(done); });
    settle([&](auto done) { engine->get<RecordManager>().init(done); });
    settle([&](auto done) { engine->get<ArrangeManager>().init(done); });
    settle([&](auto done) { engine->get<CourseManager>().init(done); });
  }
  // A later start of the app on the same folder.
  void restart() {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    engine->get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    open();
  }

  void settle(const std::function<void(std::function<void(const QString&)>)>& step) {
    std::optional<QString> error;
    step([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    ASSERT_EQ(*error, QString());
  }

  SyncLogoutCleanup& cleanup() { return engine->get<SyncLogoutCleanup>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  CalendarAccountManager& calendars() { return engine->get<CalendarAccountManager>(); }

  // Two calendars of the app's cloud in the default account beside the built-in ones.
  void addCloudCalendars() {
    SharedList<CalendarAccount> accounts = calendars().accounts();
    QList<CalendarAccount> list;
    for (const CalendarAccount& a : accounts) list << a;
    for (CalendarAccount& a : list) {
      if (a.id != kCleanupAccount) continue;
      for (const auto& [id, remote] : {std::pair{"cal_kept", "55"}, std::pair{"cal_gone", "56"}}) {
        CalendarCategory c(QString::fromLatin1(id), a.id, QString::fromLatin1(id));
        c.remoteId = QString::fromLatin1(remote);
        c.syncStatus = SyncStatus::synced;
        a.calendars << c;
      }
    }
    calendars().setAccounts(list);
  }
  EventPtr addEvent(const QString& id, const QString& category, const QString& remoteId, SyncStatus status) {
    CalendarEventFields f;
    f.id = id;
    f.title = id;
    f.categoryId = category;
    f.start = DateTime::local(2026, 5, 2, 9);
    f.remoteId = remoteId;
    f.syncStatus = status;
    auto e = std::make_shared<CalendarEvent>(std::move(f));
    settle([&](auto done) { events().addEvent(e, {.syncToServer = false, .touchTimestamps = false}, done); });
    e->syncStatus = status;
    return e;
  }
  void addTodo(const QString& id, const QString& remoteId, const QString& listId, const QStringList& tags,
               SyncStatus status) {
    TodoItemFields f;
    f.id = id;
    f.title = id;
    f.remoteId = remoteId;
    f.listId = listId;
    f.tagIds = tags;
    f.syncStatus = status;
    settle([&](auto done) { todos().addTodo(TodoItem(std::move(f)), {.syncToServer = false}, done); });
  }
  void addList(const QString& id, const QString& remoteId) {
    TodoListItemFields f;
    f.accountId = QString::fromLatin1(TodoAccountManager::defaultAccountId);
    f.id = id;
    f.name = id;
    f.remoteId = remoteId;
    f.syncStatus = SyncStatus::synced;
    settle([&](auto done) { engine->get<TodoAccountManager>().addList(TodoListItem(f), false, done); });
  }
  void addTag(const QString& id, const QString& remoteId) {
    TodoTagFields f;
    f.id = id;
    f.name = id;
    f.remoteId = remoteId;
    f.syncStatus = SyncStatus::synced;
    settle([&](auto done) {
      engine->get<TodoTagManager>().addTag(TodoTag(f), false, [done](auto, QString e) { done(e); });
    });
  }
  void stagePulledNote() {
    std::optional<QString> error;
    store().stagePullRows(QStringLiteral("7"), 7,
                          {Json{{"id", 900}, {"update_time", 5}, {"data", "<p>私密的便签</p>"}}},
                          [&](QList<Json>, QString e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  qsizetype stagedRows() {
    std::optional<qsizetype> n;
    store().capturePullRows(QStringLiteral("7"), 7, [&](QMap<qint64, QString> rows, QString) { n = rows.size(); });
    EXPECT_TRUE(waitUntil([&] { return n.has_value(); }));
    return n.value_or(-1);
  }
  std::optional<qint64> meta(const QString& key) {
    std::optional<std::optional<qint64>> value;
    store().getMetaInt(key, [&](std::optional<qint64> v, QString) { value = v; });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(std::nullopt);
  }
  void setMeta(const QString& key, qint64 v) {
    settle([&](auto done) { store().setMetaInt(key, v, done); });
  }
  void storeToken(const QString& token) {
    std::optional<bool> ok;
    engine->get<Credentials>().write(UserManager::tokenKey, token, nullptr, [&](CredentialWrite w) { ok = w.ok; });
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
    ASSERT_TRUE(*ok);
  }
  // Queued and stored, not sent: the loop is not woken.
  void queueEvent(const EventPtr& e) {
    sync().enqueueOrMerge(std::make_shared<EventSyncEntry>(e->id, SyncOperationType::update, now(), QString(e->remoteId),
                                                            e->categoryId, *e),
                           false);
    EXPECT_EQ(run(sync().persistDirtyQueue()), QString());
  }
  QString logout(bool preserve) { return run(cleanup().handleLogoutCleanup(preserve)); }
  // The files of the folder whose bytes hold `text`.
  QStringList filesHolding(const QByteArray& text) {
    QStringList found;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files)) {
      QFile file(f.filePath());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) found << f.fileName();
    }
    return found;
  }
  SyncLogoutCleanup::Retaining retain(std::optional<qint64> account) {
    return run(cleanup().retainLocalChangesForLogout(account));
  }

  // The world of a clean sign-out: what the cloud gave, what never reached it.
  void fill() {
    addCloudCalendars();
    addEvent("e_pulled", "cal_gone", "r1", SyncStatus::synced);
    addEvent("e_pulled_none", "default_category_none", "r3", SyncStatus::synced);
    addEvent("e_local", "cal_kept", QString(), SyncStatus::pending);
    addList("list_cloud", "900");
    addTag("tag_cloud", "g1");
    addTag("tag_other", "g2");
    addTodo("t_pulled", "tr1", "list_cloud", {"tag_other"}, SyncStatus::synced);
    addTodo("t_local", QString(), "list_cloud", {"tag_cloud"}, SyncStatus::pending);
    stagePulledNote();
  }
  // The same, with a queued change of the pulled event kept for account 7.
  void fillWithKeptChange() {
    init();
    fill();
    queueEvent(events().getEvent("e_pulled"));
    setMeta(SyncQueueDatabase::retainedAccountKey, 7);
  }
  [[nodiscard]] bool hasEvent(const QString& id) { return events().getEvent(id) != nullptr; }
  [[nodiscard]] bool hasTodo(const QString& id) { return todos().getTodoById(id) != nullptr; }
  [[nodiscard]] bool hasList(const QString& id) {
    for (const TodoListItem& l : engine->get<TodoAccountManager>().getAllLists())
      if (l.id == id) return true;
    return false;
  }
};

}  // namespace

// Cloud items go, local ones stay with their calendars, lists and tags; the
// queue, the cursors and every staged pulled row go too.
TEST(SyncLogoutCleanup, ACleanSignOutLeavesOnlyWhatNeverReachedTheCloud) {
  CleanupWorld w;
  w.init();
  w.fill();
  w.queueEvent(w.events().getEvent("e_local"));
  w.setMeta(QStringLiteral("cloud_pull_backfill_v1:7:1"), 1);
  w.prefs->setBool(QStringLiteral("category_name_tombstone_pull_repair_v2:user:7"), true);
  w.prefs->setBool(QStringLiteral("category_name_tombstone_pull_repair_v2:signed_out"), true);
  ASSERT_FALSE(w.sync().queueItems().isEmpty());
  ASSERT_FALSE(w.filesHolding("e_pulled_none").isEmpty()) << "the check below sees the stores' files";
  ASSERT_EQ(w.stagedRows(), 1);

  EXPECT_EQ(w.logout(false), QString());

  EXPECT_FALSE(w.hasEvent("e_pulled"));
  EXPECT_FALSE(w.hasEvent("e_pulled_none"));
  EXPECT_TRUE(w.hasEvent("e_local"));
  EXPECT_TRUE(w.calendars().getCategory("cal_kept"));
  EXPECT_TRUE(QString(w.calendars().getCategory("cal_kept")->remoteId).isEmpty()) << "no longer the cloud's";
  EXPECT_FALSE(w.calendars().getCategory("cal_gone"));
  EXPECT_FALSE(w.hasTodo("t_pulled"));
  EXPECT_TRUE(w.hasTodo("t_local"));
  EXPECT_TRUE(w.hasList("list_cloud"));
  EXPECT_TRUE(w.engine->get<TodoTagManager>().getTagById("tag_cloud"));
  EXPECT_FALSE(w.engine->get<TodoTagManager>().getTagById("tag_other"));
  EXPECT_TRUE(w.sync().queueItems().isEmpty());
  EXPECT_TRUE(w.storedRows().isEmpty());
  EXPECT_EQ(w.stagedRows(), 0);
  EXPECT_EQ(w.meta(SyncQueueDatabase::logoutCleanupPendingKey), std::nullopt);
  EXPECT_EQ(w.meta(QStringLiteral("cloud_pull_backfill_v1:7:1")), std::nullopt);
  // Nothing of what went is readable in the folder's files, their logs included.
  for (const QByteArray& gone : {QByteArray("e_pulled_none"), QByteArray("t_pulled"), QStringLiteral("私密的便签").toUtf8()})
    EXPECT_EQ(w.filesHolding(gone), QStringList()) << gone.toStdString();
  // Nor what the session kept under its user's id.
  EXPECT_FALSE(w.prefs->containsKey(QStringLiteral("category_name_tombstone_pull_repair_v2:user:7")));
  EXPECT_TRUE(w.prefs->containsKey(QStringLiteral("category_name_tombstone_pull_repair_v2:signed_out")));
}

// With preservation a pulled event with a queued change stays, so does its
// calendar, still the cloud's, and so does the entry.
TEST(SyncLogoutCleanup, APreservingSignOutKeepsWhatStillHasToGoUp) {
  CleanupWorld w;
  w.fillWithKeptChange();

  EXPECT_EQ(w.logout(true), QString());

  EXPECT_TRUE(w.hasEvent("e_pulled"));
  EXPECT_FALSE(w.hasEvent("e_pulled_none"));
  ASSERT_TRUE(w.calendars().getCategory("cal_gone"));
  EXPECT_EQ(QString(w.calendars().getCategory("cal_gone")->remoteId), QStringLiteral("56"));
  ASSERT_EQ(w.sync().queueItems().size(), 1);
  EXPECT_EQ(w.sync().queueItems()[0]->entityId, QStringLiteral("e_pulled"));
  EXPECT_EQ(w.storedRows().size(), 1);
  EXPECT_TRUE(w.hasTodo("t_local"));
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 7) << "the kept changes still name their owner";
  EXPECT_EQ(w.meta(SyncQueueDatabase::logoutCleanupPendingKey), std::nullopt);
}

TEST(SyncLogoutCleanup, RefusesBeforeTheEngineHasLoaded) {
  CleanupWorld w;
  EXPECT_EQ(w.logout(false), QStringLiteral("本地数据尚未加载完成，请稍后重试退出账号"));
  EXPECT_EQ(w.meta(SyncQueueDatabase::logoutCleanupPendingKey), std::nullopt);
}

// Cut off at any step, the clean-up stops there with the marker set; the
// next start with nobody signed in finishes it, one with a session drops the
// marker and touches nothing.
TEST(SyncLogoutCleanup, AnInterruptedCleanUpIsFinishedByTheNextStart) {
  const QStringList steps = {"clearLastServerTimes", "clearPullRecovery", "clearQueue", "清理自建云日程",
                             "清理待办", "清理日历分类", "清理清单", "重置标签", "清理追踪", "清理便签",
                             "清理排班", "清理课程表", "清除清理标记"};
  for (const QString& step : steps) {
    for (const bool signedInAgain : {false, true}) {
      SCOPED_TRACE(step.toStdString() + (signedInAgain ? " signed in" : " signed out"));
      CleanupWorld w;
      w.init();
      w.fill();
      w.cleanup().stepFault = [step](const QString& label) { return label == step ? QStringLiteral("磁盘已满") : QString(); };
      EXPECT_EQ(w.logout(false), step + QStringLiteral("失败：磁盘已满"));
      EXPECT_TRUE(w.meta(SyncQueueDatabase::logoutCleanupPendingKey).has_value());
      // (The test's own calendars live in memory only: a built-in one tells what a restart does.)
      const bool eventsPurged = steps.indexOf(step) > steps.indexOf("清理自建云日程");
      EXPECT_EQ(w.hasEvent("e_pulled_none"), !eventsPurged);
      EXPECT_TRUE(w.hasTodo("t_pulled") == (steps.indexOf(step) <= steps.indexOf("清理待办")));

      if (signedInAgain) w.storeToken(QStringLiteral("token-7"));
      w.restart();
      w.init();
      EXPECT_EQ(w.meta(SyncQueueDatabase::logoutCleanupPendingKey), std::nullopt);
      EXPECT_EQ(w.hasEvent("e_pulled_none"), signedInAgain && !eventsPurged);
      EXPECT_TRUE(w.hasEvent("e_local"));
      EXPECT_TRUE(w.hasTodo("t_local"));
      if (!signedInAgain) {
        EXPECT_FALSE(w.hasTodo("t_pulled"));
        EXPECT_EQ(w.stagedRows(), 0);
      }
    }
  }
}

// A retained account makes every start without a session repeat the
// preserving clean-up; with its session nothing happens.
TEST(SyncLogoutCleanup, RetainedChangesWaitForTheirOwner) {
  CleanupWorld w;
  w.fillWithKeptChange();
  w.restart();
  w.init();
  EXPECT_TRUE(w.hasEvent("e_pulled"));
  EXPECT_FALSE(w.hasEvent("e_pulled_none"));
  EXPECT_EQ(w.sync().queueItems().size(), 1);
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 7);
}

// ---- keeping changes at a sign-out

TEST(SyncLogoutCleanup, NothingUnsentKeepsNothingAndForgetsAnEarlierOwner) {
  CleanupWorld w;
  w.init();
  w.setMeta(SyncQueueDatabase::retainedAccountKey, 3);
  const auto r = w.retain(7);
  EXPECT_EQ(r.error, QString());
  EXPECT_FALSE(r.kept);
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), std::nullopt);
}

TEST(SyncLogoutCleanup, AnOpenEditorsUnsavedTextIsKept) {
  CleanupWorld w;
  w.init();
  int editor = 0;
  w.engine->get<NoteManager>().setEditorDraftDirty(&editor, true);
  const auto r = w.retain(7);
  EXPECT_TRUE(r.kept);
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 7);
}

TEST(SyncLogoutCleanup, OnlyTheSameAccountsRecoveryDraftCounts) {
  CleanupWorld w;
  w.init();
  ASSERT_TRUE(NoteDraftStore::forNote(w.dir.path(), 8, 1, DateTime::local(2026, 1, 1))
                  .write(Json::array({Json{{"insert", "x"}}}), w.now()));
  EXPECT_FALSE(w.retain(7).kept);
  EXPECT_TRUE(w.retain(8).kept);
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 8);
}

TEST(SyncLogoutCleanup, AnUnsentDraftEventAloneKeepsNothing) {
  CleanupWorld w;
  w.init();
  CalendarEventFields f;
  f.id = QStringLiteral("draft");
  f.title = QStringLiteral("草稿");
  f.categoryId = QStringLiteral("default_category_none");
  f.start = DateTime::local(2026, 5, 2, 9);
  f.isDraft = true;
  auto e = std::make_shared<CalendarEvent>(std::move(f));
  w.settle([&](auto done) { w.events().addEvent(e, {.syncToServer = false}, done); });
  EXPECT_FALSE(w.retain(7).kept);
}

TEST(SyncLogoutCleanup, UnsentChangesNeedAnOwner) {
  CleanupWorld w;
  w.init();
  w.addEvent("e_new", "default_category_none", QString(), SyncStatus::pending);
  const auto orphan = w.retain(std::nullopt);
  EXPECT_FALSE(orphan.kept);
  EXPECT_EQ(orphan.error, QStringLiteral("无法确认本地修改所属账号，请重新登录原账号后重试"));
  w.setMeta(SyncQueueDatabase::retainedAccountKey, 5);
  const auto owned = w.retain(std::nullopt);
  EXPECT_TRUE(owned.kept);
  EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 5);
}

// ---- repairs

// A pulled event still marked pending is marked synced, unless a queued change stands behind it.
TEST(SyncRepairs, PulledEventsWithoutAQueuedChangeAreMarkedSynced) {
  CleanupWorld w;
  w.init();
  w.addEvent("e_stale", "default_category_none", "r5", SyncStatus::pending);
  const EventPtr queued = w.addEvent("e_queued", "default_category_none", "r6", SyncStatus::pending);
  w.queueEvent(queued);
  // The events were changed before the last event pull (1 January 2100).
  EXPECT_TRUE(w.run(w.client().setLastServerTime(ServerDataType::event, 4102444800)));
  EXPECT_EQ(w.run(w.engine->get<SyncRepairs>().repairLegacyPulledEventStatus()), QString());
  EXPECT_EQ(w.events().getEvent("e_stale")->syncStatus, SyncStatus::synced);
  EXPECT_EQ(w.events().getEvent("e_queued")->syncStatus, SyncStatus::pending);
}

// Categories the cloud knows, with an icon or a colour, go up once; a
// restart queues nothing more for it.
TEST(SyncRepairs, TheIconAndColourMigrationRunsOnce) {
  CleanupWorld w;
  auto& records = w.engine->get<RecordManager>();
  RecordCategory painted = RecordCategory::make(QStringLiteral("喝水"), 1);
  painted.iconCodePoint = 0xe000;
  painted.syncedAt = 5;
  RecordCategory plain = RecordCategory::make(QStringLiteral("散步"), 1);
  plain.syncedAt = 5;
  RecordCategory local = RecordCategory::make(QStringLiteral("读书"), 1);
  local.colorValue = 0xFF00FF00;
  for (const RecordCategory& c : {painted, plain, local})
    w.settle([&](auto done) { records.saveCategoryMetaSynced(c, done); });
  w.init();
  // The queue's loop pushes what the migration queued (on a slow machine before
  // anything here looks): what went up is what the processor was given.
  ASSERT_TRUE(waitUntil([&] { return !w.pushed.isEmpty(); }, 20000));
  ASSERT_TRUE(w.drained());
  EXPECT_TRUE(w.engine->preferences().getBool(QStringLiteral("record_cat_icon_color_synced_v2")).value_or(false));
  EXPECT_EQ(w.pushed, QStringList{QStringLiteral("recordCategory:喝水")});
  w.restart();
  w.init();
  drainEvents(50);
  EXPECT_TRUE(w.sync().queueItems().isEmpty());
}

// After a sign-out, unsent items leave the lists, tags and calendars it removed, unqueued.
TEST(SyncRepairs, UnsentItemsMoveOffWhatASignOutRemoved) {
  CleanupWorld w;
  w.init();
  w.addTag("tag_here", QString());
  w.addTodo("t_orphan", QString(), "list_removed", {"tag_here", "tag_removed"}, SyncStatus::pending);
  w.addEvent("e_orphan", "cal_removed", QString(), SyncStatus::pending);
  w.addEvent("e_other", "cal_foreign", QString(), SyncStatus::pending);
  const qsizetype queued = w.sync().queueItems().size();
  EXPECT_EQ(w.run(w.engine->get<SyncRepairs>().repairPreservedUnsyncedTodos()), QString());
  EXPECT_EQ(w.run(w.engine->get<SyncRepairs>().repairPreservedUnsyncedEvents({QStringLiteral("cal_removed")})), QString());
  const TodoPtr t = w.todos().getTodoById("t_orphan");
  EXPECT_EQ(t->listId, QStringLiteral("inbox"));
  EXPECT_EQ(t->tagIds, QStringList{QStringLiteral("tag_here")});
  EXPECT_EQ(w.events().getEvent("e_orphan")->categoryId, QStringLiteral("default_category_none"));
  EXPECT_EQ(w.events().getEvent("e_other")->categoryId, QStringLiteral("cal_foreign"));
  drainEvents(50);
  EXPECT_EQ(w.sync().queueItems().size(), queued);
}

// The pages that follow the events' change counter (overview, almanac, countdowns)
// hear of moved events once; a repair that moves nothing tells them nothing.
TEST(SyncRepairs, MovedEventsBumpTheChangeCounterOnce) {
  CleanupWorld w;
  w.init();
  w.addEvent("e_orphan", "cal_removed", QString(), SyncStatus::pending);
  w.addEvent("e_orphan2", "cal_removed", QString(), SyncStatus::pending);
  drainEvents(400);
  QSignalSpy counted(&w.events(), &EventManager::changeCounterChanged);
  EXPECT_EQ(w.run(w.engine->get<SyncRepairs>().repairPreservedUnsyncedEvents({QStringLiteral("cal_removed")})), QString());
  ASSERT_TRUE(waitUntil([&] { return counted.size() > 0; }, 5000));
  drainEvents(400);
  EXPECT_EQ(counted.size(), 1);
  EXPECT_EQ(w.run(w.engine->get<SyncRepairs>().repairPreservedUnsyncedEvents({QStringLiteral("cal_removed")})), QString());
  drainEvents(400);
  EXPECT_EQ(counted.size(), 1);
}

TEST(SyncFullSync, NoSystemCalendarMeansNoRefreshAndNoLog) {
  CleanupWorld w;
  w.init();
  StdoutCapture out;
  EXPECT_FALSE(w.run(w.engine->get<OtherAccountsRefresh>().refreshSystemCalendars(QStringLiteral("sync_all"))));
  EXPECT_FALSE(out.text().contains(QStringLiteral("[SystemCalendar]")));
}

// With preservation, a stored change that could not be read still keeps the item it names.
TEST(SyncLogoutCleanup, AnUnreadableQueuedChangeStillKeepsItsItem) {
  CleanupWorld w;
  w.fill();
  EventSyncEntry entry(QStringLiteral("e_pulled"), SyncOperationType::update, w.now(), QStringLiteral("r1"),
                       QStringLiteral("cal_gone"), *w.events().getEvent("e_pulled"));
  Json broken = entry.toDbMap();
  broken["operationType"] = 5;
  w.storeRows({broken});
  w.init();
  ASSERT_TRUE(w.store().loadError());
  EXPECT_EQ(w.logout(true), QString());
  EXPECT_TRUE(w.hasEvent("e_pulled"));
  EXPECT_FALSE(w.hasEvent("e_pulled_none"));
  EXPECT_EQ(w.storedRows().size(), 1) << "the unreadable row is kept for later";
}

// The full sync re-reads the system calendar at most every 10 s.
TEST(SyncFullSync, TheSystemCalendarIsReReadAtMostEveryTenSeconds) {
  CleanupWorld w;
  w.init();
  QList<CalendarAccount> accounts;
  for (const CalendarAccount& a : w.calendars().accounts()) accounts << a;
  CalendarAccount system{QStringLiteral("system_account"), QStringLiteral("系统日历"), {}};
  system.type = CalendarAccountType::system;
  system.calendars << CalendarCategory(QStringLiteral("system_1"), system.id, QStringLiteral("本机"));
  accounts << system;
  w.calendars().setAccounts(accounts);
  auto& sync = w.engine->get<OtherAccountsRefresh>();
  StdoutCapture out;
  EXPECT_TRUE(w.run(sync.refreshSystemCalendars(QStringLiteral("sync_all"))));
  EXPECT_FALSE(w.run(sync.refreshSystemCalendars(QStringLiteral("sync_all_manual"))));
  EXPECT_TRUE(out.text().contains(QStringLiteral("[SystemCalendar] skip refresh(sync_all_manual): throttled")));
  w.advance(sync.timings().systemRefreshThrottleMs);
  EXPECT_TRUE(w.run(sync.refreshSystemCalendars(QStringLiteral("sync_all"))));
  EXPECT_EQ(out.text().count(QStringLiteral("[SystemCalendar] refresh complete: sync_all")), 2);
}

// The desktop's store answering with an error: the refresh is not done, and says why.
TEST(SyncFullSync, AFailedSystemCalendarRefreshSaysSoAndIsNotDone) {
  struct FailingDesktopStore final : CalendarProvider {
    CalendarAccountType kind() const override { return CalendarAccountType::system; }
    bool writesBack() const override { return false; }
    QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager&, const CalendarAccount&, bool,
                                                      std::function<bool()>) override {
      co_return CalendarRefreshFailure{QStringLiteral("日历服务无响应"), {}};
    }
    QCoro::Task<PullOutcome> pullCalendar(EventManager&, const CalendarCategory&, const CalendarAccount&,
                                          PullOptions) override {
      co_return PullOutcome{};
    }
    QCoro::Task<WriteResult> write(WriteRequest) override { co_return WriteResult::ok(); }
    QCoro::Task<> forget(const CalendarAccount&, QSet<QString>, std::optional<QString>) override { co_return; }
  };
  CleanupWorld w;
  w.init();
  w.engine->get<CalendarProviders>().add(std::make_shared<FailingDesktopStore>());
  QList<CalendarAccount> accounts;
  for (const CalendarAccount& a : w.calendars().accounts()) accounts << a;
  CalendarAccount system{QStringLiteral("system_account"), QStringLiteral("系统日历"), {}};
  system.type = CalendarAccountType::system;
  system.calendars << CalendarCategory(QStringLiteral("system_1"), system.id, QStringLiteral("本机"));
  accounts << system;
  w.calendars().setAccounts(accounts);
  auto& sync = w.engine->get<OtherAccountsRefresh>();
  StdoutCapture out;
  EXPECT_FALSE(w.run(sync.refreshSystemCalendars(QStringLiteral("sync_all"))));
  EXPECT_TRUE(out.text().contains(QStringLiteral("[SystemCalendar] refresh failed: sync_all 日历服务无响应"))) << out.text().toStdString();
  EXPECT_FALSE(out.text().contains(QStringLiteral("[SystemCalendar] refresh complete")));
  // The next refresh is not held back as a running one.
  w.advance(sync.timings().systemRefreshThrottleMs);
  EXPECT_FALSE(w.run(sync.refreshSystemCalendars(QStringLiteral("sync_all_manual"))));
  EXPECT_TRUE(out.text().contains(QStringLiteral("[SystemCalendar] refresh failed: sync_all_manual")));
}

// ---- each kind's unsent changes

namespace {

// One item of each of the other stores as a pull leaves it: bound to the cloud
// under `remote` and synced.
struct CleanupCloudItems {
  qint64 record = 0;
  qint64 note = 0;
  qint64 plan = 0;
  QString course;
};

CleanupCloudItems cleanupAddCloudItems(CleanupWorld& w, const QString& tag, int remote) {
  CleanupCloudItems out;
  auto& records = w.engine->get<RecordManager>();
  RecordCategory category = RecordCategory::make(tag, 1);
  category.remoteId = QString::number(remote);
  category.syncedAt = category.updatedAt;
  w.settle([&](auto done) { records.saveCategoryMetaSynced(category, done); });
  RecordItem record;
  record.remoteId = QString::number(remote);
  record.name = tag;
  record.value = QStringLiteral("1");
  record.year = 2026;
  record.month = 5;
  record.day = 1;
  w.settle([&](auto done) {
    records.applyServerChanges({RecordServerChange::upsert(record, 5)}, [done](auto, const QString& e) { done(e); });
  });
  for (const RecordPtr& r : records.allRecords())
    if (r->remoteId == record.remoteId) out.record = r->id;

  auto& notes = w.engine->get<NoteManager>();
  NoteItem note = SyncQueueWorld::note(0, tag);
  note.remoteId = QString::number(remote);
  note.syncStatus = 1;
  w.settle([&](auto done) {
    notes.applyServerChanges({NoteServerChange::upsert(note)}, [done](auto, const QString& e) { done(e); });
  });
  out.note = notes.getNoteByRemoteId(QString::number(remote))->id;

  auto& plans = w.engine->get<ArrangeManager>();
  ArrangeItem plan;
  plan.syncId = remote;
  plan.name = tag;
  plan.isSync = true;
  w.settle([&](auto done) { plans.upsertFromServer(plan, done); });
  for (const ArrangeItem& p : plans.getAll())
    if (p.syncId == remote) out.plan = p.id;

  TimetableEntity term;
  term.uuid = tag + QStringLiteral("-term");
  term.name = tag;
  term.termStart = QDate(2026, 9, 1);
  term.termEnd = QDate(2027, 1, 15);
  term.enabled = false;
  term.remoteId = QString::number(remote + 1000);
  term.isSynced = true;
  CourseEntity lesson;
  lesson.uuid = tag + QStringLiteral("-course");
  lesson.timetableUuid = term.uuid;
  lesson.name = tag;
  lesson.remoteId = QString::number(remote);
  lesson.isSynced = true;
  for (const CourseSyncEntity& entity : {CourseSyncEntity(term), CourseSyncEntity(lesson)}) {
    std::optional<QString> stored;
    w.engine->get<CourseManager>().upsertFromServer(entity, [&](bool, const QString& e) { stored = e; });
    EXPECT_TRUE(waitUntil([&] { return stored.has_value(); }));
  }
  out.course = lesson.uuid;
  return out;
}

}  // namespace

// Each kind's own unsent item, with nothing queued, is enough to keep the
// account's changes.
TEST(SyncLogoutCleanup, EachKindsUnsentItemKeepsTheChanges) {
  const QStringList kinds = {"note", "note group", "record", "record category", "shift plan", "timetable"};
  for (const QString& kind : kinds) {
    SCOPED_TRACE(kind.toStdString());
    CleanupWorld w;
    w.init();
    if (kind == QLatin1String("note")) {
      w.settle([&](auto done) {
        w.engine->get<NoteManager>().create(SyncQueueWorld::note(0, QStringLiteral("新便签")),
                                            [done](auto, const QString& e) { done(e); });
      });
    } else if (kind == QLatin1String("note group")) {
      w.settle([&](auto done) {
        w.engine->get<NoteGroupManager>().init(done);
      });
      w.settle([&](auto done) {
        w.engine->get<NoteGroupManager>().createGroup(QStringLiteral("工作"), 0xFF336699,
                                                      [done](auto, const QString& e) { done(e); });
      });
    } else if (kind == QLatin1String("record")) {
      RecordItem r;
      r.name = QStringLiteral("喝水");
      r.value = QStringLiteral("1");
      w.settle([&](auto done) { w.engine->get<RecordManager>().create(r, [done](auto, const QString& e) { done(e); }); });
    } else if (kind == QLatin1String("record category")) {
      w.settle([&](auto done) { w.engine->get<RecordManager>().ensureCategoryMeta(QStringLiteral("跑步"), done); });
    } else if (kind == QLatin1String("shift plan")) {
      ArrangeItem plan;
      plan.name = QStringLiteral("倒班");
      w.settle([&](auto done) { w.engine->get<ArrangeManager>().create(plan, [done](auto, const QString& e) { done(e); }); });
    } else {
      TimetableEntity term;
      term.uuid = QStringLiteral("term-new");
      term.name = QStringLiteral("新学期");
      term.termStart = QDate(2026, 9, 1);
      term.termEnd = QDate(2027, 1, 15);
      w.settle([&](auto done) {
        w.engine->get<CourseManager>().saveTimetable(term, {}, [done](auto, const QString& e) { done(e); });
      });
      CourseEntity lesson;
      lesson.uuid = QStringLiteral("course-new");
      lesson.timetableUuid = term.uuid;
      lesson.name = QStringLiteral("物理");
      w.settle([&](auto done) {
        w.engine->get<CourseManager>().saveCourse(lesson, [done](auto, const QString& e) { done(e); });
      });
    }
    drainEvents(50);
    ASSERT_EQ(w.run(w.sync().clearQueue()), QString());
    const auto r = w.retain(7);
    EXPECT_EQ(r.error, QString());
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(w.meta(SyncQueueDatabase::retainedAccountKey), 7);
  }
}

// A preserving sign-out keeps, of every kind, the item with an unsent change
// (a record keeps its category by name; a note with only a group move, or
// with a recovery draft of the account, counts) and removes its synced twin.
TEST(SyncLogoutCleanup, APreservingSignOutKeepsEachKindsUnsentItems) {
  CleanupWorld w;
  w.init();
  const CleanupCloudItems kept = cleanupAddCloudItems(w, QStringLiteral("留"), 301);
  const CleanupCloudItems gone = cleanupAddCloudItems(w, QStringLiteral("去"), 302);
  const CleanupCloudItems drafted = cleanupAddCloudItems(w, QStringLiteral("稿"), 303);
  auto& records = w.engine->get<RecordManager>();
  auto& notes = w.engine->get<NoteManager>();
  auto& plans = w.engine->get<ArrangeManager>();
  auto& courses = w.engine->get<CourseManager>();

  RecordItem record = *records.getRecord(kept.record);
  record.value = QStringLiteral("本地");
  w.settle([&](auto done) { records.update(record, [done](auto, const QString& e) { done(e); }); });
  NoteItem moved = *notes.getNoteById(kept.note);
  moved.groupDirty = true;
  w.settle([&](auto done) {
    notes.update(moved, {.groupChange = true, .touchTimestamp = false, .userContentEdit = false},
                 [done](auto, const QString& e) { done(e); });
  });
  ASSERT_TRUE(notes.getNoteById(kept.note)->groupDirty);
  ASSERT_EQ(notes.getNoteById(kept.note)->syncStatus, 1) << "only the group move is unsent";
  ASSERT_TRUE(NoteDraftStore::forNote(w.dir.path(), 7, drafted.note, notes.getNoteById(drafted.note)->createdAt)
                  .write(Json::array({Json{{"insert", "x"}}}), w.now()));
  ArrangeItem plan = *plans.getById(kept.plan);
  plan.name = QStringLiteral("本地");
  w.settle([&](auto done) { plans.update(plan, done); });
  CourseEntity lesson = std::get<CourseEntity>(*courses.entityByUuid(kept.course));
  lesson.teacher = QStringLiteral("本地");
  w.settle([&](auto done) { courses.saveCourse(lesson, [done](auto, const QString& e) { done(e); }); });
  drainEvents(50);
  ASSERT_EQ(w.run(w.sync().clearQueue()), QString()) << "the stores' own flags alone must keep them";

  ASSERT_TRUE(w.retain(7).kept);
  EXPECT_EQ(w.logout(true), QString());

  EXPECT_TRUE(records.getRecord(kept.record));
  EXPECT_FALSE(records.getRecord(gone.record));
  EXPECT_FALSE(records.getCategoryMeta(QStringLiteral("留")).remoteId.isEmpty()) << "kept by its record's name";
  EXPECT_TRUE(records.getCategoryMeta(QStringLiteral("去")).remoteId.isEmpty());
  EXPECT_TRUE(notes.getNoteById(kept.note));
  EXPECT_TRUE(notes.getNoteById(drafted.note));
  EXPECT_FALSE(notes.getNoteById(gone.note));
  EXPECT_TRUE(plans.getById(kept.plan));
  EXPECT_FALSE(plans.getById(gone.plan));
  EXPECT_TRUE(courses.entityByUuid(kept.course));
  EXPECT_FALSE(courses.entityByUuid(gone.course));
  EXPECT_EQ(w.meta(SyncQueueDatabase::logoutCleanupPendingKey), std::nullopt);
}
