// The to-dos as the wiring installs them: a new work-day table reaches the
// repeats that only fall on work days.

#include "wiring/todo_install.h"

#include "calendar/calendar_manager.h"
#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

namespace {

// The table used to change with nobody telling the to-dos: a repeat kept the
// next day it had worked out, a day the new table makes a rest day.
TEST(TodoInstall, ANewWorkDayTableMovesTheNextDayOfAWorkDayRepeat) {
  TodoStore s;
  s.clock->setMicros(at(2025, 6, 10, 9).microsecondsSinceEpoch());  // a Tuesday
  installTodos(*s.engine);
  s.load();
  TodoItemFields f;
  f.id = QStringLiteral("workdays");
  f.title = QStringLiteral("打卡");
  f.start = at(2025, 6, 10, 9);
  f.recurrence = EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  s.add(TodoItem(f));
  const auto next = [&] { return s.manager().getTodoById(QStringLiteral("workdays"))->cachedNextOccurrence; };
  ASSERT_EQ(next(), at(2025, 6, 10, 9));

  auto& calendar = s.engine->get<CalendarManager>();
  ASSERT_TRUE(calendar.applyWorkStateSnapshot(
      Json{{"version", "99999999999"}, {"data", Json::array({Json{{"date", "20250610"}, {"state", "休"}}})}}));
  EXPECT_EQ(next(), at(2025, 6, 11, 9));
}

}  // namespace
