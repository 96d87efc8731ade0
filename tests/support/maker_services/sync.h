#pragma once

#include "support/maker_services/maker_services.h"
#include "utils/json.h"

class Clock;

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The maker's sync service: rows per user and data type, as the sync client
// speaks to it (every reply a flat JSON object with "errcode" and "errmsg"):
// - POST "/1.0/sync/push?data_type=T&last_server_time=C&is_delete=D" with
//   {"data": [rows]}, for all twelve types: a row with id 0 creates (or, with
//   `clientIdDedupe`, updates the row of the same client_id), a row with an id
//   updates it; deletes mark a tombstone and repeat harmlessly. Answers
//   "synced_id_list", "client_id_list" and "last_server_time"; -21 when C is
//   older than the type's newest row (switchable); -19 for an unknown type.
// - GET "/1.0/sync/batch_pull?<snake>_last_server_time=C…": per type asked,
//   "<snake>_list" of the rows written after C and "<snake>_last_server_time",
//   plus the capability keys "todo_catalog_tombstones_version" and
//   "note_group_schema_version" (switchable off).
// - GET "/1.0/user/sse/connect?device_id=D": the realtime channel, an event
//   stream held open: a "connected" event, a lone comment frame every
//   `sseCommentMs`, and "sync_notify" with the data type to the user's other
//   devices after each push. Scripted answers (429 with Retry-After) first.
// - POST "/1.0/reminders/report" with scope "cycle": the user's cycle
//   reminders replaced ("withdraw_only" empties them), answers
//   "reminder_scope" and "inserted"; without a scope: the rows of the client
//   ids sent replace those ids' rows of the user's reminder set, answered per
//   row in "data" ({client_id, trigger_time, status, route_status});
// - POST "/1.0/reminders/replace_all" (the rows become the set; "inserted",
//   and "route_inserted" when the body has a device id), "/cancel_batch"
//   ({"client_ids"}) and "/cancel_all" ({}).
// Bearer tokens name users; 401 otherwise. Faults are scripted per request
// (below, and through /_emu/faults), and every request is logged.
class SyncServiceEmulator final : public emu::ServiceFamily {
 public:
  struct Row {
    qint64 id = 0;
    int dataType = 13;
    QString clientId;
    QString userData;
    QString data;  // the payload text exactly as pushed
    int isDelete = 0;
    Json reminders;      // null when none was sent
    Json changedFields;  // null when none was sent
    qint64 updateTime = 0;
    // Pull faults of this row: "id", "data" and "is_delete" sent as these values instead
    // (null: as stored), or the "id" key left out.
    Json pulledId;
    Json pulledData;
    Json pulledIsDelete;
    bool omitId = false;
    bool omitUpdateTime = false;  // pulled without "update_time"
  };
  enum class Fault {
    none,
    listNotList,     // the list key is an object
    listMissing,     // neither list nor cursor key (a server without that type)
    cursorText,      // the cursor as a word
    cursorNegative,  // cursor -1
    cursorNumericText,  // the cursor as text ("42")
    wrongUserData,   // each row's "user_data" names another entity
    isDelete2,       // each row's "is_delete" is 2
    schemaVersion2,  // each row's payload has "schema_version" 2
    idZero,          // "synced_id_list": [0, …]
    shortIds,        // "synced_id_list": []
    repeatIds,       // every id the first one
    reorderedClientIds,  // "client_id_list" reversed
    errorCode,       // errcode `faultCode` with errmsg "服务繁忙"
    noErrcode,       // a reply without "errcode"
    nonObjectBody,   // a JSON list
    status500,
    cutConnection,   // cut before storing
    cutAfterStore,   // stored, then the connection cut
    hold,            // no answer until release(); stored when released
    noBindings,      // a note push answered without "note_group_bindings"
  };

  explicit SyncServiceEmulator(MakerServices* shared = nullptr);

  [[nodiscard]] QList<EmuRequest> requests() const;
  [[nodiscard]] QList<EmuRequest> requestsTo(const QString& path) const { return requestsUnder({path}); }

  // Tokens of the tests' own users, beside the services' one store
  // (`MakerServices::tokens`, where the account service's sign-ins go).
  QMap<QString, qint64> users{{QStringLiteral("token-7"), 7}, {QStringLiteral("token-8"), 8}};
  bool needPullGuard = true;
  bool clientIdDedupe = true;
  bool capabilityKeys = true;
  // The clients ("<user>:<device id>") sent the deletions of to-do lists and
  // tags once on asking (with "todo_catalog_tombstones_version" 1): their later
  // pulls carry them without asking.
  QSet<QString> tombstoneClients;
  // The note-group protocol of pushes: a note push answers schema 2, membership
  // by note and the bindings of the user's stored notes ({id, groupUuid}); a
  // group push answers the user's stored groups as "note_group_changes" and the
  // default-group row as "note_group_defaults". A batch pull of note groups
  // announces the same protocol and sends the row whose client id or user
  // data is "defaults" as "note_group_defaults". Off: none of these keys
  // (a pull then announces note-group schema 1).
  bool noteGroupProtocol = true;
  bool noteGroupDefaultColor = true;
  bool noteGroupDefaultName = true;
  // Faults of the next requests of each kind, in order.
  QList<Fault> pullFaults;
  // Pull faults of one data type (list or cursor faults), for every pull.
  QMap<int, Fault> typePullFaults;
  QList<Fault> pushFaults;
  QList<Fault> reportFaults;
  int faultCode = -10;
  // Runs as a request arrives, before it is answered (a sign-out mid-request,
  // another device's upload).
  std::function<void(const EmuRequest&)> onRequest;

  QMap<qint64, QList<Row>> rows;  // per user, every type
  QMap<qint64, Json> reminders;   // per user: the last accepted cycle reminder list
  QMap<qint64, Json> serverReminders;  // per user: {client id: [rows]}, the reminder set
  enum class ReminderFault {
    none,
    wrongTriggerTime,  // a report's first answered row names another time
    noRouteInserted,   // a replacement answers no "route_inserted"
    conflict,          // errcode 409
  };
  QList<ReminderFault> reminderFaults;  // the next reminder writes and cancellations
  qint64 serverTime = 1000;
  // The service's own clock, the system's unless a test sets another: every
  // push and pull answer carries its Date header, as a real server's does.
  // None: no Date header (a server or proxy that leaves it out).
  std::shared_ptr<const Clock> clock;

  // Seeds a row of another device: the next id of the type (or `id`), an
  // update time above every earlier one, `data` as its text. Also reachable
  // as POST /_emu/sync/rows {"user", "data_type", "rows": [{"id"?, "data",
  // "is_delete"?, "user_data"?}]} (a "data" that is not text is sent raw).
  Row& seedRow(qint64 user, int dataType, const QString& data, int isDelete = 0, qint64 id = 0);
  // A tombstone of the row `id` (its data kept unless `data` is given).
  Row& seedDelete(qint64 user, int dataType, qint64 id, const std::optional<QString>& data = std::nullopt);
  // What a push of one row of `dataType` does for a user: the row's id.
  qint64 upsert(qint64 user, const Json& item, int dataType = 13);
  // A stored payload of a user by entity key (user_data); null when none.
  [[nodiscard]] Json payloadOf(qint64 user, const QString& key) const;
  [[nodiscard]] const Row* rowOf(qint64 user, int dataType, const QString& clientId) const;
  // The user's rows, without copying the list (empty for a user without any).
  [[nodiscard]] const QList<Row>& rowsOf(qint64 user) const;
  // Answers the requests held by Fault::hold; returns how many.
  int release();
  [[nodiscard]] int heldCount() const { return int(_held.size()); }

  // The realtime channel.
  struct SseAnswer {
    int status = 429;
    QByteArray retryAfter;  // empty: no Retry-After header
  };
  QList<SseAnswer> sseAnswers;  // the next connects answered so, in order
  int sseCommentMs = 25000;     // 0: no comment frames (a silent server)
  int sseSplitAt = -1;          // every frame written in two pieces, split at this byte
  // The open streams stay open but get nothing more (no comments, no notices):
  // a connection the network dropped without a word. Also through POST
  // /_emu/sync/sse {"silent": bool}; {"close": true} closes them.
  bool sseSilent = false;
  [[nodiscard]] int openStreams();
  // Writes a frame to the open streams of `user`, except the device named.
  void sendSse(qint64 user, const QByteArray& frame, const QString& exceptDevice = {});
  void closeStreams();

 private:
  void answer(const EmuRequest& request, EmuReply& reply);
  void pull(qint64 user, const EmuRequest& request, EmuReply& reply);
  void push(qint64 user, const EmuRequest& request, EmuReply& reply);
  // The note-group keys of a push reply of `dataType` (note or note group).
  void addNoteGroupKeys(qint64 user, int dataType, Fault fault, Json& body) const;
  [[nodiscard]] emu::Headers dateHeader() const;
  void report(qint64 user, const EmuRequest& request, EmuReply& reply);
  void reminderSet(qint64 user, const EmuRequest& request, EmuReply& reply);
  void sse(qint64 user, const EmuRequest& request, EmuReply& reply);
  void writeFrame(EmuReply reply, const QByteArray& frame);
  // Answers a fault other than a changed body; false when there is none.
  bool answerFault(Fault fault, const QString& busyText, EmuReply& reply) const;
  struct Held {
    qint64 user;
    EmuRequest request;
    EmuReply reply;
  };
  QList<Held> _held;
  struct Stream {
    qint64 user;
    QString deviceId;
    EmuReply reply;
  };
  QList<Stream> _streams;
  QTimer _comments;
};
