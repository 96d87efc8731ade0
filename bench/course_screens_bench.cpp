// Timetable tab figures: painting a week page of 12 periods × 7 days with 60
// lessons (again, and the first time a week is shown), a zoom step, a week
// change by key, opening the editor with 32 slots and the term settings, and
// the zone filter per key.

#include "app/theme/theme_provider.h"
#include "course/course_manager.h"
#include "course/timetable_settings_model.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_page.h"
#include "course/ui/course_week_grid.h"
#include "course/ui/timetable_settings_page.h"
#include "engine/engine.h"
#include "time/time_zone_catalog.h"
#include "support/thread_cpu.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWheelEvent>


namespace {

bool courseBenchWait(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A term of 12 periods from Monday 1 September 2025 with 60 lessons in its first week.
struct CourseBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  TimetableEntity term;

  CourseBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    auto& m = engine->get<CourseManager>();
    bool loaded = false;
    m.init([&](const QString&) { loaded = true; });
    courseBenchWait([&] { return loaded; });
    term = courseNewTimetable(QDate(2025, 8, 1), QStringLiteral("Asia/Shanghai"), QStringLiteral("t"));
    term.name = QStringLiteral("秋季学期");
    for (int i = 11; i <= 12; ++i)
      term.periods << CoursePeriod{i, QStringLiteral("第%1节").arg(i), QStringLiteral("2%1:00").arg(i - 11),
                                   QStringLiteral("2%1:45").arg(i - 11)};
    bool saved = false;
    m.saveTimetable(term, {}, [&](auto, const QString&) { saved = true; });
    courseBenchWait([&] { return saved; });
    QList<CourseEntity> courses;
    for (int i = 0; i < 60; ++i) {
      CourseEntity c;
      c.uuid = QStringLiteral("c%1").arg(i);
      c.timetableUuid = term.uuid;
      c.name = QStringLiteral("课程 %1").arg(i);
      c.teacher = QStringLiteral("老师 %1").arg(i % 7);
      c.defaultLocation = QStringLiteral("教学楼 %1").arg(i % 5);
      c.colorArgb = i % 2 ? QStringLiteral("FFE91E63") : QStringLiteral("FF4C8EE8");
      const int start = 1 + (i * 5) % 11;
      c.meetings << CourseMeetingRule{c.uuid + QStringLiteral("-m"), 1 + i % 7, start, start + i % 2,
                                      QString(20, u'1'), {}};
      courses << c;
    }
    bool stored = false;
    m.saveCourses(courses, [&](auto, const QString&) { stored = true; });
    courseBenchWait([&] { return stored; });
  }
};

// Into a pixmap made once, as a window paints into its backing store.
double renderMs(QWidget* w, QPixmap& target) {
  QElapsedTimer t;
  t.start();
  w->render(&target);
  return double(t.nsecsElapsed()) / 1e9;
}

struct ShownPage {
  QWidget window;
  CoursePage* page;
  explicit ShownPage(Engine& engine) {
    window.resize(1280, 800);
    page = new CoursePage(engine, &window);
    page->setGeometry(window.rect());
    window.show();
    courseBenchWait([&] { return page->shownTerm().has_value() && page->grid()->isVisible(); });
    QCoreApplication::processEvents();
  }
};

void BM_PaintWeekPage60Lessons(benchmark::State& state) {
  CourseBenchWorld w;
  ShownPage shown(*w.engine);
  auto* grid = shown.page->grid();
  state.counters["lessons"] = double(grid->lessonsOfPage(0).size());
  QPixmap target(grid->viewport()->size());
  for (auto _ : state) state.SetIterationTime(renderMs(grid->viewport(), target));
}
BENCHMARK(BM_PaintWeekPage60Lessons)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first paint of a week not shown before, as the arrow key brings it: its
// lessons found and laid out, the page painted straight into the window (no
// picture of it exists yet) and its day header drawn. Each round makes its own
// page (untimed), which opens on a week, and moves to the next one: nothing of
// that week is kept from an earlier round, while what the grid keeps across
// weeks (wrapped texts, block shapes) comes from the week it opened on, as on
// screen.
void BM_PaintNewWeekPage60Lessons(benchmark::State& state) {
  CourseBenchWorld w;
  double cpuMs = 0;
  for (auto _ : state) {
    ShownPage shown(*w.engine);
    auto* grid = shown.page->grid();
    const int step = grid->currentPage() + 1 < grid->pageCount() ? 1 : -1;
    QPixmap target(grid->viewport()->size());
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    shown.page->changeWeek(step);
    grid->showPage(grid->currentPage(), false);  // the frame at the pager's end
    grid->viewport()->render(&target);
    cpuMs += threadCpuMs() - cpu;
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    state.counters["lessons"] = double(grid->lessonsOfPage(grid->currentPage()).size());
  }
  // The CPU column counts each round's untimed page too; this is the paint's own.
  state.counters["paint_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintNewWeekPage60Lessons)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZoomStepRepaint(benchmark::State& state) {
  CourseBenchWorld w;
  ShownPage shown(*w.engine);
  auto* grid = shown.page->grid();
  int step = 0;
  QPixmap target(grid->viewport()->size());
  for (auto _ : state) {
    const QPointF pos(400, 300);
    // In and out by turns, so the zoom stays inside its bounds.
    QWheelEvent e(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, step++ % 2 ? -120 : 120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QElapsedTimer t;
    t.start();
    QApplication::sendEvent(grid->viewport(), &e);
    grid->viewport()->render(&target);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_ZoomStepRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WeekChangeByKey(benchmark::State& state) {
  CourseBenchWorld w;
  ShownPage shown(*w.engine);
  auto* grid = shown.page->grid();
  int step = 0;
  QPixmap target(grid->viewport()->size());
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // What the arrow keys' shortcuts run: forward and back by turns.
    shown.page->changeWeek(step++ % 2 ? -1 : 1);
    grid->showPage(grid->currentPage(), false);  // the frame at the pager's end
    grid->viewport()->render(&target);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_WeekChangeByKey)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenEditor32Slots(benchmark::State& state) {
  CourseBenchWorld w;
  CourseEntity c;
  c.uuid = QStringLiteral("big");
  c.timetableUuid = w.term.uuid;
  c.name = QStringLiteral("大课");
  for (int i = 0; i < 32; ++i)
    c.meetings << CourseMeetingRule{QStringLiteral("r%1").arg(i), 1 + i % 7, 1 + i % 12, 1 + i % 12,
                                    i % 3 ? QString(20, u'1') : QStringLiteral("10").repeated(10),
                                    QStringLiteral("教室 %1").arg(i)};  // one slot each
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QWidget window;
    window.resize(720, 850);
    auto* page = new CourseEditorPage(*w.engine, {.timetable = w.term, .course = c}, &window);
    page->setGeometry(window.rect());
    window.show();
    QPixmap target(window.size());
    window.render(&target);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    state.counters["slots"] = double(page->slots().rules.size());
  }
}
BENCHMARK(BM_OpenEditor32Slots)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenSettingsPage(benchmark::State& state) {
  CourseBenchWorld w;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QWidget window;
    window.resize(820, 860);
    auto* page = new TimetableSettingsPage(*w.engine, {.timetable = w.term}, &window);
    page->setGeometry(window.rect());
    window.show();
    QPixmap target(window.size());
    window.render(&target);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_OpenSettingsPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// The filter over every zone for one more typed character.
void BM_ZoneFilterPerKey(benchmark::State& state) {
  CourseBenchWorld w;
  const QString local = QStringLiteral("Asia/Shanghai");
  const QStringList zones = courseZoneList(local, local, Utils::getAllTimezones(*w.engine));
  QHash<QString, QString> displays;
  for (const QString& z : zones) displays.insert(z, courseTimezoneDisplay(*w.engine, z));
  const QStringList queries{QStringLiteral("s"), QStringLiteral("sh"), QStringLiteral("sha"), QStringLiteral("GMT+0")};
  int i = 0;
  for (auto _ : state) {
    const auto shown = courseFilterZones(zones, queries[i++ % queries.size()], local,
                                         [&](const QString& z) { return displays.value(z); });
    benchmark::DoNotOptimize(shown);
  }
  state.counters["zones"] = double(zones.size());
}
BENCHMARK(BM_ZoneFilterPerKey)->Unit(benchmark::kMillisecond);

// The same with the picker's rows rebuilt, as a key in its search field does.
void BM_ZonePickerKey(benchmark::State& state) {
  CourseBenchWorld w;
  TimetableZonePicker picker(*w.engine, QStringLiteral("Asia/Shanghai"));
  picker.resize(620, 640);
  picker.show();
  const QStringList queries{QStringLiteral("a"), QStringLiteral("as"), QStringLiteral("asi"), QStringLiteral("")};
  int i = 0;
  for (auto _ : state) {
    picker.setQuery(queries[i++ % queries.size()]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_ZonePickerKey)->Unit(benchmark::kMillisecond);

}  // namespace
