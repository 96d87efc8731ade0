// Every write of a store reaches the sync queue through the store's own
// announcement, whatever road made it (a page, the automation socket, the
// calendar's item actions): records and the app's cloud calendars here.

#include "arrange/arrange_store_ports.h"
#include "note/note_store_ports.h"
#include "record/record_store_ports.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/sync_queue_world.h"
#include "todo/todo_store_ports.h"
#include "wiring/sync_install.h"
#include "wiring/sync_queue_install.h"

#include <sqlite3.h>

namespace {

// The engine's queue as the app wires it to the stores; nothing is sent, so
// the queue shows what each write queued.
struct AnnouncedWorld : SyncQueueWorld {
  AnnouncedWorld() {
    installCloudSync(*engine);
    installSyncQueueFollower(*engine);
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, nullptr);
    loadStores(accounts(), records());
    init();
  }
  // The queued operation of an item, or none.
  std::optional<SyncOperationType> queuedOperation(SyncEntityType type, const QString& id) {
    const SyncQueueEntryPtr e = entry(type, id);
    return e ? std::optional<SyncOperationType>(e->operationType) : std::nullopt;
  }
  RecordItem write(const std::function<void(RecordManager::RecordDone)>& call) {
    std::optional<RecordItem> stored;
    call([&](std::optional<RecordItem> r, const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      stored = r.value_or(RecordItem());
    });
    EXPECT_TRUE(waitUntil([&] { return stored.has_value(); }));
    return stored.value_or(RecordItem());
  }
  void settle() { drainEvents(50); }
};

RecordItem announcedRecord(const QString& name, int day) {
  RecordItem r;
  r.name = name;
  r.value = QStringLiteral("1");
  r.year = 2026, r.month = 5, r.day = day, r.hour = 9, r.minute = 0;
  return r;
}

// Each road of a record write queues the change as the store holds it.
TEST(SyncStoreAnnouncements, EveryRecordWriteIsQueued) {
  AnnouncedWorld w;
  auto& records = w.records();
  // A create (as the automation socket's create_record makes one).
  const RecordItem made = w.write([&](auto done) { records.create(announcedRecord(QStringLiteral("喝水"), 1), done); });
  const QString id = QString::number(made.id);
  w.settle();
  EXPECT_EQ(w.queuedOperation(SyncEntityType::record, id), SyncOperationType::create);

  // A move to another day (the calendar's item actions) of a record the cloud holds.
  const SyncQueueEntryPtr first = w.entry(SyncEntityType::record, id);
  ASSERT_TRUE(first);
  w.engine->get<EventWriteConflicts>().removeQueueItem(first);
  RecordItem moved = made;
  moved.remoteId = QStringLiteral("41");
  moved.day = 2;
  bool bound = false;
  // As the push books a reply: the upload matched what the store holds.
  records.acknowledgeServerId(made.id, QStringLiteral("41"), json::dump(records.getRecord(made.id)->toJson()), 0, {}, false,
                              [&](const QString&) { bound = true; });
  ASSERT_TRUE(waitUntil([&] { return bound; }));
  w.settle();
  EXPECT_FALSE(w.queuedOperation(SyncEntityType::record, id)) << "the sync's own booking queues nothing";
  moved = w.write([&](auto done) { records.update(moved, done); });
  w.settle();
  EXPECT_EQ(w.queuedOperation(SyncEntityType::record, id), SyncOperationType::update);
  const SyncQueueEntryPtr update = w.entry(SyncEntityType::record, id);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->remoteId, QStringLiteral("41"));

  // A delete (the item actions, delete_record).
  bool removed = false;
  records.remove(made.id, [&](const QString& e) {
    EXPECT_TRUE(e.isEmpty());
    removed = true;
  });
  ASSERT_TRUE(waitUntil([&] { return removed; }));
  w.settle();
  EXPECT_EQ(w.queuedOperation(SyncEntityType::record, id), SyncOperationType::remove);

  // A delete by name (delete_records_by_name) and a synced import.
  std::optional<QList<RecordItem>> imported;
  records.createAll({announcedRecord(QStringLiteral("跑步"), 3), announcedRecord(QStringLiteral("跑步"), 4)}, true,
                    [&](QList<RecordItem> stored, const QString&) { imported = std::move(stored); });
  ASSERT_TRUE(waitUntil([&] { return imported.has_value(); }));
  ASSERT_EQ(imported->size(), 2);
  w.settle();
  for (const RecordItem& r : *imported)
    EXPECT_EQ(w.queuedOperation(SyncEntityType::record, QString::number(r.id)), SyncOperationType::create);
  bool byName = false;
  records.removeByName(QStringLiteral("跑步"), [&](QMap<qint64, QString>, const QString&) { byName = true; });
  ASSERT_TRUE(waitUntil([&] { return byName; }));
  w.settle();
  for (const RecordItem& r : *imported)
    EXPECT_EQ(w.queuedOperation(SyncEntityType::record, QString::number(r.id)), SyncOperationType::remove);

  // An import the cloud is not to hear of queues nothing.
  const QList<RecordItem> quiet = storeOfflineRecords(records, QStringLiteral("阅读"), 2);
  w.settle();
  for (const RecordItem& r : quiet) EXPECT_FALSE(w.queuedOperation(SyncEntityType::record, QString::number(r.id)));
}

// A new calendar of the app's cloud and a rename or colour change of one go
// up; the sync's own bookings on a calendar queue nothing.
TEST(SyncStoreAnnouncements, NewAndEditedCloudCalendarsAreQueued) {
  AnnouncedWorld w;
  auto& accounts = w.accounts();
  CalendarCategory mine(QStringLiteral("c_study"), CalendarAccountManager::defaultAccountId, QStringLiteral("学习"));
  bool added = false;
  ASSERT_TRUE(accounts.addCategory(CalendarAccountManager::defaultAccountId, mine, [&](const QString&) { added = true; }));
  ASSERT_TRUE(waitUntil([&] { return added; }));
  w.settle();
  EXPECT_EQ(w.queuedOperation(SyncEntityType::category, QStringLiteral("c_study")), SyncOperationType::create);
  w.engine->get<EventWriteConflicts>().removeQueueItem(w.entry(SyncEntityType::category, QStringLiteral("c_study")));

  const auto update = [&](const std::function<void(CalendarCategory&)>& change) {
    CalendarCategory c = *accounts.getCategory(QStringLiteral("c_study"));
    change(c);
    bool written = false;
    ASSERT_TRUE(accounts.updateCategory(c, std::nullopt, [&](const QString&) { written = true; }));
    ASSERT_TRUE(waitUntil([&] { return written; }));
    w.settle();
  };
  // The server's id and state, as the sync books them.
  update([](CalendarCategory& c) {
    c.remoteId = QStringLiteral("88");
    c.syncStatus = SyncStatus::synced;
  });
  EXPECT_FALSE(w.queuedOperation(SyncEntityType::category, QStringLiteral("c_study")));
  update([](CalendarCategory& c) { c.name = QStringLiteral("学习计划"); });
  ASSERT_EQ(w.queuedOperation(SyncEntityType::category, QStringLiteral("c_study")), SyncOperationType::update);
  const auto* queued = syncEntryAs<CategorySyncEntry>(*w.entry(SyncEntityType::category, QStringLiteral("c_study")));
  ASSERT_TRUE(queued && queued->snapshot);
  EXPECT_EQ(queued->snapshot->name, QStringLiteral("学习计划"));
  EXPECT_EQ(queued->remoteId, QStringLiteral("88"));
  w.engine->get<EventWriteConflicts>().removeQueueItem(w.entry(SyncEntityType::category, QStringLiteral("c_study")));
  update([](CalendarCategory& c) { c.color = 0xFFE91E63u; });
  EXPECT_EQ(w.queuedOperation(SyncEntityType::category, QStringLiteral("c_study")), SyncOperationType::update);
}

// Every queue port answers once the queue file holds the change, the same for
// every kind: a save that fails reaches each caller with its reason, and
// after a save that succeeded the file holds every change answered.
TEST(SyncStoreAnnouncements, EveryKindIsAnsweredAfterTheQueueFileIsSaved) {
  AnnouncedWorld w;
  w.storedRows();  // the file exists
  TodoItemFields todoFields;
  todoFields.id = QStringLiteral("t1");
  todoFields.title = QStringLiteral("交材料");
  const TodoItem todo{std::move(todoFields)};
  TodoTagFields tagFields;
  tagFields.id = QStringLiteral("tag1");
  tagFields.name = QStringLiteral("标签");
  const TodoTag tag{tagFields};
  ArrangeItem plan;
  plan.id = 3;
  plan.name = QStringLiteral("早班");
  RecordItem record = announcedRecord(QStringLiteral("喝水"), 1);
  record.id = 11;
  RecordItem batched = announcedRecord(QStringLiteral("跑步"), 2);
  batched.id = 12;
  using Done = std::function<void(const QString&)>;
  const std::vector<std::pair<const char*, std::function<void(Done)>>> kinds = {
      {"note", [&](Done done) { w.engine->get<NoteStorePorts>().syncQueue->addNoteSyncTask(
                                     SyncQueueWorld::note(5, QStringLiteral("笔记")), SyncOperationType::create, done); }},
      {"record", [&](Done done) { w.engine->get<RecordStorePorts>().syncQueue->addRecordSyncTask(
                                       record, SyncOperationType::create, done); }},
      {"new records", [&](Done done) { w.engine->get<RecordStorePorts>().syncQueue->addRecordSyncTasks({batched}, done); }},
      {"shift plan", [&](Done done) { w.engine->get<ArrangeStorePorts>().syncQueue->addArrangeSyncTask(
                                           plan, SyncOperationType::create, done); }},
      {"to-do", [&](Done done) { w.engine->get<TodoStorePorts>().syncQueue->addTodoSyncTask(
                                      todo, SyncOperationType::create, done); }},
      {"tag", [&](Done done) { w.engine->get<TodoStorePorts>().syncQueue->addTodoTagSyncTask(
                                    tag, SyncOperationType::create, done); }},
  };
  const auto answers = [&] {
    std::vector<std::optional<QString>> out(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i].second([&out, i](const QString& e) { out[i] = e; });
    EXPECT_TRUE(waitUntil([&] { return std::all_of(out.begin(), out.end(), [](const auto& a) { return a.has_value(); }); },
                          20000));
    return out;
  };

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QDir(w.dir.path()).filePath("sync_queue.db").toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto refused = answers();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].first);
    EXPECT_TRUE(refused[i].value_or(QString()).startsWith(QStringLiteral("本地同步任务保存失败，请重试：")))
        << refused[i].value_or(QString()).toStdString();
  }

  const auto saved = answers();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].first);
    EXPECT_EQ(saved[i], QString());
  }
  QStringList stored;
  for (const Json& row : w.storedRows()) stored << json::getString(row, "entityId");
  for (const char* id : {"5", "11", "12", "3", "t1", "tag1"}) EXPECT_TRUE(stored.contains(QString::fromLatin1(id))) << id;
}

}  // namespace
