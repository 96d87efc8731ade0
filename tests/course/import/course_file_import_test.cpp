// Importing a decoded timetable file into the real store: a new term under a
// free name, a merge into the shown term, and one transaction per import.

#include "course/import/course_file_import.h"

#include "course/course_test_support.h"

namespace {

// A file made from a stored term, as the export writes it and the import reads it.
CourseTableFileData fileOf(CourseWorld& w, const QString& term) {
  const auto t = *w.manager().liveTimetable(term);
  const auto d = CourseTableFileCodec::decodeCsv(CourseTableFileCodec::encodeCsv(
      t, w.manager().coursesFor(term), w.manager().exceptionsFor(term), {}, t.termStart, {1, 2, 3, 4, 5}, false));
  EXPECT_TRUE(d.ok()) << d.error.toStdString();
  return *d.data;
}

std::pair<std::optional<CourseFileImportOutcome>, QString> runImport(CourseWorld& w, const CourseTableFileData& data,
                                                                     CourseFileImportMode mode,
                                                                     const std::optional<TimetableEntity>& current) {
  bool finished = false;
  std::pair<std::optional<CourseFileImportOutcome>, QString> result;
  CourseFileImport::run(w.manager(), data, mode, current, [&](auto outcome, const QString& error) {
    result = {outcome, error};
    finished = true;
  });
  EXPECT_TRUE(waitUntil([&] { return finished; }));
  return result;
}

// One term with two courses and a cancelled lesson.
void seed(CourseWorld& w) {
  w.saveTerm(sampleTerm());
  w.saveCourse(sampleCourse("c1", "t1", 1, 16, QStringLiteral("高等数学")));
  w.saveCourse(sampleCourse("c2", "t1", 3, 16, QStringLiteral("大学英语")));
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 1), QDate(2025, 9, 1), "t1").first();
  bool done = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .action = CourseExceptionAction::cancel},
                               [&](bool, const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

}  // namespace

TEST(CourseFileImport, NewTermsTakeTheNextFreeName) {
  CourseWorld w;
  w.load();
  seed(w);
  const auto file = fileOf(w, "t1");
  const QStringList expected = {"秋季学期（导入）", "秋季学期（导入 2）", "秋季学期（导入 3）"};
  for (const QString& name : expected) {
    auto [outcome, error] = runImport(w, file, CourseFileImportMode::newTimetable, std::nullopt);
    ASSERT_TRUE(outcome) << error.toStdString();
    EXPECT_EQ(outcome->timetable.name, name);
    EXPECT_EQ(outcome->created, 2);
    EXPECT_EQ(outcome->updated, 0);
    EXPECT_EQ(outcome->exceptionsImported, 1);
    EXPECT_EQ(outcome->exceptionsSkipped, 0);
    // Own identities, the file's content.
    const auto courses = w.manager().coursesFor(outcome->timetable.uuid);
    ASSERT_EQ(courses.size(), 2);
    EXPECT_NE(courses[0].uuid, QStringLiteral("c1"));
    EXPECT_EQ(courses[1].name, QStringLiteral("高等数学"));
    const auto exceptions = w.manager().exceptionsFor(outcome->timetable.uuid);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions[0].meetingUuid, courses[1].meetings[0].uuid);
  }
  EXPECT_EQ(CourseFileImport::importedName(" 秋季学期 ", {sampleTerm()}), QStringLiteral("秋季学期（导入）"));
  EXPECT_EQ(CourseFileImport::importedName("Spring", {sampleTerm()}), QStringLiteral("Spring"));
}

TEST(CourseFileImport, MergingTheSameTermCreatesNothingTwice) {
  CourseWorld w;
  w.load();
  seed(w);
  auto file = fileOf(w, "t1");
  // The file's first course meets in week 17-20 too (a longer term): the extra weeks are cut.
  file.timetable.totalWeeks = 20;
  for (auto& c : file.courses)
    for (auto& m : c.meetings) m.weekMask = QString(16, u'0') + QStringLiteral("1111");
  // A second course of the same name and teacher: merged into the first.
  CourseEntity twin = file.courses[1];
  twin.uuid = QStringLiteral("C099");
  twin.meetings = {CourseMeetingRule{QStringLiteral("R099"), 5, 3, 3, QStringLiteral("11"), QStringLiteral("B1")}};
  file.courses << twin;

  const auto term = *w.manager().liveTimetable("t1");
  auto [outcome, error] = runImport(w, file, CourseFileImportMode::mergeCurrent, term);
  ASSERT_TRUE(outcome) << error.toStdString();
  EXPECT_EQ(outcome->created, 0);
  EXPECT_EQ(outcome->updated, 3);
  EXPECT_EQ(outcome->exceptionsImported, 0);
  EXPECT_EQ(outcome->exceptionsSkipped, 1);
  EXPECT_EQ(outcome->timetable.uuid, QStringLiteral("t1"));
  const auto courses = w.manager().coursesFor("t1");
  ASSERT_EQ(courses.size(), 2);
  const auto& math = courses[1];
  ASSERT_EQ(math.uuid, QStringLiteral("c1"));
  ASSERT_EQ(math.meetings.size(), 2);
  EXPECT_EQ(math.meetings[0].weekMask, QString(16, u'1'));  // union, fitted to 16 weeks
  EXPECT_EQ(math.meetings[1].weekday, 5);
  EXPECT_EQ(math.meetings[1].weekMask, QStringLiteral("11") + QString(14, u'0'));
  EXPECT_EQ(w.manager().exceptionsFor("t1").size(), 1);
  EXPECT_EQ(w.manager().timetables().size(), 1);
}

TEST(CourseFileImport, MergeNeedsATermWithEnoughPeriods) {
  CourseWorld w;
  w.load();
  seed(w);
  auto file = fileOf(w, "t1");
  file.courses[0].meetings[0].endPeriod = 12;
  TimetableEntity current = *w.manager().liveTimetable("t1");
  EXPECT_FALSE(CourseFileImport::canMerge(file, current));
  EXPECT_EQ(CourseFileImport::mergeUnavailableReason(file, current),
            QStringLiteral("文件中的课程使用了第 12 节，但“秋季学期”只有 10 个节次"));
  EXPECT_EQ(CourseFileImport::mergeUnavailableReason(file, std::nullopt), QStringLiteral("当前没有可合并的学期"));
  // A target deleted since the page opened.
  auto good = fileOf(w, "t1");
  ASSERT_EQ(w.waitDone([&](auto done) { w.manager().deleteEntity("t1", done); }), QString());
  auto [outcome, error] = runImport(w, good, CourseFileImportMode::mergeCurrent, current);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(error, QStringLiteral("当前没有可合并的学期"));
}

// Saved entity by entity, a failure left half a term and a retry made a
// "（导入）" duplicate; one transaction leaves nothing.
TEST(CourseFileImport, AFailedImportLeavesNothing) {
  CourseWorld w;
  w.load();
  seed(w);
  const auto file = fileOf(w, "t1");
  w.breakStore();
  auto [outcome, error] = runImport(w, file, CourseFileImportMode::newTimetable, std::nullopt);
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(w.manager().timetables().size(), 1);
  EXPECT_EQ(w.stored().size(), 4);  // term, two courses, one exception
}

// The newest import is the one enabled term, and a file of a term that was
// off leaves the enabled term as it is; the calendar shows the lessons of
// every term, switched on or off (it showed only the enabled term's).
TEST(CourseFileImport, AnImportedTermIsTheOneEnabledTerm) {
  CourseWorld w;
  w.load();
  seed(w);
  auto lessonsOfTheDay = [&] {
    const DateTime dayStart = DateTime::utc(2025, 9, 7, 16).toLocal();  // 2025-09-08 in Shanghai
    QStringList terms;
    for (const auto& lesson : w.manager().calendarOccurrences(dayStart, dayStart.addHours(24)))
      terms << lesson.course.timetableUuid;
    return terms;
  };
  auto enabledTerms = [&] {
    QStringList out;
    for (const auto& t : w.manager().timetables())
      if (t.enabled) out << t.uuid;
    return out;
  };
  ASSERT_EQ(lessonsOfTheDay(), QStringList{"t1"});
  const auto file = fileOf(w, "t1");
  QString newest;
  for (int i = 0; i < 3; ++i) {
    auto [outcome, error] = runImport(w, file, CourseFileImportMode::newTimetable, std::nullopt);
    ASSERT_TRUE(outcome) << error.toStdString();
    newest = outcome->timetable.uuid;
  }
  EXPECT_EQ(w.manager().timetables().size(), 4);
  EXPECT_EQ(enabledTerms(), QStringList{newest});
  QStringList every;
  for (const auto& t : w.manager().timetables()) every << t.uuid;
  const auto sorted = [](QStringList l) {
    l.sort();
    return l;
  };
  EXPECT_EQ(sorted(lessonsOfTheDay()), sorted(every));
  // The switched-off terms are stored so.
  int storedEnabled = 0;
  for (const auto& e : w.stored())
    if (const auto* t = std::get_if<TimetableEntity>(&e); t && t->enabled) ++storedEnabled;
  EXPECT_EQ(storedEnabled, 1);

  CourseTableFileData off = file;
  off.timetable.enabled = false;
  auto [outcome, error] = runImport(w, off, CourseFileImportMode::newTimetable, std::nullopt);
  ASSERT_TRUE(outcome) << error.toStdString();
  EXPECT_FALSE(outcome->timetable.enabled);
  EXPECT_EQ(enabledTerms(), QStringList{newest});
  EXPECT_EQ(lessonsOfTheDay().size(), 5);
  EXPECT_TRUE(lessonsOfTheDay().contains(outcome->timetable.uuid));
}
