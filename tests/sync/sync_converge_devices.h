#pragma once

// Devices of one account of the sync service for the tests of what two or
// three devices end with: each a main engine over its own folder, with its
// own device id and clock, pushing and pulling through the engine's own queue
// and pull; and the server's rows as they read.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_ports.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "net/server_clock.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "support/app_sync_processors.h"
#include "support/calendar_providers.h"
#include "support/event_loop.h"
#include "support/maker_services/sync.h"
#include "sync/sync_service_world.h"
#include "sync/sync_offline_records.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/queued_item_changes.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/ui/conflict_from_the_popup.h"
#include "sync/engine/sync_runner.h"
#include "sync/engine/sync_logout_cleanup.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_compatibility.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/sync_install.h"
#include "wiring/sync_logout_install.h"
#include "wiring/sync_queue_install.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

inline constexpr int kConvergeEventType = 1;
inline constexpr int kConvergeTodoType = 2;
inline constexpr int kConvergeRecordType = 5;
inline constexpr int kConvergeNoteType = 7;
inline constexpr int kConvergeCourseType = 12;
inline const QString kConvergeCalendar = QStringLiteral("default_category_none");

// The system's time moved by a fixed amount: a device whose clock is set wrong.
class ShiftedClock final : public Clock {
 public:
  explicit ShiftedClock(std::chrono::milliseconds shift) : _shiftMicros(shift.count() * 1000) {}
  [[nodiscard]] qint64 nowMicros() const override { return SystemClock().nowMicros() + _shiftMicros; }

 private:
  qint64 _shiftMicros;
};

// The calendar registry's port to the queue, as the app installs it: a
// calendar deleted from the list queues its delete with its events' ids.
class ConvergeCalendarQueue final : public CategorySyncQueue {
 public:
  explicit ConvergeCalendarQueue(SyncQueueManager& sync) : _sync(sync) {}
  void addCategorySyncTask(const CalendarCategory& category, Operation operation,
                           const QStringList& deletedEventRemoteIds) override {
    const SyncOperationType op = operation == Operation::create   ? SyncOperationType::create
                                 : operation == Operation::update ? SyncOperationType::update
                                                                  : SyncOperationType::remove;
    _sync.addCategorySyncTask(category, op, deletedEventRemoteIds).then([](const QString&) {});
  }
  void cancelCalendarSyncTasks(const QString& accountId, const QSet<QString>& categoryIds,
                               std::function<void()> done) override {
    ::cancelCalendarSyncTasks(_sync, accountId, categoryIds).then([done] { done(); });
  }
  [[nodiscard]] bool hasPendingCategoryMutation(const QString& categoryId, const QString& accountId) const override {
    return ::hasPendingCategoryMutation(_sync, categoryId, accountId);
  }
  [[nodiscard]] bool hasPendingCategoryDeleteForRemoteId(const QString& remoteId) const override {
    return ::hasPendingCategoryDeleteForRemoteId(_sync, remoteId);
  }
  void scheduleExternalAccountEnableRefresh(const QString&, const QString&) override {}
  void cancelExternalAccountEnableRefresh(const QString&, const std::optional<QString>&) override {}

 private:
  SyncQueueManager& _sync;
};

// One device: a main engine over its own folder (or `folder`), signed in as
// user 7, with the app's pushes and the cloud pull.
struct ConvergeDevice {
  SyncServiceEmulator& server;
  QString deviceId;
  std::unique_ptr<QTemporaryDir> own;
  QString folder;
  std::unique_ptr<Engine> engine;

  ConvergeDevice(SyncServiceEmulator& s, QString id, std::shared_ptr<Clock> clock = nullptr, QString dataDir = {})
      : server(s), deviceId(std::move(id)) {
    if (dataDir.isEmpty()) {
      own = std::make_unique<QTemporaryDir>();
      dataDir = own->path();
    }
    folder = dataDir;
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = folder, .clock = std::move(clock)});
    registerCalendarProviders(*engine);
    setSyncDeviceId(*engine, deviceId);
    online();
    signInForSync(*engine, 7);
    installAppSyncProcessors(*engine);
    installSyncRunner(*engine);
    runner().pullRun = [e = engine.get()](bool) { return runCloudPull(*e); };
    wireEventStoreForCloud(*engine);
    engine->get<CalendarAccountPorts>().syncQueue = std::make_shared<ConvergeCalendarQueue>(sync());
    loadDeviceStoresAndQueue(*engine);
  }

  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  SyncRunner& runner() { return engine->get<SyncRunner>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  NoteManager& notes() { return engine->get<NoteManager>(); }
  RecordManager& records() { return engine->get<RecordManager>(); }
  CourseManager& courses() { return engine->get<CourseManager>(); }

  // The network gone (nothing listens there), and back.
  void offline() { engine->get<ServerSyncClient>().setConfig({.origin = QStringLiteral("https://127.0.0.1:9")}); }
  void online() { engine->get<ServerSyncClient>().setConfig({.origin = server.baseUrl()}); }

  template <class T>
  void run(QCoro::Task<T>&& task) {
    bool done = false;
    std::move(task).then([&](auto&&...) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
  }
  void queued(QCoro::Task<QString>&& task) {
    std::optional<QString> error;
    std::move(task).then([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    EXPECT_TRUE(error->isEmpty()) << error->toStdString();
  }
  // The user's "sync now": a pull, then the queue until it is empty.
  bool syncNow() {
    run(runner().syncAll(true));
    return drained();
  }
  bool drained() {
    return waitUntil([&] { return sync().queueItems().isEmpty() && !sync().loopRunning() && !runner().pulling(); },
                     30000);
  }

  // ---- the three kinds, written as the editors do and queued

  // Runs a store write and waits for its answer, which must be no error.
  static void written(const std::function<void(std::function<void(const QString&)>)>& write) {
    bool done = false;
    write([&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // Stores an event; queues its upload unless told not to.
  void addEvent(const QString& id, const QString& title, bool queue = true) {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.categoryId = kConvergeCalendar;
    f.start = DateTime::local(2026, 5, 2, 9);
    f.end = DateTime::local(2026, 5, 2, 10);
    written([&](auto done) {
      events().addEvent(std::make_shared<CalendarEvent>(CalendarEvent(f)),
                        EventManager::AddOptions{.syncToServer = false}, done);
    });
    if (queue) queued(sync().addEventSyncTask(*events().getEvent(id), SyncOperationType::create));
  }
  // Items are found by their server id: a pulled copy has an id of its own.
  void editEvent(const QString& remoteId, const std::function<void(CalendarEvent&)>& edit) {
    const EventPtr held = events().getEventByRemoteId(remoteId);
    ASSERT_TRUE(held);
    auto copy = std::make_shared<CalendarEvent>(*held);
    edit(*copy);
    written([&](auto done) { events().updateEvent(copy, EventManager::UpdateOptions{.syncToServer = false}, done); });
    queued(sync().addEventSyncTask(*events().getEvent(held->id), SyncOperationType::update));
  }
  void editEvent(const QString& remoteId, const QString& title) {
    editEvent(remoteId, [&](CalendarEvent& e) { e.title = title; });
  }
  QString eventTitle(const QString& remoteId) {
    const EventPtr e = events().getEventByRemoteId(remoteId);
    return e ? e->title : QStringLiteral("(none)");
  }

  void addTodo(const QString& id, const QString& title) {
    TodoItemFields f;
    f.id = id;
    f.title = title;
    f.start = DateTime::local(2026, 5, 3, 9);
    written([&](auto done) { todos().addTodo(TodoItem(std::move(f)), TodoManager::AddOptions{.syncToServer = false}, done); });
    queued(sync().addTodoSyncTask(*todos().getTodoById(id), SyncOperationType::create));
  }
  void editTodo(const QString& remoteId, const std::function<void(TodoItem&)>& edit) {
    const TodoPtr held = todos().getTodoByRemoteId(remoteId);
    ASSERT_TRUE(held);
    TodoItem copy = *held;
    edit(copy);
    written([&](auto done) { todos().updateTodo(copy, TodoManager::UpdateOptions{.syncToServer = false}, done); });
    queued(sync().addTodoSyncTask(*todos().getTodoById(held->id), SyncOperationType::update));
  }
  void editTodo(const QString& remoteId, const QString& title) {
    editTodo(remoteId, [&](TodoItem& t) { t.title = title; });
  }
  // Waits for the queue to hold only changes a newer copy from the cloud
  // replaced, `count` of them, its loop and pull at rest.
  bool replacedOnly(qsizetype count) {
    return waitUntil([&] {
      const QList<SyncQueueEntryPtr> queue = sync().queueItems();
      return queue.size() == count && !sync().loopRunning() && !runner().pulling() &&
             std::all_of(queue.cbegin(), queue.cend(), [](const SyncQueueEntryPtr& e) { return CloudWriteConflicts::isReplaced(*e); });
    }, 30000);
  }
  QString todoTitle(const QString& remoteId) {
    const TodoPtr t = todos().getTodoByRemoteId(remoteId);
    return t ? t->title : QStringLiteral("(none)");
  }

  NoteItem writeNote(const NoteItem& n, bool create) { return storeNote(notes(), n, create); }
  void addNote(const QString& title) {
    const NoteItem stored = writeNote(NoteItem(QStringLiteral("<p>") + title + QStringLiteral("</p>"), title,
                                               DateTime::now(engine->clock())),
                                      true);
    queued(sync().addNoteSyncTask(stored, SyncOperationType::create));
  }
  void editNote(const QString& remoteId, const std::function<void(NoteItem&)>& edit) {
    const NotePtr held = notes().getNoteByRemoteId(remoteId);
    ASSERT_TRUE(held);
    NoteItem copy = *held;
    edit(copy);
    queued(sync().addNoteSyncTask(writeNote(copy, false), SyncOperationType::update));
  }
  void editNote(const QString& remoteId, const QString& title) {
    editNote(remoteId, [&](NoteItem& n) {
      n.title = title;
      n.content = QStringLiteral("<p>") + title + QStringLiteral("</p>");
    });
  }
  void addRecord() {
    for (const RecordItem& r : storeOfflineRecords(records(), QStringLiteral("喝水"), 1))
      queued(sync().addRecordSyncTask(r, SyncOperationType::create));
  }
  RecordPtr recordByRemoteId(const QString& remoteId) {
    for (const RecordPtr& r : records().allRecords())
      if (r->remoteId == remoteId) return r;
    return nullptr;
  }
  void editRecord(const QString& remoteId, const std::function<void(RecordItem&)>& edit) {
    const RecordPtr held = recordByRemoteId(remoteId);
    ASSERT_TRUE(held);
    RecordItem copy = *held;
    edit(copy);
    std::optional<RecordItem> stored;
    records().update(copy, [&](std::optional<RecordItem> r, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      stored = r.value_or(copy);
    });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    queued(sync().addRecordSyncTask(*stored, SyncOperationType::update));
  }
  // A term with one course, 高等数学 taught by 李老师.
  void addCourse() {
    const TimetableEntity term = storeSpringTerm(courses());
    CourseEntity c;
    c.uuid = newCourseUuid();
    c.timetableUuid = term.uuid;
    c.name = QStringLiteral("高等数学");
    c.teacher = QStringLiteral("李老师");
    c.meetings = {CourseMeetingRule{newCourseUuid(), 1, 1, 2, buildCourseWeekMask(term.totalWeeks, QStringLiteral("all")), {}}};
    // The term goes up with its first course.
    saveCourse(c, SyncOperationType::create);
    queued(sync().addCourseSyncTask(*courses().entityByUuid(term.uuid), SyncOperationType::create));
  }
  void saveCourse(const CourseEntity& c, SyncOperationType operation) {
    std::optional<CourseEntity> stored;
    courses().saveCourse(c, [&](std::optional<CourseEntity> result, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      stored = result.value_or(c);
    });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    queued(sync().addCourseSyncTask(*stored, operation));
  }
  std::optional<CourseEntity> courseByRemoteId(const QString& remoteId) {
    for (const TimetableEntity& t : courses().timetables())
      for (const CourseEntity& c : courses().coursesFor(t.uuid))
        if (c.remoteId == remoteId) return c;
    return std::nullopt;
  }
  void editCourse(const QString& remoteId, const std::function<void(CourseEntity&)>& edit) {
    std::optional<CourseEntity> held = courseByRemoteId(remoteId);
    ASSERT_TRUE(held);
    edit(*held);
    saveCourse(*held, SyncOperationType::update);
  }
  QString noteTitle(const QString& remoteId) {
    const NotePtr n = notes().getNoteByRemoteId(remoteId);
    return n ? n->title : QStringLiteral("(none)");
  }
};

// The server's rows of user 7 of one type.
inline QList<SyncServiceEmulator::Row> convergeRows(const SyncServiceEmulator& server, int type) {
  QList<SyncServiceEmulator::Row> out;
  for (const auto& r : server.rowsOf(7))
    if (r.dataType == type && !r.isDelete) out << r;
  return out;
}

// The title the server holds for its only row of a type.
inline QString convergeServerTitle(const SyncServiceEmulator& server, int type) {
  const QList<SyncServiceEmulator::Row> rows = convergeRows(server, type);
  if (rows.size() != 1) return QStringLiteral("(%1 rows)").arg(rows.size());
  // A to-do's wire record carries its title as "content".
  return json::getString(json::parse(rows[0].data).value_or(Json::object()), type == kConvergeTodoType ? "content" : "title");
}

inline QString convergeRemoteId(const SyncServiceEmulator& server, int type) {
  const QList<SyncServiceEmulator::Row> rows = convergeRows(server, type);
  return rows.size() == 1 ? QString::number(rows[0].id) : QString();
}

// The server id of the only course row (its term has a row of the same type).
inline QString convergeCourseRemoteId(const SyncServiceEmulator& server) {
  QStringList ids;
  for (const SyncServiceEmulator::Row& r : convergeRows(server, kConvergeCourseType))
    if (json::getString(json::parse(r.data).value_or(Json::object()), "entity_type") == QStringLiteral("course"))
      ids << QString::number(r.id);
  return ids.size() == 1 ? ids[0] : QString();
}

// An event, a to-do and a note, made on `a` and pulled by `b`.
inline void convergeShareThree(ConvergeDevice& a, ConvergeDevice& b) {
  a.addEvent(QStringLiteral("ev"), QStringLiteral("周会"));
  a.addTodo(QStringLiteral("td"), QStringLiteral("买菜"));
  a.addNote(QStringLiteral("读书笔记"));
  ASSERT_TRUE(a.drained());
  ASSERT_TRUE(b.syncNow());
  ASSERT_EQ(b.eventTitle(convergeRemoteId(a.server, kConvergeEventType)), QStringLiteral("周会"));
  ASSERT_EQ(b.todoTitle(convergeRemoteId(a.server, kConvergeTodoType)), QStringLiteral("买菜"));
  ASSERT_EQ(b.noteTitle(convergeRemoteId(a.server, kConvergeNoteType)), QStringLiteral("读书笔记"));
}

