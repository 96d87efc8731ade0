// The popup almanac window's engine beside a main engine: its snapshot, its
// requests, its placement and the rule that only the main window writes.
#include "app/home_page_hooks.h"
#include "arrange/arrange_manager.h"
#include "almanac/ui/almanac_month_grid.h"
#include "almanac/ui/almanac_page.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "almanac/ui/cards/tools_card.h"
#include "accounts/calendar_account_manager.h"
#include "arrange/calendar_arrange_badge.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_database.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/month_view/event.h"
#include "course/course_manager.h"
#include "days_matter/special_day_fixture.h"
#include "desktop/almanac_popup_state.h"
#include "desktop/popup_window_geometry.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "settings/tray_clock_manager.h"
#include "todo/todo_manager.h"
#include "time/time_zone_helper.h"
#include "weather/weather_manager.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"
#include "wiring/record_install.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// The window as the popup's state moves and sizes it.
struct FakeSurface final : PopupWindowSurface {
  QPointF position;
  QList<QPointF> moves;
  double height = 640;
  bool visible = false;
  int mounts = 0, rebuilds = 0, returnsToToday = 0;
  void moveWindow(const QPointF& p) override {
    position = p;
    moves << p;
  }
  QPointF windowPosition() const override { return position; }
  void setWindowHeight(double h) override { height = h; }
  double windowHeight() const override { return height; }
  bool windowVisible() const override { return visible; }
  void setAlwaysOnTop(bool) override {}
  void hideWindow() override { visible = false; }
  void mountContent(std::function<void()> ready) override {
    ++mounts;
    ready();
  }
  void rebuild() override { ++rebuilds; }
  void returnToToday() override { ++returnsToToday; }
};

// The host's end of "tavuri/popup_window_control".
struct FakeHost {
  MethodChannel channel{QStringLiteral("tavuri/popup_window_control")};
  QStringList calls;
  Json frame{{"height", 900.0}, {"screenX", 0.0}, {"screenWidth", 1440.0}, {"screenY", 0.0}};
  FakeSurface* surface = nullptr;
  void attach(Engine& popup, FakeSurface& s) {
    surface = &s;
    MethodChannel::link(popup.channel(channel.name()), channel);
    channel.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      calls << (method == QLatin1String("setPinned") ? method + (args.value("pinned", false) ? " true" : " false") : method);
      if (method == QLatin1String("showWithoutActivation")) surface->visible = true;
      if (method == QLatin1String("hidePopup")) surface->visible = false;
      if (method == QLatin1String("isPopupVisible")) return reply(CallResult::success(surface->visible));
      if (method == QLatin1String("getScreenVisibleFrame")) return reply(CallResult::success(frame));
      reply(CallResult::success());
    });
  }
};

Engine::Options options(EngineKind kind, const QString& id, const QString& dir, std::shared_ptr<PreferencesStore> prefs,
                        WindowMessenger* messenger, Json launch = Json::object(), std::shared_ptr<Clock> clock = nullptr) {
  return Engine::Options{.kind = kind, .windowId = id, .dataDir = dir, .preferences = std::move(prefs),
                         .clock = std::move(clock), .messenger = messenger, .launchArgs = std::move(launch)};
}

// A real main engine (its stores in a temporary folder) and a popup engine.
struct TwoEngines {
  QTemporaryDir dir;
  WindowMessenger messenger;
  std::shared_ptr<MemoryPreferencesStore> mainStore =
      std::make_shared<MemoryPreferencesStore>(Json{{"mainWindowId", "main"}});
  std::shared_ptr<MemoryPreferencesStore> popupStore;
  std::unique_ptr<Engine> main, popup;
  FakeSurface surface;
  FakeHost host;

  // Both engines read one clock: the system's unless a test fixes the moment.
  explicit TwoEngines(Json launch = Json::object(), std::shared_ptr<Clock> clock = nullptr) {
    main = std::make_unique<Engine>(options(EngineKind::main, "main", dir.path(), mainStore, &messenger, {}, clock));
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<MainWindowMessages>().install();
    popupStore = std::make_shared<MemoryPreferencesStore>(mainStore->values());
    popup = std::make_unique<Engine>(
        options(EngineKind::almanacPopup, "popup", dir.path(), popupStore, &messenger, std::move(launch), clock));
    popup->get<SettingsManager>().preferencesReadOnly = true;
    installPopupWindow(*popup);
    host.attach(*popup, surface);
  }
  AlmanacPopupState& state() { return popup->get<AlmanacPopupState>(); }
  // The main window's calendars and its event store's view of them, as its start-up loads them.
  void loadMainCalendars() {
    auto& accounts = main->get<CalendarAccountManager>();
    main->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts);
    bool loaded = false;
    accounts.init([&](const QString&) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
  }
  void show(std::optional<QPointF> anchor = std::nullopt) {
    bool shown = false;
    state().showPopupWindow(anchor, [&] { shown = true; });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 10000));
  }
};

EventPtr event(const char* id, const char* title, const DateTime& start) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = QString::fromLatin1(id);
  e->title = QString::fromUtf8(title);
  e->start = start;
  e->end = start.addHours(1);
  return e;
}

TEST(AlmanacPopup, FirstShowReadsTheFullSnapshotThenPlacesAndShows) {
  TwoEngines t(Json{{"type", "almanac_popup"}, {"x", 100.0}, {"y", 24.0}, {"showOnReady", true}});
  bool added = false;
  t.main->get<EventManager>().addEvent(event("e1", "复诊", DateTime::local(2026, 3, 12, 9)),
                                       [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  drainEvents(600);  // the main window's refresh notice for its change comes 350 ms later
  t.state().initialize(&t.surface);
  ASSERT_TRUE(waitUntil([&] { return t.surface.visible; }, 10000));
  EXPECT_EQ(t.state().snapshotReads(), 1);
  EXPECT_TRUE(t.state().dataRevision().has_value());
  ASSERT_NE(t.popup->get<EventManager>().storedEvent("e1"), nullptr);
  // (100, 24): first (-80, 32), then kept 8 from the screen's left edge.
  ASSERT_EQ(t.surface.moves.size(), 2);
  EXPECT_EQ(t.surface.moves.first(), QPointF(-80, 32));
  EXPECT_EQ(t.surface.position, QPointF(8, 32));
  // The pin state follows the show on a later turn.
  EXPECT_TRUE(waitUntil([&] { return t.host.calls.size() >= 3; }));
  EXPECT_EQ(t.host.calls, (QStringList{"getScreenVisibleFrame", "showWithoutActivation", "setPinned false"}));
  EXPECT_EQ(t.surface.mounts, 1);
  EXPECT_EQ(t.surface.returnsToToday, 0);
  EXPECT_DOUBLE_EQ(t.state().maxWindowHeight(), 900 * 0.92);

  // A second show reads once more, finds nothing new and returns to today.
  t.state().hidePopupWindow();
  const int rebuilds = t.surface.rebuilds;
  t.show(QPointF(700, 24));
  EXPECT_EQ(t.state().snapshotReads(), 2);
  EXPECT_EQ(t.surface.returnsToToday, 1);
  EXPECT_EQ(t.surface.mounts, 1);
  EXPECT_EQ(t.surface.rebuilds, rebuilds + 1);  // shown; "unchanged" rebuilds nothing
}

TEST(AlmanacPopup, WeatherOnlyReplyChangesTheWeatherRevisionAlone) {
  TwoEngines t;
  t.state().initialize(&t.surface);
  t.show(QPointF(500, 24));
  const auto data = t.state().dataRevision();
  const auto weather = t.state().weatherRevision();
  t.main->get<WeatherManager>().bumpWeatherRevision();
  bool done = false;
  t.state().refreshData([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(t.state().dataRevision(), data);
  EXPECT_NE(t.state().weatherRevision(), weather);
}

TEST(AlmanacPopup, RequestsDuringAReadCauseExactlyOneMore) {
  TwoEngines t;
  t.state().initialize(&t.surface);
  int resumed = 0;
  for (int i = 0; i < 4; ++i) t.state().refreshData([&] { ++resumed; });
  ASSERT_TRUE(waitUntil([&] { return resumed == 4; }));
  EXPECT_EQ(t.state().snapshotReads(), 2);
}

TEST(AlmanacPopup, ANonListSectionFailsTheIntakeAfterSettingsUserAndWeather) {
  TwoEngines t;
  auto& settings = t.popup->get<SettingsManager>();
  Json snapshot = t.main->get<MainWindowMessages>().getPopupData();
  snapshot["settings"]["trayClock"]["titleFormat"] = "HH:mm";
  snapshot["arranges"] = Json::object();
  EXPECT_EQ(t.state().applyPopupSnapshot(snapshot), QStringLiteral("\"arranges\" is not a list"));
  EXPECT_EQ(t.popup->get<TrayClockManager>().titleFormat, QStringLiteral("HH:mm"));
  (void)settings;
}

// A main window that takes messages and answers as the test says (or never).
struct ScriptedMain {
  std::unique_ptr<Engine> engine;
  QList<std::pair<QString, Json>> received;
  std::function<std::optional<CallResult>(const QString&, const Json&)> answer;
  std::vector<Reply> held;  // never answered
  ScriptedMain(WindowMessenger& messenger, const QString& id) {
    engine = std::make_unique<Engine>(options(EngineKind::main, id, {}, nullptr, &messenger));
    engine->setWindowMessageHandler([this](const QString&, const QString& method, const Json& args, Reply reply) {
      received.append({method, args});
      const auto a = answer ? answer(method, args) : std::optional(CallResult::success(true));
      if (a)
        reply(*a);
      else
        held.push_back(std::move(reply));
    });
  }
  [[nodiscard]] QStringList methods() const {
    QStringList m;
    for (const auto& r : received) m << r.first;
    return m;
  }
};

struct PopupWithScriptedMain {
  WindowMessenger messenger;
  ScriptedMain main{messenger, QStringLiteral("main-1")};
  std::unique_ptr<Engine> popup;
  FakeSurface surface;
  FakeHost host;
  explicit PopupWithScriptedMain(Json stored = Json::object()) {
    popup = std::make_unique<Engine>(options(EngineKind::almanacPopup, "popup", {},
                                             std::make_shared<MemoryPreferencesStore>(std::move(stored)), &messenger));
    installPopupWindow(*popup);
    host.attach(*popup, surface);
    state().initialize(&surface);
  }
  AlmanacPopupState& state() { return popup->get<AlmanacPopupState>(); }
};

// A full reply with a row that cannot be read (an event or a to-do whose form
// fails, a card entry the card manager refuses) is taken not at all: the stores
// keep the copies held before and the revisions stay, so the next refresh asks
// again. The bad row had been left out and the rest taken with the new revision.
TEST(AlmanacPopup, AnUnreadableRowKeepsTheDataAndRevisionsHeldBefore) {
  const Json bad{{"id", "bad"}, {"title", "x"}, {"syncStatus", 9}};
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const Case cases[] = {
      {"event", [&](Json& s) { s["events"].push_back(bad); }},
      {"todo", [&](Json& s) { s["todos"].push_back(bad); }},
      {"card", [](Json& s) { s["cardConfigs"] = Json::array({Json{{"type", "date"}, {"enabled", "yes"}}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupWithScriptedMain t;
    Json reply{{"dataRevision", "r1"},
               {"weatherRevision", "w1"},
               {"events", Json::array({event("a", "甲", DateTime::local(2025, 3, 8, 9))->toJson()})},
               {"todos", Json::array()}};
    t.main.answer = [&](const QString& method, const Json&) -> std::optional<CallResult> {
      return method == QLatin1String("getPopupData") ? CallResult::success(reply) : CallResult::success(true);
    };
    const auto refresh = [&] {
      bool done = false;
      t.state().refreshData([&] { done = true; });
      return waitUntil([&] { return done; });
    };
    ASSERT_TRUE(refresh());
    ASSERT_EQ(t.state().dataRevision(), std::optional<QString>(QStringLiteral("r1")));
    ASSERT_TRUE(t.popup->get<EventManager>().getEvent(QStringLiteral("a")));
    reply["dataRevision"] = "r2";
    reply["events"] = Json::array({event("b", "乙", DateTime::local(2025, 3, 8, 10))->toJson()});
    c.spoil(reply);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(t.state().dataRevision(), std::optional<QString>(QStringLiteral("r1")));
    EXPECT_TRUE(t.popup->get<EventManager>().getEvent(QStringLiteral("a")));
    EXPECT_FALSE(t.popup->get<EventManager>().getEvent(QStringLiteral("b")));
  }
}

TEST(AlmanacPopup, ASilentMainWindowDelaysTheShowOnlyUpToTheSnapshotLimit) {
  PopupWithScriptedMain t;
  t.main.answer = [](const QString&, const Json&) { return std::nullopt; };
  QElapsedTimer clock;
  clock.start();
  bool shown = false;
  t.state().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
  ASSERT_TRUE(waitUntil([&] { return shown; }, 15000));
  EXPECT_GE(clock.elapsed(), AlmanacPopupState::snapshotLimitMs - 100);
  EXPECT_TRUE(t.surface.visible);
  EXPECT_EQ(t.main.methods(), QStringList{"getPopupData"});
}

// A hide while a show still waits for the main window's snapshot ends that
// show: when the wait is over the popup stays hidden, neither placed nor shown.
TEST(AlmanacPopup, AHideCancelsAShowStillWaitingForTheSnapshot) {
  PopupWithScriptedMain t;
  t.main.answer = [](const QString&, const Json&) { return std::nullopt; };
  bool shown = false;
  t.state().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
  drainEvents(200);
  t.state().hidePopupWindow();
  drainEvents(AlmanacPopupState::snapshotLimitMs + 800);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(t.surface.visible);
  EXPECT_FALSE(t.state().popupVisible());
  EXPECT_TRUE(t.surface.moves.isEmpty());
  EXPECT_FALSE(t.host.calls.contains(QStringLiteral("showWithoutActivation")));
  // The next show goes through.
  t.main.answer = {};
  t.state().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
  ASSERT_TRUE(waitUntil([&] { return shown; }, 10000));
  EXPECT_TRUE(t.surface.visible);
}

TEST(AlmanacPopup, TheMainWindowIsFoundByKindWithoutAStoredId) {
  PopupWithScriptedMain t;  // no "mainWindowId" stored
  EXPECT_EQ(t.state().mainWindowId(), QStringLiteral("main-1"));
  PopupWithScriptedMain stale(Json{{"mainWindowId", "gone"}});
  EXPECT_EQ(stale.state().mainWindowId(), QStringLiteral("main-1"));
}

// The popup's tools card offered the tools the main window had not installed
// (sharing, linked accounts), whose taps then did nothing there.
TEST(AlmanacPopup, TheToolsCardOffersWhatTheMainWindowInstalled) {
  TwoEngines t;
  const QList<int> shown = ToolsCard::offeredTools(*t.popup);
  const auto& screens = t.main->get<ShellScreens>();
  for (int i = 0; i < ToolsCard::tools().size(); ++i) {
    const ToolsCard::Tool& tool = ToolsCard::tools()[i];
    // A page of the popup's own is always there; a main-window tool when the main window has it.
    const bool installed = tool.mainWindowKey.isEmpty() || screens.tool(tool.mainWindowKey) != nullptr;
    EXPECT_EQ(shown.contains(i), installed) << tool.label.toStdString();
  }
  EXPECT_FALSE(shown.isEmpty());
}

TEST(AlmanacPopup, RequestsSendTheirMessagesToTheMainWindow) {
  struct Case {
    std::function<void(AlmanacPopupState&)> request;
    const char* method;
    Json args;
  };
  const Case cases[] = {
      {[](AlmanacPopupState& s) { s.openMainCalendarWithTabId("festivals"); }, "openToolPage", Json{{"toolPage", "festival"}}},
      {[](AlmanacPopupState& s) { s.openMainCalendarWithTabId("todo"); }, "switchTab", Json{{"tab", "todo"}}},
      {[](AlmanacPopupState& s) { s.openMainCalendarWithTabId("almanac_detail"); }, "openToolPage", Json{{"toolPage", "almanac"}}},
      {[](AlmanacPopupState& s) { s.openMainCalendarThenSettings(); }, "openSettingsDialog", nullptr},
      {[](AlmanacPopupState& s) { s.openMainCalendarThenCreateTodo(); }, "openCreateTodo", nullptr},
      {[](AlmanacPopupState& s) { s.showTodoInMainWindow("t1"); }, "showTodoDetail", Json{{"todoId", "t1"}}},
      {[](AlmanacPopupState& s) { s.showEventInMainWindow("e1", 2026, 3, 9); }, "showEventDetail",
       Json{{"eventId", "e1"}, {"year", 2026}, {"month", 3}, {"day", 9}}},
  };
  for (const Case& c : cases) {
    PopupWithScriptedMain t;
    c.request(t.state());
    ASSERT_TRUE(waitUntil([&] { return t.main.received.size() == 2; })) << c.method;
    EXPECT_EQ(t.main.received[0].first, QStringLiteral("showMainWindow"));
    EXPECT_EQ(t.main.received[1].first, QString::fromLatin1(c.method));
    if (!c.args.is_null()) { EXPECT_EQ(t.main.received[1].second, c.args) << c.method; }
  }
}

TEST(AlmanacPopup, DeepLinksOfTheAppAloneAreHandedOver) {
  PopupWithScriptedMain t;
  std::optional<bool> web, own;
  t.state().openDeepLinkInMainWindow("https://example.com/a", [&](bool ok) { web = ok; });
  t.state().openDeepLinkInMainWindow("TAVURI://event?id=1", [&](bool ok) { own = ok; });
  ASSERT_TRUE(waitUntil([&] { return web && own; }));
  EXPECT_FALSE(*web);
  EXPECT_TRUE(*own);
  EXPECT_EQ(t.main.methods(), (QStringList{"showMainWindow", "openDeepLink"}));
}

TEST(AlmanacPopup, ShiftDayAnswersRefreshOrFailAsTheMainWindowSays) {
  PopupWithScriptedMain t;
  t.main.answer = [](const QString& method, const Json& args) -> std::optional<CallResult> {
    if (method == QLatin1String("setArrangeCustomDate"))
      return CallResult::success(Json{{"success", args["day"] == 9}});
    return CallResult::success(Json{{"unchanged", true}});
  };
  std::optional<bool> ok, failed;
  t.state().setArrangeCustomDateInMainWindow(1, 2026, 3, 9, 2, [&](bool r) { ok = r; });
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_TRUE(*ok);
  EXPECT_EQ(t.main.received[0].second["workId"], 2);
  // No snapshot in the answer: the popup reads one.
  ASSERT_TRUE(waitUntil([&] { return t.main.methods().contains("getPopupData"); }));
  t.state().setArrangeCustomDateInMainWindow(1, 2026, 3, 10, std::nullopt, [&](bool r) { failed = r; });
  ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }));
  EXPECT_FALSE(*failed);
}

TEST(AlmanacPopup, MessagesFromTheMainWindow) {
  PopupWithScriptedMain t;
  auto ask = [&](const char* method, const Json& args) {
    std::optional<CallResult> result;
    QObject context;
    t.state().handleWindowMethodCall(QString::fromLatin1(method), args,
                                     Reply(&context, [&](const CallResult& r) { result = r; }));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(CallResult::failure("none"));
  };
  // Hidden: acknowledged without a read.
  EXPECT_EQ(ask("refreshData", nullptr).value, Json(true));
  EXPECT_EQ(ask("applySettings", nullptr).value, Json(true));
  EXPECT_EQ(t.main.received.size(), 0);
  EXPECT_EQ(ask("setTrayIconEnabled", Json{{"enabled", "yes"}}).value, Json(true));
  EXPECT_EQ(ask("somethingElse", nullptr).value, Json(nullptr));
  EXPECT_EQ(ask("setPosition", Json{{"x", 40}, {"y", 50}}).value, Json(true));
  EXPECT_EQ(t.surface.position, QPointF(40, 50));
  // toggleVisibility shows when hidden, hides when shown.
  EXPECT_EQ(ask("toggleVisibility", Json{{"trayX", 600}, {"trayY", 24}}).value, Json(true));
  ASSERT_TRUE(waitUntil([&] { return t.surface.visible; }));
  EXPECT_EQ(t.surface.position, QPointF(420, 32));
  EXPECT_EQ(ask("toggleVisibility", Json::object()).value, Json(true));
  ASSERT_TRUE(waitUntil([&] { return !t.surface.visible; }));
}

TEST(AlmanacPopup, TransferInspectionDoesNotRefresh) {
  PopupWithScriptedMain t;
  t.main.answer = [](const QString& method, const Json&) -> std::optional<CallResult> {
    if (method == QLatin1String("transferEventFromPopup")) return CallResult::success(Json{{"pending", false}});
    return CallResult::success(Json{{"unchanged", true}});
  };
  std::optional<Json> reply;
  t.state().sendEventTransferToMain(Json{{"action", "inspect"}, {"sourceId", "e1"}}, [&](Json r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, (Json{{"pending", false}}));
  drainEvents(50);
  EXPECT_EQ(t.main.methods(), QStringList{"transferEventFromPopup"});
}

// A move from the popup can take minutes: it waits for the main window's
// answer, while a pending check still gives up after the request limit.
TEST(AlmanacPopup, AMoveWaitsForTheMainWindowPastTheLimitThatEndsAPendingCheck) {
  PopupWithScriptedMain t;
  t.main.answer = [](const QString& method, const Json&) -> std::optional<CallResult> {
    if (method == QLatin1String("transferEventFromPopup")) return std::nullopt;  // held
    return CallResult::success(Json{{"unchanged", true}});
  };
  std::optional<Json> inspected, moved;
  t.state().sendEventTransferToMain(Json{{"action", "move"}, {"sourceId", "e1"}}, [&](Json r) { moved = r; });
  t.state().sendEventTransferToMain(Json{{"action", "inspect"}, {"sourceId", "e1"}}, [&](Json r) { inspected = r; });
  ASSERT_TRUE(waitUntil([&] { return inspected.has_value(); }, AlmanacPopupState::requestLimitMs * 3));
  EXPECT_EQ(*inspected, (Json{{"error", "timeout"}}));
  drainEvents(50);
  EXPECT_FALSE(moved.has_value());
  ASSERT_EQ(t.main.held.size(), 2u);
  t.main.held.front()(CallResult::success(Json{{"moved", true}}));
  ASSERT_TRUE(waitUntil([&] { return moved.has_value(); }));
  EXPECT_EQ(*moved, (Json{{"moved", true}}));
}

TEST(AlmanacPopup, APopupSessionWritesOnlyThroughTheMainWindow) {
  TwoEngines t;
  t.state().initialize(&t.surface);
  t.show(QPointF(500, 24));
  const int popupWrites = t.popupStore->writeCount();
  // An event made in the popup is stored by the main window.
  bool saved = false;
  t.popup->get<EventManager>().addEvent(event("from-popup", "体检", DateTime::local(2026, 3, 20, 8)),
                                        [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return t.main->get<EventManager>().storedEvent("from-popup") != nullptr; }));
  // The pin, and the clock style, which arrives with the settings.
  t.state().setPinned(true);
  ASSERT_TRUE(waitUntil([&] { return t.mainStore->getBool("popupPinned") == true; }));
  t.main->get<TrayClockManager>().titleFormat = QStringLiteral("HH:mm");
  t.main->get<SettingsManager>().notifyChanged();
  t.main->get<RootAppState>().schedulePopupRefresh();  // as the shell does for every settings change
  ASSERT_TRUE(waitUntil([&] { return t.popup->get<TrayClockManager>().titleFormat == QStringLiteral("HH:mm"); }));
  EXPECT_EQ(t.popupStore->writeCount(), popupWrites);
  EXPECT_FALSE(t.popupStore->containsKey("popupPinned"));
  (void)saved;
}

// The popup holds only a snapshot of the holidays: each of its edits must reach
// the main window's holiday.db, or the next snapshot brings the old list back.
TEST(AlmanacPopup, HolidayEditsInThePopupReachTheMainWindowsFile) {
  TwoEngines t;
  t.state().initialize(&t.surface);
  t.show(QPointF(500, 24));
  auto& popupHolidays = t.popup->get<HolidayManager>();
  ASSERT_TRUE(popupHolidays.isReady());
  // What a later start would read.
  auto inFile = [&](const std::function<bool(const HolidayItem&)>& match) -> std::optional<HolidayItem> {
    HolidayDatabase db;
    if (!db.init(HolidayManager::databasePath(t.dir.path()))) return std::nullopt;
    for (const HolidayItem& h : db.getAll().value_or(std::vector<HolidayItem>{}))
      if (match(h)) return h;
    return std::nullopt;
  };
  auto named = [](const char* name) { return [name](const HolidayItem& h) { return h.name == QString::fromUtf8(name); }; };
  auto inPopup = [&](const char* name) -> std::optional<HolidayItem> {
    for (const HolidayItem& h : popupHolidays.getAll())
      if (h.name == QString::fromUtf8(name)) return h;
    return std::nullopt;
  };

  HolidayItem made;
  made.name = QStringLiteral("结婚纪念日");
  made.month = 5;
  made.day = 20;
  made.enable = true;
  ASSERT_TRUE(popupHolidays.create(made).ok);
  ASSERT_TRUE(waitUntil([&] { return inFile(named("结婚纪念日")).has_value(); }));
  const int id = inFile(named("结婚纪念日"))->id;
  // The popup reads the list back and knows the row id the file gave.
  ASSERT_TRUE(waitUntil([&] { return inPopup("结婚纪念日") && inPopup("结婚纪念日")->id == id; }));

  HolidayItem renamed = *inPopup("结婚纪念日");
  renamed.name = QStringLiteral("纪念日");
  renamed.isStar = true;
  ASSERT_TRUE(popupHolidays.update(renamed).ok);
  ASSERT_TRUE(waitUntil([&] { return inFile(named("纪念日")).has_value(); }));
  EXPECT_EQ(inFile(named("纪念日"))->id, id);
  EXPECT_TRUE(inFile(named("纪念日"))->isStar);
  EXPECT_FALSE(inFile(named("结婚纪念日")).has_value());

  ASSERT_TRUE(popupHolidays.remove(id).ok);
  ASSERT_TRUE(waitUntil([&] { return !inFile([id](const HolidayItem& h) { return h.id == id; }); }));
  EXPECT_TRUE(waitUntil([&] { return !inPopup("纪念日"); }));
  EXPECT_FALSE(t.main->get<HolidayManager>().getHoliday(id).has_value());
}

// The main window answers the popup's pin only once the pin is stored, and
// says so when the store refused it.
TEST(AlmanacPopup, ThePinIsAnsweredAsStored) {
  TwoEngines t;
  for (const bool fail : {false, true}) {
    t.mainStore->setFailWrites(fail);
    std::optional<CallResult> answer;
    t.messenger.send(*t.popup, QStringLiteral("main"), QStringLiteral("setPopupPinned"), Json{{"pinned", !fail}},
                     [&](const CallResult& r) { answer = r; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->ok(), !fail) << fail;
    if (!fail) { EXPECT_EQ(t.mainStore->getBool("popupPinned"), true); }
  }
}

TEST(PopupWindowGeometry, PlacementAndHeightTables) {
  namespace g = popup_window_geometry;
  const g::ScreenFrame laptop{900.0, 0, 1440, 0};
  EXPECT_EQ(g::clampedPosition({100, 24}, laptop, 460), QPointF(8, 32));
  EXPECT_EQ(g::clampedPosition({1430, 24}, laptop, 460), QPointF(1440 - 360 - 8, 32));
  // A panel at the bottom: the window stays above it with its current height.
  const g::ScreenFrame bottomPanel{1040.0, 0, 1920, 0};
  EXPECT_EQ(g::clampedPosition({1800, 1080}, bottomPanel, 460), QPointF(1920 - 368, 1040 - 460 - 8));
  EXPECT_EQ(g::clampedPosition({1800, 1080}, bottomPanel, 722), QPointF(1920 - 368, 1040 - 722 - 8));
  // A second screen to the left of the first.
  EXPECT_EQ(g::clampedPosition({-1800, 24}, g::ScreenFrame{1000.0, -1920, 1920, 0}, 460), QPointF(-1912, 32));
  // A window that stands somewhere (no anchor) moved inside, with its current height.
  const g::ScreenFrame xvfb{800.0, 0, 1280, 0};
  EXPECT_EQ(g::keptInside({460, 80}, xvfb, 640), QPointF(460, 80));
  EXPECT_EQ(g::keptInside({0, 0}, xvfb, 736), QPointF(8, 8));
  EXPECT_EQ(g::keptInside({1200, 300}, xvfb, 736), QPointF(1280 - 368, 56));
  EXPECT_EQ(g::keptInside({0, 300}, g::ScreenFrame{std::nullopt, 0, 1280, 0}, 900), QPointF(8, 300));
  EXPECT_EQ(g::maxHeightFor(150.0), std::nullopt);
  EXPECT_EQ(g::maxHeightFor(1000.0), 920.0);
  EXPECT_EQ(g::windowHeight(300, false, 900), 722);
  EXPECT_EQ(g::windowHeight(300, false, 600), 600);
  EXPECT_EQ(g::windowHeight(0, false, 900), 460);
  EXPECT_EQ(g::windowHeight(100, true, 900), 260);
  EXPECT_EQ(g::windowHeight(20, true, 900), 200);
  // A screen so short that its share is below the floor: the floor.
  EXPECT_EQ(g::windowHeight(300, false, 201 * 0.92), 432);
}

// Without a status item (the hotkey on a desktop that shows none) the window
// stays where it was made, but inside the screen and no taller than its share:
// a height applied before the screen was known follows it.
TEST(AlmanacPopup, WithoutAStatusItemTheWindowStaysInsideTheScreenAtItsShare) {
  TwoEngines t;
  t.host.frame = Json{{"height", 800.0}, {"screenX", 0.0}, {"screenWidth", 1280.0}, {"screenY", 0.0}};
  t.state().initialize(&t.surface);
  t.surface.position = QPointF(460, 80);
  t.state().onPopupCardHeightChanged(600);
  EXPECT_EQ(t.surface.height, 900);  // the share of a screen not yet read
  t.show();
  EXPECT_TRUE(t.surface.visible);
  EXPECT_TRUE(t.host.calls.contains(QStringLiteral("getScreenVisibleFrame")));
  EXPECT_DOUBLE_EQ(t.state().maxWindowHeight(), 800 * 0.92);
  EXPECT_DOUBLE_EQ(t.surface.height, 800 * 0.92);
  EXPECT_DOUBLE_EQ(t.surface.position.x(), 460);
  EXPECT_DOUBLE_EQ(t.surface.position.y(), 800 - 800 * 0.92 - 8);
  // Shown again from a place off the screen: back inside.
  t.state().hidePopupWindow();
  t.surface.position = QPointF(-50, 500);
  t.show();
  EXPECT_DOUBLE_EQ(t.surface.position.x(), 8);
  EXPECT_DOUBLE_EQ(t.surface.position.y(), 800 - 800 * 0.92 - 8);
}

TEST(AlmanacPopup, WeekModeFollowsTheCards) {
  PopupWithScriptedMain t;
  t.state().onPopupWeekViewChanged(true);  // no cards: ignored
  EXPECT_FALSE(t.state().weekMode());
  t.state().onPopupCardHeightChanged(100);
  t.state().onPopupWeekViewChanged(true);
  EXPECT_EQ(t.surface.height, 260);
  t.state().onPopupCardHeightChanged(0);
  EXPECT_FALSE(t.state().weekMode());
  EXPECT_EQ(t.surface.height, 460);
}

TEST(AlmanacPopup, NavigationTabs) {
  auto ids = [](const QStringList& saved) {
    QStringList out;
    for (const PopupNavTab& tab : popupNavigationTabs(saved)) out << tab.id;
    return out;
  };
  const auto tabs = popupNavigationTabs({"almanac", "calendar", "todo", "note", "record"});
  QStringList labels;
  for (const auto& t : tabs) labels << t.label;
  EXPECT_EQ(labels, (QStringList{"我的主页", "日程", "待办", "便签", "追踪"}));
  EXPECT_EQ(ids({"almanac", "calendar", "todo", "record"}), (QStringList{"overview", "calendar", "todo", "note", "record"}));
  EXPECT_EQ(ids({"calendar", "overview", "weather"}), (QStringList{"overview", "calendar", "weather", "note"}));
  EXPECT_EQ(ids({"todo", "todo"}), (QStringList{"overview", "todo", "note"}));
  EXPECT_EQ(ids({"todo", "no_such_tab"}), (QStringList{"overview", "todo", "note"}));
}

}  // namespace

// The popup's day cards read the same items as the main window's: the stored
// events and birthdays, dated to-dos, and the lessons and records the main
// window's range query adds. The day is fixed: the 29th of a month (a birthday
// of 1992, a leap year, has every day) and a working day, so lessons are held.
TEST(AlmanacPopup, ThePopupsCardsReadTheMainWindowsItemsOfTheDay) {
  TwoEngines t(Json::object(), std::make_shared<ManualClock>(DateTime::local(2027, 3, 29, 10).microsecondsSinceEpoch()));
  t.loadMainCalendars();
  const DateTime now = DateTime::now(t.main->clock());
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  auto& events = t.main->get<EventManager>();
  int added = 0;
  auto visit = event("e1", "复诊", today.addHours(9));
  visit->categoryId = QStringLiteral("default_category_work");
  events.addEvent(visit, [&](const QString&) { ++added; });
  auto born = std::make_shared<CalendarEvent>(birthday(QStringLiteral("小明"), DateTime::local(1992, now.month(), now.day()), 1992));
  born->id = QStringLiteral("b1");
  born->categoryId = QStringLiteral("default_category_birthday");
  events.addEvent(born, [&](const QString&) { ++added; });
  ASSERT_TRUE(waitUntil([&] { return added == 2; }));

  auto& courses = t.main->get<CourseManager>();
  QString error = QStringLiteral("pending");
  courses.init([&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error != QLatin1String("pending"); }));
  TimetableEntity term;
  term.uuid = QStringLiteral("t1");
  term.name = QStringLiteral("本学期");
  const QDate day(now.year(), now.month(), now.day());
  term.termStart = day.addDays(-7);
  term.totalWeeks = 20;
  term.termEnd = term.lastTeachingDay();
  term.timezone = t.main->get<TimeZoneHelper>().getLocalTimezone();
  std::optional<TimetableEntity> savedTerm;
  courses.saveTimetable(term, {}, [&](auto saved, const QString&) { savedTerm = saved; });
  ASSERT_TRUE(waitUntil([&] { return savedTerm.has_value(); }));
  CourseEntity course;
  course.uuid = QStringLiteral("c1");
  course.timetableUuid = savedTerm->uuid;
  course.name = QStringLiteral("高等数学");
  course.meetings = {CourseMeetingRule{QStringLiteral("m1"), day.dayOfWeek(), 1, 2, QString(20, u'1'), {}}};
  bool courseSaved = false;
  courses.saveCourse(course, [&](auto saved, const QString&) { courseSaved = saved.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return courseSaved; }));

  auto& records = t.main->get<RecordManager>();
  bool recordsReady = false;
  loadRecords(*t.main, [&](const QString&) { recordsReady = true; });
  ASSERT_TRUE(waitUntil([&] { return recordsReady; }));
  RecordItem record;
  record.name = QStringLiteral("体重");
  record.value = QStringLiteral("60");
  record.unit = QStringLiteral("kg");
  record.year = now.year();
  record.month = now.month();
  record.day = now.day();
  record.hour = 7;
  bool recorded = false;
  records.create(record, [&](auto saved, const QString&) { recorded = saved.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return recorded; }));

  TodoItemFields todo;
  todo.id = QStringLiteral("d1");
  todo.title = QStringLiteral("交水费");
  todo.start = today.addHours(18);
  bool todoAdded = false;
  t.main->get<TodoManager>().addTodo(TodoItem(todo), [&](const QString&) { todoAdded = true; });
  ASSERT_TRUE(waitUntil([&] { return todoAdded; }));

  t.state().initialize(&t.surface);
  t.show(QPointF(500, 24));
  QStringList categories;
  for (const Event& item : EventConverter::fetchForDay(*t.popup, t.popup->get<EventManager>(), today))
    categories << item.categoryId.value_or(QString());
  categories.sort();
  EXPECT_EQ(categories.join(u' ').toStdString(),
            "default_category_birthday default_category_course default_category_record default_category_todo "
            "default_category_work");
}

// The popup's grids show the main window's enabled shift plan, and a shift
// chosen in the popup's quick shift menu is stored by the main window.
TEST(AlmanacPopup, ThePopupsGridsShowAndSetTheMainWindowsShifts) {
  TwoEngines t;
  const DateTime now = DateTime::now(t.main->clock());
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  auto& plans = t.main->get<ArrangeManager>();
  bool ready = false;
  plans.init([&](const QString&) { ready = true; });
  ASSERT_TRUE(waitUntil([&] { return ready; }));
  ArrangeItem plan;
  plan.name = QStringLiteral("我的排班");
  plan.workList = {WorkItem(1, QStringLiteral("白班"), 0xFF22C55E, -1, -1, -1, -1, 1),
                   WorkItem(2, QStringLiteral("夜班"), 0xFF8B5CF6, -1, -1, -1, -1, 0)};
  const DateTime first = today.addDays(-3), last = today.addDays(30);
  plan.startYear = first.year(), plan.startMonth = first.month(), plan.startDay = first.day();
  plan.endYear = last.year(), plan.endMonth = last.month(), plan.endDay = last.day();
  std::optional<ArrangeItem> created;
  plans.create(plan, [&](ArrangeItem c, const QString& error) {
    if (error.isEmpty()) created = c;
  });
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
  bool enabled = false;
  plans.setEnable(created->id, [&](const QString&) { enabled = true; });
  ASSERT_TRUE(waitUntil([&] { return enabled; }));

  t.state().initialize(&t.surface);
  t.show(QPointF(500, 24));
  const auto badge = t.popup->get<CalendarArrangeSource>().getWorkForDate(today);
  ASSERT_TRUE(badge.has_value());
  EXPECT_EQ(badge->name, QStringLiteral("白班"));

  AlmanacPageHost host;
  host.onNeedSetArrangeCustomDate = [&t](qint64 id, int y, int m, int d, std::optional<qint64> work,
                                         std::function<void(bool)> done) {
    t.state().setArrangeCustomDateInMainWindow(id, y, m, d, work, std::move(done));
  };
  AlmanacPage page(*t.popup, t.popup->get<EventManager>(), t.popup->get<TodoManager>(), host);
  page.resize(360, 640);
  page.show();
  AlmanacMonthGrid* grid = page.findChild<AlmanacMonthGrid*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->arrangeEdit.isDesktopPopup);
  auto port = t.popup->get<CalendarArrangeSource>().plans;
  ASSERT_TRUE(port);
  const auto held = port->getEnableItem();
  ASSERT_TRUE(held.has_value());
  std::optional<QString> toast;
  ArrangeQuickEdit::setArrangeCustomWork(port.get(), grid->arrangeEdit, *held, today.year(), today.month(), today.day(),
                                         held->workList[1], [&](bool, const QString& text) { toast = text; });
  ASSERT_TRUE(waitUntil([&] { return toast.has_value(); }));
  EXPECT_EQ(*toast, QStringLiteral("已设为「夜班」"));
  const WorkItem* stored = plans.getWorkForDate(today.year(), today.month(), today.day());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->name, QStringLiteral("夜班"));
}
