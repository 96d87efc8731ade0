#pragma once

// The world most calendar screen tests run in: a main window engine over a
// temporary data directory (a real events.db and a preferences file, so a
// second engine over the same directory is a restart), the holidays and solar
// terms, coloured calendars, a manual clock and the theme without animations.

#include "app/theme/theme_provider.h"
#include "calendar/built_in_calendar_sources.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/titlebar/ui/view_mode_selector.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/json_file_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/local_times.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace calendar_test {

using test_times::at;

// A timed to-do in the to-do calendar.
inline TodoItem todoAt(const QString& id, const QString& title, DateTime start, DateTime end) {
  TodoItem todo;
  todo.id = id;
  todo.title = title;
  todo.categoryId = QStringLiteral("default_category_todo");
  todo.start = start;
  todo.end = end;
  return todo;
}

// todos.db of the engine as it is on disk, by id.
inline QHash<QString, TodoItem> storedTodoRows(Engine& engine) {
  QHash<QString, TodoItem> out;
  bool done = false;
  auto& todos = engine.get<TodoManager>();
  engine.get<TodoDatabase>().getAllTodos(todos.seriesContext(), [&](TodoDatabase::Loaded loaded, const QString&) {
    for (const auto& t : loaded.todos) out.insert(t->id, *t);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

// events.db of the engine as it reads now (after the writes queued before), by id.
inline QHash<QString, CalendarEvent> storedEventRows(Engine& engine) {
  QHash<QString, CalendarEvent> out;
  bool done = false;
  engine.get<EventDatabase>().selectAll([&](QList<Json> rows, const QString&) {
    for (const Json& row : rows) {
      const CalendarEvent e = CalendarEvent::fromJson(row);
      out.insert(e.id, e);
    }
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done; }));
  return out;
}

struct CalendarWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine;
  bool dark = false;

  // The clock stands at `now`; "工作" is blue and "个人" green.
  explicit CalendarWorld(DateTime now, bool darkTheme = false)
      : clock(std::make_shared<ManualClock>(now.microsecondsSinceEpoch())), dark(darkTheme) {
    fakes.calendars->categories["default_category_work"].color = 0xFF2196F3u;
    fakes.calendars->categories["default_category_personal"].color = 0xFF4CAF50u;
    start();
  }
  virtual ~CalendarWorld() = default;

  // Ends the engine, writing the preferences out, and starts a new one over
  // the same directory.
  virtual void restart(std::optional<bool> darkTheme = std::nullopt) {
    auto& settings = engine->get<SettingsManager>();
    if (settings.hasPendingSave()) {
      bool saved = false;
      settings.saveToPrefs([&] { saved = true; });
      EXPECT_TRUE(waitUntil([&] { return saved; }));
    }
    engine->preferences().flush();
    _todoSource.reset();
    engine.reset();
    if (darkTheme) dark = *darkTheme;
    start();
  }

  EventManager& events() { return engine->get<EventManager>(); }
  // Registers the calendar accounts the screens list (on this engine only).
  void useAccounts(QList<CalendarAccount> accounts) { engine->get<CalendarAccountManager>().setAccounts(accounts); }

  EventPtr add(const QString& id, const QString& title, DateTime start, std::optional<DateTime> end,
               bool allDay = false, const QString& category = QStringLiteral("default_category_work")) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = category;
    e->start = start;
    e->end = end;
    e->allDay = allDay;
    events().addEvent(e);
    return e;
  }
  // Waits until every queued write of events.db has ended.
  void flush() {
    bool done = false;
    engine->get<EventDatabase>().selectAll([&](QList<Json>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  int storedRows() {
    int rows = -1;
    engine->get<EventDatabase>().selectAll([&](QList<Json> all, const QString&) { rows = int(all.size()); });
    EXPECT_TRUE(waitUntil([&] { return rows >= 0; }));
    return rows;
  }
  QColor surface() { return engine->get<ThemeProvider>().scheme().surface; }

  // The to-do store loaded from todos.db, its dated to-dos in the calendar's
  // range queries (as at start-up).
  TodoManager& todos() {
    auto& todos = engine->get<TodoManager>();
    if (!_todoSource) {
      bool loaded = false;
      todos.init([&](const QString&) { loaded = true; });
      EXPECT_TRUE(waitUntil([&] { return loaded; }));
      _todoSource = std::make_shared<TodoCalendarSource>(todos);
      _todoSource->connectTo(events());
      events().addItemSource(_todoSource);
    }
    return todos;
  }
  // Adds a to-do and waits until todos.db has it.
  void addTodo(const TodoItem& todo) {
    std::optional<QString> error;
    todos().addTodo(todo, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    ASSERT_EQ(*error, QString());
  }
  QHash<QString, TodoItem> todoRows() { return storedTodoRows(*engine); }

 protected:
  // Runs on every start, after the engine is made and before the holidays
  // load: the place for a world's own services and answers.
  virtual void configure() {}

 private:
  std::shared_ptr<TodoCalendarSource> _todoSource;

  void start() {
    auto prefs = std::make_shared<JsonFilePreferencesStore>(dir.filePath("prefs.json"));
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    engine->get<SettingsManager>().loadFromPrefs();
    fakes.install(*engine);
    configure();
    EXPECT_TRUE(engine->get<HolidayManager>().init());
    (void)engine->get<BuiltInCalendarSources>();
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
  }
};

// The calendar page in a window of its own, on 18 March 2026 at 09:00.
struct CalendarPageWorld : CalendarWorld {
  std::unique_ptr<QWidget> window;
  CalendarPage* page = nullptr;

  explicit CalendarPageWorld(bool darkTheme = false, DateTime now = at(2026, 3, 18, 9))
      : CalendarWorld(now, darkTheme) {}
  // The page ends first: it may report to the world as it goes.
  ~CalendarPageWorld() override { window.reset(); }

  void restart(std::optional<bool> darkTheme = std::nullopt) override {
    window.reset();
    page = nullptr;
    CalendarWorld::restart(darkTheme);
  }
  // Shows the page on the clock's day unless `options` say another.
  CalendarPage& make(CalendarPageOptions options = {}, QSize size = {1180, 760}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    if (!options.initDate) options.initDate = DateTime::now(*clock).startOfDay();
    page = new CalendarPage(*engine, engine->get<EventManager>(), std::move(options), window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    QTest::qWait(20);
    return *page;
  }
  ViewModeSelector* selector() const { return page->toolbar()->findChild<ViewModeSelector*>(); }
  // Clicks the segment of the desktop view selector labelled `label`.
  void clickSegment(const QString& label) {
    auto* seg = selector()->segments();
    ASSERT_NE(seg, nullptr);
    const auto layout = seg->layoutFor(seg->width());
    for (int i = 0; i < int(layout.items.size()); ++i)
      if (layout.items[size_t(i)].label == label) {
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->itemRect(i).center().toPoint());
        return;
      }
    FAIL() << "no segment " << label.toStdString();
  }
  // The visible widget of type T anywhere in the app (popovers are overlays).
  template <typename T>
  T* shown() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (T* body : top->findChildren<T*>())
        if (body->isVisible()) return body;
    return nullptr;
  }
  QString shot(const QString& name) { return saveScreenshot(window.get(), name, surface()); }
};

}  // namespace calendar_test
