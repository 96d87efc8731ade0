#include "host/reminder_runtime.h"

#include "engine/method_channel.h"
#include "engine/preferences_store.h"
#include "platform/sound_player.h"
#include "reminders/continuous_reminder.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QUuid>
#include <QWidget>

#include <algorithm>

namespace {

qint64 reminderJobTime(const Json& job) {
  if (!job.is_object() || !job.contains("time") || !job.at("time").is_number()) return 0;
  return qint64(job.at("time").get<double>());
}

QString reminderJobOwner(const Json& job) { return json::optString(job, "eventId").value_or(QString()); }

bool reminderJobSnoozed(const Json& job) { return job.is_object() && job.contains("snoozed") && job.at("snoozed") == Json(true); }

}  // namespace

ReminderRuntime::ReminderRuntime(Options options) : _options(std::move(options)) {
  _presentRetry.setSingleShot(true);
  _presentRetry.setInterval(presentRetryMs);
  connect(&_presentRetry, &QTimer::timeout, this, [this] {
    if (!isRinging() || !desktopWindow) return;
    QWidget* w = desktopWindow;
    if (!w->isVisible() || w->isMinimized() || !w->isActiveWindow()) {
      if (bringWindowForward) bringWindowForward();
      if (_channel) _channel->invokeMethod(QStringLiteral("present"));
    }
  });
}

ReminderRuntime::~ReminderRuntime() { stopSound(); }

QStringList ReminderRuntime::armedIds() const {
  QStringList out;
  for (const auto& [id, armed] : _armed) out << id;
  return out;
}

void ReminderRuntime::registerChannel(MethodChannel& channel) {
  _channel = &channel;
  installDelegate();
  QPointer<ReminderRuntime> self(this);
  channel.setMethodCallHandler([self](const QString& method, const Json& args, Reply reply) {
    if (!self) return reply(CallResult::success());
    self->dispatch(method, args.is_object() ? args : Json::object(), [reply](CallResult r) { reply(std::move(r)); });
  });
}

bool ReminderRuntime::isEnabled() const { return _options.defaults->getBool(enabledKey).value_or(false); }

std::map<QString, Json> ReminderRuntime::jobs() const {
  std::map<QString, Json> out;
  const auto text = _options.defaults->getString(jobsKey);
  if (!text) return out;
  const auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return out;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    // A store with an entry that is not a job reads as empty; the app hands
    // its jobs over again when it next configures the runtime.
    if (!it.value().is_object()) return {};
    out.emplace(QString::fromStdString(it.key()), it.value());
  }
  return out;
}

void ReminderRuntime::writeJobs(const std::map<QString, Json>& jobs) {
  Json store = Json::object();
  for (const auto& [id, job] : jobs) store[id.toStdString()] = job;
  _options.defaults->setString(jobsKey, json::dump(store));
}

std::optional<Json> ReminderRuntime::decode(const std::optional<QString>& text) {
  if (!text || !text->startsWith(ContinuousReminder::payloadPrefix)) return std::nullopt;
  QString body = text->mid(ContinuousReminder::payloadPrefix.size());
  body.replace(u'-', u'+').replace(u'_', u'/');
  while (body.size() % 4 != 0) body += u'=';
  const auto bytes = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) return std::nullopt;
  auto object = json::parse(*bytes);
  if (!object || !object->is_object()) return std::nullopt;
  return object;
}

QString ReminderRuntime::numericID(const QString& text) {
  quint32 h = 2166136261u;
  for (const char byte : text.toUtf8()) {
    h ^= quint8(byte);
    h *= 16777619u;
  }
  return QString::number(h & 0x7FFFFFFFu);
}

// ---------------------------------------------------------------------------
// The channel

void ReminderRuntime::dispatch(const QString& method, const Json& args, const std::function<void(CallResult)>& reply) {
  auto idArg = [&] { return json::optString(args, "id").value_or(QString()); };
  if (method == QLatin1String("capabilities") || method == QLatin1String("authorizeAlarm")) {
    return reply(CallResult::success(Json{{"alarmSupported", false}, {"alarmAuthorized", false}}));
  }
  if (method == QLatin1String("configure")) {
    installDelegate();
    const bool enabled = json::optBool(args, "enabled").value_or(false);
    _options.defaults->setBool(enabledKey, enabled);
    if (!enabled) clear(false);
    restoreDesktop();
    return reply(CallResult::success());
  }
  if (method == QLatin1String("schedule")) return reply(CallResult::success(schedule(args)));
  if (method == QLatin1String("activeSessions")) {
    Json list = Json::array();
    for (const Json& job : actionableSessions()) list.push_back(json::optString(job, "payload").value_or(QString()));
    return reply(CallResult::success(std::move(list)));
  }
  if (method == QLatin1String("stopActive")) {
    const QStringList snapshot = _active.keys();
    QStringList owners;
    for (const QString& id : snapshot) {
      const auto store = jobs();
      if (auto it = store.find(id); it != store.end()) {
        const QString owner = reminderJobOwner(it->second);
        if (!owner.isEmpty() && !owners.contains(owner)) owners << owner;
      }
    }
    for (const QString& owner : std::as_const(owners)) stopOwner(owner);
    for (const QString& id : snapshot)
      if (_active.contains(id)) stop(id);
    return reply(CallResult::success());
  }
  if (method == QLatin1String("snooze")) {
    const QString error = snooze(idArg(), std::nullopt);
    return reply(error.isEmpty() ? CallResult::success() : CallResult::failure(QStringLiteral("reminder_error"), error));
  }
  if (method == QLatin1String("stop")) {
    stop(idArg());
    return reply(CallResult::success());
  }
  if (method == QLatin1String("cancelOwners")) {
    // A list of texts; anything else (a text among other values too) stops nothing.
    QStringList owners;
    if (args.contains("owners") && args.at("owners").is_array()) {
      for (const Json& owner : args.at("owners")) {
        if (!owner.is_string()) {
          owners.clear();
          break;
        }
        owners << owner.get<QString>();
      }
    }
    for (const QString& owner : std::as_const(owners)) stopOwner(owner);
    return reply(CallResult::success());
  }
  if (method == QLatin1String("clear")) {
    clear(json::optBool(args, "pendingOnly").value_or(false));
    return reply(CallResult::success());
  }
  if (method == QLatin1String("restoreSnoozed")) {
    for (const auto& [id, job] : jobs())
      if (reminderJobSnoozed(job) && reminderJobTime(job) > now()) (void)schedule(job);
    return reply(CallResult::success());
  }
  if (method == QLatin1String("pendingCount")) {
    qint64 count = 0;
    for (const auto& [id, job] : jobs())
      if (reminderJobTime(job) > now()) ++count;
    return reply(CallResult::success(count));
  }
  if (method == QLatin1String("takePendingOpen")) {
    const auto open = _options.defaults->getString(openKey);
    _options.defaults->remove(openKey);
    return reply(CallResult::success(open ? Json(*open) : Json(nullptr)));
  }
  reply(CallResult::notImplemented());
}

// ---------------------------------------------------------------------------
// Sessions

bool ReminderRuntime::schedule(const Json& job) {
  if (!isEnabled()) return false;
  if (!job.is_object() || !job.contains("id") || !job.at("id").is_string() || !job.contains("time") ||
      !job.at("time").is_number())
    return false;
  Json stored = Json::object();
  for (auto it = job.begin(); it != job.end(); ++it)
    if (!it.value().is_null()) stored[it.key()] = it.value();
  const qint64 due = reminderJobTime(stored);
  if (due <= now()) return false;
  const QString id = stored.at("id").get<QString>();
  auto store = jobs();
  store[id] = stored;
  writeJobs(store);
  arm(id, due, 100);
  return true;
}

void ReminderRuntime::arm(const QString& sessionId, qint64 dueMillis, qint64 minimumWaitMs) {
  Armed& armed = _armed[sessionId];
  armed.dueMillis = dueMillis;
  armed.timer = std::make_unique<QTimer>();
  armed.timer->setSingleShot(true);
  QPointer<ReminderRuntime> self(this);
  connect(armed.timer.get(), &QTimer::timeout, this, [self, sessionId] {
    if (self) self->onTimer(sessionId);
  });
  const qint64 wait = std::clamp<qint64>(dueMillis - now(), minimumWaitMs, maxTimerWaitMs);
  armed.timer->start(int(std::max<qint64>(wait, minimumWaitMs)));
}

void ReminderRuntime::onTimer(const QString& sessionId) {
  auto it = _armed.find(sessionId);
  if (it == _armed.end()) return;
  const qint64 remaining = it->second.dueMillis - now();
  if (remaining > 0) {
    // Not yet: the wait was capped; look again.
    it->second.timer->start(int(std::min(remaining, maxTimerWaitMs)));
    return;
  }
  fireDesktop(sessionId);
}

void ReminderRuntime::stop(const QString& sessionId) {
  _armed.erase(sessionId);
  _active.remove(sessionId);
  auto store = jobs();
  store.erase(sessionId);
  writeJobs(store);
  stopSound();
  if (_active.isEmpty()) {
    _pulse.reset();
    _presentRetry.stop();
  }
  // The session's notifications go with it.
  auto belongs = [&](const LocalNotification& n) {
    const auto decoded = decode(n.payload);
    return decoded && json::optString(*decoded, "id") == sessionId;
  };
  QStringList pending, delivered;
  for (const LocalNotification& n : _options.center->pendingRequests())
    if (belongs(n)) pending << n.id;
  _options.center->removePending(pending);
  for (const LocalNotification& n : _options.center->deliveredNotifications())
    if (belongs(n)) delivered << n.id;
  _options.center->removeDelivered(delivered);
}

void ReminderRuntime::stopOwner(const QString& owner) {
  QStringList selected;
  for (const auto& [id, job] : jobs()) {
    const QString jobOwner = reminderJobOwner(job);
    if (jobOwner == owner || jobOwner.startsWith(owner + QStringLiteral("__"))) selected << id;
  }
  for (const QString& id : std::as_const(selected)) stop(id);
}

QString ReminderRuntime::snooze(const QString& sessionId, const std::optional<Json>& fallback) {
  // Switched off, a snooze does nothing: the session rings on.
  if (!isEnabled()) return {};
  const auto store = jobs();
  std::optional<Json> job;
  if (auto it = store.find(sessionId); it != store.end()) job = it->second;
  else if (fallback && fallback->is_object()) job = fallback;
  if (!job) return {};
  stop(sessionId);
  Json next = *job;
  next["time"] = now() + snoozeMs;
  next["snoozed"] = true;
  next["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  Json withoutPayload = next;
  withoutPayload.erase("payload");
  next["payload"] = ContinuousReminder::encodePayload(withoutPayload);
  (void)schedule(next);
  return {};
}

void ReminderRuntime::clear(bool pendingOnly) {
  for (const auto& [id, job] : jobs()) {
    if (pendingOnly && !(reminderJobTime(job) > now() && !reminderJobSnoozed(job))) continue;
    stop(id);
  }
}

QList<Json> ReminderRuntime::actionableSessions() const {
  QList<Json> out;
  const auto store = jobs();
  for (auto it = _active.cbegin(); it != _active.cend(); ++it) {
    if (auto job = store.find(it.key()); job != store.end()) out << job->second;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Ringing

void ReminderRuntime::fireDesktop(const QString& sessionId) {
  if (!isEnabled()) return;
  const auto store = jobs();
  auto it = store.find(sessionId);
  if (it == store.end()) return;
  const Json job = it->second;
  // Too late (the machine slept, the host was not running): it neither rings
  // nor shows.
  if (now() - reminderJobTime(job) >= lateLimitMs) {
    stop(sessionId);
    return;
  }
  _active.insert(sessionId, now());
  presentDesktopReminder();
  LocalNotification n;
  n.id = numericID(sessionId);
  n.title = json::optString(job, "title").value_or(QStringLiteral("提醒"));
  n.body = json::optString(job, "body").value_or(QString());
  n.category = NotificationCenter::nativeCategory;
  n.payload = json::optString(job, "payload").value_or(QString());
  n.fireAtMillis = now();
  n.silent = true;  // the runtime's own sound rings
  _options.center->add(n);
  if (!_pulse) {
    updateDesktopAudio();
    _pulse = std::make_unique<QTimer>();
    _pulse->setInterval(pulseMs);
    QPointer<ReminderRuntime> self(this);
    connect(_pulse.get(), &QTimer::timeout, this, [self] {
      if (self) self->updateDesktopAudio();
    });
    _pulse->start();
  }
}

void ReminderRuntime::presentDesktopReminder() {
  if (desktopWindow && bringWindowForward) bringWindowForward();
  if (_channel) _channel->invokeMethod(QStringLiteral("present"));
  _presentRetry.start();
}

void ReminderRuntime::stopLater(const QStringList& sessionIds) {
  QPointer<ReminderRuntime> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, sessionIds] {
        if (!self) return;
        for (const QString& id : sessionIds) self->stop(id);
      },
      Qt::QueuedConnection);
}

void ReminderRuntime::updateDesktopAudio() {
  const qint64 t = now();
  QStringList expired;
  for (auto it = _active.cbegin(); it != _active.cend(); ++it)
    if (t - it.value() >= ringLimitMs) expired << it.key();
  if (!expired.isEmpty()) {
    stopSound();
    stopLater(expired);
    return;
  }
  if (_active.isEmpty()) {
    stopSound();
    _pulse.reset();
    return;
  }
  QString lead;
  qint64 leadStart = 0;
  for (auto it = _active.cbegin(); it != _active.cend(); ++it) {
    if (lead.isEmpty() || it.value() < leadStart || (it.value() == leadStart && it.key() < lead)) {
      lead = it.key();
      leadStart = it.value();
    }
  }
  const auto store = jobs();
  auto job = store.find(lead);
  if (job == store.end()) {
    stopSound();
    stopLater({lead});
    return;
  }
  const qint64 elapsedSeconds = (t - leadStart) / 1000;
  const bool sounding = (elapsedSeconds / (soundWindowMs / 1000)) % 2 == 0;
  if (sounding) {
    QWidget* w = desktopWindow;
    if (!_playing || !w || !w->isVisible() || w->isMinimized()) presentDesktopReminder();
  }
  if (_playing != sounding) {
    stopSound();
    _playing = sounding;
    if (sounding) startSound(job->second);
  }
}

void ReminderRuntime::startSound(const Json& job) {
  if (!_options.player) return;
  if (json::optString(job, "sound") == QStringLiteral("none")) return;
  const auto path = json::optString(job, "soundPath");
  if (path && QFileInfo::exists(*path) && _options.player->play(*path, true)) return;
  if (_options.player->play(_options.defaultSound, true)) return;
  _options.player->beep();
}

void ReminderRuntime::stopSound() {
  if (_options.player) _options.player->stop();
  _playing = false;
}

void ReminderRuntime::restoreDesktop() {
  const bool enabled = isEnabled();
  for (const auto& [id, job] : jobs()) {
    const qint64 due = reminderJobTime(job);
    if (due > now() && enabled) {
      arm(id, due, 0);
    } else if (!_active.contains(id)) {
      // Past due, or switched off: removed with its notifications.
      stop(id);
    }
  }
}

// ---------------------------------------------------------------------------
// Notification responses

void ReminderRuntime::installDelegate() {
  if (_delegateInstalled || !_options.center) return;
  _delegateInstalled = true;
  QPointer<ReminderRuntime> self(this);
  _options.center->addResponseHandler(
      [self](const NotificationResponse& response) { return self && self->handleResponse(response); }, true);
}

bool ReminderRuntime::handleResponse(const NotificationResponse& response) {
  auto decoded = decode(response.payload);
  if (!decoded || !json::optString(*decoded, "id")) return false;  // not ours: the app's
  Json map = *decoded;
  map["payload"] = response.payload;
  const QString action = response.actionId;
  if (action == NotificationCenter::stopActionId || action == NotificationCenter::dismissActionId) {
    stopOwner(reminderJobOwner(map));
  } else if (action == NotificationCenter::snoozeActionId) {
    const QString error = snooze(json::getString(map, "id"), map);
    if (!error.isEmpty()) logLine(QStringLiteral("Reminder action failed: ") + error);
  } else {
    _options.defaults->setString(openKey, response.payload);
    if (_channel) _channel->invokeMethod(QStringLiteral("open"), Json(response.payload));
  }
  return true;
}
