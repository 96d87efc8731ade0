// The note store: loading, order, tags, writes and their cloud side effects.

#include "note/note_manager.h"

#include "note/note_database.h"
#include "note/note_test_support.h"
#include "settings/settings_manager.h"
#include "utils/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

TEST(NoteManager, TwoInitsLoadOnceAndAFailedLoadIsTriedAgain) {
  NoteStore s;
  // A file of a newer version keeps the store from opening it.
  const QString path = QDir(s.dir.path()).filePath("notes.db");
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db && db->setUserVersion(NoteDatabase::schemaVersion + 1));
  }
  EXPECT_EQ(s.load(), QStringLiteral("便签数据库尚未就绪"));
  EXPECT_FALSE(s.manager().isLoaded());
  ASSERT_TRUE(QFile::remove(path));
  int answers = 0;
  int changes = 0;
  QObject::connect(&s.manager(), &NoteManager::changed, [&] { ++changes; });
  s.manager().init([&](const QString& e) { answers += e.isEmpty(); });
  s.manager().init([&](const QString& e) { answers += e.isEmpty(); });
  ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(s.manager().isLoaded());
}

// A lock fails closed: a stored flag that is neither 0 nor 1 reads as locked.
TEST(NoteManager, ALockFlagThatDoesNotReadIsALock) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  const qint64 open = s.create(s.make("open")).id;
  const qint64 garbled = s.create(s.make("garbled")).id;
  const qint64 two = s.create(s.make("two")).id;
  s.engine.reset();
  {
    auto db = SqliteDatabase::open(QDir(s.dir.path()).filePath("notes.db"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("UPDATE notes SET is_lock = ? WHERE id = ?", {QStringLiteral("\x01?"), garbled}));
    ASSERT_TRUE(db->execute("UPDATE notes SET is_lock = 2 WHERE id = ?", {two}));
  }
  s.open();
  ASSERT_EQ(s.load(), QString());
  ASSERT_TRUE(s.manager().getNoteById(open) && s.manager().getNoteById(garbled) && s.manager().getNoteById(two));
  EXPECT_FALSE(s.manager().getNoteById(open)->isLock);
  EXPECT_TRUE(s.manager().getNoteById(garbled)->isLock);
  EXPECT_TRUE(s.manager().getNoteById(two)->isLock);
}

TEST(NoteManager, SortModes) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  for (const char* title : {"beta", "Alpha", "alpha"}) {
    s.create(s.make(title));
    s.clock->advanceMillis(1000);
  }
  EXPECT_EQ(s.titles(), (QStringList{"alpha", "Alpha", "beta"}));  // newest update first
  auto& settings = s.engine->get<SettingsManager>();
  settings.set(Setting::noteSortMode, QStringLiteral("title"));
  s.manager().applySort();
  EXPECT_EQ(s.titles(), (QStringList{"Alpha", "alpha", "beta"}));  // code-unit order: capitals first
  settings.set(Setting::noteSortMode, QStringLiteral("whatever"));
  s.manager().applySort();
  EXPECT_EQ(s.titles(), (QStringList{"alpha", "Alpha", "beta"}));
}

TEST(NoteManager, CreateQueuesASyncTaskOnlyForNotesWithText) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem empty = s.create(s.make("空", "<p> </p>"));
  EXPECT_GT(empty.id, 0);
  EXPECT_TRUE(s.sync->tasks.isEmpty());
  const NoteItem full = s.create(s.make("满", "<p>内容</p>"));
  ASSERT_EQ(s.sync->tasks.size(), 1);
  EXPECT_EQ(s.sync->tasks[0].note.id, full.id);
  EXPECT_EQ(s.sync->tasks[0].operation, SyncOperationType::create);
  EXPECT_EQ(s.eventPorts.usage->events, (QStringList{"create_note", "create_note"}));
}

TEST(NoteManager, UpdateOfADeletedRowFailsAndLeavesTheList) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a", "<p>a</p>"));
  {
    auto raw = SqliteDatabase::open(QDir(s.dir.path()).filePath("notes.db"));
    ASSERT_TRUE(raw->execute("DELETE FROM notes WHERE id = ?", {n.id}));
  }
  n.title = QStringLiteral("changed");
  const auto [stored, error] = s.update(n);
  EXPECT_FALSE(stored);
  EXPECT_EQ(error, QStringLiteral("便签未能保存到本机，记录可能已被删除，请保留草稿后重试"));
  EXPECT_EQ(s.titles(), QStringList{"a"});
}

TEST(NoteManager, UpdateTouchesTheTimeAndMovesTheNoteToTheTop) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem first = s.create(s.make("first", "<p>1</p>"));
  s.clock->advanceMillis(1000);
  s.create(s.make("second", "<p>2</p>"));
  s.clock->advanceMillis(1000);
  first.content = QStringLiteral("<p>1b</p>");
  const auto [stored, error] = s.update(first);
  ASSERT_EQ(error, QString());
  EXPECT_EQ(stored->updatedAt.millisecondsSinceEpoch(), s.now().millisecondsSinceEpoch());
  EXPECT_EQ(stored->syncStatus, 0);
  EXPECT_EQ(s.titles(), (QStringList{"first", "second"}));
}

TEST(NoteManager, GroupOnlyUpdateChangesOnlyTheGroup) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a", "<p>a</p>"));
  // Marked in step with the cloud first.
  std::optional<QString> done;
  s.manager().updateSyncStatus(n.id, 1, std::nullopt, QStringLiteral("r1"), [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  NoteItem moved = n;
  moved.title = QStringLiteral("ignored");
  moved.groupUuid = QStringLiteral("g-1");
  const auto [stored, error] = s.update(moved, {.groupChange = true, .touchTimestamp = false});
  ASSERT_EQ(error, QString());
  EXPECT_EQ(stored->title, "a");
  EXPECT_EQ(stored->groupUuid, "g-1");
  EXPECT_TRUE(stored->groupDirty);
  EXPECT_EQ(stored->syncStatus, 1);
  EXPECT_EQ(stored->updatedAt.microsecondsSinceEpoch(), n.updatedAt.microsecondsSinceEpoch());
  // A note that is not listed: nothing happens.
  NoteItem stranger = s.make("x");
  stranger.id = 999;
  const auto [none, noError] = s.update(stranger, {.groupChange = true, .touchTimestamp = false});
  EXPECT_FALSE(none);
  EXPECT_EQ(noError, QString());
}

TEST(NoteManager, OrdinaryUpdateKeepsTheStoredGroupAndRemoteId) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a", "<p>a</p>"));
  NoteItem moved = n;
  moved.groupUuid = QStringLiteral("g-1");
  ASSERT_EQ(s.update(moved, {.groupChange = true, .touchTimestamp = false}).second, QString());
  std::optional<QString> done;
  s.manager().updateSyncStatus(n.id, 1, std::nullopt, QStringLiteral("r1"), [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  NoteItem edited = n;  // an old copy: no group, no remote id
  edited.title = QStringLiteral("b");
  const auto [stored, error] = s.update(edited);
  ASSERT_EQ(error, QString());
  EXPECT_EQ(stored->groupUuid, "g-1");
  EXPECT_TRUE(stored->groupDirty);
  EXPECT_EQ(stored->remoteId, QStringLiteral("r1"));
}

TEST(NoteManager, FieldUpdateAppliesToTheStoresCurrentCopy) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem n = s.create(s.make("a", "<p>a</p>"));
  // An editor's save and a star from a list holding the note before the save,
  // started together: the star must not undo the save.
  NoteItem saved = n;
  saved.content = QStringLiteral("<p>long text</p>");
  int answered = 0;
  s.manager().update(saved, {}, [&](std::optional<NoteItem>, const QString&) { ++answered; });
  NoteChanges star;
  star.isStar = true;
  s.manager().updateFields(n.id, star, {}, [&](std::optional<NoteItem>, const QString&) { ++answered; });
  ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
  const NotePtr held = s.manager().getNoteById(n.id);
  EXPECT_TRUE(held->isStar);
  EXPECT_EQ(held->content, "<p>long text</p>");
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_TRUE(s.manager().getNoteById(n.id)->isStar);
  EXPECT_EQ(s.manager().getNoteById(n.id)->content, "<p>long text</p>");
  // A field update of a vanished note fails with the save error.
  std::optional<QString> error;
  s.manager().updateFields(4242, star, {}, [&](std::optional<NoteItem>, const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, QStringLiteral("便签未能保存到本机，记录可能已被删除，请保留草稿后重试"));
}

TEST(NoteManager, TagCountsFollowChanges) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem a = s.make("a");
  a.tag = QStringLiteral("工作");
  a = s.create(a);
  NoteItem b = s.make("b");
  b.tag = QStringLiteral("家");
  b = s.create(b);
  NoteItem c = s.make("c");
  c.tag = QStringLiteral("家");
  s.create(c);
  using Tags = QList<std::pair<QString, int>>;
  EXPECT_EQ(s.manager().getAllTags(), (Tags{{"家", 2}, {"工作", 1}}));
  a.tag = QStringLiteral("读书");
  ASSERT_EQ(s.update(a).second, QString());
  const Tags afterRename = s.manager().getAllTags();
  EXPECT_EQ(afterRename.size(), 2);
  EXPECT_TRUE(afterRename.contains(std::pair<QString, int>{"读书", 1}));
  EXPECT_FALSE(afterRename.contains(std::pair<QString, int>{"工作", 1}));
  ASSERT_EQ(s.remove(b.id), QString());
  EXPECT_EQ(s.manager().getNotesByTag("家").size(), 1);
}

TEST(NoteManager, DeleteQueuesACloudDeleteOnlyForUploadedNotes) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  const NoteItem local = s.create(s.make("local"));
  NoteItem uploaded = s.create(s.make("up"));
  std::optional<QString> done;
  s.manager().updateSyncStatus(uploaded.id, 1, std::nullopt, QStringLiteral("r1"), [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  s.sync->tasks.clear();
  ASSERT_EQ(s.remove(local.id), QString());
  EXPECT_TRUE(s.sync->tasks.isEmpty());
  ASSERT_EQ(s.remove(uploaded.id), QString());
  ASSERT_EQ(s.sync->tasks.size(), 1);
  EXPECT_EQ(s.sync->tasks[0].operation, SyncOperationType::remove);
  EXPECT_EQ(s.sync->cancelled, (QList<std::pair<QString, bool>>{{QString::number(local.id), false},
                                                                {QString::number(uploaded.id), false}}));
  EXPECT_EQ(s.eventPorts.usage->actions, (QStringList{"action_note_delete", "action_note_delete"}));
  // Without syncing: no task, no report.
  const NoteItem quiet = s.create(s.make("quiet"));
  s.eventPorts.usage->actions.clear();
  ASSERT_EQ(s.remove(quiet.id, false), QString());
  EXPECT_TRUE(s.eventPorts.usage->actions.isEmpty());
  EXPECT_TRUE(s.titles().isEmpty());
}

TEST(NoteManager, SearchMatchesTitleTextAndTagWithoutRegardToCase) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(s.make("Plan", "<p>x</p>"));
  s.create(s.make("b", "<p>the PLANET</p>"));
  NoteItem tagged = s.make("c", "<p>y</p>");
  tagged.tag = QStringLiteral("plans");
  s.create(tagged);
  s.create(s.make("d", "<p>z</p>"));
  EXPECT_EQ(s.manager().searchNotes("plan").size(), 3);
  EXPECT_EQ(s.manager().searchNotes(QString()).size(), 4);
  EXPECT_EQ(s.manager().searchNotes(QString()), s.manager().notes());
}

TEST(NoteManager, UsageOfUserEditsIsNotReportedForTheDemoAccount) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.create(s.make("a"));
  s.eventPorts.usage->events.clear();
  ASSERT_EQ(s.update(n, {.userContentEdit = true}).second, QString());
  EXPECT_EQ(s.eventPorts.usage->events, QStringList{"update_note"});
  s.demo = true;
  ASSERT_EQ(s.update(n, {.userContentEdit = true}).second, QString());
  EXPECT_EQ(s.eventPorts.usage->events, QStringList{"update_note"});
}

TEST(NoteManager, ClearAllEmptiesTheStoreAndTheFile) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  NoteItem n = s.make("a");
  n.tag = QStringLiteral("t");
  s.create(n);
  std::optional<QString> done;
  s.manager().clearAll([&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  EXPECT_TRUE(s.manager().notes().isEmpty());
  EXPECT_TRUE(s.manager().getAllTags().isEmpty());
  EXPECT_TRUE(s.manager().isLoaded());
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_TRUE(s.manager().notes().isEmpty());
}

TEST(NoteManager, UnreadableRowDoesNotHideTheOthers) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(s.make("good"));
  const NoteItem bad = s.create(s.make("bad"));
  {
    auto raw = SqliteDatabase::open(QDir(s.dir.path()).filePath("notes.db"));
    ASSERT_TRUE(raw->execute("UPDATE notes SET year = 'soon' WHERE id = ?", {bad.id}));
  }
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_EQ(s.titles(), QStringList{"good"});
}

// Random writes, then a reload: the list, the tag counts and the remote-id
// index are what they were in memory.
TEST(NoteManager, StateAfterRandomWritesEqualsStateAfterReload) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  QRandomGenerator random(20250309);
  const QStringList tags = {"", "甲", "乙", "丙"};
  for (int step = 0; step < 120; ++step) {
    s.clock->advanceMillis(1 + random.bounded(5000));
    const auto notes = s.manager().notes();
    const int action = notes.isEmpty() ? 0 : random.bounded(5);
    if (action == 0) {
      NoteItem n = s.make(QStringLiteral("n%1").arg(step), QStringLiteral("<p>%1</p>").arg(step));
      n.tag = tags[random.bounded(tags.size())];
      s.create(n);
    } else {
      const NotePtr target = notes[random.bounded(notes.size())];
      if (action == 1) {
        ASSERT_EQ(s.remove(target->id, random.bounded(2) == 0), QString());
      } else if (action == 2) {
        std::optional<QString> done;
        s.manager().updateSyncStatus(target->id, 1, std::nullopt, QStringLiteral("r%1").arg(step),
                                     [&](const QString& e) { done = e; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
      } else {
        NoteChanges c;
        c.tag = tags[random.bounded(tags.size())];
        c.isStar = random.bounded(2) == 0;
        c.title = QStringLiteral("t%1").arg(step);
        std::optional<QString> done;
        s.manager().updateFields(target->id, c, {}, [&](std::optional<NoteItem>, const QString& e) { done = e; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        ASSERT_EQ(*done, QString());
      }
    }
  }
  const auto snapshot = [&] {
    QStringList rows;
    for (const NotePtr& n : s.manager().notes()) rows << QString::fromStdString(n->toMap().dump());
    auto tagCounts = s.manager().getAllTags();
    std::sort(tagCounts.begin(), tagCounts.end());
    QStringList remote;
    for (const NotePtr& n : s.manager().notes())
      if (n->remoteId && !n->remoteId->isEmpty())
        remote << *n->remoteId + "=" + QString::number(s.manager().getNoteByRemoteId(*n->remoteId)->id);
    std::sort(remote.begin(), remote.end());
    return std::make_tuple(rows, tagCounts, remote);
  };
  const auto before = snapshot();
  ASSERT_FALSE(std::get<0>(before).isEmpty());
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
