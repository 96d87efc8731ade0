// To-do editor figures: opening the editor on a new to-do and on an
// occurrence of a long-running series with 500 excluded days, and a "this and
// the following" save of such an occurrence to the store's answer.

#include "engine/engine.h"
#include "calendar/event/event_manager.h"
#include "todo/create_todo_widget_state.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

struct EditorWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  EditorWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    bool done = false;
    todos().loadFromDatabase(false, [&](const QString&) { done = true; });
    runUntil(done);
  }
  TodoManager& todos() { return engine->get<TodoManager>(); }
  // A daily series from two years back with 500 excluded days.
  void addSeries(const QString& id) {
    TodoItemFields f;
    f.id = id;
    f.title = QStringLiteral("每天背单词");
    const DateTime now = DateTime::now(engine->clock());
    f.start = DateTime::local(now.year() - 2, now.month(), 1, 9);
    f.end = f.start->addMinutes(30);
    f.recurrence = EventRecurrence(FrequencyType::daily);
    QList<DateTime> ex;
    for (int i = 0; i < 500; ++i) ex << f.start->addDays(1 + i * 2);
    f.exDates = ex;
    bool done = false;
    todos().addTodo(TodoItem(f), [&](const QString&) { done = true; });
    runUntil(done);
  }
  CreateTodoWidgetState::Inputs inputs(std::shared_ptr<TodoItem> todo) {
    CreateTodoWidgetState::Inputs in;
    in.todoManager = &todos();
    in.initTodo = std::move(todo);
    return in;
  }
};

QString occurrenceId(Engine& engine, const QString& masterId, int daysAhead) {
  const DateTime day = DateTime::now(engine.clock()).addDays(daysAhead);
  return masterId + QStringLiteral("__%1-%2-%3")
                        .arg(day.year(), 4, 10, QChar(u'0'))
                        .arg(day.month(), 2, 10, QChar(u'0'))
                        .arg(day.day(), 2, 10, QChar(u'0'));
}

void BM_OpenEditorNew(benchmark::State& state) {
  EditorWorld world;
  for (auto _ : state) {
    CreateTodoWidget editor(*world.engine, world.inputs(nullptr));
    benchmark::DoNotOptimize(editor.canSave());
  }
}
BENCHMARK(BM_OpenEditorNew)->Unit(benchmark::kMillisecond);

void BM_OpenEditorOccurrenceOf500Exclusions(benchmark::State& state) {
  EditorWorld world;
  world.addSeries(QStringLiteral("series"));
  const auto occurrence = world.todos().getTodoById(occurrenceId(*world.engine, QStringLiteral("series"), 3));
  for (auto _ : state) {
    CreateTodoWidget editor(*world.engine, world.inputs(occurrence));
    benchmark::DoNotOptimize(editor.canSave());
  }
}
BENCHMARK(BM_OpenEditorOccurrenceOf500Exclusions)->Unit(benchmark::kMillisecond);

// Each round saves "this and the following" on a fresh series.
void BM_SaveFollowingOf500Exclusions(benchmark::State& state) {
  EditorWorld world;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString id = QStringLiteral("series-%1").arg(round++);
    world.addSeries(id);
    auto occurrence = world.todos().getTodoById(occurrenceId(*world.engine, id, 3));
    CreateTodoWidgetState::Hooks hooks;
    hooks.askScope = [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::future); };
    CreateTodoWidgetState form(*world.engine, world.inputs(occurrence), hooks);
    form.setStartTimeOfDay(10, 0);
    state.ResumeTiming();
    bool done = false;
    form.onSave(false, [&](bool) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_SaveFollowingOf500Exclusions)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
