#include "reminders/continuous_reminder.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "reminders/reminder_preferences.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

QString ContinuousReminder::id() const {
  if (storedId) return *storedId;
  static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  const QString name = QStringLiteral("tavuri:") + eventId + u':' + QString::number(time.millisecondsSinceEpoch());
  return QUuid::createUuidV5(urlNamespace, name.toUtf8()).toString(QUuid::WithoutBraces);
}

Json ContinuousReminder::toJson() const {
  Json out = Json::object();
  out["id"] = id();
  out["eventId"] = eventId;
  out["title"] = title;
  out["body"] = body;
  out["time"] = time.millisecondsSinceEpoch();
  out["nativeAlarm"] = nativeAlarm;
  out["snoozed"] = snoozed;
  return out;
}

QString ContinuousReminder::encodePayload(const Json& object) {
  return payloadPrefix + QString::fromLatin1(json::dumpBytes(object).toBase64(QByteArray::Base64UrlEncoding));
}

QString ContinuousReminder::payload(const ReminderSoundChoice& choice) const {
  Json out = toJson();
  out["sound"] = choice.sound;
  out["soundName"] = choice.soundName ? Json(*choice.soundName) : Json(nullptr);
  out["soundPath"] = choice.soundPath ? Json(*choice.soundPath) : Json(nullptr);
  return encodePayload(out);
}

std::optional<ContinuousReminder> ContinuousReminder::parse(const std::optional<QString>& text) {
  if (!text || !text->startsWith(payloadPrefix)) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(text->mid(payloadPrefix.size()).toLatin1(),
                                                      QByteArray::Base64UrlEncoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const auto object = json::parse(*decoded);
  if (!object || !object->is_object()) return std::nullopt;
  const Json& o = *object;
  auto isText = [&](const char* key) { return o.contains(key) && o.at(key).is_string(); };
  if (!isText("eventId") || !isText("title") || !isText("body") || !o.contains("time") ||
      !o.at("time").is_number_integer())
    return std::nullopt;
  const qint64 millis = o.at("time").get<qint64>();
  // Outside the years a date-time can hold.
  constexpr qint64 limit = 8'640'000'000'000'000LL;
  if (millis < -limit || millis > limit) return std::nullopt;
  if (o.contains("id") && !o.at("id").is_string() && !o.at("id").is_null()) return std::nullopt;
  ContinuousReminder r;
  r.eventId = json::getString(o, "eventId");
  r.title = json::getString(o, "title");
  r.body = json::getString(o, "body");
  r.time = DateTime::fromMillis(millis);
  r.nativeAlarm = o.contains("nativeAlarm") && o.at("nativeAlarm") == Json(true);
  r.snoozed = o.contains("snoozed") && o.at("snoozed") == Json(true);
  r.storedId = json::optString(o, "id");
  return r;
}

std::optional<QString> ContinuousReminder::ownerPayload(const std::optional<QString>& payload) {
  if (!payload) return std::nullopt;
  if (const auto reminder = parse(payload)) return reminder->eventId;
  return payload;
}

// ---------------------------------------------------------------------------

ContinuousReminderService::ContinuousReminderService(Engine& engine) : _engine(engine) {}

MethodChannel& ContinuousReminderService::channel() { return _engine.channel(channelName); }

void ContinuousReminderService::call(const QString& method, Json args, int timeoutMs, Answer done) {
  auto answered = std::make_shared<bool>(false);
  auto finish = [answered, done = std::move(done)](const CallResult& result) {
    if (*answered) return;
    *answered = true;
    if (done) done(result);
  };
  if (timeoutMs > 0) {
    QTimer::singleShot(timeoutMs, this, [finish, method] {
      finish(CallResult::failure(QStringLiteral("timeout"), method + QStringLiteral(" timed out")));
    });
  }
  channel().invokeMethod(method, std::move(args), finish);
}

void ContinuousReminderService::schedule(const ContinuousReminder& reminder,
                                         std::function<void(bool accepted, QString error)> done) {
  auto& prefs = _engine.get<ReminderPreferences>();
  if (!prefs.continuous) {
    done(false, {});
    return;
  }
  const ReminderSoundChoice sound = prefs.soundChoice();
  Json job = reminder.toJson();
  job["alarm"] = prefs.useAlarm();
  job["sound"] = sound.sound;
  job["soundPath"] = sound.soundPath ? Json(*sound.soundPath) : Json(nullptr);
  job["soundName"] = sound.soundName ? Json(*sound.soundName) : Json(nullptr);
  job["channelId"] = prefs.androidChannelId();
  job["channelName"] = prefs.androidChannelName();
  job["soundUri"] = nullptr;
  const auto raw = prefs.androidRawSound();
  job["rawSound"] = raw ? Json(*raw) : Json(nullptr);
  job["payload"] = reminder.payload(sound);
  call(QStringLiteral("schedule"), std::move(job), 0, [done = std::move(done)](const CallResult& result) {
    if (!result.ok()) return done(false, result.error.isEmpty() ? QStringLiteral("schedule failed") : result.error);
    done(result.value.is_boolean() && result.value.get<bool>(), {});
  });
}

void ContinuousReminderService::stop(const QString& sessionId, Answer done) {
  call(QStringLiteral("stop"), Json{{"id", sessionId}}, 0, std::move(done));
}

void ContinuousReminderService::clear(bool pendingOnly, Answer done) {
  call(QStringLiteral("clear"), Json{{"pendingOnly", pendingOnly}}, 0, std::move(done));
}

void ContinuousReminderService::cancelOwners(const QSet<QString>& owners, Answer done) {
  QStringList list(owners.begin(), owners.end());
  list.sort();
  call(QStringLiteral("cancelOwners"), Json{{"owners", json::fromStringList(list)}}, 0, std::move(done));
}

void ContinuousReminderService::activeSessions(int timeoutMs,
                                               std::function<void(QList<ContinuousReminder>, CallResult)> done) {
  call(QStringLiteral("activeSessions"), nullptr, timeoutMs, [done = std::move(done)](const CallResult& result) {
    if (!result.ok()) return done({}, result);
    // Null is no session; anything but a list of texts is a failed read, never a partial one.
    const Json& list = result.value;
    const bool texts = list.is_null() || (list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& t) {
                                            return t.is_string();
                                          }));
    if (!texts)
      return done({}, CallResult::failure(ContinuousReminderService::malformedAnswer,
                                          QStringLiteral("activeSessions answered no list of texts")));
    QList<ContinuousReminder> sessions;
    for (const Json& text : list)
      if (auto reminder = ContinuousReminder::parse(text.get<QString>())) sessions << *reminder;
    std::stable_sort(sessions.begin(), sessions.end(), [](const ContinuousReminder& a, const ContinuousReminder& b) {
      return a.time.isBefore(b.time);
    });
    done(sessions, CallResult::success());
  });
}

void ContinuousReminderService::hasActiveSessions(std::function<void(bool)> done) {
  activeSessions(activeSessionsTimeoutMs, [done = std::move(done)](const QList<ContinuousReminder>& sessions,
                                                                   const CallResult& failure) {
    done(failure.ok() && !sessions.isEmpty());
  });
}
