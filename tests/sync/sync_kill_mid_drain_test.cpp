// A device killed with SIGKILL in the middle of draining its queue of new
// events, to-dos, notes, records and courses, against a server that does not
// merge rows by client id: whatever the moment of the kill (a push on its
// way, its reply being booked, the queue being saved), the restarted device
// and the server end with one server row per item, each item bound to it.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/app_sync_processors.h"
#include "support/calendar_providers.h"
#include "support/event_loop.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_offline_records.h"
#include "sync/sync_service_world.h"
#include "sync/transport/reminder_compatibility.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "wiring/sync_install.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

#include <memory>
#include <random>

namespace {

const char* const kDirVariable = "ORUVELIA_KILL_DRAIN_DIR";
const char* const kOriginVariable = "ORUVELIA_KILL_DRAIN_ORIGIN";
constexpr int kItemsPerKind = 24;
constexpr int kTrials = 20;
const QString kCalendar = QStringLiteral("default_category_none");

// One kind as the server and the device hold it.
struct DrainKind {
  const char* name;
  int wire;
  QString clientIdPrefix;  // of its rows' client ids (a term's rows are the course type's too)
};
const DrainKind kKinds[] = {
    {"event", 1, {}}, {"to-do", 2, {}}, {"record", 5, {}}, {"note", 7, {}}, {"course", 12, QStringLiteral("course:")},
};

// The device: a main engine over `dir`, signed in as user 7 of the sync
// service at `origin`, its stores loaded and its queue read. The pushes of
// the app are installed only by `startSync`: until then what is queued waits.
struct DrainDevice {
  std::unique_ptr<Engine> engine;

  DrainDevice(const QString& dir, const QString& origin)
      : engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir})) {
    registerCalendarProviders(*engine);
    setSyncDeviceId(*engine, QStringLiteral("device-a"));
    engine->get<ServerSyncClient>().setConfig({.origin = origin});
    signInForSync(*engine, 7);
    wireEventStoreForCloud(*engine);
    loadDeviceStoresAndQueue(*engine);
  }

  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  SyncRunner& runner() { return engine->get<SyncRunner>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  NoteManager& notes() { return engine->get<NoteManager>(); }
  RecordManager& records() { return engine->get<RecordManager>(); }
  CourseManager& courses() { return engine->get<CourseManager>(); }

  void startSync() {
    installAppSyncProcessors(*engine);
    installSyncRunner(*engine);
    runner().pullRun = [e = engine.get()](bool) { return runCloudPull(*e); };
    sync().requestWake();
  }
  bool drained() {
    return waitUntil([&] { return sync().queueItems().isEmpty() && !sync().loopRunning() && !runner().pulling(); },
                     120000);
  }
  bool syncNow() {
    bool done = false;
    runner().syncAll(true).then([&](auto&&...) { done = true; });
    return waitUntil([&] { return done; }, 60000) && drained();
  }

  static void written(const std::function<void(std::function<void(const QString&)>)>& write) {
    bool done = false;
    write([&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void queued(QCoro::Task<QString>&& task) {
    std::optional<QString> error;
    std::move(task).then([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_TRUE(error->isEmpty()) << error->toStdString();
  }

  // Stores `kItemsPerKind` new items of each kind and queues their creates.
  void makeItems() {
    for (int i = 0; i < kItemsPerKind; ++i) {
      CalendarEventFields e;
      e.id = QStringLiteral("ev-%1").arg(i);
      e.title = QStringLiteral("日程 %1").arg(i);
      e.categoryId = kCalendar;
      e.start = DateTime::local(2026, 5, 2, 9).addSeconds(i * 3600);
      e.end = DateTime::local(2026, 5, 2, 9).addSeconds(i * 3600 + 1800);
      written([&](auto done) {
        events().addEvent(std::make_shared<CalendarEvent>(CalendarEvent(e)),
                          EventManager::AddOptions{.syncToServer = false}, done);
      });
      queued(sync().addEventSyncTask(*events().getEvent(e.id), SyncOperationType::create));

      TodoItemFields t;
      t.id = QStringLiteral("todo-%1").arg(i);
      t.title = QStringLiteral("待办 %1").arg(i);
      t.start = DateTime::local(2026, 5, 3, 9);
      written([&](auto done) { todos().addTodo(TodoItem(std::move(t)), TodoManager::AddOptions{.syncToServer = false}, done); });
      queued(sync().addTodoSyncTask(*todos().getTodoById(QStringLiteral("todo-%1").arg(i)), SyncOperationType::create));

      const NoteItem note = storeNote(notes(), NoteItem(QStringLiteral("<p>便签 %1</p>").arg(i), QStringLiteral("便签 %1").arg(i),
                                                        DateTime::local(2026, 5, 1).addSeconds(i)),
                                      true);
      queued(sync().addNoteSyncTask(note, SyncOperationType::create));
    }
    for (const RecordItem& r : storeOfflineRecords(records(), QStringLiteral("喝水"), kItemsPerKind))
      queued(sync().addRecordSyncTask(r, SyncOperationType::create));

    const TimetableEntity term = storeSpringTerm(courses());
    for (int i = 0; i < kItemsPerKind; ++i) {
      CourseEntity c;
      c.uuid = newCourseUuid();
      c.timetableUuid = term.uuid;
      c.name = QStringLiteral("课程 %1").arg(i);
      c.meetings = {CourseMeetingRule{newCourseUuid(), 1 + i % 5, 1, 2,
                                      buildCourseWeekMask(term.totalWeeks, QStringLiteral("all")), {}}};
      std::optional<CourseEntity> stored;
      courses().saveCourse(c, [&](std::optional<CourseEntity> result, const QString& e) {
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        stored = result.value_or(c);
      });
      ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
      queued(sync().addCourseSyncTask(*stored, SyncOperationType::create));
    }
  }

  // The server ids the device's items of a kind hold (an empty text for one not bound).
  QStringList copies(int wire) {
    QStringList out;
    switch (wire) {
      case 1:
        for (const EventPtr& e : events().getAllEvents())
          if (e->id.startsWith(QLatin1String("ev-"))) out << QString(e->remoteId);
        break;
      case 2:
        for (const TodoPtr& t : todos().getAllTodos()) out << QString(t->remoteId);
        break;
      case 5:
        for (const RecordPtr& r : records().allRecords())
          if (!r->isDeleted) out << r->remoteId;
        break;
      case 7:
        for (const NotePtr& n : notes().notes()) out << n->remoteId.value_or(QString());
        break;
      case 12:
        for (const TimetableEntity& t : courses().timetables())
          for (const CourseEntity& c : courses().coursesFor(t.uuid)) out << c.remoteId;
        break;
    }
    out.sort();
    return out;
  }
};

// The session a trial kills: its queue, made beforehand, drained from the start.
TEST(SyncKillMidDrain, DISABLED_DeviceDrainsUntilKilled) {
  const QString dir = qEnvironmentVariable(kDirVariable);
  ASSERT_FALSE(dir.isEmpty());
  DrainDevice device(dir, qEnvironmentVariable(kOriginVariable));
  device.startSync();
  ASSERT_TRUE(device.drained());
}

// Every file of `from` but SQLite's shared-memory index, copied into `to`.
void copyFolder(const QString& from, const QString& to) {
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    if (name.endsWith(QLatin1String("-shm"))) continue;
    ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
  }
}

TEST(SyncKillMidDrain, AKillAnywhereInADrainLeavesOneServerRowPerItem) {
  QTemporaryDir made;
  {
    DrainDevice maker(made.path(), QStringLiteral("https://127.0.0.1:9"));
    maker.makeItems();
    ASSERT_EQ(maker.sync().queueItems().size(), 5 * kItemsPerKind);
  }
  // How many pushes a drain takes when nothing stops it.
  int drainPushes = 0;
  {
    SyncServiceEmulator server;
    server.clientIdDedupe = false;
    QTemporaryDir dir;
    copyFolder(made.path(), dir.path());
    DrainDevice device(dir.path(), server.baseUrl());
    device.startSync();
    ASSERT_TRUE(device.drained());
    drainPushes = int(server.requestsTo(QStringLiteral("/1.0/sync/push")).size());
    ASSERT_GT(drainPushes, 5);
  }
  std::mt19937 random(20260501);
  for (int trial = 0; trial < kTrials; ++trial) {
    // The kill comes as the n-th push arrives at the server (before it is
    // stored), or that many milliseconds after it was answered.
    const int killAtPush = std::uniform_int_distribution<int>(1, drainPushes)(random);
    const int delayMs = std::uniform_int_distribution<int>(-1, 12)(random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": kill at push " + std::to_string(killAtPush) + ", " +
                 std::to_string(delayMs) + " ms");
    SyncServiceEmulator server;
    server.clientIdDedupe = false;
    QTemporaryDir dir;
    copyFolder(made.path(), dir.path());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDirVariable), dir.path());
    env.insert(QString::fromLatin1(kOriginVariable), server.baseUrl());
    for (const char* name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
      env.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    int pushes = 0;
    bool killed = false;
    QObject killer;
    const auto killChild = [&] {
      if (killed || child.state() != QProcess::Running) return;
      killed = ::kill(pid_t(child.processId()), SIGKILL) == 0;
    };
    server.onRequest = [&](const EmuRequest& request) {
      if (request.path != QLatin1String("/1.0/sync/push") || ++pushes != killAtPush) return;
      if (delayMs < 0) killChild();
      else QTimer::singleShot(delayMs, &killer, killChild);
    };
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SyncKillMidDrain.DISABLED_DeviceDrainsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(20000)) << child.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return killed || child.state() == QProcess::NotRunning; }, 180000));
    ASSERT_TRUE(killed) << "the child ended before its drain was killed";
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }));
    server.onRequest = nullptr;

    DrainDevice restarted(dir.path(), server.baseUrl());
    restarted.startSync();
    ASSERT_TRUE(restarted.drained());
    ASSERT_TRUE(restarted.syncNow());
    for (const DrainKind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      QStringList rowIds;
      QMap<QString, int> rowsOfClient;
      for (const SyncServiceEmulator::Row& r : server.rowsOf(7)) {
        if (r.dataType != kind.wire || r.isDelete || !r.clientId.startsWith(kind.clientIdPrefix)) continue;
        rowIds << QString::number(r.id);
        ++rowsOfClient[r.clientId];
      }
      rowIds.sort();
      for (auto it = rowsOfClient.cbegin(); it != rowsOfClient.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "client id " << it.key().toStdString() << " has rows " << it.value();
      EXPECT_EQ(rowIds.size(), kItemsPerKind);
      EXPECT_EQ(restarted.copies(kind.wire).join(u' ').toStdString(), rowIds.join(u' ').toStdString())
          << "each item bound to its one row";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
