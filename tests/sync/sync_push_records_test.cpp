// The push of records (singly and in batches of new ones) and of record
// categories from the real record store over TLS to the emulator's sync
// service: the requests sent, the queue afterwards and what the store holds.

#include "platform/store_changes.h"
#include "sync/sync_queue_world.h"
#include "platform/device_identity.h"
#include "sync/sync_wire.h"

namespace {

using F = SyncServiceEmulator::Fault;
constexpr int kRecordPushType = 5;
constexpr int kRecordCategoryPushType = 11;

struct RecordPushWorld : SyncQueueWorld {
  RecordPushWorld() {
    installAppSyncProcessors(*engine);
    loadStores(records());
    init();
  }
  QList<qsizetype> requestSizes(int dataType) {
    QList<qsizetype> sizes;
    for (const QList<Json>& rows : pushRequests(dataType)) sizes << rows.size();
    return sizes;
  }
};

// A record goes up once; its later change updates the same server row.
TEST(SyncPushRecords, ACreatedRecordIsUpdatedUnderItsServerId) {
  RecordPushWorld w;
  RecordItem r = w.createRecords(1).value(0);
  w.sync().addRecordSyncTask(r, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  r = w.storedRecord(r.id);
  EXPECT_EQ(r.remoteId, QStringLiteral("1"));
  EXPECT_FALSE(r.needsCloudSync);
  r.value = QStringLiteral("2");
  w.sync().addRecordSyncTask(r, SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0][0].value("id", -1), 0);
  EXPECT_EQ(sent[1][0].value("id", -1), 1);
  const QString device = w.engine->get<DeviceIdentity>().knownDeviceUniqueId();
  ASSERT_FALSE(device.isEmpty());
  EXPECT_EQ(sent[1][0].value("client_id", std::string()), deviceClientId(device, r.id).toStdString());
  EXPECT_EQ(w.serverRowCount(kRecordPushType), 1);
}

// 120 records made offline: requests of 50, 50 and 20 rows in queue order,
// every record then holding its own server id.
TEST(SyncPushRecords, OfflineRecordsTravelFiftyToARequest) {
  RecordPushWorld w;
  const QList<RecordItem> made = w.createRecords(120);
  w.sync().addRecordSyncTasks(made);
  ASSERT_TRUE(w.drained());
  EXPECT_EQ(w.requestSizes(kRecordPushType), (QList<qsizetype>{50, 50, 20}));
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  const QString device = w.engine->get<DeviceIdentity>().knownDeviceUniqueId();
  for (qsizetype i = 0; i < made.size(); ++i) {
    const Json& row = sent[i / 50][i % 50];
    EXPECT_EQ(row.value("client_id", std::string()), deviceClientId(device, made[i].id).toStdString());
    EXPECT_EQ(row.value("id", -1), 0);
  }
  QSet<QString> remotes;
  for (const RecordItem& r : made) {
    const RecordItem after = w.storedRecord(r.id);
    EXPECT_FALSE(after.remoteId.isEmpty());
    EXPECT_FALSE(after.needsCloudSync);
    remotes.insert(after.remoteId);
  }
  EXPECT_EQ(remotes.size(), 120);
  EXPECT_EQ(w.serverRowCount(kRecordPushType), 120);
}

// A refused batch: which codes send its records on one by one at once, and
// which back off the whole batch.
TEST(SyncPushRecords, TableOfRefusedBatches) {
  struct Case {
    const char* name;
    F fault;
    int code;
    bool split;
    std::optional<int> errorCode;
  };
  const Case cases[] = {
      {"invalid post data", F::errorCode, -20, true, std::nullopt},
      {"ids do not match the rows", F::shortIds, 0, true, std::nullopt},
      {"server busy", F::errorCode, -27, false, -27},
      {"server error", F::status500, 0, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordPushWorld w;
    w.server.clientIdDedupe = false;
    w.server.faultCode = c.code;
    // The batch is refused; the first push after it is held so the queue can be read.
    w.server.pushFaults = {c.fault, F::hold};
    const QList<RecordItem> made = w.createRecords(3);
    w.sync().addRecordSyncTasks(made);
    if (c.split) {
      ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
      for (const RecordItem& r : made) {
        const SyncQueueEntryPtr e = w.entry(SyncEntityType::record, QString::number(r.id));
        ASSERT_TRUE(e);
        if (e->isProcessing) continue;
        EXPECT_EQ(e->errorCode, std::nullopt);
        EXPECT_EQ(e->retryCount, 1);
        EXPECT_TRUE(e->nextRetryTime && !e->nextRetryTime->isAfter(w.now())) << "due again at once";
      }
      w.server.release();
      ASSERT_TRUE(w.drained());
      EXPECT_EQ(w.requestSizes(kRecordPushType), (QList<qsizetype>{3, 1, 1, 1}));
    } else {
      ASSERT_TRUE(waitUntil([&] {
        const QList<SyncQueueEntryPtr> queued = w.sync().queueItems();
        return queued.size() == 3 && std::all_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntryPtr& e) {
                 return e->retryCount == 1;
               });
      }, 20000));
      for (const RecordItem& r : made) {
        const SyncQueueEntryPtr e = w.entry(SyncEntityType::record, QString::number(r.id));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCode, c.errorCode);
        EXPECT_EQ(e->retryCount, 1);
        EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(1));
      }
      EXPECT_EQ(w.server.heldCount(), 0) << "nothing went out while the batch backs off";
      w.server.pushFaults.clear();
      w.advance(1000);
      w.sync().requestWake();
      ASSERT_TRUE(w.drained());
      EXPECT_EQ(w.requestSizes(kRecordPushType), (QList<qsizetype>{3, 3})) << "still together";
    }
    for (const RecordItem& r : made) EXPECT_FALSE(w.storedRecord(r.id).remoteId.isEmpty());
  }
}

// A record edited while its batch is out keeps its place, now an update under
// the server's id, and its newer value follows alone; the server keeps one row.
TEST(SyncPushRecords, ARecordEditedDuringItsBatchGoesAgainAsAnUpdate) {
  RecordPushWorld w;
  w.server.clientIdDedupe = false;
  w.server.pushFaults = {F::hold};
  const QList<RecordItem> made = w.createRecords(2);
  w.sync().addRecordSyncTasks(made);
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  RecordItem edited = made[1];
  edited.value = QStringLiteral("99");
  bool updated = false;
  w.records().update(edited, [&](std::optional<RecordItem>, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    updated = true;
  });
  ASSERT_TRUE(waitUntil([&] { return updated; }));
  w.sync().addRecordSyncTask(w.storedRecord(edited.id), SyncOperationType::update);
  w.server.pushFaults = {F::hold};
  w.server.release();
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::record, QString::number(edited.id));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->operationType, SyncOperationType::update);
  EXPECT_EQ(e->retryCount, 0);
  EXPECT_TRUE(w.storedRecord(edited.id).needsCloudSync) << "the store copy stays pending while its newer value is out";
  EXPECT_FALSE(w.entry(SyncEntityType::record, QString::number(made[0].id))) << "the unchanged one is done";
  w.server.release();
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].size(), 1);
  EXPECT_EQ(QString::number(sent[1][0].value("id", qint64(-1))), w.storedRecord(edited.id).remoteId);
  EXPECT_NE(sent[1][0].value("data", std::string()).find("\"99\""), std::string::npos);
  EXPECT_FALSE(w.storedRecord(edited.id).needsCloudSync);
  EXPECT_EQ(w.serverRowCount(kRecordPushType), 2);
}

// A batch the server refuses until it is pulled: every record backs off, and
// one pull (which itself needs the record store) resolves it for the first.
TEST(SyncPushRecords, ABatchAskedToPullFirstPullsOnceOutsideTheStoresTurn) {
  RecordPushWorld w;
  int pulls = 0;
  w.runner().pullRun = [&](bool) -> QCoro::Task<SyncPullOutcome> {
    ++pulls;
    // The record pull runs in the store's cloud turn: the batch must have left it.
    net::Await<QString> applied([&](std::function<void(QString)> answer) {
      w.records().applyServerChanges({}, [answer](QSet<QString>, const QString& e) { answer(e); });
    });
    co_await applied;
    co_return SyncPullOutcome{true, {ServerDataType::record}, std::nullopt};
  };
  w.server.faultCode = -21;
  w.server.pushFaults = {F::errorCode};
  const QList<RecordItem> made = w.createRecords(3);
  w.sync().addRecordSyncTasks(made);
  ASSERT_TRUE(waitUntil([&] {
    const QList<SyncQueueEntryPtr> queued = w.sync().queueItems();
    // The first is decided again a second after the pull; the others back off.
    return pulls == 1 && queued.size() == 3 && std::all_of(queued.cbegin(), queued.cend(), [&](const SyncQueueEntryPtr& e) {
             return e->retryCount == 1 && e->nextRetryTime.has_value() &&
                    (e->entityId != QString::number(made[0].id) || !e->errorCode);
           });
  }, 20000));
  for (const RecordItem& r : made) {
    const SyncQueueEntryPtr e = w.entry(SyncEntityType::record, QString::number(r.id));
    ASSERT_TRUE(e);
    const bool first = r.id == made[0].id;
    EXPECT_EQ(e->errorCode, first ? std::nullopt : std::optional<int>(-21)) << "the pull resolved the first only";
    EXPECT_EQ(e->nextRetryTime, w.now().addSeconds(1));
  }
  EXPECT_EQ(w.requestSizes(kRecordPushType), (QList<qsizetype>{3}));
  EXPECT_EQ(pulls, 1);
}

// A sign-out while a batch's ids are being stored: no entry leaves the queue
// though the store refused the rest, each keeps the server's id, and the next
// pass updates those rows instead of making them again.
TEST(SyncPushRecords, AStaleBatchKeepsItsServerIdsAndMakesNoDuplicates) {
  RecordPushWorld w;
  w.server.clientIdDedupe = false;
  const QList<RecordItem> made = w.createRecords(3);
  bool bumped = false;
  // The store's followers hear of each id stored (no view does).
  QObject::connect(&w.engine->get<StoreChanges>(), &StoreChanges::changed, &w.records(), [&](const StoreChange& c) {
    if (c.store != StoreKind::records || bumped || w.pushRequests(kRecordPushType).isEmpty()) return;
    bumped = true;
    w.runner().pauseCloudSyncForAuthInvalidation();
  });
  w.sync().addRecordSyncTasks(made);
  ASSERT_TRUE(w.drained());
  EXPECT_TRUE(bumped);
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  ASSERT_EQ(sent.size(), 4);
  EXPECT_EQ(sent[0].size(), 3);
  for (int i = 1; i < 4; ++i) EXPECT_GT(sent[i][0].value("id", 0), 0) << "an update of the row the batch made";
  EXPECT_EQ(w.serverRowCount(kRecordPushType), 3);
  for (const RecordItem& r : made) EXPECT_FALSE(w.storedRecord(r.id).remoteId.isEmpty());
}

// Deleting a record that never reached the server sends nothing; deleting an
// uploaded one sends its id.
TEST(SyncPushRecords, DeletesSendOnlyRecordsTheServerHas) {
  RecordPushWorld w;
  const QList<RecordItem> made = w.createRecords(2);
  w.sync().addRecordSyncTask(made[0], SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  EXPECT_TRUE(w.pushRequests(kRecordPushType).isEmpty());
  w.sync().addRecordSyncTask(made[1], SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const QString remote = w.storedRecord(made[1].id).remoteId;
  ASSERT_FALSE(remote.isEmpty());
  w.sync().addRecordSyncTask(w.storedRecord(made[1].id), SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1][0].value("is_delete", 0), 1);
  EXPECT_EQ(QString::number(sent[1][0].value("id", qint64(0))), remote);
}

// A category deleted with 120 recorded records: 50, 50 and 20 record
// deletions, then the category; a failure in the second request keeps the 70
// not yet confirmed, and the retry goes on from there.
TEST(SyncPushRecords, ACategoryDeleteResumesAfterAFailure) {
  RecordPushWorld w;
  QStringList ids;
  for (int i = 1; i <= 120; ++i) ids << QString::number(1000 + i);
  w.server.pushFaults = {F::none, F::errorCode};
  w.sync().enqueueOrMerge(std::make_shared<RecordCategorySyncEntry>(QStringLiteral("喝水"), SyncOperationType::remove,
                                                                     w.now(), QStringLiteral("9"), std::nullopt, ids));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::recordCategory, QStringLiteral("喝水"));
  ASSERT_TRUE(waitUntil([&] { return e->retryCount == 1; }, 20000));
  const auto* category = syncEntryAs<RecordCategorySyncEntry>(*e);
  EXPECT_EQ(category->deletedRecordRemoteIds, ids.mid(50));
  w.advance(1000);
  w.sync().requestWake();
  ASSERT_TRUE(w.drained());
  EXPECT_EQ(w.requestSizes(kRecordPushType), (QList<qsizetype>{50, 50, 50, 20}));
  const QList<QList<Json>> sent = w.pushRequests(kRecordPushType);
  EXPECT_EQ(sent[3][19].value("client_id", std::string()), "喝水:1120");
  const QList<QList<Json>> categories = w.pushRequests(kRecordCategoryPushType);
  ASSERT_EQ(categories.size(), 1);
  EXPECT_EQ(categories[0][0].value("id", -1), 9);
  EXPECT_EQ(categories[0][0].value("is_delete", -1), 1);
  EXPECT_EQ(categories[0][0].value("data", std::string()), R"({"name":"喝水"})");
}

// A category confirmed with a server id keeps it in its entry and the store,
// and its next change is sent under it.
TEST(SyncPushRecords, ACategoryKeepsTheServerIdItWasGiven) {
  RecordPushWorld w;
  bool ensured = false;
  w.records().ensureCategoryMeta(QStringLiteral("跑步"), [&](const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    ensured = true;
  });
  ASSERT_TRUE(waitUntil([&] { return ensured; }));
  w.sync().addRecordCategorySyncTask(w.records().getCategoryMeta(QStringLiteral("跑步")), SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const RecordCategory stored = w.records().getCategoryMeta(QStringLiteral("跑步"));
  ASSERT_FALSE(stored.remoteId.isEmpty());
  EXPECT_FALSE(stored.isUnsynced());
  w.sync().addRecordCategorySyncTask(stored, SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  const QList<QList<Json>> sent = w.pushRequests(kRecordCategoryPushType);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0][0].value("id", -1), 0);
  EXPECT_EQ(QString::number(sent[1][0].value("id", qint64(-1))), stored.remoteId);
  EXPECT_EQ(sent[1][0].value("user_data", std::string()), "跑步");
  EXPECT_EQ(w.serverRowCount(kRecordCategoryPushType), 1);
}

}  // namespace
