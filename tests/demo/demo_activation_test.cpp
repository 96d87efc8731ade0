// The demo account over the real stores of the assembled app: signing in
// seeds the sample set with nothing queued for the cloud, signing out wipes it
// back to the built-in defaults, and the user's own data is never wiped.

#include "wiring/install_subsystems.h"

#include "app/shell_test_support.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "arrange/arrange_manager.h"
#include "course/course_manager.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_repository.h"
#include "demo/demo_data_service.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/await_task.h"
#include "support/maker_services/account.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "sync/engine/sync_queue_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

#include <sqlite3.h>

namespace {

constexpr const char* kDemoWorldPassword = "Demo2026ab";
constexpr const char* kDemoWorldIdentifier = "demo@oruvelia.invalid";

// Every row of every table of the data folder's databases, as text.
QMap<QString, QString> demoDump(const QString& dir) {
  QMap<QString, QString> out;
  for (const QString& name : QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files)) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QDir(dir).filePath(name).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      continue;
    }
    QStringList tables, rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& table : tables) {
      sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").toUtf8().constData(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          cells << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    out.insert(name, rows.join(QLatin1Char('\n')));
  }
  return out;
}

int demoRowCount(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return count;
}

bool demoExec(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The assembled app's main engine, started at `now`, with the demo identity set
// and the account service's emulator, which the demo never calls.
struct DemoWorld : ShellFixture {
  MakerServices services;
  AccountServiceEmulator account{&services};
  explicit DemoWorld(const DateTime& now) : ShellFixture(Json{{"policiesAccepted", true}}) {
    clock->setMicros(now.microsecondsSinceEpoch());
    installSubsystems(engine);
    users().setConfig({account.baseUrl(), QString::fromLatin1(kDemoWorldPassword), QString::fromLatin1(kDemoWorldIdentifier)});
    std::optional<QString> started;
    engine.get<AppStartup>().appInit([&](const QString& e) { started = e; });
    EXPECT_TRUE(waitUntil([&] { return started.has_value(); }, 30000));
    bool notes = false, records = false;
    engine.get<NoteManager>().init([&](const QString&) { notes = true; });
    engine.get<RecordManager>().init([&](const QString&) { records = true; });
    EXPECT_TRUE(waitUntil([&] { return notes && records; }, 20000));
  }
  UserManager& users() { return engine.get<UserManager>(); }
  ApiResult signIn(const char* identifier = kDemoWorldIdentifier) {
    return awaitTask(users().loginWithDemoAccount(QString::fromUtf8(identifier), QString::fromLatin1(kDemoWorldPassword)),
                     60000);
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // Until the event rows written in the background are on disk.
  void settleEvents(int rows) {
    EXPECT_TRUE(waitUntil([&] { return demoRowCount(path("events.db"), "SELECT count(*) FROM events") == rows; }, 20000));
  }
  QStringList calendarIds(const QString& account) {
    QStringList ids;
    for (const CalendarAccount& a : engine.get<CalendarAccountManager>().accounts())
      if (a.id == account)
        for (const CalendarCategory& c : a.calendars) ids << c.id;
    return ids;
  }
  // Only the built-in defaults: no item of any store, the default lists, tags and calendars.
  void expectDefaultsOnly() {
    EXPECT_EQ(engine.get<EventManager>().eventCount(), 0);
    EXPECT_EQ(engine.get<TodoManager>().todoCount(), 0);
    EXPECT_TRUE(engine.get<NoteManager>().notes().isEmpty());
    EXPECT_TRUE(engine.get<RecordManager>().allRecords().isEmpty());
    EXPECT_TRUE(engine.get<RecordManager>().getAllCategoryMetas().isEmpty());
    EXPECT_TRUE(engine.get<CourseManager>().timetables().isEmpty());
    EXPECT_EQ(engine.get<TodoAccountManager>().getAllLists().size(), 3);
    EXPECT_EQ(engine.get<TodoTagManager>().getAllTags().size(), 3);
    for (const char* id : DemoDataService::demoCalendarIds)
      EXPECT_FALSE(calendarIds(CalendarAccountManager::defaultAccountId).contains(QString::fromLatin1(id)));
    EXPECT_TRUE(engine.get<SyncQueueManager>().queueItems().isEmpty());
    EXPECT_FALSE(engine.preferences().getBool(QString::fromLatin1(DemoDataService::seededMarkerKey)).value_or(false));
  }
  void expectSampleSet() {
    EXPECT_TRUE(users().isDemoSession);
    const QStringList calendars = calendarIds(CalendarAccountManager::defaultAccountId);
    for (const char* id : DemoDataService::demoCalendarIds) EXPECT_TRUE(calendars.contains(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(calendars.contains(QStringLiteral("default_category_work")));
    EXPECT_EQ(engine.get<EventManager>().eventCount(), 90);
    settleEvents(90);
    auto& todos = engine.get<TodoManager>();
    EXPECT_EQ(todos.todoCount(), 49);
    for (const auto& todo : todos.getAllTodos()) EXPECT_FALSE(todo->needsCloudSync);
    EXPECT_EQ(engine.get<TodoAccountManager>().getAllLists().size(), 7);
    EXPECT_EQ(engine.get<TodoTagManager>().getAllTags().size(), 9);
    auto& notes = engine.get<NoteManager>();
    ASSERT_EQ(notes.notes().size(), 21);
    auto& records = engine.get<RecordManager>();
    int valued = 0;
    for (const auto& r : records.allRecords()) {
      EXPECT_FALSE(r->needsCloudSync);
      valued += !r->value.isEmpty() && r->name != QStringLiteral("月度结余") && !r->desc.contains(QStringLiteral("两周")) &&
                r->desc != QStringLiteral("上午无会议时段 + 晚间整理");
    }
    EXPECT_EQ(valued, 2984);
    const auto categories = records.getAllCategoryMetas();
    EXPECT_EQ(categories.size(), 25);
    QStringList checkIns, starred, locked;
    for (const RecordCategory& c : categories) {
      if (c.isCheckIn) checkIns << c.name;
      if (c.isStar) starred << c.name;
      if (c.isLock) locked << c.name;
    }
    checkIns.sort(), starred.sort(), locked.sort();
    EXPECT_EQ(checkIns.size(), 5);
    EXPECT_EQ(starred.size(), 5);
    EXPECT_EQ(locked, (QStringList{QStringLiteral("基金定投"), QStringLiteral("睡眠")}));
    auto& courses = engine.get<CourseManager>();
    EXPECT_EQ(courses.timetables().size(), 2);
    EXPECT_EQ(courses.coursesFor(QString::fromLatin1(DemoDataService::autumnTermId)).size(), 19);
    EXPECT_EQ(courses.coursesFor(QString::fromLatin1(DemoDataService::springTermId)).size(), 19);
    ASSERT_TRUE(courses.selectedTimetable());
    EXPECT_EQ(courses.selectedTimetable()->uuid, DemoDataService::autumnTermId);
    // Nothing went to the cloud's queue, in memory or on disk.
    EXPECT_TRUE(engine.get<SyncQueueManager>().queueItems().isEmpty());
    const int queued = demoRowCount(path("sync_queue.db"), "SELECT count(*) FROM sync_queue");
    EXPECT_EQ(queued, 0);
    EXPECT_TRUE(services.requests().isEmpty());
  }
};

class DemoActivationAt : public testing::TestWithParam<std::tuple<const char*, int, int, int>> {};

}  // namespace

TEST_P(DemoActivationAt, SignInSeedsTheSampleSetAndSignOutLeavesTheDefaults) {
  const auto [name, y, m, d] = GetParam();
  DemoWorld w(DateTime::local(y, m, d, 10, 30));
  w.expectDefaultsOnly();
  const ApiResult signedIn = w.signIn(" DEMO@Oruvelia.invalid ");
  ASSERT_TRUE(signedIn.success) << signedIn.message.value_or(QString()).toStdString();
  w.expectSampleSet();
  EXPECT_TRUE(awaitTask(w.users().logout(), 60000));
  EXPECT_FALSE(w.users().isDemoSession);
  w.expectDefaultsOnly();
  w.settleEvents(0);
}

INSTANTIATE_TEST_SUITE_P(Anchors, DemoActivationAt,
                         testing::Values(std::tuple{"Monday", 2026, 3, 16}, std::tuple{"Sunday", 2026, 3, 15},
                                         std::tuple{"LeapDay", 2024, 2, 29}, std::tuple{"YearEnd", 2026, 12, 31}),
                         [](const auto& info) { return std::string(std::get<0>(info.param)); });

TEST(DemoActivation, ActivatingTwiceLeavesOneSetAnchoredToTheSecond) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  ASSERT_TRUE(w.signIn().success);
  w.settleEvents(90);
  w.clock->setMicros(DateTime::local(2026, 4, 20, 9).microsecondsSinceEpoch());
  ASSERT_TRUE(w.signIn().success);
  w.expectSampleSet();
  // The showcase's first event lies in the week of the second activation.
  bool found = false;
  for (const auto& e : w.engine.get<EventManager>().getAllEvents())
    if (e->title == QStringLiteral("晨间收件箱清理与优先级校准")) found = e->start->isSameDate(DateTime::local(2026, 4, 23));
  EXPECT_TRUE(found);
}

TEST(DemoActivation, RefusedOverTheUsersOwnDataChangingNothing) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  auto event = std::make_shared<CalendarEvent>();
  event->title = QStringLiteral("我自己的日程");
  event->categoryId = QStringLiteral("default_category_work");
  event->start = DateTime::local(2026, 3, 17, 9);
  event->end = DateTime::local(2026, 3, 17, 10);
  std::optional<QString> added;
  w.engine.get<EventManager>().addEvent(event, [&](const QString& e) { added = e; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  w.settleEvents(1);
  drainEvents(300);
  const QMap<QString, QString> before = demoDump(w.dir.path());
  const ApiResult refused = w.signIn();
  EXPECT_FALSE(refused.success);
  EXPECT_TRUE(refused.message.value_or(QString()).contains(QString::fromUtf8(DemoDataService::refusedText)));
  EXPECT_FALSE(w.users().isDemoSession);
  drainEvents(300);
  EXPECT_EQ(demoDump(w.dir.path()), before);
  EXPECT_EQ(w.engine.get<EventManager>().eventCount(), 1);
}

// An event made and deleted while signed out leaves the delete of a row the
// cloud never had in the queue: it sends nothing, and is no data of the user's.
TEST(DemoActivation, TheDeleteOfANeverUploadedEventIsNoData) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  auto event = std::make_shared<CalendarEvent>();
  event->title = QStringLiteral("随手记下又删掉");
  event->categoryId = QStringLiteral("default_category_work");
  event->start = DateTime::local(2026, 3, 17, 9);
  event->end = DateTime::local(2026, 3, 17, 10);
  std::optional<QString> added, deleted;
  w.engine.get<EventManager>().addEvent(event, [&](const QString& e) { added = e; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  w.engine.get<EventManager>().deleteEvent(event->id, [&](const QString& e) { deleted = e; });
  ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
  w.settleEvents(0);
  // Queued: the event's delete, and the first upload of the built-in calendar it was put in.
  const QList<SyncQueueEntry*> deletes = w.engine.get<SyncQueueManager>().entriesOf(SyncEntityType::event, event->id);
  ASSERT_EQ(deletes.size(), 1) << "the delete stays queued";
  EXPECT_EQ(deletes.first()->operationType, SyncOperationType::remove);
  const ApiResult signedIn = w.signIn();
  EXPECT_TRUE(signedIn.success) << signedIn.message.value_or(QString()).toStdString();
  EXPECT_TRUE(w.users().isDemoSession);
}

// The seeded marker of a demo session that is no longer the stored one (its
// sign-out did not get to remove it) does not let the demo set replace the
// user's own data.
TEST(DemoActivation, AMarkerThatOutlivedItsSessionDoesNotSkipTheCheck) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  bool marked = false;
  w.engine.preferences().setBool(QString::fromLatin1(DemoDataService::seededMarkerKey), true,
                                 [&](bool) { marked = true; });
  ASSERT_TRUE(waitUntil([&] { return marked; }));
  ASSERT_FALSE(w.users().storedSessionIsDemo());
  auto event = std::make_shared<CalendarEvent>();
  event->title = QStringLiteral("我自己的日程");
  event->categoryId = QStringLiteral("default_category_work");
  event->start = DateTime::local(2026, 3, 17, 9);
  event->end = DateTime::local(2026, 3, 17, 10);
  std::optional<QString> added;
  w.engine.get<EventManager>().addEvent(event, [&](const QString& e) { added = e; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  w.settleEvents(1);
  drainEvents(300);
  const ApiResult refused = w.signIn();
  EXPECT_FALSE(refused.success);
  EXPECT_TRUE(refused.message.value_or(QString()).contains(QString::fromUtf8(DemoDataService::refusedText)));
  EXPECT_EQ(w.engine.get<EventManager>().eventCount(), 1);
}

// The demo account can be reached in a build without its settings: the
// environment variables of the same names stand in for them.
TEST(DemoActivation, TheDemoAccountsSettingsTakeTheirEnvironmentVariables) {
  {
    EnvironmentScope password("ORUVELIA_DEMO_ACCOUNT_PASSWORD", QStringLiteral("run-time-pass"));
    EnvironmentScope identifier("ORUVELIA_DEMO_ACCOUNT_IDENTIFIER", QStringLiteral("demo@run.invalid"));
    const UserManager::Config config = UserManager::Config::fromBuild();
    EXPECT_EQ(config.demoPassword, QStringLiteral("run-time-pass"));
    EXPECT_EQ(config.demoIdentifier, QStringLiteral("demo@run.invalid"));
  }
  // Without them the build's values hold.
  EnvironmentScope unset;
  unset.unset("ORUVELIA_DEMO_ACCOUNT_PASSWORD");
  unset.unset("ORUVELIA_DEMO_ACCOUNT_IDENTIFIER");
  const UserManager::Config built = UserManager::Config::fromBuild();
  EXPECT_NE(built.demoPassword, QStringLiteral("run-time-pass"));
  EXPECT_NE(built.demoIdentifier, QStringLiteral("demo@run.invalid"));
}

TEST(DemoActivation, StepFailingMidwayLeavesTheDefaults) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  // The record store's insert fails as a full disk would make it.
  ASSERT_TRUE(demoExec(w.path("records.db"),
                       "CREATE TRIGGER demo_full BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
  const ApiResult failed = w.signIn();
  EXPECT_FALSE(failed.success);
  EXPECT_TRUE(failed.message.value_or(QString()).startsWith(QStringLiteral("演示数据初始化失败: ")));
  EXPECT_FALSE(w.users().isDemoSession);
  w.expectDefaultsOnly();
  w.settleEvents(0);
}

TEST(DemoActivation, CourseTablesAreRepairedOnlyWhenMissing) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  ASSERT_TRUE(w.signIn().success);
  auto& demo = w.engine.get<DemoDataService>();
  auto& courses = w.engine.get<CourseManager>();
  const auto stamps = [&courses] {
    QStringList out;
    for (const TimetableEntity& t : courses.timetables()) out << t.uuid + QString::number(t.updatedAtMs);
    return out;
  };
  const QStringList before = stamps();
  w.clock->advanceMillis(60000);
  EXPECT_EQ(awaitTask(demo.ensureDemoCourseTables()), QString());
  EXPECT_EQ(stamps(), before) << "both terms with courses: nothing written";
  std::optional<QString> removed;
  courses.deleteEntity(QString::fromLatin1(DemoDataService::springTermId), [&](const QString& e) { removed = e; });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  ASSERT_EQ(courses.timetables().size(), 1);
  EXPECT_EQ(awaitTask(demo.ensureDemoCourseTables()), QString());
  EXPECT_EQ(courses.timetables().size(), 2);
  EXPECT_EQ(courses.coursesFor(QString::fromLatin1(DemoDataService::springTermId)).size(), 19);
  EXPECT_EQ(courses.selectedTimetable()->uuid, DemoDataService::autumnTermId);
}

TEST(DemoActivation, TheIdentityMatchesAnyCaseAndBlanksButThePasswordExactly) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  struct Case {
    const char* identifier;
    const char* password;
    bool identifierMatches, accepted;
  };
  for (const Case& c : {Case{"demo@oruvelia.invalid ", "Demo2026ab ", true, false},
                        Case{"demo@oruvelia.invalid", "demo2026AB", true, false},
                        Case{"other@oruvelia.invalid", kDemoWorldPassword, false, false},
                        Case{"  Demo@ORUVELIA.invalid\t", kDemoWorldPassword, true, true}}) {
    EXPECT_EQ(w.users().isDemoIdentifier(QString::fromUtf8(c.identifier)), c.identifierMatches) << c.identifier;
    const ApiResult result =
        awaitTask(w.users().loginWithDemoAccount(QString::fromUtf8(c.identifier), QString::fromUtf8(c.password)), 60000);
    EXPECT_EQ(result.success, c.accepted) << c.identifier << " / " << c.password;
    EXPECT_EQ(w.users().isDemoSession, c.accepted);
  }
}

TEST(DemoActivation, TheWipeLeavesShiftPlansNoteGroupsCycleDataAndSettings) {
  DemoWorld w(DateTime::local(2026, 3, 16, 9));
  auto& plans = w.engine.get<ArrangeManager>();
  ArrangeItem plan;
  plan.name = QStringLiteral("我的排班");
  plan.startYear = 2026, plan.startMonth = 3, plan.startDay = 1;
  plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
  std::optional<QString> created;
  plans.create(plan, [&](const ArrangeItem&, const QString& e) { created = e; }, false);
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
  ASSERT_EQ(*created, QString());
  auto& groups = w.engine.get<NoteGroupManager>();
  std::optional<QString> grouped;
  groups.init([&](const QString&) {
    groups.createGroup(QStringLiteral("我的分组"), 0xFF5C6BC0, [&](const QString&, const QString& e) { grouped = e; });
  });
  ASSERT_TRUE(waitUntil([&] { return grouped.has_value(); }));
  ASSERT_EQ(*grouped, QString());
  auto& cycle = w.engine.get<CycleManager>();
  std::optional<QString> dayStored;
  cycle.init([&] {
    cycle.saveDay(CycleDay{QDate(2026, 3, 10), 2}, [&](std::optional<CycleError> e) { dayStored = e ? e->message : QString(); });
  });
  ASSERT_TRUE(waitUntil([&] { return dayStored.has_value(); }));
  ASSERT_EQ(*dayStored, QString());
  // The group's upload went out: only unsent uploads keep the demo away.
  ASSERT_EQ(awaitTask(w.engine.get<SyncQueueManager>().clearQueue()), QString());
  w.engine.preferences().setString(QStringLiteral("demo_test_setting"), QStringLiteral("kept"));
  drainEvents(300);
  const QMap<QString, QString> before = demoDump(w.dir.path());
  ASSERT_TRUE(w.signIn().success);
  EXPECT_TRUE(awaitTask(w.users().logout(), 60000));
  w.expectDefaultsOnly();
  ASSERT_EQ(plans.getAll().size(), 1);
  EXPECT_EQ(plans.getAll()[0].name, "我的排班");
  EXPECT_EQ(w.engine.preferences().getString(QStringLiteral("demo_test_setting")), QStringLiteral("kept"));
  drainEvents(300);
  const QMap<QString, QString> after = demoDump(w.dir.path());
  // Every row of those stores is still there as it was (the demo account may add its own cycle options).
  for (const char* file : {"arranges.db", NoteGroupManager::fileName, CycleRepository::fileName}) {
    ASSERT_FALSE(before.value(QString::fromLatin1(file)).isEmpty()) << file;
    const QStringList kept = after.value(QString::fromLatin1(file)).split(QLatin1Char('\n'));
    for (const QString& row : before.value(QString::fromLatin1(file)).split(QLatin1Char('\n')))
      EXPECT_TRUE(kept.contains(row)) << file << ": " << row.toStdString();
  }
}
