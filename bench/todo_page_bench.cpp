// To-do tab figures over 5,000 to-dos: filtering, sorting and grouping; the
// board's columns and masonry; one painted viewport of the grouped list; the
// CSV import and export; a batch change of 500 to-dos.

#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_board_model.h"
#include "todo/todo_csv_transfer.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_list_model.h"
#include "todo/todo_manager.h"
#include "todo/todo_selection.h"
#include "todo/ui/todo_list_view.h"
#include "todo/ui/todo_row_list.h"
#include "calendar/event/event_manager.h"
#include "support/run_until.h"
#include "turn_watch.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

// Named apart from the to-do store figures' helpers of the same names: the test
// build compiles the benchmarks in batches.
namespace todo_page_bench {

void wait(const std::function<void(std::function<void(const QString&)>)>& call) {
  bool done = false;
  call([&](const QString&) { done = true; });
  runUntil(done);
}

TodoItem makeTodo(QRandomGenerator& rng, int i, int lists = 3) {
  TodoItemFields f;
  f.id = QStringLiteral("todo-%1").arg(i);
  f.title = QStringLiteral("待办 %1 整理周报和下周计划").arg(i);
  if (rng.bounded(5) != 0) {
    const DateTime start = DateTime::local(2025, 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)), int(rng.bounded(24)),
                                           15 * int(rng.bounded(4)));
    f.start = start;
    if (i % 10 == 0) f.recurrence = EventRecurrence(FrequencyType::weekly);
  }
  f.priority = TodoPriority(rng.bounded(4));
  f.star = rng.bounded(6) == 0;
  f.isCompleted = rng.bounded(8) == 0;
  f.listId = lists == 3 ? QList<QString>{"", "work", "personal"}[int(rng.bounded(3))] : QStringLiteral("list-%1").arg(rng.bounded(lists));
  f.tagIds = rng.bounded(2) ? QStringList{"default_tag_work"} : QStringList{};
  if (i % 7 == 0) f.checklist = {ChecklistItem{"第一步"}, ChecklistItem{"第二步", true}};
  f.createdAt = DateTime::utc(2024, 12, 1).addSeconds(i);
  return TodoItem(f);
}

struct Store {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.dataDir = dir.path()}};
  explicit Store(int count, int lists = 3) {
    // The window's theme, as the app makes it at start before any tab opens:
    // its font families are the process's first read of the font database
    // (every installed font, 100 to 450 ms), which no list's opening pays.
    engine.get<ThemeProvider>();
    wait([&](auto done) { engine.get<TodoTagManager>().init(done); });
    wait([&](auto done) { engine.get<TodoAccountManager>().init(done); });
    wait([&](auto done) { engine.get<TodoManager>().loadFromDatabase(true, done); });
    QRandomGenerator rng(5);
    QList<TodoItem> todos;
    for (int i = 0; i < count; ++i) todos << makeTodo(rng, i, lists);
    engine.get<TodoManager>().loadFromList(todos);
  }
};

void BM_FilterSortGroup(benchmark::State& state) {
  Store s(5000);
  auto& todos = s.engine.get<TodoManager>();
  const TodoFilter filter = todos.filterNotifier.makeFilter("all");
  for (auto _ : state)
    benchmark::DoNotOptimize(TodoListModel::compute(s.engine, todos, filter, {}, TodoGroupType(state.range(0)), false));
}
BENCHMARK(BM_FilterSortGroup)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BoardLayout(benchmark::State& state) {
  Store s(2000, 30);
  QList<TodoListItem> lists;
  for (int i = 0; i < 30; ++i)
    lists << TodoListItem(TodoListItemFields{.accountId = "a", .id = QStringLiteral("list-%1").arg(i),
                                             .name = QStringLiteral("清单 %1").arg(i), .sortOrder = i});
  auto& todos = s.engine.get<TodoManager>();
  const TodoFilter filter = todos.filterNotifier.makeFilter("all");
  const QList<TodoPtr> shown = TodoListModel::getFilteredTodos(s.engine, todos, filter, {}, TodoGroupType::board, false);
  const DateTodoGroupBuilder dates(s.engine);
  for (auto _ : state) {
    const auto columns = TodoBoard::buildColumns(shown, TodoBoardGroupBy::list, TodoBoardColumnSort::count, {}, lists, {}, filter);
    std::vector<double> heights;
    for (const auto& c : columns) {
      double h = 44;
      for (const auto& sec : TodoBoard::sections(c.todos, false, dates)) h += 26 + 40.0 * sec.todos.size();
      heights.push_back(h);
    }
    benchmark::DoNotOptimize(TodoBoard::masonry(heights, TodoBoard::trackCount(1280, TodoBoardLayout::lane, int(columns.size()), false), 1280));
  }
  state.SetLabel(QStringLiteral("%1 cards").arg(shown.size()).toStdString());
}
BENCHMARK(BM_BoardLayout)->Unit(benchmark::kMillisecond);

void BM_GroupedListViewportPaint(benchmark::State& state) {
  Store s(5000);
  TodoListView view(s.engine, s.engine.get<TodoManager>(), s.engine.get<EventManager>(), s.engine.get<TodoTagManager>());
  view.resize(1000, 800);
  view.show();
  runUntil([&] { return !view.computesLater(); });
  QCoreApplication::processEvents();
  QWidget* viewport = view.groupedList()->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    viewport->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_GroupedListViewportPaint)->Unit(benchmark::kMillisecond);

// The to-do list of 50 000 to-dos as the tab shows it (grouped by date): the
// longest turn of the event loop while the list opens, its rows all measured
// (first_turn_ms), and while one to-do's title changes and the list follows
// (change_turn_ms); goal of both: 50 ms. The time is the change's, from the
// store call to the list shown.
void BM_TodoList50000LongestTurn(benchmark::State& state) {
  Store s(int(state.range(0)));
  auto& todos = s.engine.get<TodoManager>();
  double firstTurnMs = 0, changeTurnMs = 0;
  for (auto _ : state) {
    std::optional<TodoListView> shown;
    {
      TurnWatch watch;
      shown.emplace(s.engine, todos, s.engine.get<EventManager>(), s.engine.get<TodoTagManager>());
      shown->resize(1000, 800);
      shown->show();
      runUntil([&] { return !shown->computesLater() && !shown->groupedList()->measuresLater(); });
      QCoreApplication::processEvents();
      firstTurnMs = std::max(firstTurnMs, watch.worstMs());
    }
    TodoItem changed = *todos.getAllTodos().constFirst();
    changed.title = QStringLiteral("改过的待办 %1").arg(state.iterations());
    QElapsedTimer timer;
    timer.start();
    {
      TurnWatch watch;
      // The store answers after the commit, and then tells the list; the watch
      // sees the list's turn once it ticks again after it.
      bool told = false;
      const auto connection = QObject::connect(&todos.changeCounter, &ChangeCounter::changed, [&] { told = true; });
      wait([&](auto done) { todos.updateTodo(changed, done); });
      runUntil(told);
      QObject::disconnect(connection);
      QElapsedTimer after;
      after.start();
      while (after.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      changeTurnMs = std::max(changeTurnMs, watch.worstMs());
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["first_turn_ms"] = firstTurnMs;
  state.counters["change_turn_ms"] = changeTurnMs;
  state.SetLabel(QStringLiteral("%1 to-dos, one title changed").arg(state.range(0)).toStdString());
}
BENCHMARK(BM_TodoList50000LongestTurn)->Arg(50000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CsvImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Store s(0);
    QRandomGenerator rng(9);
    QList<TodoItem> rows;
    for (int i = 0; i < 1000; ++i) rows << makeTodo(rng, i);
    const QString path = s.dir.filePath("in.csv");
    {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(TodoCsvTransfer::exportBytes(rows, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>()));
    }
    // The longest pause of the event loop while the import runs.
    qint64 longest = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      longest = std::max(longest, tick.restart());
    });
    probe.start(5);
    state.ResumeTiming();
    const auto read = TodoCsvTransfer::readFile(path, s.engine.get<TodoTagManager>().getAllTags(),
                                                s.engine.get<TodoAccountManager>().getAllLists());
    bool done = false;
    TodoCsvTransfer::addAll(s.engine, read.todos, [&](int, const QString&) { done = true; });
    runUntil(done);
    state.PauseTiming();
    state.counters["longest_stall_ms"] = double(longest);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvExport(benchmark::State& state) {
  Store s(5000);
  QList<TodoItem> items;
  for (const TodoPtr& t : s.engine.get<TodoManager>().getAllTodos()) items << *t;
  for (auto _ : state)
    benchmark::DoNotOptimize(TodoCsvTransfer::exportBytes(items, s.engine.get<TodoTagManager>(), s.engine.get<TodoAccountManager>()));
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

void BM_BatchPriority(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Store s(0);
    auto& todos = s.engine.get<TodoManager>();
    QRandomGenerator rng(13);
    for (int i = 0; i < 500; ++i) wait([&](auto done) { todos.addTodo(makeTodo(rng, i), done); });
    QList<TodoPtr> selected = todos.getAllTodos();
    state.ResumeTiming();
    bool done = false;
    TodoBatch::run(
        selected,
        [&](const TodoItem& t, std::function<void(const QString&)> d) { todos.updateTodo(t.copyWith({.priority = TodoPriority::high}), d); },
        [&](int, QStringList, QString) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_BatchPriority)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace todo_page_bench
