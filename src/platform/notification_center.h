#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One notification of the app: shown at its time (at once when that has
// passed) and kept as delivered while the desktop still shows it.
struct LocalNotification {
  QString id;       // the app's identifier; adding the same id again replaces it
  QString title;
  QString body;
  QString payload;  // handed back with every response
  // "ov_native" / "ov_continuous": alarm notifications with the stop and
  // snooze actions, whose dismissal is reported; empty for plain ones.
  QString category;
  qint64 fireAtMillis = 0;  // epoch milliseconds
  // The sound file to play when it shows; empty: the default sound. The
  // desktop's own sound is always suppressed: the app plays its own.
  QString soundFile;
  bool silent = false;
  bool operator==(const LocalNotification&) const = default;
};

// The user's answer to a notification.
struct NotificationResponse {
  QString id;
  QString actionId;  // defaultActionId for a click on the body
  QString payload;
  QString category;
};

// The desktop's notifications, as the app and the host see them: requests
// wait here until their time (the desktop has no scheduled delivery), then
// show; responses go to the handlers in order until one takes them.
class NotificationCenter : public QObject {
  Q_OBJECT

 public:
  static inline const QString defaultActionId = QStringLiteral("default");
  static inline const QString dismissActionId = QStringLiteral("dismiss");
  static inline const QString stopActionId = QStringLiteral("ov_stop");
  static inline const QString snoozeActionId = QStringLiteral("ov_snooze");
  static inline const QString nativeCategory = QStringLiteral("ov_native");
  static inline const QString continuousCategory = QStringLiteral("ov_continuous");
  [[nodiscard]] static bool isAlarmCategory(const QString& category) {
    return category == nativeCategory || category == continuousCategory;
  }

  // Answers true when it took the response; the next handler is asked otherwise.
  using ResponseHandler = std::function<bool(const NotificationResponse&)>;
  // Plays the sound of a notification that shows (file empty: the default).
  using SoundHook = std::function<void(const QString& soundFile)>;

  ~NotificationCenter() override = default;

  virtual void add(const LocalNotification& notification) = 0;
  [[nodiscard]] virtual QList<LocalNotification> pendingRequests() const = 0;
  [[nodiscard]] virtual QList<LocalNotification> deliveredNotifications() const = 0;
  virtual void removePending(const QStringList& ids) = 0;
  virtual void removeDelivered(const QStringList& ids) = 0;
  virtual void removeAll() = 0;
  // Whether the desktop shows notifications at all; answers once.
  virtual void queryEnabled(std::function<void(bool enabled)> answer) = 0;
  // Opens the desktop's notification settings where it has them; false otherwise.
  virtual bool openSettings() = 0;

  // A handler added with `first` is asked before the others (the host's
  // alarm runtime takes its own notifications before the app sees them).
  void addResponseHandler(ResponseHandler handler, bool first = false);
  void setSoundHook(SoundHook hook) { _sound = std::move(hook); }

 protected:
  explicit NotificationCenter(QObject* parent = nullptr) : QObject(parent) {}
  void respond(const NotificationResponse& response);
  void playSound(const LocalNotification& notification) const;

 private:
  QList<ResponseHandler> _handlers;
  SoundHook _sound;
};
