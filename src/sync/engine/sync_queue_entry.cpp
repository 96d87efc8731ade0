#include "sync/engine/sync_queue_entry.h"

#include "course/course_entity_codec.h"

#include <exception>

namespace {

struct SyncKindInfo {
  SyncEntityType type;
  const char* name;
  int priority;
  CloudSyncModule module;
  ServerDataType wire;
};

constexpr std::array<SyncKindInfo, 11> kSyncKinds{{
    {SyncEntityType::event, "event", 40, CloudSyncModule::events, ServerDataType::event},
    {SyncEntityType::todo, "todo", 50, CloudSyncModule::todos, ServerDataType::todo},
    {SyncEntityType::category, "category", 10, CloudSyncModule::events, ServerDataType::category},
    {SyncEntityType::record, "record", 35, CloudSyncModule::records, ServerDataType::record},
    {SyncEntityType::note, "note", 36, CloudSyncModule::notes, ServerDataType::note},
    {SyncEntityType::arrange, "arrange", 37, CloudSyncModule::arrange, ServerDataType::arrange},
    {SyncEntityType::todoList, "todoList", 20, CloudSyncModule::todos, ServerDataType::todoList},
    {SyncEntityType::todoTag, "todoTag", 30, CloudSyncModule::todos, ServerDataType::todoTag},
    {SyncEntityType::recordCategory, "recordCategory", 60, CloudSyncModule::records, ServerDataType::recordCategory},
    {SyncEntityType::course, "course", 38, CloudSyncModule::courses, ServerDataType::course},
    {SyncEntityType::noteGroup, "noteGroup", 39, CloudSyncModule::notes, ServerDataType::noteGroup},
}};

const SyncKindInfo& syncKindInfo(SyncEntityType type) { return kSyncKinds[std::size_t(type)]; }

QString syncQ(const Json& text) { return json::toQ(text.get_ref<const std::string&>()); }

Json syncTextOrNull(const std::optional<QString>& text) { return text ? Json(json::toStd(*text)) : Json(); }

// A column read as text: text as it is, a number in decimal, else none.
std::optional<QString> syncRowText(const Json& row, const char* key) {
  const Json value = row.value(key, Json());
  if (value.is_string()) return syncQ(value);
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number()) return QString::number(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

std::optional<qint64> syncDecimal(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The deleted remote ids of a tombstone: each element as text, empty ones
// dropped; none when the value is present and not a list.
std::optional<QStringList> syncDeletedIds(const Json& map, const char* key) {
  const Json value = map.value(key, Json());
  if (value.is_null()) return QStringList();
  if (!value.is_array()) return std::nullopt;
  QStringList out;
  for (const Json& v : value) {
    QString text;
    if (v.is_string()) text = syncQ(v);
    else if (v.is_number_integer()) text = QString::number(v.get<qint64>());
    else if (!v.is_null()) text = json::dump(v);
    if (!text.isEmpty()) out << text;
  }
  return out;
}

template <class F>
auto syncTryRead(F read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

QString syncEntityTypeName(SyncEntityType type) { return QString::fromLatin1(syncKindInfo(type).name); }

std::optional<SyncEntityType> syncEntityTypeFromName(const QString& name) {
  for (const SyncKindInfo& k : kSyncKinds)
    if (name == QLatin1String(k.name)) return k.type;
  return std::nullopt;
}

int syncEntityPriority(SyncEntityType type) { return syncKindInfo(type).priority; }
CloudSyncModule syncEntityModule(SyncEntityType type) { return syncKindInfo(type).module; }
ServerDataType serverDataTypeOf(SyncEntityType type) { return syncKindInfo(type).wire; }

QString syncOperationName(SyncOperationType operation) {
  switch (operation) {
    case SyncOperationType::create: return QStringLiteral("create");
    case SyncOperationType::update: return QStringLiteral("update");
    case SyncOperationType::remove: break;
  }
  return QStringLiteral("delete");
}

std::optional<SyncOperationType> syncOperationFromName(const QString& name) {
  if (name == QLatin1String("create")) return SyncOperationType::create;
  if (name == QLatin1String("update")) return SyncOperationType::update;
  if (name == QLatin1String("delete")) return SyncOperationType::remove;
  return std::nullopt;
}

QString syncEntityTypeLogName(SyncEntityType type) { return QStringLiteral("SyncEntityType.") + syncEntityTypeName(type); }
QString syncEntityNoun(SyncEntityType type) {
  switch (type) {
    case SyncEntityType::event: return QStringLiteral("日程");
    case SyncEntityType::todo: return QStringLiteral("待办");
    case SyncEntityType::category: return QStringLiteral("分类");
    case SyncEntityType::record: return QStringLiteral("记录");
    case SyncEntityType::note: return QStringLiteral("笔记");
    case SyncEntityType::arrange: return QStringLiteral("排班");
    case SyncEntityType::todoList: return QStringLiteral("待办清单");
    case SyncEntityType::todoTag: return QStringLiteral("标签");
    case SyncEntityType::recordCategory: return QStringLiteral("记录分类");
    case SyncEntityType::course: return QStringLiteral("课程表");
    case SyncEntityType::noteGroup: return QStringLiteral("便签分组");
  }
  return {};
}
QString syncOperationLogName(SyncOperationType operation) {
  return QStringLiteral("SyncOperationType.") + syncOperationName(operation);
}

// ---- the base

SyncQueueEntry::SyncQueueEntry(SyncEntityType type, QString id, SyncOperationType operation, DateTime created,
                               std::optional<QString> remote, RetryState retry)
    : entityType(type),
      entityId(std::move(id)),
      operationType(operation),
      createdAt(created),
      retryCount(retry.retryCount),
      nextRetryTime(retry.nextRetryTime),
      errorMessage(std::move(retry.errorMessage)),
      errorCode(retry.errorCode),
      remoteId(std::move(remote)) {}

void SyncQueueEntry::restoreRetryState(const RetryState& retry) {
  retryCount = retry.retryCount;
  nextRetryTime = retry.nextRetryTime;
  errorMessage = retry.errorMessage;
  errorCode = retry.errorCode;
}

void SyncQueueEntry::clearRetryState() {
  retryCount = 0;
  nextRetryTime.reset();
  errorMessage.reset();
  errorCode.reset();
}

Json SyncQueueEntry::payloadColumn() const {
  const std::optional<Json> map = payload();
  return map ? Json(map->dump()) : Json();
}

Json SyncQueueEntry::toDbMap() const {
  Json row = Json::object();
  row["entityId"] = json::toStd(entityId);
  row["operationType"] = json::toStd(syncOperationName(operationType));
  row["entityType"] = json::toStd(syncEntityTypeName(entityType));
  row["createdAt"] = json::toStd(createdAt.toIso8601());
  row["retryCount"] = retryCount;
  row["nextRetryTime"] = nextRetryTime ? Json(json::toStd(nextRetryTime->toIso8601())) : Json();
  row["errorMessage"] = syncTextOrNull(errorMessage);
  row["errorCode"] = errorCode ? Json(*errorCode) : Json();
  row["remoteId"] = syncTextOrNull(remoteId ? remoteId : snapshotRemoteId());
  row["categoryId"] = syncTextOrNull(categoryId ? categoryId : snapshotCategoryId());
  // Saves write the whole queue each time: the snapshot is encoded once per change.
  const std::optional<QString> snapshotRemote = snapshotRemoteId();
  if (_payloadCache.revision != localRevision || _payloadCache.operation != operationType ||
      _payloadCache.snapshotRemote != snapshotRemote || !_payloadCache.column) {
    _payloadCache = {localRevision, operationType, snapshotRemote, std::make_shared<const Json>(payloadColumn())};
  }
  row["payload"] = *_payloadCache.column;
  return row;
}

SyncQueueEntry::RowStamp SyncQueueEntry::rowStamp() const {
  return {localRevision, operationType, retryCount,         nextRetryTime,      errorMessage,
          errorCode,     remoteId,      categoryId,         snapshotRemoteId(), snapshotCategoryId()};
}

bool SyncQueueEntry::rowIsStored() const {
  const RowStamp* s = storedStamp ? &*storedStamp : nullptr;
  // Field by field, the cheap ones first: a save asks this of every entry.
  return storedRowId > 0 && s && s->revision == localRevision && s->operation == operationType &&
         s->retryCount == retryCount && s->errorCode == errorCode && s->nextRetryTime == nextRetryTime &&
         s->errorMessage == errorMessage && s->remoteId == remoteId && s->categoryId == categoryId &&
         s->snapshotRemote == snapshotRemoteId() && s->snapshotCategory == snapshotCategoryId();
}

void SyncQueueEntry::keepPayload(const EncodedPayload& encoded) const {
  if (encoded.column && encoded.revision == localRevision && encoded.operation == operationType &&
      encoded.snapshotRemote == snapshotRemoteId())
    _payloadCache = encoded;
}

std::shared_ptr<SyncQueueEntry> SyncQueueEntry::fromDbMap(const Json& row, const SyncEntryReadContext& context,
                                                          QString* error) {
  const auto fail = [error](const char* why) -> std::shared_ptr<SyncQueueEntry> {
    if (error) *error = QString::fromUtf8(why);
    return nullptr;
  };
  const Json typeValue = row.value("entityType", Json());
  if (!typeValue.is_null() && !typeValue.is_string()) return fail("entityType 不是文本");
  const SyncEntityType type =
      typeValue.is_string() ? syncEntityTypeFromName(syncQ(typeValue)).value_or(SyncEntityType::event)
                            : SyncEntityType::event;
  const Json opValue = row.value("operationType", Json());
  if (!opValue.is_string()) return fail("operationType 不是文本");
  const SyncOperationType op = syncOperationFromName(syncQ(opValue)).value_or(SyncOperationType::update);

  RetryState retry;
  const Json retryValue = row.value("retryCount", Json());
  if (retryValue.is_number_integer()) retry.retryCount = int(retryValue.get<qint64>());
  else if (retryValue.is_string()) retry.retryCount = int(syncDecimal(syncQ(retryValue)).value_or(0));
  const auto parseTime = [&row](const char* key) -> std::optional<DateTime> {
    const std::optional<QString> text = syncRowText(row, key);
    return text ? DateTime::parseIso8601(*text) : std::nullopt;
  };
  const DateTime created = parseTime("createdAt").value_or(DateTime::fromMicros(0, DateTimeKind::utc).toLocal());
  retry.nextRetryTime = parseTime("nextRetryTime");
  retry.errorMessage = syncRowText(row, "errorMessage");
  if (row.contains("errorCode")) {
    const Json code = row["errorCode"];
    if (code.is_number_integer()) retry.errorCode = int(code.get<qint64>());
    else if (code.is_string())
      if (const std::optional<qint64> v = syncDecimal(syncQ(code))) retry.errorCode = int(*v);
  }
  std::optional<QString> remote = syncRowText(row, "remoteId");
  const std::optional<QString> category = syncRowText(row, "categoryId");

  std::optional<Json> map;
  if (const Json p = row.value("payload", Json()); p.is_string() && !p.get_ref<const std::string&>().empty()) {
    if (auto parsed = json::parse(std::string_view(p.get_ref<const std::string&>())); parsed && parsed->is_object())
      map = std::move(*parsed);
  }
  const Json idValue = row.value("entityId", Json());
  if (!idValue.is_string()) return fail("entityId 不是文本");
  QString id = syncQ(idValue);

  const auto read = [&](auto reader) { return map ? syncTryRead([&] { return reader(*map); }) : std::nullopt; };
  switch (type) {
    case SyncEntityType::event:
      return std::make_shared<EventSyncEntry>(id, op, created, remote, category,
                                              read([](const Json& m) { return CalendarEvent::fromJson(m); }), retry);
    case SyncEntityType::todo:
      return std::make_shared<TodoSyncEntry>(id, op, created, remote, category,
                                             read([](const Json& m) { return TodoItem::fromJson(m); }), retry);
    case SyncEntityType::category: {
      if (!map) {
        std::optional<CalendarCategory> live = context.categoryById ? context.categoryById(id) : std::nullopt;
        return std::make_shared<CategorySyncEntry>(id, op, created, remote, std::move(live), QStringList(), retry);
      }
      const std::optional<QStringList> deleted = syncDeletedIds(*map, "deleted_event_remote_ids");
      if (!deleted) return fail("deleted_event_remote_ids 不是列表");
      std::optional<CalendarCategory> snap;
      if (op == SyncOperationType::remove) {
        CalendarCategory tomb(id, json::getString(*map, "accountId"), json::getString(*map, "name"));
        tomb.remoteId = map->contains("remote_id") ? json::getString(*map, "remote_id") : remote.value_or(QString());
        tomb.isDeletable = true;
        snap = std::move(tomb);
      } else {
        const DateTime now = DateTime::fromMillis(context.nowMs);
        snap = read([&](const Json& m) { return CalendarCategory::fromJson(m, now); });
      }
      return std::make_shared<CategorySyncEntry>(id, op, created, remote, std::move(snap), *deleted, retry);
    }
    case SyncEntityType::record:
      return std::make_shared<RecordSyncEntry>(
          id, op, created, remote, map ? RecordItem::fromMap(*map) : std::nullopt, retry);
    case SyncEntityType::note:
      return std::make_shared<NoteSyncEntry>(id, op, created, remote, map ? NoteItem::fromJson(*map) : std::nullopt,
                                             retry);
    case SyncEntityType::arrange:
      return std::make_shared<ArrangeSyncEntry>(id, op, created, remote,
                                                read([](const Json& m) { return ArrangeItem::fromQueueJson(m); }), retry);
    case SyncEntityType::todoList:
      return std::make_shared<TodoListSyncEntry>(id, op, created, remote,
                                                 read([](const Json& m) { return TodoListItem::fromMap(m); }), retry);
    case SyncEntityType::todoTag:
      return std::make_shared<TodoTagSyncEntry>(id, op, created, remote,
                                                read([](const Json& m) { return TodoTag::fromJson(m); }), retry);
    case SyncEntityType::recordCategory: {
      if (!map) return std::make_shared<RecordCategorySyncEntry>(id, op, created, remote, std::nullopt, QStringList(), retry);
      const QStringList deleted = syncDeletedIds(*map, "deleted_record_remote_ids").value_or(QStringList());
      std::optional<RecordCategory> snap;
      if (op == SyncOperationType::remove) {
        RecordCategory tomb;
        tomb.name = map->contains("name") ? json::getString(*map, "name") : id;
        tomb.remoteId = map->contains("remote_id") ? json::getString(*map, "remote_id") : remote.value_or(QString());
        snap = std::move(tomb);
      } else {
        snap = RecordCategory::fromServerJson(*map);
      }
      return std::make_shared<RecordCategorySyncEntry>(id, op, created, remote, std::move(snap), deleted, retry);
    }
    case SyncEntityType::course: {
      std::optional<CourseSyncEntity> snap =
          read([&](const Json& m) { return CourseEntityCodec::fromProtocolJson(m, context.nowMs); });
      // The row's remote id is the one the queue learnt; the payload's may be older.
      if (snap) courseSync(*snap).remoteId = remote.value_or(QString());
      return std::make_shared<CourseSyncEntry>(id, op, created, remote, std::move(snap), retry);
    }
    case SyncEntityType::noteGroup: {
      std::optional<NoteGroupEntry> snap;
      if (map) {
        QString why;
        snap = NoteGroupEntry::fromMap(*map, &why);
        if (!snap) {
          if (error) *error = why;
          return nullptr;
        }
      }
      return std::make_shared<NoteGroupSyncEntry>(id, op, created, remote, std::move(snap), retry);
    }
  }
  return fail("未知同步任务类型");
}

// ---- the kinds

EventSyncEntry::EventSyncEntry(QString id, SyncOperationType operation, DateTime created,
                               std::optional<QString> remote, std::optional<QString> category,
                               std::optional<CalendarEvent> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {
  categoryId = std::move(category);
}
std::optional<Json> EventSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toJsonFull();
}
std::optional<QString> EventSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId) : std::nullopt;
}
std::optional<QString> EventSyncEntry::snapshotCategoryId() const {
  return snapshot ? std::optional<QString>(snapshot->categoryId) : std::nullopt;
}

TodoSyncEntry::TodoSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                             std::optional<QString> category, std::optional<TodoItem> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {
  categoryId = std::move(category);
}
std::optional<Json> TodoSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toJson();
}
std::optional<QString> TodoSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId) : std::nullopt;
}
std::optional<QString> TodoSyncEntry::snapshotCategoryId() const {
  return snapshot ? std::optional<QString>(snapshot->categoryId) : std::nullopt;
}

CategorySyncEntry::CategorySyncEntry(QString id, SyncOperationType operation, DateTime created,
                                     std::optional<QString> remote, std::optional<CalendarCategory> snap,
                                     QStringList deleted, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)),
      deletedEventRemoteIds(std::move(deleted)) {}
std::optional<Json> CategorySyncEntry::payload() const {
  if (operationType != SyncOperationType::remove) return snapshot ? std::optional<Json>(snapshot->toJson()) : std::nullopt;
  Json tomb = Json::object();
  tomb["id"] = json::toStd(snapshot ? snapshot->id : entityId);
  tomb["name"] = json::toStd(snapshot ? snapshot->name : QString());
  tomb["accountId"] = json::toStd(snapshot ? snapshot->accountId : QString());
  tomb["remote_id"] = json::toStd(remoteId ? *remoteId : snapshot ? snapshot->remoteId.toString() : QString());
  tomb["deleted_event_remote_ids"] = json::fromStringList(deletedEventRemoteIds);
  return tomb;
}
std::optional<QString> CategorySyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId.toString()) : std::nullopt;
}
std::optional<QString> CategorySyncEntry::snapshotCategoryId() const {
  return snapshot ? std::optional<QString>(snapshot->id) : std::nullopt;
}

TodoListSyncEntry::TodoListSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                     std::optional<QString> remote, std::optional<TodoListItem> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> TodoListSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toMap();
}
Json TodoListSyncEntry::payloadColumn() const { return snapshot ? Json(snapshot->toMap().dump()) : Json(); }
std::optional<QString> TodoListSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId.toString()) : std::nullopt;
}

TodoTagSyncEntry::TodoTagSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                   std::optional<QString> remote, std::optional<TodoTag> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> TodoTagSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toJson();
}
Json TodoTagSyncEntry::payloadColumn() const { return snapshot ? Json(snapshot->toJson().dump()) : Json(); }
std::optional<QString> TodoTagSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId.toString()) : std::nullopt;
}

RecordSyncEntry::RecordSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                 std::optional<QString> remote, std::optional<RecordItem> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> RecordSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toMap();
}
std::optional<QString> RecordSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId) : std::nullopt;
}

NoteSyncEntry::NoteSyncEntry(QString id, SyncOperationType operation, DateTime created, std::optional<QString> remote,
                             std::optional<NoteItem> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> NoteSyncEntry::payload() const {
  if (operationType == SyncOperationType::remove || !snapshot) return std::nullopt;
  return snapshot->toJson();
}
std::optional<QString> NoteSyncEntry::snapshotRemoteId() const { return snapshot ? snapshot->remoteId : std::nullopt; }

ArrangeSyncEntry::ArrangeSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                   std::optional<QString> remote, std::optional<ArrangeItem> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> ArrangeSyncEntry::payload() const {
  return snapshot ? std::optional<Json>(snapshot->toQueueJson()) : std::nullopt;
}
std::optional<QString> ArrangeSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId()) : std::nullopt;
}

CourseSyncEntry::CourseSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                 std::optional<QString> remote, std::optional<CourseSyncEntity> snap, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> CourseSyncEntry::payload() const {
  return snapshot ? std::optional<Json>(CourseEntityCodec::toProtocolJson(*snapshot)) : std::nullopt;
}
std::optional<QString> CourseSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(courseSync(*snapshot).remoteId) : std::nullopt;
}

RecordCategorySyncEntry::RecordCategorySyncEntry(QString id, SyncOperationType operation, DateTime created,
                                                 std::optional<QString> remote, std::optional<RecordCategory> snap,
                                                 QStringList deleted, RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)),
      deletedRecordRemoteIds(std::move(deleted)) {}
std::optional<Json> RecordCategorySyncEntry::payload() const {
  if (operationType != SyncOperationType::remove) return snapshot ? std::optional<Json>(snapshot->toServerJson()) : std::nullopt;
  Json tomb = Json::object();
  tomb["name"] = json::toStd(snapshot ? snapshot->name : entityId);
  tomb["remote_id"] = json::toStd(remoteId ? *remoteId : snapshot ? snapshot->remoteId : QString());
  tomb["deleted_record_remote_ids"] = json::fromStringList(deletedRecordRemoteIds);
  return tomb;
}
std::optional<QString> RecordCategorySyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId) : std::nullopt;
}

NoteGroupSyncEntry::NoteGroupSyncEntry(QString id, SyncOperationType operation, DateTime created,
                                       std::optional<QString> remote, std::optional<NoteGroupEntry> snap,
                                       RetryState retry)
    : SnapshotSyncEntry(std::move(id), operation, created, std::move(snap), std::move(remote), std::move(retry)) {}
std::optional<Json> NoteGroupSyncEntry::payload() const {
  return snapshot ? std::optional<Json>(snapshot->toMap()) : std::nullopt;
}
std::optional<QString> NoteGroupSyncEntry::snapshotRemoteId() const {
  return snapshot ? std::optional<QString>(snapshot->remoteId) : std::nullopt;
}
