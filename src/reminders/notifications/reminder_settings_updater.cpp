#include "reminders/notifications/reminder_settings_updater.h"

#include "engine/engine.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/reminder_preferences.h"

#include <QPointer>
#include <QTimer>

ReminderSettingsUpdater::ReminderSettingsUpdater(Engine& engine)
    : ReminderSettingsUpdater(
          [&engine](Done done) { engine.get<ReminderPreferences>().saveContinuousSettings(std::move(done)); },
          [&engine](Done done) {
            engine.get<NotificationManager>().rebuildForSettingsChange(std::move(done));
          }) {}

ReminderSettingsUpdater::ReminderSettingsUpdater(Operation save, Operation rebuild)
    : _save(std::move(save)), _rebuild(std::move(rebuild)) {}

void ReminderSettingsUpdater::request(Done done) {
  ++_requests;
  _waiters.push_back(std::move(done));
  if (_draining) return;
  _draining = true;
  drain();
}

void ReminderSettingsUpdater::drain() {
  const qint64 seen = _requests;
  QPointer<ReminderSettingsUpdater> self(this);
  QTimer::singleShot(debounceMs, this, [this, self, seen] {
    if (!self) return;
    if (_requests != seen) return drain();
    _save([this, self, seen](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) return finish(error);
      if (_requests != seen) return drain();
      _rebuild([this, self, seen](const QString& error) {
        if (!self) return;
        if (!error.isEmpty()) return finish(error);
        if (_requests != seen) return drain();
        finish({});
      });
    });
  });
}

void ReminderSettingsUpdater::finish(const QString& error) {
  _draining = false;
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (Done& waiter : waiters)
    if (waiter) waiter(error);
}
