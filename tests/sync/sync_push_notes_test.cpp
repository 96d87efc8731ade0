// The push of notes and note groups from the real note stores over TLS to the
// emulator's sync service: what is sent, what the stores hold afterwards, and
// the changes that stay local while the server has not confirmed groups.

#include "sync/engine/queued_item_changes.h"
#include "sync/sync_queue_world.h"
#include "platform/device_identity.h"
#include "sync/sync_wire.h"

namespace {

using F = SyncServiceEmulator::Fault;
constexpr int kNotePushType = 7;
constexpr int kGroupPushType = 14;

// The world with the note pushes the note folder registers and loaded note stores.
struct NotePushWorld : SyncQueueWorld {
  NotePushWorld() {
    installAppSyncProcessors(*engine);
    loadStores(notes(), groups());
    init();
  }
};

// Creates and updates of one note: what goes up, and whether the note ends synced.
TEST(SyncPushNotes, TableOfNoteUploads) {
  struct Case {
    const char* name;
    bool groupsOnServer;
    bool bindingMissing;
    std::optional<QString> remoteBefore;  // a note that already has a server row
    bool synced;
    const char* error;
  };
  const Case cases[] = {
      {"binding confirmed", true, false, std::nullopt, true, ""},
      {"binding missing", true, true, std::nullopt, false, "便签归属确认未完整返回，请重试同步"},
      {"groups unconfirmed", false, false, std::nullopt, true, ""},
      {"remote id queued as create", true, false, QStringLiteral("5"), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotePushWorld w;
    w.groups().serverSupported = c.groupsOnServer;
    if (c.bindingMissing) w.server.pushFaults = {F::noBindings};
    NoteItem n = w.createNote(QStringLiteral("买菜"));
    if (c.remoteBefore) {
      // Its server row exists from an earlier upload.
      w.server.upsert(7, Json{{"id", 0}, {"client_id", std::to_string(n.id)}, {"data", "{}"}}, kNotePushType);
      w.server.rows[7].last().id = c.remoteBefore->toLongLong();
      bool marked = false;
      w.notes().updateSyncStatus(n.id, 0, std::nullopt, *c.remoteBefore, [&](const QString&) { marked = true; });
      ASSERT_TRUE(waitUntil([&] { return marked; }));
      n = w.storedNote(n.id);
    }
    w.sync().addNoteSyncTask(n, SyncOperationType::create);
    if (c.bindingMissing) {
      const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, QString::number(n.id));
      ASSERT_TRUE(waitUntil([&] { return e->retryCount == 1; }, 20000));
      EXPECT_EQ(e->errorMessage, QString::fromUtf8(c.error));
      EXPECT_EQ(e->operationType, SyncOperationType::update) << "the server id was adopted";
      EXPECT_EQ(e->remoteId, QStringLiteral("1"));
    } else {
      ASSERT_TRUE(w.drained());
    }
    const QList<Json> rows = w.pushedRows(kNotePushType);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id", -1), c.remoteBefore ? c.remoteBefore->toLongLong() : 0);
    // The note's number after the device's id: another device's note 1 is another row.
    EXPECT_EQ(rows[0].value("client_id", std::string()),
              deviceClientId(w.engine->get<DeviceIdentity>().knownDeviceUniqueId(), n.id).toStdString());
    const Json data = json::parse(rows[0].value("data", std::string())).value_or(Json());
    EXPECT_EQ(data.contains("groupUuid"), c.groupsOnServer);
    EXPECT_EQ(rows[0].contains("changed_fields"), false) << "the note's group is not dirty";
    const NoteItem after = w.storedNote(n.id);
    EXPECT_EQ(after.syncStatus == 1, c.synced);
    EXPECT_EQ(after.remoteId.value_or(QString()), c.remoteBefore.value_or(c.synced ? QStringLiteral("1") : QString()));
    qsizetype serverNotes = 0;
    for (const auto& r : w.server.rows.value(7)) serverNotes += r.dataType == kNotePushType ? 1 : 0;
    EXPECT_EQ(serverNotes, 1) << "an update, never a second server row";
  }
}

// A note deleted while its create is out: once the server row exists it is
// deleted there too, instead of staying behind on the server.
TEST(SyncPushNotes, ANoteDeletedWhileItsCreateIsOutIsDeletedOnTheServer) {
  NotePushWorld w;
  w.groups().serverSupported = true;
  const NoteItem n = w.createNote(QStringLiteral("草稿"));
  w.server.pushFaults = {F::hold};
  w.sync().addNoteSyncTask(n, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  bool deleted = false;
  w.notes().deleteNote(n.id, true, [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  // What the store's follower does for a removed note without a server id.
  cancelPendingNoteTask(w.sync(), QString::number(n.id), false);
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::note, QString::number(n.id));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->operationType, SyncOperationType::remove);
  EXPECT_EQ(w.server.release(), 1);
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kNotePushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("is_delete", -1), 0);
  EXPECT_EQ(rows[1].value("is_delete", -1), 1);
  EXPECT_EQ(rows[1].value("id", -1), 1);
  ASSERT_EQ(w.server.rows.value(7).size(), 1);
  EXPECT_EQ(w.server.rows.value(7).first().isDelete, 1);
  EXPECT_FALSE(w.notes().getNoteById(n.id));
}

// A group change stays local until the server confirms groups; once it does,
// the group goes up and the server's catalogue row comes back into the store
// through the staging table.
TEST(SyncPushNotes, GroupChangesWaitForTheServersConfirmation) {
  NotePushWorld w;
  std::optional<QString> uuid;
  w.groups().createGroup(QStringLiteral("工作"), 0xFF4CAF50, [&](const QString& u, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    uuid = u;
  });
  ASSERT_TRUE(waitUntil([&] { return uuid.has_value(); }));
  const QString key = QStringLiteral("group:") + *uuid;
  const std::optional<NoteGroupEntry> local = w.groups().entry(key);
  ASSERT_TRUE(local && local->isDirty());
  w.sync().addNoteGroupSyncTask(*local);
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::noteGroup, key);
  ASSERT_TRUE(e);
  ASSERT_TRUE(waitUntil([&] { return e->retryCount == 1; }, 20000));
  EXPECT_EQ(e->errorMessage, QStringLiteral("服务器暂未确认支持便签分组及颜色，整理结果已保留在本机"));
  EXPECT_TRUE(w.pushedRows(kGroupPushType).isEmpty());
  EXPECT_TRUE(w.groups().entry(key)->isDirty());

  w.groups().serverSupported = true;
  w.sync().retrySingleEntry(e);
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kGroupPushType);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("client_id", std::string()), key.toStdString());
  const std::optional<NoteGroupEntry> after = w.groups().entry(key);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->isDirty());
  EXPECT_EQ(after->remoteId, QString::number(w.server.rows.value(7).first().id));
  EXPECT_TRUE(w.groups().defaultColorSupported);
  // Nothing is left staged once the row applied.
  std::optional<QList<Json>> staged;
  w.store().stagePullRows(QStringLiteral("7"), kGroupPushType, {}, [&](QList<Json> r, QString) { staged = r; });
  ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
  EXPECT_TRUE(staged->isEmpty());
}

// Without the group protocol in the reply, support is switched off and the
// change stays local.
TEST(SyncPushNotes, AReplyWithoutTheGroupProtocolKeepsTheChangeLocal) {
  NotePushWorld w;
  w.server.noteGroupProtocol = false;
  w.groups().serverSupported = true;
  std::optional<QString> uuid;
  w.groups().createGroup(QStringLiteral("家"), 0xFF4CAF50, [&](const QString& u, const QString&) { uuid = u; });
  ASSERT_TRUE(waitUntil([&] { return uuid.has_value(); }));
  const QString key = QStringLiteral("group:") + *uuid;
  w.sync().addNoteGroupSyncTask(*w.groups().entry(key));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::noteGroup, key);
  ASSERT_TRUE(waitUntil([&] { return e->retryCount == 1; }, 20000));
  EXPECT_EQ(e->errorMessage, QStringLiteral("服务器暂未确认支持分组颜色，修改已保留在本机"));
  EXPECT_FALSE(w.groups().serverSupported);
  EXPECT_TRUE(w.groups().entry(key)->isDirty());
  EXPECT_EQ(w.pushedRows(kGroupPushType).size(), 1);
}

}  // namespace
