#pragma once

#include "calendar/event/notification_manager_port.h"

#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>

// The notification manager as the item scheduler sees it, recording every call.
struct FakeNotifications final : NotificationManagerPort {
  int generation = 0;
  bool signingOut = false;
  bool answerLater = false;  // answer on a later turn of the event loop
  QList<NotificationRequest> scheduled;
  QStringList calls;
  std::function<void()> afterSchedule;

  int scheduleGeneration() const override { return generation; }
  bool canSchedule(int g) const override { return g == generation && !signingOut; }
  void scheduleNotification(const NotificationRequest& r, Done done) override {
    scheduled << r;
    calls << QStringLiteral("schedule ") + r.ownerId;
    if (afterSchedule) afterSchedule();
    answer(std::move(done));
  }
  void cancelNotificationsForEvent(const QString& id, Done done) override {
    calls << QStringLiteral("cancel ") + id;
    answer(std::move(done));
  }
  void cancelNotificationsForEvents(const QStringList& ids, Done done) override {
    calls << QStringLiteral("cancel ") + ids.join(u',');
    answer(std::move(done));
  }
  void answer(Done done) {
    if (answerLater) QTimer::singleShot(0, std::move(done));
    else done();
  }
  QStringList owners() const {
    QStringList out;
    for (const auto& r : scheduled) out << r.ownerId;
    return out;
  }
};
