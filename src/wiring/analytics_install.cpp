#include "wiring/analytics_install.h"

#include "analytics/stat_manager.h"
#include "analytics/usage_sink.h"
#include "settings/settings_manager.h"
#include "settings/usage_settings_snapshot.h"
#include "app/external_open_requests.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/ui/shell_window.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "user/user_session_ports.h"

#include <QWidget>

namespace {

UsageParams analyticsTextParams(const Json& params) {
  UsageParams out;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it)
      out.set(QString::fromStdString(it.key()), StatManager::textOf(it.value()));
  return out;
}

// The usage port of the main window's engine: straight into the statistics.
class StatUsageReports final : public UsageReports {
 public:
  explicit StatUsageReports(StatManager& stats) : _stats(stats) {}
  void reportFeatureUsage(const QString& feature, const Json& parameters) override {
    _stats.reportFeatureUsage(feature, parameters);
  }
  void reportEvent(const QString& name, const Json& parameters) override {
    _stats.reportEvent(name, analyticsTextParams(parameters));
  }
  void reportClientAction(const QString& action, const Json& parameters) override {
    _stats.reportClientAction(action, parameters);
  }

 private:
  StatManager& _stats;
};

// The usage port of a further window: each event goes to the main window.
class ForwardedUsageReports final : public UsageReports {
 public:
  explicit ForwardedUsageReports(Engine& engine) : _forwarder(engine) {}
  void reportFeatureUsage(const QString& feature, const Json& parameters) override {
    _forwarder.reportEvent(feature, analyticsTextParams(parameters));
  }
  void reportEvent(const QString& name, const Json& parameters) override {
    _forwarder.reportEvent(name, analyticsTextParams(parameters));
  }
  void reportClientAction(const QString& action, const Json& parameters) override {
    Json p = Json{{"action", action.toStdString()}};
    if (parameters.is_object())
      for (auto it = parameters.begin(); it != parameters.end(); ++it) p[it.key()] = it.value();
    _forwarder.reportEvent(QStringLiteral("client_action"), analyticsTextParams(p));
  }

 private:
  UsageForwarder _forwarder;
};

}  // namespace

void installAnalytics(Engine& engine) {
  auto& ports = engine.get<EventStorePorts>();
  if (!engine.isMain()) {
    ports.usage = std::make_shared<ForwardedUsageReports>(engine);
    engine.get<UsageSink>().report = [forwarder = UsageForwarder(engine)](const QString& name,
                                                                          const UsageParams& params) mutable {
      forwarder.reportEvent(name, params);
    };
    return;
  }
  auto& stats = engine.get<StatManager>();
  auto& state = engine.get<RootAppState>();
  stats.consentGiven = [&state] { return state.policiesAccepted(); };
  stats.screenPixels = [&engine]() -> QSize {
    const QWidget* root = engine.get<ShellWindow>().root;
    if (!root) return {};
    const QWidget* window = root->window();
    return window->size() * window->devicePixelRatioF();
  };
  ports.usage = std::make_shared<StatUsageReports>(stats);
  engine.get<UsageSink>().report = [&stats](const QString& name, const UsageParams& params) {
    stats.reportEvent(name, params);
  };
  stats.settingsSnapshot = [&engine] { return usageSettingsSnapshot(engine.get<SettingsManager>()); };
  engine.get<MainWindowMessages>().setHandler(UsageForwarder::method, [&stats](const Json& args, Reply reply) {
    UsageForwarder::receive(stats, args);
    reply(CallResult::success(true));
  });
  state.services.statistics = [&stats](StartupDone done) {
    stats.init([&stats, done](const QString& error) {
      if (!error.isEmpty()) return done(error);
      stats.reportStartup();
      done({});
    });
  };
  // The account session's sign-in and sign-up carry the device context; a sent
  // verification code is a numbered action.
  auto& session = engine.get<UserSessionPorts>().telemetry;
  session.clientContext = [&stats] { return stats.clientContextNow(); };
  session.reportLogin = [&stats](const QString& userId) {
    bool ok = false;
    const qint64 id = userId.toLongLong(&ok);
    stats.reportLogin(ok ? std::optional<qint64>(id) : std::nullopt);
  };
  session.reportAction = [&stats](int action) { stats.reportAction(action); };
  session.reportEvent = [&stats](const QString& name) { stats.reportEvent(name); };
  session.reportFeatureUsage = [&stats](const QString& name) { stats.reportFeatureUsage(name); };
  engine.get<ExternalOpenRequests>().onLinkHandedOver = [&stats](const QString& link) {
    stats.reportAttributionOpen(QUrl(link));
  };
}
