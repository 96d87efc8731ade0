#include "home_widgets/todo_quadrant_payload.h"

#include "calendar/event/todo_item.h"
#include "days_matter/special_day_fixture.h"
#include "home_widgets/widget_hash.h"
#include "widget_golden.h"

#include <gtest/gtest.h>

namespace todo_quadrant_test {

std::shared_ptr<TodoItem> quadrantTodo(const QString& id, TodoPriority priority, std::optional<DateTime> start,
                                       bool allDay = false, const std::function<void(TodoItemFields&)>& more = {}) {
  TodoItemFields f;
  f.id = id;
  f.title = id;
  f.priority = priority;
  f.start = start;
  f.end = start;
  f.allDay = allDay;
  f.createdAt = DateTime::utc(2025, 1, 1);
  if (more) more(f);
  return std::make_shared<TodoItem>(std::move(f));
}

QStringList titlesOf(const Json& list) {
  QStringList out;
  for (const Json& e : list) out.append(json::getString(e, "title"));
  return out;
}

struct QuadrantFixture : SpecialDayFixture {
  DateTime now = DateTime::local(2025, 3, 15, 10);
  QuadrantFixture() { setToday(2025, 3, 15, 10); }
  Json payload(const QList<std::shared_ptr<TodoItem>>& todos, bool customSort = false) {
    return buildTodoQuadrantPayload(*engine, todos, now, customSort);
  }
};

TEST(TodoQuadrantPayload, EmptyQuadrants) {
  QuadrantFixture f;
  EXPECT_EQ(json::dump(f.payload({})), "{\"q0\":[],\"q1\":[],\"q2\":[],\"q3\":[]}");
}

TEST(TodoQuadrantPayload, QuadrantsByPriority) {
  QuadrantFixture f;
  auto seriesDone = quadrantTodo("seriesDone", TodoPriority::high, DateTime::local(2025, 3, 1, 8), false,
                                 [](TodoItemFields& t) { t.recurrence = EventRecurrence(FrequencyType::daily); });
  seriesDone->cachedNextOccurrence.reset();  // no open occurrence left
  const Json p = f.payload({quadrantTodo("none", TodoPriority::none, std::nullopt),
                            quadrantTodo("high", TodoPriority::high, DateTime::local(2025, 3, 16, 9, 5)),
                            quadrantTodo("low", TodoPriority::low, DateTime::local(2025, 3, 18), true),
                            quadrantTodo("medium", TodoPriority::medium, DateTime::local(2026, 1, 9, 8)),
                            quadrantTodo("done", TodoPriority::high, std::nullopt, false,
                                         [](TodoItemFields& t) { t.isCompleted = true; }),
                            seriesDone});
  EXPECT_EQ(titlesOf(p["q0"]), QStringList{"high"});
  EXPECT_EQ(titlesOf(p["q1"]), QStringList{"medium"});
  EXPECT_EQ(titlesOf(p["q2"]), QStringList{"low"});
  EXPECT_EQ(titlesOf(p["q3"]), QStringList{"none"});

  struct Case {
    const char* quadrant;
    int year, month, day, hour, min;
    const char* label;
  };
  const Case cases[] = {
      {"q0", 2025, 3, 16, 9, 5, "明天 09:05"},     // timed, tomorrow
      {"q1", 2026, 1, 9, 8, 0, "2026年1月9日 08:00"},  // another year
      {"q2", 2025, 3, 18, 0, 0, "3月18日"},        // all-day, in three days
      {"q3", 0, 0, 0, 0, 0, ""},                   // undated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quadrant);
    const Json& e = p[c.quadrant][0];
    EXPECT_EQ(e["year"], c.year);
    EXPECT_EQ(e["month"], c.month);
    EXPECT_EQ(e["day"], c.day);
    EXPECT_EQ(e["hour"], c.hour);
    EXPECT_EQ(e["min"], c.min);
    EXPECT_EQ(e["dateLabel"], c.label);
    EXPECT_EQ(e["tag"], "");
    EXPECT_EQ(e["rawTitle"], e["title"]);
  }
  expectWidgetGolden(p, "todo_quadrants.json");
}

TEST(TodoQuadrantPayload, IdsAsNumbers) {
  QuadrantFixture f;
  const QString uuid = QStringLiteral("3f2a9c1e-8b7d-4c6a-9e5f-0a1b2c3d4e5f");
  const Json p = f.payload({quadrantTodo("42", TodoPriority::none, std::nullopt),
                            quadrantTodo("0042", TodoPriority::none, std::nullopt),
                            quadrantTodo(uuid, TodoPriority::none, std::nullopt)});
  QList<qint64> ids;
  for (const Json& e : p["q3"]) ids.append(e["todoId"].get<qint64>());
  // Later creation first; all three were created together, so the id text orders them (descending).
  EXPECT_EQ(ids.size(), 3);
  EXPECT_TRUE(ids.contains(42));
  EXPECT_EQ(ids.count(42), 2);
  EXPECT_TRUE(ids.contains(widgetHash(uuid)));
}

TEST(TodoQuadrantPayload, ManualOrderWhenCustomSortIsOn) {
  QuadrantFixture f;
  const auto first = quadrantTodo("first", TodoPriority::medium, DateTime::local(2025, 3, 20, 9), false,
                                  [](TodoItemFields& t) { t.order = 1; });
  const auto second = quadrantTodo("second", TodoPriority::medium, DateTime::local(2025, 3, 16, 9), false,
                                   [](TodoItemFields& t) { t.order = 2; });
  EXPECT_EQ(titlesOf(f.payload({first, second}, true)["q1"]), (QStringList{"first", "second"}));
  EXPECT_EQ(titlesOf(f.payload({first, second}, false)["q1"]), (QStringList{"second", "first"}));
}

// A large list is taken in steps, a few to-dos a turn, and joined into the
// same payload the whole list gives at once, each quadrant in the page's
// priority order.
TEST(TodoQuadrantPayload, TakenInStepsItIsTheSamePayload) {
  QuadrantFixture f;
  QList<std::shared_ptr<TodoItem>> todos;
  for (int i = 0; i < 3000; ++i)
    todos << quadrantTodo(QString::number(i), TodoPriority(i % 4),
                          i % 5 == 0 ? std::nullopt : std::optional(DateTime::local(2025, 1 + i % 12, 1 + i % 28, i % 24)),
                          i % 7 == 0, [i](TodoItemFields& t) {
                            t.isCompleted = i % 9 == 0;
                            t.star = i % 6 == 0;
                            t.createdAt = DateTime::utc(2025, 1, 1).addSeconds(i % 50);
                          });
  for (const bool customSort : {false, true}) {
    SCOPED_TRACE(customSort);
    TodoQuadrantPayloadParts parts(todos, f.now, customSort);
    int turns = 1;
    while (parts.take(*f.engine, 0)) ++turns;
    EXPECT_GT(turns, 10);
    const Json stepped = Json::parse(std::move(parts).text());
    const Json whole = f.payload(todos, customSort);
    EXPECT_EQ(json::dump(stepped), json::dump(whole));
    int listed = 0;
    for (const char* q : {"q0", "q1", "q2", "q3"}) {
      const Json& list = stepped[q];
      listed += int(list.size());
      for (size_t i = 1; i < list.size(); ++i) {
        const auto a = todos[json::getString(list[i - 1], "title").toInt()];
        const auto b = todos[json::getString(list[i], "title").toInt()];
        EXPECT_LT(compareTodosForPriorityGroup(*f.engine, *a, *b, customSort), 0);
      }
    }
    EXPECT_EQ(listed, 3000 - 3000 / 9 - 1);
  }
}

}  // namespace todo_quadrant_test
