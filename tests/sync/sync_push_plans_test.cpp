// The push of timetable entities, shift plans and the app's own calendars
// from the real stores over TLS to the emulator's sync service: the rows
// sent, the queue afterwards and what the stores hold.

#include "accounts/sync/category_sync_processor.h"
#include "sync/sync_queue_world.h"
#include "wiring/reminder_follower_install.h"

#include <QTest>

namespace {

using F = SyncServiceEmulator::Fault;
constexpr int kEventPushType = 1;
constexpr int kCategoryPushType = 4;
constexpr int kArrangePushType = 6;
constexpr int kCoursePushType = 12;

struct PlanPushWorld : SyncQueueWorld {
  PlanPushWorld() {
    installAppSyncProcessors(*engine);
    accounts().setAccounts(CalendarAccountManager::builtInAccounts());
    loadStores(courses(), plans());
    init();
  }
};

// A term without courses is not uploaded; a course of it is, with its
// reminder times, and the store keeps the server's id.
TEST(SyncPushPlans, TermsWaitForTheirCoursesAndCoursesCarryTheirReminders) {
  PlanPushWorld w;
  const TimetableEntity t = w.saveTerm(QStringLiteral("春季学期"), false);
  w.sync().addCourseSyncTask(t, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  EXPECT_TRUE(w.pushRequests(kCoursePushType).isEmpty());
  const CourseEntity c = w.saveCourse(t, QStringLiteral("高等数学"));
  w.sync().addCourseSyncTask(c, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kCoursePushType);
  ASSERT_EQ(sent.size(), 1);
  const Json& row = sent[0][0];
  EXPECT_EQ(row.value("client_id", std::string()), json::toStd(c.stableKey()));
  EXPECT_EQ(row.value("user_data", std::string()), json::toStd(c.stableKey()));
  EXPECT_EQ(row.value("data_type", 0), kCoursePushType);
  Json expected = Json::array();
  for (const qint64 ms : w.courses().reminderTimesForCourse(c)) expected.push_back(ms);
  EXPECT_EQ(row.at("reminders"), expected);
  const std::optional<CourseEntity> stored = w.courses().courseByUuid(c.uuid);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->remoteId.isEmpty());
  EXPECT_TRUE(stored->isSynced);
}

// The server's lesson reminders as the timetable reports them.
class CountingCourseReminders final : public CourseServerReminders {
 public:
  void addCourse(const CourseReminderWarmupItem&) override {}
  void markCoursesDone() override {}
  void cancelClientIds(const QStringList&, int, Done done) override { done({}); }
  void reportCoursesIncremental(const QList<CourseReminderWarmupItem>& snapshot, Done done) override {
    ++reports;
    last = snapshot;
    done({});
  }
  int reports = 0;
  QList<CourseReminderWarmupItem> last;
};

// After each timetable change the queue has sent, whatever the service
// answered, the server's lesson reminders are reported afresh: once for a
// burst of entries, half a second after the last.
TEST(SyncPushPlans, ASentCourseHasItsServerRemindersReportedAfresh) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    PlanPushWorld w;
    auto reminders = std::make_shared<CountingCourseReminders>();
    w.engine->get<CourseStorePorts>().serverReminders = reminders;
    installReminderFollower(*w.engine);
    const TimetableEntity t = w.saveTerm(QStringLiteral("春季学期"), false);
    const CourseEntity a = w.saveCourse(t, QStringLiteral("高等数学"));
    const CourseEntity b = w.saveCourse(t, QStringLiteral("线性代数"));
    // The saves' own reports are made first.
    QTest::qWait(2 * CourseManager::remoteRefreshDelayMs);
    const int before = reminders->reports;
    if (refused) {
      w.server.faultCode = -20;  // refused for its content: the entries stop
      w.server.pushFaults = {F::errorCode, F::errorCode};
    }
    w.sync().addCourseSyncTask(a, SyncOperationType::create);
    w.sync().addCourseSyncTask(b, SyncOperationType::create);
    ASSERT_TRUE(waitUntil([&] { return w.pushRequests(kCoursePushType).size() == 2 && !w.sync().loopRunning(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return reminders->reports > before; }, 5000));
    QTest::qWait(2 * CourseManager::remoteRefreshDelayMs);
    EXPECT_EQ(reminders->reports, before + 1);
    QStringList reported;
    for (const CourseReminderWarmupItem& item : reminders->last) reported << item.course.uuid;
    EXPECT_TRUE(reported.contains(a.uuid) && reported.contains(b.uuid)) << reported.join(u',').toStdString();
  }
}

// A course deleted while its creation is out: the reply's id is taken and
// the delete goes at once under it, so no server row stays behind.
TEST(SyncPushPlans, ACourseDeletedDuringItsCreationIsDeletedOnTheServer) {
  PlanPushWorld w;
  const TimetableEntity t = w.saveTerm(QStringLiteral("春季学期"), false);
  const CourseEntity c = w.saveCourse(t, QStringLiteral("高等数学"));
  w.server.pushFaults = {F::hold};
  w.sync().addCourseSyncTask(c, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  CourseEntity gone = c;
  gone.isDeleted = true;
  w.sync().addCourseSyncTask(gone, SyncOperationType::remove);
  w.server.release();
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kCoursePushType);
  ASSERT_GE(sent.size(), 2);
  EXPECT_EQ(sent[0][0].value("is_delete", -1), 0);
  EXPECT_EQ(sent[1][0].value("is_delete", -1), 1);
  const Json id = sent[1][0].value("id", Json());
  EXPECT_TRUE(id.is_number_integer() && id.get<qint64>() > 0) << "deleted under the id the creation got";
  const auto* row = w.server.rowOf(7, kCoursePushType, c.stableKey());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->isDelete, 1);
}

// A shift plan keeps the server id it was given, and its next change and its
// delete are sent under it.
TEST(SyncPushPlans, AShiftPlanKeepsItsServerId) {
  PlanPushWorld w;
  ArrangeItem plan;
  plan.name = QStringLiteral("三班倒");
  plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0)};
  plan.startYear = 2026, plan.startMonth = 5, plan.startDay = 1;
  plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
  std::optional<ArrangeItem> made;
  w.plans().create(plan, [&](ArrangeItem created, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    made = created;
  }, false);
  ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
  w.sync().addArrangeSyncTask(*made, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const std::optional<ArrangeItem> stored = w.plans().getById(made->id);
  ASSERT_TRUE(stored);
  EXPECT_GT(stored->syncId, 0);
  EXPECT_TRUE(stored->isSync);
  w.sync().addArrangeSyncTask(*stored, SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  w.sync().addArrangeSyncTask(*stored, SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kArrangePushType);
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0][0].value("id", -1), 0);
  EXPECT_EQ(sent[0][0].value("client_id", std::string()), std::to_string(made->id));
  EXPECT_EQ(sent[1][0].value("id", qint64(-1)), stored->syncId);
  EXPECT_EQ(sent[2][0].value("id", qint64(-1)), stored->syncId);
  EXPECT_EQ(sent[2][0].value("is_delete", -1), 1);
}

// The category record the server keeps: colour as a signed 32-bit value,
// type by account and kind, the order among its account's calendars.
TEST(SyncPushPlans, TableOfLegacyCategoryRecords) {
  PlanPushWorld w;
  struct Case {
    const char* name;
    CalendarCategory category;
    qint64 color;
    int type;
    int order;
  };
  CalendarCategory work = *w.accounts().getCategory(QStringLiteral("default_category_work"));
  CalendarCategory user(QStringLiteral("mine"), CalendarAccountManager::defaultAccountId, QStringLiteral("自己的"));
  user.color = 0x7F123456;
  CalendarCategory subscribed(QStringLiteral("sub"), CalendarAccountManager::subscriptionAccountId, QStringLiteral("订阅"));
  subscribed.color = 0xFF2196F3;
  subscribed.isEnabled = false;
  const Case cases[] = {
      {"built-in, listed second", work, qint32(0xFF4285F4), 0, 1},
      {"user calendar not listed", user, 0x7F123456, 1, 999999},
      {"subscription", subscribed, -14575885, 2, 999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json record = CategorySyncProcessor(*w.engine).legacyRecord(c.category);
    EXPECT_EQ(record.value("color", qint64(0)), c.color);
    EXPECT_EQ(record.value("type", -1), c.type);
    EXPECT_EQ(record.value("display_order", -1), c.order);
    EXPECT_EQ(record.at("ext_data").value("displayOrder", -1), c.order);
    EXPECT_EQ(record.value("disable", true), !c.category.isEnabled);
    EXPECT_EQ(record.value("password", std::string("x")), "");
    EXPECT_EQ(record.at("ext_data").value("accountId", std::string()), json::toStd(c.category.accountId));
  }
  EXPECT_EQ(CategorySyncProcessor::userData(user), QStringLiteral("default_account::mine"));
}

// Deleting a category with three deleted events: one request with the three
// event deletions, then the category's own.
TEST(SyncPushPlans, ACategoryDeleteSendsItsEventsFirst) {
  PlanPushWorld w;
  CalendarCategory gone(QStringLiteral("mine"), CalendarAccountManager::defaultAccountId, QStringLiteral("自己的"));
  gone.remoteId = QStringLiteral("31");
  w.sync().enqueueOrMerge(std::make_shared<CategorySyncEntry>(
      gone.id, SyncOperationType::remove, w.now(), QStringLiteral("31"), gone,
      QStringList{QStringLiteral("41"), QStringLiteral("42"), QString(), QStringLiteral("43")}));
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> events = w.pushRequests(kEventPushType);
  ASSERT_EQ(events.size(), 1);
  ASSERT_EQ(events[0].size(), 3);
  EXPECT_EQ(events[0][2].value("client_id", std::string()), "mine:43");
  EXPECT_EQ(events[0][2].value("id", -1), 43);
  const QList<QList<Json>> categories = w.pushRequests(kCategoryPushType);
  ASSERT_EQ(categories.size(), 1);
  EXPECT_EQ(categories[0][0].value("id", -1), 31);
  EXPECT_EQ(categories[0][0].value("is_delete", -1), 1);
  const auto& log = w.server.requestsTo(QStringLiteral("/1.0/sync/push"));
  EXPECT_EQ(log.first().queryValue(QStringLiteral("data_type")).toInt(), kEventPushType) << "the events go first";
}

// A calendar of the app's cloud gets the server's id in its store; the
// built-in course calendar that already has one is rebound to it before it
// is sent, so it is updated instead of made twice.
TEST(SyncPushPlans, CategoriesKeepTheirServerIdentity) {
  PlanPushWorld w;
  CalendarCategory mine(QStringLiteral("mine"), CalendarAccountManager::defaultAccountId, QStringLiteral("自己的"));
  bool added = false;
  ASSERT_TRUE(w.accounts().addCategory(mine.accountId, mine, [&](const QString&) { added = true; }));
  ASSERT_TRUE(waitUntil([&] { return added; }));
  CalendarCategory course = *w.accounts().getCategory(QStringLiteral("default_category_course"),
                                                       CalendarAccountManager::specialAccountId);
  CalendarCategory bound = course;
  bound.remoteId = QStringLiteral("88");
  bool updated = false;
  ASSERT_TRUE(w.accounts().updateCategory(bound, std::nullopt, [&](const QString&) { updated = true; }));
  ASSERT_TRUE(waitUntil([&] { return updated; }));
  w.sync().addCategorySyncTask(*w.accounts().getCategory(mine.id, mine.accountId), SyncOperationType::create);
  w.sync().enqueueOrMerge(std::make_shared<CategorySyncEntry>(course.id, SyncOperationType::create, w.now(),
                                                               std::nullopt, course));
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kCategoryPushType);
  ASSERT_EQ(sent.size(), 2);
  QMap<std::string, Json> byId;
  for (const QList<Json>& rows : sent) byId.insert(rows[0].value("client_id", std::string()), rows[0]);
  EXPECT_EQ(byId.value("default_category_course").value("id", -1), 88);
  EXPECT_EQ(byId.value("mine").value("id", -1), 0);
  EXPECT_EQ(byId.value("mine").value("user_data", std::string()), "default_account::mine");
  const auto stored = w.accounts().getCategory(mine.id, mine.accountId);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->remoteId.isEmpty());
  EXPECT_EQ(QString(w.accounts().getCategory(course.id, course.accountId)->remoteId), QStringLiteral("88"));
}

}  // namespace
