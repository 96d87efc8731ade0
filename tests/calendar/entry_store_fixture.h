#pragma once

// A window engine with real events.db and todos.db files for the calendar
// entry actions, with scripted answers to their questions.

#include "calendar/calendar_world.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "todo/account/todo_account_manager.h"
#include "todo/entry_date_change.h"
#include "todo/event_item_actions.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace entry_store_test {

using calendar_test::storedTodoRows;

inline DateTime dcAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// One window engine with its event and to-do stores on files in a temporary
// folder, and scripted answers to the scope question.
struct DateChangeWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(dcAt(2026, 3, 1, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;
  QWidget view;
  std::optional<QString> scopeAnswer;
  QStringList asked, toasts;
  int changedCount = 0;

  DateChangeWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    fakes.calendars->categories["default_category_work"].color = 0xFF2196F3u;
    fakes.install(*engine);
    engine->get<CalendarAccountManager>().setAccounts(
        {{"default_account",
          "我的日历",
          {{"default_category_work", "default_account", "工作", true, true},
           {"default_category_personal", "default_account", "个人", true, true},
           {"default_category_todo", "default_account", "待办", true, true}}},
         {"caldav_account", "公司 CalDAV", {{"caldav_cal", "caldav_account", "项目", true, true}}},
         {"subscription_account", "订阅", {{"subscribed", "subscription_account", "节目表", true, false}}}});
    for (auto load : std::initializer_list<std::function<void(std::function<void(const QString&)>)>>{
             [&](auto done) { engine->get<TodoTagManager>().init(done); },
             [&](auto done) { engine->get<TodoAccountManager>().init(done); },
             [&](auto done) { todos().loadFromDatabase(false, done); }}) {
      std::optional<QString> error;
      load([&](const QString& e) { error = e; });
      EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
      EXPECT_EQ(error.value_or("<none>"), QString());
    }
  }
  EventManager& events() { return engine->get<EventManager>(); }
  TodoManager& todos() { return engine->get<TodoManager>(); }

  EventPtr addEvent(const QString& id, DateTime start, std::optional<DateTime> end, bool allDay = false,
                    std::optional<EventRecurrence> rule = std::nullopt) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = "晨会 " + id;
    e->categoryId = "default_category_work";
    e->start = start;
    e->end = end;
    e->allDay = allDay;
    if (rule) e->recurrence = *rule;
    events().addEvent(e);
    flush();
    return e;
  }
  void addTodo(const QString& id, DateTime start, std::optional<EventRecurrence> rule = std::nullopt) {
    TodoItemFields f;
    f.id = id;
    f.title = "浇花 " + id;
    f.start = start;
    f.end = start.addHours(1);
    f.listId = "inbox";
    f.tagIds = {"home"};
    f.priority = TodoPriority::high;
    if (rule) f.recurrence = *rule;
    std::optional<QString> error;
    todos().addTodo(TodoItem(f), [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    ASSERT_EQ(*error, QString());
  }
  void flush() {
    bool done = false;
    engine->get<EventDatabase>().selectAll([&](QList<Json>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // events.db as it is on disk, by id.
  QHash<QString, CalendarEvent> eventRows() {
    flush();
    return calendar_test::storedEventRows(*engine);
  }
  // todos.db as it is on disk, by id.
  QHash<QString, TodoItem> todoRows() { return storedTodoRows(*engine); }
  EventItemActions::Context context(const Event& e) {
    EventItemActions::Context c;
    c.engine = engine.get();
    c.events = &events();
    c.todos = &todos();
    c.event = e;
    c.context = &view;
    c.onChanged = [this] { ++changedCount; };
    c.prompts.askScope = [this](const QString& label, const QString& verb, std::function<void(std::optional<SeriesScope>)> a) {
      asked << verb + label;
      a(scopeAnswer ? seriesScopeFromText(*scopeAnswer) : std::nullopt);
    };
    c.prompts.toast = [this](const QString& m) { toasts << m; };
    return c;
  }
  void moveTo(const Event& e, const DateTime& day) {
    bool finished = false;
    EntryDateChange::setEventLikeDate(context(e), day, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    flush();
  }
  void clearDate(const Event& e) {
    bool finished = false;
    EntryDateChange::clearTodoDate(context(e), [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
  }
  // The entry of a stored event, or of one occurrence of a series, as a view hands it over.
  Event eventEntry(const QString& id, std::optional<DateTime> day = std::nullopt) {
    if (!day) return EventConverter::toEvent(*engine, *events().getEvent(id));
    for (const auto& item : events().getAllItemsInRange(*day, day->addDays(1).addMicros(-1)))
      if (item->id.startsWith(id)) return EventConverter::toEvent(*engine, *item);
    ADD_FAILURE() << "no occurrence on " << day->toIso8601().toStdString();
    return {};
  }
  Event todoEntry(const QString& id) {
    const TodoPtr t = todos().getTodoById(id);
    EXPECT_TRUE(t) << id.toStdString();
    return EventConverter::toEvent(*engine, *t);
  }
};

inline QList<CalendarEvent> othersThan(const QHash<QString, CalendarEvent>& rows, const QString& id) {
  QList<CalendarEvent> out;
  for (const auto& e : rows)
    if (e.id != id) out << e;
  return out;
}

inline EventRecurrence dcDaily() { return EventRecurrence(FrequencyType::daily); }

}  // namespace entry_store_test
