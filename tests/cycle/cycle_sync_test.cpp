// The cycle sync pass against the loopback sync service: pull, push, the
// server's refusals and two devices of one user.

#include "cycle/cycle_sync_ports.h"
#include "cycle/cycle_test_support.h"
#include "settings/settings_manager.h"
#include "support/maker_services/sync.h"
#include "time/time_zone_database.h"

#include <QSet>
#include <QUrlQuery>

namespace {

const QString kSyncPeriod = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
const QString kPartial = QStringLiteral("其余周期记录已同步，部分项目暂未处理，下次同步重新检查");

// A device of user 7 (token "token-7") whose cycle manager talks to `server`.
struct SyncDevice {
  explicit SyncDevice(SyncServiceEmulator& server, bool withPorts = true) : server(server) {
    if (withPorts) connectPorts();
  }
  void connectPorts() { connectCloudSync(*w.engine, server.baseUrl()); }
  void signIn(qint64 id = 7) {
    w.signIn(id, QStringLiteral("token-%1").arg(id));
    w.load();
    settle();
  }
  CycleManager& manager() { return w.manager(); }
  // Waits for every pass asked for so far to end.
  void settle() {
    ASSERT_TRUE(waitUntil([&] { return !manager().syncing() && !manager().loading(); }, 20000));
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return !manager().syncing(); }, 20000));
  }
  void syncNow() {
    bool done = false;
    manager().sync([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    settle();
  }
  QString saveDay(const CycleDay& day) {
    return w.write([&](auto d) { manager().saveDay(day, d); });
  }
  const CycleRow* row(const QString& key) {
    for (const CycleRow& r : manager().activeRows())
      if (r.entityKey == key) return &(rowsCopy = {r}).first();
    return nullptr;
  }
  QString syncError() { return manager().syncError().value_or(QString()); }
  qint64 stagedCount() { return syncStoreCount(*w.engine, QStringLiteral("SELECT count(*) FROM cloud_pull_recovery")); }
  qint64 metaCount() { return syncStoreCount(*w.engine, QStringLiteral("SELECT count(*) FROM sync_meta")); }
  qint64 backfillMark() {
    return syncStoreCount(*w.engine,
                          QStringLiteral("SELECT coalesce(max(value), -1) FROM sync_meta WHERE key = 'cloud_pull_backfill_v1:7:13'"));
  }

  SyncServiceEmulator& server;
  CycleWorld w;
  QList<CycleRow> rowsCopy;
};

QMap<QString, QString> queryOf(const EmuRequest& r) {
  QMap<QString, QString> out;
  for (const auto& [k, v] : QUrlQuery(QUrl(QString::fromUtf8(r.target))).queryItems()) out.insert(k, v);
  return out;
}

Json itemsOf(const EmuRequest& r) { return json::parse(r.body).value_or(Json()).value("data", Json()); }

// An upload of a day as another device sends it.
Json otherDeviceDay(const QDate& date, int flow) {
  const CycleDay day{date, flow};
  return CycleRow{QStringLiteral("day:") + day.id(), day.toJson(), 0, true, false, 1}.toWire();
}

TEST(CycleSync, NothingSyncsWithoutTheTransport) {
  SyncServiceEmulator server;
  SyncDevice device(server, false);
  device.signIn();
  EXPECT_FALSE(device.manager().syncAvailable());
  ASSERT_EQ(device.saveDay(CycleDay{device.w.today(), 2}), "");
  device.syncNow();
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_TRUE(device.manager().hasPendingSync());
  EXPECT_FALSE(device.manager().syncError());
}

TEST(CycleSync, FirstPassPullsFromZeroAndEachRowGoesUpAlone) {
  SyncServiceEmulator server;
  SyncDevice device(server, false);
  // A cursor left from before: the first pass of the user still pulls everything.
  bool stored = false;
  CycleLocalOptions options;
  options.cursor = 5000;
  device.manager().repository().commit(QStringLiteral("7"), {}, options, [&](const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  device.connectPorts();
  device.signIn();
  const auto pulls = server.requestsTo("/1.0/sync/batch_pull");
  ASSERT_FALSE(pulls.isEmpty());
  EXPECT_EQ(queryOf(pulls.first()).value("cycle_last_server_time"), "0");
  EXPECT_EQ(device.backfillMark(), 1);

  ASSERT_EQ(device.w.write([&](auto d) {
    device.manager().savePeriod(CycleWorld::period(device.w.today().addDays(-10), 5, kSyncPeriod), d);
  }), "");
  ASSERT_EQ(device.saveDay(CycleDay{device.w.today().addDays(-9), 3}), "");
  device.syncNow();
  const auto pushes = server.requestsTo("/1.0/sync/push");
  ASSERT_EQ(pushes.size(), 2);
  QStringList keys;
  for (const auto& push : pushes) {
    EXPECT_EQ(queryOf(push).value("data_type"), "13");
    const Json items = itemsOf(push);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["client_id"], items[0]["user_data"]);
    EXPECT_TRUE(items[0]["is_delete"].is_number_integer());
    keys << json::toQ(items[0]["user_data"].get<std::string>());
  }
  EXPECT_TRUE(keys.contains("period:" + kSyncPeriod));
  EXPECT_FALSE(device.manager().hasPendingSync());
  EXPECT_GT(device.row("period:" + kSyncPeriod)->remoteId, 0);
  EXPECT_EQ(server.rows.value(7).size(), 2);
  // Later passes pull from the stored cursor.
  const auto laterPull = server.requestsTo("/1.0/sync/batch_pull").last();
  EXPECT_NE(queryOf(laterPull).value("cycle_last_server_time"), "0");
  EXPECT_FALSE(device.manager().syncError());
  EXPECT_EQ(device.stagedCount(), 0);
}

// A day edited again while its upload is in flight is acknowledged with the
// server's id but stays dirty, and the next round sends the new version to the
// same server row.
TEST(CycleSync, AnEditDuringTheUploadStaysDirty) {
  SyncServiceEmulator server;
  SyncDevice device(server);
  device.signIn();
  const QDate date = device.w.today().addDays(-2);
  bool edited = false;
  server.onRequest = [&](const EmuRequest& r) {
    if (!r.path.startsWith("/1.0/sync/push") || edited) return;
    edited = true;
    device.manager().saveDay(CycleDay{date, 4}, [](auto) {});
  };
  ASSERT_EQ(device.saveDay(CycleDay{date, 1}), "");
  device.syncNow();
  ASSERT_TRUE(edited);
  EXPECT_EQ(server.requestsTo("/1.0/sync/push").size(), 2);
  ASSERT_EQ(server.rows.value(7).size(), 1);
  EXPECT_EQ(server.payloadOf(7, "day:" + cycleDateKey(date))["flow"], 4);
  EXPECT_FALSE(device.manager().hasPendingSync());
  EXPECT_EQ(device.manager().dayFor(date)->flow, 4);
}

TEST(CycleSync, PullFirstAnswersAreAbsorbedTwice) {
  struct Case {
    int answers;
    QString error;
  };
  for (const Case& c : {Case{1, {}}, Case{2, {}}, Case{3, QStringLiteral("另一台设备有更新，请再次同步")}}) {
    SCOPED_TRACE(c.answers);
    SyncServiceEmulator server;
    SyncDevice device(server);
    device.signIn();
    server.faultCode = cycle_sync_codes::needPull;
    for (int i = 0; i < c.answers; ++i) server.pushFaults << SyncServiceEmulator::Fault::errorCode;
    const int pullsBefore = int(server.requestsTo("/1.0/sync/batch_pull").size());
    ASSERT_EQ(device.saveDay(CycleDay{device.w.today(), 2}), "");
    device.settle();
    EXPECT_EQ(device.syncError(), c.error);
    EXPECT_EQ(device.manager().hasPendingSync(), !c.error.isEmpty());
    // Each absorbed answer pulled again first.
    EXPECT_GE(int(server.requestsTo("/1.0/sync/batch_pull").size()) - pullsBefore, std::min(c.answers, 2) + 1);
  }
}

TEST(CycleSync, RefusedUploadsLeaveTheirRowAndTheOthersGoUp) {
  struct Case {
    int code;
    QString error;
    bool othersUploaded;
  };
  const QList<Case> cases{
      {cycle_sync_codes::invalidPostData, kPartial, true},
      {cycle_sync_codes::databaseError, kPartial, true},
      {422, kPartial, true},
      {-99, QStringLiteral("服务繁忙"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SyncServiceEmulator server;
    SyncDevice device(server, false);
    device.signIn();
    ASSERT_EQ(device.saveDay(CycleDay{device.w.today().addDays(-1), 1}), "");
    ASSERT_EQ(device.saveDay(CycleDay{device.w.today(), 2}), "");
    device.connectPorts();
    server.faultCode = c.code;
    server.pushFaults << SyncServiceEmulator::Fault::errorCode;
    device.syncNow();
    EXPECT_EQ(device.syncError(), c.error);
    EXPECT_EQ(server.rows.value(7).size(), c.othersUploaded ? 1 : 0);
    EXPECT_TRUE(device.manager().hasPendingSync());
  }
}

// The account's rows as cycle.db holds them, read by a connection of its own:
// entity key → (server id, dirty).
QMap<QString, std::pair<qint64, bool>> cycleSyncStoredRows(const QString& path) {
  QMap<QString, std::pair<qint64, bool>> out;
  auto file = SqliteDatabase::open(path);
  EXPECT_TRUE(file);
  if (!file) return out;
  EXPECT_TRUE(file->query(QStringLiteral("SELECT entity_key, remote_id, dirty FROM cycle_entities WHERE account = '7'"), {},
                          [&](const SqliteStatement& s) { out.insert(s.text(0), {s.int64(1), s.int64(2) != 0}); }));
  return out;
}

QString pushedKey(const EmuRequest& r) { return json::toQ(itemsOf(r)[0]["user_data"].get<std::string>()); }

// An upload's receipt is in the file before the pass goes on without it: the
// process ends while the next upload's answer is held, and the next process
// on the same files sends the acknowledged row neither again nor as a new
// one, while the unanswered rows still go up, once each.
TEST(CycleSync, AnAcknowledgedUploadIsNotSentAgainByTheNextProcess) {
  SyncServiceEmulator server;
  server.clientIdDedupe = false;  // a row sent twice would be two server rows
  const QString push = QStringLiteral("/1.0/sync/push");
  std::optional<QString> acknowledged;
  {
    SyncDevice device(server, false);
    device.signIn();
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(device.saveDay(CycleDay{device.w.today().addDays(-i), i}), "");
    device.connectPorts();
    server.pushFaults = {SyncServiceEmulator::Fault::none, SyncServiceEmulator::Fault::hold};
    device.manager().sync();
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto pushes = server.requestsTo(push);
          if (pushes.size() != 2) return false;
          const CycleRow* first = device.row(pushedKey(pushes.first()));
          return first && !first->dirty;
        },
        20000));
    acknowledged = pushedKey(server.requestsTo(push).first());
    const auto stored = cycleSyncStoredRows(device.w.path());
    ASSERT_EQ(stored.size(), 3);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      EXPECT_EQ(it.value().first, it.key() == *acknowledged ? server.rows.value(7).first().id : 0);
      EXPECT_EQ(it.value().second, it.key() != *acknowledged);
    }
    // The engine ends here with the second answer still held.
    device.w.open();
    device.connectPorts();
    device.signIn();
    device.syncNow();
    EXPECT_FALSE(device.manager().hasPendingSync());
    EXPECT_FALSE(device.manager().syncError()) << device.syncError().toStdString();
  }
  const auto pushes = server.requestsTo(push);
  QStringList later;
  for (qsizetype i = 2; i < pushes.size(); ++i) later << pushedKey(pushes.at(i));
  EXPECT_EQ(later.size(), 2);
  EXPECT_FALSE(later.contains(*acknowledged));
  QSet<QString> onServer;
  for (const auto& row : server.rows.value(7)) onServer.insert(row.userData);
  EXPECT_EQ(server.rows.value(7).size(), 3);
  EXPECT_EQ(onServer.size(), 3);
}

// More rows than may wait for their receipts at once: each goes up once, and
// the file ends with every receipt.
TEST(CycleSync, ManyRowsGoUpOnceEachAndEveryReceiptIsStored) {
  SyncServiceEmulator server;
  server.clientIdDedupe = false;
  SyncDevice device(server, false);
  device.signIn();
  constexpr int count = 40;
  for (int i = 1; i <= count; ++i) ASSERT_EQ(device.saveDay(CycleDay{device.w.today().addDays(-i), 1 + i % 4}), "");
  device.connectPorts();
  device.syncNow();
  EXPECT_FALSE(device.manager().syncError()) << device.syncError().toStdString();
  EXPECT_FALSE(device.manager().hasPendingSync());
  EXPECT_EQ(server.requestsTo("/1.0/sync/push").size(), count);
  QMap<QString, qint64> serverIds;
  for (const auto& row : server.rows.value(7)) serverIds.insert(row.userData, row.id);
  EXPECT_EQ(serverIds.size(), count);
  const auto stored = cycleSyncStoredRows(device.w.path());
  ASSERT_EQ(stored.size(), count);
  for (auto it = stored.cbegin(); it != stored.cend(); ++it)
    EXPECT_EQ(it.value(), std::pair(serverIds.value(it.key()), false)) << it.key().toStdString();
}

// A refusal that ends the pass while the row before's receipt is being stored
// still leaves that receipt stored when the pass has ended.
TEST(CycleSync, ARefusalAfterAnAcceptedUploadKeepsItsReceipt) {
  SyncServiceEmulator server;
  SyncDevice device(server, false);
  device.signIn();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(device.saveDay(CycleDay{device.w.today().addDays(-i), i}), "");
  device.connectPorts();
  server.faultCode = -99;
  server.pushFaults = {SyncServiceEmulator::Fault::none, SyncServiceEmulator::Fault::errorCode};
  device.syncNow();
  EXPECT_EQ(device.syncError(), QStringLiteral("服务繁忙"));
  const auto pushes = server.requestsTo("/1.0/sync/push");
  ASSERT_EQ(pushes.size(), 2);
  const CycleRow* first = device.row(pushedKey(pushes.first()));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->dirty);
  EXPECT_EQ(first->remoteId, server.rows.value(7).first().id);
  EXPECT_EQ(cycleSyncStoredRows(device.w.path()).value(pushedKey(pushes.first())),
            std::pair(server.rows.value(7).first().id, false));
  EXPECT_TRUE(device.manager().hasPendingSync());
}

// A receipt the cycle file refuses is staged instead: the pass ends partial
// with the row still pending, and the next pass applies the staged receipt,
// so the row goes up again to the same server row.
TEST(CycleSync, AReceiptTheFileRefusesIsStagedForTheNextPass) {
  SyncServiceEmulator server;
  server.clientIdDedupe = false;
  SyncDevice device(server);
  device.signIn();
  const auto alter = [&](const QString& sql) {
    auto file = SqliteDatabase::open(device.w.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->exec(sql));
  };
  alter(QStringLiteral("CREATE TRIGGER refuse_receipts BEFORE INSERT ON cycle_entities WHEN NEW.remote_id > 0 "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  const QDate date = device.w.today().addDays(-1);
  ASSERT_EQ(device.saveDay(CycleDay{date, 2}), "");
  device.settle();
  EXPECT_EQ(device.syncError(), kPartial);
  EXPECT_TRUE(device.manager().hasPendingSync());
  EXPECT_EQ(device.stagedCount(), 1);
  ASSERT_EQ(server.rows.value(7).size(), 1);
  const qint64 serverId = server.rows.value(7).first().id;

  alter(QStringLiteral("DROP TRIGGER refuse_receipts"));
  device.syncNow();
  EXPECT_FALSE(device.manager().syncError()) << device.syncError().toStdString();
  EXPECT_FALSE(device.manager().hasPendingSync());
  EXPECT_EQ(device.stagedCount(), 0);
  const auto pushes = server.requestsTo("/1.0/sync/push");
  ASSERT_EQ(pushes.size(), 2);
  EXPECT_EQ(itemsOf(pushes.last())[0]["id"], serverId);
  EXPECT_EQ(server.rows.value(7).size(), 1);
  EXPECT_EQ(device.row("day:" + cycleDateKey(date))->remoteId, serverId);
}

TEST(CycleSync, IncompleteReceiptsKeepTheRowDirty) {
  using F = SyncServiceEmulator::Fault;
  // A server id 0 or a missing one: the pass's own word for a receipt it cannot take.
  for (auto fault : {F::idZero, F::shortIds}) {
    const QString error = QStringLiteral("云端同步回执不完整，请重试");
    SCOPED_TRACE(int(fault));
    SyncServiceEmulator server;
    SyncDevice device(server);
    device.signIn();
    server.pushFaults << fault;
    ASSERT_EQ(device.saveDay(CycleDay{device.w.today(), 2}), "");
    device.settle();
    EXPECT_EQ(device.syncError(), error);
    EXPECT_TRUE(device.manager().hasPendingSync());
  }
}

TEST(CycleSync, FailedPullsKeepEverythingLocal) {
  using F = SyncServiceEmulator::Fault;
  const QString problem = QStringLiteral("云同步响应缺少或包含无效的 cycle_list / cycle_last_server_time，原游标已保留");
  const QList<std::pair<F, QString>> cases{
      {F::listNotList, problem},
      {F::cursorText, problem},
      {F::cursorNegative, problem},
      {F::listMissing, problem},
      {F::status500, QStringLiteral("HTTP 500")},
      {F::errorCode, QStringLiteral("服务繁忙")},
      {F::cutConnection, QStringLiteral("网络连接失败，请检查网络后自动重试")},
  };
  for (const auto& [fault, error] : cases) {
    SCOPED_TRACE(error.toStdString());
    SyncServiceEmulator server;
    SyncDevice device(server);
    device.signIn();
    const qint64 cursor = device.manager().storedOptions().cursor;
    server.pullFaults << fault;
    ASSERT_EQ(device.saveDay(CycleDay{device.w.today(), 2}), "");
    device.settle();
    EXPECT_EQ(device.syncError(), error);
    EXPECT_EQ(device.manager().storedOptions().cursor, cursor);
    EXPECT_TRUE(device.manager().hasPendingSync());
    EXPECT_EQ(device.manager().dayFor(device.w.today())->flow, 2);
  }
}

// A pulled row that fails its checks stays staged, its local key is not
// uploaded in that pass, and the next good pass applies it.
TEST(CycleSync, BadPulledRowsStayStaged) {
  using F = SyncServiceEmulator::Fault;
  const QList<std::pair<F, QString>> cases{
      {F::wrongUserData, QStringLiteral("云端周期资料身份不匹配")},
      {F::isDelete2, QStringLiteral("云端周期资料身份或状态无效")},
      {F::schemaVersion2, QStringLiteral("资料版本较新，请升级Oruvelia")},
  };
  for (const auto& [fault, error] : cases) {
    SCOPED_TRACE(error.toStdString());
    SyncServiceEmulator server;
    const QDate date(2025, 3, 1);
    server.upsert(7, otherDeviceDay(date, 3));
    server.pullFaults << fault;
    SyncDevice device(server);
    device.signIn();
    EXPECT_EQ(device.syncError(), kPartial + "：" + error);
    EXPECT_FALSE(device.manager().dayFor(date));
    EXPECT_EQ(device.stagedCount(), 1);
    // The same row delivered again, sound this time, takes the staged one's place.
    server.upsert(7, otherDeviceDay(date, 3));
    device.syncNow();
    EXPECT_FALSE(device.manager().syncError());
    ASSERT_TRUE(device.manager().dayFor(date));
    EXPECT_EQ(device.manager().dayFor(date)->flow, 3);
    EXPECT_EQ(device.stagedCount(), 0);
  }
}

TEST(CycleSync, PulledDeletionsAndLocalEdits) {
  SyncServiceEmulator server;
  SyncDevice device(server);
  device.signIn();
  const CyclePeriod period = CycleWorld::period(QDate(2025, 2, 1), 5, kSyncPeriod);
  ASSERT_EQ(device.w.write([&](auto d) { device.manager().savePeriod(period, d); }), "");
  const QDate date(2025, 2, 2);
  ASSERT_EQ(device.saveDay(CycleDay{date, 1}), "");
  device.settle();
  ASSERT_FALSE(device.manager().hasPendingSync());
  const qint64 dayId = device.row("day:2025-02-02")->remoteId;

  // Elsewhere: the period deleted and the day changed; here the day is edited
  // while the transport is away.
  Json deletion = CycleRow{"period:" + kSyncPeriod, cycleTombstonePayload(period.toJson()), 0, true, true, 1}.toWire();
  server.upsert(7, deletion);
  server.upsert(7, otherDeviceDay(date, 4));
  device.w.engine->get<CycleSyncPorts>().transport.reset();
  ASSERT_EQ(device.saveDay(CycleDay{date, 2}), "");
  device.connectPorts();
  server.needPullGuard = false;
  server.onRequest = [&](const EmuRequest& r) {
    if (r.path.startsWith("/1.0/sync/push")) {
      EXPECT_EQ(itemsOf(r)[0]["id"], dayId);
    }
  };
  device.syncNow();
  EXPECT_TRUE(device.manager().periods().isEmpty());
  // The local edit won and went up under the server's id.
  EXPECT_EQ(device.manager().dayFor(date)->flow, 2);
  EXPECT_EQ(server.payloadOf(7, "day:2025-02-02")["flow"], 2);
  bool loaded = false;
  device.manager().repository().load("7", [&](CycleRepository::Loaded l, QString) {
    for (const CycleRow& r : l.rows)
      if (r.entityKey == "period:" + kSyncPeriod) {
        EXPECT_TRUE(r.deleted);
        EXPECT_FALSE(r.dirty);
        EXPECT_GT(r.remoteId, 0);
        EXPECT_EQ(r.data.size(), 3u);
      }
    loaded = true;
  });
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
}

TEST(CycleSync, ASignOutDuringThePullWritesNothing) {
  SyncServiceEmulator server;
  server.upsert(7, otherDeviceDay(QDate(2025, 3, 1), 3));
  SyncDevice device(server);
  server.onRequest = [&](const EmuRequest& r) {
    if (r.path.startsWith("/1.0/sync/batch_pull")) device.w.signOut();
  };
  device.signIn();
  device.settle();
  EXPECT_EQ(device.manager().currentAccount(), "guest");
  bool loaded = false;
  device.manager().repository().load("7", [&](CycleRepository::Loaded l, QString) {
    EXPECT_TRUE(l.rows.isEmpty());
    loaded = true;
  });
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  EXPECT_EQ(device.metaCount(), 0);
  EXPECT_EQ(device.stagedCount(), 0);
  EXPECT_FALSE(device.manager().syncError());
}

// Another device's upload lands between this device's pull and its push: with
// the server's pull-first guard the pass pulls again at once; without it the
// next pass still pulls the row, as the cursor stays the pull's.
TEST(CycleSync, AnotherDevicesChangeReachesThisOne) {
  for (const bool guard : {true, false}) {
    SCOPED_TRACE(guard);
    SyncServiceEmulator server;
    server.needPullGuard = guard;
    SyncDevice a(server);
    SyncDevice b(server);
    a.signIn();
    b.signIn();
    // B's own change reaches A.
    ASSERT_EQ(b.saveDay(CycleDay{QDate(2025, 3, 2), 2}), "");
    b.settle();
    a.syncNow();
    ASSERT_TRUE(a.manager().dayFor(QDate(2025, 3, 2)));

    const QDate theirs(2025, 3, 5);
    bool uploaded = false;
    server.onRequest = [&](const EmuRequest& r) {
      if (uploaded || !r.path.startsWith("/1.0/sync/push")) return;
      uploaded = true;
      server.upsert(7, otherDeviceDay(theirs, 3));
    };
    ASSERT_EQ(a.saveDay(CycleDay{QDate(2025, 3, 6), 1}), "");
    a.settle();
    ASSERT_TRUE(uploaded);
    if (!guard) a.syncNow();
    ASSERT_TRUE(a.manager().dayFor(theirs));
    EXPECT_EQ(a.manager().dayFor(theirs)->flow, 3);
    EXPECT_FALSE(a.manager().hasPendingSync());
    EXPECT_FALSE(a.manager().syncError());
    b.syncNow();
    EXPECT_TRUE(b.manager().dayFor(QDate(2025, 3, 6)));
  }
}

TEST(CycleSync, ServerSentEventsOfCycleDataStartAPass) {
  SyncServiceEmulator server;
  SyncDevice device(server);
  device.signIn();
  const auto pulls = server.requestsTo("/1.0/sync/batch_pull").size();
  auto& events = device.w.engine->get<CycleSyncPorts>().events;
  Q_EMIT events.received(QStringLiteral("sync"), 2);
  device.settle();
  EXPECT_EQ(server.requestsTo("/1.0/sync/batch_pull").size(), pulls);
  Q_EMIT events.received(QStringLiteral("sync"), 13);
  ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/1.0/sync/batch_pull").size() == pulls + 1; }, 20000));
  device.settle();
}

TEST(CycleSync, ReminderSwitchWithoutARuleBecomesASyncedRule) {
  SyncServiceEmulator server;
  SyncDevice device(server, false);
  // Reminders switched on in the local options of an older version, no rule yet.
  bool stored = false;
  CycleLocalOptions options;
  options.reminders = true;
  options.reminderDays = 3;
  device.manager().repository().commit(QStringLiteral("7"), {}, options, [&](const QString&) { stored = true; });
  ASSERT_TRUE(waitUntil([&] { return stored; }));
  device.connectPorts();
  device.signIn();
  EXPECT_FALSE(device.manager().syncError()) << device.syncError().toStdString();
  const Json settings = server.payloadOf(7, "settings:default");
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings["reminder_rule_migration"], true);
  EXPECT_FALSE(settings["reminder_rule_id"].get<std::string>().empty());
  EXPECT_EQ(settings["reminder_days"], 3);
  EXPECT_EQ(settings["reminder_timezone"], json::toStd(TimeZoneDatabase::deviceZoneId()));
  EXPECT_TRUE(device.manager().settings().hasReminderRule());
  EXPECT_FALSE(device.manager().hasPendingSync());
}

}  // namespace
