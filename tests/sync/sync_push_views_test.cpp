// A push changes only what no view shows of a to-do, a note or a record (its
// sync state and server id): the store's followers hear of it, marked not
// shown, and the stores' own signals to their views stay silent, so a drain
// of thousands repaints nothing. A change the views show is told as before.

#include "platform/store_changes.h"
#include "note/note_group_manager.h"
#include "sync/sync_offline_records.h"
#include "sync/sync_queue_world.h"

namespace {

TEST(SyncPushViews, AnAcknowledgedPushOfAToDoANoteOrARecordTellsNoView) {
  SyncQueueWorld w;
  installAppSyncProcessors(*w.engine);
  w.loadStores(w.engine->get<TodoAccountManager>(), w.engine->get<TodoTagManager>(), w.todos(), w.notes(),
               w.engine->get<NoteGroupManager>(), w.records());
  w.init();
  // The stores queue what they save, so a push can be answered before the
  // last save returns: the followers listen from the first save on, and the
  // saves' own changes are set apart from what comes after them.
  QMap<StoreKind, int> shown, unshown;
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, &w.records(), [&](const StoreChange& c) {
    ++(c.shown ? shown : unshown)[c.store];
  });
  int viewSignals = 0;
  QObject::connect(&w.notes(), &NoteManager::changed, &w.records(), [&] { ++viewSignals; });
  QObject::connect(&w.records(), &RecordManager::changed, &w.records(), [&] { ++viewSignals; });
  const TodoItem todo = w.addTodo(QStringLiteral("t1"), QStringLiteral("交材料"));
  const NoteItem note = storeNote(w.notes(), NoteItem(QStringLiteral("<p>便签</p>"), QStringLiteral("便签"),
                                                      DateTime::local(2026, 5, 1)), true);
  const QList<RecordItem> records = w.createRecords(1);
  ASSERT_EQ(records.size(), 1);
  // Each save is shown once, whether or not its push was answered meanwhile.
  const QMap<StoreKind, int> shownBySaves = shown;
  const int viewSignalsBySaves = viewSignals;
  for (const StoreKind kind : {StoreKind::todos, StoreKind::notes, StoreKind::records})
    EXPECT_EQ(shownBySaves.value(kind), 1) << int(kind);
  w.run(w.sync().addTodoSyncTask(todo, SyncOperationType::create));
  w.run(w.sync().addNoteSyncTask(note, SyncOperationType::create));
  w.run(w.sync().addRecordSyncTask(records[0], SyncOperationType::create));
  ASSERT_TRUE(w.drained());
  EXPECT_FALSE(QString(w.storedTodo(QStringLiteral("t1")).remoteId).isEmpty());
  EXPECT_FALSE(w.notes().getNoteById(note.id)->remoteId.value_or(QString()).isEmpty());
  EXPECT_FALSE(w.storedRecord(records[0].id).remoteId.isEmpty());
  for (const StoreKind kind : {StoreKind::todos, StoreKind::notes, StoreKind::records}) {
    SCOPED_TRACE(int(kind));
    EXPECT_GE(unshown.value(kind), 1) << "the store's followers hear of the server id";
    EXPECT_EQ(shown.value(kind), shownBySaves.value(kind)) << "no view is told of it";
  }
  EXPECT_EQ(viewSignals, viewSignalsBySaves);

  // A change the views show is told to them as ever.
  TodoItem renamed = w.storedTodo(QStringLiteral("t1"));
  renamed.title = QStringLiteral("交材料（改）");
  bool saved = false;
  w.todos().updateTodo(renamed, TodoManager::UpdateOptions{.syncToServer = false}, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  EXPECT_EQ(shown.value(StoreKind::todos), shownBySaves.value(StoreKind::todos) + 1);
}

}  // namespace
