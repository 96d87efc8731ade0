#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/freedesktop_notification_center.h"
#include "reminders/continuous_reminder.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/notifications/reminder_sources.h"
#include "reminders/reminder_preferences.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/notification_server.h"
#include "time/time_zone_helper.h"
#include "wiring/calendar_accounts_install.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

EventReminder minutesBefore(int minutes, bool continuous = false) {
  return EventReminder(ReminderTrigger::relative(Duration(minutes * 60'000'000LL), ReminderTriggerType::beforeStart),
                       ReminderAction::notification, std::nullopt, continuous);
}

class NotificationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
    desktop = std::make_unique<FakeDesktop>();
    ASSERT_TRUE(desktop->ok());
    server = desktop->server.get();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    installCalendarAccountPorts(*engine);
    auto c = desktop->center(QStringLiteral("app"), [this] { return clock->nowMillis(); });
    center = c.get();
    manager().setCenter(c);
    manager().routing.rootReady = [] { return true; };
    manager().routing.showEvent = [this](const std::shared_ptr<CalendarEvent>& e) { opened << e->id; };
  }
  void TearDown() override {
    engine.reset();
    desktop.reset();
  }

  NotificationManager& manager() { return engine->get<NotificationManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  void init() {
    bool done = false;
    manager().init([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  void rebuild() {
    bool done = false;
    manager().rebuildLocalNotifications([&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20'000));
  }
  void add(const QString& id, const QString& title, const DateTime& start, QList<EventReminder> reminders,
           std::optional<EventRecurrence> recurrence = std::nullopt) {
    CalendarEventFields f;
    f.id = id;
    f.title = title;
    f.start = start;
    f.end = start.addMinutes(30);
    f.location = QStringLiteral("3 楼会议室");
    f.recurrence = recurrence;
    f.reminders = std::move(reminders);
    bool done = false;
    events().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  QStringList pendingPayloads() const {
    QStringList out;
    for (const auto& n : center->pendingRequests()) out << n.payload;
    return out;
  }

  // Now: Monday 3 March 2025, 08:00 in Shanghai.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 3, 8).microsecondsSinceEpoch());
  QTemporaryDir dir;
  std::unique_ptr<FakeDesktop> desktop;
  FakeNotificationServer* server = nullptr;
  std::unique_ptr<Engine> engine;
  FreedesktopNotificationCenter* center = nullptr;
  QStringList opened;
};

TEST(NotificationIds, OneAtATimeHashOfTheTextsUnits) {
  EXPECT_EQ(NotificationManager::notificationIdHash(QStringLiteral("abc")), 756227931u);
  EXPECT_EQ(NotificationManager::reminderOwner(QStringLiteral("a__2025-03-10")), QStringLiteral("a"));
  EXPECT_EQ(NotificationManager::reminderOwner(QStringLiteral("a")), QStringLiteral("a"));
}

TEST_F(NotificationManagerTest, AReminderArrivesWithItsTextAtItsTime) {
  init();
  add(QStringLiteral("standup"), QStringLiteral("站会"), DateTime::local(2025, 3, 3, 9, 30), {minutesBefore(10)});
  rebuild();
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].payload, QStringLiteral("standup"));
  EXPECT_EQ(pending[0].fireAtMillis, DateTime::local(2025, 3, 3, 9, 20).millisecondsSinceEpoch());
  EXPECT_EQ(pending[0].id, QString::number(NotificationManager::notificationIdHash(
                               QStringLiteral("standup:") + QString::number(pending[0].fireAtMillis / 60'000))));

  clock->setMicros(DateTime::local(2025, 3, 3, 9, 20).microsecondsSinceEpoch());
  center->checkDue();
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  EXPECT_EQ(server->posted[0].summary, QStringLiteral("站会"));
  EXPECT_EQ(server->posted[0].body,
            QStringLiteral("时间: 03-03 09:20  ") + minutesBefore(10).trigger.describe(false) +
                QStringLiteral(" *\n地点: 3 楼会议室"));

  // A click on it opens the event.
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"standup"}; }));
}

TEST_F(NotificationManagerTest, ItemsWhoseIdsHashAlikeKeepTheirOwnNotifications) {
  init();
  // These two texts have the same 30-bit hash.
  const QString a = QStringLiteral("evt33558"), b = QStringLiteral("evt56610");
  ASSERT_EQ(NotificationManager::notificationIdHash(a + QStringLiteral(":29000000")),
            NotificationManager::notificationIdHash(b + QStringLiteral(":29000000")));
  clock->setMillis(29'000'000LL * 60'000 - 3'600'000);
  const DateTime fire = DateTime::fromMillis(29'000'000LL * 60'000);
  for (const QString& id : {a, b}) {
    bool done = false;
    manager().scheduleNotification({QString(), id, fire, id, false}, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 2);
  EXPECT_NE(pending[0].id, pending[1].id);
  EXPECT_EQ(pendingPayloads(), (QStringList{a, b}));
  // Scheduling one again keeps its own id.
  bool done = false;
  manager().scheduleNotification({QString(), b, fire, b, false}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(center->pendingRequests().size(), 2);
}

TEST_F(NotificationManagerTest, CancellingAMasterTakesItsOccurrencesAndAFewHundredGoInChunks) {
  init();
  for (const QString& id : {QStringLiteral("m__2025-03-04"), QStringLiteral("m__2025-03-05"), QStringLiteral("mx"),
                            QStringLiteral("other")}) {
    bool done = false;
    manager().scheduleNotification({QString(), id, DateTime::local(2025, 3, 4, 9), id, false}, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  ASSERT_EQ(center->pendingRequests().size(), 4);
  bool done = false;
  manager().cancelNotificationsForEvents({QStringLiteral("m"), QString()}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(pendingPayloads(), (QStringList{"mx", "other"}));

  // With the host's batch channel: 200 ids a call.
  MethodChannel host(QStringLiteral("tavuri/notification_batch"));
  MethodChannel::link(engine->channel(QStringLiteral("tavuri/notification_batch")), host);
  QList<int> sizes;
  host.setMethodCallHandler([&](const QString&, const Json& args, Reply reply) {
    sizes << int(args.at("ids").size());
    reply(CallResult::success());
  });
  QStringList many;
  for (int i = 0; i < 450; ++i) many << QStringLiteral("item%1").arg(i);
  done = false;
  manager().cancelNotificationsForEvents(many, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(sizes, (QList<int>{200, 200, 50}));
  done = false;
  manager().cancelNotificationsForEvents({}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(sizes.size(), 3);  // nothing to cancel: no call
}

TEST_F(NotificationManagerTest, ACalendarSwitchedOffLosesItsRemindersAndGetsThemBackWhenSwitchedOn) {
  auto& accounts = engine->get<CalendarAccountManager>();
  accounts.setAccounts({{QStringLiteral("default_account"), QStringLiteral("本地"),
                         {{QStringLiteral("default_category_work"), {}, QStringLiteral("工作")},
                          {QStringLiteral("default_category_family"), {}, QStringLiteral("家庭")}}}});
  init();
  auto addIn = [&](const QString& id, const QString& category, int hour) {
    CalendarEventFields f;
    f.id = id;
    f.title = id;
    f.categoryId = category;
    f.start = DateTime::local(2025, 3, 3, hour);
    f.end = f.start->addMinutes(30);
    f.reminders = {minutesBefore(10)};
    bool done = false;
    events().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  };
  addIn(QStringLiteral("review"), QStringLiteral("default_category_work"), 10);
  addIn(QStringLiteral("retro"), QStringLiteral("default_category_work"), 15);
  addIn(QStringLiteral("dinner"), QStringLiteral("default_category_family"), 19);
  rebuild();
  ASSERT_EQ(pendingPayloads(), (QStringList{"review", "retro", "dinner"}));

  // Off: the calendar's events are cancelled, the others stay.
  ASSERT_TRUE(accounts.setCategoryEnabled(QStringLiteral("default_category_work"), false));
  ASSERT_TRUE(waitUntil([&] { return pendingPayloads() == QStringList{"dinner"}; }));
  // A rebuild keeps them out as well.
  rebuild();
  EXPECT_EQ(pendingPayloads(), QStringList{"dinner"});

  // On again: scheduled anew.
  ASSERT_TRUE(accounts.setCategoryEnabled(QStringLiteral("default_category_work"), true));
  ASSERT_TRUE(waitUntil([&] { return pendingPayloads().size() == 3; }));
  QStringList sorted = pendingPayloads();
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"dinner", "retro", "review"}));
  // A change that switches nothing leaves everything as it is.
  accounts.setAccounts(accounts.accounts());
  drainEvents(100);
  EXPECT_EQ(center->pendingRequests().size(), 3);
}

// An event without reminders of its own reminds with its calendar's default
// reminders where the calendar's service keeps such defaults (Google), as the
// app's own scheduler plans it; its own list, an empty list chosen in the app,
// and a calendar of any other kind keep to the event's list.
TEST_F(NotificationManagerTest, AnEventWithoutRemindersOfItsOwnRemindsWithItsGoogleCalendarsDefaults) {
  const QList<CalendarAccountType> kinds{CalendarAccountType::google,       CalendarAccountType::caldav,
                                         CalendarAccountType::exchange,     CalendarAccountType::outlook,
                                         CalendarAccountType::subscription, CalendarAccountType::system,
                                         CalendarAccountType::local};
  const auto calendarOf = [](CalendarAccountType kind) -> QString {
    return calendarAccountTypeName(kind) + QStringLiteral("_cal");
  };
  SharedList<CalendarAccount> list;
  for (const CalendarAccountType kind : kinds) {
    const QString name = calendarAccountTypeName(kind);
    CalendarCategory calendar(calendarOf(kind), name + QStringLiteral("_account"), name);
    calendar.googleDefaultReminders = QList<EventReminder>{minutesBefore(30)};
    list << CalendarAccount{.id = name + QStringLiteral("_account"), .displayName = name, .calendars = {calendar}, .type = kind};
  }
  auto& accounts = engine->get<CalendarAccountManager>();
  accounts.setAccounts(list);
  init();

  struct Case {
    QString id;
    CalendarAccountType kind;
    std::optional<QList<EventReminder>> own;
    bool localOverride;
    std::optional<int> minutesBefore;  // none: no notification
  };
  QList<Case> cases{
      {QStringLiteral("google_plain"), CalendarAccountType::google, std::nullopt, false, 30},
      {QStringLiteral("google_own"), CalendarAccountType::google, QList<EventReminder>{minutesBefore(10)}, false, 10},
      {QStringLiteral("google_chosen_none"), CalendarAccountType::google, QList<EventReminder>{}, true, std::nullopt},
      {QStringLiteral("google_override_unset"), CalendarAccountType::google, std::nullopt, true, std::nullopt},
  };
  for (const CalendarAccountType kind : kinds.mid(1))
    cases << Case{calendarAccountTypeName(kind) + QStringLiteral("_plain"), kind, std::nullopt, false, std::nullopt};
  const DateTime start = DateTime::local(2025, 3, 3, 11);
  for (const Case& c : cases) {
    CalendarEventFields f;
    f.id = c.id;
    f.title = c.id;
    f.categoryId = calendarOf(c.kind);
    f.start = start;
    f.end = start.addMinutes(30);
    f.reminders = c.own;
    f.hasLocalReminderOverride = c.localOverride;
    bool done = false;
    events().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  const auto firesAt = [this] {
    QHash<QString, qint64> out;
    for (const LocalNotification& n : center->pendingRequests()) out.insert(n.payload, n.fireAtMillis);
    return out;
  };
  const auto expectTable = [&](int defaultMinutes) {
    const QHash<QString, qint64> pending = firesAt();
    for (const Case& c : cases) {
      std::optional<int> minutes = c.minutesBefore;
      if (minutes == 30) minutes = defaultMinutes;
      if (minutes)
        EXPECT_EQ(pending.value(c.id), start.addMinutes(-*minutes).millisecondsSinceEpoch()) << c.id.toStdString();
      else
        EXPECT_FALSE(pending.contains(c.id)) << c.id.toStdString();
    }
  };
  rebuild();
  expectTable(30);

  // New defaults of the calendar: its events that use them remind by them.
  CalendarCategory google = *accounts.getCategory(calendarOf(CalendarAccountType::google));
  google.googleDefaultReminders = QList<EventReminder>{minutesBefore(5)};
  bool stored = false;
  ASSERT_TRUE(accounts.updateCategory(google, std::nullopt, [&](const QString&) { stored = true; }));
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  rebuild();
  expectTable(5);
}

// A timetable of the tests: lessons as given, courses remind while listed in `reminding`.
struct FakeCourses final : CourseReminderSource {
  Timetable timetable{QStringLiteral("t1"), std::nullopt, 15};
  bool on = true;
  QList<Lesson> lessons;
  QStringList reminding{QStringLiteral("c1")};
  std::optional<Timetable> reminderTimetable() const override {
    return on ? std::optional<Timetable>(timetable) : std::nullopt;
  }
  QDate todayFor(const Timetable&, const DateTime& now) const override {
    const DateTime local = now.toLocal();
    return QDate(local.year(), local.month(), local.day());
  }
  QList<Lesson> occurrences(const QDate& from, const QDate& to, const QString&) const override {
    QList<Lesson> out;
    for (const Lesson& l : lessons)
      if (l.date >= from && l.date <= to) out << l;
    return out;
  }
  bool shouldScheduleRemindersForCourse(const QString& courseId) const override { return reminding.contains(courseId); }
};

CourseReminderSource::Lesson lessonOn(const QDate& day, int hour, int minute = 0, QString rule = QStringLiteral("r1")) {
  CourseReminderSource::Lesson l;
  l.courseId = QStringLiteral("c1");
  l.ruleId = std::move(rule);
  l.date = day;
  l.start = DateTime::local(day.year(), day.month(), day.day(), hour, minute).toUtc();
  l.location = QStringLiteral("教学楼 A301");
  l.teacher = QStringLiteral("王老师");
  l.courseName = QStringLiteral("高等数学");
  l.courseReminderMinutes = {5, 30};
  return l;
}

TEST_F(NotificationManagerTest, LessonRemindersKeepToTheWindowTheTermAndTheExceptions) {
  auto courses = std::make_shared<FakeCourses>();
  engine->get<ReminderSources>().add(lessonReminderSource(courses));
  const QDate today(2025, 3, 3);
  auto dropped = lessonOn(today, 14);
  dropped.keepReminders = false;
  auto untimed = lessonOn(today, 16);
  untimed.hasTime = false;
  auto quiet = lessonOn(today, 11, 0, QStringLiteral("r2"));
  quiet.location = QStringLiteral("  ");
  quiet.teacher.clear();
  courses->lessons = {lessonOn(today, 10), lessonOn(today, 8, 5), dropped, untimed, quiet,
                      lessonOn(today.addDays(90), 9), lessonOn(today.addDays(91), 9)};
  const DateTime now = DateTime::now(*clock);
  auto ids = [&] {
    QStringList out;
    for (const auto& r : manager().plannedReminders(now))
      out << r.ownerId + u'@' + r.fireTime.toLocal().toIso8601().mid(5, 11);
    return out;
  };
  // 15 minutes before each: the lesson at 08:05 fires in the past, the one 91 days away is too far.
  EXPECT_EQ(ids(), (QStringList{"course_occurrence:c1:r1:2025-03-03@03-03T09:45", "course_occurrence:c1:r2:2025-03-03@03-03T10:45",
                                "course_occurrence:c1:r1:2025-06-01@06-01T08:45"}));
  const auto first = manager().plannedReminders(now).first();
  EXPECT_EQ(first.title, QStringLiteral("高等数学"));
  EXPECT_EQ(first.body, QStringLiteral("教学楼 A301 · 王老师"));
  EXPECT_EQ(manager().plannedReminders(now).at(1).body, QString());
  // A negative setting other than -1: each course's own minutes.
  courses->timetable.reminderMinutes = -2;
  courses->timetable.termEnd = today.addDays(10);  // and the term ends first
  EXPECT_EQ(ids(), (QStringList{"course_occurrence:c1:r1:2025-03-03@03-03T09:55", "course_occurrence:c1:r1:2025-03-03@03-03T09:30",
                                "course_occurrence:c1:r2:2025-03-03@03-03T10:55", "course_occurrence:c1:r2:2025-03-03@03-03T10:30"}));
  courses->timetable.reminderMinutes = -1;
  EXPECT_TRUE(ids().isEmpty());
}

TEST_F(NotificationManagerTest, ARebuildSchedulesLessonsUntilTheirCourseStopsReminding) {
  auto courses = std::make_shared<FakeCourses>();
  engine->get<ReminderSources>().add(lessonReminderSource(courses));
  courses->lessons = {lessonOn(QDate(2025, 3, 3), 10), lessonOn(QDate(2025, 3, 4), 10)};
  init();
  rebuild();
  ASSERT_EQ(pendingPayloads(), (QStringList{"course_occurrence:c1:r1:2025-03-03", "course_occurrence:c1:r1:2025-03-04"}));
  // The course no longer reminds: its lessons go, and the rebuild after it schedules none.
  courses->reminding.clear();
  QSignalSpy rebuilt(&manager(), &NotificationManager::rebuildFinished);
  bool done = false;
  manager().refreshCourseNotifications({QStringLiteral("course:c1")}, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(pendingPayloads().isEmpty());
  ASSERT_TRUE(rebuilt.wait(5000));
  EXPECT_TRUE(pendingPayloads().isEmpty());
}

TEST_F(NotificationManagerTest, APendingCycleReminderSurvivesARebuild) {
  struct FakeCycle final : CycleReminderSource {
    int refreshes = 0;
    std::optional<QString> localReminderEventId() const override { return QStringLiteral("cycle_private_reminder__2025-03-10"); }
    void refreshReminder(std::function<void()> done) override {
      ++refreshes;
      done();
    }
  };
  auto cycle = std::make_shared<FakeCycle>();
  engine->get<ReminderSources>().add(cycleReminderSource(cycle));
  init();
  for (const QString& id : {QStringLiteral("cycle_private_reminder__2025-03-10"), QStringLiteral("gone")}) {
    bool done = false;
    manager().scheduleNotification({QStringLiteral("有一项个人记录值得留意，打开Oruvelia查看。"), id,
                                    DateTime::local(2025, 3, 10, 9).toUtc(), QStringLiteral("个人日历提醒"), false},
                                   [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  rebuild();
  EXPECT_EQ(pendingPayloads(), QStringList{"cycle_private_reminder__2025-03-10"});
  EXPECT_EQ(cycle->refreshes, 1);
}

TEST_F(NotificationManagerTest, ACloudTaskIdFindsOnlyAnEventOfACalendarThatSyncsWithTheCloud) {
  engine->get<CalendarAccountManager>().setAccounts(
      {{QStringLiteral("caldav_1"), QStringLiteral("CalDAV"), {{QStringLiteral("team"), {}, QStringLiteral("团队")}}},
       {QStringLiteral("default_account"), QStringLiteral("本地"),
        {{QStringLiteral("default_category_work"), {}, QStringLiteral("工作")}}}});
  for (const auto& [id, category] : {std::pair{"on_caldav", "team"}, std::pair{"in_cloud", "default_category_work"}}) {
    CalendarEventFields f;
    f.id = QString::fromLatin1(id);
    f.title = f.id;
    f.categoryId = QString::fromLatin1(category);
    f.remoteId = QStringLiteral("42");
    f.start = DateTime::local(2025, 3, 4, 9);
    bool done = false;
    events().addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  const struct {
    const char* owner;
    const char* local;
  } cases[] = {{"source:1:42", "in_cloud"},
               {"source:1:042", "source:1:042"},  // a leading zero is no cloud task id
               {"source:1:43", "source:1:43"},
               {"source:3:42", "source:3:42"},
               {"in_cloud", "in_cloud"}};
  for (const auto& c : cases)
    EXPECT_EQ(manager().localClientIdForCloudTask(QString::fromLatin1(c.owner)), QString::fromLatin1(c.local)) << c.owner;
}

TEST_F(NotificationManagerTest, ARebuildWithNotificationsOffClearsAndSchedulesNothing) {
  init();
  add(QStringLiteral("a"), QStringLiteral("A"), DateTime::local(2025, 3, 3, 10), {minutesBefore(5)});
  rebuild();
  ASSERT_EQ(center->pendingRequests().size(), 1);
  engine->get<SettingsManager>().setEnableAppNotifications(false);
  rebuild();
  EXPECT_TRUE(center->pendingRequests().isEmpty());
}

TEST_F(NotificationManagerTest, ALongRunningAppKeepsRemindingDayAfterDay) {
  init();
  add(QStringLiteral("daily"), QStringLiteral("吃药"), DateTime::local(2025, 3, 3, 21),
      {minutesBefore(0)}, EventRecurrence(FrequencyType::daily));
  rebuild();
  const int firstRound = int(center->pendingRequests().size());
  ASSERT_GT(firstRound, 5);
  const qint64 lastFire = center->pendingRequests().last().fireAtMillis;

  // Twelve days later the first round has run out; the next day check rebuilds.
  clock->setMicros(DateTime::local(2025, 3, 15, 8).microsecondsSinceEpoch());
  center->checkDue();
  QSignalSpy rebuilt(&manager(), &NotificationManager::rebuildFinished);
  manager().checkDay();
  ASSERT_TRUE(rebuilt.wait(10'000));
  const auto pending = center->pendingRequests();
  ASSERT_GT(pending.size(), 5);
  EXPECT_GT(pending.last().fireAtMillis, lastFire);
  EXPECT_EQ(pending.first().fireAtMillis, DateTime::local(2025, 3, 15, 21).millisecondsSinceEpoch());
}

TEST_F(NotificationManagerTest, ANewDeviceZoneReschedules) {
  init();
  QSignalSpy rebuilt(&manager(), &NotificationManager::rebuildFinished);
  Q_EMIT engine->get<TimeZoneHelper>().localZoneChanged();
  EXPECT_TRUE(rebuilt.wait(5000));
}

TEST_F(NotificationManagerTest, WithoutTheHostAContinuousReminderIsANotificationThatOpensAndSnoozes) {
  auto& prefs = engine->get<ReminderPreferences>();
  prefs.continuous = true;
  bool saved = false;
  prefs.load([&] { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  prefs.continuous = true;
  init();
  add(QStringLiteral("alarm"), QStringLiteral("起床"), DateTime::local(2025, 3, 3, 8, 30), {minutesBefore(0, true)});
  rebuild();
  const auto pending = center->pendingRequests();
  ASSERT_EQ(pending.size(), 1);
  const auto reminder = ContinuousReminder::parse(pending[0].payload);
  ASSERT_TRUE(reminder);  // the fallback notification carries the reminder
  EXPECT_EQ(reminder->eventId, QStringLiteral("alarm"));

  clock->setMicros(DateTime::local(2025, 3, 3, 8, 30).microsecondsSinceEpoch());
  center->checkDue();
  ASSERT_TRUE(waitUntil([&] { return server->posted.size() == 1; }));
  waitUntil([&] { return false; }, 100);
  server->invokeAction(server->posted[0].id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"alarm"}; }));

  // Its snooze (as another desktop would offer it) comes back 5 minutes later.
  NotificationResponse snooze{pending[0].id, NotificationCenter::snoozeActionId, pending[0].payload, {}};
  bool done = false;
  ASSERT_TRUE(manager().handleContinuousResponse(snooze, [&] { done = true; }));
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto again = center->pendingRequests();
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].fireAtMillis, clock->nowMillis() + 300'000);
  EXPECT_EQ(ContinuousReminder::ownerPayload(again[0].payload), QStringLiteral("alarm"));
}

// A host that cannot take the configuration ends the rebuild before anything
// is cancelled: the reminders in place stay, and the caller hears why.
TEST_F(NotificationManagerTest, ARebuildWhoseConfigurationTheHostRefusesEndsAndSaysWhy) {
  init();
  add(QStringLiteral("a"), QStringLiteral("A"), DateTime::local(2025, 3, 3, 10), {minutesBefore(5)});
  rebuild();
  ASSERT_EQ(center->pendingRequests().size(), 1);
  MethodChannel host(QStringLiteral("tavuri/reminder"));
  MethodChannel::link(engine->channel(QStringLiteral("tavuri/reminder")), host);
  QStringList calls;
  host.setMethodCallHandler([&](const QString& method, const Json&, Reply reply) {
    calls << method;
    if (method == QLatin1String("configure")) return reply(CallResult::failure(QStringLiteral("reminder_error"), QStringLiteral("磁盘已满")));
    reply(CallResult::success());
  });
  std::optional<QString> error;
  manager().rebuildLocalNotifications([&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QStringLiteral("磁盘已满"));
  EXPECT_FALSE(calls.contains(QStringLiteral("clear")));
  EXPECT_EQ(center->pendingRequests().size(), 1);
  EXPECT_FALSE(manager().rebuildRunning());
  // Once the host takes it again, a rebuild runs through and answers no error.
  host.setMethodCallHandler([](const QString&, const Json&, Reply reply) { reply(CallResult::success()); });
  error.reset();
  manager().rebuildLocalNotifications([&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20'000));
  EXPECT_TRUE(error->isEmpty());
  EXPECT_EQ(pendingPayloads(), QStringList{"a"});
}

// What the host kept from a click is routed once at start-up, and a click the
// host passes on opens its item at once; an alarm-style reminder's opens
// nothing, since its overlay is what the click is for.
struct HostWithAStoredOpen {
  MethodChannel channel{QStringLiteral("tavuri/reminder")};
  std::optional<QString> kept;
  HostWithAStoredOpen(Engine& engine, const QString& stored) : kept(stored) {
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), channel);
    channel.setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
      if (method == QLatin1String("takePendingOpen")) {
        const Json answer = kept ? Json(*kept) : Json(nullptr);
        kept.reset();
        return reply(CallResult::success(answer));
      }
      reply(CallResult::success());
    });
  }
  void open(const Json& payload) {
    bool answered = false;
    channel.invokeMethod(QStringLiteral("open"), payload, [&](const CallResult&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
  }
};

QString standupAlarmPayload() {
  return ContinuousReminder::encodePayload(Json{{"eventId", "standup"},
                                                {"title", "站会"},
                                                {"body", ""},
                                                {"time", DateTime::local(2025, 3, 3, 9).millisecondsSinceEpoch()}});
}

TEST_F(NotificationManagerTest, AnAlarmsStoredOrPassedOnOpenRoutesNothing) {
  add(QStringLiteral("standup"), QStringLiteral("站会"), DateTime::local(2025, 3, 3, 9, 30), {minutesBefore(10)});
  const QString alarm = standupAlarmPayload();
  ASSERT_TRUE(ContinuousReminder::parse(alarm));
  HostWithAStoredOpen host(*engine, alarm);
  init();
  waitUntil([&] { return false; }, 200);
  EXPECT_FALSE(host.kept);  // taken
  EXPECT_TRUE(opened.isEmpty()) << "an alarm's stored open was routed";
  host.open(Json(alarm));
  waitUntil([&] { return false; }, 100);
  EXPECT_TRUE(opened.isEmpty()) << "an alarm's passed-on open was routed";
  host.open(Json("standup"));
  EXPECT_TRUE(waitUntil([&] { return opened == QStringList{"standup"}; }));
}

TEST_F(NotificationManagerTest, AStoredOpenOfAnItemIsRoutedOnceAtStartUp) {
  add(QStringLiteral("standup"), QStringLiteral("站会"), DateTime::local(2025, 3, 3, 9, 30), {minutesBefore(10)});
  HostWithAStoredOpen host(*engine, QStringLiteral("standup"));
  init();
  ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"standup"}; }));
  waitUntil([&] { return false; }, 100);
  EXPECT_EQ(opened, QStringList{"standup"});
}

}  // namespace
