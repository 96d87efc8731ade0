// The push of timetable entities.
#include "course/sync/course_sync_processor.h"

#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/error_codes.h"
#include "sync/transport/server_sync_client.h"

#include <QPointer>

namespace {

QString coursePushRemote(const SyncQueueEntry& entry, const QString& snapshotRemote) {
  return entry.remoteId && !entry.remoteId->isEmpty() ? *entry.remoteId : snapshotRemote;
}

}  // namespace

CourseSyncProcessor::CourseSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

QCoro::Task<SyncOutcome> CourseSyncProcessor::pushEntity(CourseSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& client = _engine.get<ServerSyncClient>();
  auto& courses = _engine.get<CourseManager>();
  // However the push ends, the server's lesson reminders are reported afresh
  // (one report for a burst of entries).
  const QPointer<CourseManager> timetable(&courses);
  net::ScopeExit refreshReminders([timetable] {
    if (timetable) timetable->refreshRemoteReminders();
  });
  // Without a sync service nothing is sent, so the entity keeps its state.
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  QString remote = coursePushRemote(entry, entry.snapshot ? courseSync(*entry.snapshot).remoteId : QString());
  if (remote.isEmpty())
    if (const std::optional<CourseSyncEntity> stored = courses.entityByUuid(entry.entityId))
      remote = _sync.adoptStoredServerId(entry, courseSync(*stored).remoteId);
  const auto mark = [&](const QString& uuid, const QString& remoteId, const QString& error) -> QCoro::Task<> {
    net::Await<QString> written([&](auto answer) { courses.markSynced(uuid, remoteId, error, answer); });
    co_await written;
  };

  if (entry.operationType == SyncOperationType::remove) {
    if (remote.isEmpty()) {
      QCoro::Task<> marking = mark(entry.entityId, QString(), QString());
      co_await marking;
      co_return SyncOutcome::success();
    }
    const QString key =
        entry.snapshot ? courseEntityStableKey(*entry.snapshot) : QStringLiteral("course:") + entry.entityId;
    const Json row{{"id", syncRemoteNumber(remote)},   {"client_id", json::toStd(key)}, {"data_type", 12},
                   {"data", ""},                    {"is_delete", 1},                {"user_data", json::toStd(key)},
                   {"reminders", Json::array()}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::course, row, {});
    const ServerPushResult result = co_await pushing;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    if (result.success) {
      QCoro::Task<> marking = mark(entry.entityId, remote, QString());
      co_await marking;
    }
    co_return syncPushOutcome(result);
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("课程同步数据为空"));
  const CourseSyncEntity sent = *entry.snapshot;
  const QString uuid = courseEntityUuid(sent);
  const std::optional<CourseSyncEntity> stored = courses.entityByUuid(uuid);
  // A term without a name or a course waits until it has them.
  if (!courses.canUploadEntity(stored.value_or(sent))) co_return SyncOutcome::success();
  const QString key = courseEntityStableKey(sent);
  Json reminders = Json::array();
  if (const auto* course = std::get_if<CourseEntity>(&sent))
    for (const qint64 ms : courses.reminderTimesForCourse(*course)) reminders.push_back(ms);
  const Json row{{"id", syncRemoteNumber(remote)},
                 {"client_id", json::toStd(key)},
                 {"data_type", 12},
                 {"data", json::toStd(json::dump(CourseEntityCodec::toProtocolJson(sent)))},
                 {"is_delete", 0},
                 {"user_data", json::toStd(key)},
                 {"reminders", reminders}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::course, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) {
    // An overtaken request says nothing about the entity.
    if (result.errcode != errCodeStaleRequest) {
      QCoro::Task<> marking = mark(uuid, remote, humanizeSyncError(SyncEntityType::course, result.errmsg, result.errcode));
      co_await marking;
    }
    co_return syncPushOutcome(result);
  }
  const QString newRemote = result.serverId && *result.serverId > 0 ? QString::number(*result.serverId) : remote;
  entry.remoteId = newRemote.isEmpty() ? std::nullopt : std::optional<QString>(newRemote);
  _sync.markEntryChanged(entry);
  if (entry.operationType == SyncOperationType::remove) {
    // Deleted while its upload was out: the delete goes at once, under the new id.
    if (entry.snapshot) courseSync(*entry.snapshot).remoteId = newRemote;
    QCoro::Task<SyncOutcome> deleting = pushEntity(entry);
    co_return co_await deleting;
  }
  QCoro::Task<> marking = mark(uuid, newRemote, QString());
  co_await marking;
  co_return SyncOutcome::success();
}
