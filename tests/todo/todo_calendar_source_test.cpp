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

}  // namespace
