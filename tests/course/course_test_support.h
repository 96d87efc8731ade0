#pragma once

#include "analytics/usage_sink.h"
#include "course/course_database.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "utils/sqlite_database.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/sync_queue_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// Records the engine's feature-usage events into `lines`, one
// "name schema feature trigger action result format scope" each.
inline void recordCourseFeatureUsage(Engine& engine, QStringList& lines) {
  engine.get<UsageSink>().report = [&lines](const QString& name, const UsageParams& p) {
    QStringList line{name};
    for (const char* key : {"feature_schema", "feature", "trigger", "action", "result", "format", "scope"})
      line << p.value(QString::fromLatin1(key));
    lines << line.join(u' ');
  };
}

// One journal of what the manager asked of its neighbours, in order.
struct CourseJournal {
  QStringList lines;
};

class RecordingCourseSync final : public CourseSyncQueue {
 public:
  explicit RecordingCourseSync(std::shared_ptr<CourseJournal> journal) : _journal(std::move(journal)) {}
  void addCourseSyncTask(const CourseSyncEntity& e, SyncOperationType op, Done done) override {
    static const char* names[] = {"create", "update", "remove"};
    _journal->lines << QStringLiteral("queue %1 %2").arg(QString::fromLatin1(names[int(op)]), courseEntityStableKey(e));
    if (holdAnswers) held << [done, error = failQueue] { done(error); };
    else done(failQueue);
  }
  void cancelPendingCourseTask(const QString& uuid, std::function<void(bool)> done) override {
    _journal->lines << QStringLiteral("cancel-task ") + uuid;
    done(!inFlight.contains(uuid));
  }
  void bindPendingCourseIdentity(const QString& uuid, const QString& remoteId) override {
    _journal->lines << QStringLiteral("bind %1 %2").arg(uuid, remoteId);
  }
  QSet<QString> inFlight;
  QString failQueue;
  // Answers later, as a queue that saves its file does.
  bool holdAnswers = false;
  QList<std::function<void()>> held;

 private:
  std::shared_ptr<CourseJournal> _journal;
};

class RecordingCourseReminders final : public CourseServerReminders {
 public:
  explicit RecordingCourseReminders(std::shared_ptr<CourseJournal> journal) : _journal(std::move(journal)) {}
  void addCourse(const CourseReminderWarmupItem& item) override {
    _journal->lines << QStringLiteral("warmup ") + item.course.uuid;
  }
  void markCoursesDone() override { _journal->lines << QStringLiteral("warmup-done"); }
  void cancelClientIds(const QStringList& ids, int dataType, Done done) override {
    _journal->lines << QStringLiteral("server-cancel %1 %2").arg(ids.join(u','), QString::number(dataType));
    pending << [done] { done({}); };
    if (!holdSteps) release();
  }
  void reportCoursesIncremental(const QList<CourseReminderWarmupItem>& snapshot, Done done) override {
    QStringList parts;
    for (const auto& item : snapshot) parts << item.course.uuid + u'=' + QString::number(item.reminderTimesUtcMs.size());
    _journal->lines << QStringLiteral("server-report ") + parts.join(u',');
    lastSnapshot = snapshot;
    pending << [done] { done({}); };
    if (!holdSteps) release();
  }
  // Answers every held call.
  void release() {
    while (!pending.isEmpty()) pending.takeFirst()();
  }
  bool holdSteps = false;
  QList<std::function<void()>> pending;
  QList<CourseReminderWarmupItem> lastSnapshot;

 private:
  std::shared_ptr<CourseJournal> _journal;
};

// A main engine over a temporary directory with recording neighbours and a settable clock.
struct CourseWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::utc(2025, 9, 1, 1).microsecondsSinceEpoch());  // Monday 09:00 Shanghai
  std::shared_ptr<CourseJournal> journal = std::make_shared<CourseJournal>();
  std::shared_ptr<RecordingCourseSync> sync = std::make_shared<RecordingCourseSync>(journal);
  std::shared_ptr<RecordingCourseReminders> reminders = std::make_shared<RecordingCourseReminders>(journal);
  std::unique_ptr<Engine> engine;

  CourseWorld() { open(); }
  void open(EngineKind kind = EngineKind::main) {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = kind, .dataDir = dir.path(), .clock = clock});
    auto& ports = engine->get<CourseStorePorts>();
    ports.syncQueue = sync;
    ports.serverReminders = reminders;
    // The queue and the reminders follow the store's changes, as in the app.
    installSyncQueueFollower(*engine);
    installReminderFollower(*engine);
    installCalendarAccountPorts(*engine);
    QObject::connect(&manager(), &CourseManager::changed, [j = journal] { j->lines << QStringLiteral("changed"); });
  }
  CourseManager& manager() { return engine->get<CourseManager>(); }
  QString path() const { return QDir(dir.path()).filePath(QStringLiteral("courses.db")); }

  void load() {
    QString error = QStringLiteral("pending");
    manager().init([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error != QLatin1String("pending"); }));
    ASSERT_EQ(error, QString());
  }
  template <class T>
  std::pair<std::optional<T>, QString> wait(FunctionRef<void(CourseManager::ResultCallback<T>)> call) {
    bool finished = false;
    std::optional<T> value;
    QString error;
    call([&](std::optional<T> v, const QString& e) {
      value = std::move(v);
      error = e;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return {value, error};
  }
  QString waitDone(FunctionRef<void(CourseManager::Done)> call) {
    bool finished = false;
    QString error;
    call([&](const QString& e) {
      error = e;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return error;
  }
  TimetableEntity saveTerm(const TimetableEntity& t, CourseManager::SaveTimetableOptions options = {}) {
    auto [saved, error] = wait<TimetableEntity>([&](auto done) { manager().saveTimetable(t, options, done); });
    EXPECT_EQ(error, QString());
    return saved.value_or(TimetableEntity{});
  }
  CourseEntity saveCourse(const CourseEntity& c) {
    auto [saved, error] = wait<CourseEntity>([&](auto done) { manager().saveCourse(c, done); });
    EXPECT_EQ(error, QString());
    return saved.value_or(CourseEntity{});
  }
  // Makes every later insert into courses.db fail, as a full disk would.
  void breakStore() {
    auto db = SqliteDatabase::open(path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TRIGGER broken BEFORE INSERT ON course_entities BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
  }
  // The records as courses.db holds them.
  QList<CourseSyncEntity> stored() {
    CourseDatabase db(path());
    bool done = false;
    QList<CourseSyncEntity> out;
    db.loadAll(clock->nowMillis(), [&](CourseDatabase::Loaded loaded, const QString&) {
      out = loaded.entities;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return out;
  }
  // The journal's lines that begin with one of the prefixes.
  QStringList journalOf(const QStringList& prefixes) const {
    QStringList out;
    for (const auto& line : journal->lines)
      for (const auto& p : prefixes)
        if (line.startsWith(p)) {
          out << line;
          break;
        }
    return out;
  }
};

inline TimetableEntity sampleTerm(const QString& uuid = QStringLiteral("t1"), QDate start = QDate(2025, 9, 1),
                                  int weeks = 16) {
  TimetableEntity t;
  t.uuid = uuid;
  t.name = QStringLiteral("秋季学期");
  t.termStart = start;
  t.totalWeeks = weeks;
  t.termEnd = t.lastTeachingDay();
  t.timezone = QStringLiteral("Asia/Shanghai");
  return t;
}

inline CourseEntity sampleCourse(const QString& uuid, const QString& term = QStringLiteral("t1"), int weekday = 1,
                                 int weeks = 16, const QString& name = {}) {
  CourseEntity c;
  c.uuid = uuid;
  c.timetableUuid = term;
  c.name = name.isEmpty() ? uuid : name;
  c.teacher = QStringLiteral("李老师");
  c.meetings = {CourseMeetingRule{uuid + QStringLiteral("-m"), weekday, 1, 2, QString(weeks, u'1'), {}}};
  return c;
}
