#pragma once

#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// What cycle sync needs of the cloud sync transport and its staging store,
// which live elsewhere: the cloud sync installs its adapters in the engine's
// CycleSyncPorts. While a port is empty nothing about cycles syncs or is
// reported to the server, and no screen offers it.

// The sync wire's error codes a push answer is told apart by.
namespace cycle_sync_codes {
constexpr int needPull = -21;
constexpr int databaseError = -10;
constexpr int invalidParams = -1;
constexpr int invalidDataType = -19;
constexpr int invalidPostData = -20;
constexpr int dataEmpty = -17;
}  // namespace cycle_sync_codes

// A batch pull's answer: `data` keeps the list and cursor keys of every type
// asked for that came back valid; `problems` names, per data type, a list or
// cursor that did not.
struct CyclePullResult {
  bool success = false;
  QString error;
  Json data = Json::object();
  QMap<int, QString> problems;
};

// A push's answer: the server ids of the sent items in their order.
struct CyclePushResult {
  bool success = false;
  int errorCode = 0;
  QString error;
  QList<qint64> syncedIds;
  std::optional<qint64> lastServerTime;
  // The service answered, but its receipt did not name the sent rows (a count
  // or a server id the client refused): no refusal of the row by the server.
  bool receiptMismatch = false;
  [[nodiscard]] bool needPull() const { return errorCode == cycle_sync_codes::needPull; }
};

// The client of the sync service's pull, push and reminder-report calls. Every
// answer comes on a later turn of the event loop; `requestIsCurrent` is asked
// before and after each request, and a request no longer current fails.
class CycleSyncTransport {
 public:
  using IsCurrent = std::function<bool()>;
  virtual ~CycleSyncTransport() = default;
  // GET /sync/batch_pull for data type 13 alone, from `cycleCursor`.
  virtual void batchPull(qint64 cycleCursor, IsCurrent requestIsCurrent, std::function<void(CyclePullResult)> done) = 0;
  // POST /sync/push of `items` with `lastServerTime` as the request's cursor.
  virtual void pushBatch(int dataType, const QList<Json>& items, qint64 lastServerTime, IsCurrent requestIsCurrent,
                         std::function<void(CyclePushResult)> done) = 0;
  // POST /reminders/report with scope "cycle"; (false, false) on any failure.
  virtual void reportCycleReminders(const Json& request, const QString& token, bool localRouteEnabled,
                                    IsCurrent current, std::function<void(bool accepted, bool conflict)> done) = 0;
};

// The staging store of pulled rows and the sync meta integers (sync_queue.db).
class CycleSyncStaging {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~CycleSyncStaging() = default;
  virtual void getMetaInt(const QString& key, std::function<void(std::optional<qint64> value, QString error)> done) = 0;
  virtual void setMetaInt(const QString& key, qint64 value, Done done) = 0;
  // Keeps the rows and answers the rows to apply: every row of that account and
  // type staged and not yet acknowledged, the incoming ones included.
  virtual void stagePullRows(const QString& userId, int dataType, const QList<Json>& rows,
                             std::function<void(QList<Json> rows, QString error)> done) = 0;
  virtual void acknowledgePullRow(const QString& userId, int dataType, const Json& row, Done done) = 0;

  // The meta key that marks a user's first full pull of a data type as applied.
  [[nodiscard]] static QString pullBackfillKey(const QString& userId, int dataType) {
    return QStringLiteral("cloud_pull_backfill_v1:") + userId + QLatin1Char(':') + QString::number(dataType);
  }
};

// The realtime channel's sync events: the server-sent events client emits them.
class CycleSyncEvents final : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void received(const QString& action, int dataType);
};

struct CycleSyncPorts {
  explicit CycleSyncPorts(Engine&) {}

  std::shared_ptr<CycleSyncTransport> transport;
  std::shared_ptr<CycleSyncStaging> staging;
  CycleSyncEvents events;
};
