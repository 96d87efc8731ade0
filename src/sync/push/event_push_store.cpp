// What a push of an event writes back into the event store.
#include "sync/push/event_push_store.h"

#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

QCoro::Task<> eventPushStoreIdentity(Engine& engine, CalendarEvent pushed) {
  auto& events = engine.get<EventManager>();
  const EventPtr stored = events.getEvent(pushed.id);
  if (!stored) co_return;
  auto copy = std::make_shared<CalendarEvent>(*stored);
  copy->remoteId = QString(pushed.remoteId);
  copy->setIcsUid(pushed.icsUid());
  copy->setEtag(pushed.etag());
  if (pushed.googleSyncedRecurrenceFingerprint())
    copy->setGoogleSyncedRecurrenceFingerprint(pushed.googleSyncedRecurrenceFingerprint());
  net::Await<QString> written([&](std::function<void(QString)> answer) {
    events.updateEvent(copy, {.refreshNotifications = false, .syncToServer = false, .touchTimestamps = false, .syncStateOnly = true},
                       [answer](const QString& error) { answer(error); });
  });
  const QString error = co_await written;
  if (!error.isEmpty()) logLine(QStringLiteral("[Queue] 保存日程远端标识失败: ") + pushed.id + u' ' + error);
}

QCoro::Task<> eventPushStoreStatus(Engine& engine, QString id, SyncStatus status, std::optional<QString> error) {
  auto& events = engine.get<EventManager>();
  const EventPtr stored = events.getEvent(id);
  if (!stored) co_return;
  auto copy = std::make_shared<CalendarEvent>(*stored);
  copy->syncStatus = status;
  copy->setLastSyncAttempt(DateTime::now(engine.clock()));
  if (error) copy->setSyncError(error);
  else if (status == SyncStatus::synced) copy->setSyncError(std::nullopt);
  net::Await<QString> written([&](std::function<void(QString)> answer) {
    events.updateEvent(copy, {.refreshNotifications = false, .syncToServer = false, .touchTimestamps = false, .syncStateOnly = true},
                       [answer](const QString& e) { answer(e); });
  });
  co_await written;
}
