#pragma once

#include "arrange/arrange_item.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "course/course_item.h"
#include "note/note_group_entry.h"
#include "note/note_item.h"
#include "record/record_item.h"
#include "sync/cloud_sync_module.h"
#include "sync/server_data_type.h"
#include "time/date_time.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_store_ports.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The kinds of queued local changes, stored by name.
enum class SyncEntityType { event, todo, category, record, note, arrange, todoList, todoTag, recordCategory, course, noteGroup };

inline constexpr std::array<SyncEntityType, 11> allSyncEntityTypes = {
    SyncEntityType::event,    SyncEntityType::todo,     SyncEntityType::category,       SyncEntityType::record,
    SyncEntityType::note,     SyncEntityType::arrange,  SyncEntityType::todoList,       SyncEntityType::todoTag,
    SyncEntityType::recordCategory, SyncEntityType::course, SyncEntityType::noteGroup};

// "event", "todoList" …
[[nodiscard]] QString syncEntityTypeName(SyncEntityType type);
[[nodiscard]] std::optional<SyncEntityType> syncEntityTypeFromName(const QString& name);
// Lower is pushed first: categories 10 … record categories 60.
[[nodiscard]] int syncEntityPriority(SyncEntityType type);
// The sync switch that holds the kind back.
[[nodiscard]] CloudSyncModule syncEntityModule(SyncEntityType type);
// The wire kind of the same name.
[[nodiscard]] ServerDataType serverDataTypeOf(SyncEntityType type);
// "create", "update", "delete" (the stored and wire names).
[[nodiscard]] QString syncOperationName(SyncOperationType operation);
[[nodiscard]] std::optional<SyncOperationType> syncOperationFromName(const QString& name);
// The enumeration forms of log lines: "SyncEntityType.note", "SyncOperationType.delete".
[[nodiscard]] QString syncEntityTypeLogName(SyncEntityType type);
// What the user calls an item of the kind: "日程", "待办", "笔记" …
[[nodiscard]] QString syncEntityNoun(SyncEntityType type);
[[nodiscard]] QString syncOperationLogName(SyncOperationType operation);

// What rebuilding an entry from its stored row needs of the live data.
struct SyncEntryReadContext {
  // The live calendar of an id (a category row stored without payload).
  std::function<std::optional<CalendarCategory>(const QString& id)> categoryById;
  qint64 nowMs = 0;
};

// One queued local change of one entity for the app's cloud. An entity is named
// in the queue by (entityType, entityId); the queue keeps at most one entry per
// pair. The entry holds a copy of the entity as it is to be sent (`snapshot`
// of the kind; none possible, mostly for a delete). `isProcessing` and
// `localRevision` live in memory only: a sender reads `localRevision` before
// it sends and books the answer only when it is unchanged afterwards.
class SyncQueueEntry {
 public:
  virtual ~SyncQueueEntry() = default;

  const SyncEntityType entityType;
  const QString entityId;
  SyncOperationType operationType;
  const DateTime createdAt;  // local wall time of the enqueue
  bool isProcessing = false;
  int localRevision = 0;
  int retryCount = 0;
  std::optional<DateTime> nextRetryTime;  // local wall time
  std::optional<QString> errorMessage;
  std::optional<int> errorCode;
  std::optional<QString> remoteId;
  std::optional<QString> categoryId;  // events and to-dos only
  // Its row in sync_queue.db as the last full save numbered it; 0 when unknown.
  qint64 storedRowId = 0;
  // What the entry's row is made of besides its constant fields: while the
  // stamp is the same, so is the row.
  struct RowStamp {
    int revision = 0;
    SyncOperationType operation = SyncOperationType::create;
    int retryCount = 0;
    std::optional<DateTime> nextRetryTime;
    std::optional<QString> errorMessage;
    std::optional<int> errorCode;
    std::optional<QString> remoteId;
    std::optional<QString> categoryId;
    std::optional<QString> snapshotRemote;
    std::optional<QString> snapshotCategory;
    bool operator==(const RowStamp&) const = default;
  };
  [[nodiscard]] RowStamp rowStamp() const;
  // The stamp of the row a write that went in left for it under `storedRowId`;
  // none when not known.
  std::optional<RowStamp> storedStamp;
  // Whether the file holds its row as it stands now (as far as the queue knows).
  [[nodiscard]] bool rowIsStored() const;
  // Where the queue last put or found it: right until an entry before it leaves.
  mutable qsizetype queueSlotHint = -1;

  // The optional fields a stored row brings back.
  struct RetryState {
    int retryCount = 0;
    std::optional<DateTime> nextRetryTime;
    std::optional<QString> errorMessage;
    std::optional<int> errorCode;
  };

  [[nodiscard]] virtual bool hasSnapshot() const = 0;
  // The JSON map that stands for the change, or none.
  [[nodiscard]] virtual std::optional<Json> payload() const = 0;
  // The snapshot's own server id and calendar (per kind), or none.
  [[nodiscard]] virtual std::optional<QString> snapshotRemoteId() const = 0;
  [[nodiscard]] virtual std::optional<QString> snapshotCategoryId() const { return std::nullopt; }
  // The row map of `sync_queue` (eleven keys in column order). Its payload
  // text is kept for the entry's revision and operation: whoever changes the
  // snapshot raises `localRevision`, as a merge does.
  [[nodiscard]] Json toDbMap() const;
  // A copy of the entry as it stands now, whose `toDbMap` may run on another
  // thread while this entry changes on its own.
  [[nodiscard]] virtual std::shared_ptr<const SyncQueueEntry> copy() const = 0;
  // The payload text encoded for one revision, operation and snapshot server
  // id of the entry (shared with its copies, so a copy costs no text). The
  // server id is part of the key: taking over an id the server gave changes
  // the snapshot without a new revision.
  struct EncodedPayload {
    int revision = -1;
    SyncOperationType operation = SyncOperationType::create;
    std::optional<QString> snapshotRemote;
    std::shared_ptr<const Json> column;
  };
  // What the last `toDbMap` encoded; none before one.
  [[nodiscard]] const EncodedPayload& encodedPayload() const { return _payloadCache; }
  // Takes over what a copy of the entry encoded, unless the entry changed
  // since the copy was taken.
  void keepPayload(const EncodedPayload& encoded) const;
  // The entry of the kind the row names; none with `error` for a row that
  // cannot be read at all (kept raw by the caller).
  [[nodiscard]] static std::shared_ptr<SyncQueueEntry> fromDbMap(const Json& row, const SyncEntryReadContext& context,
                                                                 QString* error = nullptr);

  // Takes the newer snapshot of an entry of the same kind (a merge): the
  // snapshot, the remote id and what the kind carries besides.
  virtual void takeSnapshotFrom(const SyncQueueEntry& newer) = 0;
  // Clears retryCount, nextRetryTime, errorMessage and errorCode.
  void clearRetryState();
  void restoreRetryState(const RetryState& retry);

 protected:
  SyncQueueEntry(SyncEntityType type, QString id, SyncOperationType operation, DateTime created,
                 std::optional<QString> remote, RetryState retry);
  SyncQueueEntry(const SyncQueueEntry&) = default;
  SyncQueueEntry& operator=(const SyncQueueEntry&) = delete;
  // The "payload" column: the payload's JSON text, or null.
  [[nodiscard]] virtual Json payloadColumn() const;

 private:
  mutable EncodedPayload _payloadCache;
};

// An entry of the class `Self` whose snapshot is a `T`.
template <class Self, class T, SyncEntityType Kind>
class SnapshotSyncEntry : public SyncQueueEntry {
 public:
  using Snapshot = T;
  static constexpr SyncEntityType kind = Kind;
  std::optional<T> snapshot;

  [[nodiscard]] bool hasSnapshot() const override { return snapshot.has_value(); }
  [[nodiscard]] std::shared_ptr<const SyncQueueEntry> copy() const override {
    return std::make_shared<Self>(static_cast<const Self&>(*this));
  }
  void takeSnapshotFrom(const SyncQueueEntry& newer) override {
    if (newer.entityType != Kind) return;
    const auto& other = static_cast<const SnapshotSyncEntry&>(newer);
    snapshot = other.snapshot;
    remoteId = other.remoteId;
    takeExtrasFrom(other);
  }

 protected:
  SnapshotSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<T> snap,
                    std::optional<QString> remote, RetryState retry)
      : SyncQueueEntry(Kind, std::move(id), operation, created, std::move(remote), std::move(retry)),
        snapshot(std::move(snap)) {}
  virtual void takeExtrasFrom(const SnapshotSyncEntry&) {}
};

class EventSyncEntry final : public SnapshotSyncEntry<EventSyncEntry, CalendarEvent, SyncEntityType::event> {
 public:
  EventSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                 std::optional<QString> category, std::optional<CalendarEvent> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
  [[nodiscard]] std::optional<QString> snapshotCategoryId() const override;

 private:
  void takeExtrasFrom(const SnapshotSyncEntry& other) override { categoryId = other.categoryId; }
};

class TodoSyncEntry final : public SnapshotSyncEntry<TodoSyncEntry, TodoItem, SyncEntityType::todo> {
 public:
  TodoSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                std::optional<QString> category, std::optional<TodoItem> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
  [[nodiscard]] std::optional<QString> snapshotCategoryId() const override;

 private:
  void takeExtrasFrom(const SnapshotSyncEntry& other) override { categoryId = other.categoryId; }
};

class CategorySyncEntry final : public SnapshotSyncEntry<CategorySyncEntry, CalendarCategory, SyncEntityType::category> {
 public:
  CategorySyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                    std::optional<CalendarCategory> snap, QStringList deletedEventRemoteIds = {}, RetryState retry = {});
  QStringList deletedEventRemoteIds;
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
  // The category's own id.
  [[nodiscard]] std::optional<QString> snapshotCategoryId() const override;

 private:
  void takeExtrasFrom(const SnapshotSyncEntry& other) override {
    deletedEventRemoteIds = static_cast<const CategorySyncEntry&>(other).deletedEventRemoteIds;
  }
};

class TodoListSyncEntry final : public SnapshotSyncEntry<TodoListSyncEntry, TodoListItem, SyncEntityType::todoList> {
 public:
  TodoListSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                    std::optional<TodoListItem> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;

 private:
  // A delete row keeps the list, so a restart can still name it.
  [[nodiscard]] Json payloadColumn() const override;
};

class TodoTagSyncEntry final : public SnapshotSyncEntry<TodoTagSyncEntry, TodoTag, SyncEntityType::todoTag> {
 public:
  TodoTagSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                   std::optional<TodoTag> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;

 private:
  [[nodiscard]] Json payloadColumn() const override;
};

class RecordSyncEntry final : public SnapshotSyncEntry<RecordSyncEntry, RecordItem, SyncEntityType::record> {
 public:
  RecordSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                  std::optional<RecordItem> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
};

class NoteSyncEntry final : public SnapshotSyncEntry<NoteSyncEntry, NoteItem, SyncEntityType::note> {
 public:
  NoteSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                std::optional<NoteItem> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
};

class ArrangeSyncEntry final : public SnapshotSyncEntry<ArrangeSyncEntry, ArrangeItem, SyncEntityType::arrange> {
 public:
  ArrangeSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                   std::optional<ArrangeItem> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
};

class CourseSyncEntry final : public SnapshotSyncEntry<CourseSyncEntry, CourseSyncEntity, SyncEntityType::course> {
 public:
  CourseSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                  std::optional<CourseSyncEntity> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
};

class RecordCategorySyncEntry final : public SnapshotSyncEntry<RecordCategorySyncEntry, RecordCategory, SyncEntityType::recordCategory> {
 public:
  RecordCategorySyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                          std::optional<RecordCategory> snap, QStringList deletedRecordRemoteIds = {},
                          RetryState retry = {});
  QStringList deletedRecordRemoteIds;
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;

 private:
  void takeExtrasFrom(const SnapshotSyncEntry& other) override {
    deletedRecordRemoteIds = static_cast<const RecordCategorySyncEntry&>(other).deletedRecordRemoteIds;
  }
};

class NoteGroupSyncEntry final : public SnapshotSyncEntry<NoteGroupSyncEntry, NoteGroupEntry, SyncEntityType::noteGroup> {
 public:
  NoteGroupSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                     std::optional<NoteGroupEntry> snap, RetryState retry = {});
  [[nodiscard]] std::optional<Json> payload() const override;
  [[nodiscard]] std::optional<QString> snapshotRemoteId() const override;
};

using SyncQueueEntryPtr = std::shared_ptr<SyncQueueEntry>;

// The entry as its kind's class, or null when it is of another class.
template <class E>
[[nodiscard]] E* syncEntryAs(SyncQueueEntry& entry) {
  return entry.entityType == E::kind ? dynamic_cast<E*>(&entry) : nullptr;
}
template <class E>
[[nodiscard]] const E* syncEntryAs(const SyncQueueEntry& entry) {
  return entry.entityType == E::kind ? dynamic_cast<const E*>(&entry) : nullptr;
}
