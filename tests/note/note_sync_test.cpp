// The note store's cloud side: debounced uploads, acknowledgements, pulled
// changes, the editor registry, logout helpers and the note-editor window mode.

#include "note/note_manager.h"

#include "note/note_test_support.h"

#include <QElapsedTimer>

namespace {

struct SyncStore : NoteStore {
  // Marks a note as uploaded under `remoteId`.
  void markSynced(qint64 id, const QString& remoteId) {
    std::optional<QString> done;
    manager().updateSyncStatus(id, 1, std::nullopt, remoteId, [&](const QString& e) { done = e; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    ASSERT_EQ(*done, QString());
  }
  QSet<QString> pull(const QList<NoteServerChange>& changes, QString* error = nullptr) {
    std::optional<QSet<QString>> applied;
    manager().applyServerChanges(changes, [&](QSet<QString> a, const QString& e) {
      if (error) *error = e;
      applied = std::move(a);
    });
    EXPECT_TRUE(waitUntil([&] { return applied.has_value(); }));
    return applied.value_or(QSet<QString>{});
  }
  NoteItem pulled(const QString& remoteId, const QString& title, bool withGroup = false, const QString& group = {}) {
    Json j{{"remote_id", remoteId.toStdString()}, {"title", title.toStdString()}, {"content", "<p>c</p>"}};
    if (withGroup) j["groupUuid"] = group.toStdString();
    return NoteItem::fromServerJson(j);
  }
};

TEST(NoteSync, EditsASecondApartQueueOneUpdateThreeSecondsAfterTheLast) {
  NoteStore s;
  auto clock = std::make_shared<RunningClock>(noteAt(2025, 3, 9, 9).microsecondsSinceEpoch());
  s.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = s.dir.path(), .clock = clock});
  s.engine->get<NoteStorePorts>().syncQueue = s.sync;
  installSyncQueueFollower(*s.engine);
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(NoteItem(QStringLiteral("<p>a</p>"), QStringLiteral("a"), DateTime::now(*clock)));
  s.sync->tasks.clear();
  n.content = QStringLiteral("<p>first</p>");
  ASSERT_EQ(s.update(n).second, QString());
  QTest::qWait(1000);
  n.content = QStringLiteral("<p>second</p>");
  ASSERT_EQ(s.update(n).second, QString());
  QElapsedTimer sinceLast;
  sinceLast.start();
  ASSERT_TRUE(waitUntil([&] { return !s.sync->tasks.isEmpty(); }, 10000));
  EXPECT_GE(sinceLast.elapsed(), 2800);
  ASSERT_EQ(s.sync->tasks.size(), 1);
  EXPECT_EQ(s.sync->tasks[0].operation, SyncOperationType::update);
  EXPECT_EQ(s.sync->tasks[0].note.content, "<p>second</p>");
  QTest::qWait(1500);
  EXPECT_EQ(s.sync->tasks.size(), 1);
  EXPECT_FALSE(s.manager().hasPendingCloudSave(n.id));
}

TEST(NoteSync, AcknowledgedWhileEditedAgainStaysPendingWithTheNewRemoteId) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a", "<p>a</p>"));
  n.content = QStringLiteral("<p>b</p>");
  ASSERT_EQ(s.update(n).second, QString());
  ASSERT_TRUE(s.manager().hasPendingCloudSave(n.id));
  std::optional<QString> error;
  std::optional<NoteItem> acked;
  s.manager().acknowledgeCloudSave(
      n.id, false, [](const NoteItem& held) { return held.content == "<p>a</p>"; }, QStringLiteral("r7"),
      std::nullopt, [] { return false; },
      [&](std::optional<NoteItem> stored, const QString& e) {
        acked = stored;
        error = e;
      });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  ASSERT_TRUE(acked);
  EXPECT_EQ(acked->syncStatus, 0);
  EXPECT_EQ(acked->remoteId, QStringLiteral("r7"));
  EXPECT_EQ(s.manager().getNoteByRemoteId("r7")->id, n.id);
  EXPECT_TRUE(s.manager().hasPendingCloudSave(n.id));
  // A matching acknowledgement settles the note and forgets the pending save.
  error.reset();
  s.manager().acknowledgeCloudSave(
      n.id, false, [](const NoteItem&) { return true; }, QStringLiteral("r7"), std::nullopt, [] { return false; },
      [&](std::optional<NoteItem> stored, const QString& e) {
        acked = stored;
        error = e;
      });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(acked->syncStatus, 1);
  EXPECT_FALSE(s.manager().hasPendingCloudSave(n.id));
}

TEST(NoteSync, AcknowledgementDroppedWhenTheQueueChanged) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem n = s.create(s.make("a", "<p>a</p>"));
  std::optional<QString> error;
  std::optional<NoteItem> acked = n;
  s.manager().acknowledgeCloudSave(
      n.id, false, [](const NoteItem&) { return true; }, "r1", std::nullopt, [] { return true; },
      [&](std::optional<NoteItem> stored, const QString& e) {
        acked = stored;
        error = e;
      });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_FALSE(acked);
  EXPECT_EQ(s.manager().getNoteById(n.id)->syncStatus, 0);
}

TEST(NoteSync, PullSkipsUnsentNotesOpenEditorsAndQueuedTasksAndKeepsTheLaterChange) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem pending = s.create(s.make("pending", "<p>x</p>"));
  s.markSynced(pending.id, "r-pending");
  NoteItem p = *s.manager().getNoteById(pending.id);
  p.title = QStringLiteral("local edit");
  ASSERT_EQ(s.update(p).second, QString());  // status 0 again
  const NoteItem failed = s.create(s.make("failed", "<p>x</p>"));
  std::optional<QString> done;
  s.manager().updateSyncStatus(failed.id, 2, QStringLiteral("超时"), QStringLiteral("r-failed"),
                               [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  const NoteItem edited = s.create(s.make("edited", "<p>x</p>"));
  s.markSynced(edited.id, "r-edited");
  int editor = 0;
  s.manager().setEditorDraftDirty(&editor, true, edited.id);
  const NoteItem queued = s.create(s.make("queued", "<p>x</p>"));
  s.markSynced(queued.id, "r-queued");
  s.sync->pendingRemoteIds.insert("r-queued");

  const QSet<QString> applied = s.pull({NoteServerChange::upsert(s.pulled("r-pending", "remote")),
                                        NoteServerChange::upsert(s.pulled("r-failed", "remote")),
                                        NoteServerChange::upsert(s.pulled("r-edited", "remote")),
                                        NoteServerChange::upsert(s.pulled("r-queued", "remote")),
                                        NoteServerChange::upsert(s.pulled("r-new", "older")),
                                        NoteServerChange::upsert(s.pulled("r-new", "newer"))});
  EXPECT_EQ(applied, QSet<QString>{"r-new"});
  EXPECT_EQ(s.manager().getNoteById(pending.id)->title, "local edit");
  EXPECT_EQ(s.manager().getNoteById(failed.id)->title, "failed");
  EXPECT_EQ(s.manager().getNoteById(edited.id)->title, "edited");
  EXPECT_EQ(s.manager().getNoteById(queued.id)->title, "queued");
  ASSERT_TRUE(s.manager().getNoteByRemoteId("r-new"));
  EXPECT_EQ(s.manager().getNoteByRemoteId("r-new")->title, "newer");
  EXPECT_EQ(s.manager().notes().size(), 5);
}

TEST(NoteSync, PullWithoutRemoteIdRejectsTheWholeBatch) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  QString error;
  s.pull({NoteServerChange::upsert(s.pulled("r1", "a")), NoteServerChange{QString(), std::nullopt}}, &error);
  EXPECT_EQ(error, QStringLiteral("Note remote id cannot be empty"));
  EXPECT_TRUE(s.manager().notes().isEmpty());
}

TEST(NoteSync, PulledGroupFieldRules) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem clean = s.make("clean", "<p>x</p>");
  clean.groupUuid = QStringLiteral("g-local");
  clean = s.create(clean);
  s.markSynced(clean.id, "r-clean");
  // Without the field the local group stays; with it the pulled group wins.
  s.pull({NoteServerChange::upsert(s.pulled("r-clean", "a"))});
  EXPECT_EQ(s.manager().getNoteById(clean.id)->groupUuid, "g-local");
  s.pull({NoteServerChange::upsert(s.pulled("r-clean", "b", true, "g-remote"))});
  EXPECT_EQ(s.manager().getNoteById(clean.id)->groupUuid, "g-remote");
  // A dirty local group is kept.
  NoteItem moved = *s.manager().getNoteById(clean.id);
  moved.groupUuid = QStringLiteral("g-mine");
  ASSERT_EQ(s.update(moved, {.groupChange = true, .touchTimestamp = false}).second, QString());
  s.pull({NoteServerChange::upsert(s.pulled("r-clean", "c", true, "g-theirs"))});
  EXPECT_EQ(s.manager().getNoteById(clean.id)->groupUuid, "g-mine");
  EXPECT_TRUE(s.manager().getNoteById(clean.id)->groupDirty);
}

TEST(NoteSync, PulledDeletionOfAGroupOnlyChangeCancelsItsTasksEvenWhileSent) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a", "<p>x</p>"));
  s.markSynced(n.id, "r1");
  NoteItem moved = *s.manager().getNoteById(n.id);
  moved.groupUuid = QStringLiteral("g");
  ASSERT_EQ(s.update(moved, {.groupChange = true, .touchTimestamp = false}).second, QString());
  s.sync->cancelled.clear();
  EXPECT_EQ(s.pull({NoteServerChange{"r1", std::nullopt}}), QSet<QString>{"r1"});
  EXPECT_EQ(s.sync->cancelled, (QList<std::pair<QString, bool>>{{QString::number(n.id), true}}));
  EXPECT_TRUE(s.manager().notes().isEmpty());
  EXPECT_FALSE(s.manager().hasPendingCloudSave(n.id));
}

TEST(NoteSync, UnsyncedNotesNeedTextOrARemoteId) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(s.make("empty", "<p></p>"));
  const NoteItem text = s.create(s.make("text", "<p>t</p>"));
  const NoteItem synced = s.create(s.make("synced", "<p>t</p>"));
  s.markSynced(synced.id, "r1");
  QStringList titles;
  for (const NotePtr& n : s.manager().getUnsyncedNotes()) titles << n->title;
  EXPECT_EQ(titles, QStringList{"text"});
  // A dirty group counts only while the server keeps groups.
  NoteItem moved = *s.manager().getNoteById(synced.id);
  moved.groupUuid = QStringLiteral("g");
  ASSERT_EQ(s.update(moved, {.groupChange = true, .touchTimestamp = false}).second, QString());
  EXPECT_EQ(s.manager().getUnsyncedNotes().size(), 1);
  s.manager().serverSupportsGroups = [] { return true; };
  EXPECT_EQ(s.manager().getUnsyncedNotes().size(), 2);
  Q_UNUSED(text);
}

TEST(NoteSync, LogoutSavesDirtyEditorsInOrderAndStopsAtAFailure) {
  SyncStore s;
  QStringList saved;
  int a = 0, b = 0, c = 0;
  s.manager().registerEditorSaver(&b, [&](NoteManager::Done done) {
    saved << "b";
    done({});
  });
  s.manager().registerEditorSaver(&a, [&](NoteManager::Done done) {
    saved << "a";
    done({});
  });
  s.manager().setEditorDraftDirty(&a, true, 1);
  s.manager().setEditorDraftDirty(&c, true, 3);  // no saver: passed over
  s.manager().setEditorDraftDirty(&b, true, 2);
  std::optional<QString> result;
  s.manager().saveEditorsBeforeLogout([&](const QString& e) { result = e; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, QString());
  EXPECT_EQ(saved, (QStringList{"a", "b"}));
  EXPECT_TRUE(s.manager().hasUnconfirmedCloudEdits());
  s.manager().registerEditorSaver(&a, [&](NoteManager::Done done) { done(QStringLiteral("磁盘已满")); });
  saved.clear();
  result.reset();
  s.manager().saveEditorsBeforeLogout([&](const QString& e) { result = e; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, QStringLiteral("磁盘已满"));
  EXPECT_TRUE(saved.isEmpty());
  s.manager().unregisterEditorSaver(&a);
  s.manager().setEditorDraftDirty(&b, false);
  s.manager().setEditorDraftDirty(&c, false);
  EXPECT_FALSE(s.manager().hasUnsavedEditorDrafts());
}

TEST(NoteSync, DeleteSyncedNotesKeepsLocalAndKeptNotesAndWaitsForTheLoad) {
  SyncStore s;
  std::optional<QString> early;
  s.manager().deleteSyncedNotes({}, [&](const QString& e) { early = e; });
  ASSERT_TRUE(waitUntil([&] { return early.has_value(); }));
  ASSERT_EQ(s.load(), QString());
  const NoteItem local = s.create(s.make("local", "<p>x</p>"));
  const NoteItem kept = s.create(s.make("kept", "<p>x</p>"));
  s.markSynced(kept.id, "r-kept");
  NoteItem gone = s.make("gone", "<p>x</p>");
  gone.tag = QStringLiteral("t");
  gone = s.create(gone);
  s.markSynced(gone.id, "r-gone");
  std::optional<QString> done;
  s.manager().deleteSyncedNotes({QString::number(kept.id)}, [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  EXPECT_EQ(*done, QString());
  EXPECT_EQ(s.titles(), (QStringList{"kept", "local"}));
  EXPECT_TRUE(s.manager().getAllTags().isEmpty());
  EXPECT_FALSE(s.manager().getNoteByRemoteId("r-gone"));
  Q_UNUSED(local);
}

TEST(NoteSync, NoteEditorWindowSendsOnlyTheChangedFields) {
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>(noteAt(2025, 3, 9, 9).microsecondsSinceEpoch());
  Engine window(Engine::Options{.kind = EngineKind::noteEditor, .dataDir = dir.path(), .clock = clock});
  auto& manager = window.get<NoteManager>();
  QList<std::pair<QString, Json>> calls;
  manager.remoteEditorCall = [&](const QString& command, const Json& args,
                                 std::function<void(std::optional<NoteItem>)> answer) {
    calls.append({command, args});
    if (command != "save") return answer(std::nullopt);
    NoteItem stored = *manager.getNoteById(5);
    stored.isStar = true;
    answer(stored);
  };
  bool loaded = false;
  manager.init([&](const QString&) { loaded = true; });
  EXPECT_FALSE(loaded);  // waits for the main window's note
  NoteItem note(QStringLiteral("<p>x</p>"), QStringLiteral("x"), DateTime::now(*clock));
  note.id = 5;
  manager.acceptRemoteEditorNote(note);
  EXPECT_TRUE(loaded);
  NoteItem starred = note;
  starred.isStar = true;
  std::optional<QString> error;
  manager.update(starred, {}, [&](std::optional<NoteItem>, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QString());
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].second, (Json{{"changes", Json{{"is_star", 1}}}, {"userContentEdit", false}}));
  EXPECT_TRUE(manager.getNoteById(5)->isStar);
  EXPECT_FALSE(QFile::exists(dir.filePath("notes.db")));
  // An unconfirmed save keeps the editor's draft.
  manager.remoteEditorCall = [](const QString&, const Json&, std::function<void(std::optional<NoteItem>)> answer) {
    answer(std::nullopt);
  };
  error.reset();
  manager.update(note, {}, [&](std::optional<NoteItem>, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QStringLiteral("主窗口未确认保存，请保留草稿后重试"));
}

}  // namespace

#include "note/note_draft_store.h"
#include "note/utils/quill_html_converter.h"

#include <QFile>

namespace {

TEST(NoteSync, RepairRemovesOnlyDraftsTheStoreAlreadyHolds) {
  SyncStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem saved = s.create(s.make("saved", "<p>已保存</p>"));
  const NoteItem unsaved = s.create(s.make("unsaved", "<p>旧</p>"));
  const NoteItem broken = s.create(s.make("broken", "<p>x</p>"));
  const auto draftOf = [&](const NoteItem& n) { return NoteDraftStore::forNote(s.dir.path(), 7, n.id, n.createdAt); };
  ASSERT_TRUE(draftOf(saved).write(QuillHtmlConverter::htmlToDelta(saved.content).toJson(), s.now()));
  ASSERT_TRUE(draftOf(unsaved).write(QuillHtmlConverter::htmlToDelta("<p>新</p>").toJson(), s.now()));
  {
    QFile f(draftOf(broken).path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"version\":2}");
  }
  // Another account's draft of the same note is not this account's business.
  ASSERT_TRUE(NoteDraftStore::forNote(s.dir.path(), 8, saved.id, saved.createdAt)
                  .write(QuillHtmlConverter::htmlToDelta(saved.content).toJson(), s.now()));
  s.manager().repairSavedRecoveryDrafts(7);
  EXPECT_FALSE(QFile::exists(draftOf(saved).path()));
  EXPECT_TRUE(QFile::exists(draftOf(unsaved).path()));
  EXPECT_TRUE(QFile::exists(draftOf(broken).path()));
  EXPECT_TRUE(QFile::exists(NoteDraftStore::forNote(s.dir.path(), 8, saved.id, saved.createdAt).path()));
}

}  // namespace
