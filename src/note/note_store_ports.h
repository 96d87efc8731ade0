#pragma once

#include "todo/todo_store_ports.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class NoteItem;
struct NoteGroupEntry;

// The cloud sync queue as the note and note-group stores use it. Until the
// sync engine is installed the port stays empty and the stores skip queueing.
class NoteSyncQueue {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~NoteSyncQueue() = default;
  // Queues, or merges into a queued entry of the same note (nothing in the demo session).
  virtual void addNoteSyncTask(const NoteItem& note, SyncOperationType operation, Done done) = 0;
  // Drops the queued entries of the note (its local id in decimal); an entry
  // being sent stays unless `includeProcessing`.
  virtual void cancelPendingNoteTask(const QString& noteId, bool includeProcessing) = 0;
  // A queued note entry carries this remote id (a group-only change does not count).
  [[nodiscard]] virtual bool hasPendingNoteMutation(const QString& remoteId) const = 0;
  virtual void addNoteGroupSyncTask(const NoteGroupEntry& group, Done done) = 0;
  // The sync metadata integer under "retained_local_account_v1": the account
  // whose unsent changes were kept at the last logout.
  virtual void retainedLocalAccount(std::function<void(std::optional<qint64> accountId)> done) = 0;
};

struct NoteStorePorts {
  explicit NoteStorePorts(Engine&) {}

  std::shared_ptr<NoteSyncQueue> syncQueue;
  // The signed-in account is the demo account (no "update_note" usage then).
  std::function<bool()> isDemoSession;
  // The signed-in account's id, none when signed out.
  std::function<std::optional<qint64>()> currentUserId;
};
