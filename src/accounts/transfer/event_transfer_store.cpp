#include "accounts/transfer/event_transfer_store.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/json_text_writer.h"
#include "utils/log.h"
#include "utils/sqlite_worker.h"

#include <QPointer>

namespace {

SqliteDatabase::Schema transferJournalSchema() {
  SqliteDatabase::Schema schema;
  schema.version = 1;
  schema.onCreate = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral("CREATE TABLE event_transfers (owner TEXT NOT NULL, sourceId TEXT NOT NULL, "
                                  "payload TEXT NOT NULL, PRIMARY KEY(owner, sourceId))"));
  };
  return schema;
}

// A payload that is not a JSON object fails its read.
bool transferJournalDecode(const QString& text, QList<Json>& out, QString& error) {
  const auto value = json::parse(text);
  if (!value || !value->is_object()) {
    error = QStringLiteral("日程移动记录已损坏");
    return false;
  }
  out.append(*value);
  return true;
}

}  // namespace

EventTransferStore::EventTransferStore(Engine& engine)
    : _engine(engine),
      _worker(std::make_unique<SqliteWorker>(this, path(), transferJournalSchema(), QStringLiteral("[EventTransfer]"),
                                             SqliteWorker::Options{.salvageDamagedFile = true})) {
  // A damaged journal is kept aside and rebuilt from the entries that still
  // read, which resume as ever; a move whose entry was lost may be half done.
  QPointer<EventTransferStore> self(this);
  _worker->setSalvagedHandler([self](const sqlite_salvage::Outcome& outcome) {
    if (!self) return;
    QString message =
        QStringLiteral("日程移动记录已损坏，已读取其中 %1 条，这些移动将继续完成").arg(outcome.rowsRecovered) +
        DataAlerts::keptAsideText(outcome.backupPath, outcome.rowsDropped);
    message += QStringLiteral("；其他进行中的移动可能未完成，请检查最近在账户之间移动的日程");
    if (!outcome.replaced()) message += QStringLiteral("；文件未能修复，移动记录将不会保存：") + outcome.error;
    self->_engine.get<DataAlerts>().raise(message);
  });
}

EventTransferStore::~EventTransferStore() = default;

QString EventTransferStore::path() const { return _engine.dataDir() + QStringLiteral("/event_transfers.db"); }

void EventTransferStore::save(const QString& owner, const QString& sourceId, const Json& payload, Done done) {
  // The entry goes to the file as the UTF-8 text it is written as: no round
  // trip through UTF-16 and no copy. Its room is taken at once at the last
  // entry's size, so the text does not grow in steps, each a copy onto fresh
  // pages. An existing row keeps its place and its key, and only its text is
  // rewritten.
  std::string text;
  text.reserve(_lastTextBytes);
  json::dumpInto(text, payload);
  _lastTextBytes = text.size();
  _worker->submit(
      "save",
      [owner, sourceId, text = std::move(text)](SqliteDatabase& db, QString& error) {
        const auto put = db.prepare(QStringLiteral("INSERT INTO event_transfers (owner, sourceId, payload) VALUES (?, ?, ?) "
                                                   "ON CONFLICT(owner, sourceId) DO UPDATE SET payload = excluded.payload"));
        if (put && put->bind(1, owner) && put->bind(2, sourceId) &&
            put->bindUtf8Text(3, text) && put->run())
          return true;
        error = db.lastError();
        return false;
      },
      std::move(done));
}

void EventTransferStore::load(const QString& owner, const QString& sourceId,
                              std::function<void(std::optional<Json>, QString)> done) {
  _worker->read<QList<Json>>(
      [owner, sourceId](SqliteDatabase& db, QList<Json>& out, QString& error) {
        bool ok = true;
        const bool ran = db.query(QStringLiteral("SELECT payload FROM event_transfers WHERE owner = ? AND sourceId = ?"),
                                  {owner, sourceId}, [&](const SqliteStatement& row) {
                                    ok = ok && transferJournalDecode(row.text(0), out, error);
                                  });
        if (!ran) error = db.lastError();
        return ran && ok;
      },
      [done = std::move(done)](QList<Json> rows, QString error) {
        if (!error.isEmpty()) return done(std::nullopt, error);
        done(rows.isEmpty() ? std::nullopt : std::optional<Json>(rows.first()), QString());
      });
}

void EventTransferStore::remove(const QString& owner, const QString& sourceId, Done done) {
  _worker->submit(
      "remove",
      [owner, sourceId](SqliteDatabase& db, QString& error) {
        if (db.execute(QStringLiteral("DELETE FROM event_transfers WHERE owner = ? AND sourceId = ?"), {owner, sourceId}))
          return true;
        error = db.lastError();
        return false;
      },
      std::move(done));
}

void EventTransferStore::pending(const QString& owner, std::function<void(QList<Json>, QString)> done) {
  _worker->read<QList<Json>>(
      [owner](SqliteDatabase& db, QList<Json>& out, QString& error) {
        // An entry that does not read holds back only its own move: the others resume.
        const bool ran = db.query(QStringLiteral("SELECT sourceId, payload FROM event_transfers WHERE owner = ?"), {owner},
                                  [&](const SqliteStatement& row) {
                                    QString unread;
                                    if (!transferJournalDecode(row.text(1), out, unread))
                                      logLine(QStringLiteral("[EventTransfer] 无法读取的移动记录已跳过 sourceId=") +
                                              row.text(0) + u' ' + unread);
                                  });
        if (!ran) error = db.lastError();
        return ran;
      },
      [done = std::move(done)](QList<Json> rows, QString error) { done(std::move(rows), std::move(error)); });
}
