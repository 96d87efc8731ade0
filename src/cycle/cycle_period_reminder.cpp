#include "cycle/cycle_period_reminder.h"

#include "cycle/cycle_manager.h"
#include "cycle/cycle_reminder_reporter.h"
#include "engine/engine.h"
#include "reminders/notifications/notification_manager.h"

#include <QPointer>

void CyclePeriodReminder::refresh(std::function<void()> done) {
  auto* cycle = _engine.find<CycleManager>();
  if (!cycle) {
    if (done) done();
    return;
  }
  const qint64 generation = cycle->generation();
  QPointer<CycleManager> store(cycle);
  QPointer<CyclePeriodReminder> self(this);
  _chain.run([self, store, generation, done](OperationChain::Finished next) {
    // The chain goes with this follower: its next step only while it lives.
    auto finished = [self, done, next] {
      if (done) done();
      if (self) next();
    };
    if (!self || !store || store->generation() != generation || !store->isCurrent()) return finished();
    self->_run(finished);
  });
}

void CyclePeriodReminder::_run(std::function<void()> done) {
  auto& cycle = _engine.get<CycleManager>();
  const qint64 generation = cycle.generation();
  cycle.beginReminderRefresh();
  QPointer<CycleManager> store(&cycle);
  QPointer<CyclePeriodReminder> self(this);
  auto finish = [self, store, generation, done] {
    if (store) {
      store->endReminderRefresh(generation);
      if (self && store->generation() == generation) self->_engine.get<CycleReminderReporter>().refresh();
    }
    done();
  };
  auto stale = [self, store, generation] {
    return !self || !store || store->generation() != generation || !store->isCurrent();
  };
  // A step that failed (a refused write of the plan, of its confirmation or of
  // forgetting it) leaves the reminder unscheduled here, and the page says so.
  auto failed = [store, generation](const QString& error) {
    if (error.isEmpty() || !store || store->generation() != generation) return false;
    store->reminderFailed(CycleManager::ReminderProblem::notScheduled);
    return true;
  };
  cycle.planReminder([=](std::optional<CycleError> error) {
    if (stale() || store->loadError()) return finish();
    if (error) {
      failed(cycleErrorMessage(*error));
      return finish();
    }
    auto& notifications = self->_engine.get<NotificationManager>();
    const CycleManager::LocalReminder plan = store->localReminder();
    const QString owner = QString::fromLatin1(CycleManager::reminderOwnerId);
    // Confirms the plan's notification as the platform holds it now.
    auto confirm = [=, &notifications](std::function<void()> then) {
      store->confirmLocalReminder(notifications.hasPendingLocalNotification(store->localReminder().eventId),
                                  [=](const QString& error) {
                                    failed(error);
                                    then();
                                  });
    };
    auto decide = [=, &notifications](bool allowed) {
      if (stale()) return finish();
      if (!allowed) {
        // Everything of the owner goes even when forgetting failed; that failure is then the one shown.
        store->forgetLocalReminder([=, &notifications](const QString& error) {
          notifications.cancelNotificationsForEvent(owner, [=] {
            if (!failed(error) && plan.wanted && !stale())
              store->reminderFailed(CycleManager::ReminderProblem::notPermitted);
            finish();
          });
        });
        return;
      }
      const qint64 nowMs = store->now().millisecondsSinceEpoch();
      if (plan.confirmed) {
        const bool pending = notifications.hasPendingLocalNotification(plan.eventId);
        if (store->localReminder().token != plan.token) return finish();
        if (pending) {
          return store->confirmLocalReminder(true, [=](const QString& error) {
            failed(error);
            finish();
          });
        }
        if (*plan.at <= nowMs) {
          store->localReminderDelivered();
          return finish();
        }
      }
      notifications.cancelNotificationsForEvent(owner, [=, &notifications] {
        if (stale()) return finish();
        if (*plan.at <= store->now().millisecondsSinceEpoch()) return finish();
        const NotificationRequest request{CycleManager::reminderBody, plan.eventId,
                                          DateTime::fromMillis(*plan.at, DateTimeKind::utc), CycleManager::reminderTitle};
        notifications.scheduleNotification(request, [=, &notifications] {
          if (!stale() && store->localReminder().token == plan.token) return confirm(finish);
          notifications.cancelNotificationsForEvent(plan.eventId, finish);
        });
      });
    };
    if (plan.wanted) notifications.getNotificationEnabled(decide);
    else decide(false);
  });
}
