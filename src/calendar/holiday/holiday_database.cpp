#include "calendar/holiday/holiday_database.h"

#include "utils/log.h"
#include "utils/sqlite_database.h"
#include "utils/sqlite_salvage.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <limits>

namespace {

const QString kCreateTable = QStringLiteral(
    "create table if not exists holiday ("
    "id integer primary key autoincrement, "
    "holiday_type smallint, "
    "name text, "
    "short_name text, "
    "year smallint, "
    "month smallint, "
    "day smallint, "
    "lunar smallint, "
    "priority smallint, "
    "enable smallint, "
    "is_star smallint default 0)");

const QString kInsert = QStringLiteral(
    "insert or replace into holiday "
    "(holiday_type, name, short_name, year, month, day, lunar, priority, enable, is_star) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

int clampInt(qint64 v) {
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A seed cell as a bound value: numbers stay numbers, text stays text.
SqlValue seedValue(const Json& cell) {
  if (cell.is_number_integer()) return cell.is_number_unsigned() ? qint64(cell.get<quint64>()) : cell.get<qint64>();
  if (cell.is_number_float()) return cell.get<double>();
  if (cell.is_boolean()) return qint64(cell.get<bool>() ? 1 : 0);
  if (cell.is_string()) return QString::fromStdString(cell.get<std::string>());
  if (cell.is_null()) return nullptr;
  return QString::fromStdString(cell.dump());
}

// Fills a new table from the seed file: rows of [unused id, holiday_type, name,
// short_name, year, month, day, lunar, priority, enable]. A failure stops the
// seeding but keeps the rows already in, and never stops the file opening.
void seed(SqliteDatabase& db, const QString& seedPath) {
  auto failed = [](const QString& error) { logLine(QStringLiteral("Failed to load default holiday data: ") + error); };
  QFile file(seedPath);
  if (!file.open(QIODevice::ReadOnly)) return failed(file.errorString());
  const auto rows = json::parse(file.readAll());
  if (!rows || !rows->is_array()) return failed(QStringLiteral("holiday.json is not a JSON array"));
  for (const Json& row : *rows) {
    if (!row.is_array() || row.size() < 10) return failed(QStringLiteral("bad holiday row: ") + json::dump(row));
    std::vector<SqlValue> values;
    for (size_t i = 1; i <= 9; ++i) values.push_back(seedValue(row[i]));
    values.emplace_back(qint64(0));  // is_star
    if (!db.execute(kInsert, values)) return failed(db.lastError());
  }
}

std::vector<SqlValue> columnValues(const HolidayItem& item) {
  return {qint64(item.type),   item.name,
          item.shortName,      qint64(item.year),
          qint64(item.month),  qint64(item.day),
          qint64(item.lunar ? 1 : 0), qint64(item.priority),
          qint64(item.enable ? 1 : 0), qint64(item.isStar ? 1 : 0)};
}

}  // namespace

HolidayDatabase::HolidayDatabase() = default;
HolidayDatabase::~HolidayDatabase() = default;

bool HolidayDatabase::init(const QString& path, const QString& seedPath) {
  logLine(QStringLiteral("holiday db path:") + path);
  SqliteDatabase::Schema schema;
  schema.version = kSchemaVersion;
  schema.onCreate = [seedPath](SqliteDatabase& db) {
    logLine(QStringLiteral("holidaydb onCreate"));
    if (!db.exec(kCreateTable)) return false;
    seed(db, seedPath);
    return true;
  };
  schema.onUpgrade = [](SqliteDatabase& db, int oldVersion, int newVersion) {
    logLine(QStringLiteral("holidaydb onUpgrade from %1 to %2").arg(oldVersion).arg(newVersion));
    if (oldVersion < 2 && !db.exec(QStringLiteral("ALTER TABLE holiday ADD COLUMN is_star smallint default 0")))
      return false;
    return true;
  };
  int code = 0;
  // A folder, an unreadable, read-only or empty file takes the damaged file's road.
  if (const QString problem = sqlite_salvage::problemOf(path); !problem.isEmpty()) {
    _lastError = QStringLiteral("holiday.db ") + problem;
  } else if (_db = SqliteDatabase::open(path, &_lastError, schema, &code); _db) {
    // A damaged page may lie past what opening reads; the file is small.
    QString check;
    if (!_db->query(QStringLiteral("PRAGMA quick_check"), {}, [&](const SqliteStatement& s) {
          if (check.isEmpty()) check = s.text(0);
        })) {
      check = _db->lastError();
      if (!SqliteDatabase::isDamagedCode(_db->lastErrorCode())) {
        _lastError = check;  // busy or the like: leave the file alone
        _db.reset();
        return false;
      }
    }
    if (check == QLatin1String("ok")) return true;
    _db.reset();
    _lastError = QStringLiteral("holiday.db is damaged: ") + check;
  } else if (!SqliteDatabase::isDamagedCode(code)) {
    return false;
  }
  // Not a database, or a damaged one: the file moves aside as it is (never
  // overwritten) and a new one with the default holidays takes its place.
  const QString aside =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString reason = _lastError;
  if (!QFile::rename(path, aside)) {
    _lastError = reason + QStringLiteral("; could not move the file aside");
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
  _movedAside = aside;
  logLine(QStringLiteral("holiday.db damaged (") + reason + QStringLiteral("), moved to ") + aside);
  _db = SqliteDatabase::open(path, &_lastError, schema);
  return bool(_db);
}

std::optional<std::vector<HolidayItem>> HolidayDatabase::getAll() {
  std::vector<HolidayItem> items;
  if (!_db) return items;
  const bool ok = _db->query(
      QStringLiteral("select id, holiday_type, name, short_name, year, month, day, lunar, priority, enable, is_star "
                     "from holiday"),
      {}, [&](const SqliteStatement& s) {
        HolidayItem item;
        item.id = clampInt(s.int64(0));
        // The store only writes 0-3; anything else is read as the nearest kind.
        item.type = HolidayType(std::clamp<qint64>(s.int64(1), 0, 3));
        item.name = s.text(2);
        item.shortName = s.text(3);
        item.year = clampInt(s.int64(4));
        item.month = clampInt(s.int64(5));
        item.day = clampInt(s.int64(6));
        item.lunar = s.int64(7) == 1;
        item.priority = clampInt(s.int64(8));
        item.enable = s.int64(9) == 1;
        item.isStar = s.int64(10) == 1;
        items.push_back(std::move(item));
      });
  if (!ok) {
    _lastError = _db->lastError();
    return std::nullopt;
  }
  return items;
}

std::optional<int> HolidayDatabase::create(const HolidayItem& item) {
  if (!_db) return 0;
  if (!_db->execute(kInsert, columnValues(item))) {
    _lastError = _db->lastError();
    return std::nullopt;
  }
  return clampInt(_db->lastInsertRowId());
}

std::optional<int> HolidayDatabase::update(const HolidayItem& item) {
  if (!_db) return 0;
  auto values = columnValues(item);
  values.emplace_back(qint64(item.id));
  if (!_db->execute(QStringLiteral("update holiday set holiday_type = ?, name = ?, short_name = ?, year = ?, "
                                   "month = ?, day = ?, lunar = ?, priority = ?, enable = ?, is_star = ? "
                                   "where id = ?"),
                    values)) {
    _lastError = _db->lastError();
    return std::nullopt;
  }
  return _db->changes();
}

std::optional<int> HolidayDatabase::remove(int id) {
  if (!_db) return 0;
  if (!_db->execute(QStringLiteral("delete from holiday where id = ?"), {qint64(id)})) {
    _lastError = _db->lastError();
    return std::nullopt;
  }
  const int removed = _db->changes();
  logLine(QStringLiteral("remove holiday: %1").arg(removed));
  return removed;
}
