#include "home_widgets/widget_hash.h"
#include "home_widgets/widget_item_link.h"
#include "home_widgets/widget_link.h"

#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

TEST(WidgetLink, IdsComeBackAsWrittenAfterEncodingAndParsing) {
  const QString ids[] = {
      QStringLiteral("course_occurrence:12:2025-03-07"),
      QStringLiteral("a b  c"),
      QStringLiteral("x&y=z"),
      QStringLiteral("生日__milestone_100"),
      QStringLiteral("plus+sign%25 and ~._-"),
      QStringLiteral("emoji 🎂"),
  };
  for (const QString& id : ids) {
    const QString link = widgetItemLink("event", id, DateTime::local(2025, 1, 2));
    EXPECT_FALSE(link.contains(u' ')) << link.toStdString();
    const WidgetLink parsed = WidgetLink::parse(link);
    EXPECT_EQ(parsed.value("id"), id) << link.toStdString();
    EXPECT_EQ(parsed.value("type"), QStringLiteral("event"));
    EXPECT_TRUE(parsed.has("homeWidget"));
    EXPECT_EQ(parsed.scheme(), QStringLiteral("tavurion"));
    EXPECT_EQ(parsed.host(), QStringLiteral("message"));
  }
  // The form codec, not QUrlQuery: a space travels as "+", kept characters as they are.
  EXPECT_EQ(widgetFormEncode("a b&c:d~._-"), QStringLiteral("a+b%26c%3Ad~._-"));
  EXPECT_EQ(WidgetLink::decodeComponent(u"a+b%26c%3Ad~._-%E6%97%A5"), QStringLiteral("a b&c:d~._-日"));
  EXPECT_EQ(WidgetLink::decodeComponent(u"100%"), QStringLiteral("100%"));  // a lone "%" stays
  EXPECT_EQ(WidgetLink::decodeComponent(u"%zz+1"), QStringLiteral("%zz 1"));
  // Why our own: QUrlQuery keeps the "+" of an encoded space.
  EXPECT_NE(QUrlQuery("id=a+b").queryItemValue("id", QUrl::FullyDecoded), QStringLiteral("a b"));
}

TEST(WidgetLink, DatesMustExistAsWritten) {
  const struct {
    const char* query;
    std::optional<std::array<int, 3>> date;
  } cases[] = {
      {"year=2025&month=2&day=29", std::nullopt},
      {"year=2024&month=2&day=29", std::array{2024, 2, 29}},
      {"year=2025&month=02&day=07", std::array{2025, 2, 7}},
      {"year=2025&month=13&day=1", std::nullopt},
      {"year=2025&month=4&day=31", std::nullopt},
      {"year=2025&month=4&day=0", std::nullopt},
      {"year=2025&month=4", std::nullopt},
      {"year=2025&month=x&day=1", std::nullopt},
      {"year=2025&month=4&day=", std::nullopt},
      {"year=99999999999&month=1&day=1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto date = widgetDateFromUri(QStringLiteral("tavurion://message?type=event&") + QLatin1String(c.query));
    ASSERT_EQ(date.has_value(), c.date.has_value()) << c.query;
    if (!date) continue;
    EXPECT_EQ(date->year(), (*c.date)[0]) << c.query;
    EXPECT_EQ(date->month(), (*c.date)[1]) << c.query;
    EXPECT_EQ(date->day(), (*c.date)[2]) << c.query;
    EXPECT_EQ(date->hour(), 0);
  }
}

namespace {

TodoItem linkTodo(const QString& id, const QString& title, std::optional<DateTime> start = std::nullopt,
                  bool daily = false) {
  TodoItemFields f;
  f.id = id;
  f.title = title;
  f.start = start;
  if (daily) f.recurrence = EventRecurrence(FrequencyType::daily);
  return TodoItem(f);
}

// The popup's copy of the to-dos: loaded from a list, nothing written.
struct LinkTodos {
  Engine engine{Engine::Options{.kind = EngineKind::almanacPopup}};
  TodoManager& todos = engine.get<TodoManager>();
  LinkTodos() {
    todos.loadFromList({linkTodo("42", "数字"), linkTodo("uuid-a", "文字"),
                        linkTodo("series", "每天", DateTime::local(2025, 3, 1, 8), true)});
  }
  QString resolve(const QString& query) const {
    const auto todo = resolveTodoFromWidgetUri(todos, QStringLiteral("tavurion://message?type=todo&") + query);
    return todo ? todo->id : QStringLiteral("<none>");
  }
};

}  // namespace

TEST(WidgetLink, TodosResolveByIdNumberHashOrTheTappedDaysOccurrence) {
  LinkTodos t;
  const QString hash = QString::number(widgetHash("uuid-a"));
  const struct {
    QString query;
    QString found;
  } cases[] = {
      {"id=uuid-a", "uuid-a"},
      {"id=0042", "42"},
      {"id=" + hash, "uuid-a"},
      {"id=nothing&year=2025&month=3&day=7", "<none>"},
      {"id=", "<none>"},
      {"year=2025&month=3&day=7", "<none>"},
      // A series found by its id opens the tapped day's occurrence…
      {"id=series&year=2025&month=3&day=7", "series__2025-03-07"},
      // …the series itself without a date…
      {"id=series", "series"},
      // …and an occurrence id, or its hash, names that occurrence.
      {"id=series__2025-03-09", "series__2025-03-09"},
      {"id=" + QString::number(widgetHash("series__2025-03-10")) + "&year=2025&month=3&day=10", "series__2025-03-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.resolve(c.query), c.found) << c.query.toStdString();
}
