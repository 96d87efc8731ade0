#include "accounts/account_database.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace account_db_detail {

const QString kColumns = QStringLiteral(
    "id, type, displayName, url, username, password, token, refreshToken, tokenExpiredAt, calendars, email");

// Text or NULL as it stands; any other kind of value is not a row of ours.
bool textColumn(const SqliteStatement& row, int i, std::optional<QString>& out) {
  const int t = row.type(i);
  if (t == SQLITE_NULL) {
    out.reset();
    return true;
  }
  if (t != SQLITE_TEXT) return false;
  out = row.text(i);
  return true;
}

// The credential columns of a row's values (`_accountRow`), by position.
constexpr std::size_t kCredentialValues[] = {5, 6, 7};

// A credential column handed in as NULL keeps what the file holds there (a
// secret an older version kept in the clear, until the store takes it): read
// from the row as it stands, "" when there is none. No secret reaches the
// file that was not already in it.
bool keepStoredCredentials(SqliteDatabase& db, std::vector<SqlValue>& values) {
  bool anyKept = false;
  for (const std::size_t i : kCredentialValues) anyKept = anyKept || std::holds_alternative<std::nullptr_t>(values[i]);
  if (!anyKept) return true;
  std::vector<QString> stored(3);
  if (!db.query(QStringLiteral("SELECT password, token, refreshToken FROM accounts WHERE id = ?"), {values.front()},
                [&](const SqliteStatement& s) {
                  for (int c = 0; c < 3; ++c) stored[std::size_t(c)] = s.type(c) == SQLITE_TEXT ? s.text(c) : QString();
                }))
    return false;
  for (std::size_t k = 0; k < 3; ++k)
    if (std::holds_alternative<std::nullptr_t>(values[kCredentialValues[k]])) values[kCredentialValues[k]] = stored[k];
  return true;
}

// A copy of a file that holds a row we cannot read exists already: one is enough.
bool hasBackup(const QString& path) {
  const QFileInfo info(path);
  return !QDir(info.absolutePath())
              .entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files)
              .isEmpty();
}

}  // namespace account_db_detail

AccountDatabase::AccountDatabase(Engine& engine) : AccountDatabase(QDir(engine.dataDir()).filePath(fileName)) {
  // A damaged file is kept aside and rebuilt from the rows that still read;
  // the user hears of it as of every store's. Failed writes reach their callers.
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("日历账户数据库"), {});
}

AccountDatabase::AccountDatabase(const QString& path) {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral(
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, type TEXT, displayName TEXT, url TEXT, username TEXT, "
        "password TEXT, token TEXT, refreshToken TEXT, tokenExpiredAt TEXT, calendars TEXT, email TEXT)"));
  };
  // Version 2 keeps the account's e-mail, which names the account in a move's record
  // (a move checks that neither end changed, restarts in between included).
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 2 && !db.exec(QStringLiteral("ALTER TABLE accounts ADD COLUMN email TEXT"))) return false;
    return true;
  };
  logLine(QStringLiteral("AccountDatabase 打开数据库: ") + path);
  _worker = std::make_unique<SqliteWorker>(this, path, s, QStringLiteral("[AccountDatabase]"),
                                           SqliteWorker::Options{.salvageDamagedFile = true});
}

AccountDatabase::~AccountDatabase() = default;

std::vector<SqlValue> AccountDatabase::_accountRow(const CalendarAccount& a, const CredentialColumns& credentials) {
  Json calendars = Json::array();
  for (const CalendarCategory& c : a.calendars) calendars.push_back(c.toJson());
  // Only references reach the file. Anything else in their place is a secret
  // the row holds in the clear and that has not reached the store yet: the
  // file keeps what it has there (NULL, see keepStoredCredentials).
  auto reference = [](const QString& column) {
    if (column.isEmpty() || isCredentialReference(column)) return SqlValue(column);
    return SqlValue(nullptr);
  };
  return {a.id,
          calendarAccountTypeText(a.type),
          a.displayName,
          a.url.value_or(QString()),
          a.username.value_or(QString()),
          reference(credentials.password),
          reference(credentials.token),
          reference(credentials.refreshToken),
          a.tokenExpiry ? SqlValue(a.tokenExpiry->toIso8601()) : SqlValue(nullptr),
          json::dump(calendars),
          a.email ? SqlValue(*a.email) : SqlValue(nullptr)};
}

void AccountDatabase::insertAccount(const CalendarAccount& account, const CredentialColumns& credentials, Done done) {
  _worker->submit("insertAccount", [values = _accountRow(account, credentials)](SqliteDatabase& db, QString&) mutable {
    if (!account_db_detail::keepStoredCredentials(db, values)) return false;
    return db.execute(QStringLiteral("INSERT OR REPLACE INTO accounts (") + account_db_detail::kColumns +
                          QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
  }, std::move(done));
}

void AccountDatabase::updateAccount(const CalendarAccount& account, const CredentialColumns& credentials, Done done) {
  _worker->submit("updateAccount", [values = _accountRow(account, credentials)](SqliteDatabase& db, QString&) mutable {
    if (!account_db_detail::keepStoredCredentials(db, values)) return false;
    // An update in place keeps the row's position, which is the accounts' order
    // at the next start; a row deleted meanwhile is written again.
    std::vector<SqlValue> update(values.begin() + 1, values.end());
    update.push_back(values.front());
    if (!db.execute(QStringLiteral("UPDATE accounts SET type = ?, displayName = ?, url = ?, username = ?, "
                                   "password = ?, token = ?, refreshToken = ?, tokenExpiredAt = ?, calendars = ?, "
                                   "email = ? WHERE id = ?"),
                    update))
      return false;
    if (db.changes() > 0) return true;
    return db.execute(QStringLiteral("INSERT OR REPLACE INTO accounts (") + account_db_detail::kColumns +
                          QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
  }, std::move(done));
}

void AccountDatabase::deleteAccount(const QString& id, Done done) {
  _worker->submit("deleteAccount", [id](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {id});
  }, std::move(done));
}

void AccountDatabase::clearAll(Done done) {
  _worker->submit("clearAll", [](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM accounts"));
  }, std::move(done));
}

std::variant<CalendarAccount, QString> AccountDatabase::readRow(const SqliteStatement& row, const DateTime& now) {
  using account_db_detail::textColumn;
  CalendarAccount a;
  if (row.type(0) != SQLITE_TEXT) return QStringLiteral("id is not text");
  a.id = row.text(0);
  const auto type = row.type(1) == SQLITE_TEXT ? calendarAccountTypeFromText(row.text(1)) : std::nullopt;
  if (!type) return QStringLiteral("unknown account type ") + (row.isNull(1) ? QStringLiteral("NULL") : row.text(1));
  a.type = *type;
  if (row.type(2) != SQLITE_TEXT) return QStringLiteral("displayName is not text");
  a.displayName = row.text(2);
  if (!textColumn(row, 3, a.url) || !textColumn(row, 4, a.username) || !textColumn(row, 5, a.password) ||
      !textColumn(row, 6, a.accessToken) || !textColumn(row, 7, a.refreshToken))
    return QStringLiteral("a text column holds another kind of value");
  if (!textColumn(row, 10, a.email)) return QStringLiteral("email is not text");
  if (!row.isNull(8)) a.tokenExpiry = DateTime::parseIso8601(row.text(8));
  if (row.type(9) != SQLITE_TEXT) return QStringLiteral("calendars is not text");
  QString parseError;
  const auto list = json::parse(row.utf8(9), &parseError);
  if (!list) return QStringLiteral("calendars is not JSON: ") + parseError;
  if (!list->is_array()) return QStringLiteral("calendars is not a list");
  try {
    for (const Json& element : *list) a.calendars << CalendarCategory::fromJson(element, now);
  } catch (const CalendarCategoryFormatError& e) {
    return QString::fromUtf8(e.what());
  }
  return a;
}

void AccountDatabase::copyFileAside(const QString& backupPath, std::function<void(bool, QString)> done) {
  auto copied = std::make_shared<bool>(false);
  _worker->submit(
      "copyAccountsFileAside",
      [backupPath, copied, file = path()](SqliteDatabase& db, QString&) {
        if (account_db_detail::hasBackup(file)) return true;
        // Taken by SQLite itself, so that what the log still holds is in the copy.
        if (!db.execute(QStringLiteral("VACUUM INTO ?"), {backupPath})) return false;
        *copied = true;
        return true;
      },
      [copied, done = std::move(done)](const QString& error) {
        if (done) done(*copied, error);
      });
}

void AccountDatabase::getAllAccounts(const DateTime& now, std::function<void(LoadResult, QString)> done) {
  const QString backupPath =
      path() + QStringLiteral(".bad-") + now.toUtc().toIso8601().remove(QLatin1Char(':')).remove(QLatin1Char('-'));
  QPointer<AccountDatabase> self(this);
  _worker->read<LoadResult>(
      [now](SqliteDatabase& db, LoadResult& result, QString&) {
        return db.query(QStringLiteral("SELECT ") + account_db_detail::kColumns + QStringLiteral(" FROM accounts"), {},
                        [&](const SqliteStatement& s) {
                          auto row = readRow(s, now);
                          if (auto* account = std::get_if<CalendarAccount>(&row)) {
                            result.accounts << std::move(*account);
                            return;
                          }
                          const QString id = s.type(0) == SQLITE_TEXT ? s.text(0) : QString();
                          result.unreadableIds << id;
                          result.unreadable << (s.type(0) == SQLITE_TEXT ? id : QStringLiteral("NULL")) +
                                                   QStringLiteral(": ") + std::get<QString>(row);
                        });
      },
      [self, backupPath, done = std::move(done)](LoadResult result, QString error) mutable {
        for (CalendarAccount& a : result.accounts) {
          CredentialColumns stored{a.password.value_or(QString()), a.accessToken.value_or(QString()),
                                   a.refreshToken.value_or(QString())};
          // A reference stands for a secret the registry reads from the store.
          if (isCredentialReference(stored.password)) a.password.reset();
          if (isCredentialReference(stored.token)) a.accessToken.reset();
          if (isCredentialReference(stored.refreshToken)) a.refreshToken.reset();
          result.credentials.insert(a.id, stored);
        }
        if (!self || !error.isEmpty() || result.unreadable.isEmpty()) {
          if (done) done(std::move(result), error);
          return;
        }
        // The rows stay as they are; the load is answered once a copy of the
        // file is beside it, so nothing written from the load comes first.
        self->copyFileAside(backupPath, [result = std::move(result), backupPath, done](bool copied, QString e) mutable {
          if (copied) result.backupPath = backupPath;
          if (done) done(std::move(result), e.isEmpty() ? e : QStringLiteral("could not copy the file aside: ") + e);
        });
      });
}
