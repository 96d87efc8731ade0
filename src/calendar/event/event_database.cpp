#include "calendar/event/event_database.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_row_values.h"
#include "calendar/event/zone_wall_clock_migration.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/heap_release.h"
#include "time/date_time.h"
#include "utils/log.h"

#include <QDir>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include <malloc.h>
#include <sqlite3.h>

namespace {

const QStringList kColumns = {
    QStringLiteral("id"),
    QStringLiteral("categoryId"),
    QStringLiteral("remoteId"),
    QStringLiteral("icsUid"),
    QStringLiteral("etag"),
    QStringLiteral("googleSyncedRecurrenceFingerprint"),
    QStringLiteral("title"),
    QStringLiteral("description"),
    QStringLiteral("location"),
    QStringLiteral("start"),
    QStringLiteral("startTimezone"),
    QStringLiteral("startTimezoneDefinition"),
    QStringLiteral("endTimezoneDefinition"),
    QStringLiteral("end"),
    QStringLiteral("endTimezone"),
    QStringLiteral("allDay"),
    QStringLiteral("recurrence"),
    QStringLiteral("reminders"),
    QStringLiteral("hasLocalReminderOverride"),
    QStringLiteral("exDates"),
    QStringLiteral("color"),
    QStringLiteral("star"),
    QStringLiteral("specialData"),
    QStringLiteral("syncStatus"),
    QStringLiteral("syncRetryCount"),
    QStringLiteral("lastSyncAttempt"),
    QStringLiteral("syncError"),
    QStringLiteral("createdAt"),
    QStringLiteral("updatedAt"),
    QStringLiteral("deletedAt"),
};

QString columnType(const QString& column) {
  static const QHash<QString, QString> types = {
      {QStringLiteral("id"), QStringLiteral("TEXT PRIMARY KEY")},
      {QStringLiteral("allDay"), QStringLiteral("INTEGER")},
      {QStringLiteral("hasLocalReminderOverride"), QStringLiteral("INTEGER DEFAULT 0")},
      {QStringLiteral("star"), QStringLiteral("INTEGER DEFAULT 0")},
      {QStringLiteral("syncStatus"), QStringLiteral("INTEGER")},
      {QStringLiteral("syncRetryCount"), QStringLiteral("INTEGER")},
  };
  return types.value(column, QStringLiteral("TEXT"));
}

// Column names are ours, never the caller's: statements are built from them,
// values are always bound.
QString insertSql() {
  QStringList marks;
  for (int i = 0; i < kColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT OR REPLACE INTO events (") + kColumns.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString updateSql() {
  QStringList sets;
  for (const QString& c : kColumns) sets << c + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE events SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?");
}

std::vector<SqlValue> rowValues(const Json& row) {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const QString& c : kColumns) out.push_back(c.toStdString());
    return out;
  }();
  std::vector<SqlValue> values;
  values.reserve(keys.size() + 1);
  for (const std::string& key : keys) {
    const auto it = row.is_object() ? row.find(key) : row.end();
    values.push_back(it != row.end() ? EventDatabase::columnValue(*it) : SqlValue(nullptr));
  }
  return values;
}

QString rowId(const Json& row) {
  if (!row.is_object()) return {};
  auto it = row.find("id");
  return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A row as its column-name map, built straight from the statement: the keys
// are the column names in order and unique, so no lookup is needed.
class RowReader {
 public:
  Json operator()(const SqliteStatement& s) {
    if (_names.empty())
      for (int i = 0; i < s.columnCount(); ++i) _names.push_back(s.columnName(i).toStdString());
    Json row(Json::value_t::object);
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(_names.size());
    for (int i = 0; i < int(_names.size()); ++i)
      members.Container::emplace_back(_names[size_t(i)], valueOf(s, i, s.type(i)));
    return row;
  }

 private:
  static Json valueOf(const SqliteStatement& s, int i, int type) {
    switch (type) {
      case SQLITE_INTEGER: return s.int64(i);
      case SQLITE_FLOAT: return s.real(i);
      case SQLITE_TEXT: return s.utf8(i);
      case SQLITE_BLOB: return s.blob(i).toStdString();
      default: return nullptr;
    }
  }
  std::vector<std::string> _names;
};

// A column of the row a statement is on as the event decoder reads it,
// written in place: its kind and the payload of that kind (see
// EventRowValues::at). A blob counts as text, as in a row map, and an empty
// one (which has no bytes at all) as empty text.
void readCell(const SqliteStatement::Cell& c, EventRowValue& v) {
  switch (c.type) {
    case SQLITE_INTEGER:
      v.kind = EventRowValue::Kind::integer;
      v.integer = c.integer;
      break;
    case SQLITE_FLOAT:
      v.kind = EventRowValue::Kind::real;
      v.real = c.real;
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      v.kind = EventRowValue::Kind::text;
      v.utf8 = c.bytes.data() ? c.bytes : std::string_view("", 0);
      break;
    default: v.kind = EventRowValue::Kind::null; break;
  }
}

// A stretch of the load's rows copied out of SQLite, so that another thread
// can decode them while the worker reads on: one cell per column of each row,
// and every text of the stretch end to end in one buffer. Cleared and filled
// again, it keeps its room.
class RowStretch {
 public:
  static constexpr int rowLimit = 256;
  explicit RowStretch(int columns) : _columns(columns), _cells(size_t(columns) * rowLimit) {
    _texts.reserve(rowLimit * 512);
  }

  // The row the statement is on. Each cell is written in its place: the
  // room for every row is made once.
  void add(const SqliteStatement& s) {
    Cell* const cells = _cells.data() + size_t(_rows) * size_t(_columns);
    for (int i = 0; i < _columns; ++i) {
      EventRowValue v;
      readCell(s.cell(i), v);
      Cell& cell = cells[i];
      cell.kind = v.kind;
      if (v.kind == EventRowValue::Kind::integer) cell.integer = v.integer;
      else if (v.kind == EventRowValue::Kind::real) cell.real = v.real;
      else if (v.kind == EventRowValue::Kind::text) {
        cell.offset = _texts.size();
        cell.size = quint32(v.utf8.size());
        _texts.append(v.utf8);
      }
    }
    ++_rows;
  }
  void clear() {
    _texts.clear();
    _rows = 0;
  }
  [[nodiscard]] bool full() const { return _rows == rowLimit; }
  [[nodiscard]] bool empty() const { return _rows == 0; }
  [[nodiscard]] int rows() const { return _rows; }

  // Row `r` as the decoder reads it, its texts valid while this stretch is.
  // Each member is written in place: its kind, and the payload of that kind.
  void read(int r, const std::vector<int>& keys, EventRowValues& row) const {
    const Cell* cells = _cells.data() + size_t(r) * size_t(_columns);
    for (int i = 0; i < _columns; ++i) {
      const int key = keys[size_t(i)];
      if (key < 0) continue;
      const Cell& cell = cells[i];
      EventRowValue& v = row.at(key);
      v.kind = cell.kind;
      if (cell.kind == EventRowValue::Kind::integer) v.integer = cell.integer;
      else if (cell.kind == EventRowValue::Kind::real) v.real = cell.real;
      else if (cell.kind == EventRowValue::Kind::text)
        v.utf8 = std::string_view(_texts.data() + cell.offset, cell.size);
    }
  }

 private:
  struct Cell {
    EventRowValue::Kind kind = EventRowValue::Kind::null;
    quint32 size = 0;
    union {
      qint64 integer = 0;
      double real;
      size_t offset;
    };
  };
  int _columns;
  int _rows = 0;
  std::vector<Cell> _cells;
  std::string _texts;
};

// The heap room that decoding one stretch takes, at most: its events and
// their texts. Below malloc's smallest threshold for a mapping of its own.
constexpr size_t stretchHeapRoom = 112 * 1024;

struct DecodedRows {
  QList<std::shared_ptr<CalendarEvent>> events;
  QStringList unreadable;
  [[nodiscard]] qsizetype rows() const { return events.size() + unreadable.size(); }
};

// Decodes the rows of one pass of the load on a few threads while the
// readers read on, and hands them back in the order they were read. Each
// reader fills a lane of its own; a lane's rows come back in its order.
// Each decoding thread keeps its own table of the texts rows repeat; the
// stretches are made once and used again, so their room is not strewn among
// the events.
class RowDecoders {
 public:
  using Sink = std::function<void(DecodedRows&)>;

  // The rows of one reader: filled by one thread only. Each stretch is handed
  // to the lane's sink as soon as it and every stretch before it are decoded,
  // on whichever thread finishes it, one stretch at a time: the events are
  // handed on while still in that thread's cache, and the reader only reads.
  // A lane made closed keeps its decoded stretches until it is opened (a
  // later range's rows, which come after the ranges before it).
  class Lane {
   public:
    explicit Lane(const Sink& sink, bool open = true) : _sink(sink), isOpen(open) {}

   private:
    friend class RowDecoders;
    const Sink& _sink;
    RowStretch* filling = nullptr;
    // Where the readers decode their own rows: the stretch decoded so far,
    // the row read in place and the table of repeated texts, the lane's own.
    DecodedRows decoded;
    EventRowValues row;
    std::unique_ptr<EventRowSharing> sharing;
    std::deque<QFuture<void>> inFlight;
    // Guarded by `handing`: the stretches decoded out of turn (or before the
    // lane opened), by number, and whether a thread is handing them on.
    std::mutex handing;
    quint64 submitted = 0, nextToHand = 0;
    std::map<quint64, DecodedRows> waiting;
    bool isOpen;
    bool handingOn = false;
  };

  // `readers`: how many lanes fill at once.
  RowDecoders(const SqliteStatement& s, int readers)
      : _idKey(EventRowValues::keyOf("id")),
        _decodeOnReaders(readers >= std::min(decodingReaders, QThread::idealThreadCount())) {
    // Which member each column holds is looked up once.
    for (int i = 0; i < s.columnCount(); ++i) _keys.push_back(EventRowValues::keyOf(s.columnName(i).toStdString()));
    // Two threads and the readers, which decode a stretch themselves when
    // they have to wait for it. Where the readers have a core each and no
    // more are left, or are four, each decodes every row as it reads it, in
    // its own cache: a thread of its own would only take the readers' turns,
    // and four readers' stretches waiting for two threads would add to the
    // load's peak of memory.
    const int threads = _decodeOnReaders ? 0 : std::clamp(QThread::idealThreadCount() - 1, 1, 2);
    if (threads > 0) _pool.setMaxThreadCount(threads);
    // One table for each thread, and one for each reader.
    for (int i = 0; i < threads + readers; ++i) _idleSharing.push_back(std::make_unique<EventRowSharing>());
  }

  // The row the statement is on.
  void add(Lane& lane, const SqliteStatement& s) {
    if (_decodeOnReaders) return decodeHere(lane, s);
    if (!lane.filling) lane.filling = takeSpare();
    lane.filling->add(s);
    if (lane.filling->full()) submit(lane);
  }
  // Every row the lane read decoded, and handed on unless the lane is
  // closed. Once it returns, nothing looks at the lane any more.
  void finish(Lane& lane) {
    if (lane.filling && !lane.filling->empty()) submit(lane);
    if (lane.decoded.rows() > 0) handDecoded(lane);
    for (QFuture<void>& stretch : lane.inFlight) stretch.waitForFinished();
    lane.inFlight.clear();
    if (lane.sharing) {
      std::lock_guard lock(_mutex);
      _idleSharing.push_back(std::move(lane.sharing));
    }
  }
  // Hands on the stretches a closed lane decoded so far, on this thread; the
  // rest go on as they are decoded.
  static void open(Lane& lane) {
    std::unique_lock lock(lane.handing);
    lane.isOpen = true;
    handWaiting(lane, lock);
  }

 private:
  // Decodes the stretch being filled on the pool, and waits for the oldest
  // while too many are queued.
  void submit(Lane& lane) {
    lane.inFlight.push_back(QtConcurrent::run(
        &_pool, [this, &lane, number = lane.submitted++, stretch = std::exchange(lane.filling, nullptr)] {
          DecodedRows out = decode(*stretch);
          stretch->clear();
          {
            std::lock_guard lock(_mutex);
            _spare.push_back(stretch);
          }
          handOn(lane, number, std::move(out));
        }));
    while (!lane.inFlight.empty() &&
           (lane.inFlight.front().isFinished() || int(lane.inFlight.size()) > inFlightLimit)) {
      lane.inFlight.front().waitForFinished();
      lane.inFlight.pop_front();
    }
  }
  // Hands a stretch on in its turn.
  static void handOn(Lane& lane, quint64 number, DecodedRows decoded) {
    std::unique_lock lock(lane.handing);
    lane.waiting.emplace(number, std::move(decoded));
    handWaiting(lane, lock);
  }
  // The thread that finds the lane open and no other handing on hands on
  // every stretch whose turn has come; the others leave theirs to it.
  static void handWaiting(Lane& lane, std::unique_lock<std::mutex>& lock) {
    if (lane.handingOn || !lane.isOpen) return;
    lane.handingOn = true;
    for (auto next = lane.waiting.find(lane.nextToHand); next != lane.waiting.end();
         next = lane.waiting.find(lane.nextToHand)) {
      DecodedRows turn = std::move(next->second);
      lane.waiting.erase(next);
      ++lane.nextToHand;
      lock.unlock();
      lane._sink(turn);
      lock.lock();
    }
    lane.handingOn = false;
  }
  RowStretch* takeSpare() {
    std::lock_guard lock(_mutex);
    if (_spare.empty()) {
      _stretches.push_back(std::make_unique<RowStretch>(int(_keys.size())));
      return _stretches.back().get();
    }
    RowStretch* stretch = _spare.back();
    _spare.pop_back();
    return stretch;
  }

  DecodedRows decode(const RowStretch& stretch) {
    std::unique_ptr<EventRowSharing> sharing;
    {
      std::lock_guard lock(_mutex);
      sharing = std::move(_idleSharing.back());
      _idleSharing.pop_back();
    }
    openHeapRoom(stretchHeapRoom);
    DecodedRows out;
    out.events.reserve(stretch.rows());
    EventRowValues row;
    for (int r = 0; r < stretch.rows(); ++r) {
      stretch.read(r, _keys, row);
      decodeRow(row, sharing.get(), out);
    }
    std::lock_guard lock(_mutex);
    _idleSharing.push_back(std::move(sharing));
    return out;
  }

  // Where the readers decode their own rows, each is decoded from the
  // statement as it is read, with nothing copied out of SQLite first; the
  // lane hands them on in stretches all the same.
  void decodeHere(Lane& lane, const SqliteStatement& s) {
    if (lane.decoded.rows() == 0) {
      if (!lane.sharing) {
        std::lock_guard lock(_mutex);
        lane.sharing = std::move(_idleSharing.back());
        _idleSharing.pop_back();
      }
      openHeapRoom(stretchHeapRoom);
      lane.decoded.events.reserve(RowStretch::rowLimit);
    }
    readRow(s, lane.row);
    decodeRow(lane.row, lane.sharing.get(), lane.decoded);
    if (lane.decoded.rows() == RowStretch::rowLimit) handDecoded(lane);
  }
  static void handDecoded(Lane& lane) {
    handOn(lane, lane.submitted++, std::exchange(lane.decoded, {}));
  }

  // The row the statement is on, as RowStretch::read gives a copied one: its
  // texts (and blobs) valid until the statement moves on.
  void readRow(const SqliteStatement& s, EventRowValues& row) const {
    for (int i = 0; i < int(_keys.size()); ++i)
      if (const int key = _keys[size_t(i)]; key >= 0) readCell(s.cell(i), row.at(key));
  }

  // One row decoded into `out`, or named there as unreadable.
  void decodeRow(const EventRowValues& row, EventRowSharing* sharing, DecodedRows& out) const {
    try {
      out.events << decodeSharedEventRow(row, sharing);
    } catch (const std::exception& e) {
      const EventRowValue& id = row[_idKey];
      const QString idText = id.kind == EventRowValue::Kind::text
                                 ? QString::fromUtf8(id.utf8.data(), qsizetype(id.utf8.size()))
                                 : QString();
      out.unreadable << idText + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }

  // How far a reader reads ahead of the decoding before it waits for it
  // (8,192 rows, some megabytes of text): the reading sets the load's pace,
  // and where few cores leave the threads behind, they catch up once the
  // rows are read rather than hold the reading back.
  static constexpr int inFlightLimit = 32;

  // From this many readers on, each decodes its own rows.
  static constexpr int decodingReaders = 4;

  std::vector<int> _keys;
  const int _idKey;
  const bool _decodeOnReaders;
  std::mutex _mutex;  // guards the stretches, the spares and the idle sharing tables
  std::vector<std::unique_ptr<EventRowSharing>> _idleSharing;
  std::vector<std::unique_ptr<RowStretch>> _stretches;
  std::vector<RowStretch*> _spare;
  // Last, so that it is gone first: its end waits for every queued stretch.
  QThreadPool _pool;
};

// How a load read its rows in row-id ranges at once.
enum class SplitRead {
  unsplit,      // nothing was read: too few cores or rows, or no lock or other connection to be had
  read,         // every row, handed on in the file's order
  failed,       // the store's connection failed (its error says why)
  otherFailed,  // another reader's connection failed: the rows handed on are void
};

// Below this span of row ids, one reader is as quick as two (and so for each further reader).
constexpr qint64 splitReadMinRows = 4096;

// How many ranges a load reads at once on this many cores: reading sets its
// pace, and each reader needs a core, and about half of another for the
// decoding of its rows. Past four, a reader more gains little.
int splitReadersFor(int cores) { return cores < 2 ? 1 : std::clamp(cores / 2, 2, 4); }

// Reads the events as row-id ranges at once: the first on `db` on this
// thread, handed on as they are decoded, and each of the others on a
// connection of its own on a thread of its own, handed on after the range
// before it (each stretch as soon as that range is all handed on), so the
// rows come in the file's order. All read one snapshot: each other
// connection begins its read while `db` holds the write lock (taken without
// waiting, and held until the read ends), so nothing can be committed
// between them.
SplitRead readInParts(SqliteDatabase& db, std::unique_ptr<RowDecoders>& decoders, RowDecoders::Lane& lane,
                      const RowDecoders::Sink& sink) {
  int readers = splitReadersFor(QThread::idealThreadCount());
  if (readers < 2) return SplitRead::unsplit;
  // Another program's write lock leaves the load to one reader, which needs none.
  if (!db.execWithoutWaiting(QStringLiteral("BEGIN IMMEDIATE"))) return SplitRead::unsplit;
  // Nothing is written: the end undoes nothing. (Declared first: the
  // statements end before it.)
  struct EndRead {
    SqliteDatabase& db;
    ~EndRead() { (void)db.exec(QStringLiteral("ROLLBACK")); }
  } endRead{db};
  qint64 first = 0, last = -1;
  // Each bound on its own, so that each is one step down the table, not a scan.
  if (!db.query(QStringLiteral("SELECT (SELECT min(rowid) FROM events), (SELECT max(rowid) FROM events)"), {},
                [&](const SqliteStatement& s) {
        if (s.isNull(0)) return;
        first = s.int64(0);
        last = s.int64(1);
      }))
    return SplitRead::unsplit;
  if (first < 0) return SplitRead::unsplit;
  readers = int(std::min<qint64>(readers, 1 + (last - first) / splitReadMinRows));
  if (readers < 2) return SplitRead::unsplit;
  // The first range is the smaller (nine tenths of an even share): its
  // thread hands on its own rows and then the others', while their readers
  // still read. The others share the rest evenly; range k begins at bounds[k].
  const qint64 span = last - first;
  std::vector<qint64> bounds{first, first + span / 20 * 18 / readers + 1};
  for (int k = 2; k < readers; ++k) bounds.push_back(bounds[1] + (last + 1 - bounds[1]) / (readers - 1) * (k - 1));
  const auto firstRows = db.prepare(QStringLiteral("SELECT * FROM events WHERE rowid < ?"));
  if (!firstRows || !firstRows->bindAll({bounds[1]})) return SplitRead::unsplit;

  struct OtherRange {
    std::unique_ptr<SqliteDatabase> db;
    std::unique_ptr<SqliteStatement> rows;
    bool hasRow = false;
    std::unique_ptr<RowDecoders::Lane> lane;
    QFuture<bool> read;
  };
  std::vector<OtherRange> others(size_t(readers - 1));
  for (size_t k = 0; k < others.size(); ++k) {
    OtherRange& r = others[k];
    const bool lastRange = k + 1 == others.size();
    r.db = SqliteDatabase::openReader(db.path());
    // Each page is read once, so a small page cache does (the default of
    // 2 MB a connection would add its size to the load's peak).
    if (!r.db || !r.db->exec(QStringLiteral("PRAGMA cache_size = -256")) || !r.db->exec(QStringLiteral("BEGIN")))
      return SplitRead::unsplit;
    r.rows = r.db->prepare(lastRange ? QStringLiteral("SELECT * FROM events WHERE rowid >= ?")
                                     : QStringLiteral("SELECT * FROM events WHERE rowid >= ? AND rowid < ?"));
    if (!r.rows) return SplitRead::unsplit;
    const bool bound = lastRange ? r.rows->bindAll({bounds[k + 1]}) : r.rows->bindAll({bounds[k + 1], bounds[k + 2]});
    if (!bound) return SplitRead::unsplit;
    // Its first step begins its snapshot, under the lock.
    r.hasRow = r.rows->next();
    if (r.rows->failed()) return SplitRead::unsplit;
  }

  decoders = std::make_unique<RowDecoders>(*others.front().rows, readers);
  std::atomic<bool> stop{false};
  // Declared after the ranges, so that its end (waiting for every reader)
  // comes before theirs.
  QThreadPool readerThreads;
  readerThreads.setMaxThreadCount(readers - 1);
  for (OtherRange& r : others) {
    r.lane = std::make_unique<RowDecoders::Lane>(sink, false);
    r.read = QtConcurrent::run(&readerThreads, [&r, &stop, &decoders] {
      for (bool row = r.hasRow; row && !stop.load(std::memory_order_relaxed); row = r.rows->next())
        decoders->add(*r.lane, *r.rows);
      return !r.rows->failed();
    });
  }
  while (firstRows->next()) decoders->add(lane, *firstRows);
  bool whole = !firstRows->failed();
  if (whole) decoders->finish(lane);
  else stop = true;
  // Each range is handed on once the one before it is: opened, then
  // finished once its reader is done.
  bool othersWhole = true;
  for (OtherRange& r : others) {
    if (whole && othersWhole) RowDecoders::open(*r.lane);
    if (!r.read.result()) {
      othersWhole = false;
      stop = true;
    }
    decoders->finish(*r.lane);
  }
  if (!whole) return SplitRead::failed;
  if (!othersWhole) return SplitRead::otherFailed;
  return SplitRead::read;
}

bool runInTransaction(SqliteDatabase& db, QString&, const std::function<bool()>& body) {
  return SqliteWorker::inTransaction(db, body);
}

}  // namespace

EventDatabase::EventDatabase(Engine& engine)
    : EventDatabase(QDir(engine.dataDir()).filePath(QString::fromLatin1(fileName))) {
  // A rebuild found by a write; the load tells its own, and the store tells
  // its failed writes.
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("日程数据库"), {});
}

EventDatabase::EventDatabase(const QString& path)
    : _path(path),
      _worker(std::make_unique<SqliteWorker>(
          this, path, schema(), QStringLiteral("[EventDatabase]"),
          SqliteWorker::Options{.openLogLine = QStringLiteral("EventDatabase 打开数据库: ") + path,
                                .salvageDamagedFile = true})) {}

EventDatabase::~EventDatabase() { _worker.reset(); }

const QStringList& EventDatabase::columns() { return kColumns; }

QString EventDatabase::createTableSql() {
  QStringList defs;
  for (const QString& c : kColumns) defs << c + QLatin1Char(' ') + columnType(c);
  return QStringLiteral("CREATE TABLE events (") + defs.join(QStringLiteral(", ")) + QStringLiteral(")");
}

SqliteDatabase::Schema EventDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) { return db.exec(createTableSql()); };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    // The order is part of the file format: the definition columns come first,
    // so that an upgraded table has them before the later additions.
    if (oldVersion < 5 && (!db.exec(QStringLiteral("ALTER TABLE events ADD COLUMN startTimezoneDefinition TEXT")) ||
                           !db.exec(QStringLiteral("ALTER TABLE events ADD COLUMN endTimezoneDefinition TEXT"))))
      return false;
    if (oldVersion < 2 && !migrateTimedRowsToZoneWallClock(db, QStringLiteral("events"))) return false;
    if (oldVersion < 3 &&
        !db.exec(QStringLiteral("ALTER TABLE events ADD COLUMN hasLocalReminderOverride INTEGER DEFAULT 0")))
      return false;
    if (oldVersion < 4 && !db.exec(QStringLiteral("ALTER TABLE events ADD COLUMN googleSyncedRecurrenceFingerprint TEXT")))
      return false;
    return true;
  };
  return s;
}

SqlValue EventDatabase::columnValue(const Json& value) {
  if (value.is_null()) return nullptr;
  if (value.is_boolean()) return qint64(value.get<bool>() ? 1 : 0);
  if (value.is_number_integer()) return qint64(value.get<qint64>());
  if (value.is_number_unsigned()) return qint64(value.get<quint64>());
  if (value.is_number_float()) return value.get<double>();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return json::dump(value);
}

void EventDatabase::submitWrite(const char* what, Action action, Done done) {
  const QString label = QString::fromLatin1(what);
  _worker->submit(what, std::move(action), [label, done = std::move(done)](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("[EventDatabase] ") + label + QStringLiteral(" failed: ") + error);
    if (done) done(error);
  });
}

void EventDatabase::submitRead(std::function<bool(SqliteDatabase&, QList<Json>&, QString&)> action, RowsDone done) {
  _worker->read<QList<Json>>(
      [action = std::move(action)](SqliteDatabase& db, QList<Json>& rows, QString& error) {
        rows.clear();
        return action(db, rows, error);
      },
      std::move(done));
}

namespace {

// INSERT OR REPLACE, UPDATE by id and DELETE by id, of whole rows inside the caller's transaction.
bool insertEventRows(SqliteDatabase& db, const QList<Json>& rows) {
  auto stmt = db.prepare(insertSql());
  if (!stmt) return false;
  for (const Json& row : rows) {
    stmt->reset();
    if (!stmt->bindAll(rowValues(row)) || !stmt->run()) return false;
  }
  return true;
}

bool updateEventRows(SqliteDatabase& db, const QList<Json>& rows) {
  auto stmt = db.prepare(updateSql());
  if (!stmt) return false;
  for (const Json& row : rows) {
    auto values = rowValues(row);
    values.emplace_back(rowId(row));
    stmt->reset();
    if (!stmt->bindAll(values) || !stmt->run()) return false;
  }
  return true;
}

bool deleteEventRows(SqliteDatabase& db, const QStringList& ids) {
  auto stmt = db.prepare(QStringLiteral("DELETE FROM events WHERE id = ?"));
  if (!stmt) return false;
  for (const QString& id : ids) {
    stmt->reset();
    if (!stmt->bindAll({id}) || !stmt->run()) return false;
  }
  return true;
}

}  // namespace

void EventDatabase::submitRows(bool insert, qsizetype count, std::function<QList<Json>()> rows, Done done) {
  if (insert && count > 1) logLine(QStringLiteral("即将批量插入 ") + QString::number(count) + QStringLiteral(" 个事件"));
  submitWrite(insert ? "insert" : "update", [insert, rows = std::move(rows)](SqliteDatabase& db, QString& error) {
    const QList<Json> made = rows();
    // Nothing to update still answers after the writes started before it.
    if (!insert && made.isEmpty()) return true;
    return runInTransaction(db, error, [&] { return insert ? insertEventRows(db, made) : updateEventRows(db, made); });
  }, std::move(done));
}

void EventDatabase::insertRows(QList<Json> rows, Done done) {
  const qsizetype count = rows.size();
  submitRows(true, count, [rows = std::move(rows)] { return rows; }, std::move(done));
}

void EventDatabase::updateRows(QList<Json> rows, Done done) {
  const qsizetype count = rows.size();
  submitRows(false, count, [rows = std::move(rows)] { return rows; }, std::move(done));
}

namespace {

QList<Json> fullRowsOf(const QList<CalendarEvent>& events) {
  QList<Json> rows;
  rows.reserve(events.size());
  for (const CalendarEvent& e : events) rows << e.toJsonFull();
  return rows;
}

}  // namespace

void EventDatabase::insertEvents(QList<CalendarEvent> events, Done done) {
  const qsizetype count = events.size();
  submitRows(true, count, [events = std::move(events)] { return fullRowsOf(events); }, std::move(done));
}

void EventDatabase::updateEvents(QList<CalendarEvent> events, Done done) {
  const qsizetype count = events.size();
  submitRows(false, count, [events = std::move(events)] { return fullRowsOf(events); }, std::move(done));
}

void EventDatabase::writeRows(QList<Json> inserts, QList<Json> updates, QStringList deletes, Done done) {
  submitWrite("write", [inserts = std::move(inserts), updates = std::move(updates), deletes = std::move(deletes)](
                           SqliteDatabase& db, QString& error) {
    return runInTransaction(db, error, [&] {
      return (inserts.isEmpty() || insertEventRows(db, inserts)) && (updates.isEmpty() || updateEventRows(db, updates)) &&
             (deletes.isEmpty() || deleteEventRows(db, deletes));
    });
  }, std::move(done));
}

void EventDatabase::writeEvents(QList<CalendarEvent> inserts, QList<CalendarEvent> updates, Done done) {
  const qsizetype count = inserts.size() + updates.size();
  if (count > 1) logLine(QStringLiteral("即将批量写入 ") + QString::number(count) + QStringLiteral(" 个事件"));
  submitWrite("write", [inserts = std::move(inserts), updates = std::move(updates)](SqliteDatabase& db, QString& error) {
    const QList<Json> insertRows = fullRowsOf(inserts), updateRows = fullRowsOf(updates);
    return runInTransaction(db, error, [&] {
      return (insertRows.isEmpty() || insertEventRows(db, insertRows)) &&
             (updateRows.isEmpty() || updateEventRows(db, updateRows));
    });
  }, std::move(done));
}

void EventDatabase::deleteIds(QStringList ids, Done done) {
  submitWrite("delete", [ids = std::move(ids)](SqliteDatabase& db, QString& error) {
    return runInTransaction(db, error, [&] { return deleteEventRows(db, ids); });
  }, std::move(done));
}

void EventDatabase::deleteByCategoryId(QString categoryId, Done done) {
  submitWrite("deleteByCategoryId", [categoryId](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM events WHERE categoryId = ?"), {categoryId});
  }, std::move(done));
}

void EventDatabase::moveToCategory(QString fromCategoryId, QString toCategoryId, Done done) {
  if (fromCategoryId == toCategoryId)
    return submitWrite("moveToCategory", [](SqliteDatabase&, QString&) { return true; }, std::move(done));
  submitWrite("moveToCategory", [fromCategoryId, toCategoryId](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("UPDATE events SET categoryId = ? WHERE categoryId = ?"),
                      {toCategoryId, fromCategoryId});
  }, std::move(done));
}

void EventDatabase::clearAll(Done done) {
  submitWrite("clearAll", [](SqliteDatabase& db, QString&) { return db.execute(QStringLiteral("DELETE FROM events")); },
              std::move(done));
}

void EventDatabase::markPendingRowsSynced(QList<PendingRow> rows, Done done) {
  submitWrite("markPendingRowsSynced", [rows = std::move(rows)](SqliteDatabase& db, QString& error) {
    return runInTransaction(db, error, [&] {
      auto stmt = db.prepare(
          QStringLiteral("UPDATE events SET syncStatus = ? WHERE id = ? AND syncStatus = ? AND updatedAt IS ?"));
      if (!stmt) return false;
      for (const PendingRow& row : rows) {
        stmt->reset();
        const SqlValue updatedAt = row.updatedAt ? SqlValue(*row.updatedAt) : SqlValue(nullptr);
        if (!stmt->bindAll({qint64(2), row.id, qint64(0), updatedAt}) || !stmt->run()) return false;
      }
      return true;
    });
  }, std::move(done));
}

void EventDatabase::selectAll(RowsDone done) {
  submitRead([](SqliteDatabase& db, QList<Json>& rows, QString&) {
    return db.query(QStringLiteral("SELECT * FROM events"), {}, [&, read = RowReader()](const SqliteStatement& s) mutable { rows << read(s); });
  }, std::move(done));
}

void EventDatabase::selectAllEvents(EventsDone done, EventsRead read, RowsCounted counted) {
  _worker->access<LoadedEvents>([read = std::move(read), counted = std::move(counted)](
                                    SqliteWorker::Connection& c, LoadedEvents& loaded, QString& error) {
    // Whether the next stretch handed on begins a new pass, and the rows its
    // pass counted, still to be told.
    bool restart = false;
    std::optional<qsizetype> countToTell;
    // Called one stretch at a time, in the rows' order (see RowDecoders):
    // the count is told there too, so that sizing the owner's tables is not
    // the reader's work.
    const auto take = [&](DecodedRows& decoded) {
      if (const auto rows = std::exchange(countToTell, std::nullopt); rows && counted) counted(*rows);
      if (read) read(decoded.events, std::exchange(restart, false));
      for (auto& event : decoded.events) loaded.events << std::move(event);
      loaded.unreadable << decoded.unreadable;
    };
    const RowDecoders::Sink sink = take;
    int passes = 0;
    std::unique_ptr<RowDecoders> decoders;
    RowDecoders::Lane lane(sink);
    // A new pass (over a rebuilt file, or after another reader failed): the
    // pass before ends as it was read (every row decoded, its runs handed
    // over), and the restart voids it.
    const auto beginPass = [&] {
      if (passes++ > 0) {
        if (decoders) decoders->finish(lane);
        decoders.reset();
        restart = true;
      }
      loaded = {};
    };
    // The rows are counted from the id index, a small part of the file, so
    // that the answer's list and the owner's tables are sized once instead of
    // growing step by step. A count that fails sizes nothing; the read says why.
    const auto countRows = [&](SqliteDatabase& db) {
      qsizetype rows = 0;
      if (!db.query(QStringLiteral("SELECT count(*) FROM events"), {},
                    [&](const SqliteStatement& s) { rows = qsizetype(s.int64(0)); }))
        return;
      loaded.events.reserve(rows);
      countToTell = rows;
    };
    c.run([&](SqliteDatabase& db, QString&) {
      beginPass();
      countRows(db);
      switch (readInParts(db, decoders, lane, sink)) {
        case SplitRead::read: return true;
        case SplitRead::failed: return false;
        case SplitRead::otherFailed: beginPass(); break;
        case SplitRead::unsplit: break;
      }
      return db.query(QStringLiteral("SELECT * FROM events"), {}, [&](const SqliteStatement& s) {
        if (!decoders) decoders = std::make_unique<RowDecoders>(s, 1);
        decoders->add(lane, s);
      });
    }, error);
    if (decoders) {
      decoders->finish(lane);
      decoders.reset();
      // The stretches' room goes back to the system, not kept as slack.
      malloc_trim(0);
    }
    // A pass that read no row still tells its count, and voids the one before.
    if (const auto rows = std::exchange(countToTell, std::nullopt); rows && counted) counted(*rows);
    if (read && restart) read({}, true);
    if (SqliteDatabase::isBusyCode(SqliteWorker::codeOf(error))) {
      loaded = {};
      loaded.busy = true;
    }
    // A damaged file was kept aside and rebuilt, and the rows read again:
    // this load tells of it.
    if (auto outcome = std::exchange(c.salvaged, std::nullopt)) {
      logLine(QStringLiteral("[EventDatabase] events.db 已损坏，已重建"));
      loaded.recovery = Recovery{outcome->backupPath, outcome->rowsRecovered, outcome->rowsDropped, outcome->error};
    }
  }, [done = std::move(done)](LoadedEvents loaded, const QString& error) {
    if (done) done(std::move(loaded), error);
  });
}

void EventDatabase::selectById(QString id, RowsDone done) {
  submitRead([id](SqliteDatabase& db, QList<Json>& rows, QString&) {
    return db.query(QStringLiteral("SELECT * FROM events WHERE id = ? LIMIT 1"), {id},
                    [&, read = RowReader()](const SqliteStatement& s) mutable { rows << read(s); });
  }, std::move(done));
}

void EventDatabase::selectByCategoryId(QString categoryId, RowsDone done) {
  submitRead([categoryId](SqliteDatabase& db, QList<Json>& rows, QString&) {
    return db.query(QStringLiteral("SELECT * FROM events WHERE categoryId = ?"), {categoryId},
                    [&, read = RowReader()](const SqliteStatement& s) mutable { rows << read(s); });
  }, std::move(done));
}
