// Usage statistics across windows: the main window alone keeps the queue and
// sends; the popup window hands each event to it with its own time.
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
