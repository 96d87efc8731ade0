#include "calendar/event/event_manager.h"
#include "calendar/calendar_view_notifiers.h"
#include "engine/preferences_store.h"
#include "todo/todo_calendar_source.h"
#include "settings/settings_manager.h"

#include "todo/todo_test_support.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

struct TodoCalendar : ::testing::Test {
  TodoStore s;
  std::shared_ptr<TodoCalendarSource> source;
  EventManager& events() { return s.engine->get<EventManager>(); }
  void SetUp() override {
    s.load();
    source = std::make_shared<TodoCalendarSource>(s.manager());
    source->connectTo(events());
    ASSERT_EQ(waitFor([&](auto d) { events().init(source, {}, d); }), QString());
  }
};

TEST_F(TodoCalendar, DatedToDosJoinTheRangeQueries) {
  s.add(makeTodo("one", "一次", at(2025, 5, 7, 9)));
  s.add(makeTodo("undated", "无日期"));
  TodoItemFields f;
  f.id = "daily";
  f.title = "每天";
  f.start = at(2025, 5, 5, 8);
  f.recurrence = EventRecurrence(FrequencyType::daily);
  f.repeatOffsetDate = at(2025, 5, 6, 8);
  s.add(TodoItem(f));
  const ItemList day = events().getEventsForDay(at(2025, 5, 7));
  EXPECT_EQ(idsOf(day), (QStringList{"daily__2025-05-07", "one"}));
  const ItemList earlier = events().getEventsForDay(at(2025, 5, 6));
  ASSERT_EQ(earlier.size(), 1);
  // A done occurrence keeps its completion in the copy the calendar shows.
  EXPECT_TRUE(static_cast<const TodoItem&>(*earlier[0]).isCompleted);
  s.engine->get<SettingsManager>().set(Setting::showCompletedTodosInCalendar, false);
  events().clearDayCache();
  EXPECT_TRUE(events().getEventsForDay(at(2025, 5, 6)).isEmpty());
}

TEST_F(TodoCalendar, ABurstOfChangesNotifiesTheMonthOnce) {
  auto month = CalendarViewNotifiers::of(events()).addMonthNotifier(at(2025, 5, 1));
  int notices = 0;
  month->addListener([&] { ++notices; });
  // The load's own notice can come late on a busy machine: wait until the month is quiet.
  for (int before = -1; before != notices;) {
    before = notices;
    drainEvents(300);
  }
  notices = 0;
  // One burst: the five adds are started together, as a paste or a sync pull does.
  int pending = 5;
  for (int i = 0; i < 5; ++i)
    s.manager().addTodo(makeTodo(QString::number(i), "t", at(2025, 5, 10 + i, 9)), [&](const QString& error) {
      EXPECT_EQ(error, QString());
      --pending;
    });
  // The answers are let in together, as one moment's: a loaded machine must not spread
  // them over several folds.
  QThread::msleep(1500);
  ASSERT_TRUE(waitUntil([&] { return pending == 0 && notices > 0; }, 5000));
  drainEvents(300);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(idsOf(events().getEventsForDay(at(2025, 5, 12))), QStringList{"2"});
  // A change in June leaves May alone.
  s.add(makeTodo("june", "t", at(2025, 6, 20, 9)));
  drainEvents(400);
  EXPECT_EQ(notices, 1);
}

// Every kind of to-do the range queries meet, spread over two years: short
// and long one-offs, all-day ones, ones in far zones, one whose end comes
// before its start, undated ones and series.
QList<TodoItem> spreadTodos(int count) {
  const QStringList zones = {"", "Asia/Shanghai", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"};
  QList<TodoItem> out;
  for (int i = 0; i < count; ++i) {
    TodoItemFields f;
    f.id = QStringLiteral("t%1").arg(i);
    f.title = f.id;
    const int kind = i % 8;
    if (kind != 7) {
      const DateTime start = at(2025 + (i / 8) % 2, 1 + (i * 7) % 12, 1 + (i * 11) % 28, (i * 5) % 24, 15 * (i % 4));
      f.start = start;
      f.end = kind == 1 ? start.addDays(12 + i % 30) : kind == 2 ? start.addMinutes(-90) : start.addMinutes(45);
      f.allDay = kind == 3;
      if (!zones[i % zones.size()].isEmpty()) f.startTimezone = zones[i % zones.size()];
      if (kind == 4) f.recurrence = EventRecurrence(FrequencyType::weekly);
    }
    out << TodoItem(f);
  }
  return out;
}

// What a range must get: every dated series that starts before its end, and
// every one-off whose span meets the range.
QStringList mustMeet(const QList<TodoPtr>& todos, const DateTime& start, const DateTime& end) {
  QStringList out;
  for (const TodoPtr& t : todos) {
    if (!t->start) continue;
    const DateTime a = *t->start, b = t->end.value_or(a);
    const DateTime lo = a.isBefore(b) ? a : b, hi = a.isBefore(b) ? b : a;
    if (!lo.isAfter(end) && (t->recurrence || !hi.isBefore(start))) out << t->id;
  }
  return out;
}

TEST_F(TodoCalendar, ARangeGetsTheToDosNearItThroughTheIndexThroughEveryChange) {
  s.manager().loadFromList(spreadTodos(4000));
  struct Range {
    const char* name;
    DateTime start, end;
  };
  const Range ranges[] = {
      {"a day", at(2025, 5, 7), at(2025, 5, 8).addMicros(-1)},
      {"a week", at(2025, 12, 29), at(2026, 1, 5).addMicros(-1)},
      {"a month grid", at(2026, 2, 23), at(2026, 4, 6).addMicros(-1)},
      {"three months", at(2025, 11, 1), at(2026, 2, 1).addMicros(-1)},
      {"before every to-do", at(2020, 1, 1), at(2020, 1, 2)},
  };
  // Each step changes the store, then every range is asked again.
  const std::function<void()> steps[] = {
      [] {},
      // Moved by months, made undated, dated again.
      [&] {
        TodoItem moved = *s.manager().heldTodo("t40");
        moved.start = at(2025, 5, 7, 10);
        moved.end = at(2025, 5, 7, 11);
        s.update(moved);
        TodoItem undated = *s.manager().heldTodo("t16");
        undated.start.reset();
        undated.end.reset();
        s.update(undated);
        TodoItem dated = *s.manager().heldTodo("t7");
        dated.start = at(2025, 12, 31, 23);
        dated.end = at(2026, 1, 1, 1);
        s.update(dated);
      },
      // Most of them deleted at once: the held to-dos are renumbered.
      [&] {
        QStringList gone;
        for (int i = 0; i < 4000; i += 4) gone << QStringLiteral("t%1").arg(i) << QStringLiteral("t%1").arg(i + 1)
                                              << QStringLiteral("t%1").arg(i + 2);
        gone.removeAll("t40");
        gone.removeAll("t7");
        ASSERT_EQ(waitFor([&](auto done) { s.manager().deleteTodos(gone, done); }), QString());
      },
  };
  for (size_t step = 0; step < std::size(steps); ++step) {
    steps[step]();
    const QList<TodoPtr> held = s.manager().getAllTodos();
    QStringList heldOrder;
    for (const TodoPtr& t : held) heldOrder << t->id;
    for (const Range& r : ranges) {
      SCOPED_TRACE(std::string(r.name) + ", step " + std::to_string(step));
      QStringList got;
      for (const auto& item : source->itemsInRange(r.start, r.end)) got << item->id;
      for (const QString& id : mustMeet(held, r.start, r.end)) EXPECT_TRUE(got.contains(id)) << id.toStdString();
      // In the store's order, each once, and only the near ones: no range
      // above needs more than a fraction of the store.
      QStringList inOrder = heldOrder;
      inOrder.removeIf([&](const QString& id) { return !got.contains(id); });
      EXPECT_EQ(got, inOrder);
      EXPECT_LT(got.size(), held.size() / 3);
    }
  }
  EXPECT_TRUE(idsOf(events().getEventsForDay(at(2025, 5, 7))).contains("t40"));
  EXPECT_FALSE(idsOf(events().getEventsInRange(at(2025, 1, 1), at(2027, 1, 1))).contains("t16"));
}

// The to-dos' series are expanded beside the query on its other threads, as
// the events' are: the answer (each occurrence, its start and whether it is
// done, in order) is the one expanding them all on the asking thread gives.
// Series of both kinds, in zones and not, partly done, with done ones shown
// and hidden.
TEST_F(TodoCalendar, SeriesExpandedOnOtherThreadsAnswerAsOnTheAskingOne) {
  // The same to-dos, its series kept to the asking thread.
  struct OneThread final : CalendarItemSource {
    std::shared_ptr<TodoCalendarSource> to;
    QList<std::shared_ptr<CalendarItem>> itemsInRange(const DateTime& start, const DateTime& end) override {
      return to->itemsInRange(start, end);
    }
    QString categoryIdOf(const CalendarItem& item) const override { return to->categoryIdOf(item); }
    bool isCompletedAt(const CalendarItem& item, const DateTime& at) const override { return to->isCompletedAt(item, at); }
    void prepareOccurrence(const CalendarItem& master, CalendarItem& copy, const DateTime& at) const override {
      to->prepareOccurrence(master, copy, at);
    }
  };
  ASSERT_TRUE(source->expandsOnAnyThread());
  const QStringList zones = {"", "Asia/Shanghai", "America/New_York"};
  QList<TodoItem> todos;
  for (int i = 0; i < 400; ++i) {
    TodoItemFields f;
    f.id = QStringLiteral("s%1").arg(i);
    f.title = f.id;
    f.start = at(2025, 1 + i % 6, 1 + i % 28, (i * 5) % 24, 15 * (i % 4));
    f.end = f.start->addMinutes(30 + i % 90);
    f.allDay = i % 9 == 0;
    if (!zones[i % 3].isEmpty()) f.startTimezone = zones[i % 3];
    f.recurrence = EventRecurrence(i % 2 ? FrequencyType::daily : FrequencyType::weekly);
    if (i % 4 == 0) f.repeatOffsetDate = at(2025, 7, 1 + i % 20, 8);
    todos << TodoItem(f);
  }
  s.manager().loadFromList(todos);
  const auto answer = [&](const DateTime& start, const DateTime& end) {
    QStringList out;
    for (const auto& item : events().getAllItemsInRange(start, end))
      out << item->id + u'@' + item->start->toIso8601() +
                 (static_cast<const TodoItem&>(*item).isCompleted ? QStringLiteral(" done") : QString());
    return out;
  };
  struct Range {
    const char* name;
    DateTime start, end;
  };
  const Range ranges[] = {
      {"a day", at(2025, 7, 7), at(2025, 7, 8).addMicros(-1)},
      {"a week", at(2025, 7, 14), at(2025, 7, 21).addMicros(-1)},
      {"a month grid", at(2025, 6, 30), at(2025, 8, 11).addMicros(-1)},
  };
  std::vector<QStringList> beside;
  for (const bool shown : {true, false}) {
    s.engine->get<SettingsManager>().set(Setting::showCompletedTodosInCalendar, shown);
    for (const Range& r : ranges) beside.push_back(answer(r.start, r.end));
  }
  auto oneThread = std::make_shared<OneThread>();
  oneThread->to = source;
  ASSERT_EQ(waitFor([&](auto d) { events().init(oneThread, {}, d); }), QString());
  size_t next = 0;
  for (const bool shown : {true, false}) {
    s.engine->get<SettingsManager>().set(Setting::showCompletedTodosInCalendar, shown);
    for (const Range& r : ranges) {
      SCOPED_TRACE(std::string(r.name) + (shown ? ", done ones shown" : ", done ones hidden"));
      const QStringList expected = answer(r.start, r.end);
      ASSERT_GT(expected.size(), 20);
      EXPECT_EQ(beside[next++], expected);
    }
  }
  EXPECT_NE(beside[0], beside[3]);  // some occurrences are done
}

// A load from the file files its to-dos in the index at once: the ranges get
// what they got from the to-dos as they were saved.
TEST_F(TodoCalendar, ALoadFromTheFileFindsTheSameToDosOfARange) {
  ASSERT_EQ(waitFor([&](auto done) { s.manager().saveTodosTogether(spreadTodos(800), {}, {}, done); }), QString());
  const auto idsIn = [&](const DateTime& start, const DateTime& end) {
    QStringList ids;
    for (const auto& item : source->itemsInRange(start, end)) ids << item->id;
    ids.sort();
    return ids;
  };
  const QStringList week = idsIn(at(2025, 12, 29), at(2026, 1, 5).addMicros(-1));
  const QStringList month = idsIn(at(2025, 4, 28), at(2025, 6, 9).addMicros(-1));
  ASSERT_FALSE(week.isEmpty());
  s.load();
  EXPECT_EQ(s.manager().todoCount(), 800);
  EXPECT_EQ(idsIn(at(2025, 12, 29), at(2026, 1, 5).addMicros(-1)), week);
  EXPECT_EQ(idsIn(at(2025, 4, 28), at(2025, 6, 9).addMicros(-1)), month);
}

}  // namespace
