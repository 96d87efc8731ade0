#pragma once

#include "engine/call_result.h"
#include "platform/notification_center.h"
#include "utils/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class MethodChannel;
class PreferencesStore;
class QWidget;
class SoundPlayer;

// The host's half of the continuous (alarm-style) reminders: keeps the jobs
// the app hands over in the preferences store, arms their timers, rings them
// (window forward, notification, sound in 30 s bursts for at most 5 minutes)
// and carries out stop and snooze. Serves "tavuri/reminder" for the main
// engine. Timers wait at most 30 s before they look at the clock again, so an
// alarm fires right after a resume.
class ReminderRuntime final : public QObject {
  Q_OBJECT

 public:
  static inline const QString enabledKey = QStringLiteral("ov.reminder.enabled");
  static inline const QString jobsKey = QStringLiteral("ov.reminder.jobs");
  static inline const QString openKey = QStringLiteral("ov.reminder.open");
  static inline const QString defaultSoundFile = QStringLiteral(":/audio/reminder/alarm.wav");
  static constexpr qint64 lateLimitMs = 300'000;   // a fire this late does not ring
  static constexpr qint64 ringLimitMs = 300'000;   // a session rings at most this long
  static constexpr qint64 soundWindowMs = 30'000;  // sounding and silent windows
  static constexpr qint64 snoozeMs = 300'000;
  static constexpr int pulseMs = 1000;
  static constexpr int presentRetryMs = 350;
  static constexpr qint64 maxTimerWaitMs = 30'000;

  struct Options {
    PreferencesStore* defaults = nullptr;
    NotificationCenter* center = nullptr;
    std::function<qint64()> nowMillis;
    std::unique_ptr<SoundPlayer> player;
    QString defaultSound = defaultSoundFile;
  };

  explicit ReminderRuntime(Options options);
  ~ReminderRuntime() override;

  // Serves the channel on the host's end of the main engine's "tavuri/reminder".
  void registerChannel(MethodChannel& channel);
  // The main window: brought forward while a session rings.
  QPointer<QWidget> desktopWindow;
  // Shows, raises and activates the main window.
  std::function<void()> bringWindowForward;

  [[nodiscard]] bool isEnabled() const;
  [[nodiscard]] bool isRinging() const { return !_active.isEmpty(); }
  [[nodiscard]] bool isSounding() const { return _playing; }
  [[nodiscard]] QStringList activeIds() const { return _active.keys(); }
  [[nodiscard]] QStringList armedIds() const;
  // The job store; empty when any entry is not an object.
  [[nodiscard]] std::map<QString, Json> jobs() const;
  [[nodiscard]] static std::optional<Json> decode(const std::optional<QString>& text);
  [[nodiscard]] static QString numericID(const QString& text);

  // The channel's methods; `method` as the app calls it.
  void dispatch(const QString& method, const Json& args, const std::function<void(CallResult)>& reply);

  [[nodiscard]] bool schedule(const Json& job);
  void stop(const QString& sessionId);
  void stopOwner(const QString& owner);
  // Empty on success; an error text when it could not snooze.
  [[nodiscard]] QString snooze(const QString& sessionId, const std::optional<Json>& fallback);
  void clear(bool pendingOnly);
  [[nodiscard]] QList<Json> actionableSessions() const;

  void fireDesktop(const QString& sessionId);
  void presentDesktopReminder();
  void updateDesktopAudio();
  void restoreDesktop();
  // Takes the responses to the runtime's own notifications before the app.
  void installDelegate();
  bool handleResponse(const NotificationResponse& response);

 private:
  void writeJobs(const std::map<QString, Json>& jobs);
  void arm(const QString& sessionId, qint64 dueMillis, qint64 minimumWaitMs);
  void onTimer(const QString& sessionId);
  void stopSound();
  void startSound(const Json& job);
  void stopLater(const QStringList& sessionIds);
  [[nodiscard]] qint64 now() const { return _options.nowMillis(); }

  Options _options;
  QPointer<MethodChannel> _channel;
  struct Armed {
    std::unique_ptr<QTimer> timer;
    qint64 dueMillis = 0;
  };
  std::map<QString, Armed> _armed;
  QHash<QString, qint64> _active;   // ringing sessions -> ring start (epoch ms)
  std::unique_ptr<QTimer> _pulse;
  QTimer _presentRetry;
  bool _playing = false;
  bool _delegateInstalled = false;
};
