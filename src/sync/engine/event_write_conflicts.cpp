#include "sync/engine/event_write_conflicts.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/external_calendar_pull.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/error_codes.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "utils/log.h"

#include <QPointer>

namespace {

QString wallClockText(const DateTime& t, bool withTime) {
  QString out = QStringLiteral("%1-%2-%3")
                    .arg(t.year(), 4, 10, QLatin1Char('0'))
                    .arg(t.month(), 2, 10, QLatin1Char('0'))
                    .arg(t.day(), 2, 10, QLatin1Char('0'));
  if (withTime)
    out += QStringLiteral(" %1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
  return out;
}

// An event's two versions for the conflict dialog; the server's copy read is
// the one a choice applies to.
class EventVersionConflict final : public VersionConflict {
 public:
  EventVersionConflict(EventWriteConflicts& conflicts, SyncQueueEntryPtr entry)
      : _conflicts(conflicts), _entry(std::move(entry)) {}

  QString intro() const override {
    return QStringLiteral("这个日程在本机和日历服务器上都被修改过。请选择保留哪一个版本，另一个将被替换。");
  }
  QString localPreview() const override {
    const auto* queued = dynamic_cast<const EventSyncEntry*>(_entry.get());
    if (!queued || !queued->snapshot || _entry->operationType == SyncOperationType::remove) return {};
    return _conflicts.describeShown(*queued->snapshot).join(u'\n');
  }
  QCoro::Task<Reading> read() override {
    using State = CalendarProvider::ServerCopy::State;
    QCoro::Task<std::optional<EventWriteConflicts::Versions>> reading = _conflicts.read(_entry);
    std::optional<EventWriteConflicts::Versions> versions = co_await reading;
    if (!versions) co_return Reading{};
    if (versions->server.state == State::unreadable) co_return Reading{.error = versions->server.error};
    Sides sides;
    sides.local = _entry->operationType == SyncOperationType::remove
                      ? QStringLiteral("已在本机删除。")
                      : _conflicts.describeShown(versions->local).join(u'\n');
    sides.server = versions->server.state == State::gone
                       ? QStringLiteral("服务器上已没有这个日程（已在其他设备删除）。")
                       : _conflicts.describeShown(*versions->server.event).join(u'\n');
    _server = std::move(versions->server);
    co_return Reading{.sides = std::move(sides)};
  }
  QCoro::Task<QString> keepLocal() override {
    if (_server) _conflicts.keepLocal(_entry, *_server);
    co_return QString();
  }
  QCoro::Task<QString> keepServer() override {
    if (!_server) co_return QString();
    QCoro::Task<QString> keeping = _conflicts.keepServer(_entry, *_server);
    co_return co_await keeping;
  }

 private:
  EventWriteConflicts& _conflicts;
  SyncQueueEntryPtr _entry;
  std::optional<CalendarProvider::ServerCopy> _server;
};

}  // namespace

std::shared_ptr<VersionConflict> EventWriteConflicts::conflictOf(SyncQueueEntryPtr entry) {
  return std::make_shared<EventVersionConflict>(*this, std::move(entry));
}

QStringList EventWriteConflicts::describe(const CalendarItem& event) {
  QStringList lines{event.title.isEmpty() ? QStringLiteral("（无标题）") : event.title};
  const std::optional<DateTime> start = event.startWallClock();
  const std::optional<DateTime> end = event.endWallClock();
  const bool withTime = !event.usesDateOnlyTime();
  if (start) {
    QString when = wallClockText(*start, withTime);
    if (end && *end != *start) {
      const bool sameDay = end->year() == start->year() && end->month() == start->month() && end->day() == start->day();
      when += QStringLiteral(" – ") +
              (sameDay && withTime ? wallClockText(*end, true).mid(11) : wallClockText(*end, withTime));
    }
    if (!withTime) when += QStringLiteral(" 全天");
    lines << when;
  }
  const QString location = event.location ? event.location->trimmed() : QString();
  const QString notes = event.description.value_or(QString()).trimmed();
  if (!location.isEmpty()) lines << QStringLiteral("地点：") + location;
  if (!notes.isEmpty()) lines << QStringLiteral("备注：") + notes;
  return lines;
}

QStringList EventWriteConflicts::describeShown(const CalendarEvent& event) const {
  const QString zone = event.startTimezone.value_or(QString());
  const std::optional<DateTime> own = event.startWallClock();
  if (event.usesDateOnlyTime() || !own || zone.isEmpty()) return describe(event);
  const QString local = _engine.get<TimeZoneHelper>().localZone()->name();
  CalendarEvent shown = event;
  shown.start = Utils::toLocalWithTimezone(_engine, *own, zone, event.timezoneDefinitionFor(zone).value_or(QString()));
  if (const std::optional<DateTime> ownEnd = event.endWallClock())
    shown.end = Utils::toLocalWithTimezone(_engine, *ownEnd, event.effectiveEndTimezone().value_or(zone),
                                           event.effectiveEndTimezoneDefinition().value_or(QString()));
  shown.startTimezone.reset();
  shown.startTimezoneDefinition.reset();
  shown.endTimezone.reset();
  shown.endTimezoneDefinition.reset();
  QStringList lines = describe(shown);
  if (zone != local && lines.size() > 1)
    lines[1] += QStringLiteral("（%1 %2:%3）")
                    .arg(zone)
                    .arg(own->hour(), 2, 10, QLatin1Char('0'))
                    .arg(own->minute(), 2, 10, QLatin1Char('0'));
  return lines;
}

bool EventWriteConflicts::isConflict(const SyncQueueEntry& entry) {
  return entry.entityType == SyncEntityType::event && entry.errorCode == errCodeWriteConflict;
}

std::optional<EventWriteConflicts::Route> EventWriteConflicts::route(const EventSyncEntry& entry) const {
  const auto& registry = _engine.get<CalendarAccountManager>();
  QString categoryId = entry.categoryId.value_or(QString());
  if (categoryId.isEmpty() && entry.snapshot) categoryId = entry.snapshot->categoryId;
  const auto category = registry.getCategory(categoryId);
  if (!category) return std::nullopt;
  auto account = registry.getAccount(category->accountId);
  if (!account) return std::nullopt;
  CalendarProvider* provider = _engine.get<CalendarProviders>().find(account->type);
  if (!provider) return std::nullopt;
  return Route{std::move(account), *category, provider};
}

QCoro::Task<std::optional<EventWriteConflicts::Versions>> EventWriteConflicts::read(SyncQueueEntryPtr entry) {
  auto* event = dynamic_cast<EventSyncEntry*>(entry.get());
  if (!event || !isConflict(*entry)) co_return std::nullopt;
  std::optional<Route> to = route(*event);
  if (!to) co_return std::nullopt;
  // The last version sent; for a delete, the event as it was known.
  CalendarEvent local = event->snapshot ? *event->snapshot : CalendarEvent();
  if (!event->snapshot) {
    const EventPtr stored = _engine.get<EventManager>().getEvent(entry->entityId);
    if (!stored) co_return std::nullopt;
    local = *stored;
  }
  if (local.remoteId.isEmpty() && entry->remoteId) local.remoteId = *entry->remoteId;
  QCoro::Task<CalendarProvider::ServerCopy> reading = to->provider->readServerCopy(local, to->account, to->category);
  CalendarProvider::ServerCopy server = co_await reading;
  co_return Versions{std::move(local), std::move(server)};
}

void EventWriteConflicts::keepLocal(const SyncQueueEntryPtr& entry, const CalendarProvider::ServerCopy& server) {
  auto* event = dynamic_cast<EventSyncEntry*>(entry.get());
  auto& sync = _engine.get<SyncQueueManager>();
  if (!event || !sync.isQueued(*entry) || server.state == CalendarProvider::ServerCopy::State::unreadable) return;
  logLine(QStringLiteral("[Queue] 写回冲突：保留本地版本 ") + entry->entityId);
  if (event->snapshot) event->snapshot->setEtag(server.etag);
  // A new revision: the stored queue row takes the new tag too.
  ++entry->localRevision;
  sync.markQueueChanged();
  // The write goes against the stored event's tag: the one of the copy the user saw.
  EventPtr stored = _engine.get<EventManager>().getEvent(entry->entityId);
  if (!stored || stored->etag() == server.etag) return sync.retrySingleEntry(entry);
  auto copy = std::make_shared<CalendarEvent>(*stored);
  copy->setEtag(server.etag);
  QPointer<SyncQueueManager> queue(&sync);
  _engine.get<EventManager>().updateEvent(
      copy, {.refreshNotifications = false, .syncToServer = false, .touchTimestamps = false, .syncStateOnly = true},
      [queue, entry](const QString&) {
        if (queue && queue->isQueued(*entry)) queue->retrySingleEntry(entry);
      });
}

QCoro::Task<QString> EventWriteConflicts::keepServer(SyncQueueEntryPtr entry, CalendarProvider::ServerCopy server) {
  auto* event = dynamic_cast<EventSyncEntry*>(entry.get());
  QPointer<SyncQueueManager> sync(&_engine.get<SyncQueueManager>());
  if (!event || !sync->isQueued(*entry)) co_return QString();
  if (server.state == CalendarProvider::ServerCopy::State::unreadable) co_return server.error;
  const std::optional<Route> to = route(*event);
  QPointer<EventManager> events(&_engine.get<EventManager>());
  const EventPtr stored = events->getEvent(entry->entityId);
  QStringList removed;
  QList<std::shared_ptr<CalendarEvent>> created, updated;
  if (server.state == CalendarProvider::ServerCopy::State::gone) {
    if (stored) removed << stored->id;
  } else if (server.event) {
    auto copy = std::make_shared<CalendarEvent>(*server.event);
    // The rest of a copy that holds more comes with the calendar's next full
    // listing, which fetches this resource again for an empty tag.
    if (server.partial) copy->setEtag(QString());
    copy->setSyncError(std::nullopt);
    (stored ? updated : created) << copy;
  }
  logLine(QStringLiteral("[Queue] 写回冲突：采用服务器版本 ") + entry->entityId);
  QCoro::Task<QString> applying = ExternalCalendarPull::applyPulledChanges(events, removed, created, updated);
  const QString error = co_await applying;
  if (!error.isEmpty()) co_return error;
  if (!sync) co_return QString();
  if (server.partial && to) {
    auto& registry = _engine.get<CalendarAccountManager>();
    if (const auto current = registry.getCategory(to->category.id, to->category.accountId)) {
      CalendarCategory next = *current;
      next.calDavSyncToken = std::nullopt;
      next.ctag = QString();
      (void)registry.updateCategory(next);
    }
  }
  sync->dropQueueItem(entry);
  co_return QString();
}

QCoro::Task<QString> EventWriteConflicts::restoreServer(SyncQueueEntryPtr entry) {
  QCoro::Task<std::optional<Versions>> reading = read(entry);
  const std::optional<Versions> versions = co_await reading;
  if (!versions) {
    // No conflict to settle (its calendar or account went): removed as it stands.
    if (SyncQueueManager* sync = _engine.find<SyncQueueManager>()) sync->dropQueueItem(entry);
    co_return QString();
  }
  QCoro::Task<QString> keeping = keepServer(entry, versions->server);
  co_return co_await keeping;
}

void EventWriteConflicts::removeQueueItem(const SyncQueueEntryPtr& entry) {
  auto& sync = _engine.get<SyncQueueManager>();
  if (entry && isConflict(*entry) && sync.isQueued(*entry)) {
    QPointer<SyncQueueManager> queue(&sync);
    // Taken out of the wait first, so the task is not a temporary of the continuation.
    QCoro::Task<QString> restoring = restoreServer(entry);
    std::move(restoring).then([queue, entry](const QString& error) {
      if (!queue || error.isEmpty() || !queue->isQueued(*entry)) return;
      entry->errorMessage = error;
      queue->markQueueChanged();
      queue->notifyChanged();
    });
    return;
  }
  sync.dropQueueItem(entry);
}
