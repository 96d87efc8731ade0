// Every store of the assembled app tells one change after each committed
// write, each change pulled through its server operations and each deletion;
// the desktop widgets reload once for it and the calendar's views follow it.

#include "wiring/install_subsystems.h"

#include "app/root_app_state.h"
#include "app/shell_test_support.h"
#include "app/ui/my_app.h"
#include "calendar/event/account_category_list_notifier.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "platform/store_changes.h"
#include "home_widgets/widget_kinds.h"
#include "home_widgets/widget_test_support.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/event_loop.h"
#include "todo/todo_manager.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

namespace {

using StoreChangeOpDone = std::function<void(const QString& error)>;
using StoreChangeOp = std::function<void(Engine&, StoreChangeOpDone)>;

struct StoreChangesApp : ShellFixture {
  StoreChangesApp() : ShellFixture(Json{{"policiesAccepted", true}}), host(engine) {}
  void start() {
    installSubsystems(engine);
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
    ASSERT_TRUE(waitUntil([&] { return app->homePage() && app->state().homeReady(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return engine.get<WidgetManager>().initialized(); }, 20000));
    for (auto* loaded : {&notesLoaded, &recordsLoaded}) *loaded = false;
    engine.get<NoteManager>().init([&](const QString&) { notesLoaded = true; });
    engine.get<RecordManager>().init([&](const QString&) { recordsLoaded = true; });
    ASSERT_TRUE(waitUntil([&] { return notesLoaded && recordsLoaded && engine.get<TodoManager>().hasLoaded(); }, 20000));
  }
  // Until the widgets have nothing left to do and the views heard of everything.
  void settle() {
    auto& widgets = engine.get<WidgetManager>();
    ASSERT_TRUE(waitUntil([&] { return !widgets.updateRunning() && !widgets.debouncePending(); }, 20000));
    // A change's followers run on later turns of the loop (debounces of 50 to 800 ms).
    drainEvents(1200);
    ASSERT_TRUE(waitUntil([&] { return !widgets.updateRunning() && !widgets.debouncePending(); }, 20000));
  }
  QMainWindow window;
  MyApp* app = nullptr;
  RecordingWidgetHost host;
  bool notesLoaded = false, recordsLoaded = false;
};

void storeChangeOpRun(Engine& engine, const StoreChangeOp& op) {
  std::optional<QString> error;
  op(engine, [&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
  ASSERT_EQ(*error, QString());
}

const DateTime kStoreChangeDay = DateTime::local(2026, 3, 12, 9, 0);

EventPtr storeCaseEvent(const QString& id, const QString& remoteId, const QString& title) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->remoteId = remoteId;
  e->title = title;
  e->categoryId = QStringLiteral("default_category_work");
  e->start = kStoreChangeDay;
  e->end = kStoreChangeDay.addSeconds(3600);
  return e;
}

TodoItem storeCaseTodo(const QString& id, const QString& remoteId, const QString& title) {
  TodoItem t;
  t.id = id;
  t.remoteId = remoteId;
  t.title = title;
  t.start = kStoreChangeDay;
  t.end = kStoreChangeDay;
  return t;
}

NoteItem storeCaseNote(const QString& remoteId, const QString& title) {
  NoteItem n;
  n.title = title;
  n.content = QStringLiteral("<p>") + title + QStringLiteral("</p>");
  n.year = 2026, n.month = 3, n.day = 12;
  if (!remoteId.isEmpty()) n.remoteId = remoteId;
  n.syncStatus = 1;
  return n;
}

RecordItem storeCaseRecord(const QString& remoteId, const QString& value) {
  RecordItem r;
  r.remoteId = remoteId;
  r.name = QStringLiteral("体重");
  r.value = value;
  r.unit = QStringLiteral("kg");
  r.year = 2026, r.month = 3, r.day = 12, r.hour = 8;
  return r;
}

struct StoreChangeCase {
  const char* name;
  StoreKind store;
  StoreChangeOp write, pull, remove;
  // What the widgets reload after each (none: they stay as they are).
  QStringList widgetKinds;
};

QList<StoreChangeCase> storeChangeCases() {
  return {
      {"events", StoreKind::events,
       [](Engine& e, StoreChangeOpDone done) { e.get<EventManager>().addEvent(storeCaseEvent("ev", {}, "写"), done); },
       [](Engine& e, StoreChangeOpDone done) {
         e.get<EventManager>().upsertFromServer(storeCaseEvent("pulled", "r-ev", "拉"), Json::object(),
                                                [done](bool, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) { e.get<EventManager>().deleteEvent("ev", done); },
       EventManager::eventWidgetKinds()},
      {"to-dos", StoreKind::todos,
       [](Engine& e, StoreChangeOpDone done) { e.get<TodoManager>().addTodo(storeCaseTodo("td", {}, "写"), done); },
       [](Engine& e, StoreChangeOpDone done) {
         e.get<TodoManager>().upsertFromServer(storeCaseTodo("pulled-td", "r-td", "拉"), Json::object(),
                                               [done](bool, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) { e.get<TodoManager>().deleteTodo("td", done); },
       todoWidgetKinds()},
      {"notes", StoreKind::notes,
       [](Engine& e, StoreChangeOpDone done) {
         e.get<NoteManager>().create(storeCaseNote({}, "写"), [done](std::optional<NoteItem>, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) {
         e.get<NoteManager>().applyServerChanges({NoteServerChange::upsert(storeCaseNote("r-note", "拉"))},
                                                 [done](QSet<QString>, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) {
         const auto notes = e.get<NoteManager>().notes();
         const auto mine = std::find_if(notes.begin(), notes.end(), [](const NotePtr& n) { return n->title == "写"; });
         ASSERT_NE(mine, notes.end());
         e.get<NoteManager>().deleteNote((*mine)->id, true, done);
       },
       EventManager::eventWidgetKinds()},
      {"records", StoreKind::records,
       [](Engine& e, StoreChangeOpDone done) {
         e.get<RecordManager>().create(storeCaseRecord({}, "60"), [done](std::optional<RecordItem>, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) {
         e.get<RecordManager>().applyServerChanges({RecordServerChange::upsert(storeCaseRecord("r-rec", "61"), 5)},
                                                   [done](QSet<QString>, const QString& error) { done(error); });
       },
       [](Engine& e, StoreChangeOpDone done) {
         const auto records = e.get<RecordManager>().allRecords();
         const auto mine = std::find_if(records.begin(), records.end(), [](const RecordPtr& r) { return r->value == "60"; });
         ASSERT_NE(mine, records.end());
         e.get<RecordManager>().remove((*mine)->id, done);
       },
       EventManager::eventWidgetKinds()},
  };
}

}  // namespace

TEST(StoreChanges, EachCommittedChangeIsToldOnceAndTheWidgetsReloadOnce) {
  StoreChangesApp f;
  f.start();
  auto& events = f.engine.get<EventManager>();
  QList<StoreChange> told;
  QObject::connect(&f.engine.get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) { told << c; });
  QSignalSpy views(&events, &EventManager::itemsChanged);
  // A record's first write also makes its tracker's settings, a change of another
  // file that a slow machine can tell in a widget reload of its own: the tracker is there.
  storeChangeOpRun(f.engine, [](Engine& e, StoreChangeOpDone done) {
    e.get<RecordManager>().ensureCategoryMeta(storeCaseRecord({}, {}).name, done);
  });
  for (const StoreChangeCase& c : storeChangeCases()) {
    const struct {
      const char* op;
      const StoreChangeOp& run;
      StoreChange::Kind kind;
    } ops[] = {{"write", c.write, StoreChange::Kind::saved},
               {"pull", c.pull, StoreChange::Kind::saved},
               {"delete", c.remove, StoreChange::Kind::removed}};
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(c.name) + " " + op.op);
      f.settle();
      told.clear();
      views.clear();
      f.host.clear();
      storeChangeOpRun(f.engine, op.run);
      f.settle();
      // This store tells its own change once.
      QList<StoreChange> mine;
      for (const StoreChange& t : told)
        if (t.store == c.store) mine << t;
      ASSERT_EQ(mine.size(), 1);
      EXPECT_EQ(mine[0].kind, op.kind);
      EXPECT_FALSE(mine[0].ids.isEmpty());
      EXPECT_FALSE(mine[0].ranges.isEmpty() && !mine[0].whole);  // every item here has its day
      // Each widget of the store reloaded once, and the calendar's views
      // queried once, for a pull as for the user's own change.
      EXPECT_EQ(f.host.refreshes, refreshNamesOf(c.widgetKinds));
      EXPECT_EQ(views.count(), 1);
    }
  }
}

// Holidays are written by the user alone (no server operations); every
// change reaches every day of the calendar and every widget.
TEST(StoreChanges, AHolidayChangeRefreshesTheCalendarAndEveryWidgetOnce) {
  StoreChangesApp f;
  f.start();
  auto& holidays = f.engine.get<HolidayManager>();
  QList<StoreChange> told;
  QObject::connect(&f.engine.get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) { told << c; });
  QSignalSpy views(&f.engine.get<EventManager>(), &EventManager::itemsChanged);
  HolidayItem mine;
  mine.name = QStringLiteral("家庭日");
  mine.month = 3;
  mine.day = 12;
  mine.enable = true;
  const std::function<void()> ops[] = {
      [&] { ASSERT_TRUE(holidays.create(mine).ok); },
      [&] {
        mine.name = QStringLiteral("家庭纪念日");
        ASSERT_TRUE(holidays.update(mine).ok);
      },
      [&] { ASSERT_TRUE(holidays.remove(mine.id).ok); },
  };
  const StoreChange::Kind kinds[] = {StoreChange::Kind::saved, StoreChange::Kind::saved, StoreChange::Kind::removed};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    f.settle();
    told.clear();
    views.clear();
    f.host.clear();
    ops[i]();
    f.settle();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].store, StoreKind::holidays);
    EXPECT_EQ(told[0].kind, kinds[i]);
    EXPECT_TRUE(told[0].whole);
    EXPECT_EQ(views.count(), 1);
    EXPECT_EQ(f.host.refreshes, allRefreshNames());
  }
}

// A calendar added, renamed and deleted, and an account changed: each is told
// once after its write, and the account lists and the calendar's views follow
// each once.
TEST(StoreChanges, ACalendarChangeRebuildsTheAccountListsAndTheCalendarOnce) {
  StoreChangesApp f;
  QSignalSpy refreshed(&f.engine.get<CalendarAccountRefresh>(), &CalendarAccountRefresh::refreshed);
  f.start();
  // The start-up refresh of the subscriptions marks their account as syncing
  // and back (the lists show it); it is over before the changes begin.
  ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }, 20000));
  auto& accounts = f.engine.get<CalendarAccountManager>();
  QList<StoreChange> told;
  QObject::connect(&f.engine.get<StoreChanges>(), &StoreChanges::changed, [&](const StoreChange& c) {
    if (c.store == StoreKind::calendarAccounts) told << c;
  });
  QSignalSpy views(&f.engine.get<EventManager>(), &EventManager::itemsChanged);
  QSignalSpy lists(&f.engine.get<AccountCategoryListNotifier>().changes, &ChangeCounter::changed);
  CalendarCategory mine;
  mine.id = QStringLiteral("family_calendar");
  mine.name = QStringLiteral("家庭");
  mine.accountId = CalendarAccountManager::defaultAccountId;
  const struct {
    const char* name;
    std::function<void(StoreChangeOpDone)> run;
    StoreChange::Kind kind;
  } ops[] = {
      {"add", [&](StoreChangeOpDone done) { ASSERT_TRUE(accounts.addCategory(mine.accountId, mine, done)); },
       StoreChange::Kind::saved},
      {"rename",
       [&](StoreChangeOpDone done) {
         CalendarCategory renamed = *accounts.getCategory(mine.id);
         renamed.name = QStringLiteral("家人");
         ASSERT_TRUE(accounts.updateCategory(renamed, std::nullopt, done));
       },
       StoreChange::Kind::saved},
      {"account",
       [&](StoreChangeOpDone done) {
         CalendarAccount account = *accounts.getAccount(mine.accountId);
         account.displayName = QStringLiteral("我的");
         accounts.updateAccount(account, done);
       },
       StoreChange::Kind::saved},
      {"delete",
       [&](StoreChangeOpDone done) {
         accounts.deleteCategory(mine.id, &f.engine.get<EventManager>(), {.syncToServer = false},
                                 [done](bool deleted, const QString& error) {
                                   done(deleted || !error.isEmpty() ? error : QStringLiteral("not deleted"));
                                 });
       },
       StoreChange::Kind::removed},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    f.settle();
    told.clear();
    views.clear();
    lists.clear();
    storeChangeOpRun(f.engine, [&](Engine&, StoreChangeOpDone done) { op.run(done); });
    f.settle();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].kind, op.kind);
    EXPECT_TRUE(told[0].whole);
    EXPECT_EQ(lists.count(), 1);
    EXPECT_EQ(views.count(), 1);
  }
}
