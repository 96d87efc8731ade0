#pragma once

#include "arrange/arrange_manager.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "sync/sync_service_world.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "support/app_sync_processors.h"
#include "sync/sync_offline_records.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "wiring/sync_install.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <memory>

// The usage events a test engine reports.
class RecordingUsageReports final : public UsageReports {
 public:
  void reportFeatureUsage(const QString&, const Json&) override {}
  void reportEvent(const QString& name, const Json& parameters) override { events.append({name, parameters}); }
  void reportClientAction(const QString&, const Json&) override {}
  QList<std::pair<QString, Json>> events;
};

// A main engine over a temporary folder with a manual clock, signed in as
// user 7 of the emulator's sync service (TLS). Every kind is pushed by a test
// processor: the next scripted outcome when there is one (after a gate the
// test opens, when scripted so), else a real push of the entry's payload to
// the emulator.
struct SyncQueueWorld : SyncServiceWorld {
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<RecordingUsageReports> usage = std::make_shared<RecordingUsageReports>();

  struct Scripted {
    SyncOutcome outcome;
    bool gated = false;
  };
  std::deque<Scripted> script;
  QStringList pushed;  // "kind:id", in push order
  std::function<void(bool)> openGate;

  explicit SyncQueueWorld(std::shared_ptr<ManualClock> manual =
                              std::make_shared<ManualClock>(DateTime::local(2026, 5, 1, 10).microsecondsSinceEpoch()))
      : SyncServiceWorld({}, manual), clock(std::move(manual)) {
    engine->get<EventStorePorts>().usage = usage;
    // The test processors send no cursor of their own.
    server.needPullGuard = false;
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, processor());
    // The pulls beside the queue, as the installed engine has them.
    installSyncRunner(*engine);
  }
  ~SyncQueueWorld() { release(); }

  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  SyncRunner& runner() { return engine->get<SyncRunner>(); }
  SyncQueueDatabase& store() { return engine->get<SyncQueueDatabase>(); }
  DateTime now() const { return DateTime::now(*clock); }
  void advance(qint64 ms) { clock->advanceMillis(ms); }

  SyncQueueManager::Processor processor() {
    return [this](SyncQueueEntry& entry) -> QCoro::Task<SyncOutcome> {
      pushed << syncEntityTypeName(entry.entityType) + u':' + entry.entityId;
      if (!script.empty()) {
        const Scripted next = script.front();
        script.pop_front();
        if (next.gated) {
          net::Await<bool> opened([this](std::function<void(bool)> answer) { openGate = std::move(answer); });
          co_await opened;
        } else {
          net::Delay turn(nullptr, 0);
          co_await turn;
        }
        co_return next.outcome;
      }
      const std::optional<Json> payload = entry.payload();
      const Json row{{"id", 0},
                     {"client_id", json::toStd(entry.entityId)},
                     {"user_data", json::toStd(entry.entityId)},
                     {"is_delete", entry.operationType == SyncOperationType::remove ? 1 : 0},
                     {"data", payload ? payload->dump() : std::string()}};
      QCoro::Task<ServerPushResult> pushing =
          engine->get<ServerSyncClient>().pushSingle(serverDataTypeOf(entry.entityType), row, {});
      const ServerPushResult result = co_await pushing;
      if (result.success) co_return SyncOutcome::success();
      co_return SyncOutcome::failure(result.errmsg.value_or(QString()), result.errcode, result.needPull);
    };
  }
  void release() {
    if (openGate) std::exchange(openGate, nullptr)(true);
  }

  using SyncServiceWorld::run;
  void run(QCoro::Task<>&& task) {
    bool done = false;
    std::move(task).then([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  void init() { run(sync().init()); }

  // The stored queue rows, as the table holds them.
  QList<Json> storedRows() {
    std::optional<QList<Json>> rows;
    store().fetchAllEntries([&](QList<Json> r, QString) { rows = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
    return rows.value_or(QList<Json>());
  }
  void storeRows(const QList<Json>& rows) {
    bool done = false;
    store().replaceAll(rows, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  // A note entry as the note store queues one.
  static NoteItem note(qint64 id, const QString& title) {
    NoteItem n(QStringLiteral("<p>") + title + QStringLiteral("</p>"), title, DateTime::local(2026, 5, 1));
    n.id = id;
    return n;
  }
  // The queue emptied and the loop ended.
  bool drained() {
    return waitUntil([&] { return sync().queueItems().isEmpty() && !sync().loopRunning(); }, 20000);
  }
  // The rows of each push request of one wire type the emulator received, in order.
  QList<QList<Json>> pushRequests(int dataType) {
    QList<QList<Json>> out;
    for (const EmuRequest& r : server.requestsTo(QStringLiteral("/1.0/sync/push"))) {
      if (r.queryValue(QStringLiteral("data_type")).toInt() != dataType) continue;
      const Json data = r.json().value_or(Json::object()).value("data", Json::array());
      out.append(QList<Json>(data.begin(), data.end()));
    }
    return out;
  }
  QList<Json> pushedRows(int dataType) {
    QList<Json> out;
    for (const QList<Json>& rows : pushRequests(dataType)) out.append(rows);
    return out;
  }
  // The server rows of one wire type of the signed-in user 7.
  qsizetype serverRowCount(int dataType) const {
    qsizetype n = 0;
    for (const auto& r : server.rows.value(7)) n += r.dataType == dataType ? 1 : 0;
    return n;
  }
  [[nodiscard]] SyncQueueEntryPtr entry(SyncEntityType type, const QString& id) const {
    for (const SyncQueueEntryPtr& e : engine->get<SyncQueueManager>().queueItems())
      if (e->entityType == type && e->entityId == id) return e;
    return nullptr;
  }

  // ---- the real stores, each loaded from its own file under the folder
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  TodoAccountManager& lists() { return engine->get<TodoAccountManager>(); }
  TodoTagManager& tags() { return engine->get<TodoTagManager>(); }
  RecordManager& records() { return engine->get<RecordManager>(); }
  NoteManager& notes() { return engine->get<NoteManager>(); }
  NoteGroupManager& groups() { return engine->get<NoteGroupManager>(); }
  ArrangeManager& plans() { return engine->get<ArrangeManager>(); }
  CourseManager& courses() { return engine->get<CourseManager>(); }

  template <class... Stores>
  void loadStores(Stores&... stores) {
    int loaded = 0;
    const auto count = [&loaded](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      ++loaded;
    };
    (stores.init(count), ...);
    EXPECT_TRUE(waitUntil([&] { return loaded == int(sizeof...(Stores)); }));
  }
  EventManager& events() { return engine->get<EventManager>(); }
  // (Again) reads the event store from its file.
  void loadEvents() {
    bool loaded = false;
    events().loadFromDatabase(false, [&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      loaded = true;
    });
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
  }
  // Changes one calendar of the registry.
  void changeCalendar(const QString& id, const std::function<void(CalendarCategory&)>& change) {
    QList<CalendarAccount> all;
    for (const auto& held : accounts().accounts()) {
      CalendarAccount a = held;
      QList<CalendarCategory> calendars;
      for (const auto& c : a.calendars) {
        CalendarCategory copy = c;
        if (copy.id == id) change(copy);
        calendars << copy;
      }
      a.calendars = calendars;
      all << a;
    }
    accounts().setAccounts(all);
  }

  // An event of an hour on 2 May 2026 at 9:00, titled by its id.
  static CalendarEvent event(const QString& id, const QString& category,
                             const std::function<void(CalendarEventFields&)>& adjust = {}) {
    CalendarEventFields f;
    f.id = id;
    f.title = id;
    f.categoryId = category;
    f.start = DateTime::local(2026, 5, 2, 9);
    f.end = DateTime::local(2026, 5, 2, 10);
    if (adjust) adjust(f);
    return CalendarEvent(f);
  }
  // A to-do stored as the user's edit would (titled by its id without a title).
  TodoItem addTodo(const QString& id, const QString& title = {}) {
    TodoItemFields f;
    f.id = id;
    f.title = title.isEmpty() ? id : title;
    f.start = DateTime::local(2026, 5, 3, 9);
    bool done = false;
    todos().addTodo(TodoItem(std::move(f)), [&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return storedTodo(id);
  }
  TodoItem storedTodo(const QString& id) {
    const TodoPtr t = todos().getTodoById(id);
    return t ? *t : TodoItem(TodoItemFields{});
  }
  // `count` records of "喝水" valued 1, 2 …, as the store made them.
  QList<RecordItem> createRecords(int count) { return storeOfflineRecords(records(), QStringLiteral("喝水"), count); }
  RecordItem storedRecord(qint64 id) {
    const RecordPtr r = records().getRecord(id);
    return r ? *r : RecordItem();
  }
  NoteItem createNote(const QString& title) {
    std::optional<NoteItem> made;
    notes().create(note(0, title), [&](std::optional<NoteItem> n, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      made = n.value_or(NoteItem());
    });
    EXPECT_TRUE(waitUntil([&] { return made.has_value(); }));
    return made.value_or(NoteItem());
  }
  NoteItem storedNote(qint64 id) {
    const NotePtr n = notes().getNoteById(id);
    return n ? *n : NoteItem();
  }
  // A spring term of 2026 in Shanghai, queued for the cloud or not.
  TimetableEntity saveTerm(const QString& name, bool syncToServer) {
    TimetableEntity t;
    t.uuid = newCourseUuid();
    t.name = name;
    t.termStart = QDate(2026, 3, 2);
    t.termEnd = QDate(2026, 7, 10);
    t.timezone = QStringLiteral("Asia/Shanghai");
    std::optional<TimetableEntity> saved;
    courses().saveTimetable(t, CourseManager::SaveTimetableOptions{.syncToServer = syncToServer},
                            [&](std::optional<TimetableEntity> result, const QString& e) {
                              EXPECT_TRUE(e.isEmpty()) << e.toStdString();
                              saved = result.value_or(t);
                            });
    EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
    return saved.value_or(t);
  }
  // A course of the term meeting every week.
  CourseEntity saveCourse(const TimetableEntity& term, const QString& name) {
    CourseEntity c;
    c.uuid = newCourseUuid();
    c.timetableUuid = term.uuid;
    c.name = name;
    c.meetings = {
        CourseMeetingRule{newCourseUuid(), 1, 1, 2, buildCourseWeekMask(term.totalWeeks, QStringLiteral("all")), {}}};
    std::optional<CourseEntity> saved;
    courses().saveCourse(c, [&](std::optional<CourseEntity> result, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      saved = result.value_or(c);
    });
    EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
    return saved.value_or(c);
  }
};
