#pragma once

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "platform/app_activation.h"
#include "platform/default_handler_registry.h"
#include "platform/login_item.h"
#include "engine/memory_preferences_store.h"
#include "platform/widget_data_store.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

// Records what the host asks of the desktop.
class RecordingActivation final : public AppActivation {
 public:
  void setActivationPolicy(Policy p) override {
    policy = p;
    policyChanges << p;
  }
  [[nodiscard]] Policy activationPolicy() const override { return policy; }
  void activate(QWindow*) override { ++activations; }

  Policy policy = Policy::regular;
  QList<Policy> policyChanges;
  int activations = 0;
};

class RecordingLoginItem final : public LoginItem {
 public:
  void setEnabled(bool value, std::function<void(const QString&)> done) override {
    enabled = value;
    ++changes;
    QTimer::singleShot(0, [done] { done({}); });
  }
  [[nodiscard]] bool isEnabled() const override { return enabled; }
  bool enabled = false;
  int changes = 0;
};

// A main engine with the host's main window around it, every desktop service
// recorded or kept in a temporary folder.
struct HostFixture {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  Engine engine{Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .preferences = prefs}};
  RecordingActivation activation;
  RecordingLoginItem loginItem;
  MimeAppsListRegistry mimeApps{dir.path() + "/config/mimeapps.list"};
  WidgetDataStore widgetData{dir.path() + "/widgets"};
  QList<QStringList> removedNotifications;
  int syncs = 0;
  QStringList releasedWindows;
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<MainWindow> window;

  explicit HostFixture(qint64 popupReleaseMs = 120'000, QStringList launchArguments = {}) {
    QApplication::setQuitOnLastWindowClosed(false);  // as the host runs
    delegate = std::make_unique<AppDelegate>(AppDelegate::Options{.icsCacheDirectory = dir.path() + "/cache/ics_imports", .nowMs = {}});
    delegate->applicationWillFinishLaunching(launchArguments);
    window = std::make_unique<MainWindow>(
        engine, *delegate,
        MainWindow::Services{
            .activation = &activation,
            .defaultHandlers = &mimeApps,
            .loginItem = &loginItem,
            .widgetData = &widgetData,
            .removeNotifications = [this](const QStringList& ids) { removedNotifications << ids; },
            .syncPreferences = [this] { ++syncs; },
            .registerDesktopEntry = [] { return QString(); },
            .releaseWindow = [this](Engine& e) { releasedWindows << e.windowId(); },
            .popupReleaseDelayMs = popupReleaseMs,
        });
    window->awakeFromNib(nullptr);
  }
};

// One call on an app-side channel, waited for.
inline CallResult call(Engine& engine, const QString& channel, const QString& method, Json args = nullptr) {
  std::optional<CallResult> result;
  engine.channel(channel).invokeMethod(method, std::move(args), [&](const CallResult& r) { result = r; });
  waitUntil([&] { return result.has_value(); });
  return result.value_or(CallResult::failure(QStringLiteral("no answer")));
}
