#pragma once

#include "time/date_time.h"

#include <QString>
#include <QStringList>

#include <functional>

// One local notification to be scheduled for an item.
struct NotificationRequest {
  QString body;
  // The item the notification belongs to: a master id, or an occurrence id
  // (master id, "__", date) for a later occurrence of a series.
  QString ownerId;
  DateTime fireTime;  // an instant (UTC)
  QString title;
  // Alarm-style: rings on until the user answers it.
  bool continuous = false;
  bool operator==(const NotificationRequest&) const = default;
};

// What the items' reminder scheduling needs of the notification manager, which
// owns the platform notifications, their identifiers and the alarm-style
// runtime. Every call answers through its callback on the engine's thread.
class NotificationManagerPort {
 public:
  using Done = std::function<void()>;
  virtual ~NotificationManagerPort() = default;

  // The scheduling generation now: a full rebuild of all reminders or a
  // sign-out starts a new one.
  [[nodiscard]] virtual int scheduleGeneration() const = 0;
  // True while `generation` is current and no sign-out is in progress.
  [[nodiscard]] virtual bool canSchedule(int generation) const = 0;
  virtual void scheduleNotification(const NotificationRequest& request, Done done) = 0;
  // Cancels everything owned by the item, its occurrences included.
  virtual void cancelNotificationsForEvent(const QString& itemId, Done done) = 0;
  virtual void cancelNotificationsForEvents(const QStringList& itemIds, Done done) = 0;
};
