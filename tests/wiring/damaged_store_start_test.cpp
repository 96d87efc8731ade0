// A start over a data folder where one store's file is damaged: the user is
// told, the file is kept aside, what still reads is served from a fresh file,
// and every other store starts as it was.

#include "accounts/calendar_account_manager.h"
#include "accounts/transfer/event_transfer_store.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "course/course_manager.h"
#include "cycle/cycle_manager.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "note/note_database.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/event_loop.h"
#include "support/sqlite_damage.h"
#include "sync/sync_queue_database.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "utils/sqlite_database.h"
#include "wiring/sync_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using Loaded = std::function<void(const QString& error)>;

struct StoreCase {
  const char* file;  // in the data folder
  const char* told;  // the alert's opening words
  std::function<void(Engine&, Loaded)> load;
  // False for a store that starts a damaged file afresh from its built-in
  // content instead of reading what still reads.
  bool keepsRows = true;
};

const std::vector<StoreCase>& stores() {
  static const std::vector<StoreCase> all = {
      {"notes.db", "笔记数据库已损坏", [](Engine& e, Loaded done) { e.get<NoteManager>().init(std::move(done)); }},
      {"note_groups.db", "笔记分组数据库已损坏",
       [](Engine& e, Loaded done) { e.get<NoteGroupManager>().init(std::move(done)); }},
      {"records.db", "追踪记录数据库已损坏",
       [](Engine& e, Loaded done) { e.get<RecordManager>().init(std::move(done)); }},
      {"record_categories.db", "追踪分类数据库已损坏",
       [](Engine& e, Loaded done) { e.get<RecordManager>().init(std::move(done)); }},
      {"courses.db", "课程表数据库已损坏", [](Engine& e, Loaded done) { e.get<CourseManager>().init(std::move(done)); }},
      {"arranges.db", "排班数据库已损坏", [](Engine& e, Loaded done) { e.get<ArrangeManager>().init(std::move(done)); }},
      {"cycle.db", "经期数据库已损坏",
       [](Engine& e, Loaded done) {
         auto& cycle = e.get<CycleManager>();
         cycle.init([&cycle, done] { done(cycle.loadError().value_or(QString())); });
       }},
      {"accounts.db", "日历账户数据库已损坏",
       [](Engine& e, Loaded done) { e.get<CalendarAccountManager>().init(std::move(done)); }},
      {"event_transfers.db", "日程移动记录已损坏",
       [](Engine& e, Loaded done) {
         e.get<EventTransferStore>().pending(QStringLiteral("local"),
                                             [done](const QList<Json>&, const QString& error) { done(error); });
       }},
      {"events.db", "日程数据库已损坏",
       [](Engine& e, Loaded done) { e.get<EventManager>().loadFromDatabase(false, std::move(done)); }},
      {"todos.db", "待办数据库已损坏", [](Engine& e, Loaded done) { e.get<TodoManager>().init(std::move(done)); }},
      {"todo_tag.db", "待办标签数据库已损坏",
       [](Engine& e, Loaded done) { e.get<TodoTagManager>().init(std::move(done)); }},
      {"todo_accounts.db", "待办账户数据库已损坏",
       [](Engine& e, Loaded done) { e.get<TodoAccountManager>().init(std::move(done)); }},
      {"sync_queue.db", "同步队列数据库已损坏",
       [](Engine& e, Loaded done) {
         e.get<SyncQueueDatabase>().loadEntries([done](const QList<Json>&, const QString& error) { done(error); });
       }},
      {"databases/tavuri/holiday.db", "节日数据库已损坏",
       [](Engine& e, Loaded done) { done(e.get<HolidayManager>().isReady() ? QString() : QStringLiteral("not ready")); },
       false},
  };
  return all;
}

struct Damage {
  const char* name;
  std::function<void(const QString& path)> apply;
};

void resizeTo(const QString& path, qint64 size) {
  QFile f(path);
  ASSERT_TRUE(f.resize(size));
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"CutShort", [](const QString& path) { resizeTo(path, QFileInfo(path).size() / 2); }},
      {"GarbageHeader",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(QByteArray(4096, 'G'));
       }},
      {"Empty", [](const QString& path) { resizeTo(path, 0); }},
      {"Folder",
       [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkdir(path));
         QFile inside(path + "/kept.txt");
         ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
       }},
      {"Unreadable", [](const QString& path) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0); }},
  };
  return all;
}

constexpr int kFillerRows = 200;

// A text of its row's own, so that a row is found in the file's bytes.
QString fillerText(int n) { return QStringLiteral("filler row %1; ").arg(n, 3, 10, QChar(u'0')).repeated(25); }

// A main engine over `dir` with every store loaded; each store's answer.
struct Start {
  // `install` runs before the stores load.
  explicit Start(const QString& dir, const std::function<void(Engine&)>& install = {})
      : engine(std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir})) {
    if (install) install(*engine);
    for (const StoreCase& s : stores()) {
      std::optional<QString> error;
      s.load(*engine, [&](const QString& e) { error = e; });
      EXPECT_TRUE(waitUntil([&] { return error.has_value(); }, 20000)) << s.file;
      errors << error.value_or(QStringLiteral("<no answer>"));
    }
  }
  std::unique_ptr<Engine> engine;
  QStringList errors;
};

// Rows of a table of our own beside the store's, enough for the file to span
// many pages; every file without its log, as a file copied off a machine.
void fill(const QString& path) {
  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db) << path.toStdString();
  {
    SqliteTransaction tx(*db);
    ASSERT_TRUE(db->exec("CREATE TABLE filler (n INTEGER, text TEXT)"));
    for (int i = 0; i < kFillerRows; ++i)
      ASSERT_TRUE(db->execute("INSERT INTO filler VALUES (?, ?)", {qint64(i), fillerText(i)}));
    ASSERT_TRUE(tx.commit());
  }
  ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

int fillerRows(const QString& path) {
  auto db = SqliteDatabase::open(path);
  int n = -1;
  if (db) (void)db->query("SELECT count(*) FROM filler", {}, [&](const SqliteStatement& s) { n = int(s.int64(0)); });
  return n;
}

// The copies kept aside of the store file `file`, as paths.
QStringList keptAside(const QString& dir, const QString& file) {
  const QFileInfo store(QDir(dir).filePath(file));
  QStringList paths;
  for (const QString& name : store.dir().entryList({store.fileName() + ".damaged-*"},
                                                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
    if (!name.endsWith("-wal") && !name.endsWith("-shm")) paths << store.dir().filePath(name);
  return paths;
}

class DamagedStoreStart : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(DamagedStoreStart, TellsKeepsTheFileAsideAndLeavesTheOtherStores) {
  const StoreCase& store = stores()[std::get<0>(GetParam())];
  const Damage& damage = damages()[std::get<1>(GetParam())];
  QTemporaryDir dir;
  {
    Start first(dir.path());
    ASSERT_EQ(first.errors.join(""), QString());
    ASSERT_TRUE(first.engine->get<DataAlerts>().raised().isEmpty());
  }
  for (const StoreCase& s : stores()) {
    const QString path = QDir(dir.path()).filePath(s.file);
    ASSERT_TRUE(QFileInfo(path).isFile()) << s.file;
    if (fillerRows(path) < 0) fill(path);  // two stores may share a loader, never a file
  }
  const QString path = QDir(dir.path()).filePath(store.file);
  damage.apply(path);

  Start second(dir.path());
  // Every store serves, the damaged one from its fresh file.
  EXPECT_EQ(second.errors.join(""), QString());
  const QStringList alerts = second.engine->get<DataAlerts>().raised();
  ASSERT_EQ(alerts.size(), 1) << alerts.join("\n").toStdString();
  EXPECT_TRUE(alerts[0].startsWith(QString::fromUtf8(store.told))) << alerts[0].toStdString();
  EXPECT_FALSE(alerts[0].contains(u'/' + QString::fromUtf8(store.file) + u':')) << "a raw path: " << alerts[0].toStdString();
  const QStringList copies = keptAside(dir.path(), store.file);
  ASSERT_EQ(copies.size(), 1) << copies.join(" ").toStdString();
  EXPECT_TRUE(alerts[0].contains(copies[0])) << alerts[0].toStdString();
  if (QString(damage.name) == "Folder") {
    EXPECT_TRUE(QFile::exists(copies[0] + "/kept.txt"));
  }

  second.engine.reset();  // every file closed
  EXPECT_TRUE(QFileInfo(path).isFile());
  if (QString(damage.name) == "CutShort" && store.keepsRows) {
    const int salvaged = fillerRows(path);
    EXPECT_GT(salvaged, 0);
    EXPECT_LT(salvaged, kFillerRows);
  }
  for (const StoreCase& s : stores()) {
    if (s.file == store.file) continue;
    EXPECT_TRUE(keptAside(dir.path(), s.file).isEmpty()) << s.file;
    EXPECT_EQ(fillerRows(QDir(dir.path()).filePath(s.file)), kFillerRows) << s.file;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStoreEveryDamage, DamagedStoreStart,
                         ::testing::Combine(::testing::Range<size_t>(0, stores().size()), ::testing::Range<size_t>(0, 5)),
                         [](const auto& info) {
                           QString file = QFileInfo(QString::fromUtf8(stores()[std::get<0>(info.param)].file)).fileName();
                           file.replace(u'.', u'_');
                           return file.toStdString() + "_" + damages()[std::get<1>(info.param)].name;
                         });

// Where a cut ends a file: the file's bytes and page size give the length it keeps.
struct Cut {
  const char* name;
  std::function<qint64(const QByteArray& bytes, qint64 pageSize)> length;
};

const std::vector<Cut>& cuts() {
  static const std::vector<Cut> all = {
      {"AtAPageEdge", [](const QByteArray& bytes, qint64 pageSize) { return bytes.size() / pageSize / 2 * pageSize; }},
      {"InsideAPage",
       [](const QByteArray& bytes, qint64 pageSize) { return bytes.size() * 3 / 4 / pageSize * pageSize + pageSize / 3; }},
      {"InsideARow",
       [](const QByteArray& bytes, qint64) {
         const qsizetype row = bytes.indexOf(fillerText(150).toUtf8());
         return row < 0 ? qint64(-1) : qint64(row) + 200;
       }},
  };
  return all;
}

// The filler rows `path` holds, each checked against what was written.
int exactFillerRows(const QString& path) {
  auto db = SqliteDatabase::open(path);
  if (!db) return -1;
  int rows = 0;
  const bool read = db->query("SELECT n, text FROM filler", {}, [&](const SqliteStatement& s) {
    EXPECT_EQ(s.text(1), fillerText(int(s.int64(0)))) << "row " << s.int64(0) << " came back altered";
    ++rows;
  });
  return read ? rows : -1;
}

class CutStoreStart : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

// A store's file cut short at any length opens again: the rows of its whole
// pages are kept as they were, nothing is made up, the user is told how many
// rows were read and where the file as it was is kept, and the next start
// neither tells again nor keeps another copy.
TEST_P(CutStoreStart, OpensKeepsWhatReadsAndTellsOnce) {
  const StoreCase& store = stores()[std::get<0>(GetParam())];
  const Cut& cut = cuts()[std::get<1>(GetParam())];
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(store.file);
  {
    Start first(dir.path());
    ASSERT_EQ(first.errors.join(""), QString());
  }
  fill(path);
  QByteArray bytes;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
  }
  const qint64 length = cut.length(bytes, headerPages(path).first);
  ASSERT_GT(length, 0);
  ASSERT_LT(length, bytes.size());
  ASSERT_TRUE(QFile(path).resize(length));

  {
    Start second(dir.path());
    EXPECT_EQ(second.errors.join(""), QString());
    const QStringList alerts = second.engine->get<DataAlerts>().raised();
    ASSERT_EQ(alerts.size(), 1) << alerts.join("\n").toStdString();
    EXPECT_TRUE(alerts[0].startsWith(QString::fromUtf8(store.told))) << alerts[0].toStdString();
    const QStringList copies = keptAside(dir.path(), store.file);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(alerts[0].contains(copies[0])) << alerts[0].toStdString();
    QFile copy(copies[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes.left(length)) << "the copy aside is the file as it was";
    if (store.keepsRows) {
      const QRegularExpressionMatch told = QRegularExpression(QStringLiteral("已读取其中 (\\d+) 条")).match(alerts[0]);
      ASSERT_TRUE(told.hasMatch()) << alerts[0].toStdString();
      second.engine.reset();
      const int kept = exactFillerRows(path);
      EXPECT_GT(kept, 0);
      EXPECT_LT(kept, kFillerRows);
      EXPECT_GE(told.captured(1).toInt(), kept) << alerts[0].toStdString();
    }
  }

  Start third(dir.path());
  EXPECT_EQ(third.errors.join(""), QString());
  EXPECT_EQ(third.engine->get<DataAlerts>().raised(), QStringList());
  EXPECT_EQ(keptAside(dir.path(), store.file).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryStoreSeveralLengths, CutStoreStart,
                         ::testing::Combine(::testing::Range<size_t>(0, stores().size()),
                                            ::testing::Range<size_t>(0, cuts().size())),
                         [](const auto& info) {
                           QString file = QFileInfo(QString::fromUtf8(stores()[std::get<0>(info.param)].file)).fileName();
                           file.replace(u'.', u'_');
                           return file.toStdString() + "_" + cuts()[std::get<1>(info.param)].name;
                         });

// Notes cut short inside a page of notes: the page's rows that the cut
// zeroed would come back without a title, which the notes table requires.
// The store opens with the notes of the whole pages, and new notes are made.
TEST(CutNotesStart, NotesOfWholePagesAreListedAndNewOnesAreStored) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(NoteDatabase::fileName);
  constexpr int kNotes = 80;
  {
    Start first(dir.path());
    ASSERT_EQ(first.errors.join(""), QString());
    QList<NoteItem> notes;
    for (int i = 0; i < kNotes; ++i)
      notes << NoteItem(QStringLiteral("note %1 body ").arg(i).repeated(20), QStringLiteral("note %1").arg(i),
                        DateTime::fromMicros(0));
    std::optional<QString> stored;
    first.engine->get<NoteManager>().createAll(notes, [&](const QList<NoteItem>&, QString error) { stored = error; });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 20000));
    ASSERT_EQ(*stored, QString());
  }
  const qint64 pageSize = headerPages(path).first;
  ASSERT_GT(pageSize, 0);
  // Inside the last pages, which hold the last notes' rows.
  ASSERT_TRUE(QFile(path).resize(QFileInfo(path).size() - pageSize - pageSize / 2));

  Start second(dir.path());
  ASSERT_EQ(second.errors.join(""), QString());
  ASSERT_EQ(second.engine->get<DataAlerts>().raised().size(), 1);
  const QList<NotePtr> listed = second.engine->get<NoteManager>().notes();
  EXPECT_GT(listed.size(), 0);
  EXPECT_LT(listed.size(), kNotes);
  for (const NotePtr& note : listed) {
    const QString number = note->title.mid(5);
    EXPECT_EQ(note->title, QStringLiteral("note ") + number);
    EXPECT_EQ(note->content, QStringLiteral("note %1 body ").arg(number).repeated(20));
  }
  std::optional<QString> created;
  second.engine->get<NoteManager>().create(NoteItem(QStringLiteral("after"), QStringLiteral("after"), DateTime::fromMicros(0)),
                                           [&](std::optional<NoteItem>, QString error) { created = error; });
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }, 20000));
  EXPECT_EQ(*created, QString());
}

class CheckpointStoppedStart : public ::testing::TestWithParam<size_t> {};

// A process killed while it copied a store's log into the file leaves the
// file shorter than its header says and the rest in the log. SQLite reads it
// whole: the store starts with every row, tells nothing and keeps no copy.
TEST_P(CheckpointStoppedStart, IsNoDamage) {
  const StoreCase& store = stores()[GetParam()];
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(store.file);
  {
    Start first(dir.path());
    ASSERT_EQ(first.errors.join(""), QString());
  }
  ASSERT_TRUE(stopCheckpointAfter(path, 1, [](SqliteDatabase& db) {
    QString ignored;
    return SqliteWorker::inTransaction(db, [&] {
      if (!db.exec("CREATE TABLE filler (n INTEGER, text TEXT)")) return false;
      for (int i = 0; i < kFillerRows; ++i)
        if (!db.execute("INSERT INTO filler VALUES (?, ?)", {qint64(i), fillerText(i)})) return false;
      return true;
    });
  }));
  const auto [pageSize, pages] = headerPages(path);
  ASSERT_GT(pageSize * pages, QFileInfo(path).size()) << "the file must be shorter than its header says";

  Start second(dir.path());
  EXPECT_EQ(second.errors.join(""), QString());
  EXPECT_EQ(second.engine->get<DataAlerts>().raised(), QStringList());
  EXPECT_EQ(keptAside(dir.path(), store.file), QStringList());
  second.engine.reset();
  EXPECT_EQ(exactFillerRows(path), kFillerRows);
}

INSTANTIATE_TEST_SUITE_P(EveryStore, CheckpointStoppedStart, ::testing::Range<size_t>(0, stores().size()),
                         [](const auto& info) {
                           QString file = QFileInfo(QString::fromUtf8(stores()[info.param].file)).fileName();
                           file.replace(u'.', u'_');
                           return file.toStdString();
                         });

// The numbered stores: what a new item of each is, and its kind in the queue.
struct NumberedStore {
  const char* file;
  const char* kind;
  // Stores a new item; its id.
  std::function<void(Engine&, std::function<void(qint64 id, QString error)>)> createOne;
};

const std::vector<NumberedStore>& numberedStores() {
  static const std::vector<NumberedStore> all = {
      {"notes.db", "note",
       [](Engine& e, auto done) {
         e.get<NoteManager>().create(NoteItem(QStringLiteral("new"), QStringLiteral("new"), DateTime::fromMicros(0)),
                                     [done](std::optional<NoteItem> n, QString error) { done(n ? n->id : 0, error); });
       }},
      {"records.db", "record",
       [](Engine& e, auto done) {
         RecordItem r;
         r.name = QStringLiteral("体重");
         r.value = QStringLiteral("60");
         r.year = 2026, r.month = 3, r.day = 5;
         e.get<RecordManager>().create(r, [done](std::optional<RecordItem> r, QString error) { done(r ? r->id : 0, error); });
       }},
      {"arranges.db", "arrange",
       [](Engine& e, auto done) {
         ArrangeItem p;
         p.name = QStringLiteral("三班倒");
         p.startYear = 2026, p.startMonth = 3, p.startDay = 5;
         p.endYear = 2026, p.endMonth = 12, p.endDay = 31;
         e.get<ArrangeManager>().create(p, [done](ArrangeItem created, QString error) { done(created.id, error); }, false);
       }},
  };
  return all;
}

// A queue file at `path` whose one change names item `id` of `kind`.
void queueFileNaming(const QString& path, const QString& kind, qint64 id) {
  auto db = SqliteDatabase::open(path, nullptr, SyncQueueDatabase::schema());
  ASSERT_TRUE(db) << path.toStdString();
  ASSERT_TRUE(db->execute("INSERT INTO sync_queue (entityId, entityType, operationType, payload, createdAt, retryCount) "
                          "VALUES (?, ?, 'update', '{}', '2026-03-05T08:00:00.000', 0)",
                          {QString::number(id), kind}));
  ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

class RebuiltNumberedStore : public ::testing::TestWithParam<size_t> {};

// The store's file is lost whole; the queue still names a lost item, and so
// does a damaged queue file kept aside earlier. The first new item is
// numbered above both, so it never takes over the queued change of a lost one.
TEST_P(RebuiltNumberedStore, NumbersNewItemsAboveEveryIdTheQueueHolds) {
  const NumberedStore& store = numberedStores()[GetParam()];
  QTemporaryDir dir;
  {
    Start first(dir.path());
    ASSERT_EQ(first.errors.join(""), QString());
  }
  const QDir folder(dir.path());
  queueFileNaming(folder.filePath(SyncQueueDatabase::fileName), store.kind, 7);
  queueFileNaming(folder.filePath(QStringLiteral("sync_queue.db.damaged-20260301-080000")), store.kind, 12);
  queueFileNaming(folder.filePath(QStringLiteral("sync_queue.db.damaged-20260301-080000")), QStringLiteral("todo"), 90);
  const QString path = folder.filePath(store.file);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(4096, 'G'));
  }

  Start second(dir.path(), installCloudSync);
  ASSERT_EQ(second.errors.join(""), QString());
  std::optional<std::pair<qint64, QString>> created;
  store.createOne(*second.engine, [&](qint64 id, QString error) { created = {id, error}; });
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }, 20000));
  ASSERT_EQ(created->second, QString());
  EXPECT_EQ(created->first, 13) << "above the lost items 7 and 12, and only the store's own kind counts";
}

INSTANTIATE_TEST_SUITE_P(EveryNumberedStore, RebuiltNumberedStore, ::testing::Range<size_t>(0, 3), [](const auto& info) {
  QString file = QString::fromUtf8(numberedStores()[info.param].file);
  file.replace(u'.', u'_');
  return file.toStdString();
});

}  // namespace
