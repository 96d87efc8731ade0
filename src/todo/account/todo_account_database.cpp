#include "todo/account/todo_account_database.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"

#include <QDir>

#include <sqlite3.h>

namespace {

std::vector<SqlValue> accountRowValues(const TodoAccountItem& a) {
  const Json m = a.toMap();
  return {a.id, qint64(int(a.type)), a.displayName, a.email ? SqlValue(*a.email) : SqlValue(nullptr),
          QString::fromStdString(m["lists"].get<std::string>())};
}

}  // namespace

TodoAccountDatabase::TodoAccountDatabase(Engine& engine)
    : TodoAccountDatabase(QDir(engine.dataDir()).filePath(fileName)) {
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("待办账户数据库"), QStringLiteral("待办账户"));
}

TodoAccountDatabase::TodoAccountDatabase(const QString& path) {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral(
        "CREATE TABLE todo_accounts (id TEXT PRIMARY KEY, type INTEGER, displayName TEXT, email TEXT, lists TEXT)"));
  };
  _worker = std::make_unique<SqliteWorker>(this, path, s, QStringLiteral("[TodoAccountDatabase]"),
                                          SqliteWorker::Options{.salvageDamagedFile = true});
}

TodoAccountDatabase::~TodoAccountDatabase() = default;

void TodoAccountDatabase::insertAccount(const TodoAccountItem& account, Done done) {
  _worker->submit("insertAccount", [values = accountRowValues(account)](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("INSERT OR REPLACE INTO todo_accounts (id, type, displayName, email, lists) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      values);
  }, std::move(done));
}

void TodoAccountDatabase::updateAccount(const TodoAccountItem& account, Done done) {
  auto values = accountRowValues(account);
  values.emplace_back(account.id);
  _worker->submit("updateAccount", [values = std::move(values)](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("UPDATE todo_accounts SET id = ?, type = ?, displayName = ?, email = ?, lists = ? "
                                     "WHERE id = ?"),
                      values);
  }, std::move(done));
}

void TodoAccountDatabase::deleteAccount(const QString& id, Done done) {
  _worker->submit("deleteAccount", [id](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM todo_accounts WHERE id = ?"), {id});
  }, std::move(done));
}

void TodoAccountDatabase::getAllAccounts(std::function<void(QList<Json>, QString)> done) {
  _worker->read<QList<Json>>(
      [](SqliteDatabase& db, QList<Json>& rows, QString&) {
        return db.query(QStringLiteral("SELECT id, type, displayName, email, lists FROM todo_accounts"), {},
                        [&](const SqliteStatement& s) {
                          Json row = Json::object();
                          row["id"] = s.utf8(0);
                          row["type"] = s.int64(1);
                          row["displayName"] = s.isNull(2) ? Json(nullptr) : Json(s.utf8(2));
                          row["email"] = s.isNull(3) ? Json(nullptr) : Json(s.utf8(3));
                          row["lists"] = s.isNull(4) ? Json(nullptr) : Json(s.utf8(4));
                          rows << row;
                        });
      },
      std::move(done));
}

void TodoAccountDatabase::clearAll(Done done) {
  _worker->submit("clearAll", [](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM todo_accounts"));
  }, std::move(done));
}
