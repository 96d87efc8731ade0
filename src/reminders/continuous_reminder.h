#pragma once

#include "engine/call_result.h"
#include "engine/change_counter.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class MethodChannel;

// The sound a reminder carries to the host.
struct ReminderSoundChoice {
  QString sound = QStringLiteral("default");  // the effective sound setting
  std::optional<QString> soundName;           // file name of the resolved sound
  std::optional<QString> soundPath;           // its full path
};

// One alarm-style reminder session of one item. Its payload ("ovrem:" and
// base64url JSON) identifies it in the app and in the host alike.
struct ContinuousReminder {
  static inline const QString payloadPrefix = QStringLiteral("ovrem:");

  QString eventId;
  QString title;
  QString body;
  DateTime time;  // the fire time; carried as epoch milliseconds
  bool snoozed = false;
  bool nativeAlarm = false;
  std::optional<QString> storedId;

  // The stored id, else a name-based UUID (version 5, URL namespace) of the
  // item and its fire time: the same in every run and every window.
  [[nodiscard]] QString id() const;
  [[nodiscard]] Json toJson() const;
  [[nodiscard]] QString payload(const ReminderSoundChoice& sound) const;

  // None for anything that is not a well-formed reminder payload.
  [[nodiscard]] static std::optional<ContinuousReminder> parse(const std::optional<QString>& text);
  // The item a notification payload belongs to: the reminder's `eventId`, or
  // the payload itself when it is no reminder.
  [[nodiscard]] static std::optional<QString> ownerPayload(const std::optional<QString>& payload);
  // The payload text of a JSON object.
  [[nodiscard]] static QString encodePayload(const Json& object);

  bool operator==(const ContinuousReminder&) const = default;
};

// The app's side of the host's continuous-reminder runtime ("tavuri/reminder").
// The host owns timers, sound and ringing state; the app asks it.
class ContinuousReminderService final : public QObject {
  Q_OBJECT

 public:
  static inline const QString channelName = QStringLiteral("tavuri/reminder");
  static constexpr int activeSessionsTimeoutMs = 2000;
  // The failure code of an answer of the wrong shape (no error of the host's).
  static inline const QString malformedAnswer = QStringLiteral("malformed_answer");

  explicit ContinuousReminderService(Engine& engine);

  using Answer = std::function<void(const CallResult& result)>;
  // Answers true when the host stored and armed the session; false without a
  // call while continuous reminders are off.
  void schedule(const ContinuousReminder& reminder, std::function<void(bool accepted, QString error)> done);
  void stop(const QString& sessionId, Answer done);
  void clear(bool pendingOnly, Answer done);
  void cancelOwners(const QSet<QString>& owners, Answer done);
  // Whether the host reports a ringing reminder; false on any failure or
  // after 2 s without an answer.
  void hasActiveSessions(std::function<void(bool)> done);
  // The ringing reminders, earliest first; an error, a timeout or an answer
  // that is no list of texts as `failure`.
  void activeSessions(int timeoutMs, std::function<void(QList<ContinuousReminder>, CallResult failure)> done);
  void refreshOverlay() { overlayRefresh.increment(); }

  // Calls the host with a time limit; the answer comes once.
  void call(const QString& method, Json args, int timeoutMs, Answer done);

  ChangeCounter overlayRefresh;

 private:
  MethodChannel& channel();
  Engine& _engine;
};
