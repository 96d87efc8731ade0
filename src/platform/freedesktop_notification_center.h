#pragma once

#include "platform/notification_center.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <functional>

class QDBusPendingCallWatcher;

// The desktop's notifications over the freedesktop Desktop Notifications
// interface. The desktop shows a notification only when asked, so requests
// wait here and each is posted at its time; "delivered" are the ones the
// desktop still shows. The wait is re-checked at least every 30 s against the
// clock, so a request fires right after a suspend and never drifts.
class FreedesktopNotificationCenter final : public NotificationCenter {
  Q_OBJECT

 public:
  static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
  static constexpr qint64 maxWaitMs = 30'000;

  // `nowMillis`: the clock the requests' times are read against.
  FreedesktopNotificationCenter(QDBusConnection bus, std::function<qint64()> nowMillis, QObject* parent = nullptr);
  ~FreedesktopNotificationCenter() override;

  void add(const LocalNotification& notification) override;
  [[nodiscard]] QList<LocalNotification> pendingRequests() const override;
  [[nodiscard]] QList<LocalNotification> deliveredNotifications() const override;
  void removePending(const QStringList& ids) override;
  void removeDelivered(const QStringList& ids) override;
  void removeAll() override;
  void queryEnabled(std::function<void(bool enabled)> answer) override;
  bool openSettings() override;

  // Posts what is due now and re-arms the wait (also after a resume).
  void checkDue();

 private Q_SLOTS:
  void onNotificationClosed(uint serverId, uint reason);
  void onActionInvoked(uint serverId, const QString& actionKey);

 private:
  struct Shown {
    LocalNotification notification;
    uint serverId = 0;  // 0 while the desktop has not answered
    bool answered = false;
  };
  void post(const LocalNotification& notification);
  void arm();
  void close(uint serverId);
  [[nodiscard]] QString idOfServer(uint serverId) const;

  QDBusConnection _bus;
  std::function<qint64()> _now;
  QList<LocalNotification> _pending;  // ordered by time
  QHash<QString, Shown> _shown;
  QTimer _timer;
};
