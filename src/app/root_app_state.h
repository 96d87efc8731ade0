#pragma once

#include "app/app_startup.h"

#include <QObject>
#include <QTimer>

#include <functional>

class Engine;

// The main window's life from the first frame to the home page, without the
// screens: it starts the start-up once, keeps whether the policies are accepted,
// runs the post-initialisation when the splash is done, asks for the home page,
// starts the deferred services, and keeps the popup window current.
//
// Nothing that reaches the network starts before the user accepted the policies:
// the remote configuration, statistics and the sync runtime wait for the consent.
class RootAppState final : public QObject {
  Q_OBJECT

 public:
  static inline const QString policiesAcceptedKey = QStringLiteral("policiesAccepted");

  explicit RootAppState(Engine& engine);
  ~RootAppState() override;

  [[nodiscard]] bool policiesAccepted() const { return _policiesAccepted; }
  // The consent as stored, for a window whose own state never started.
  [[nodiscard]] static bool storedPoliciesAccepted(Engine& engine);
  // Reads "policiesAccepted" (absent: false) and starts the start-up.
  void start();
  // Consent given: stores it, then lets the services that wait for it start.
  void acceptPolicies();
  // Consent refused: ends the process at once with code 0, storing nothing.
  void declinePolicies();
  std::function<void(int code)> endProcessNow;

  // The splash is done (or, after a login launch, the start-up is): post-init,
  // the home page, then the deferred services. Runs once.
  void onSplashReady();
  [[nodiscard]] bool postInitStarted() const { return _postInitStarted; }
  [[nodiscard]] bool homeReady() const { return _homeReady; }
  // The splash fading out over the home page (the shell says when): long work
  // that can wait starts once it is gone, not under its frames.
  [[nodiscard]] bool splashFading() const { return _splashFading; }
  void setSplashFading(bool fading);

  // The services that start after the splash, each plugged in by its subsystem.
  // The ones marked network wait until the policies are accepted.
  struct PostSplashServices {
    StartupStep remoteConfigRefresh;  // network
    StartupStep statistics;           // network
    StartupStep notifications;        // local, 1 s after the splash
    StartupStep syncRuntime;          // network, 2 s after the splash
  };
  PostSplashServices services;
  [[nodiscard]] bool postSplashStarted() const { return _postSplashStarted; }

  // Post-init's parts of other subsystems: the status item and the first-use
  // prompts (after the next frame, and only once the policies are accepted).
  std::function<void()> setupTray;
  std::function<void()> showStartupPrompts;

  // Popup window refresh: one push 350 ms after the last change.
  void schedulePopupRefresh(bool weatherOnly = false);
  [[nodiscard]] qint64 popupDataRevision() const { return _popupDataRevision; }
  void bumpPopupDataRevision() { ++_popupDataRevision; }
  static constexpr int popupRefreshDelayMs = 350;

  [[nodiscard]] AppStartup& startup() const;

 Q_SIGNALS:
  void homePageRequested();
  // The splash's fade ended: the home page is alone on screen.
  void splashGone();
  void policiesAcceptedChanged();

 private:
  void postInit();
  void scheduleStartupPrompts();
  void startPostSplashServices();
  void startNetworkServices();
  void notifyPopupRefresh();
  void registerListeners();

  Engine& _engine;
  bool _policiesAccepted = false;
  bool _postInitStarted = false;
  bool _postSplashStarted = false;
  bool _networkServicesStarted = false;
  bool _homeReady = false;
  bool _splashFading = false;
  bool _startupPromptsWaitForConsent = false;
  qint64 _popupDataRevision = 0;
  QTimer _popupRefreshTimer;
  std::vector<QMetaObject::Connection> _listeners;
};
