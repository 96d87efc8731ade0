// Timetable figures: expanding a week and a term, loading courses.db, saving a
// course, the server-reminder snapshot, a year of lessons through the
// automation command and finding a lesson by key.

#include "course/course_automation.h"
#include "course/course_database.h"
#include "course/course_manager.h"
#include "course/course_occurrence_engine.h"
#include "engine/engine.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

TimetableEntity benchTerm(const QString& uuid, QDate start = QDate(2025, 9, 1), int weeks = 20) {
  TimetableEntity t;
  t.uuid = uuid;
  t.name = QStringLiteral("学期 ") + uuid;
  t.termStart = start;
  t.totalWeeks = weeks;
  t.termEnd = t.lastTeachingDay();
  t.timezone = QStringLiteral("Asia/Shanghai");
  return t;
}

// Courses with five rules each, spread over the week's days and periods.
QList<CourseEntity> benchCourses(const QString& term, int count, int weeks = 20) {
  QList<CourseEntity> out;
  for (int i = 0; i < count; ++i) {
    CourseEntity c;
    c.uuid = QStringLiteral("%1-course-%2").arg(term).arg(i);
    c.timetableUuid = term;
    c.name = QStringLiteral("课程 %1").arg(i);
    c.teacher = QStringLiteral("老师 %1").arg(i % 7);
    for (int r = 0; r < 5; ++r)
      c.meetings << CourseMeetingRule{c.uuid + QStringLiteral("-m%1").arg(r), 1 + (i + r) % 7, 1 + (i + 2 * r) % 9,
                                      2 + (i + 2 * r) % 9, buildCourseWeekMask(weeks, r % 2 ? "odd" : "every"), {}};
    out << c;
  }
  return out;
}

void BM_WeekOf40CoursesWith5Rules(benchmark::State& state) {
  const auto t = benchTerm("t");
  const auto courses = benchCourses("t", 40);
  const CourseOccurrenceEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.calculate(courses, {}, QDate(2025, 10, 6), QDate(2025, 10, 12), t));
}
BENCHMARK(BM_WeekOf40CoursesWith5Rules)->Unit(benchmark::kMicrosecond);

void BM_TwentyWeekTerm(benchmark::State& state) {
  const auto t = benchTerm("t");
  const auto courses = benchCourses("t", 40);
  const CourseOccurrenceEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.calculate(courses, {}, t.termStart, t.termEnd, t));
}
BENCHMARK(BM_TwentyWeekTerm)->Unit(benchmark::kMillisecond);

// A loaded manager over a temporary courses.db.
struct BenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  CourseManager& manager() { return engine.get<CourseManager>(); }
  void load() {
    bool done = false;
    manager().init([&](const QString&) { done = true; });
    runUntil(done);
  }
  void seed(const QList<TimetableEntity>& terms, const QList<CourseEntity>& courses) {
    QList<CourseSyncEntity> rows;
    for (const auto& t : terms) rows << t;
    for (const auto& c : courses) rows << c;
    CourseDatabase db(QDir(dir.path()).filePath("courses.db"));
    bool done = false;
    db.putAll(rows, [&](const QString&) { done = true; });
    runUntil(done);
  }
};

void BM_LoadAll5000Rows(benchmark::State& state) {
  BenchWorld w;
  w.seed({benchTerm("t")}, benchCourses("t", 4999));
  CourseDatabase db(QDir(w.dir.path()).filePath("courses.db"));
  for (auto _ : state) {
    bool done = false;
    db.loadAll(0, [&](CourseDatabase::Loaded loaded, const QString&) {
      benchmark::DoNotOptimize(loaded);
      done = true;
    });
    runUntil(done);
  }
}
BENCHMARK(BM_LoadAll5000Rows)->Unit(benchmark::kMillisecond);

// saveCourse including its store write; the write's own time is measured apart below.
void BM_SaveCourse(benchmark::State& state) {
  BenchWorld w;
  w.seed({benchTerm("t")}, benchCourses("t", 60));
  w.load();
  CourseEntity c = benchCourses("t", 1).first();
  int n = 0;
  for (auto _ : state) {
    c.name = QStringLiteral("课程 %1").arg(++n);
    bool done = false;
    w.manager().saveCourse(c, [&](std::optional<CourseEntity>, const QString&) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_SaveCourse)->Unit(benchmark::kMillisecond);

void BM_StoreWriteAlone(benchmark::State& state) {
  BenchWorld w;
  CourseDatabase db(QDir(w.dir.path()).filePath("courses.db"));
  CourseEntity c = benchCourses("t", 1).first();
  for (auto _ : state) {
    bool done = false;
    db.put(c, [&](const QString&) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_StoreWriteAlone)->Unit(benchmark::kMillisecond);

void BM_ServerSnapshotOf60Courses(benchmark::State& state) {
  BenchWorld w;
  w.seed({benchTerm("t", QDate::currentDate().addDays(-14))}, benchCourses("t", 60));
  w.load();
  for (auto _ : state) benchmark::DoNotOptimize(w.manager().cloudReminderWarmupSnapshot());
}
BENCHMARK(BM_ServerSnapshotOf60Courses)->Unit(benchmark::kMillisecond);

void BM_ListOccurrencesOver367Days(benchmark::State& state) {
  BenchWorld w;
  w.seed({benchTerm("t", QDate(2025, 9, 1), 53)}, benchCourses("t", 40, 53));
  w.load();
  const Json params{{"timetable_uuid", "t"}, {"start", "2025-09-01"}, {"end", "2026-09-02"}};
  for (auto _ : state) {
    bool done = false;
    CourseAutomation(w.manager()).execute("list_course_occurrences", params, false,
                                          [&](std::optional<Json> reply, const CourseAutomation::Failure&) {
                                            benchmark::DoNotOptimize(reply);
                                            done = true;
                                          });
    runUntil(done);
  }
}
BENCHMARK(BM_ListOccurrencesOver367Days)->Unit(benchmark::kMillisecond);

void BM_OccurrenceByKeyOverFiveTerms(benchmark::State& state) {
  BenchWorld w;
  QList<TimetableEntity> terms;
  QList<CourseEntity> courses;
  for (int i = 0; i < 5; ++i) {
    const QString id = QStringLiteral("t%1").arg(i);
    terms << benchTerm(id, QDate(2021 + i, 9, 1));
    courses << benchCourses(id, 40);
  }
  w.seed(terms, courses);
  w.load();
  // A lesson of the oldest term: every newer term is searched first.
  const auto last = w.manager().occurrences(QDate(2021, 12, 1), QDate(2021, 12, 7), "t0").last();
  const QString key = last.occurrenceKey();
  for (auto _ : state) benchmark::DoNotOptimize(w.manager().occurrenceByKey(key));
}
BENCHMARK(BM_OccurrenceByKeyOverFiveTerms)->Unit(benchmark::kMillisecond);

}  // namespace
