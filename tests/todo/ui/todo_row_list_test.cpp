#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "settings/settings_manager.h"
#include "support/screenshots.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_test_support.h"
#include "todo/ui/todo_list_view.h"
#include "todo/ui/todo_row_list.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Long enough to take two lines in a row of the 1000 px list.
QString longTitle(int i) {
  return QStringLiteral("第%1项：整理本季度所有客户的反馈意见，按产品线归类，写出改进建议并和设计、研发、测试三个团队逐条对齐排期，"
                        "在周五的例会上汇报进展和风险")
      .arg(i);
}
QString shortTitle(int i) { return QStringLiteral("短待办 %1").arg(i); }

// A list of many more rows than one turn measures: every other title takes two lines.
struct LongList : TodoStore {
  static constexpr int count = 900;
  std::optional<TodoListView> view;
  TodoRowList* list = nullptr;

  LongList() {
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoTagManager>().init(done); }), QString());
    load();
    QList<TodoItem> todos;
    for (int i = 0; i < count; ++i) todos << makeTodo(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? shortTitle(i) : longTitle(i));
    manager().loadFromList(todos);
    view.emplace(*engine, manager(), engine->get<EventManager>(), engine->get<TodoTagManager>());
    view->resize(1000, 800);
    view->show();
    list = view->groupedList();
  }
  [[nodiscard]] const TodoRowList::Item& rowOf(const QString& id) const { return list->items()[size_t(list->itemOfTodo(id))]; }
  [[nodiscard]] QString titleAt(const TodoRowList::Item& it) const { return list->groups()[it.group].rows[it.index].todo->title; }
};

// Every row as tall as its title's lines make it: all two-line rows alike,
// all one-line rows alike, one title line apart; each row right below the last.
void expectRowsStacked(const LongList& l) {
  double tall = -1, low = -1, bottom = -1;
  int rows = 0;
  for (const TodoRowList::Item& it : l.list->items()) {
    if (bottom >= 0) EXPECT_DOUBLE_EQ(it.top, bottom);
    bottom = it.top + it.height;
    if (it.kind != TodoRowList::Item::row) continue;
    ++rows;
    EXPECT_FALSE(it.geometry().provisional) << l.titleAt(it).toStdString();
    double& expected = l.titleAt(it).startsWith(QStringLiteral("短")) ? low : tall;
    if (expected < 0) expected = it.height;
    EXPECT_DOUBLE_EQ(it.height, expected) << l.titleAt(it).toStdString();
  }
  EXPECT_EQ(rows, LongList::count);
  EXPECT_DOUBLE_EQ(tall - low, QFontMetricsF(l.engine->get<ThemeProvider>().font(14, 400)).height() + 2);
}

}  // namespace

// A long list opens with the rows in view measured and the rest over the
// next turns; the view stays on the row it shows while the rows above it grow.
TEST(TodoRowList, ALongListMeasuresItsRowsOverLaterTurnsAndStaysOnItsRow) {
  LongList l;
  ASSERT_TRUE(l.list->measuresLater());
  const auto& first = l.list->items();
  ASSERT_EQ(first.size(), size_t(LongList::count) + 1);  // the group's header and its rows
  EXPECT_FALSE(first[1].geometry().provisional);
  EXPECT_TRUE(first.back().geometry().provisional);
  // Scrolled down to row 700 before its turn came.
  l.list->verticalScrollBar()->setValue(int(l.rowOf("t700").top));
  const int shown = l.list->itemAt(QPointF(40, 1));
  const QString shownId = l.list->groups()[first[size_t(shown)].group].rows[first[size_t(shown)].index].todo->id;
  const double offset = first[size_t(shown)].top - l.list->verticalScrollBar()->value();
  ASSERT_TRUE(waitUntil([&] { return !l.list->measuresLater(); }));
  expectRowsStacked(l);
  // Where the view shows it (the scroll bar counts whole pixels).
  EXPECT_NEAR(l.rowOf(shownId).top - l.list->verticalScrollBar()->value(), offset, 1.0);
  EXPECT_DOUBLE_EQ(l.list->contentHeight(), l.list->items().back().top + l.list->items().back().height + 12 + 64);
}

// A long list scrolled down and made narrower stays on the row it shows while
// its rows are laid out again for the new width, those above the view over
// the next turns.
TEST(TodoRowList, ALongListMadeNarrowerStaysOnItsRow) {
  LongList l;
  ASSERT_TRUE(waitUntil([&] { return !l.list->measuresLater(); }));
  QScrollBar* scroll = l.list->verticalScrollBar();
  scroll->setValue(int(l.rowOf("t750").top));
  const double offset = l.rowOf("t750").top - scroll->value();
  l.view->resize(600, 800);
  ASSERT_TRUE(waitUntil([&] { return l.list->viewport()->width() < 600; }));
  ASSERT_TRUE(waitUntil([&] { return !l.list->measuresLater(); }));
  EXPECT_NEAR(l.rowOf("t750").top - scroll->value(), offset, 1.0);
}

// A title changed through the store: its row alone takes its new height, the
// rows below move by the difference, the others stay as they were.
TEST(TodoRowList, AChangedTitleChangesItsRowAlone) {
  LongList l;
  ASSERT_TRUE(waitUntil([&] { return !l.list->measuresLater(); }));
  // Each item's place and height.
  const auto places = [&] {
    std::vector<std::pair<double, double>> out;
    for (const TodoRowList::Item& it : l.list->items()) out.emplace_back(it.top, it.height);
    return out;
  };
  const std::vector<std::pair<double, double>> before = places();
  ASSERT_TRUE(l.titleAt(l.rowOf("t401")).startsWith(QStringLiteral("短")));
  const auto [changedTop, changedHeight] = std::pair{l.rowOf("t401").top, l.rowOf("t401").height};
  const double grows = l.rowOf("t400").height - changedHeight;
  ASSERT_GT(grows, 0);
  TodoItem changed = *l.manager().getTodoById("t401");
  changed.title = longTitle(401);
  l.update(changed);
  ASSERT_TRUE(waitUntil([&] { return l.titleAt(l.rowOf("t401")) == longTitle(401); }));
  EXPECT_FALSE(l.list->measuresLater());
  expectRowsStacked(l);
  const auto now = places();
  ASSERT_EQ(now.size(), before.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const bool isChanged = before[i].first == changedTop;
    EXPECT_DOUBLE_EQ(now[i].first, before[i].first + (before[i].first > changedTop ? grows : 0)) << i;
    EXPECT_DOUBLE_EQ(now[i].second, before[i].second + (isChanged ? grows : 0)) << i;
  }
}

namespace {

// The list as it shows: each group's key, title and count, and each row's
// to-do, place and height.
QStringList shownRows(const TodoRowList& list) {
  QStringList out;
  for (const TodoRowList::Item& it : list.items()) {
    const TodoRowList::Group& g = list.groups()[it.group];
    out << (it.kind == TodoRowList::Item::header ? g.key + " " + g.title + " " + QString::number(g.count)
                                                  : g.rows[it.index].todo->id) +
               QStringLiteral(" @%1+%2").arg(it.top).arg(it.height);
  }
  return out;
}

// `shown` comes to show what a list opened afresh by `open` shows, as `rows` reads them.
void expectShowsAsOpenedAfresh(const TodoListView& shown, FunctionRef<void(std::optional<TodoListView>&)> open,
                               QStringList (*rows)(const TodoRowList&)) {
  std::optional<TodoListView> afresh;
  open(afresh);
  const QStringList expected = rows(*afresh->groupedList());
  EXPECT_TRUE(waitUntil([&] { return rows(*shown.groupedList()) == expected; }));
  EXPECT_EQ(rows(*shown.groupedList()), expected);
}

}  // namespace

// The grouped list follows changes of the store row by row and a new filter
// afresh: after each it shows what a list opened on the same data shows.
TEST(TodoRowList, AListFollowingChangesShowsWhatAListOpenedAfreshShows) {
  TodoStore s;
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(waitFor([&](auto done) { s.engine->get<TodoTagManager>().init(done); }), QString());
  s.load();
  QList<TodoItem> todos;
  for (int i = 0; i < 120; ++i) {
    TodoItem t = makeTodo(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), i % 3 ? shortTitle(i) : longTitle(i),
                          i % 4 == 3 ? std::nullopt : std::optional(at(2025, 4, 28 + i % 6, 8 + i % 9)));
    t.star = i % 5 == 0;
    todos << t;
  }
  s.manager().loadFromList(todos);
  const auto open = [&](std::optional<TodoListView>& view) {
    view.emplace(*s.engine, s.manager(), s.engine->get<EventManager>(), s.engine->get<TodoTagManager>());
    view->resize(1000, 800);
    view->show();
    EXPECT_TRUE(waitUntil([&] { return !view->groupedList()->measuresLater(); }));
  };
  std::optional<TodoListView> shown;
  open(shown);
  const auto expectAsOpenedAfresh = [&](const char* step) {
    SCOPED_TRACE(step);
    expectShowsAsOpenedAfresh(*shown, open, shownRows);
  };
  const auto held = [&](const char* id) { return *s.manager().getTodoById(id); };
  s.update(held("t000").copyWith({.start = at(2025, 5, 9, 9)}));  // 过期 to 计划, a two-line row
  expectAsOpenedAfresh("moved between groups");
  s.update(held("t010").copyWith({.isCompleted = true, .completedAt = at(2025, 5, 1, 9)}));
  expectAsOpenedAfresh("completed");
  ASSERT_EQ(waitFor([&](auto done) { s.manager().deleteTodo("t011", done); }), QString());
  expectAsOpenedAfresh("deleted");
  s.manager().filterNotifier.update(QStringLiteral("quick"), QStringLiteral("star"));
  expectAsOpenedAfresh("another filter");
  s.update(held("t001").copyWith({.star = true}));
  expectAsOpenedAfresh("starred under the new filter");
}

namespace {

// A store of `count` to-dos over the date groups (and the priorities and two
// tags), every third title two lines long.
void loadDatedTodos(TodoStore& s, int count) {
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(waitFor([&](auto done) { s.engine->get<TodoTagManager>().init(done); }), QString());
  s.load();
  QList<TodoItem> todos;
  for (int i = 0; i < count; ++i) {
    TodoItem t = makeTodo(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')), i % 3 ? shortTitle(i) : longTitle(i),
                          i % 4 == 3 ? std::nullopt : std::optional(at(2025, 4, 28 + i % 6, 8 + i % 9)));
    t.star = i % 5 == 0;
    t.priority = TodoPriority(i % 4);
    if (i % 3 == 1) t.tagIds = {i % 2 ? QStringLiteral("default_tag_work") : QStringLiteral("default_tag_family")};
    todos << t;
  }
  s.manager().loadFromList(todos);
}

// The list opened and shown whole, each of its rows laid out.
void openList(TodoStore& s, std::optional<TodoListView>& view, qsizetype perTurn) {
  view.emplace(*s.engine, s.manager(), s.engine->get<EventManager>(), s.engine->get<TodoTagManager>(), nullptr,
               TodoListView::Options{.computeItemsPerTurn = perTurn});
  view->resize(1000, 800);
  view->show();
}
bool shownWhole(const std::optional<TodoListView>& view) {
  return waitUntil([&] { return !view->computesLater() && !view->groupedList()->measuresLater(); });
}
// Runs the loop one pass at a time until `done`: each pass runs each of the
// list's turns once, so a state between two turns can be seen however fast
// the machine is (a wait of several milliseconds may run them all).
bool turnUntil(FunctionRef<bool()> done) {
  QDeadlineTimer deadline(20000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

}  // namespace

// A list worked out a few to-dos a turn opens on what a list worked out at
// once shows: the same groups, rows, places and heights; until then it shows
// nothing, and no turn lays out its rows all at once.
TEST(TodoListView, AListOpenedOverSeveralTurnsShowsWhatAWholeComputationShows) {
  TodoStore s;
  loadDatedTodos(s, 900);
  std::optional<TodoListView> whole, staged;
  openList(s, whole, 1000);
  ASSERT_FALSE(whole->computesLater());
  ASSERT_TRUE(shownWhole(whole));
  openList(s, staged, 7);
  EXPECT_TRUE(staged->computesLater());
  EXPECT_TRUE(staged->groupedList()->items().empty());
  ASSERT_TRUE(turnUntil([&] { return !staged->computesLater(); }));
  // Shown with the rows in view and a turn's worth laid out, the rest after.
  EXPECT_TRUE(staged->groupedList()->measuresLater());
  ASSERT_TRUE(shownWhole(staged));
  EXPECT_EQ(idsOf(staged->todos()), idsOf(whole->todos()));
  EXPECT_EQ(shownRows(*staged->groupedList()), shownRows(*whole->groupedList()));
  EXPECT_EQ(shownRows(*staged->groupedList()).size(), 900 + 4);  // the four date groups' headers
}

// Changes that come while a list is worked out over several turns (the
// store's, then a new filter) show once it is shown: it ends as a list
// opened afterwards shows.
TEST(TodoListView, AChangeWhileAListIsWorkedOutEndsShown) {
  TodoStore s;
  loadDatedTodos(s, 2000);
  std::optional<TodoListView> view;
  openList(s, view, 1);
  // The store's change is told to the view while it still works the list out.
  std::optional<bool> toldWhileComputing;
  QObject::connect(&s.manager().changeCounter, &ChangeCounter::changed, view->groupedList(),
                   [&] { toldWhileComputing = toldWhileComputing.value_or(view->computesLater()); });
  std::optional<QString> written;
  s.manager().updateTodo(s.manager().getTodoById("t0000")->copyWith({.title = QString("改过的待办"), .start = at(2025, 5, 9, 9)}),
                         [&](const QString& error) { written = error; });
  // Only the store's answer is delivered meanwhile, no turn of the list's, and
  // the store's notice (50 ms after a change) falls due: however fast the list
  // would be worked out, the change comes in the middle of it.
  QDeadlineTimer deadline(20000);
  while (!written && !deadline.hasExpired()) {
    QCoreApplication::sendPostedEvents();
    QThread::msleep(1);
  }
  ASSERT_EQ(written, QString());
  QThread::msleep(100);
  ASSERT_TRUE(turnUntil([&] { return toldWhileComputing.has_value(); }));
  EXPECT_TRUE(*toldWhileComputing);
  ASSERT_TRUE(shownWhole(view));
  std::optional<TodoListView> afterwards;
  openList(s, afterwards, 100000);
  ASSERT_TRUE(shownWhole(afterwards));
  EXPECT_EQ(shownRows(*view->groupedList()), shownRows(*afterwards->groupedList()));
  const int changed = view->groupedList()->itemOfTodo("t0000");
  ASSERT_GE(changed, 0);
  const TodoRowList::Item& row = view->groupedList()->items()[size_t(changed)];
  EXPECT_EQ(view->groupedList()->groups()[row.group].rows[row.index].todo->title, QStringLiteral("改过的待办"));

  // A filter chosen while the list for the last one is worked out.
  s.manager().filterNotifier.update(QStringLiteral("quick"), QStringLiteral("all"));
  view.reset();
  openList(s, view, 3);
  ASSERT_TRUE(view->computesLater());
  s.manager().filterNotifier.update(QStringLiteral("quick"), QStringLiteral("star"));
  ASSERT_TRUE(shownWhole(view));
  afterwards.reset();
  openList(s, afterwards, 100000);
  ASSERT_TRUE(shownWhole(afterwards));
  EXPECT_EQ(idsOf(view->todos()), idsOf(afterwards->todos()));
  EXPECT_EQ(shownRows(*view->groupedList()), shownRows(*afterwards->groupedList()));
  EXPECT_LT(view->todos().size(), 2000);
}

namespace {

// The list as it shows, and where each row's title, circle and meta lie.
QStringList laidOutRows(const TodoRowList& list) {
  QStringList out = shownRows(list);
  for (size_t i = 0; i < list.items().size(); ++i) {
    const TodoRowList::Item& it = list.items()[i];
    if (it.kind != TodoRowList::Item::row) continue;
    const TodoRowGeometry& g = it.geometry();
    out[qsizetype(i)] += QStringLiteral(" title %1,%2 %3x%4 circle %5,%6 meta %7%8")
                             .arg(g.title.x())
                             .arg(g.title.y())
                             .arg(g.title.width())
                             .arg(g.title.height())
                             .arg(g.circle.x())
                             .arg(g.circle.y())
                             .arg(g.meta.y())
                             .arg(g.provisional ? QStringLiteral(" provisional") : QString());
  }
  return out;
}

}  // namespace

// A list of more rows than one turn lays out, in each grouping and scrolled
// to its middle, follows changes of the store row by row: after each it shows
// what a list opened afresh and laid out whole shows, each row's parts where
// that list puts them.
TEST(TodoRowList, ALongListFollowingChangesInEachGroupingShowsWhatAWholeLayoutShows) {
  for (const TodoGroupType grouping : {TodoGroupType::date, TodoGroupType::priority, TodoGroupType::list, TodoGroupType::tag}) {
    SCOPED_TRACE(todoGroupTypeText(grouping).toStdString());
    TodoStore s;
    loadDatedTodos(s, 900);
    const auto open = [&](std::optional<TodoListView>& view) {
      view.emplace(*s.engine, s.manager(), s.engine->get<EventManager>(), s.engine->get<TodoTagManager>());
      view->setArgs({.groupType = grouping});
      view->resize(1000, 800);
      view->show();
      EXPECT_TRUE(waitUntil([&] { return !view->computesLater() && !view->groupedList()->measuresLater(); }));
    };
    std::optional<TodoListView> shown;
    open(shown);
    QScrollBar* scroll = shown->groupedList()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum() / 2);
    const auto expectAsLaidOutWhole = [&](const char* step) {
      SCOPED_TRACE(step);
      expectShowsAsOpenedAfresh(*shown, open, laidOutRows);
    };
    const auto held = [&](const char* id) { return *s.manager().getTodoById(id); };
    s.update(held("t0401").copyWith({.title = longTitle(401)}));  // a one-line row takes two
    expectAsLaidOutWhole("a title grown");
    s.update(held("t0000").copyWith({.title = shortTitle(0),
                                     .start = at(2025, 5, 9, 9),
                                     .priority = TodoPriority::high,
                                     .tagIds = QStringList{QStringLiteral("default_tag_personal")}}));
    expectAsLaidOutWhole("moved between groups");
    s.update(held("t0010").copyWith({.isCompleted = true, .completedAt = at(2025, 5, 1, 9)}));
    expectAsLaidOutWhole("completed");
    ASSERT_EQ(waitFor([&](auto done) { s.manager().deleteTodo("t0011", done); }), QString());
    expectAsLaidOutWhole("deleted");
    TodoItem added = makeTodo(QStringLiteral("t0900"), longTitle(900), at(2025, 4, 30, 10));
    added.priority = TodoPriority::medium;
    s.add(added);
    expectAsLaidOutWhole("added");
    // Painted at the same place, the two lists look alike.
    std::optional<TodoListView> afresh;
    open(afresh);
    afresh->groupedList()->verticalScrollBar()->setValue(scroll->value());
    const QImage painted = shown->groupedList()->viewport()->grab().toImage();
    EXPECT_EQ(painted, afresh->groupedList()->viewport()->grab().toImage());
    saveScreenshot(painted, QStringLiteral("todo/long_list_followed_%1").arg(int(grouping)));
  }
}
