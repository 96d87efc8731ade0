// Two devices signed in to one account push to one sync service over TLS,
// each with its own data folder and device id. A reply that comes back after
// its push was overtaken (the session paused, the note edited meanwhile)
// leaves no second server row, and never marks the newer local state as sent.

#include "platform/store_changes.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "engine/preferences_store.h"
#include "record/record_manager.h"
#include "support/app_sync_processors.h"
#include "support/event_loop.h"
#include "support/maker_services/sync.h"
#include "sync/sync_service_world.h"
#include "sync/sync_offline_records.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"
#include "wiring/sync_install.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kTwoDevicesNoteType = 7;
constexpr int kTwoDevicesRecordType = 5;

// One device: a main engine over its own folder, signed in as user 7.
struct PushingDevice {
  QTemporaryDir dir;
  QString deviceId;
  std::unique_ptr<Engine> engine;

  PushingDevice(SyncServiceEmulator& server, QString id)
      : deviceId(std::move(id)),
        engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()})) {
    bool written = false;
    engine->preferences().setString(QStringLiteral("deviceUniqueId"), deviceId, [&](bool) { written = true; });
    EXPECT_TRUE(waitUntil([&] { return written; }));
    engine->get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    signInForSync(*engine, 7);
    installAppSyncProcessors(*engine);
    installSyncRunner(*engine);
    int loaded = 0;
    const auto counted = [&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      ++loaded;
    };
    notes().init(counted);
    engine->get<NoteGroupManager>().init(counted);
    records().init(counted);
    EXPECT_TRUE(waitUntil([&] { return loaded == 3; }));
    bool ready = false;
    sync().init().then([&] { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
  }
  SyncQueueManager& sync() { return engine->get<SyncQueueManager>(); }
  SyncRunner& runner() { return engine->get<SyncRunner>(); }
  NoteManager& notes() { return engine->get<NoteManager>(); }
  RecordManager& records() { return engine->get<RecordManager>(); }

  NoteItem writeNote(const NoteItem& n, bool create) { return storeNote(notes(), n, create); }
  NoteItem note(qint64 id) {
    const NotePtr n = notes().getNoteById(id);
    return n ? *n : NoteItem();
  }
  QList<RecordItem> createRecords(const QString& name, int count) { return storeOfflineRecords(records(), name, count); }
  RecordItem record(qint64 id) {
    const RecordPtr r = records().getRecord(id);
    return r ? *r : RecordItem();
  }
  bool drained() {
    return waitUntil([&] { return sync().queueItems().isEmpty() && !sync().loopRunning(); }, 20000);
  }
};

NoteItem twoDevicesNote(const QString& title) {
  NoteItem n(QStringLiteral("<p>") + title + QStringLiteral("</p>"), title, DateTime::local(2026, 5, 1));
  return n;
}

// The server rows of user 7 of one type.
QList<SyncServiceEmulator::Row> twoDevicesRows(const SyncServiceEmulator& server, int type) {
  QList<SyncServiceEmulator::Row> out;
  for (const auto& r : server.rowsOf(7))
    if (r.dataType == type) out << r;
  return out;
}

// The rows one device pushed of one type, request by request.
QList<Json> twoDevicesPushed(const SyncServiceEmulator& server, const QString& deviceId, int type) {
  QList<Json> out;
  for (const EmuRequest& r : server.requestsTo(QStringLiteral("/1.0/sync/push"))) {
    if (QString::fromUtf8(r.header("X-Device-Id")) != deviceId ||
        r.queryValue(QStringLiteral("data_type")).toInt() != type)
      continue;
    for (const Json& row : r.json().value_or(Json::object()).value("data", Json::array())) out << row;
  }
  return out;
}

TEST(SyncTwoDevices, RepliesOvertakenByThePausedSessionOrANewerEditMakeNoSecondServerRow) {
  SyncServiceEmulator server;
  server.needPullGuard = false;
  // Both devices number their notes and records from 1: the server must not
  // take one device's row for the other's.
  server.clientIdDedupe = false;
  PushingDevice a(server, QStringLiteral("device-a"));
  PushingDevice b(server, QStringLiteral("device-b"));

  // A's note goes up and its reply is held; meanwhile B uploads its own note
  // and records.
  const NoteItem first = a.writeNote(twoDevicesNote(QStringLiteral("周会纪要")), true);
  server.pushFaults = {SyncServiceEmulator::Fault::hold};
  a.sync().addNoteSyncTask(first, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 20000));
  const NoteItem other = b.writeNote(twoDevicesNote(QStringLiteral("早会")), true);
  b.sync().addNoteSyncTask(other, SyncOperationType::create);
  const QList<RecordItem> bRecords = b.createRecords(QStringLiteral("跑步"), 2);
  b.sync().addRecordSyncTasks(bRecords);
  ASSERT_TRUE(b.drained());

  // A's session is paused and the note edited before the reply arrives.
  a.runner().pauseCloudSyncForAuthInvalidation();
  NoteItem edited = a.note(first.id);
  edited.title = QStringLiteral("周会纪要（修订）");
  edited.content = QStringLiteral("<p>周会纪要（修订）</p>");
  edited = a.writeNote(edited, false);
  a.sync().addNoteSyncTask(edited, SyncOperationType::update);
  EXPECT_EQ(server.release(), 1);
  ASSERT_TRUE(a.drained());

  // A's records: the session is paused again while the batch's ids are stored.
  const QList<RecordItem> aRecords = a.createRecords(QStringLiteral("喝水"), 3);
  bool bumped = false;
  // The store's followers hear of each id stored (no view does).
  QObject::connect(&a.engine->get<StoreChanges>(), &StoreChanges::changed, &a.records(), [&](const StoreChange& c) {
    if (c.store != StoreKind::records || bumped || twoDevicesPushed(server, a.deviceId, kTwoDevicesRecordType).isEmpty())
      return;
    bumped = true;
    a.runner().pauseCloudSyncForAuthInvalidation();
  });
  a.sync().addRecordSyncTasks(aRecords);
  ASSERT_TRUE(a.drained());
  EXPECT_TRUE(bumped);

  // One server row per note and per record of either device.
  const QList<SyncServiceEmulator::Row> notes = twoDevicesRows(server, kTwoDevicesNoteType);
  ASSERT_EQ(notes.size(), 2);
  const NoteItem aNote = a.note(first.id);
  const QString aRemote = aNote.remoteId.value_or(QString());
  const QString bRemote = b.note(other.id).remoteId.value_or(QString());
  ASSERT_FALSE(aRemote.isEmpty());
  ASSERT_FALSE(bRemote.isEmpty());
  EXPECT_NE(aRemote, bRemote);
  for (const auto& row : notes) {
    const QString title = json::getString(json::parse(row.data).value_or(Json::object()), "title");
    if (QString::number(row.id) == aRemote) EXPECT_EQ(title, QStringLiteral("周会纪要（修订）")) << "the newer edit";
    else EXPECT_EQ(title, QStringLiteral("早会"));
  }
  // The held reply marked nothing: the note ends synced with its newer content.
  EXPECT_EQ(aNote.title, QStringLiteral("周会纪要（修订）"));
  EXPECT_EQ(aNote.syncStatus, 1);
  const QList<Json> aNotePushes = twoDevicesPushed(server, a.deviceId, kTwoDevicesNoteType);
  ASSERT_EQ(aNotePushes.size(), 2);
  EXPECT_EQ(aNotePushes[0].value("id", -1), 0);
  EXPECT_EQ(QString::number(aNotePushes[1].value("id", qint64(-1))), aRemote) << "an update of the held create";

  EXPECT_EQ(twoDevicesRows(server, kTwoDevicesRecordType).size(), 5);
  QSet<QString> remoteIds;
  for (const RecordItem& r : aRecords) remoteIds << a.record(r.id).remoteId;
  for (const RecordItem& r : bRecords) remoteIds << b.record(r.id).remoteId;
  remoteIds.remove(QString());
  EXPECT_EQ(remoteIds.size(), 5) << "every record holds a server row of its own";
}

}  // namespace
