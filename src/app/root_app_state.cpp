#include "app/root_app_state.h"

#include "app/home_page_hooks.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "engine/window_messenger.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdlib>
#include <utility>

namespace {
void runGuarded(const StartupStep& step, const QString& failurePrefix) {
  if (!step) return;
  step([failurePrefix](const QString& error) {
    if (!error.isEmpty()) logLine(failurePrefix + error + u'\n');
  });
}
}  // namespace

RootAppState::RootAppState(Engine& engine) : _engine(engine) {
  endProcessNow = [](int code) { std::exit(code); };
  _popupRefreshTimer.setSingleShot(true);
  _popupRefreshTimer.setInterval(popupRefreshDelayMs);
  connect(&_popupRefreshTimer, &QTimer::timeout, this, &RootAppState::notifyPopupRefresh);
}

RootAppState::~RootAppState() {
  for (const auto& c : _listeners) disconnect(c);
}

AppStartup& RootAppState::startup() const { return _engine.get<AppStartup>(); }

bool RootAppState::storedPoliciesAccepted(Engine& engine) {
  return engine.preferences().getBool(policiesAcceptedKey).value_or(false);
}

void RootAppState::start() {
  _policiesAccepted = storedPoliciesAccepted(_engine);
  QPointer<RootAppState> self(this);
  // The start-up runs while the consent dialog is open: it reaches no network.
  startup().appInit([self, this](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) logLine(QStringLiteral("App initialization failed: ") + error + u'\n');
    if (startup().launchedAsLoginItem() && !_postInitStarted) onSplashReady();
  });
}

void RootAppState::acceptPolicies() {
  if (_policiesAccepted) return;
  _engine.preferences().setBool(policiesAcceptedKey, true);
  _policiesAccepted = true;
  Q_EMIT policiesAcceptedChanged();
  if (!startup().started()) start();
  if (_postSplashStarted) startNetworkServices();
  if (std::exchange(_startupPromptsWaitForConsent, false)) scheduleStartupPrompts();
  if (auto& hooks = _engine.get<HomePageHooks>(); hooks.flushExternalOpenRequestsCallback)
    hooks.flushExternalOpenRequestsCallback();
}

void RootAppState::declinePolicies() { endProcessNow(0); }

void RootAppState::setSplashFading(bool fading) {
  if (std::exchange(_splashFading, fading) && !fading) Q_EMIT splashGone();
}

void RootAppState::onSplashReady() {
  if (_postInitStarted) return;
  postInit();
  if (!_homeReady) {
    _homeReady = true;
    Q_EMIT homePageRequested();
  }
  QPointer<RootAppState> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->startPostSplashServices();
  });
  _engine.get<RemoteConfigManager>().completeFirstLaunchAdSuppressionForFutureSessions();
}

void RootAppState::postInit() {
  _postInitStarted = true;
  auto& settings = _engine.get<SettingsManager>();
  if (settings.enableTrayIcon() && setupTray) setupTray();
  registerListeners();
  if (auto& hooks = _engine.get<HomePageHooks>(); hooks.flushExternalOpenRequestsCallback)
    hooks.flushExternalOpenRequestsCallback();
  if (startup().launchedAsLoginItem()) return;
  // The first-use prompts never stack over the consent dialog: they follow
  // the user's acceptance.
  if (_policiesAccepted)
    scheduleStartupPrompts();
  else
    _startupPromptsWaitForConsent = true;
}

void RootAppState::scheduleStartupPrompts() {
  if (!showStartupPrompts) return;
  QPointer<RootAppState> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->showStartupPrompts) self->showStartupPrompts();
  });
}

void RootAppState::registerListeners() {
  auto& events = _engine.get<EventManager>();
  auto refresh = [this] { schedulePopupRefresh(); };
  _listeners.push_back(connect(&events, &EventManager::changeCounterChanged, this, refresh));
  auto& settings = _engine.get<SettingsManager>();
  _listeners.push_back(connect(&settings, &SettingsManager::changed, this, refresh));
  _listeners.push_back(connect(&settings.themeChangeNotifier, &ChangeCounter::changed, this, refresh));
  _listeners.push_back(connect(&_engine.get<HolidayManager>(), &HolidayManager::versionChanged, this, refresh));
}

void RootAppState::startPostSplashServices() {
  if (_postSplashStarted) return;
  _postSplashStarted = true;
  if (_policiesAccepted) startNetworkServices();
  QPointer<RootAppState> self(this);
  QTimer::singleShot(1000, this, [self] {
    if (self) runGuarded(self->services.notifications, QStringLiteral("[_postSplash] Notification initialization failed: "));
  });
}

void RootAppState::startNetworkServices() {
  if (_networkServicesStarted || !_policiesAccepted) return;
  _networkServicesStarted = true;
  runGuarded(services.remoteConfigRefresh, QStringLiteral("[_postSplash] RemoteConfig refresh failed: "));
  runGuarded(services.statistics, QStringLiteral("[_postSplash] Statistics initialization failed: "));
  QPointer<RootAppState> self(this);
  QTimer::singleShot(2000, this, [self] {
    if (self) runGuarded(self->services.syncRuntime, QStringLiteral("[_postSplash] Sync runtime startup failed: "));
  });
}

void RootAppState::schedulePopupRefresh(bool weatherOnly) {
  if (!weatherOnly) ++_popupDataRevision;
  _popupRefreshTimer.start();
}

void RootAppState::notifyPopupRefresh() {
  WindowMessenger* messenger = _engine.messenger();
  if (!messenger) return;
  for (const QString& id : messenger->windowIdsOfKind(QStringLiteral("almanac_popup"))) {
    _engine.sendWindowMessage(id, QStringLiteral("refreshData"), nullptr, [](const CallResult& result) {
      if (!result.ok()) logLine(QStringLiteral("notifyPopupRefresh error: ") + result.error);
    });
  }
}
