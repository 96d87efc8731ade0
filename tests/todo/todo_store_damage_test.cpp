// The to-do stores' files found damaged (garbage, cut short, a page that no
// longer reads) or written by a newer version: the file is kept aside, what
// still reads is loaded into a fresh file that later saves go to, and the
// user is told. A save that fails is told too.
#include "engine/data_alerts.h"
#include "support/sqlite_damage.h"
#include "support/stdout_capture.h"
#include "todo/account/todo_account_database.h"
#include "todo/account/todo_account_item.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList copiesOf(const QString& dir, const QString& file) {
  return QDir(dir).entryList({file + ".damaged-*"}, QDir::Files);
}

// Every change on disk and no WAL left beside it: the next engine finds the
// rows in the main file, as a file copied off a crashed machine would hold them.
void checkpoint(const QString& path) {
  auto db = SqliteDatabase::open(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

const QList<TodoPtr> todosOf(TodoStore& s) { return s.manager().getAllTodos(); }

struct DamageCase {
  const char* name;
  std::function<void(const QString& path)> damage;
  bool someRowsSurvive;
};

class TodoFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(TodoFileDamage, IsKeptAsideRebuiltFromWhatReadsAndTold) {
  TodoStore s;
  s.load();
  for (int i = 0; i < 400; ++i) s.add(makeTodo(QStringLiteral("t%1").arg(i, 3, 10, QChar('0')), QString(300, QChar('x'))));
  const QString path = QDir(s.dir.path()).filePath("todos.db");
  s.engine.reset();
  checkpoint(path);
  GetParam().damage(path);
  const QByteArray damaged = readAll(path);

  s.open();
  s.load();
  const QStringList alerts = s.engine->get<DataAlerts>().raised();
  ASSERT_EQ(alerts.size(), 1) << alerts.join("\n").toStdString();
  EXPECT_TRUE(alerts[0].startsWith("待办数据库已损坏，已读取其中 ")) << alerts[0].toStdString();
  const QStringList copies = copiesOf(s.dir.path(), "todos.db");
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(alerts[0].contains(copies[0]));
  EXPECT_EQ(readAll(QDir(s.dir.path()).filePath(copies[0])), damaged);
  if (GetParam().someRowsSurvive) {
    EXPECT_GT(todosOf(s).size(), 0);
    EXPECT_LT(todosOf(s).size(), 400);
  }

  // Saves land in the fresh file and survive a restart, with nothing more to tell.
  s.add(makeTodo("after", "after the damage"));
  s.engine.reset();
  const auto stored = storedTodo(s.dir.path(), "after");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, "after the damage");
  s.open();
  s.load();
  EXPECT_TRUE(s.engine->get<DataAlerts>().raised().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TodoFileDamage,
    ::testing::Values(
        DamageCase{"Garbage", [](const QString& path) { writeAll(path, QByteArray(8192, 'G')); }, false},
        DamageCase{"CutShort", [](const QString& path) { writeAll(path, readAll(path).left(readAll(path).size() / 2)); },
                   true},
        DamageCase{"DamagedPage", [](const QString& path) { ASSERT_GT(damageTableLeafPage(path), 2); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TodoFileDamage, ANewerVersionIsNeitherReadNorWrittenAndBothAreTold) {
  TodoStore s;
  s.load();
  s.add(makeTodo("kept", "kept"));
  const QString path = QDir(s.dir.path()).filePath("todos.db");
  s.engine.reset();
  {
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db && db->setUserVersion(TodoDatabase::schemaVersion + 1));
  }
  const QByteArray before = readAll(path);
  s.open();
  EXPECT_NE(waitFor([&](auto done) { s.manager().loadFromDatabase(false, done); }), QString());
  EXPECT_NE(waitFor([&](auto done) { s.manager().addTodo(makeTodo("new", "new"), done); }), QString());
  const QStringList alerts = s.engine->get<DataAlerts>().raised();
  ASSERT_EQ(alerts.size(), 2) << alerts.join("\n").toStdString();
  EXPECT_TRUE(alerts[0].startsWith("待办数据无法读取：")) << alerts[0].toStdString();
  EXPECT_TRUE(alerts[1].startsWith("待办未能保存：")) << alerts[1].toStdString();
  EXPECT_TRUE(copiesOf(s.dir.path(), "todos.db").isEmpty());
  // The server's reminder set hears of no to-dos and stops waiting for them.
  EXPECT_TRUE(waitUntil([&] { return s.reminders->doneCount == 1; }));
  EXPECT_TRUE(s.reminders->added.isEmpty());
  s.engine.reset();
  EXPECT_EQ(readAll(path), before);
}

TEST(TodoFileDamage, GarbageTagAndAccountFilesAreRebuiltAndTold) {
  TodoStore s;
  writeAll(QDir(s.dir.path()).filePath("todo_tag.db"), QByteArray(4096, '\x7f'));
  writeAll(QDir(s.dir.path()).filePath("todo_accounts.db"), QByteArray("SQLite format 3") + QByteArray(3000, '\0'));
  s.open();
  ASSERT_EQ(waitFor([&](auto done) { s.engine->get<TodoTagManager>().init(done); }), QString());
  ASSERT_EQ(waitFor([&](auto done) { s.engine->get<TodoAccountManager>().init(done); }), QString());
  EXPECT_EQ(s.engine->get<TodoTagManager>().getAllTags().size(), 3);  // the defaults again
  EXPECT_EQ(s.engine->get<TodoAccountManager>().getAllAccounts().size(), 1);
  const QStringList alerts = s.engine->get<DataAlerts>().raised();
  ASSERT_EQ(alerts.size(), 2) << alerts.join("\n").toStdString();
  EXPECT_TRUE(alerts.filter("待办标签数据库已损坏").size() == 1);
  EXPECT_TRUE(alerts.filter("待办账户数据库已损坏").size() == 1);
  EXPECT_EQ(copiesOf(s.dir.path(), "todo_tag.db").size(), 1);
  EXPECT_EQ(copiesOf(s.dir.path(), "todo_accounts.db").size(), 1);
}

// The start-up prints each account's row and each of its lists by name and id.
TEST(TodoAccountLog, StartPrintsEachAccountRowAndItsLists) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto done) { s.engine->get<TodoAccountManager>().init(done); }), QString());
  TodoAccountItem account = s.engine->get<TodoAccountManager>().getAllAccounts()[0];
  account.email = QStringLiteral("someone@example.com");
  ASSERT_EQ(waitFor([&](auto done) { s.engine->get<TodoAccountDatabase>().updateAccount(account, done); }), QString());
  s.open();
  QString log;
  {
    StdoutCapture out;
    const QString error = waitFor([&](auto done) { s.engine->get<TodoAccountManager>().init(done); });
    log = out.text();
    ASSERT_EQ(error, QString());
  }
  const QStringList lines = log.split(u'\n');
  const QStringList rows = lines.filter(QStringLiteral("Todo account manager: {"));
  ASSERT_EQ(rows.size(), 1) << log.toStdString();
  EXPECT_TRUE(rows[0].contains(QStringLiteral("\"id\":\"") + account.id + u'"')) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].contains(QStringLiteral("someone@example.com")));
  ASSERT_FALSE(account.lists.isEmpty());
  for (const TodoListItem& l : account.lists)
    EXPECT_TRUE(lines.contains(QStringLiteral("Todo list: ") + l.name + QStringLiteral(" ID:") + l.id))
        << l.id.toStdString() << "\n" << log.toStdString();
}

TEST(TodoFilePermissions, TheFilesAndTheirJournalsAreTheOwnersOnly) {
  TodoStore s;
  s.load();
  s.add(makeTodo("a", "a"));
  for (const QString& name : QDir(s.dir.path()).entryList(QDir::Files)) {
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(s.dir.path()).filePath(name)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name.toStdString();
  }
  EXPECT_TRUE(QFile::exists(QDir(s.dir.path()).filePath("todos.db-wal")));
}

}  // namespace
