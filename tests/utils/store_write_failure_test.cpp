// A store's write that answers a value (a new row's id, a count of changed
// rows), and a write a load makes, go the writer's way: the file's refusal
// reaches the caller and the writer's failure handler, as every other write's does.

#include "arrange/arrange_database.h"
#include "accounts/account_database.h"
#include "note/note_database.h"
#include "record/record_database.h"
#include "todo/todo_database.h"

#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every later INSERT, UPDATE and DELETE on `table` fails, as on a full disk.
void failWrites(const QString& path, const char* table) {
  auto raw = SqliteDatabase::open(path);
  ASSERT_TRUE(raw);
  for (const char* when : {"INSERT", "UPDATE", "DELETE"})
    ASSERT_TRUE(raw->exec(QString("CREATE TRIGGER fail_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                              .arg(QLatin1String(when), QLatin1String(table))));
}

// An opened store, its file, and one write on it that hands its caller's error to `done`.
struct OpenedStore {
  std::shared_ptr<QObject> store;
  QString path;
  std::function<void(std::function<void(const QString&)> done)> write;
};

template <class Store, class Init>
std::shared_ptr<Store> openStore(const QString& dir, const SqliteWorker::WriteFailed& heard, Init init) {
  auto store = std::make_shared<Store>(dir);
  store->worker().setWriteFailedHandler(heard);
  bool opened = false;
  init(*store, [&] { opened = true; });
  EXPECT_TRUE(waitUntil([&] { return opened; }));
  return store;
}

// A write's value is dropped; its error goes to `done`.
template <class R>
std::function<void(R, QString)> errorTo(std::function<void(const QString&)> done) {
  return [done = std::move(done)](R, const QString& error) { done(error); };
}

NoteItem note() { return NoteItem(QStringLiteral("<p>便签</p>"), QStringLiteral("便签"), DateTime::fromMillis(1000)); }

ArrangeItem plan() {
  ArrangeItem p;
  p.name = QStringLiteral("排班");
  p.startYear = 2026, p.startMonth = 1, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 6, p.endDay = 30;
  return p;
}

RecordItem record() {
  RecordItem r;
  r.name = QStringLiteral("体重");
  r.value = QStringLiteral("65");
  r.year = 2025, r.month = 3, r.day = 9;
  return r;
}

struct Case {
  const char* name;
  const char* table;
  std::function<OpenedStore(const QString& dir, const SqliteWorker::WriteFailed& heard)> open;
};

const Case cases[] = {
    {"a new note", "notes",
     [](const QString& dir, const SqliteWorker::WriteFailed& heard) {
       auto db = openStore<NoteDatabase>(dir, heard, [](auto& s, auto opened) { s.init([opened](bool) { opened(); }); });
       return OpenedStore{db, db->path(), [db](auto done) { db->create(note(), errorTo<qint64>(std::move(done))); }};
     }},
    {"a note moved to the bin", "notes",
     [](const QString& dir, const SqliteWorker::WriteFailed& heard) {
       auto db = openStore<NoteDatabase>(dir, heard, [](auto& s, auto opened) {
         s.init([&s, opened](bool) { s.create(note(), [opened](qint64, const QString&) { opened(); }); });
       });
       // The row stays (marked deleted), so the second removal finds it too.
       return OpenedStore{db, db->path(), [db](auto done) { db->remove(1, 2000, errorTo<int>(std::move(done))); }};
     }},
    {"a new shift plan", "arrange",
     [](const QString& dir, const SqliteWorker::WriteFailed& heard) {
       auto db = openStore<ArrangeDatabase>(dir, heard, [](auto& s, auto opened) {
         s.init([opened](bool, const QString&) { opened(); });
       });
       return OpenedStore{db, db->worker().path(),
                          [db](auto done) { db->create(plan(), errorTo<qint64>(std::move(done))); }};
     }},
    {"new records", "records",
     [](const QString& dir, const SqliteWorker::WriteFailed& heard) {
       auto db = openStore<RecordDatabase>(dir, heard, [](auto& s, auto opened) { s.init([opened](bool) { opened(); }); });
       return OpenedStore{db, db->path(), [db](auto done) {
                            db->createAll({record(), record()}, errorTo<QList<qint64>>(std::move(done)));
                          }};
     }},
    {"a record category", "record_categories",
     [](const QString& dir, const SqliteWorker::WriteFailed& heard) {
       auto db = openStore<RecordCategoryDatabase>(dir, heard, [](auto& s, auto opened) {
         s.init([opened](bool, bool) { opened(); });
       });
       RecordCategory category;
       category.name = QStringLiteral("体重");
       return OpenedStore{db, db->worker().path(),
                          [db, category](auto done) { db->upsert(category, errorTo<qint64>(std::move(done))); }};
     }},
};

TEST(StoreWriteFailure, AWriteThatAnswersAValueReachesTheCallerAndTheWritersFailureHandler) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QStringList heard;
    const OpenedStore opened =
        c.open(dir.path(), [&](const QString& what, const QString& error) { heard << what + ": " + error; });
    ASSERT_TRUE(opened.write);

    // A write the file takes is no failure.
    std::optional<QString> error;
    opened.write([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QString());
    EXPECT_TRUE(heard.isEmpty()) << heard.join('\n').toStdString();

    failWrites(opened.path, c.table);
    error.reset();
    opened.write([&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_TRUE(error->contains("disk is full")) << error->toStdString();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard.first().contains("disk is full")) << heard.first().toStdString();
  }
}

// Loads that put something right in the file: the write they make is one more write.
TEST(StoreWriteFailure, AWriteALoadMakesReachesTheWritersFailureHandler) {
  const DateTime now = DateTime::utc(2026, 3, 18, 9);

  {
    SCOPED_TRACE("an unreadable calendar account left in place");
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(AccountDatabase::fileName);
    {
      AccountDatabase seed(path);
      std::optional<QString> seeded;
      seed.clearAll([&](const QString& e) { seeded = e; });
      ASSERT_TRUE(waitUntil([&] { return seeded.has_value(); }));
    }
    {
      auto raw = SqliteDatabase::open(path);
      ASSERT_TRUE(raw);
      ASSERT_TRUE(raw->execute("INSERT INTO accounts (id, type, displayName, calendars) VALUES (?, ?, ?, ?)",
                               {QString("broken"), QString("CalendarAccountType.caldav"), QString("NAS"),
                                QString("[{\"id\": 5}]")}));
    }
    failWrites(path, "accounts");
    AccountDatabase db(path);
    QStringList heard;
    db.worker().setWriteFailedHandler([&](const QString& what, const QString& error) { heard << what + ": " + error; });
    std::optional<QString> error;
    AccountDatabase::LoadResult loaded;
    db.getAllAccounts(now, [&](AccountDatabase::LoadResult r, const QString& e) {
      loaded = std::move(r);
      error = e;
    });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    // The row stays where it was and the table is not written: the only write
    // is the copy of the file beside it.
    EXPECT_EQ(*error, "");
    EXPECT_TRUE(heard.isEmpty()) << heard.join('\n').toStdString();
    EXPECT_EQ(loaded.unreadableIds, QStringList{"broken"});
    EXPECT_TRUE(QFile::exists(loaded.backupPath)) << loaded.backupPath.toStdString();
  }

  {
    SCOPED_TRACE("a to-do's end put right");
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(TodoDatabase::fileName);
    TodoDatabase db(path);
    QStringList heard;
    db.worker().setWriteFailedHandler([&](const QString& what, const QString& error) { heard << what + ": " + error; });
    const auto load = [&] {
      std::optional<TodoDatabase::Loaded> loaded;
      db.getAllTodos({now, {}}, [&](TodoDatabase::Loaded l, const QString& e) {
        EXPECT_EQ(e, QString());
        loaded = std::move(l);
      });
      EXPECT_TRUE(waitUntil([&] { return loaded.has_value(); }));
      return loaded.value_or(TodoDatabase::Loaded{});
    };
    (void)load();
    {
      auto raw = SqliteDatabase::open(path);
      ASSERT_TRUE(raw);
      ASSERT_TRUE(raw->execute("INSERT INTO todos (id, title, start, end, allDay, syncStatus, priority, sortOrder, "
                               "syncRetryCount) VALUES ('late', 'late', ?, ?, 0, 0, 0, 0, 0)",
                               {QString("2025-05-01T10:00:00.000"), QString("2025-04-28T11:00:00.000")}));
    }
    failWrites(path, "todos");
    const auto loaded = load();
    ASSERT_EQ(loaded.todos.size(), 1);
    EXPECT_EQ(loaded.todos[0]->end, DateTime::local(2025, 5, 1, 11)) << "the repaired end is kept in memory";
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_TRUE(heard.first().contains("writeRepairedEnds") && heard.first().contains("disk is full"))
        << heard.first().toStdString();
  }
}

}  // namespace
