#include "app/app_links.h"
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "desktop/popup_snapshot.h"
#include "home_widgets/widget_hash.h"
#include "home_widgets/widget_item_link.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "shell_test_support.h"
#include "wiring/install_subsystems.h"

#include <gtest/gtest.h>

namespace {

// Home-page hooks that record what they were asked.
struct RecordingHooks {
  QStringList calls;
  void install(HomePageHooks& hooks) {
    hooks.switchTabCallback = [this](const QString& id) { calls << "tab " + id; };
    hooks.openToolPageCallback = [this](const QString& id) { calls << "tool " + id; };
    hooks.openCalendarDateCallback = [this](const DateTime& d) {
      calls << QStringLiteral("date %1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
    };
    hooks.openCreateFromLinkCallback = [this](const QString& kind) { calls << "create " + kind; };
    hooks.showTodoDetailCallback = [this](const QString& id) { calls << "todo " + id; };
    hooks.showEventDetailCallback = [this](const QString& id, int y, int m, int d) {
      calls << QStringLiteral("event %1 %2-%3-%4").arg(id).arg(y).arg(m).arg(d);
    };
    hooks.openAlmanacToolCallback = [this](const DateTime&, bool auspicious) {
      calls << (auspicious ? QStringLiteral("auspicious") : QStringLiteral("almanac"));
    };
    hooks.openArrangeToolCallback = [this](std::optional<int> plan, const DateTime&) {
      calls << (plan ? QStringLiteral("arrange %1").arg(*plan) : QStringLiteral("arrange"));
    };
  }
};

TEST(AppLinks, FormsAAndBOpenTabsToolsAndDates) {
  ShellFixture f;
  RecordingHooks rec;
  rec.install(f.engine.get<HomePageHooks>());
  const struct {
    const char* link;
    bool handled;
    const char* call;
  } cases[] = {
      {"TAVURI://show/Weather", true, "tool weather"},
      {"tavuri://show/almanac?year=2026&month=2", true, "date 2026-2-1"},
      {"tavuri://show/almanac", true, "tab almanac"},
      {"tavuri://open?type=event&date=2026-03-08", true, "date 2026-3-8"},
      {"tavuri://open?type=note", false, ""},
      {"tavuri://show/unknown?type=todo", true, "tab todo"},
      {"tavuri://show", false, ""},
      {"https://example.org/x?type=todo", false, ""},
      {"tavurion://show/holiday", true, "tool festival"},
      {"tavuri://open?type=calendar&year=2026&month=13&day=1", true, "date 2027-1-1"},
  };
  for (const auto& c : cases) {
    rec.calls.clear();
    EXPECT_EQ(AppLinks::handleAdDeepLink(f.engine, QString::fromLatin1(c.link)), c.handled) << c.link;
    EXPECT_EQ(rec.calls.value(0), QString::fromLatin1(c.call)) << c.link;
  }
  EXPECT_EQ(AppLinks::mapToolPageFromDeepLink("holiday"), QStringLiteral("festival"));
  EXPECT_EQ(AppLinks::mapToolPageFromDeepLink("Holiday"), std::nullopt);
}

struct ReadyShell : ShellFixture {
  RecordingHooks rec;
  QList<IcsFileImportRequest> imported;
  QList<std::function<void()>> closeImport;
  bool screenShown = true;  // false: no screen to show an import on
  ExternalOpenRequests& requests = engine.get<ExternalOpenRequests>();
  explicit ReadyShell(bool accepted = true) : ShellFixture(Json{{"policiesAccepted", accepted}}) {
    installSubsystems(engine);
    requests.showImport = [this](const IcsFileImportRequest& r, std::function<void()> done) {
      if (!screenShown) return false;
      imported << r;
      closeImport << done;
      return true;
    };
    auto& state = engine.get<RootAppState>();
    state.start();
    waitUntil([&] { return engine.get<AppStartup>().finished(); }, 10000);
    state.onSplashReady();
  }
  QObject homePage;
  // The home page starts: its hooks reach it, and it flushes what waited.
  void homeUp() {
    rec.install(engine.get<HomePageHooks>());
    engine.get<HomePageHooks>().homePage = &homePage;
    requests.flush();
  }
};

TEST(ExternalOpenRequests, RequestsWaitForTheHomePageAndTheSameFileWithinASecondImportsOnce) {
  ReadyShell shell;
  const IcsFileImportRequest file{QStringLiteral("/tmp/a.ics"), QStringLiteral("a.ics"), std::nullopt};
  shell.requests.enqueueIcsFileImport(file);
  shell.requests.enqueueIcsFileImport(file);  // the same within 1 s
  shell.requests.enqueueWidgetOpenUrl(QStringLiteral("tavurion://message?type=weather&homeWidget"));
  EXPECT_EQ(shell.requests.pendingIcsCount(), 1);
  EXPECT_EQ(shell.requests.pendingLinkCount(), 1);
  shell.homeUp();
  EXPECT_TRUE(waitUntil([&] { return shell.imported.size() == 1 && shell.rec.calls.contains("tool weather"); }));
  EXPECT_TRUE(shell.rec.calls.contains("tab calendar"));
  // After a second the same file imports again; a second file waits for the first dialog.
  shell.clock->advanceMillis(1000);
  shell.requests.enqueueIcsFileImport(file);
  shell.requests.enqueueIcsFileImport({QStringLiteral("/tmp/b.ics"), std::nullopt, std::nullopt});
  drainEvents(500);
  EXPECT_EQ(shell.imported.size(), 1);
  shell.closeImport.first()();
  EXPECT_TRUE(waitUntil([&] { return shell.imported.size() == 2; }));
  shell.closeImport.last()();
  EXPECT_TRUE(waitUntil([&] { return shell.imported.size() == 3; }));
  EXPECT_EQ(shell.imported.last().path, QStringLiteral("/tmp/b.ics"));
}

// With no screen to show its dialog on, a file waits and the imports are not held up:
// it and the files after it import once a screen is there.
TEST(ExternalOpenRequests, AFileWithNoScreenForItsDialogWaitsAndHoldsNothingUp) {
  ReadyShell shell;
  shell.homeUp();
  shell.screenShown = false;
  shell.requests.enqueueIcsFileImport({QStringLiteral("/tmp/a.ics"), std::nullopt, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return !shell.requests.importRunning(); }, 2000));
  drainEvents(400);
  EXPECT_TRUE(shell.imported.isEmpty());
  EXPECT_EQ(shell.requests.pendingIcsCount(), 1);
  EXPECT_FALSE(shell.requests.importRunning());
  shell.screenShown = true;
  shell.requests.enqueueIcsFileImport({QStringLiteral("/tmp/b.ics"), std::nullopt, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return shell.imported.size() == 1; }));
  shell.closeImport.first()();
  ASSERT_TRUE(waitUntil([&] { return shell.imported.size() == 2; }));
  QStringList paths;
  for (const auto& r : shell.imported) paths << r.path;
  EXPECT_EQ(paths, (QStringList{QStringLiteral("/tmp/b.ics"), QStringLiteral("/tmp/a.ics")}));
}

TEST(ExternalOpenRequests, AFileOpenedBeforeConsentWaitsForIt) {
  ReadyShell shell(false);
  shell.homeUp();
  shell.requests.enqueueIcsFileImport({QStringLiteral("/tmp/a.ics"), std::nullopt, std::nullopt});
  drainEvents(500);
  EXPECT_TRUE(shell.imported.isEmpty());
  EXPECT_EQ(shell.requests.pendingIcsCount(), 1);
  shell.engine.get<RootAppState>().acceptPolicies();
  EXPECT_TRUE(waitUntil([&] { return shell.imported.size() == 1; }));
}

TEST(ExternalOpenRequests, WidgetLinksRouteByTypeAndDate) {
  ReadyShell shell;
  shell.homeUp();
  const struct {
    const char* link;
    const char* call;
  } cases[] = {
      {"tavurion://message?type=HuangLi&action=Auspicious", "auspicious"},
      {"tavurion://message?type=event&id=nothing&year=2026&month=3&day=10", "date 2026-3-10"},
      {"tavurion://message?type=event&id=x", "tab almanac"},
      {"tavurion://message?type=holiday&year=2023&month=13&day=1", "tool festival"},
      {"tavurion://message?type=todo", "tab todo"},
      {"tavurion://message?type=todo&action=create", "create todo"},
      {"tavurion://message?type=upcoming", "tool upcoming_events"},
      {"tavurion://message?type=whatever", "tab almanac"},
  };
  for (const auto& c : cases) {
    shell.rec.calls.clear();
    shell.requests.handleWidgetOpenUrl(QString::fromLatin1(c.link));
    EXPECT_TRUE(waitUntil([&] { return !shell.rec.calls.isEmpty(); })) << c.link;
    EXPECT_EQ(shell.rec.calls.value(0), QString::fromLatin1(c.call)) << c.link;
  }
  shell.rec.calls.clear();
  shell.requests.handleWidgetOpenUrl(QStringLiteral("tavurion://message?id=1"));  // no type: ignored
  drainEvents(400);
  EXPECT_TRUE(shell.rec.calls.isEmpty());
}

// A shift widget's plan is that of the account it was written for: the signed-in
// user's id, or "local" without one.
TEST(ExternalOpenRequests, AShiftLinkKeepsItsPlanOnlyForTheAccountItWasWrittenFor) {
  ReadyShell shell;
  shell.homeUp();
  const struct {
    std::optional<qint64> user;
    const char* link;
    const char* call;
  } cases[] = {
      {std::nullopt, "tavurion://message?type=arrange&account=local&plan=3", "arrange 3"},
      {std::nullopt, "tavurion://message?type=arrange&account=42&plan=3", "arrange"},
      {42, "tavurion://message?type=arrange&account=42&plan=3", "arrange 3"},
      {42, "tavurion://message?type=arrange&account=local&plan=3", "arrange"},
      {42, "tavurion://message?type=arrange&account=7&plan=3", "arrange"},
      {42, "tavurion://message?type=arrange&account=42&plan=x", "arrange"},
  };
  for (const auto& c : cases) {
    auto& users = shell.engine.get<UserManager>();
    if (c.user) users.currentUser = UserInfo{.id = *c.user};
    else users.currentUser.reset();
    shell.rec.calls.clear();
    shell.requests.handleWidgetOpenUrl(QString::fromLatin1(c.link));
    EXPECT_TRUE(waitUntil([&] { return !shell.rec.calls.isEmpty(); })) << c.link;
    EXPECT_EQ(shell.rec.calls.value(0), QString::fromLatin1(c.call)) << c.link << " user " << c.user.value_or(0);
  }
}

// A widget's to-do link opens that to-do: by its id (spaces and all), by the
// widget's number for it, or the to-do tab when nothing matches.
TEST(ExternalOpenRequests, AWidgetsTodoLinkOpensThatTodo) {
  ReadyShell shell;
  shell.homeUp();
  TodoItemFields fields;
  fields.id = QStringLiteral("task 7 & co");
  fields.title = QStringLiteral("交报告");
  bool added = false;
  shell.engine.get<TodoManager>().addTodo(TodoItem(fields), [&](const QString& error) { added = error.isEmpty(); });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  const DateTime day = DateTime::local(2025, 3, 7);
  const struct {
    QString link;
    const char* call;
  } cases[] = {
      {widgetItemLink("todo", "task 7 & co", day), "todo task 7 & co"},
      {widgetItemLink("TODO", QString::number(widgetHash("task 7 & co")), day), "todo task 7 & co"},
      {widgetItemLink("todo", "task 8", day), "tab todo"},
  };
  for (const auto& c : cases) {
    shell.rec.calls.clear();
    shell.requests.handleWidgetOpenUrl(c.link);
    EXPECT_TRUE(waitUntil([&] { return !shell.rec.calls.isEmpty(); })) << c.link.toStdString();
    EXPECT_EQ(shell.rec.calls.value(0), QString::fromUtf8(c.call)) << c.link.toStdString();
  }
}

// A widget's special-day link opens that day at its own start date, by id or
// by the widget's number for it; one of another kind, or a gone one (an
// anniversary milestone), opens the kind's list.
TEST(ExternalOpenRequests, AWidgetsSpecialDayLinkOpensThatDay) {
  ReadyShell shell;
  shell.homeUp();
  int added = 0;
  auto add = [&](const char* id, SpecialEventType type, const DateTime& start) {
    CalendarEventFields f;
    f.id = QString::fromLatin1(id);
    f.title = f.id;
    f.start = f.end = start;
    f.allDay = true;
    f.specialData = SpecialEventData(type);
    shell.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(std::move(f)),
                                              [&](const QString&) { ++added; });
  };
  add("b1", SpecialEventType::birthday, DateTime::local(1990, 5, 4));
  add("a1", SpecialEventType::anniversary, DateTime::local(2015, 10, 1));
  add("c1", SpecialEventType::countdown, DateTime::local(2027, 2, 6));
  ASSERT_TRUE(waitUntil([&] { return added == 3; }));
  const DateTime day = DateTime::local(2026, 12, 20);
  const struct {
    QString link;
    const char* call;
  } cases[] = {
      {widgetItemLink("birthday", "b1", day), "event b1 1990-5-4"},
      {widgetItemLink("remember", QString::number(widgetHash("a1")), day), "event a1 2015-10-1"},
      {widgetItemLink("countdown", "c1", day), "event c1 2027-2-6"},
      {widgetItemLink("countdown", "b1", day), "tool countdown"},
      {widgetItemLink("remember", "a1__milestone_100", day), "tool anniversary"},
      {QStringLiteral("tavurion://message?type=birthday"), "tool birthday"},
  };
  for (const auto& c : cases) {
    shell.rec.calls.clear();
    shell.requests.handleWidgetOpenUrl(c.link);
    EXPECT_TRUE(waitUntil([&] { return !shell.rec.calls.isEmpty(); })) << c.link.toStdString();
    EXPECT_EQ(shell.rec.calls.value(0), QString::fromUtf8(c.call)) << c.link.toStdString();
  }
}

TEST(ExternalOpenRequests, LinkIdsMatchByTextIntegerOrWidgetHash) {
  EXPECT_TRUE(ExternalOpenRequests::idMatches("abc", "abc"));
  EXPECT_TRUE(ExternalOpenRequests::idMatches("42", "042"));
  EXPECT_TRUE(ExternalOpenRequests::idMatches(QString::number(widgetHash("uuid-1")), "uuid-1"));
  EXPECT_FALSE(ExternalOpenRequests::idMatches("43", "uuid-1"));
}

TEST(PopupSnapshot, AnswersUnchangedWeatherOnlyOrAFullSnapshot) {
  const Json full{{"settings", {{"weekStart", 1}}}, {"events", Json::array()}, {"todos", Json::array()}};
  auto build = [&] { return full; };
  auto weather = [] { return Json{{"weatherInfo", nullptr}}; };
  auto same = loadPopupSnapshot("1:2:3:4:2026:3:10", weather, Json{{"dataRevision", "1:2:3:4:2026:3:10"}, {"weatherRevision", "5"}}, "5", build);
  EXPECT_EQ(*same.value, (Json{{"unchanged", true}}));
  auto onlyWeather = loadPopupSnapshot("1:2:3:4:2026:3:10", weather, Json{{"dataRevision", "1:2:3:4:2026:3:10"}, {"weatherRevision", "4"}}, "5", build);
  EXPECT_TRUE(onlyWeather.value->contains("weather"));
  EXPECT_FALSE(onlyWeather.value->contains("events"));
  // Midnight changes the date part: a full snapshot.
  auto nextDay = loadPopupSnapshot("1:2:3:4:2026:3:11", weather, Json{{"dataRevision", "1:2:3:4:2026:3:10"}, {"weatherRevision", "5"}}, "5", build);
  EXPECT_EQ(nextDay.value->at("dataRevision"), "1:2:3:4:2026:3:11");
  auto broken = loadPopupSnapshot("x", weather, Json::array(), "5", [] { return Json{{"settings", Json::object()}}; });
  EXPECT_FALSE(broken.value.has_value());
  EXPECT_EQ(broken.error, QStringLiteral("Popup snapshot is unavailable"));
}

}  // namespace
