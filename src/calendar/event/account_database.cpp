#include "calendar/event/account_database.h"

#include "engine/engine.h"
#include "utils/log.h"

#include <QDir>

#include <sqlite3.h>

namespace account_db_detail {

const QString kColumns = QStringLiteral(
    "id, type, displayName, url, username, password, token, refreshToken, tokenExpiredAt, calendars");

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

}  // namespace account_db_detail

AccountDatabase::AccountDatabase(Engine& engine) : AccountDatabase(QDir(engine.dataDir()).filePath(fileName)) {}

AccountDatabase::AccountDatabase(const QString& path) {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral(
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, type TEXT, displayName TEXT, url TEXT, username TEXT, "
        "password TEXT, token TEXT, refreshToken TEXT, tokenExpiredAt TEXT, calendars TEXT)"));
  };
  logLine(QStringLiteral("AccountDatabase 打开数据库: ") + path);
  _worker = std::make_unique<SqliteWorker>(this, path, s, QStringLiteral("[AccountDatabase]"));
}

AccountDatabase::~AccountDatabase() = default;

QString AccountDatabase::storedCredential(const std::optional<QString>& clear) const {
  if (!clear || clear->isEmpty()) return {};
  if (!_protection.protect) return {};
  const auto stored = _protection.protect(*clear);
  return stored ? QString::fromLatin1(protectedPrefix) + *stored : QString();
}

std::optional<QString> AccountDatabase::clearCredential(const std::optional<QString>& stored) const {
  if (!stored || !stored->startsWith(QLatin1String(protectedPrefix))) return stored;  // "" or an older clear value
  if (!_protection.reveal) return QString();
  return _protection.reveal(stored->mid(int(qstrlen(protectedPrefix)))).value_or(QString());
}

std::vector<SqlValue> AccountDatabase::_accountRow(const CalendarAccount& a) const {
  Json calendars = Json::array();
  for (const CalendarCategory& c : a.calendars) calendars.push_back(c.toJson());
  return {a.id,
          calendarAccountTypeText(a.type),
          a.displayName,
          a.url.value_or(QString()),
          a.username.value_or(QString()),
          storedCredential(a.password),
          storedCredential(a.accessToken),
          storedCredential(a.refreshToken),
          a.tokenExpiry ? SqlValue(a.tokenExpiry->toIso8601()) : SqlValue(nullptr),
          json::dump(calendars)};
}

void AccountDatabase::insertAccount(const CalendarAccount& account, Done done) {
  _worker->submit("insertAccount", [values = _accountRow(account)](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("INSERT OR REPLACE INTO accounts (") + account_db_detail::kColumns +
                          QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      values);
  }, std::move(done));
}

void AccountDatabase::updateAccount(const CalendarAccount& account, Done done) {
  _worker->submit("updateAccount", [values = _accountRow(account)](SqliteDatabase& db, QString&) {
    // An update in place keeps the row's position, which is the accounts' order
    // at the next start; a row deleted meanwhile is written again.
    std::vector<SqlValue> update(values.begin() + 1, values.end());
    update.push_back(values.front());
    if (!db.execute(QStringLiteral("UPDATE accounts SET type = ?, displayName = ?, url = ?, username = ?, "
                                   "password = ?, token = ?, refreshToken = ?, tokenExpiredAt = ?, calendars = ? "
                                   "WHERE id = ?"),
                    update))
      return false;
    if (db.changes() > 0) return true;
    return db.execute(QStringLiteral("INSERT OR REPLACE INTO accounts (") + account_db_detail::kColumns +
                          QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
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

void AccountDatabase::getAllAccounts(const DateTime& now, std::function<void(LoadResult, QString)> done) {
  QPointer<AccountDatabase> self(this);
  _worker->read<LoadResult>(
      [now](SqliteDatabase& db, LoadResult& result, QString&) {
        return db.query(QStringLiteral("SELECT ") + account_db_detail::kColumns + QStringLiteral(" FROM accounts"), {},
                        [&](const SqliteStatement& s) {
                          auto row = readRow(s, now);
                          if (auto* account = std::get_if<CalendarAccount>(&row))
                            result.accounts << std::move(*account);
                          else
                            result.setAside << (s.isNull(0) ? QStringLiteral("NULL") : s.text(0)) +
                                                   QStringLiteral(": ") + std::get<QString>(row);
                        });
      },
      [self, now, done = std::move(done)](LoadResult result, QString error) {
        if (!self) return;
        for (CalendarAccount& a : result.accounts) {
          a.password = self->clearCredential(a.password);
          a.accessToken = self->clearCredential(a.accessToken);
          a.refreshToken = self->clearCredential(a.refreshToken);
        }
        if (!error.isEmpty() || result.setAside.isEmpty()) {
          if (done) done(std::move(result), error);
          return;
        }
        // The load is answered once the unreadable rows are aside, so no write made
        // from it can replace them first.
        self->setAsideUnreadableRows(now, [result = std::move(result), done](const QString& e) mutable {
          if (done) done(std::move(result), e.isEmpty() ? e : QStringLiteral("could not set aside unreadable rows: ") + e);
        });
      });
}

void AccountDatabase::setAsideUnreadableRows(const DateTime& now, Done done) {
  _worker->submit(
      "setAsideUnreadableRows",
      [now](SqliteDatabase& db, QString&) {
        // The rows are read again here, on the writer: what is moved is what does not read now.
        QList<std::pair<qint64, QString>> bad;
        // The rowid comes last, so the columns keep the indices `readRow` reads.
        if (!db.query(QStringLiteral("SELECT ") + account_db_detail::kColumns + QStringLiteral(", rowid FROM accounts"),
                      {}, [&](const SqliteStatement& s) {
                        auto row = readRow(s, now);
                        if (auto* why = std::get_if<QString>(&row))
                          bad.append({s.int64(10), (s.isNull(0) ? QStringLiteral("NULL") : s.text(0)) +
                                                       QStringLiteral(": ") + *why});
                      }))
          return false;
        if (bad.isEmpty()) return true;
        // Kept whole in a table of their own, so nothing written later replaces them.
        return SqliteWorker::inTransaction(db, [&] {
          if (!db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QLatin1String(setAsideTable) +
                       QStringLiteral(" (") + account_db_detail::kColumns +
                       QStringLiteral(", error TEXT, setAsideAt TEXT)")))
            return false;
          for (const auto& [rowid, why] : std::as_const(bad)) {
            if (!db.execute(QStringLiteral("INSERT INTO ") + QLatin1String(setAsideTable) + QStringLiteral(" SELECT ") +
                                account_db_detail::kColumns + QStringLiteral(", ?, ? FROM accounts WHERE rowid = ?"),
                            {why, now.toIso8601(), rowid}) ||
                !db.execute(QStringLiteral("DELETE FROM accounts WHERE rowid = ?"), {rowid}))
              return false;
          }
          return true;
        });
      },
      std::move(done));
}
