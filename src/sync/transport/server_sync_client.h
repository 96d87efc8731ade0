#pragma once

#include "sync/server_data_type.h"
#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class Engine;
namespace net {
struct HttpRequest;
struct HttpResponse;
}  // namespace net

// The result of a push. Every outcome of the exchange is a value: nothing throws.
struct ServerPushResult {
  bool success = false;
  // 0 on success; the server's `errcode`; the HTTP status; 401 without a session;
  // -10 when the receipt does not match the rows; -100 for a failed exchange or
  // an unreadable reply; -101 when a sign-out, another account, a settings change
  // or a cursor reset overtook the request. None only for a paused data type.
  std::optional<int> errcode;
  std::optional<QString> errmsg;  // the user-facing reason
  std::optional<qint64> serverId;  // the first acknowledged server id
  QList<qint64> syncedIds;         // in the order of the rows sent; empty on failure
  std::optional<qint64> lastServerTime;
  bool needPull = false;               // the server answered -21: pull first
  bool acknowledgementFault = false;   // -10 of our own: the receipt did not match the rows
  std::optional<std::chrono::milliseconds> retryAfter;  // a busy service's wait (Retry-After of a 503 or 429)
  Json raw = Json::object();           // the whole decoded reply on success
};

// The result of a batch pull.
struct BatchPullResult {
  bool success = false;
  std::optional<int> errcode;  // none in the early answers (nothing asked, not signed in)
  std::optional<QString> errmsg;
  // The decoded reply, reduced to the keys of the requested, valid types and
  // every key that belongs to no type (errcode, note_group_schema_version…).
  Json data = Json::object();
  // Per requested type whose list or cursor was missing or invalid: the message.
  // Its keys are gone from `data`, so the stored cursor stays.
  QMap<ServerDataType, QString> typeErrors;
};

// The client of the maker's sync service: pushes of one data type, the batch
// pull of several, one pull cursor per type, and the headers, session snapshot
// and reply decoding the reminder calls share. One per engine
// (engine.get<ServerSyncClient>()); every exchange goes through net::HttpClient.
//
// All requests go to the sync origin (a build setting, falling back to the
// account service's; empty by default) + "/1.0". Without an origin every call
// answers "云同步服务未配置" and sends nothing.
//
// A request is current while the caller's `requestIsCurrent` does not say
// false, the cloud-sync settings revision, the session (its generation, user
// and whether it may sync) and, for a push, the cursor generation are as they
// were when it started. A request no longer current ends with code -101
// ("同步账号或设置已变更") and writes nothing: no cursor, no staged row dropped,
// no session expired.
class ServerSyncClient final : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString origin;  // without "/1.0"; empty: not configured
    int deadlineMs = 30000;
    int fullPullDeadlineMs = 120000;
    qint64 maxPullBytes = 64ll << 20;
    [[nodiscard]] static Config fromBuild();
  };

  explicit ServerSyncClient(Engine& engine);
  ServerSyncClient(Engine& engine, Config config);
  ~ServerSyncClient() override;

  [[nodiscard]] const Config& config() const { return _config; }
  void setConfig(Config config) { _config = std::move(config); }
  [[nodiscard]] bool isConfigured() const { return !_config.origin.isEmpty(); }
  static inline const QString notConfiguredText = QStringLiteral("云同步服务未配置");
  static inline const QString staleText = QStringLiteral("同步账号或设置已变更");

  using IsCurrent = std::function<bool()>;

  struct PushOptions {
    bool isForceDelete = false;  // no receipt checks, no staged rows dropped
    std::optional<qint64> lastServerTimeOverride;
    IsCurrent requestIsCurrent;
  };
  // Sends `rows` of one type in order. Each row carries `id` (the server id, 0
  // for a new record), `client_id`, `is_delete` (0 or 1) and `data` (the record's
  // JSON text, "" for a delete), plus what its type adds. On success the staged
  // pulled rows the push supersedes are dropped and, except for notes, note
  // groups and cycle data (whose callers advance their own), the reply's
  // `last_server_time` is held as the type's cursor: the queue lets it into
  // the file with its next write once the pushed entry is booked as sent.
  // This device's id (looked up and stored on first use), which the client
  // ids of notes and records carry.
  QCoro::Task<QString> deviceId();
  QCoro::Task<ServerPushResult> pushBatch(ServerDataType type, const QList<Json>& rows, const PushOptions& options);
  QCoro::Task<ServerPushResult> pushSingle(ServerDataType type, const Json& row, const PushOptions& options);

  struct PullRequest {
    QSet<ServerDataType> need;           // the types to pull (paused ones are dropped)
    QSet<ServerDataType> fullPullTypes;  // pulled from cursor 0
    std::optional<qint64> cycleCursor;   // in place of the stored cycle cursor
    IsCurrent requestIsCurrent;
  };
  // The changes of several types in one request (120 s when a cursor is 0, else 30 s).
  QCoro::Task<BatchPullResult> batchPull(const PullRequest& request);

  // ---- pull cursors (sync_meta "last_server_time_<type>")

  // The stored cursor; a legacy preference of the same key moves into sync_meta
  // once. None when sync_meta could not be read.
  QCoro::Task<std::optional<qint64>> getLastServerTime(ServerDataType type);
  QCoro::Task<bool> setLastServerTime(ServerDataType type, qint64 value);
  // Back to 0 and a new cursor generation (a push in flight writes nothing).
  QCoro::Task<bool> resetLastServerTimeSilently(ServerDataType type);
  // Sign-out, demo reset: every meta key but the retained account and the
  // pending cleanup, every legacy cursor preference, and a new generation.
  QCoro::Task<bool> clearLastServerTimes();
  [[nodiscard]] qint64 cursorGeneration() const { return _cursorGeneration; }
  // Holds a push's cursor for the queue's next write (SyncQueueDatabase::holdMetaIntForQueueWrite).
  void _holdLastServerTime(ServerDataType type, qint64 value);
  // Notes that the server sends deletion markers of to-do lists or tags.
  QCoro::Task<bool> acknowledgeTodoCatalogTombstones(ServerDataType type, const Json& reply);

  // The newest cursor seen per "<user id>:<cursor key>" (the reminder rows' `source_cursor`).
  [[nodiscard]] qint64 reminderCursor(ServerDataType type) const { return _reminderCursors.value(_reminderCursorKey(type), 0); }
  [[nodiscard]] QString _reminderCursorKey(ServerDataType type) const;

  // ---- server reminders (server_reminder_client.cpp)

  // The answer of a reminder write or cancellation. `code`: 0 accepted (or
  // nothing to send); none when cloud sync is off or every row was withheld;
  // 401 without a token or refused by the service; -1 failed on the device (a
  // time-out, a network fault, changed settings, another account); -100 the
  // service did not confirm the rows; else its `errcode` or HTTP status. ok
  // false with 0: accepted, but some rows were withheld.
  struct ReminderResult {
    bool ok = false;
    std::optional<int> code;
    bool operator==(const ReminderResult&) const = default;
  };

  // POST /reminders/report: adds or replaces the service's rows of the client
  // ids sent. Rows of a kind cloud sync no longer allows are dropped; rows that
  // rest on a pulled, not yet applied server version are withheld.
  QCoro::Task<ReminderResult> reportReminders(const QList<Json>& rows, const std::optional<QString>& token);
  // POST /reminders/replace_all: the rows become the account's whole set (an
  // empty list empties it). While events, to-dos or courses do not sync, it
  // reports instead, so rows of the kind not reported stay on the service.
  QCoro::Task<ReminderResult> replaceAllReminders(const QList<Json>& rows, const std::optional<QString>& token);
  // POST /reminders/cancel_batch: withdraws every row of those client ids
  // (blank ones are left out; none left: nothing is sent).
  QCoro::Task<ReminderResult> cancelBatchReminders(const std::optional<QString>& token, const QStringList& clientIds);
  // POST /reminders/cancel_all: withdraws every row of the account.
  QCoro::Task<ReminderResult> cancelAllReminders(const std::optional<QString>& token);

  // Runs when a reminder write answers 409; the sync engine sets it to start a pull.
  std::function<void()> pullHook;

  // The acceptance rule: a replacement's `inserted` (and, with the route flag,
  // `route_inserted`) equals the rows sent; a report's `data` lists each row
  // sent ("client_id@trigger_time") once with status "ok" and no route error.
  [[nodiscard]] static bool reminderRowsAccepted(const Json& reply, const QList<Json>& rows, bool replacement,
                                                 bool routeFlag);
  [[nodiscard]] static ReminderResult parseReminderCancellationResponse(int status, const QByteArray& body);
  // {"source_id", "source_cursor"} for an item whose remote id reads as an
  // integer of 1 or more, else an empty object.
  [[nodiscard]] Json reminderSourceFields(const QString& remoteId, ServerDataType type) const;
  // Whether cloud sync allows the row's kind now ("todo": to-dos, "course":
  // courses, else events).
  [[nodiscard]] bool reminderAllowed(const Json& row) const;

  // POST /reminders/report with scope "cycle": the payload's `reminders` and its
  // other keys (`withdraw_only`), sent with `token` while `current` holds.
  // accepted: the service stored exactly those rows; conflict: it answered 409.
  // (false, false) on every failure, and when nothing could be sent.
  QCoro::Task<std::pair<bool, bool>> reportCycleReminders(const Json& payload, const QString& token,
                                                          bool localRouteEnabled, const IsCurrent& current);
  // The body of a report or a replacement: the rows, the local route flag, the
  // device's zone and id (no push registration exists on this platform).
  QCoro::Task<Json> _buildReminderRequestBody(const Json& rows);

  // ---- what the reminder calls share

  // The session's token while it may sync, else none.
  [[nodiscard]] std::optional<QString> _currentToken() const;
  // 401 when neither `authToken` nor the session gives a token, else none.
  [[nodiscard]] std::optional<int> _shortCircuitLoginOnly(const std::optional<QString>& authToken = std::nullopt) const;
  [[nodiscard]] static QString _msg();
  // The headers of a request; an empty token takes the session's. The device id
  // is looked up first (it may be asynchronous the first time).
  QCoro::Task<QList<std::pair<QByteArray, QByteArray>>> _headers(const std::optional<QString>& token);
  // A JSON object, or none with "响应格式错误".
  [[nodiscard]] static std::optional<Json> _decodeJsonMap(const QByteArray& text, QString* error = nullptr);

  // What a request is current against.
  struct Snapshot {
    qint64 settingsRevision = 0;
    quint64 sessionGeneration = 0;
    std::optional<qint64> userId;
    std::optional<QString> token;
    qint64 cursorGeneration = 0;
    bool withCursor = false;
  };
  [[nodiscard]] Snapshot snapshot(bool withCursor) const;
  [[nodiscard]] bool isCurrent(const Snapshot& snapshot, const IsCurrent& callerCheck) const;

  // The rows as they go out: `client_id` as text, and every character above
  // U+FFFF in a text `data` written as the escapes of its surrogate pair.
  [[nodiscard]] static Json _normalizeOutgoingSyncInfo(const Json& row);
  [[nodiscard]] static QString _escapeSupplementaryPlaneRunes(const QString& text);

 private:
  [[nodiscard]] QString _url(const QString& path) const;
  QCoro::Task<net::HttpResponse> _exchange(net::HttpRequest request);
  // The rows that rest on no pulled-but-unapplied server version; none with the
  // reason when the account is missing or changed meanwhile.
  QCoro::Task<std::pair<std::optional<QList<Json>>, QString>> _appliedReminderRows(const QList<Json>& rows);
  // A POST to a reminder path; `error` set when it ended on the device (also
  // when the settings revision given moved before or during it).
  QCoro::Task<net::HttpResponse> _postReminder(const QString& path, const QByteArray& body,
                                               const std::optional<QString>& token,
                                               std::optional<qint64> syncPolicyRevision, QString* error);
  [[nodiscard]] ReminderResult _parseReminderWriteResponse(const net::HttpResponse& response, const QList<Json>& rows,
                                                           bool replacement, bool routeFlag);
  QCoro::Task<ReminderResult> _writeReminders(const QString& path, const QList<Json>& rows,
                                              const std::optional<QString>& token, bool replacement, bool filterKinds);
  QCoro::Task<ReminderResult> _cancelReminders(const QString& path, const Json& body,
                                               const std::optional<QString>& token, const QString& logLabel);
  void _markExpired();

  Engine& _engine;
  Config _config;
  qint64 _cursorGeneration = 0;
  QMap<QString, qint64> _reminderCursors;
};
