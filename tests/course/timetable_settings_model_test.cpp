// The term settings without the screen: new terms, reminder choices, the period
// list's arithmetic and renumbering, and the zone list.

#include "course/course_test_support.h"
#include "course/timetable_settings_model.h"
#include "time/time_zone_catalog.h"

namespace {

QStringList times(const CoursePeriodDraft& d) {
  QStringList out;
  for (const auto& p : d.periods()) out << QStringLiteral("%1 %2-%3").arg(p.index).arg(p.start, p.end);
  return out;
}

CoursePeriodDraft draftOf(const QList<std::pair<const char*, const char*>>& list) {
  QList<CoursePeriod> periods;
  for (const auto& [s, e] : list)
    periods << CoursePeriod{int(periods.size()) + 1, QStringLiteral("第%1节").arg(periods.size() + 1),
                            QString::fromLatin1(s), QString::fromLatin1(e)};
  return CoursePeriodDraft(periods);
}

TEST(TimetableSettingsModel, NewTermsEndWhereASaveEndsThem) {
  struct Case {
    QDate today;
    QDate start, end;
  } cases[] = {{QDate(2026, 7, 1), QDate(2026, 9, 1), QDate(2027, 1, 17)},
               // 1 March 2026 is a Sunday: week 1 began on Monday 23 February.
               {QDate(2026, 6, 30), QDate(2026, 3, 1), QDate(2026, 7, 12)},
               {QDate(2026, 12, 31), QDate(2026, 9, 1), QDate(2027, 1, 17)}};
  for (const auto& c : cases) {
    const auto t = courseNewTimetable(c.today, QStringLiteral("Asia/Shanghai"), QStringLiteral("u"));
    EXPECT_EQ(t.termStart, c.start);
    EXPECT_EQ(t.termEnd, c.end) << c.today.toString().toStdString();
    EXPECT_EQ(t.termEnd, t.lastTeachingDay());
    EXPECT_EQ(t.totalWeeks, 20);
    EXPECT_EQ(t.periods, standardCoursePeriods());
    EXPECT_TRUE(t.name.isEmpty());
  }
  EXPECT_EQ(courseReminderOptions(20), (QList<int>{-2, -1, 0, 5, 10, 15, 30, 60, 20}));
  EXPECT_EQ(courseReminderOptions(15).size(), 8);
  EXPECT_EQ(courseReminderButtonText(20), QStringLiteral("提前 20 分钟"));
  EXPECT_EQ(courseReminderButtonText(-2), QStringLiteral("按课程设置"));
  EXPECT_EQ(courseReminderExplanation(-1), QStringLiteral("本学期不提醒，课程原设置保留。"));
}

TEST(TimetableSettingsModel, BreakHintsOfTheStandardDay) {
  const auto& p = standardCoursePeriods();
  QStringList hints;
  for (int i = 0; i + 1 < p.size(); ++i) hints << courseBreakText(p[i].end, p[i + 1].start);
  EXPECT_EQ(hints, (QStringList{"课间 5 分钟", "课间 25 分钟", "课间 5 分钟", "间隔 2 小时 25 分钟", "课间 5 分钟",
                                "课间 25 分钟", "课间 5 分钟", "间隔 1 小时 25 分钟", "课间 5 分钟"}));
  EXPECT_EQ(courseBreakText("10:00", "09:00"), QString());
  EXPECT_EQ(courseBreakText("", "09:00"), QString());
  EXPECT_EQ(courseBreakText("10:00", "12:00"), QStringLiteral("间隔 2 小时"));
}

TEST(TimetableSettingsModel, AddingPeriods) {
  CoursePeriodDraft d(standardCoursePeriods());
  EXPECT_EQ(d.add(), QString());
  EXPECT_EQ(d.periods().last(), (CoursePeriod{11, "第11节", "20:35", "21:20"}));
  auto late = draftOf({{"23:00", "23:40"}});
  EXPECT_EQ(late.add(), QString());
  EXPECT_EQ(times(late).last(), QStringLiteral("2 23:40-23:59"));
  EXPECT_EQ(late.add(), QStringLiteral("当天已没有可添加的节次时间"));
  auto untimed = draftOf({{"", ""}});
  EXPECT_EQ(untimed.add(), QString());
  EXPECT_EQ(times(untimed).last(), QStringLiteral("2 -"));
  CoursePeriodDraft empty({});
  EXPECT_EQ(empty.add(), QString());
  EXPECT_EQ(times(empty), QStringList{"1 08:00-08:45"});
  auto full = draftOf({{"", ""}});
  for (int i = 1; i < 32; ++i) ASSERT_EQ(full.add(), QString());
  EXPECT_EQ(full.add(), QStringLiteral("最多支持 32 个节次"));
  EXPECT_EQ(full.insertAfter(3), QStringLiteral("最多支持 32 个节次"));
}

TEST(TimetableSettingsModel, InsertingBetweenPeriods) {
  struct Case {
    const char *end, *start;
    const char* inserted;
  } cases[] = {{"08:45", "08:50", "2 08:45-09:30"}, {"08:45", "09:00", "2 08:50-09:35"},
               {"09:35", "10:00", "2 09:40-09:55"}, {"11:35", "14:00", "2 11:40-13:55"}};
  for (const auto& c : cases) {
    auto d = draftOf({{"08:00", c.end}, {c.start, "15:00"}});
    ASSERT_EQ(d.insertAfter(0), QString());
    EXPECT_EQ(times(d)[1], QString::fromLatin1(c.inserted)) << c.end << " " << c.start;
    EXPECT_EQ(d.periods()[1].name, QStringLiteral("新节次"));
    // The period after it is renumbered and keeps its name.
    EXPECT_EQ(d.periods()[2].index, 3);
    EXPECT_EQ(d.periods()[2].name, QStringLiteral("第2节"));
  }
  auto untimed = draftOf({{"08:00", "08:45"}, {"", ""}});
  ASSERT_EQ(untimed.insertAfter(0), QString());
  EXPECT_EQ(times(untimed)[1], QStringLiteral("2 -"));
}

TEST(TimetableSettingsModel, EditingTimesAndSwitchingThemOff) {
  struct Case {
    const char *start, *end;
    bool editStart;
    int h, m;
    const char* result;
  } cases[] = {{"08:00", "08:45", true, 9, 10, "1 09:10-09:55"},  {"10:00", "09:00", true, 9, 0, "1 09:00-09:45"},
               {"08:00", "08:50", true, 23, 30, "1 23:30-23:59"}, {"08:00", "08:45", false, 7, 30, "1 08:00-07:30"}};
  for (const auto& c : cases) {
    auto d = draftOf({{c.start, c.end}});
    c.editStart ? d.editStart(0, c.h, c.m) : d.editEnd(0, c.h, c.m);
    EXPECT_EQ(times(d)[0], QString::fromLatin1(c.result));
  }
  CoursePeriodDraft d(standardCoursePeriods());
  d.editStart(0, 7, 30);
  d.setUsesTimes(false);
  EXPECT_FALSE(d.usesTimes());
  d.setUsesTimes(true);
  EXPECT_EQ(times(d)[0], QStringLiteral("1 07:30-08:15"));  // the times put aside come back
  d.setUsesTimes(false);
  ASSERT_EQ(d.add(), QString());
  d.setUsesTimes(true);  // a period without saved times: none is restored; eleven split the day
  EXPECT_EQ(times(d)[0], QStringLiteral("1 00:00-02:09"));
  EXPECT_EQ(times(d)[10], QStringLiteral("11 21:40-23:49"));
  auto ten = draftOf({{"", ""}, {"", ""}});
  ten.setUsesTimes(true);  // up to ten: the standard day by position
  EXPECT_EQ(times(ten), (QStringList{"1 08:00-08:45", "2 08:50-09:35"}));
  QList<CoursePeriod> twelve;
  for (int i = 1; i <= 12; ++i) twelve << CoursePeriod{i, QStringLiteral("第%1节").arg(i), {}, {}};
  CoursePeriodDraft split(twelve);
  split.setUsesTimes(true);
  EXPECT_EQ(times(split)[0], QStringLiteral("1 00:00-01:59"));
  EXPECT_EQ(times(split)[11], QStringLiteral("12 22:00-23:59"));
}

TEST(TimetableSettingsModel, RenumberingFollowsTheStoredPeriods) {
  CoursePeriodDraft d(standardCoursePeriods());
  // A period some rule uses cannot go; one nobody uses can.
  EXPECT_EQ(d.remove(2, {3, 4}), QStringLiteral("第3节已有课程使用，不能删除"));
  ASSERT_EQ(d.remove(1, {3, 4}), QString());
  ASSERT_EQ(d.insertAfter(4), QString());  // after old period 6
  EXPECT_EQ(d.originOf(1), 3);
  EXPECT_EQ(d.originOf(5), 0);
  // Old 1 stays; 3…6 move up one; 7…10 end where they were (one deleted, one inserted).
  EXPECT_EQ(d.renumbering(), (QHash<int, int>{{3, 2}, {4, 3}, {5, 4}, {6, 5}}));
  CoursePeriodDraft one(standardCoursePeriods().mid(0, 1));
  EXPECT_FALSE(one.remove(0, {}).isEmpty());

  CourseEntity c;
  c.meetings = {CourseMeetingRule{"m", 1, 3, 4, "1", {}}};
  CourseExceptionEntity e;
  e.targetStartPeriod = 7;
  e.targetEndPeriod = 8;
  EXPECT_EQ(courseUsedPeriods({c}, {e}), (QSet<int>{3, 4, 7, 8}));
}

TEST(TimetableSettingsModel, ZoneListAndFilter) {
  const QString local = QStringLiteral("Asia/Shanghai");
  const QStringList all{"Pacific/Honolulu", "Europe/London", "Asia/Shanghai", "Asia/Tokyo", " "};
  EXPECT_EQ(courseZoneList(local, local, all),
            (QStringList{"Asia/Shanghai", "Pacific/Honolulu", "Europe/London", "Asia/Tokyo"}));
  EXPECT_EQ(courseZoneList("Mars/Base", local, all).mid(0, 2), (QStringList{"Mars/Base", "Asia/Shanghai"}));
  auto display = [](const QString& z) {
    return z == QLatin1String("Asia/Shanghai") ? QStringLiteral("上海 · Shanghai (GMT+08:00)") : z;
  };
  const QStringList zones = courseZoneList(local, local, all);
  struct Case {
    const char16_t* query;
    QStringList found;
  } cases[] = {{u"上海", {"Asia/Shanghai"}},          {u"shanghai", {"Asia/Shanghai"}},
               {u"GMT+08", {"Asia/Shanghai"}},        {u"默认", {"Asia/Shanghai"}},
               {u"   ", zones},                       {u"london", {"Europe/London"}},
               {u"nowhere", {}}};
  for (const auto& c : cases) EXPECT_EQ(courseFilterZones(zones, QString::fromUtf16(c.query), local, display), c.found);

  EXPECT_EQ(courseTimezoneLabel("America/Argentina/Buenos_Aires"), QStringLiteral("Buenos Aires"));
  EXPECT_EQ(courseTimezoneLabel("Europe/London"), QStringLiteral("伦敦"));
  for (const char* z : {"system", "", "  ", "Asia/Shanghai"})
    EXPECT_EQ(courseTimezoneSettingDisplay(QString::fromLatin1(z), local), QStringLiteral("系统默认时区")) << z;
  EXPECT_EQ(courseTimezoneSettingDisplay("Europe/London", local), QStringLiteral("伦敦"));

  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  const QString london = courseTimezoneDisplay(engine, "Europe/London");
  EXPECT_TRUE(london.startsWith(QStringLiteral("伦敦 · London (GMT+0"))) << london.toStdString();
  EXPECT_EQ(courseTimezoneDisplay(engine, "Mars/Base"), QStringLiteral("Mars/Base"));
}

// A save that renumbered the periods moves the rules and adjustments with them, in one write.
TEST(TimetableSettingsModel, SavingRenumberedPeriodsMovesTheLessons) {
  CourseWorld w;
  w.load();
  TimetableEntity t = sampleTerm();
  w.saveTerm(t);
  CourseEntity c = sampleCourse("c1");
  c.meetings = {CourseMeetingRule{"m1", 1, 3, 4, QString(t.totalWeeks, u'1'), {}},
                CourseMeetingRule{"m2", 2, 1, 1, QString(t.totalWeeks, u'1'), {}}};
  w.saveCourse(c);
  const auto lesson = w.manager().occurrences(QDate(2025, 9, 2), QDate(2025, 9, 2), "t1").first();
  bool adjusted = false;
  w.manager().adjustOccurrence({.occurrence = lesson, .targetDate = QDate(2025, 9, 3), .targetStartPeriod = 5,
                                .targetEndPeriod = 6},
                               [&](bool, const QString&) { adjusted = true; });
  ASSERT_TRUE(waitUntil([&] { return adjusted; }));

  TimetableEntity stored = w.manager().timetables().first();
  CoursePeriodDraft draft(stored.periods);
  ASSERT_EQ(draft.remove(1, courseUsedPeriods(w.manager().coursesFor("t1"), w.manager().exceptionsFor("t1"))),
            QString());  // period 2: unused
  stored.periods = draft.periods();
  w.journal->lines.clear();
  w.saveTerm(stored, {.periodRenumbering = draft.renumbering()});

  const auto saved = *w.manager().courseByUuid("c1");
  EXPECT_EQ(std::pair(saved.meetings[0].startPeriod, saved.meetings[0].endPeriod), std::pair(2, 3));
  EXPECT_EQ(std::pair(saved.meetings[1].startPeriod, saved.meetings[1].endPeriod), std::pair(1, 1));
  const auto e = w.manager().exceptionsFor("t1").first();
  EXPECT_EQ(e.targetStartPeriod, 4);
  EXPECT_EQ(e.targetEndPeriod, 5);
  // What courses.db holds after a reopen.
  w.open();
  w.load();
  EXPECT_EQ(w.manager().courseByUuid("c1")->meetings[0].startPeriod, 2);
  EXPECT_EQ(w.manager().exceptionsFor("t1").first().targetStartPeriod, 4);
  EXPECT_EQ(w.manager().timetables().first().periods.size(), 9);
}

}  // namespace
