#pragma once

#include "record/record_item.h"
#include "todo/todo_store_ports.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

class Engine;

// The cloud sync queue as the record store and its screens use it. Until the
// sync engine installs it the port stays empty: record writes still mark their
// rows for upload, and tracker-settings changes are not queued.
class RecordSyncQueue {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~RecordSyncQueue() = default;
  virtual void addRecordSyncTask(const RecordItem& record, SyncOperationType operation, Done done) = 0;
  virtual void addRecordSyncTasks(const QList<RecordItem>& records, Done done) = 0;
  // A queued record entry carries this remote id.
  [[nodiscard]] virtual bool hasPendingRecordMutation(const QString& remoteId) const = 0;
  // A tracker-settings change; with a delete, the remote ids of the records
  // deleted together with the tracker. Not waited for.
  virtual void addRecordCategorySyncTask(const RecordCategory& category, SyncOperationType operation,
                                         const QStringList& deletedRecordRemoteIds) = 0;
};

// The AI service's streamed analysis of a tracker, as the history page uses it.
// Until the assistant installs it the page offers no analysis.
struct RecordAiPort {
  explicit RecordAiPort(Engine&) {}
  // What the analysis is asked about.
  struct Request {
    QString action;  // the analysis action's wire name ("trend_analyze" …)
    QString recordName;
    bool isCheckIn = false;
    bool hasNumeric = false;
    Json statsPayload;
    QString unit;  // the detected unit, for payloads before schema 3
  };
  struct Handlers {
    std::function<void(const QString& chunk)> onChunk;
    // The text to show in place of the usual failure text, or empty.
    std::function<void(const QString& shownText)> onError;
    std::function<void()> onDone;  // after the last chunk or the error
  };
  // Starts the request; the answer stops when `context` goes. Returns what
  // cancels it (closing the connection).
  std::function<std::function<void()>(QObject* context, const Request& request, Handlers handlers)> analyze;
};

struct RecordStorePorts {
  explicit RecordStorePorts(Engine&) {}
  std::shared_ptr<RecordSyncQueue> syncQueue;
};
