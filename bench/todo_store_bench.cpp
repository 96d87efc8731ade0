// To-do store figures: loading todos.db, the display sort, single adds and
// updates, and the to-do CSV.

#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_csv.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

void wait(const std::function<void(std::function<void(const QString&)>)>& call) {
  bool done = false;
  call([&](const QString&) { done = true; });
  runUntil(done);
}

TodoItem makeTodo(QRandomGenerator& rng, int i) {
  TodoItemFields f;
  f.id = QStringLiteral("todo-%1").arg(i);
  f.title = QStringLiteral("待办 %1，含逗号").arg(i);
  f.description = QStringLiteral("第一行\n第二行");
  if (rng.bounded(5) != 0) {
    const DateTime start = DateTime::local(2025, 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)), int(rng.bounded(24)),
                                           15 * int(rng.bounded(4)));
    f.start = start;
    f.end = start.addMinutes(30);
    f.startTimezone = QStringLiteral("Asia/Shanghai");
    if (i % 10 == 0) f.recurrence = EventRecurrence(rng.bounded(2) ? FrequencyType::daily : FrequencyType::weekly);
  }
  f.priority = TodoPriority(rng.bounded(4));
  f.star = rng.bounded(6) == 0;
  f.isCompleted = rng.bounded(4) == 0;
  f.listId = QList<QString>{"", "work", "personal"}[int(rng.bounded(3))];
  f.tagIds = rng.bounded(2) ? QStringList{"default_tag_work"} : QStringList{};
  f.createdAt = DateTime::utc(2024, 12, 1).addSeconds(i);
  f.updatedAt = f.createdAt;
  return TodoItem(f);
}

// A data directory with a todos.db of `count` to-dos, made once per size.
QString todoDatabaseWith(int count) {
  static QHash<int, QString> made;
  static QList<std::shared_ptr<QTemporaryDir>> dirs;
  if (made.contains(count)) return made.value(count);
  auto dir = std::make_shared<QTemporaryDir>();
  dirs << dir;
  {
    TodoDatabase db(dir->filePath("todos.db"));
    QRandomGenerator rng(count);
    for (int i = 0; i < count; ++i) db.insertTodo(makeTodo(rng, i));
    wait([&](auto done) { db.deleteTodo("none", done); });
  }
  made.insert(count, dir->path());
  return dir->path();
}

void BM_LoadTodos(benchmark::State& state) {
  const QString dir = todoDatabaseWith(int(state.range(0)));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir});
    auto& manager = engine->get<TodoManager>();
    wait([&](auto done) { manager.loadFromDatabase(true, done); });
    benchmark::DoNotOptimize(manager.todoCount());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadTodos)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortTodos(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  auto& manager = engine.get<TodoManager>();
  QRandomGenerator rng(7);
  QList<TodoItem> todos;
  for (int i = 0; i < state.range(0); ++i) todos << makeTodo(rng, i);
  manager.loadFromList(todos);
  auto& settings = engine.get<SettingsManager>();
  for (auto _ : state) {
    // A changed custom-sort setting makes the next query sort everything again.
    settings.set(Setting::todoCustomSortEnabled, !settings.get(Setting::todoCustomSortEnabled));
    benchmark::DoNotOptimize(manager.getAllMainTodos());
  }
}
BENCHMARK(BM_SortTodos)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_AddAndUpdateTodo(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  auto& manager = engine.get<TodoManager>();
  wait([&](auto done) { manager.loadFromDatabase(true, done); });
  QRandomGenerator rng(11);
  int i = 0;
  const bool update = state.range(0) == 1;
  for (int k = 0; k < 1000; ++k) wait([&](auto done) { manager.addTodo(makeTodo(rng, 100000 + k), done); });
  for (auto _ : state) {
    TodoItem t = makeTodo(rng, update ? 100000 + i % 1000 : i);
    ++i;
    if (update) wait([&](auto done) { manager.updateTodo(t, done); });
    else wait([&](auto done) { manager.addTodo(t, done); });
  }
  state.SetLabel(update ? "update" : "add");
}
BENCHMARK(BM_AddAndUpdateTodo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct CsvSetup {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.dataDir = dir.path()}};
  QList<TodoItem> todos;
  explicit CsvSetup(int count) {
    wait([&](auto done) { engine.get<TodoTagManager>().init(done); });
    wait([&](auto done) { engine.get<TodoAccountManager>().init(done); });
    QRandomGenerator rng(3);
    for (int i = 0; i < count; ++i) todos << makeTodo(rng, i);
  }
};

void BM_CsvExport(benchmark::State& state) {
  CsvSetup s(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(TodoCsv::exportTodos(s.todos, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>()));
}
BENCHMARK(BM_CsvExport)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CsvParse(benchmark::State& state) {
  CsvSetup s(int(state.range(0)));
  const QString text =
      TodoCsv::exportTodos(s.todos, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>());
  for (auto _ : state)
    benchmark::DoNotOptimize(TodoCsv::parse(text, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>()));
}
BENCHMARK(BM_CsvParse)->Arg(5000)->Unit(benchmark::kMillisecond);

// A file one to-do over the bound: refused once its records are read, no to-do made.
void BM_CsvParseRefusedOverTheBound(benchmark::State& state) {
  CsvSetup s(int(state.range(0)));
  const QString text =
      TodoCsv::exportTodos(s.todos, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>());
  const QList<TodoTag> tags = s.engine.get<TodoTagManager>().getAllTags();
  const QList<TodoListItem> lists = s.engine.get<TodoAccountManager>().getAllLists();
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(TodoCsv::parse(text, tags, lists, nullptr, s.todos.size() - 1));
      state.SkipWithError("the file over the bound was taken");
    } catch (const TodoCsvTooManyRows&) {
    }
  }
}
BENCHMARK(BM_CsvParseRefusedOverTheBound)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
