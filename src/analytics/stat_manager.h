#pragma once

#include "analytics/durable_event_queue.h"
#include "analytics/platform_values.h"
#include "analytics/usage_params.h"
#include "analytics/usage_event_limiter.h"
#include "utils/json.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Engine;

// Usage telemetry of the main window's engine: usage events, limited per day and
// queued durably, sent in batches; numbered actions sent at once; the device
// context of account requests; the attribution of campaign links for 7 days.
// Nothing is made, kept or sent before consent, or without the service's origin
// and report token. Reporting never blocks or fails its caller. Further windows
// forward their events to the main window (UsageForwarder).
class StatManager final : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString origin;       // the telemetry service; empty: off
    QString reportToken;  // 48 lowercase hex characters; empty: off
    QString queueFolder;  // the durable queue's folder
    // The build's origin and token (ORUVELIA_TELEMETRY_*, overridden by the
    // environment variables of the same names); the queue in the data folder.
    [[nodiscard]] static Config fromBuild(const Engine& engine);
  };

  static inline const QString attributionKey = QStringLiteral("ovdata_attribution_v2");
  static inline const QString installReportedKey = QStringLiteral("ovdata_install_reported_v1");
  static constexpr int heartbeatMs = 300000;
  static constexpr int flushIntervalMs = 30000;
  static constexpr int eventTimeoutMs = 15000;
  static constexpr int actionTimeoutMs = 10000;
  static constexpr qint64 attributionLifetimeMs = 7LL * 24 * 3600 * 1000;
  static constexpr int flushAtQueued = 20;

  explicit StatManager(Engine& engine);
  ~StatManager() override;

  void setConfig(Config config) { _config = std::move(config); }
  [[nodiscard]] const Config& config() const { return _config; }
  // Whether the user accepted the policies (set by the shell; false until then).
  std::function<bool()> consentGiven;
  // The main view's size in physical pixels (set by the shell; empty without one).
  std::function<QSize()> screenPixels;
  // The settings reported at every start (set by the shell).
  std::function<Json()> settingsSnapshot;
  // The running program's path (for the install method).
  QString programPath;

  // Origin, token and consent: only then does anything leave or get written.
  [[nodiscard]] bool active() const;

  void init(std::function<void(QString error)> done = {});
  [[nodiscard]] bool initialised() const { return _initialised; }
  void reportEvent(const QString& name, const UsageParams& params = {});
  // The same for an event another window reports, with its own time and user.
  void reportEventAt(const QString& name, const UsageParams& params, const DateTime& occurredAt,
                     bool loggedIn, qint64 userId);
  void reportFeatureUsage(const QString& name, const Json& params = Json::object());
  void reportNamedAction(const QString& name, const QString& action, const Json& params = Json::object());
  void reportClientAction(const QString& action, const Json& params = Json::object());
  void reportAction(int action, std::function<void(bool acknowledged)> done = {});
  void reportStartup(std::function<void()> done = {});
  void reportLogin(std::optional<qint64> userId);
  void apiClientContextParams(std::function<void(Json)> done);
  // The same at once, from what is known now (the device id as stored, the
  // snapshot read now when not yet read).
  [[nodiscard]] Json clientContextNow();
  [[nodiscard]] UsageParams currentAttributionParams();
  void restoreAttribution(std::function<void()> done = {});
  void reportAttributionOpen(const QUrl& link);

  // The queue, made on first need (none while inactive or when it cannot be made).
  [[nodiscard]] DurableEventQueue* queue();
  void flushEventQueue(std::function<void()> done = {});
  [[nodiscard]] QString appVersion() const { return _appVersion; }
  [[nodiscard]] Json envelope() const;
  [[nodiscard]] static QString textOf(const Json& value);

 private:
  void ensureReady(std::function<void()> done);
  void enqueueEvent(Json record, std::shared_ptr<UsagePermit> permit);
  void reportInstallIfNeeded(std::function<void()> done);
  void sendEvents(const QByteArray& body, std::function<void(bool)> done);
  void persistAttribution();
  void clearAttribution();
  [[nodiscard]] std::pair<bool, qint64> signedIn() const;
  void log(const QString& line) const;

  Engine& _engine;
  Config _config;
  bool _initialised = false;
  bool _ready = false;
  std::vector<std::function<void()>> _readyWaiters;
  QString _appVersion;
  QString _deviceId;
  platform_values::DeviceSnapshot _snapshot;
  DurableEventQueue* _queue = nullptr;
  QTimer _flushTimer;
  QTimer _heartbeatTimer;
  UsageEventLimiter _limiter;
  UsageParams _attribution;
  std::optional<qint64> _attributionAtMs;
  bool _attributionRestored = false;
};

// Reports the events of a further window to the main window, which queues them.
class UsageForwarder final {
 public:
  static inline const QString method = QStringLiteral("reportUsageEvent");
  explicit UsageForwarder(Engine& engine) : _engine(engine) {}
  void reportEvent(const QString& name, const UsageParams& params);
  // The main window's side: queues a forwarded event.
  static void receive(StatManager& stats, const Json& args);

 private:
  Engine& _engine;
};
