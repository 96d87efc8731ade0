// Usage statistics across windows: the main window alone keeps the queue and
// sends; the popup window hands each event to it with its own time.
#include "analytics/feature_tracking.h"
#include "analytics/stat_manager.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/telemetry.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct StatWindows {
  QTemporaryDir dir;
  WindowMessenger messenger;
  TelemetryServiceEmulator telemetry;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<Engine> main, popup;

  StatWindows() {
    clock->setMillis(DateTime::local(2026, 5, 4, 9, 30).millisecondsSinceEpoch());
    prefs->setString(QStringLiteral("mainWindowId"), QStringLiteral("main"));
    main = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                                                    .preferences = prefs, .clock = clock, .messenger = &messenger});
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<MainWindowMessages>().install();
    main->get<StatManager>().setConfig({.origin = telemetry.baseUrl(),
                                        .reportToken = QString::fromLatin1(telemetry.token),
                                        .queueFolder = dir.path() + QStringLiteral("/telemetry_v1")});
    popup = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup",
                                                     .dataDir = dir.path(),
                                                     .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"mainWindowId", "main"}}),
                                                     .clock = clock, .messenger = &messenger});
    popup->get<SettingsManager>().preferencesReadOnly = true;
    popup->get<ThemeProvider>().setAnimationsEnabled(false);
    installPopupWindow(*popup);
  }
  StatManager& stats() { return main->get<StatManager>(); }
  bool queueFolderExists() const { return QDir(dir.path() + QStringLiteral("/telemetry_v1")).exists(); }
  int eventsNamed(const char* name) const {
    int n = 0;
    for (const Json& e : telemetry.uniqueEvents()) n += e.at("event") == name ? 1 : 0;
    return n;
  }
};

TEST(UsageStatisticsWindows, APopupEventReachesTheServiceOnceThroughTheMainWindow) {
  StatWindows w;
  UsageReports* popupUsage = w.popup->get<EventStorePorts>().usage.get();
  ASSERT_TRUE(popupUsage);
  // Before consent: nothing queued, nothing made, nothing sent.
  popupUsage->reportEvent(QStringLiteral("open_popup_tool"), Json{{"page", "almanac"}});
  drainEvents(200);
  EXPECT_FALSE(w.queueFolderExists());
  EXPECT_TRUE(w.telemetry.services().requests().isEmpty());

  w.main->get<RootAppState>().acceptPolicies();
  std::optional<QString> initialised;
  w.stats().init([&](const QString& e) { initialised = e; });
  ASSERT_TRUE(waitUntil([&] { return initialised.has_value(); }, 20000));
  popupUsage->reportEvent(QStringLiteral("open_popup_tool"), Json{{"page", "almanac"}});
  ASSERT_TRUE(waitUntil([&] { return w.stats().queue() && w.stats().queue()->size() >= 1; }, 20000));
  bool flushed = false;
  w.stats().flushEventQueue([&] { flushed = true; });
  ASSERT_TRUE(waitUntil([&] { return flushed && w.eventsNamed("open_popup_tool") == 1; }, 20000));
  EXPECT_EQ(w.telemetry.duplicateBatches, 0);
  Json forwarded;
  for (const Json& e : w.telemetry.uniqueEvents())
    if (e.at("event") == "open_popup_tool") forwarded = e.at("params");
  EXPECT_EQ(forwarded.at("page"), "almanac");
  EXPECT_EQ(forwarded.at("occurred_date"), "2026-05-04");
}

}  // namespace

namespace {

QStringList keysInOrder(const Json& params) {
  QStringList keys;
  for (auto it = params.begin(); it != params.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

}  // namespace

// Every kind of event with parameters, on the road its caller takes in either
// window (the feature tracking through the engine's usage sink, the usage port,
// the statistics' own reports, a popup's event through the main window), reaches
// the service with the caller's parameters in the caller's order, then the
// sampling mark where there is one, then the context keys and the batch id: a
// map on the way had sorted them by key.
TEST(UsageStatisticsWindows, EveryEventsParametersReachTheServiceInTheirOrder) {
  StatWindows w;
  w.main->get<RootAppState>().acceptPolicies();
  std::optional<QString> initialised;
  w.stats().init([&](const QString& e) { initialised = e; });  // reports the install
  ASSERT_TRUE(waitUntil([&] { return initialised.has_value(); }, 20000));
  Engine& main = *w.main;
  Engine& popup = *w.popup;
  struct Row {
    const char* event;
    std::function<void()> report;
    QStringList keys;  // the caller's, in its order
  };
  const std::vector<Row> rows = {
      {"app_install", [] {}, {"install_method", "source", "channel"}},
      {"feature_view", [&] { FeatureTracking::view(main, QStringLiteral("todo")); },
       {"feature_schema", "feature", "action", "trigger"}},
      {"reminder_action", [&] { FeatureTracking::reminder(main, QStringLiteral("course")); },
       {"feature_schema", "feature", "action", "trigger", "channel"}},
      {"course_action", [&] { FeatureTracking::course(main, QStringLiteral("import"), QStringLiteral("xlsx")); },
       {"feature_schema", "feature", "trigger", "action", "result", "format", "scope"}},
      {"client_action",
       [&] {
         main.get<EventStorePorts>().usage->reportClientAction(QStringLiteral("action_todo_complete"),
                                                                Json{{"zone", "a"}, {"count", 2}});
       },
       {"action", "zone", "count"}},
      {"settings_snapshot",
       [&] {
         main.get<StatManager>().reportFeatureUsage(QStringLiteral("settings_snapshot"), Json{{"week_start", 1}, {"theme", "dark"}});
       },
       {"week_start", "theme"}},
      {"app_attribution_open",
       [&] { main.get<StatManager>().reportAttributionOpen(QUrl(QStringLiteral("tavuri://open/x?utm_source=wx&entry=b"))); },
       {"source", "entry", "scheme", "host", "path", "channel"}},
      {"open_popup_tool",
       [&] { popup.get<EventStorePorts>().usage->reportEvent(QStringLiteral("open_popup_tool"), Json{{"zeta", "1"}, {"alpha", "2"}}); },
       {"zeta", "alpha"}},
      {"popup_feature", [&] { popup.get<EventStorePorts>().usage->reportFeatureUsage(QStringLiteral("popup_feature"), Json{{"page", "almanac"}, {"at", 3}}); },
       {"page", "at"}},
  };
  for (const Row& row : rows) row.report();
  // The queue may send a full batch by itself meanwhile: count what the service has as well.
  const auto received = [&] {
    int n = 0;
    for (const Row& row : rows)
      for (const Json& e : w.telemetry.uniqueEvents())
        if (e.value("event", std::string()) == row.event) {
          ++n;
          break;
        }
    return n;
  };
  ASSERT_TRUE(waitUntil(
      [&] { return w.stats().queue() && received() + w.stats().queue()->size() >= int(rows.size()); }, 20000));
  bool flushed = false;
  w.stats().flushEventQueue([&] { flushed = true; });
  ASSERT_TRUE(waitUntil([&] { return flushed && received() == int(rows.size()); }, 20000));
  const QStringList context = {"telemetry_source", "telemetry_schema", "occurred_at", "occurred_date",
                               "utc_offset_minutes", "__ctx_user_id", "__ctx_logged_in", "__ctx_app_version",
                               "__ctx_channel", "client_app_version", "context_logged_in", "client_batch_id"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    std::optional<Json> params;
    for (const Json& e : w.telemetry.uniqueEvents())
      if (e.value("event", std::string()) == row.event) params = e.at("params");
    ASSERT_TRUE(params);
    QStringList expected = row.keys;
    if (params->contains("telemetry_sampling")) expected << QStringLiteral("telemetry_sampling");
    expected << context;
    EXPECT_EQ(keysInOrder(*params), expected);
  }
}
