#include "migration/legacy_local_data_importer.h"

#include "arrange/arrange_database.h"
#include "arrange/arrange_item.h"
#include "calendar/event/event_database.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_database.h"
#include "record/record_database.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/legacy/legacy_todo_reader.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "utils/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <cmath>

namespace {

// Rows converted in one turn of the loop: a file of 20,000 never holds it.
constexpr qsizetype kRowsPerTurn = 1000;

// Resumes on the next turn of the loop.
net::Await<bool> nextTurn() {
  return net::Await<bool>([](std::function<void(bool)> done) { QTimer::singleShot(0, [done] { done(true); }); });
}

QString legacyLine(const char* text) { return QStringLiteral("[LegacyLocalDataImporter] ") + QString::fromUtf8(text); }

const char* const kLegacyCompanions[] = {"", "-wal", "-shm"};

struct LegacyRead {
  QList<Json> rows;
  QString error;
  bool busy = false;  // another program holds the file: it is not damaged
};

bool isBusy(sqlite3* db) {
  const int code = db ? sqlite3_errcode(db) & 0xff : SQLITE_NOMEM;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The rows of `table` that were neither deleted nor ever synced (a row whose
// deletion flag is NULL was never deleted), from a connection opened
// read-only for this one query and closed after it.
LegacyRead legacyReadRowsNow(const QString& path, const QString& table) {
  sqlite3* db = nullptr;
  QList<Json> rows;
  QString error;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    const bool busy = isBusy(db);
    sqlite3_close(db);
    return {rows, error, busy};
  }
  bool busy = false;
  // The table's name is one of ours, never the file's.
  const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" WHERE ifnull(is_delete, 0) != 1 AND ifnull(sync_id, 0) = 0";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
    error = QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
      Json row = Json::object();
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const std::string name = sqlite3_column_name(st, c);
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: row[name] = qint64(sqlite3_column_int64(st, c)); break;
          case SQLITE_FLOAT: row[name] = sqlite3_column_double(st, c); break;
          case SQLITE_NULL: row[name] = nullptr; break;
          default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row[name] = std::string(text ? text : "", size_t(sqlite3_column_bytes(st, c)));
          }
        }
      }
      rows << std::move(row);
    }
    if (step != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errmsg(db));
  }
  if (!error.isEmpty()) busy = isBusy(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (!error.isEmpty()) rows.clear();
  return {rows, error, busy};
}

const Json* legacyMember(const Json& row, const char* key);
QString legacyText(const Json& row, const char* key);

// The new item's id made from the old row's: a step run again after a stop
// between its write and the old file's removal writes the same rows once more
// (the event and to-do stores replace a row of the same id) instead of copies.
QString legacyItemId(const char* table, const Json& row) {
  const QString old = legacyText(row, "id");
  if (old.isEmpty()) return {};
  constexpr QUuid kLegacyIds(0x6f2d1c8e, 0x4b7a, 0x5e21, 0x9c, 0x3f, 0x1a, 0x52, 0xd0, 0x8e, 0x47, 0xb6);
  return QUuid::createUuidV5(kLegacyIds, QString::fromLatin1(table) + QLatin1Char('/') + old)
      .toString(QUuid::WithoutBraces);
}

const Json* legacyMember(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

QString legacyText(const Json& row, const char* key) {
  const Json* v = legacyMember(row, key);
  if (!v) return QString();
  if (v->is_string()) return json::toQ(v->get<std::string>());
  if (v->is_number_integer()) return QString::number(v->get<qint64>());
  if (v->is_number()) return QString::number(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

std::optional<qint64> legacyIntIfReadable(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
    return qint64(std::trunc(d));
  }
  if (v->is_string()) {
    bool ok = false;
    const qint64 n = json::toQ(v->get<std::string>()).trimmed().toLongLong(&ok, 10);
    if (ok) return n;
  }
  return std::nullopt;
}

// A time in seconds or milliseconds; none below 1.
std::optional<qint64> legacyTimeMs(const Json& row, const char* key) {
  const qint64 t = LegacyLocalDataImporter::_readInt(legacyMember(row, key) ? *legacyMember(row, key) : Json());
  if (t < 1) return std::nullopt;
  return t < 100000000000LL ? t * 1000 : t;
}

}  // namespace

QString LegacyLocalDataImporter::legacyFolder(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("databases/tavurion"));
}

QString LegacyLocalDataImporter::leftBehindFolder(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("databases/legacy_left_behind"));
}

QString LegacyLocalDataImporter::_file(const char* name) const {
  return QDir(legacyFolder(_engine.dataDir())).filePath(QString::fromLatin1(name));
}

// ---- row readers

qint64 LegacyLocalDataImporter::_readInt(const Json& value, qint64 fallback) {
  return legacyIntIfReadable(value.is_null() ? nullptr : &value).value_or(fallback);
}

bool LegacyLocalDataImporter::_readFlag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return _readInt(value) == 1;
}

QString LegacyLocalDataImporter::_extractLegacyNoteTitle(const QString& content) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  const QString text = QString(content).remove(tag).trimmed();
  if (text.isEmpty()) return QStringLiteral("无标题");
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  for (const QString& line : text.split(lineBreak)) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) continue;
    return trimmed.size() <= 50 ? trimmed : trimmed.left(50) + QStringLiteral("...");
  }
  return QStringLiteral("无标题");
}

NoteItem LegacyLocalDataImporter::_noteFromRow(const Json& row, const DateTime& now) {
  const QString content = legacyMember(row, "content") && legacyMember(row, "content")->is_string()
                              ? legacyText(row, "content")
                              : QString();
  NoteItem note(content, _extractLegacyNoteTitle(content), now);
  const std::optional<qint64> created = legacyTimeMs(row, "create_time"), updated = legacyTimeMs(row, "update_time");
  const qint64 createdMs = created ? *created : updated ? *updated : now.millisecondsSinceEpoch();
  const qint64 updatedMs = updated ? *updated : created ? *created : createdMs;
  note.createdAt = DateTime::fromMillis(createdMs);
  note.updatedAt = DateTime::fromMillis(updatedMs);
  const std::optional<qint64> color = legacyIntIfReadable(legacyMember(row, "color"));
  if (!color) note.colorValue = 0xFF4CAF50;
  else if (*color == 0) note.colorValue = 0xFF9E9E9E;
  else note.colorValue = *color < 0 ? *color + (qint64(1) << 32) : *color;  // a signed 32-bit colour read as unsigned
  const auto flag = [&row](const char* key) { return legacyMember(row, key) && _readFlag(*legacyMember(row, key)); };
  note.isStar = flag("is_star");
  note.isLock = flag("is_lock");
  note.tag = legacyText(row, "tag");
  const auto number = [&row](const char* key) { return int(legacyIntIfReadable(legacyMember(row, key)).value_or(0)); };
  note.year = number("year"), note.month = number("month"), note.day = number("day");
  note.id = 0;
  note.groupUuid.clear();
  note.groupFieldPresent = true;
  note.groupDirty = false;
  note.isDeleted = false;
  note.syncStatus = 0;
  return note;
}

qint64 LegacyLocalDataImporter::_legacyRecordUpdatedAtMs(const Json& row, qint64 nowMs) {
  const auto read = [&row](const char* key, qint64 fallback) {
    return legacyIntIfReadable(legacyMember(row, key)).value_or(fallback);
  };
  const qint64 year = read("year", 0), month = read("month", 1), day = read("day", 1), hour = read("hour", 0),
               minute = read("min", 0);
  if (year <= 0) return nowMs;
  // Out-of-range parts carry over (month 13 is January of the next year); a
  // time outside the years 1 to 9999 has no date.
  if (year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3650000 || std::abs(hour) > 87600000 ||
      std::abs(minute) > 2000000000)
    return nowMs;
  const DateTime at = DateTime::local(int(year), int(month), int(day), int(hour), int(minute));
  if (at.year() < 1 || at.year() > 9999) return nowMs;
  return at.millisecondsSinceEpoch();
}

RecordItem LegacyLocalDataImporter::_recordFromRow(const Json& row, qint64 nowMs) {
  RecordItem r;
  r.name = legacyText(row, "name");
  r.type = legacyText(row, "type");
  r.desc = legacyText(row, "desc");
  r.unit = legacyText(row, "unit");
  r.value = legacyText(row, "value");
  const auto number = [&row](const char* key) { return int(legacyIntIfReadable(legacyMember(row, key)).value_or(0)); };
  r.year = number("year"), r.month = number("month"), r.day = number("day"), r.hour = number("hour");
  r.minute = number("min");
  r.updatedAt = _legacyRecordUpdatedAtMs(row, nowMs);
  return r;
}

bool LegacyLocalDataImporter::_isMigratableLegacyEvent(const Json& row) {
  const qint64 type = legacyMember(row, "event_type") ? _readInt(*legacyMember(row, "event_type")) : 0;
  return type == 0 || type == 1 || type == 2 || type == 4 || type == 8;
}

// ---- files

QCoro::Task<LegacyLocalDataImporter::Rows> LegacyLocalDataImporter::_readRows(const QString& file_, const QString& table_) {
  const QString file = file_, table = table_;
  QFuture<LegacyRead> reading = QtConcurrent::run([file, table] { return legacyReadRowsNow(file, table); });
  QCoro::Task<LegacyRead> waiting = qCoro(reading).waitForFinished();
  LegacyRead read = co_await waiting;
  if (!read.error.isEmpty() && !read.busy) {
    _keepDamagedLegacyFile(file, read.error);
    co_return Rows{{}, {}, true};
  }
  co_return Rows{std::move(read.rows), std::move(read.error), false};
}

void LegacyLocalDataImporter::_keepDamagedLegacyFile(const QString& file, const QString& why) {
  // Kept whole for the user to look at (a folder in the file's place too),
  // never removed, and not read again at the next start.
  const QString aside = leftBehindFolder(_engine.dataDir());
  QDir().mkpath(aside);
  const QString stamp = QString::number(_engine.clock().nowMillis());
  bool moved = true;
  for (const char* suffix : kLegacyCompanions) {
    const QString path = file + QLatin1String(suffix);
    if (!QFileInfo::exists(path)) continue;
    const QString target = QDir(aside).filePath(stamp + QStringLiteral("_damaged_") + QFileInfo(path).fileName());
    moved = QDir().rename(path, target) && moved;
  }
  const QString name = QFileInfo(file).fileName();
  _engine.get<DataAlerts>().raise(
      moved ? QStringLiteral("旧版数据文件 %1 已损坏，未能导入（%2），已原样移至 %3").arg(name, why, aside)
            : QStringLiteral("旧版数据文件 %1 已损坏，未能导入（%2），也未能移走，下次启动将再试").arg(name, why));
}

void LegacyLocalDataImporter::_deleteLegacyDbFiles(const QString& file) {
  for (const char* suffix : kLegacyCompanions) {
    const QString path = file + QLatin1String(suffix);
    if (QFileInfo::exists(path)) QFile::remove(path);
  }
  logLine(legacyLine("已删除旧库文件: ") + file);
}

void LegacyLocalDataImporter::_finishLegacyFile(const QString& file, bool leftRowsBehind) {
  if (!leftRowsBehind) {
    _deleteLegacyDbFiles(file);
    return;
  }
  // Rows that could not be converted are kept aside, not imported again at every start.
  const QString aside = leftBehindFolder(_engine.dataDir());
  QDir().mkpath(aside);
  const QString stamp = QString::number(_engine.clock().nowMillis());
  for (const char* suffix : kLegacyCompanions) {
    const QString path = file + QLatin1String(suffix);
    if (!QFileInfo::exists(path)) continue;
    const QString target = QDir(aside).filePath(stamp + QLatin1Char('_') + QFileInfo(path).fileName());
    if (!QFile::rename(path, target)) QFile::remove(path);
  }
  logLine(legacyLine("旧库文件含未能导入的记录，已移至: ") + aside);
}

// ---- steps

QCoro::Task<QString> LegacyLocalDataImporter::_importLegacyEventsAndCategories() {
  const QString eventFile = _file("event.db"), rssFile = _file("rss.db");
  const bool hasEvents = QFileInfo::exists(eventFile), hasSubscriptions = QFileInfo::exists(rssFile);
  if (!hasEvents && !hasSubscriptions) co_return QString();
  QList<Json> rows;
  bool eventsDamaged = false;
  if (hasEvents) {
    QCoro::Task<Rows> reading = _readRows(eventFile, QStringLiteral("event"));
    const Rows read = co_await reading;
    if (!read.error.isEmpty()) co_return read.error;
    eventsDamaged = read.damaged;
    for (const Json& row : read.rows)
      if (_isMigratableLegacyEvent(row)) rows << row;
  }
  bool leftBehind = false;
  if (rows.isEmpty()) {
    if (!eventsDamaged) logLine(legacyLine("旧版 event.db 无需迁移的真实日程"));
  } else {
    const DateTime now = DateTime::now(_engine.clock());
    QList<CalendarEvent> events;
    qsizetype converted = 0;
    for (const Json& row : rows) {
      if (++converted % kRowsPerTurn == 0) {
        net::Await<bool> turn = nextTurn();
        co_await turn;
      }
      legacy::LegacyEventReading reading = legacy::convertLegacyEventForImport(row, now.year());
      if (reading.missingCategory) {
        // Its old calendar is not imported: the row stays in the file kept aside.
        logLine(legacyLine("跳过引用缺失分类的旧版日程: title=") + legacyText(row, "title") + QStringLiteral(", rss_id=") +
                legacyText(row, "rss_id"));
        leftBehind = true;
        continue;
      }
      if (!reading.event) {
        logLine(legacyLine("旧日程分类映射失败，回落到默认分类: ") + QStringLiteral("id=") + legacyText(row, "id"));
        Json fallback = row;
        fallback["rss_id"] = 0;
        reading = legacy::convertLegacyEventForImport(fallback, now.year());
      }
      if (!reading.event) {
        logLine(legacyLine("跳过无法转换的旧版日程: id=") + legacyText(row, "id"));
        leftBehind = true;
        continue;
      }
      CalendarEvent& event = *reading.event;
      if (const QString id = legacyItemId("event", row); !id.isEmpty()) event.id = id;
      if (!event.createdAt) event.createdAt = now;
      if (!event.updatedAt) event.updatedAt = now;
      events << event;
    }
    // The rows are made on the store's worker.
    net::Await<QString> written([this, events](std::function<void(QString)> done) {
      _engine.get<EventDatabase>().insertEvents(events, [done](const QString& error) { done(error); });
    });
    if (const QString error = co_await written; !error.isEmpty()) co_return error;
    logLine(legacyLine("已导入 ") + QString::number(events.size()) + QStringLiteral(" 条旧版日程"));
  }
  if (hasEvents && !eventsDamaged) _finishLegacyFile(eventFile, leftBehind);
  if (hasSubscriptions) {
    logLine(legacyLine("rss.db 不迁移，仅删除旧库文件"));
    _deleteLegacyDbFiles(rssFile);
  }
  co_return QString();
}

QCoro::Task<QString> LegacyLocalDataImporter::_importLegacyTodos() {
  const QString file = _file("todo.db");
  if (!QFileInfo::exists(file)) co_return QString();
  QCoro::Task<Rows> reading = _readRows(file, QStringLiteral("todo"));
  const Rows read = co_await reading;
  if (!read.error.isEmpty()) co_return read.error;
  if (read.damaged) co_return QString();
  bool leftBehind = false;
  if (!read.rows.isEmpty()) {
    auto& tags = _engine.get<TodoTagManager>();
    QList<TodoItem> todos;
    qsizetype converted = 0;
    for (const Json& row : read.rows) {
      if (++converted % kRowsPerTurn == 0) {
        net::Await<bool> turn = nextTurn();
        co_await turn;
      }
      using Converted = std::pair<std::optional<TodoItem>, QString>;
      net::Await<Converted> converted([this, &tags, row](std::function<void(Converted)> done) {
        legacy::convertLegacyTodoForImport(_engine, row, tags, [done](std::optional<TodoItem> todo, const QString& error) {
          done({std::move(todo), error});
        });
      });
      const Converted todo = co_await converted;
      if (!todo.first) {
        logLine(legacyLine("跳过无法转换的旧版待办: id=") + legacyText(row, "id") + QStringLiteral(", ") + todo.second);
        leftBehind = true;
        continue;
      }
      TodoItem item = *todo.first;
      if (const QString id = legacyItemId("todo", row); !id.isEmpty()) item.id = id;
      todos << item;
    }
    net::Await<QString> written([this, todos](std::function<void(QString)> done) {
      _engine.get<TodoDatabase>().insertTodos(todos, [done](const QString& error) { done(error); });
    });
    if (const QString error = co_await written; !error.isEmpty()) co_return error;
    logLine(legacyLine("已导入 ") + QString::number(todos.size()) + QStringLiteral(" 条旧版待办"));
  }
  _finishLegacyFile(file, leftBehind);
  co_return QString();
}

QCoro::Task<QString> LegacyLocalDataImporter::_importLegacyNotes() {
  const QString file = _file("note.db");
  if (!QFileInfo::exists(file)) co_return QString();
  QCoro::Task<Rows> reading = _readRows(file, QStringLiteral("note"));
  const Rows read = co_await reading;
  if (!read.error.isEmpty()) co_return read.error;
  if (read.damaged) co_return QString();
  if (!read.rows.isEmpty()) {
    const DateTime now = DateTime::now(_engine.clock());
    QList<NoteItem> notes;
    for (const Json& row : read.rows) notes << _noteFromRow(row, now);
    NoteDatabase db(_engine.dataDir());
    net::Await<bool> opened([&db](std::function<void(bool)> done) { db.init(done); });
    if (!co_await opened) co_return QString::fromLatin1(NoteDatabase::notOpenError);
    net::Await<QString> written([&db, notes](std::function<void(QString)> done) {
      db.createAll(notes, [done](const QList<qint64>&, const QString& error) { done(error); });
    });
    if (const QString error = co_await written; !error.isEmpty()) co_return error;
    logLine(legacyLine("已导入 ") + QString::number(notes.size()) + QStringLiteral(" 条旧版便签"));
  }
  _finishLegacyFile(file, false);
  co_return QString();
}

QCoro::Task<QString> LegacyLocalDataImporter::_importLegacyRecords() {
  const QString file = _file("record.db");
  if (!QFileInfo::exists(file)) co_return QString();
  QCoro::Task<Rows> reading = _readRows(file, QStringLiteral("record"));
  const Rows read = co_await reading;
  if (!read.error.isEmpty()) co_return read.error;
  if (read.damaged) co_return QString();
  bool leftBehind = false;
  if (!read.rows.isEmpty()) {
    const qint64 now = _engine.clock().nowMillis();
    QList<RecordItem> records;
    for (const Json& row : read.rows) {
      // A record is the value of a day: one without a year has none (it would show as year 0).
      if (legacyIntIfReadable(legacyMember(row, "year")).value_or(0) <= 0) {
        logLine(legacyLine("跳过没有日期的旧版追踪记录: id=") + legacyText(row, "id"));
        leftBehind = true;
        continue;
      }
      records << _recordFromRow(row, now);
    }
    RecordDatabase db(_engine.dataDir());
    net::Await<bool> opened([&db](std::function<void(bool)> done) { db.init(done); });
    if (!co_await opened) co_return QString::fromLatin1(RecordDatabase::notOpenError);
    net::Await<QString> written([&db, records](std::function<void(QString)> done) {
      db.createAll(records, [done](const QList<qint64>&, const QString& error) { done(error); });
    });
    if (const QString error = co_await written; !error.isEmpty()) co_return error;
    logLine(legacyLine("已导入 ") + QString::number(records.size()) + QStringLiteral(" 条旧版追踪记录"));
  }
  _finishLegacyFile(file, leftBehind);
  co_return QString();
}

QCoro::Task<QString> LegacyLocalDataImporter::_importLegacyArranges() {
  const QString file = _file("arrange.db");
  if (!QFileInfo::exists(file)) co_return QString();
  QCoro::Task<Rows> reading = _readRows(file, QStringLiteral("arrange"));
  const Rows read = co_await reading;
  if (!read.error.isEmpty()) co_return read.error;
  if (read.damaged) co_return QString();
  bool leftBehind = false;
  if (!read.rows.isEmpty()) {
    QList<ArrangeItem> plans;
    for (const Json& row : read.rows) {
      QString why;
      std::optional<ArrangeItem> plan = ArrangeItem::fromDbMap(row, &why);
      if (!plan) {
        logLine(legacyLine("跳过无法读取的旧版排班: id=") + legacyText(row, "id") + QStringLiteral(", ") + why);
        leftBehind = true;
        continue;
      }
      plan->id = 0, plan->syncId = 0, plan->isSync = false, plan->isDelete = false;
      plans << *plan;
    }
    ArrangeDatabase db(_engine.dataDir());
    net::Await<QString> opened([&db](std::function<void(QString)> done) {
      db.init([done](bool ok, const QString& error) { done(ok ? QString() : error.isEmpty() ? QStringLiteral("arranges.db") : error); });
    });
    if (const QString error = co_await opened; !error.isEmpty()) co_return error;
    net::Await<QString> written([&db, plans](std::function<void(QString)> done) { db.createAll(plans, done); });
    if (const QString error = co_await written; !error.isEmpty()) co_return error;
    logLine(legacyLine("已导入 ") + QString::number(plans.size()) + QStringLiteral(" 条旧版排班"));
  }
  _finishLegacyFile(file, leftBehind);
  co_return QString();
}

QCoro::Task<QString> LegacyLocalDataImporter::importIfNeeded() {
  const QString folder = legacyFolder(_engine.dataDir());
  if (!QFileInfo(folder).isDir()) {
    logLine(legacyLine("未发现旧版数据库目录: ") + folder);
    co_return QString();
  }
  logLine(legacyLine("检查旧版本地数据库: ") + folder);
  // Each file on its own: one that fails stays for the next start, and the
  // others are imported all the same.
  using Step = QCoro::Task<QString> (LegacyLocalDataImporter::*)();
  QString firstError;
  for (const Step step : {&LegacyLocalDataImporter::_importLegacyEventsAndCategories, &LegacyLocalDataImporter::_importLegacyTodos,
                          &LegacyLocalDataImporter::_importLegacyNotes, &LegacyLocalDataImporter::_importLegacyRecords,
                          &LegacyLocalDataImporter::_importLegacyArranges}) {
    QCoro::Task<QString> running = (this->*step)();
    if (const QString error = co_await running; !error.isEmpty()) {
      logLine(legacyLine("导入步骤失败，下次启动再试: ") + error);
      if (firstError.isEmpty()) firstError = error;
    }
  }
  if (!firstError.isEmpty()) co_return firstError;
  QDir dir(folder);
  if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
      QDir().rmdir(folder))
    logLine(legacyLine("旧版数据库目录已清空并删除: ") + folder);
  co_return QString();
}
