#pragma once

#include "support/maker_services/maker_services.h"
#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// The maker's sync service, as far as cycle data uses it:
// - GET "/1.0/sync/batch_pull?cycle_last_server_time=C": the user's rows of
//   data type 13 written after C, and the server's time as the new cursor;
// - POST "/1.0/sync/push?data_type=13&last_server_time=C&is_delete=0" with
//   {"data": [items]}: upserts per user by "user_data" (a resend updates the
//   same row), answers "synced_id_list" and "last_server_time"; -21 when C is
//   older than the user's newest row (switchable);
// - POST "/1.0/reminders/report": the user's cycle reminders replaced
//   ("withdraw_only" empties them), answers "reminder_scope" and "inserted".
// Bearer tokens name users; 401 otherwise. Faults are scripted per request,
// and every request is logged.
class SyncServiceEmulator final : public emu::ServiceFamily {
 public:
  struct Row {
    qint64 id = 0;
    QString userData;
    QString data;  // the payload as JSON text
    int isDelete = 0;
    qint64 updateTime = 0;
  };
  enum class Fault {
    none,
    listNotList,     // "cycle_list" is an object
    listMissing,     // no "cycle_list" and no cursor (a server without cycle data)
    cursorText,      // the cursor as a word
    cursorNegative,  // cursor -1
    wrongUserData,   // each row's "user_data" names another entity
    isDelete2,       // each row's "is_delete" is 2
    schemaVersion2,  // each row's payload has "schema_version" 2
    idZero,          // "synced_id_list": [0]
    shortIds,        // "synced_id_list": []
    errorCode,       // errcode `faultCode` with errmsg "服务繁忙"
    status500,
    cutConnection,
  };

  explicit SyncServiceEmulator(MakerServices* shared = nullptr);

  [[nodiscard]] QList<EmuRequest> requests() const;
  [[nodiscard]] QList<EmuRequest> requestsTo(const QString& path) const { return requestsUnder({path}); }

  QMap<QString, qint64> users{{QStringLiteral("token-7"), 7}, {QStringLiteral("token-8"), 8}};
  bool needPullGuard = true;
  // Faults of the next requests of each kind, in order.
  QList<Fault> pullFaults;
  QList<Fault> pushFaults;
  QList<Fault> reportFaults;
  int faultCode = -10;
  // Runs as a request arrives, before it is answered (a sign-out mid-request,
  // another device's upload).
  std::function<void(const EmuRequest&)> onRequest;

  QMap<qint64, QList<Row>> rows;         // per user
  QMap<qint64, Json> reminders;          // per user: the last accepted reminder list
  qint64 serverTime = 1000;

  // What a push of one item does for a user: the row's id.
  qint64 upsert(qint64 user, const Json& item);
  // A stored payload of a user by entity key; null when none.
  [[nodiscard]] Json payloadOf(qint64 user, const QString& key) const;

 private:
  void answer(const EmuRequest& request, EmuReply& reply);
  void pull(qint64 user, const EmuRequest& request, EmuReply& reply);
  void push(qint64 user, const EmuRequest& request, EmuReply& reply);
  void report(qint64 user, const EmuRequest& request, EmuReply& reply);
  // Answers a fault other than a changed body; false when there is none.
  bool answerFault(Fault fault, const QString& busyText, EmuReply& reply) const;
};
