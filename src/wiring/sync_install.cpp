#include "wiring/sync_install.h"

#include "cycle/cycle_sync_ports.h"
#include "engine/engine.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "sync/transport/server_sync_client.h"
#include "sync/transport/sse_sync_client.h"
#include "sync/sync_queue_database.h"
#include "user/user_session_ports.h"

#include <QPointer>
#include <QTimer>

namespace {

// The ports answer on a later turn of the event loop, also when the client
// answered without waiting (a paused type).
template <class F>
void syncPortAnswerLater(F answer) {
  QTimer::singleShot(0, [answer = std::move(answer)]() mutable { answer(); });
}

// Cycle sync's transport over the engine's sync client. Answers come on a
// later turn of the event loop, as the port asks.
class ServerCycleSyncTransport final : public CycleSyncTransport {
 public:
  explicit ServerCycleSyncTransport(ServerSyncClient& client) : _client(&client) {}

  void batchPull(qint64 cycleCursor, IsCurrent requestIsCurrent, std::function<void(CyclePullResult)> done) override {
    if (!_client) return done(CyclePullResult{false, ServerSyncClient::staleText, Json::object(), {}});
    ServerSyncClient::PullRequest request;
    request.need = {ServerDataType::cycle};
    request.cycleCursor = cycleCursor;
    request.requestIsCurrent = std::move(requestIsCurrent);
    _client->batchPull(request).then([done](const BatchPullResult& result) {
      CyclePullResult out;
      out.success = result.success;
      out.error = result.errmsg.value_or(QString());
      out.data = result.data;
      for (auto it = result.typeErrors.cbegin(); it != result.typeErrors.cend(); ++it)
        out.problems.insert(wireNumber(it.key()), it.value());
      syncPortAnswerLater([done, out] { done(out); });
    });
  }

  void pushBatch(int dataType, const QList<Json>& items, qint64 lastServerTime, IsCurrent requestIsCurrent,
                 std::function<void(CyclePushResult)> done) override {
    const std::optional<ServerDataType> type = serverDataTypeFromWire(dataType);
    if (!_client || !type) return done(CyclePushResult{false, cycle_sync_codes::invalidDataType, {}, {}, std::nullopt});
    ServerSyncClient::PushOptions options;
    options.lastServerTimeOverride = lastServerTime;
    options.requestIsCurrent = std::move(requestIsCurrent);
    _client->pushBatch(*type, items, options).then([done](const ServerPushResult& result) {
      CyclePushResult out;
      out.success = result.success;
      // A receipt that did not match is no refusal of the row by the server:
      // it carries no server code, so the row is neither skipped nor stopped.
      out.errorCode = result.acknowledgementFault ? 0 : result.errcode.value_or(0);
      out.error = result.errmsg.value_or(QString());
      out.syncedIds = result.syncedIds;
      out.lastServerTime = result.lastServerTime;
      syncPortAnswerLater([done, out] { done(out); });
    });
  }

  void reportCycleReminders(const Json& request, const QString& token, bool localRouteEnabled, IsCurrent current,
                            std::function<void(bool, bool)> done) override {
    if (!_client) return done(false, false);
    _client->reportCycleReminders(request, token, localRouteEnabled, current)
        .then([done](const std::pair<bool, bool>& answer) {
          syncPortAnswerLater([done, answer] { done(answer.first, answer.second); });
        });
  }

 private:
  QPointer<ServerSyncClient> _client;
};

// Cycle sync's staging over sync_queue.db.
class DatabaseCycleSyncStaging final : public CycleSyncStaging {
 public:
  explicit DatabaseCycleSyncStaging(SyncQueueDatabase& store) : _store(&store) {}

  void getMetaInt(const QString& key, std::function<void(std::optional<qint64>, QString)> done) override {
    if (!_store) return done(std::nullopt, gone());
    _store->getMetaInt(key, std::move(done));
  }
  void setMetaInt(const QString& key, qint64 value, Done done) override {
    if (!_store) return done(gone());
    _store->setMetaInt(key, value, std::move(done));
  }
  void stagePullRows(const QString& userId, int dataType, const QList<Json>& rows,
                     std::function<void(QList<Json>, QString)> done) override {
    if (!_store) return done({}, gone());
    _store->stagePullRows(userId, dataType, rows, std::move(done));
  }
  void acknowledgePullRow(const QString& userId, int dataType, const Json& row, Done done) override {
    if (!_store) return done(gone());
    _store->acknowledgePullRow(userId, dataType, row, std::move(done));
  }

 private:
  static QString gone() { return QStringLiteral("sync_queue.db is closed"); }
  QPointer<SyncQueueDatabase> _store;
};

}  // namespace

void installCloudSync(Engine& engine) {
  // Only the main window's engine talks to the sync service and writes sync_queue.db.
  if (!engine.isMain()) return;
  auto& ports = engine.get<CycleSyncPorts>();
  ports.transport = std::make_shared<ServerCycleSyncTransport>(engine.get<ServerSyncClient>());
  ports.staging = std::make_shared<DatabaseCycleSyncStaging>(engine.get<SyncQueueDatabase>());
  // The realtime channel's events reach cycle sync; the sync engine starts and stops the channel.
  QObject::connect(&engine.get<SseSyncClient>(), &SseSyncClient::event, &ports.events,
                   [&ports](const SseSyncEvent& event) {
                     Q_EMIT ports.events.received(event.action, event.dataType.value_or(0));
                   });
  // The session's side of the server's reminder set: back to collecting at
  // sign-out, and the old account's rows withdrawn with the token it had.
  // The stores hand their items over once the rows of events and to-dos are built.
  auto& collector = engine.get<ReminderWarmupCollector>();
  auto& session = engine.get<UserSessionPorts>().reminders;
  session.reset = [&collector] { collector.reset(); };
  session.cancelAllReminders = [&collector](const QString& authToken, const QString& accountId, SessionStepDone done) {
    collector.cancelAllReminders(accountId, authToken, [done](const QString& error) { done({.error = error}); });
  };
}
