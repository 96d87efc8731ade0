#include "analytics/stat_manager.h"

#include "build_settings.h"
#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "platform/device_identity.h"
#include "engine/preferences_store.h"
#include "user/user_manager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace {

QString statSetting(const char* name, const char* built) {
  const QByteArray fromEnv = qgetenv(name);
  return (fromEnv.isEmpty() ? QString::fromUtf8(built) : QString::fromUtf8(fromEnv)).trimmed();
}

const char* const kStatAttributionKeys[] = {"source", "campaign_id", "entry", "from_platform"};

}  // namespace

StatManager::Config StatManager::Config::fromBuild(const Engine& engine) {
  Config c;
  c.origin = net::serviceOrigin(net::Service::telemetry).origin;
  c.reportToken = statSetting("ORUVELIA_TELEMETRY_REPORT_TOKEN", ORUVELIA_TELEMETRY_REPORT_TOKEN);
  // A token of another form is refused rather than sent.
  static const QRegularExpression form(QStringLiteral("^[0-9a-f]{48}$"));
  if (!form.match(c.reportToken).hasMatch()) c.reportToken.clear();
  if (!engine.dataDir().isEmpty()) c.queueFolder = engine.dataDir() + QStringLiteral("/telemetry_v1");
  return c;
}

StatManager::StatManager(Engine& engine) : _engine(engine), _config(Config::fromBuild(engine)) {
  programPath = QCoreApplication::applicationFilePath();
  _flushTimer.setInterval(flushIntervalMs);
  connect(&_flushTimer, &QTimer::timeout, this, [this] { flushEventQueue(); });
  _heartbeatTimer.setInterval(heartbeatMs);
  connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { reportAction(4); });
}

StatManager::~StatManager() = default;

bool StatManager::active() const {
  return !_config.origin.isEmpty() && !_config.reportToken.isEmpty() && !_config.queueFolder.isEmpty() &&
         consentGiven && consentGiven();
}

void StatManager::log(const QString& line) const { qInfo().noquote() << QStringLiteral("[StatManager] ") + line; }

QString StatManager::textOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QStringLiteral("null");
  return json::dump(value);
}

std::pair<bool, qint64> StatManager::signedIn() const {
  const UserManager* user = _engine.find<UserManager>();
  if (!user || !user->isLoggedIn() || !user->currentUser) return {false, 0};
  return {true, user->currentUser->id};
}

// ---- readiness ----

void StatManager::ensureReady(std::function<void()> done) {
  if (_ready) {
    if (!_flushTimer.isActive()) _flushTimer.start();
    return done();
  }
  _readyWaiters.push_back(std::move(done));
  if (_readyWaiters.size() > 1) return;
  _appVersion = QCoreApplication::applicationVersion().trimmed();
  QPointer<StatManager> self(this);
  _engine.get<DeviceIdentity>().getDeviceUniqueId([self](const QString& id) {
    if (!self) return;
    self->_deviceId = id;
    self->_snapshot = platform_values::collectDeviceSnapshot(self->screenPixels ? self->screenPixels() : QSize(),
                                                             self->_engine.clock().nowMicros());
    self->_ready = true;
    if (!self->_flushTimer.isActive()) self->_flushTimer.start();
    auto waiters = std::move(self->_readyWaiters);
    self->_readyWaiters.clear();
    for (auto& w : waiters) w();
  });
}

Json StatManager::envelope() const {
  return Json{{"app_id", platform_values::appId},
              {"device_id", _deviceId.toStdString()},
              {"user_id", 0},
              {"platform", platform_values::telemetryPlatformCode},
              {"app_version", _appVersion.toStdString()},
              {"channel", platform_values::channel},
              {"os_name", _snapshot.osName.toStdString()},
              {"os_version", _snapshot.osVersion.toStdString()},
              {"device_model", _snapshot.deviceModel.toStdString()},
              {"device_brand", _snapshot.deviceBrand.toStdString()},
              {"cpu_arch", _snapshot.cpuArch.toStdString()},
              {"screen_size", _snapshot.screenSize.toStdString()}};
}

// ---- init ----

void StatManager::init(std::function<void(QString)> done) {
  auto finish = [done = std::move(done)](QString error) {
    if (done) done(std::move(error));
  };
  if (_initialised) return finish({});
  if (!active()) return finish({});  // off: nothing is made, nothing is sent
  _initialised = true;
  QPointer<StatManager> self(this);
  restoreAttribution([self, finish] {
    if (!self) return;
    self->ensureReady([self, finish] {
      if (!self) return;
      self->reportInstallIfNeeded([self, finish] {
        if (!self) return;
        self->flushEventQueue();
        self->_heartbeatTimer.start();
        self->log(QStringLiteral("初始化完成 (version=%1)").arg(self->_appVersion));
        finish({});
      });
    });
  });
}

// ---- the queue ----

DurableEventQueue* StatManager::queue() {
  if (_queue || !active()) return _queue;
  auto logger = [](const QString& line) { qDebug().noquote() << QStringLiteral("[StatManager] ") + line; };
  QPointer<StatManager> self(this);
  auto envelopeProvider = [self](std::function<void(std::optional<Json>)> done) {
    if (!self) return done(std::nullopt);
    self->ensureReady([self, done] { done(self ? std::optional<Json>(self->envelope()) : std::nullopt); });
  };
  // QString, not the deduced string builder, which would refer to the temporaries it outlives.
  auto ids = []() -> QString { return QStringLiteral("f") + QUuid::createUuid().toString(QUuid::WithoutBraces); };
  auto sender = [self](const QByteArray& body, std::function<void(bool)> done) {
    if (!self) return done(false);
    self->sendEvents(body, std::move(done));
  };
  auto store = std::make_shared<FileEventQueueStore>(_config.queueFolder, logger);
  store->setSetAsideHandler([self](const QStringList& setAside) {
    if (!self) return;
    self->_engine.get<DataAlerts>().raise(QStringLiteral("使用统计队列已损坏，尚未发送的使用统计已丢弃，原文件已备份为 ") +
                                          setAside.join(QStringLiteral("、")));
  });
  _queue = new DurableEventQueue(envelopeProvider, logger, ids, sender, store, _engine.clock(), this);
  store->setParent(_queue);
  // The queue keeps its store alive; the store's worker results die with the queue.
  return _queue;
}

void StatManager::flushEventQueue(std::function<void()> done) {
  DurableEventQueue* q = queue();
  if (!q) {
    if (active()) log(QStringLiteral("telemetry storage unavailable; retry later"));
    if (done) done();
    return;
  }
  q->flush(std::move(done));
}

void StatManager::sendEvents(const QByteArray& body, std::function<void(bool)> done) {
  if (!active()) return done(false);
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(_config.origin + QStringLiteral("/1.0/report/event"));
  request.setHeader("X-Report-Token", _config.reportToken.toUtf8());
  request.setHeader("Content-Type", "application/json");
  request.body = body;
  request.deadlineMs = eventTimeoutMs;
  request.maxBodyBytes = 1 << 20;
  _engine.get<net::HttpClient>().send(std::move(request), this, [done = std::move(done)](const net::HttpResponse& r) {
    done(r.status > 0 && isSuccessfulStatResponse(r.status, r.body));
  });
}

// ---- events ----

void StatManager::reportEvent(const QString& name, const UsageParams& params) {
  const auto [loggedIn, userId] = signedIn();
  reportEventAt(name, params, DateTime::now(_engine.clock()), loggedIn, userId);
}

void StatManager::reportEventAt(const QString& name, const UsageParams& params, const DateTime& occurredAt,
                                bool loggedIn, qint64 userId) {
  if (!active()) return;  // before consent or without the service: dropped, nothing written
  auto permit = std::make_shared<UsagePermit>(_limiter.reserve(name, params, occurredAt));
  if (!permit->allowed) return;
  UsageParams p = params;
  if (permit->key)
    p.set(QStringLiteral("telemetry_sampling"), UsageEventLimiter::limitFor(*permit->key) == 1
                                                       ? QStringLiteral("daily_usage_v1")
                                                       : QStringLiteral("daily_cap20_v1"));
  enqueueEvent(eventAtOccurrence(_appVersion, name, loggedIn, occurredAt, p, userId), permit);
}

void StatManager::enqueueEvent(Json record, std::shared_ptr<UsagePermit> permit) {
  QPointer<StatManager> self(this);
  ensureReady([self, record = std::move(record), permit]() mutable {
    if (!self) return;
    Json& params = record["params"];
    if (params.value("__ctx_app_version", std::string()).empty()) {
      params["__ctx_app_version"] = self->_appVersion.toStdString();
      params["client_app_version"] = self->_appVersion.toStdString();
    }
    DurableEventQueue* q = self->queue();
    if (!q) {
      self->_limiter.release(*permit);
      return self->log(QStringLiteral("telemetry enqueue/persistence failed"));
    }
    auto taken = std::make_shared<bool>(false);
    const QString name = QString::fromStdString(record.value("event", std::string()));
    q->enqueue(record, [taken] { *taken = true; },
               [self, permit, taken, name](DurableEventQueue::EnqueueResult result) {
                 if (!self) return;
                 if (!result.error.isEmpty()) {
                   if (!*taken) self->_limiter.release(*permit);
                   return self->log(QStringLiteral("telemetry enqueue/persistence failed"));
                 }
                 if (!result.queued) self->_limiter.release(*permit);
                 // Told once the event is on disk: from here a crash no longer loses it.
                 else self->log(QStringLiteral("reportEvent: ") + name);
                 if (self->_queue && self->_queue->size() >= flushAtQueued) self->_queue->flush();
               });
  });
}

void StatManager::reportFeatureUsage(const QString& name, const Json& params) {
  UsageParams p;
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) p.set(QString::fromStdString(it.key()), textOf(it.value()));
  reportEvent(name, p);
}

void StatManager::reportNamedAction(const QString& name, const QString& action, const Json& params) {
  Json p = Json{{"action", action.toStdString()}};
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) p[it.key()] = it.value();
  reportFeatureUsage(name, p);
}

void StatManager::reportClientAction(const QString& action, const Json& params) {
  reportNamedAction(QStringLiteral("client_action"), action, params);
}

void StatManager::reportLogin(std::optional<qint64>) {}  // signing in is not reported

// ---- actions ----

void StatManager::reportAction(int action, std::function<void(bool)> done) {
  auto finish = [done = std::move(done)](bool ok) {
    if (done) done(ok);
  };
  if (!_initialised || !active()) return finish(false);
  QPointer<StatManager> self(this);
  ensureReady([self, action, finish] {
    if (!self) return;
    const auto [loggedIn, userId] = self->signedIn();
    const auto& s = self->_snapshot;
    QUrlQuery q;
    const auto add = [&q](const char* key, const QString& value) {
      q.addQueryItem(QString::fromLatin1(key), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    add("action", QString::number(action));
    add("device_id", self->_deviceId);
    add("user_id", QString::number(loggedIn ? userId : 0));
    add("platform", QString::number(platform_values::telemetryPlatformCode));
    add("app_version", self->_appVersion);
    add("os_name", s.osName);
    add("os_version", s.osVersion);
    add("device_model", s.deviceModel);
    add("device_brand", s.deviceBrand);
    add("cpu_arch", s.cpuArch);
    add("screen_size", s.screenSize);
    add("locale", s.locale);
    add("timezone", s.timeZone);
    add("channel", QString::fromLatin1(platform_values::channel));
    add("install_method", platform_values::installMethod(self->programPath));
    add("extra", json::dump(Json{{"locale", s.locale.toStdString()}, {"timezone", s.timeZone.toStdString()}}));
    QUrl url(self->_config.origin + QStringLiteral("/1.0/report/action"));
    url.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    net::HttpRequest request;
    request.url = url;
    request.setHeader("X-Report-Token", self->_config.reportToken.toUtf8());
    request.deadlineMs = actionTimeoutMs;
    request.maxBodyBytes = 1 << 20;
    self->_engine.get<net::HttpClient>().send(std::move(request), self, [self, action, finish](const net::HttpResponse& r) {
      if (!self) return;
      if (r.status == 0) {
        self->log(QStringLiteral("reportAction(%1) 失败: %2").arg(action).arg(r.errorText));
        return finish(false);
      }
      self->log(QStringLiteral("reportAction(%1) => %2").arg(action).arg(r.status));
      finish(isSuccessfulStatResponse(r.status, r.body));
    });
  });
}

void StatManager::reportInstallIfNeeded(std::function<void()> done) {
  if (_engine.preferences().getBool(installReportedKey).value_or(false)) return done();
  QPointer<StatManager> self(this);
  reportAction(1, [self, done](bool ok) {
    if (!self || !ok) return done();  // the next launch tries again
    UsageParams p{{QStringLiteral("install_method"), platform_values::installMethod(self->programPath)}};
    const UsageParams attribution = self->currentAttributionParams();
    p.append(attribution);
    p.set(QStringLiteral("source"), attribution.contains(QStringLiteral("source")) ? attribution.value(QStringLiteral("source"))
                                                                                   : QStringLiteral("app"));
    p.set(QStringLiteral("channel"), QString::fromLatin1(platform_values::channel));
    self->reportEvent(QStringLiteral("app_install"), p);
    self->_engine.preferences().setBool(installReportedKey, true);
    done();
  });
}

void StatManager::reportStartup(std::function<void()> done) {
  QPointer<StatManager> self(this);
  reportAction(3, [self, done](bool) {
    if (self) {
      self->reportEvent(QStringLiteral("app_startup"));
      if (self->settingsSnapshot) self->reportFeatureUsage(QStringLiteral("settings_snapshot"), self->settingsSnapshot());
    }
    if (done) done();
  });
}

void StatManager::apiClientContextParams(std::function<void(Json)> done) {
  QPointer<StatManager> self(this);
  ensureReady([self, done] {
    if (self) done(self->clientContextNow());
  });
}

Json StatManager::clientContextNow() {
  if (!_ready) {
    if (_deviceId.isEmpty()) _deviceId = _engine.preferences().getString(QStringLiteral("deviceUniqueId")).value_or(QString());
    if (_appVersion.isEmpty()) _appVersion = QCoreApplication::applicationVersion().trimmed();
    if (_snapshot.osName.isEmpty())
      _snapshot = platform_values::collectDeviceSnapshot(screenPixels ? screenPixels() : QSize(), _engine.clock().nowMicros());
  }
  const auto& s = _snapshot;
  Json out{{"device_id", _deviceId.toStdString()},
           {"platform", platform_values::telemetryPlatformCode},
           {"app_version", _appVersion.toStdString()},
           {"os_name", s.osName.toStdString()},
           {"os_version", s.osVersion.toStdString()},
           {"device_model", s.deviceModel.toStdString()},
           {"device_brand", s.deviceBrand.toStdString()},
           {"cpu_arch", s.cpuArch.toStdString()},
           {"screen_size", s.screenSize.toStdString()},
           {"channel", platform_values::channel}};
  const auto attribution = currentAttributionParams();
  for (const char* key : kStatAttributionKeys)
    if (attribution.contains(QString::fromLatin1(key))) out[key] = attribution.value(QString::fromLatin1(key)).toStdString();
  return out;
}

// ---- attribution ----

void StatManager::restoreAttribution(std::function<void()> done) {
  if (_attributionRestored) {
    if (done) done();
    return;
  }
  _attributionRestored = true;
  PreferencesStore& prefs = _engine.preferences();
  const auto finish = [&done] {
    if (done) done();
  };
  const QString stored = prefs.getString(attributionKey).value_or(QString());
  if (stored.isEmpty()) return finish();
  const auto value = json::parse(stored);
  if (!value || !value->is_object()) return finish();  // kept as it is
  std::optional<qint64> at;
  if (const auto it = value->find("captured_at_ms"); it != value->end()) {
    if (it->is_number_integer()) at = it->get<qint64>();
    else if (it->is_string()) {
      bool ok = false;
      const qint64 n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) at = n;
    }
  }
  if (!at || _engine.clock().nowMillis() - *at > attributionLifetimeMs) {
    prefs.remove(attributionKey);
    return finish();
  }
  const auto params = value->find("params");
  if (params == value->end() || !params->is_object()) return finish();
  UsageParams kept;
  for (const char* key : kStatAttributionKeys) {
    const auto it = params->find(key);
    if (it == params->end()) continue;
    const QString text = textOf(*it).trimmed();
    if (!text.isEmpty() && !it->is_null()) kept.set(QString::fromLatin1(key), text);
  }
  if (kept.isEmpty()) {
    prefs.remove(attributionKey);
    return finish();
  }
  _attribution = kept;
  _attributionAtMs = at;
  persistAttribution();
  finish();
}

void StatManager::persistAttribution() {
  if (!_attributionAtMs || _attribution.isEmpty()) return;
  Json params = Json::object();
  for (const auto& [key, value] : _attribution) params[key.toStdString()] = value.toStdString();
  _engine.preferences().setString(attributionKey, json::dump(Json{{"params", params}, {"captured_at_ms", *_attributionAtMs}}));
}

void StatManager::clearAttribution() {
  _attribution.clear();
  _attributionAtMs.reset();
  _engine.preferences().remove(attributionKey);
}

UsageParams StatManager::currentAttributionParams() {
  if (!_attributionAtMs || _attribution.isEmpty()) return {};
  if (_engine.clock().nowMillis() - *_attributionAtMs > attributionLifetimeMs) {
    clearAttribution();
    return {};
  }
  return _attribution;
}

void StatManager::reportAttributionOpen(const QUrl& link) {
  if (!active()) return;
  const QUrlQuery query(link);
  const auto value = [&query](const char* key) -> std::optional<QString> {
    if (!query.hasQueryItem(QString::fromLatin1(key))) return std::nullopt;
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).trimmed();
  };
  QString source = value("source").value_or(value("utm_source").value_or(QString()));
  QString campaign = value("campaign_id").value_or(value("utm_campaign").value_or(QString()));
  const QString entry = value("entry").value_or(QString());
  QString from = value("from_platform").value_or(QString());
  const QString windows = QStringLiteral("windows");
  if (source.isEmpty() && from.isEmpty() && campaign.toLower().startsWith(QLatin1String("win_"))) source = windows;
  if (from.isEmpty() && source.toLower() == windows) from = windows;
  if (campaign.isEmpty() && (source.toLower() == windows || from.toLower() == windows))
    campaign = QStringLiteral("win_app_guide_v1");
  if (source.isEmpty() && campaign.isEmpty() && entry.isEmpty() && from.isEmpty()) return;
  UsageParams params;
  const QString values[] = {source, campaign, entry, from};
  for (int i = 0; i < 4; ++i)
    if (!values[i].isEmpty()) params.set(QString::fromLatin1(kStatAttributionKeys[i]), values[i]);
  _attribution = params;
  _attributionAtMs = _engine.clock().nowMillis();
  persistAttribution();
  UsageParams event = params;
  event.set(QStringLiteral("scheme"), link.scheme());
  event.set(QStringLiteral("host"), link.host());
  event.set(QStringLiteral("path"), link.path());
  event.set(QStringLiteral("channel"), QString::fromLatin1(platform_values::channel));
  reportEvent(QStringLiteral("app_attribution_open"), event);
}

// ---- further windows ----

void UsageForwarder::reportEvent(const QString& name, const UsageParams& params) {
  QString main = json::getString(_engine.launchArgs(), "parent");
  if (main.isEmpty()) main = _engine.preferences().getString(QStringLiteral("mainWindowId")).value_or(QString());
  if (main.isEmpty() || main == _engine.windowId()) return;
  Json p = Json::object();
  for (const auto& [key, value] : params) p[key.toStdString()] = value.toStdString();
  const UserManager* user = _engine.find<UserManager>();
  const bool loggedIn = user && user->isLoggedIn() && user->currentUser;
  _engine.sendWindowMessage(main, method,
                            Json{{"name", name.toStdString()},
                                 {"params", std::move(p)},
                                 {"occurredAtMicros", _engine.clock().nowMicros()},
                                 {"loggedIn", loggedIn},
                                 {"userId", loggedIn ? user->currentUser->id : 0}});
}

void UsageForwarder::receive(StatManager& stats, const Json& args) {
  const QString name = json::getString(args, "name");
  if (name.isEmpty()) return;
  UsageParams params;
  if (const auto it = args.find("params"); it != args.end() && it->is_object())
    for (auto p = it->begin(); p != it->end(); ++p) params.set(QString::fromStdString(p.key()), StatManager::textOf(p.value()));
  const qint64 micros = json::optInt(args, "occurredAtMicros").value_or(0);
  if (micros <= 0) return stats.reportEvent(name, params);
  stats.reportEventAt(name, params, DateTime::fromMicros(micros), json::optBool(args, "loggedIn").value_or(false),
                      json::optInt(args, "userId").value_or(0));
}
