#include "cycle/cycle_repository.h"

#include "cycle/core/cycle_model.h"

#include <QFile>

#include <algorithm>

Json CycleRow::toWire() const {
  Json j = Json::object();
  j["id"] = remoteId;
  j["client_id"] = entityKey;
  j["user_data"] = entityKey;
  j["data_type"] = 13;
  j["data"] = json::dump(data);
  j["is_delete"] = deleted ? 1 : 0;
  return j;
}

QString CycleRow::entityType() const {
  return data.is_object() && data.contains("entity_type") && data.at("entity_type").is_string()
             ? json::toQ(data.at("entity_type").get<std::string>())
             : QString();
}

Json CycleLocalOptions::toJson() const {
  Json j = Json::object();
  j["show"] = showInCalendar;
  j["reminders"] = reminders;
  j["lead"] = reminderDays;
  j["reminder_minutes"] = reminderMinutes;
  j["cursor"] = cursor;
  if (reminderCycle) j["reminder_cycle"] = *reminderCycle;
  if (reminderScheduledAt) j["reminder_scheduled_at"] = *reminderScheduledAt;
  if (reminderPlan) j["reminder_plan"] = *reminderPlan;
  if (localReminderPlan) j["local_reminder_plan"] = *localReminderPlan;
  return j;
}

std::optional<CycleLocalOptions> CycleLocalOptions::fromJson(const Json& map, QString* error) {
  auto fail = [&](const char* key) {
    if (error) *error = QStringLiteral("cycle options: ") + QLatin1String(key);
    return std::nullopt;
  };
  if (!map.is_object()) return fail("not an object");
  CycleLocalOptions o;
  auto flag = [&](const char* key) { return map.contains(key) && map.at(key).is_boolean() && map.at(key).get<bool>(); };
  o.showInCalendar = flag("show");
  o.reminders = flag("reminders");
  if (map.contains("cloud") && map.at("cloud").is_boolean()) o.cloud = map.at("cloud").get<bool>();
  auto integer = [&](const char* key, std::optional<qint64>& out) {
    if (!map.contains(key) || map.at(key).is_null()) return true;
    if (!map.at(key).is_number_integer()) return false;
    out = map.at(key).get<qint64>();
    return true;
  };
  auto text = [&](const char* key, std::optional<QString>& out) {
    if (!map.contains(key) || map.at(key).is_null()) return true;
    if (!map.at(key).is_string()) return false;
    out = json::toQ(map.at(key).get<std::string>());
    return true;
  };
  std::optional<qint64> lead, minutes, cursor;
  if (!integer("lead", lead)) return fail("lead");
  if (!integer("reminder_minutes", minutes)) return fail("reminder_minutes");
  if (!integer("cursor", cursor)) return fail("cursor");
  if (!integer("reminder_scheduled_at", o.reminderScheduledAt)) return fail("reminder_scheduled_at");
  if (!text("reminder_cycle", o.reminderCycle)) return fail("reminder_cycle");
  if (!text("reminder_plan", o.reminderPlan)) return fail("reminder_plan");
  if (!text("local_reminder_plan", o.localReminderPlan)) return fail("local_reminder_plan");
  if (lead) o.reminderDays = int(std::clamp<qint64>(*lead, 0, 7));
  if (minutes) o.reminderMinutes = int(std::clamp<qint64>(*minutes, 0, 1439));
  if (cursor) o.cursor = *cursor;
  return o;
}

CycleLocalOptions CycleLocalOptions::withReminderPlan(std::optional<QString> cycle, std::optional<qint64> scheduledAt,
                                                      std::optional<QString> plan) const {
  CycleLocalOptions copy = *this;
  copy.cloud.reset();
  copy.reminderCycle = std::move(cycle);
  copy.reminderScheduledAt = scheduledAt;
  copy.reminderPlan = std::move(plan);
  return copy;
}

namespace {

// Keeps the file and its companions readable by the owner alone; SQLite gives
// a -wal or -shm it makes later the main file's mode.
bool cycleRestrictFiles(const QString& path) {
  const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  for (const QString& file : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
    if (QFile::exists(file)) QFile::setPermissions(file, mode);
  return true;
}

bool cycleDecodeRow(const SqliteStatement& s, CycleRow& row, QString& why) {
  row.entityKey = s.text(0);
  auto payload = json::parse(s.utf8(1));
  if (!payload || !payload->is_object()) {
    why = QStringLiteral("payload is not a JSON object");
    return false;
  }
  if (s.type(2) != 1 || s.type(5) != 1) {  // SQLITE_INTEGER
    why = QStringLiteral("remote_id or revision is not an integer");
    return false;
  }
  row.data = std::move(*payload);
  row.remoteId = s.int64(2);
  row.dirty = s.type(3) == 1 && s.int64(3) == 1;
  row.deleted = s.type(4) == 1 && s.int64(4) == 1;
  row.revision = s.int64(5);
  return true;
}

const char* const cycleSelectRows =
    "SELECT entity_key, payload, remote_id, dirty, deleted, revision FROM cycle_entities WHERE account = ? ORDER BY rowid";

// Fails at the first row that does not decode, naming it in `error`: the
// manager then shows its load error and the row stays in the file as it is.
bool cycleReadRows(SqliteDatabase& db, const QString& account, CycleRepository::Loaded& out, QString& error) {
  QString damaged;
  const bool read = db.query(QString::fromLatin1(cycleSelectRows), {account}, [&](const SqliteStatement& s) {
    if (!damaged.isEmpty()) return;
    CycleRow row;
    QString why;
    if (cycleDecodeRow(s, row, why)) out.rows << std::move(row);
    else damaged = QStringLiteral("cycle row ") + s.text(0) + QStringLiteral(": ") + why;
  });
  if (!read) return false;
  if (damaged.isEmpty()) return true;
  out = {};
  error = damaged;
  return false;
}

}  // namespace

CycleRepository::CycleRepository(const QString& path)
    : _worker(std::make_unique<SqliteWorker>(this, path, schema(), QStringLiteral("[CycleRepository]"),
                                             SqliteWorker::Options{.salvageDamagedFile = true})) {}

CycleRepository::~CycleRepository() = default;

SqliteDatabase::Schema CycleRepository::schema() {
  SqliteDatabase::Schema schema;
  schema.version = schemaVersion;
  schema.onCreate = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral(
               "CREATE TABLE cycle_entities(account TEXT NOT NULL,entity_key TEXT NOT NULL,payload TEXT NOT NULL,"
               "remote_id INTEGER NOT NULL DEFAULT 0,dirty INTEGER NOT NULL DEFAULT 1,deleted INTEGER NOT NULL "
               "DEFAULT 0,revision INTEGER NOT NULL DEFAULT 0,PRIMARY KEY(account,entity_key))")) &&
           db.exec(QStringLiteral("CREATE TABLE cycle_options(account TEXT PRIMARY KEY,payload TEXT NOT NULL)"));
  };
  schema.onOpen = [](SqliteDatabase& db) { return cycleRestrictFiles(db.path()); };
  return schema;
}

void CycleRepository::load(const QString& account, std::function<void(Loaded, QString error)> done) {
  _worker->read<Loaded>([account](SqliteDatabase& db, Loaded& out, QString& error) { return cycleReadRows(db, account, out, error); },
                        std::move(done));
}

void CycleRepository::loadOptions(const QString& account,
                                  std::function<void(CycleLocalOptions, QString error)> done) {
  _worker->read<CycleLocalOptions>(
      [account](SqliteDatabase& db, CycleLocalOptions& out, QString& error) {
        std::optional<std::string> payload;
        if (!db.query(QStringLiteral("SELECT payload FROM cycle_options WHERE account = ?"), {account},
                      [&](const SqliteStatement& s) { payload = s.utf8(0); }))
          return false;
        if (!payload) return true;
        const auto parsed = json::parse(*payload);
        const auto options = parsed ? CycleLocalOptions::fromJson(*parsed, &error) : std::nullopt;
        if (!options) {
          if (error.isEmpty()) error = QStringLiteral("cycle options: not JSON");
          return false;
        }
        out = *options;
        return true;
      },
      std::move(done));
}

void CycleRepository::commit(const QString& account, const QList<CycleRow>& rows, const CycleLocalOptions& options,
                             Done done) {
  const QString optionsText = json::dump(options.toJson());
  _worker->submit(
      "commit",
      [account, rows, optionsText](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          auto put = db.prepare(QStringLiteral(
              "INSERT OR REPLACE INTO cycle_entities(account,entity_key,payload,remote_id,dirty,deleted,revision) "
              "VALUES(?,?,?,?,?,?,?)"));
          if (!put) return false;
          for (const CycleRow& r : rows) {
            put->reset();
            if (!put->bindAll({account, r.entityKey, json::dump(r.data), r.remoteId, qint64(r.dirty ? 1 : 0),
                               qint64(r.deleted ? 1 : 0), r.revision}) ||
                !put->run())
              return false;
          }
          return db.execute(QStringLiteral("INSERT OR REPLACE INTO cycle_options(account,payload) VALUES(?,?)"),
                            {account, optionsText});
        });
      },
      std::move(done));
}

void CycleRepository::mergeGuestInto(const QString& account, std::function<bool()> isCurrent, qint64 nowMs,
                                     std::function<void(MergeResult, QString error)> done) {
  if (account == QLatin1String("guest")) {
    QMetaObject::invokeMethod(this, [done] { done({}, QStringLiteral("请先登录")); }, Qt::QueuedConnection);
    return;
  }
  _worker->write<MergeResult>(
      "mergeGuestInto",
      [account, isCurrent, nowMs](SqliteDatabase& db, MergeResult& out, QString& error) {
        const QString switched = QStringLiteral("账号已切换，请重新合并");
        bool ok = SqliteWorker::inTransaction(db, [&] {
          Loaded guest, target;
          if (!cycleReadRows(db, QStringLiteral("guest"), guest, error) || !cycleReadRows(db, account, target, error))
            return false;
          QSet<QString> targetKeys;
          QList<CyclePeriod> periods;
          for (const CycleRow& r : target.rows) {
            targetKeys.insert(r.entityKey);
            if (!r.deleted && r.entityType() == QLatin1String("period"))
              if (auto p = CyclePeriod::fromJson(r.data, nullptr)) periods << *p;
          }
          QList<CycleRow> live;
          for (const CycleRow& r : guest.rows)
            if (!r.deleted) live << r;
          auto sortKey = [](const CycleRow& r) {
            return r.data.contains("start_date") && r.data.at("start_date").is_string()
                       ? json::toQ(r.data.at("start_date").get<std::string>())
                       : r.entityKey;
          };
          std::stable_sort(live.begin(), live.end(),
                           [&](const CycleRow& a, const CycleRow& b) { return sortKey(a) < sortKey(b); });
          const DateTime now = DateTime::fromMillis(nowMs, DateTimeKind::utc);
          auto insert = db.prepare(QStringLiteral(
              "INSERT INTO cycle_entities(account,entity_key,payload,remote_id,dirty,deleted,revision) "
              "VALUES(?,?,?,0,1,0,?)"));
          if (!insert) return false;
          for (const CycleRow& r : live) {
            if (!isCurrent()) {
              error = switched;
              return false;
            }
            bool take = !targetKeys.contains(r.entityKey);
            const bool isPeriod = r.entityType() == QLatin1String("period");
            std::optional<CyclePeriod> period;
            if (take && isPeriod) {
              // A guest period that does not read as one fails the whole merge:
              // nothing moves, and both accounts stay as they were.
              CycleError unread;
              period = CyclePeriod::fromJson(r.data, &unread);
              if (!period) {
                error = QStringLiteral("cycle row guest ") + r.entityKey + QStringLiteral(": ") + unread.message;
                return false;
              }
              take = !validateCyclePeriod(*period, periods, now);
            }
            const bool counted = r.entityType() != QLatin1String("settings");
            if (!take) {
              if (counted) ++out.retained;
              continue;
            }
            const qint64 revision = r.revision >= nowMs ? r.revision + 1 : nowMs;
            insert->reset();
            if (!insert->bindAll({account, r.entityKey, json::dump(r.data), revision}) || !insert->run() ||
                !db.execute(QStringLiteral("DELETE FROM cycle_entities WHERE account = 'guest' AND entity_key = ?"),
                            {r.entityKey}))
              return false;
            targetKeys.insert(r.entityKey);
            if (period) periods << *period;
            if (counted) ++out.imported;
          }
          if (!isCurrent()) {
            error = switched;
            return false;
          }
          return true;
        });
        if (!ok) out = {};
        return ok;
      },
      std::move(done));
}
