// Queue entries and their stored rows: every kind written and read back, and
// the reader's fallbacks for rows written by older or damaged versions.

#include "course/course_entity_codec.h"
#include "sync/engine/sync_queue_entry.h"

#include <gtest/gtest.h>

namespace {

const DateTime kEntryCreated = DateTime::local(2026, 5, 1, 9, 30, 15, 250, 125);
const DateTime kEntryRetry = DateTime::local(2026, 5, 1, 9, 35);

SyncEntryReadContext entryContext(std::optional<CalendarCategory> live = std::nullopt) {
  SyncEntryReadContext context;
  context.nowMs = kEntryCreated.microsecondsSinceEpoch() / 1000;
  context.categoryById = [live](const QString& id) -> std::optional<CalendarCategory> {
    return live && live->id == id ? live : std::nullopt;
  };
  return context;
}

SyncQueueEntryPtr readBack(const SyncQueueEntry& entry, const SyncEntryReadContext& context = entryContext()) {
  QString error;
  SyncQueueEntryPtr back = SyncQueueEntry::fromDbMap(entry.toDbMap(), context, &error);
  EXPECT_TRUE(back) << error.toStdString();
  return back;
}

CalendarEvent entryEvent() {
  CalendarEventFields f;
  f.id = QStringLiteral("e1");
  f.title = QStringLiteral("晨会");
  f.categoryId = QStringLiteral("default_category_work");
  f.remoteId = QStringLiteral("41");
  f.start = DateTime::local(2026, 5, 2, 9);
  f.end = DateTime::local(2026, 5, 2, 10);
  return CalendarEvent(f);
}

TodoItem entryTodo() {
  TodoItemFields f;
  f.id = QStringLiteral("t1");
  f.title = QStringLiteral("买菜");
  f.categoryId = QStringLiteral("default_category_todo");
  return TodoItem(f);
}

// One entry of each kind with a snapshot, as the add-tasks make them.
QList<SyncQueueEntryPtr> oneOfEachKind(SyncOperationType op) {
  const SyncQueueEntry::RetryState retry{3, kEntryRetry, QStringLiteral("网络请求超时，将自动重试"), 408};
  QList<SyncQueueEntryPtr> all;
  all << std::make_shared<EventSyncEntry>("e1", op, kEntryCreated, QStringLiteral("41"), QStringLiteral("c1"),
                                          entryEvent(), retry);
  all << std::make_shared<TodoSyncEntry>("t1", op, kEntryCreated, std::nullopt, QStringLiteral("c2"), entryTodo(), retry);
  CalendarCategory category(QStringLiteral("cat1"), QStringLiteral("default_account"), QStringLiteral("工作"));
  category.remoteId = QStringLiteral("9");
  category.createdAt = DateTime::local(2026, 4, 1, 8);
  category.updatedAt = DateTime::local(2026, 4, 2, 8);
  all << std::make_shared<CategorySyncEntry>("cat1", op, kEntryCreated, QStringLiteral("9"), category,
                                             QStringList{"71", "72"}, retry);
  RecordItem record;
  record.id = 12;
  record.name = QStringLiteral("喝水");
  record.remoteId = QStringLiteral("5");
  all << std::make_shared<RecordSyncEntry>("12", op, kEntryCreated, QStringLiteral("5"), record, retry);
  NoteItem note(QStringLiteral("<p>hi</p>"), QStringLiteral("笔记"), kEntryCreated);
  note.id = 3;
  all << std::make_shared<NoteSyncEntry>("3", op, kEntryCreated, std::nullopt, note, retry);
  ArrangeItem plan;
  plan.id = 4;
  plan.syncId = 88;
  plan.name = QStringLiteral("早班");
  all << std::make_shared<ArrangeSyncEntry>("4", op, kEntryCreated, plan.remoteId(), plan, retry);
  TodoListItem list(TodoListItemFields{.accountId = "default", .id = "l1", .name = "家务"});
  all << std::make_shared<TodoListSyncEntry>("l1", op, kEntryCreated, std::nullopt, list, retry);
  TodoTag tag(TodoTagFields{.id = "g1", .name = "急"});
  all << std::make_shared<TodoTagSyncEntry>("g1", op, kEntryCreated, std::nullopt, tag, retry);
  RecordCategory tracker = RecordCategory::make(QStringLiteral("喝水"), 1000);
  tracker.remoteId = QStringLiteral("6");
  all << std::make_shared<RecordCategorySyncEntry>("喝水", op, kEntryCreated, QStringLiteral("6"),
                                                   op == SyncOperationType::remove ? std::nullopt
                                                                                   : std::optional<RecordCategory>(tracker),
                                                   QStringList{"81"}, retry);
  CourseEntity course;
  course.uuid = QStringLiteral("2b7c0d4e-1111-4222-8333-444455556666");
  course.name = QStringLiteral("高等数学");
  course.remoteId = QStringLiteral("77");
  all << std::make_shared<CourseSyncEntry>(course.uuid, op, kEntryCreated, QStringLiteral("77"), CourseSyncEntity(course),
                                           retry);
  NoteGroupEntry group;
  group.data = Json{{"entity_type", "group"}, {"uuid", "0f0e0d0c-0b0a-4908-8706-050403020100"}, {"name", "工作"}};
  group.dirtyFields = {QStringLiteral("name")};
  all << std::make_shared<NoteGroupSyncEntry>(group.stableKey(), op, kEntryCreated, std::nullopt, group, retry);
  return all;
}

// Every kind and operation comes back from its row as it went in: kind, id,
// operation, creation time to the microsecond, retry state, the ids; only the
// in-memory fields start afresh.
TEST(SyncQueueEntry, EveryKindRoundTripsThroughItsRow) {
  for (const SyncOperationType op : {SyncOperationType::create, SyncOperationType::update, SyncOperationType::remove}) {
    for (const SyncQueueEntryPtr& entry : oneOfEachKind(op)) {
      SCOPED_TRACE(QString(syncEntityTypeName(entry->entityType) + u' ' + syncOperationName(op)).toStdString());
      entry->isProcessing = true;
      entry->localRevision = 4;
      const Json row = entry->toDbMap();
      ASSERT_EQ(row.size(), 11u);
      const SyncQueueEntryPtr back = readBack(*entry);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->entityType, entry->entityType);
      EXPECT_EQ(back->entityId, entry->entityId);
      EXPECT_EQ(back->operationType, op);
      EXPECT_EQ(back->createdAt, kEntryCreated);
      EXPECT_EQ(back->retryCount, 3);
      EXPECT_EQ(back->nextRetryTime, kEntryRetry);
      EXPECT_EQ(back->errorMessage, QStringLiteral("网络请求超时，将自动重试"));
      EXPECT_EQ(back->errorCode, 408);
      EXPECT_FALSE(back->isProcessing);
      EXPECT_EQ(back->localRevision, 0);
      EXPECT_EQ(back->toDbMap(), row);
    }
  }
}

// The columns that differ by kind and operation.
TEST(SyncQueueEntry, RowColumnsByKind) {
  const QList<SyncQueueEntryPtr> deletes = oneOfEachKind(SyncOperationType::remove);
  // An event delete keeps no payload but still names the event's remote id and
  // calendar when the entry has none of its own.
  EventSyncEntry eventDelete("e1", SyncOperationType::remove, kEntryCreated, std::nullopt, std::nullopt, entryEvent());
  const Json eventRow = eventDelete.toDbMap();
  EXPECT_TRUE(eventRow["payload"].is_null());
  EXPECT_EQ(eventRow["remoteId"], "41");
  EXPECT_EQ(eventRow["categoryId"], "default_category_work");
  EXPECT_EQ(eventRow["createdAt"], "2026-05-01T09:30:15.250125");
  // A list delete keeps the list in its row, but its payload is none.
  const auto& listDelete = *deletes[6];
  EXPECT_FALSE(listDelete.payload());
  EXPECT_EQ(json::parse(listDelete.toDbMap()["payload"].get<std::string>())->value("id", ""), "l1");
  // A calendar row names its own id as the calendar.
  EXPECT_EQ(deletes[2]->toDbMap()["categoryId"], "cat1");
  // Other kinds name none.
  EXPECT_TRUE(deletes[3]->toDbMap()["categoryId"].is_null());
}

TEST(SyncQueueEntry, CategoryTombstones) {
  // Queued without a snapshot: the id and remote id of the entry.
  CategorySyncEntry bare("cat9", SyncOperationType::remove, kEntryCreated, std::nullopt, std::nullopt);
  const Json tomb = *bare.payload();
  EXPECT_EQ(json::dump(tomb),
            R"({"id":"cat9","name":"","accountId":"","remote_id":"","deleted_event_remote_ids":[]})");
  // Read back: a deletable calendar of id, name, account and remote id.
  CalendarCategory live(QStringLiteral("cat1"), QStringLiteral("default_account"), QStringLiteral("工作"));
  live.remoteId = QStringLiteral("9");
  CategorySyncEntry full("cat1", SyncOperationType::remove, kEntryCreated, QStringLiteral("9"), live, {"71"});
  const auto back = std::dynamic_pointer_cast<CategorySyncEntry>(readBack(full));
  ASSERT_TRUE(back && back->snapshot);
  EXPECT_EQ(back->snapshot->name, QStringLiteral("工作"));
  EXPECT_EQ(back->snapshot->remoteId.toString(), QStringLiteral("9"));
  EXPECT_TRUE(back->snapshot->isDeletable);
  EXPECT_EQ(back->deletedEventRemoteIds, QStringList{"71"});
  // A row without payload takes the live calendar of that id, or none.
  Json row = full.toDbMap();
  row["payload"] = nullptr;
  const auto withLive = std::dynamic_pointer_cast<CategorySyncEntry>(SyncQueueEntry::fromDbMap(row, entryContext(live)));
  ASSERT_TRUE(withLive && withLive->snapshot);
  EXPECT_EQ(withLive->snapshot->accountId, QStringLiteral("default_account"));
  const auto gone = std::dynamic_pointer_cast<CategorySyncEntry>(SyncQueueEntry::fromDbMap(row, entryContext()));
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->snapshot);
  // A deleted-id list that is no list makes the row unreadable.
  row["payload"] = R"({"id":"cat1","deleted_event_remote_ids":"71"})";
  EXPECT_FALSE(SyncQueueEntry::fromDbMap(row, entryContext()));
  // A tracker delete comes back with its name and remote id only.
  const auto tracker = std::dynamic_pointer_cast<RecordCategorySyncEntry>(readBack(*oneOfEachKind(SyncOperationType::remove)[8]));
  ASSERT_TRUE(tracker && tracker->snapshot);
  EXPECT_EQ(tracker->snapshot->name, QStringLiteral("喝水"));
  EXPECT_EQ(tracker->snapshot->remoteId, QStringLiteral("6"));
  EXPECT_EQ(tracker->deletedRecordRemoteIds, QStringList{"81"});
}

// Rows of older or damaged versions: each field falls back on its own.
TEST(SyncQueueEntry, TheReaderFallsBackFieldByField) {
  const Json good = EventSyncEntry("e1", SyncOperationType::update, kEntryCreated, std::nullopt, std::nullopt, entryEvent())
                        .toDbMap();
  struct Case {
    const char* name;
    const char* key;
    Json value;
    std::function<void(const SyncQueueEntry&)> check;
  };
  const QList<Case> cases{
      {"no kind reads as an event", "entityType", nullptr,
       [](const SyncQueueEntry& e) { EXPECT_TRUE(syncEntryAs<EventSyncEntry>(e) && syncEntryAs<EventSyncEntry>(e)->snapshot); }},
      {"an unknown operation is an update", "operationType", "move",
       [](const SyncQueueEntry& e) { EXPECT_EQ(e.operationType, SyncOperationType::update); }},
      {"a retry count as text", "retryCount", "7", [](const SyncQueueEntry& e) { EXPECT_EQ(e.retryCount, 7); }},
      {"a retry count of words", "retryCount", "abc", [](const SyncQueueEntry& e) { EXPECT_EQ(e.retryCount, 0); }},
      {"a real retry count", "retryCount", 2.5, [](const SyncQueueEntry& e) { EXPECT_EQ(e.retryCount, 0); }},
      {"no retry count", "retryCount", nullptr, [](const SyncQueueEntry& e) { EXPECT_EQ(e.retryCount, 0); }},
      {"a creation time that is no date", "createdAt", "yesterday",
       [](const SyncQueueEntry& e) { EXPECT_EQ(e.createdAt.microsecondsSinceEpoch(), 0); }},
      {"a retry time that is no date", "nextRetryTime", "soon",
       [](const SyncQueueEntry& e) { EXPECT_FALSE(e.nextRetryTime); }},
      {"a numeric remote id", "remoteId", 123, [](const SyncQueueEntry& e) { EXPECT_EQ(e.remoteId, QStringLiteral("123")); }},
      {"an error code as text", "errorCode", "405", [](const SyncQueueEntry& e) { EXPECT_EQ(e.errorCode, 405); }},
      {"an error code of words", "errorCode", "x", [](const SyncQueueEntry& e) { EXPECT_FALSE(e.errorCode); }},
      {"a payload that is no object", "payload", "[1]",
       [](const SyncQueueEntry& e) { EXPECT_FALSE(syncEntryAs<EventSyncEntry>(e)->snapshot); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json row = good;
    row[c.key] = c.value;
    const SyncQueueEntryPtr entry = SyncQueueEntry::fromDbMap(row, entryContext());
    ASSERT_TRUE(entry);
    c.check(*entry);
  }
  // Rows that cannot be read at all.
  for (const auto& [key, value] : QList<std::pair<const char*, Json>>{{"entityId", 5}, {"operationType", 1}, {"entityType", 3}}) {
    SCOPED_TRACE(key);
    Json row = good;
    row[key] = value;
    EXPECT_FALSE(SyncQueueEntry::fromDbMap(row, entryContext()));
  }
  Json group = oneOfEachKind(SyncOperationType::update).last()->toDbMap();
  group["payload"] = R"({"data":"not an object"})";
  EXPECT_FALSE(SyncQueueEntry::fromDbMap(group, entryContext()));
}

// A course row takes the remote id the queue learnt, not the payload's.
TEST(SyncQueueEntry, ACourseRowKeepsTheRowsRemoteId) {
  const SyncQueueEntryPtr course = oneOfEachKind(SyncOperationType::update)[9];
  Json row = course->toDbMap();
  row["remoteId"] = "91";
  const auto back = std::dynamic_pointer_cast<CourseSyncEntry>(SyncQueueEntry::fromDbMap(row, entryContext()));
  ASSERT_TRUE(back && back->snapshot);
  EXPECT_EQ(courseSync(*back->snapshot).remoteId, QStringLiteral("91"));
  EXPECT_EQ(std::get<CourseEntity>(*back->snapshot).name, QStringLiteral("高等数学"));
}

}  // namespace
