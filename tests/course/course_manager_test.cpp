#include "course/course_test_support.h"

#include "platform/store_changes.h"
#include "engine/preferences_store.h"

namespace {

const QStringList kWrites = {QStringLiteral("queue"), QStringLiteral("changed"), QStringLiteral("cancel-task"),
                             QStringLiteral("bind")};

std::optional<CourseExceptionEntity> onlyException(CourseManager& m, const QString& term = QStringLiteral("t1")) {
  const auto list = m.exceptionsFor(term);
  if (list.size() != 1) return std::nullopt;
  return list.first();
}

TEST(CourseManager, OverlappingInitsShareOneLoad) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.open();
  int answered = 0;
  w.manager().init([&](const QString&) { ++answered; });
  w.manager().init([&](const QString&) { ++answered; });
  ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
  EXPECT_EQ(w.manager().timetables().size(), 1);
  EXPECT_EQ(w.manager().revision(), 1);
}

TEST(CourseManager, SaveTimetableValidatesAndEndsWithTheLastTeachingWeek) {
  CourseWorld w;
  w.load();
  TimetableEntity t = sampleTerm("t1", QDate(2025, 9, 3), 18);  // a Wednesday
  t.name = "   ";
  auto [none, error] = w.wait<TimetableEntity>([&](auto d) { w.manager().saveTimetable(t, {}, d); });
  EXPECT_FALSE(none);
  EXPECT_EQ(error, QStringLiteral("请输入学期名称"));
  t.name = " 秋季 ";
  for (int bad : {-3, 10081}) {
    t.reminderMinutesBefore = bad;
    auto [v, e] = w.wait<TimetableEntity>([&](auto d) { w.manager().saveTimetable(t, {}, d); });
    EXPECT_EQ(e, QStringLiteral("无效的学期提醒设置"));
  }
  EXPECT_TRUE(w.stored().isEmpty());
  for (int ok : {-2, -1, 0, 10080}) {
    t.reminderMinutesBefore = ok;
    EXPECT_EQ(w.saveTerm(t).reminderMinutesBefore, ok);
  }
  // Week 18 ends on the Sunday of the eighteenth teaching week, not a week later.
  const TimetableEntity saved = w.manager().timetables().first();
  EXPECT_EQ(saved.termEnd, QDate(2026, 1, 4));
  EXPECT_EQ(saved.weekForDate(saved.termEnd), 18);
  EXPECT_EQ(saved.name, QStringLiteral("秋季"));
  EXPECT_EQ(sampleTerm("t2", QDate(2025, 9, 1), 18).lastTeachingDay(), QDate(2025, 9, 1).addDays(125));
}

// What each write asks of the store's neighbours, in order.
TEST(CourseManager, QueueAndNotificationOrderPerWrite) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  EXPECT_EQ(w.journalOf(kWrites), QStringList{"changed"});  // an empty term waits for its first course
  w.journal->lines.clear();
  w.saveCourse(sampleCourse("c1"));
  EXPECT_EQ(w.journalOf(kWrites), (QStringList{"queue create timetable:t1", "queue create course:c1", "changed"}));
  w.journal->lines.clear();
  w.saveCourse(sampleCourse("c2"));
  EXPECT_EQ(w.journalOf(kWrites), (QStringList{"queue create timetable:t1", "queue create course:c2", "changed"}));
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced("t1", "r-t1", {}, d); }), QString());
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced("c1", "r-c1", {}, d); }), QString());
  w.journal->lines.clear();
  CourseEntity c1 = *w.manager().courseByUuid("c1");
  c1.teacher = "张老师";
  w.saveCourse(c1);
  EXPECT_EQ(w.journalOf(kWrites), (QStringList{"queue update course:c1", "changed"}));
  // A term save queues the term and then each of its courses again.
  w.journal->lines.clear();
  TimetableEntity t = w.manager().timetables().first();
  t.name = "春季";
  w.saveTerm(t);
  EXPECT_EQ(w.journalOf(kWrites), (QStringList{"queue update timetable:t1", "queue update course:c1",
                                               "queue create course:c2", "changed"}));
  // An exception, then its course.
  w.journal->lines.clear();
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 8), QDate(2025, 9, 8), "t1").first();
  bool saved = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .action = CourseExceptionAction::cancel},
                               [&](bool ok, const QString&) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  const QString exceptionKey = QStringLiteral("exception:") + onlyException(w.manager())->uuid;
  EXPECT_EQ(w.journalOf(kWrites), (QStringList{"queue create " + exceptionKey,
                                               "queue update course:" + lesson.course.uuid, "changed"}));
  // Seeded courses are stored as synced and queue nothing.
  w.journal->lines.clear();
  auto [seeded, error] = w.wait<QList<CourseEntity>>(
      [&](auto d) { w.manager().saveCourses({sampleCourse("s1"), sampleCourse("s2")}, d); });
  ASSERT_TRUE(seeded);
  EXPECT_TRUE(seeded->at(0).isSynced);
  EXPECT_EQ(w.journalOf(kWrites), QStringList{"changed"});
}

// No success before the row is on disk: a failed write leaves memory as stored.
TEST(CourseManager, StoreFailureLeavesMemoryUnchanged) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("c1"));
  const qint64 revision = w.manager().revision();
  w.breakStore();
  w.journal->lines.clear();
  CourseEntity renamed = *w.manager().courseByUuid("c1");
  renamed.name = "改名";
  auto [none, error] = w.wait<CourseEntity>([&](auto d) { w.manager().saveCourse(renamed, d); });
  EXPECT_FALSE(none);
  EXPECT_TRUE(error.contains("disk full")) << error.toStdString();
  EXPECT_EQ(w.manager().courseByUuid("c1")->name, "c1");
  EXPECT_EQ(w.manager().revision(), revision);
  EXPECT_TRUE(w.journalOf(kWrites).isEmpty());
  TimetableEntity t = w.manager().timetables().first();
  t.name = "新名";
  auto [noTerm, termError] = w.wait<TimetableEntity>([&](auto d) { w.manager().saveTimetable(t, {}, d); });
  EXPECT_FALSE(termError.isEmpty());
  EXPECT_EQ(w.manager().timetables().first().name, "秋季学期");
}

TEST(CourseManager, WeekCountChangesResizeMasks) {
  const struct {
    int from, to;
    bool extend;
    const char* mask;
    const char* expected;
  } cases[] = {
      {20, 16, false, "11111111111111111111", "1111111111111111"},
      {16, 20, false, "1111111111111111", "11111111111111110000"},
      {16, 20, true, "1111111111111111", "11111111111111111111"},
      {16, 20, true, "0101010101010101", "01010101010101010101"},
      {16, 20, true, "1100000000000000", "11000000000000000000"},
      {7, 10, true, "1010000", "1010101010"},
  };
  for (const auto& k : cases) {
    CourseWorld w;
    w.load();
    w.saveTerm(sampleTerm("t1", QDate(2025, 9, 1), k.from));
    CourseEntity c = sampleCourse("c1", "t1", 1, k.from);
    c.meetings[0].weekMask = QString::fromLatin1(k.mask);
    w.saveCourse(c);
    TimetableEntity t = w.manager().timetables().first();
    t.totalWeeks = k.to;
    w.saveTerm(t, {.extendNewWeeksAsActive = k.extend});
    EXPECT_EQ(w.manager().courseByUuid("c1")->meetings[0].weekMask, QString::fromLatin1(k.expected)) << k.mask;
  }
}

TEST(CourseManager, SaveCourseNormalisesRulesAndColour) {
  CourseWorld w;
  w.load();
  TimetableEntity t = sampleTerm();
  t.periods = t.periods.mid(0, 8);
  w.saveTerm(t);
  CourseEntity c = sampleCourse("c1");
  c.colorArgb = "#a1b2c3";
  c.meetings[0] = CourseMeetingRule{"m", 9, 10, 12, "111", ""};
  const CourseEntity saved = w.saveCourse(c);
  EXPECT_EQ(saved.meetings[0].weekday, 7);
  EXPECT_EQ(saved.meetings[0].startPeriod, 8);
  EXPECT_EQ(saved.meetings[0].endPeriod, 8);
  EXPECT_EQ(saved.meetings[0].weekMask, "1110000000000000");
  EXPECT_EQ(saved.colorArgb, "FFA1B2C3");
}

TEST(CourseManager, AdjustingLessons) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("c1"));
  auto lessonOn = [&](QDate d) { return w.manager().occurrences(d, d, "t1").first(); };
  auto adjust = [&](CourseManager::Adjustment a) {
    bool finished = false, saved = false;
    w.manager().adjustOccurrence(a, [&](bool ok, const QString&) {
      saved = ok;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return saved;
  };
  // Twice on one lesson: one exception, keeping the first identity.
  ASSERT_TRUE(adjust({.occurrence = lessonOn(QDate(2025, 9, 8)), .targetLocation = "B1"}));
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced(onlyException(w.manager())->uuid, "r-x", {}, d); }), "");
  const QString first = onlyException(w.manager())->uuid;
  ASSERT_TRUE(adjust({.occurrence = lessonOn(QDate(2025, 9, 8)), .targetLocation = "B2"}));
  ASSERT_TRUE(onlyException(w.manager()));
  EXPECT_EQ(onlyException(w.manager())->uuid, first);
  EXPECT_EQ(onlyException(w.manager())->remoteId, "r-x");
  EXPECT_EQ(onlyException(w.manager())->targetLocation, "B2");

  // From week 5 on to Wednesday: the old rule keeps weeks 1–4, a new one 5–16.
  ASSERT_TRUE(adjust({.occurrence = lessonOn(QDate(2025, 9, 29)),
                      .scope = CourseAdjustmentScope::future,
                      .targetDate = QDate(2025, 10, 1)}));
  auto c = *w.manager().courseByUuid("c1");
  ASSERT_EQ(c.meetings.size(), 2);
  EXPECT_EQ(c.meetings[0].weekMask, "1111000000000000");
  EXPECT_EQ(c.meetings[1].weekMask, "0000111111111111");
  EXPECT_EQ(c.meetings[1].weekday, 3);

  // Unknown rule: nothing saved.
  auto ghost = lessonOn(QDate(2025, 9, 1));
  ghost.meeting.uuid = "gone";
  EXPECT_FALSE(adjust({.occurrence = ghost}));

  // The whole course, cancelled: disabled with its rules intact.
  ASSERT_TRUE(adjust({.occurrence = lessonOn(QDate(2025, 9, 1)),
                      .scope = CourseAdjustmentScope::wholeCourse,
                      .action = CourseExceptionAction::cancel}));
  c = *w.manager().courseByUuid("c1");
  EXPECT_FALSE(c.enabled);
  EXPECT_EQ(c.meetings.size(), 2);
}

// Cancelling "this and later" from week 1 would leave a rule without weeks,
// which no editor accepts: the rule goes, or the course is switched off.
TEST(CourseManager, FutureCancelFromTheFirstWeekLeavesNoEmptyRule) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("solo"));
  CourseEntity pair = sampleCourse("pair");
  pair.meetings << CourseMeetingRule{"pair-w", 3, 3, 4, QString(16, u'1'), {}};
  w.saveCourse(pair);
  auto cancelFrom = [&](const QString& course, QDate d) {
    for (const auto& o : w.manager().occurrences(d, d, "t1"))
      if (o.course.uuid == course) {
        bool finished = false;
        w.manager().adjustOccurrence(
            {.occurrence = o, .scope = CourseAdjustmentScope::future, .action = CourseExceptionAction::cancel},
            [&](bool, const QString&) { finished = true; });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
      }
  };
  cancelFrom("solo", QDate(2025, 9, 1));
  const auto solo = *w.manager().courseByUuid("solo");
  EXPECT_FALSE(solo.enabled);
  EXPECT_EQ(solo.meetings[0].weekMask, QString(16, u'1'));
  cancelFrom("pair", QDate(2025, 9, 1));
  const auto paired = *w.manager().courseByUuid("pair");
  EXPECT_TRUE(paired.enabled);
  ASSERT_EQ(paired.meetings.size(), 1);
  EXPECT_EQ(paired.meetings[0].uuid, "pair-w");
}

TEST(CourseManager, DeletingNeverUploadedAndUploadedRecords) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("c1"));
  w.saveCourse(sampleCourse("c2"));
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 1), QDate(2025, 9, 1), "t1").first();
  bool done = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .action = CourseExceptionAction::cancel},
                               [&](bool, const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced("c2", "r-c2", {}, d); }), "");

  // An uploaded course: soft-deleted with its exceptions, one delete task each, server reminders withdrawn.
  w.journal->lines.clear();
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("c2", d); }), "");
  EXPECT_EQ(w.journalOf({"queue"}), QStringList{"queue remove course:c2"});
  EXPECT_TRUE(waitUntil([&] { return !w.journalOf({"server-cancel"}).isEmpty(); }));
  EXPECT_EQ(w.journalOf({"server-cancel"}), QStringList{"server-cancel course:c2 12"});
  EXPECT_TRUE(courseSync(*w.manager().entityByUuid("c2")).isDeleted);
  EXPECT_FALSE(w.manager().courseByUuid("c2"));

  // A never-uploaded term with nothing in flight leaves memory and store silently.
  w.journal->lines.clear();
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("t1", d); }), "");
  EXPECT_TRUE(w.journalOf({"queue remove course:c1", "queue remove timetable"}).isEmpty());
  EXPECT_FALSE(w.manager().entityByUuid("t1"));
  EXPECT_FALSE(w.manager().entityByUuid("c1"));
  EXPECT_TRUE(w.manager().exceptionsFor("t1").isEmpty());
  // Only the soft-deleted course waits in the store for the server.
  const auto left = w.stored();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(courseEntityUuid(left[0]), "c2");

  // A task in flight turns a hard delete into a soft one.
  w.saveTerm(sampleTerm("t9"));
  w.sync->inFlight << "t9";
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("t9", d); }), "");
  EXPECT_TRUE(courseSync(*w.manager().entityByUuid("t9")).isDeleted);
}

TEST(CourseManager, SelectionRules) {
  CourseWorld w;
  w.load();
  EXPECT_FALSE(w.manager().selectedTimetable());
  EXPECT_FALSE(w.manager().currentTimetable());
  EXPECT_FALSE(w.manager().occurrenceByKey("x:y:2025-09-01"));
  w.saveTerm(sampleTerm("old", QDate(2025, 8, 25), 20));
  w.saveTerm(sampleTerm("new", QDate(2025, 8, 31), 20));
  w.saveTerm(sampleTerm("future", QDate(2026, 9, 1), 20));
  // Two terms hold today: the later start wins.
  EXPECT_EQ(w.manager().currentTimetable()->uuid, "new");
  w.clock->setMicros(DateTime::utc(2030, 1, 1).microsecondsSinceEpoch());
  EXPECT_EQ(w.manager().currentTimetable()->uuid, "future");
  // A term in a zone where it is already tomorrow.
  w.clock->setMicros(DateTime::utc(2026, 8, 31, 16, 30).microsecondsSinceEpoch());  // 00:30 on 9-1 in Shanghai
  EXPECT_EQ(w.manager().todayFor(w.manager().timetables().first()), QDate(2026, 9, 1));
  EXPECT_EQ(w.manager().currentTimetable()->uuid, "future");

  const qint64 revision = w.manager().revision();
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().selectTimetable(" old ", d); }), "");
  EXPECT_EQ(w.manager().selectedTimetable()->uuid, "old");
  EXPECT_EQ(w.engine->preferences().getString(CourseManager::selectedTimetableKey), "old");
  EXPECT_EQ(w.manager().revision(), revision + 1);
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().selectTimetable("old", d); }), "");
  EXPECT_EQ(w.manager().revision(), revision + 1);
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().selectTimetable("nobody", d); }), "");
  EXPECT_EQ(w.manager().selectedTimetable()->uuid, "old");
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("old", d); }), "");
  EXPECT_EQ(w.manager().selectedTimetable()->uuid, "future");
  EXPECT_EQ(w.engine->preferences().getString(CourseManager::selectedTimetableKey), "old");

  w.saveCourse(sampleCourse("a", "new", 1, 20, "apple"));
  w.saveCourse(sampleCourse("z", "new", 1, 20, "Zebra"));
  const auto courses = w.manager().coursesFor("new");
  ASSERT_EQ(courses.size(), 2);
  EXPECT_EQ(courses[0].name, "Zebra");
}

// Requests that pile up behind a running step each cancel, but only the newest reports.
TEST(CourseManager, ServerReminderChainCancelsEveryTimeAndReportsOnce) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("a"));
  w.saveCourse(sampleCourse("b"));
  w.saveCourse(sampleCourse("c"));
  ASSERT_TRUE(waitUntil([&] { return w.reminders->pending.isEmpty(); }));
  drainEvents(50);
  w.reminders->holdSteps = true;
  w.journal->lines.clear();
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced(id, QStringLiteral("r-") + id, {}, d); }), "");
    ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity(id, d); }), "");
  }
  for (int i = 0; i < 20 && w.journalOf({"server-"}).size() < 4; ++i) {
    w.reminders->release();
    drainEvents(20);
  }
  ASSERT_TRUE(waitUntil([&] {
    w.reminders->release();
    return w.journalOf({"server-cancel"}).size() == 3;
  }));
  drainEvents(100);
  w.reminders->release();
  drainEvents(100);
  const QStringList server = w.journalOf({"server-"});
  EXPECT_EQ(w.journalOf({"server-cancel"}),
            (QStringList{"server-cancel course:a 12", "server-cancel course:b 12", "server-cancel course:c 12"}));
  // The first step (a's policy refresh) was running; of the rest only the newest reports.
  EXPECT_LE(w.journalOf({"server-report"}).size(), 2) << server.join(" | ").toStdString();
  EXPECT_EQ(server.last(), "server-report a=0,b=0,c=0");
}

TEST(CourseManager, PulledRecordsAcknowledgementsAndLogout) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm("t1"));
  w.saveCourse(sampleCourse("c1"));
  // A pulled copy of a course with unsent local changes loses, and binds the identity.
  CourseEntity pulled = sampleCourse("c1");
  pulled.name = "服务器";
  pulled.remoteId = "r-c1";
  bool applied = true, finished = false;
  w.manager().upsertFromServer(pulled, [&](bool a, const QString&) {
    applied = a;
    finished = true;
  });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_FALSE(applied);
  EXPECT_EQ(w.manager().courseByUuid("c1")->name, "c1");
  EXPECT_EQ(w.manager().courseByUuid("c1")->remoteId, "r-c1");
  EXPECT_EQ(w.journalOf({"bind"}), QStringList{"bind c1 r-c1"});

  // A pulled enabled term switches the others off, without sync tasks.
  w.journal->lines.clear();
  TimetableEntity remote = sampleTerm("t2", QDate(2026, 2, 23));
  remote.remoteId = "r-t2";
  finished = false;
  w.manager().upsertFromServer(remote, [&](bool a, const QString&) {
    applied = a;
    finished = true;
  });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(applied);
  EXPECT_FALSE(std::get<TimetableEntity>(*w.manager().entityByUuid("t1")).enabled);
  EXPECT_TRUE(std::get<TimetableEntity>(*w.manager().entityByUuid("t2")).isSynced);
  EXPECT_TRUE(w.journalOf({"queue"}).isEmpty());

  // Upload eligibility.
  TimetableEntity blank = sampleTerm("blank");
  blank.name = "  ";
  EXPECT_FALSE(w.manager().canUploadEntity(blank));
  blank.isDeleted = true;
  EXPECT_TRUE(w.manager().canUploadEntity(blank));
  EXPECT_FALSE(w.manager().canUploadEntity(sampleTerm("t2")));  // no course yet

  // Acknowledged deletion leaves the device; a failed one stays with its error.
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("c1", d); }), "");
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced("c1", {}, "boom", d); }), "");
  EXPECT_EQ(courseSync(*w.manager().entityByUuid("c1")).syncError, "boom");
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().markSynced("c1", {}, {}, d); }), "");
  EXPECT_FALSE(w.manager().entityByUuid("c1"));

  // Logout keeps only never-uploaded work and what it hangs on, as local records.
  w.saveCourse(sampleCourse("local", "t2"));
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().purgeSyncedDataForLogout({}, d); }), "");
  QStringList left;
  for (const auto& e : w.stored()) left << courseEntityUuid(e);
  left.sort();
  // t1 never reached the server: it stays with the never-uploaded course's term.
  EXPECT_EQ(left, (QStringList{"local", "t1", "t2"}));
  EXPECT_TRUE(w.manager().entityByUuid("t2"));
  EXPECT_EQ(courseSync(*w.manager().entityByUuid("t2")).remoteId, QString());
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().removeByRemoteId("", d); }), "");
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().clearAll(d); }), "");
  EXPECT_TRUE(w.stored().isEmpty());
}

TEST(CourseManager, OnlyTheMainEngineWrites) {
  CourseWorld w;
  w.open(EngineKind::almanacPopup);
  w.load();
  auto [none, error] = w.wait<TimetableEntity>([&](auto d) { w.manager().saveTimetable(sampleTerm(), {}, d); });
  EXPECT_FALSE(none);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(w.stored().isEmpty());
}

// A write, a pull and a deletion are each told once, after the commit; the
// write answers only once the queue has taken its records, and a queue that
// refuses them does not undo what was stored.
TEST(CourseManager, EachChangeIsToldOnceAndTheAnswerWaitsForTheQueue) {
  CourseWorld w;
  w.load();
  w.saveTerm(sampleTerm());
  QList<StoreChange> told;
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    if (c.store == StoreKind::courses) told << c;
  });

  w.journal->lines.clear();
  w.sync->holdAnswers = true;
  bool answered = false;
  std::optional<CourseEntity> saved;
  w.manager().saveCourse(sampleCourse("c1"), [&](std::optional<CourseEntity> c, const QString&) {
    saved = c;
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return w.sync->held.size() == 1; }));
  drainEvents(50);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].sync);
  EXPECT_FALSE(answered);  // the term waits in the queue's answer
  EXPECT_TRUE(w.journalOf({"changed"}).isEmpty());
  w.sync->held.takeFirst()();  // the term taken; the course goes next
  ASSERT_EQ(w.sync->held.size(), 1);
  EXPECT_FALSE(answered);
  w.sync->held.takeFirst()();
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_TRUE(saved);
  w.sync->holdAnswers = false;

  w.sync->failQueue = "queue file unwritable";
  CourseEntity renamed = *w.manager().courseByUuid("c1");
  renamed.name = "改名";
  auto [kept, error] = w.wait<CourseEntity>([&](auto d) { w.manager().saveCourse(renamed, d); });
  EXPECT_EQ(error, QString());
  ASSERT_TRUE(kept);
  EXPECT_EQ(w.manager().courseByUuid("c1")->name, "改名");
  w.sync->failQueue.clear();
  ASSERT_EQ(told.size(), 2);

  CourseEntity pulled = sampleCourse("c9");
  pulled.remoteId = "r-c9";
  bool applied = false;
  w.manager().upsertFromServer(pulled, [&](bool a, const QString&) { applied = a; });
  ASSERT_TRUE(waitUntil([&] { return applied; }));
  ASSERT_EQ(told.size(), 3);
  EXPECT_TRUE(told[2].pulled);

  w.journal->lines.clear();
  ASSERT_EQ(w.waitDone([&](auto d) { w.manager().deleteEntity("c1", d); }), "");
  ASSERT_EQ(told.size(), 4);
  EXPECT_EQ(told[3].kind, StoreChange::Kind::removed);
  EXPECT_EQ(told[3].ids, QStringList{"c1"});
  EXPECT_EQ(w.journalOf({"changed"}).size(), 1);
  // Never uploaded and nothing in flight: gone from memory and file.
  EXPECT_FALSE(w.manager().entityByUuid("c1"));
  for (const auto& e : w.stored()) EXPECT_NE(courseEntityUuid(e), "c1");
}

}  // namespace
