#pragma once

#include "utils/json.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Engine;

// One stored cycle entity of one account.
struct CycleRow {
  QString entityKey;
  Json data = Json::object();
  qint64 remoteId = 0;
  bool dirty = true;
  bool deleted = false;
  qint64 revision = 0;
  bool operator==(const CycleRow&) const = default;

  // The item the sync wire uploads (data type 13; "is_delete" an integer).
  [[nodiscard]] Json toWire() const;
  [[nodiscard]] QString entityType() const;
};

// An account's local options, which never leave the machine.
struct CycleLocalOptions {
  bool showInCalendar = false;
  bool reminders = false;
  std::optional<bool> cloud;  // legacy per-account sync choice; read, never written
  int reminderDays = 2;
  int reminderMinutes = 540;
  qint64 cursor = 0;
  std::optional<QString> reminderCycle;
  std::optional<qint64> reminderScheduledAt;
  std::optional<QString> reminderPlan;
  std::optional<QString> localReminderPlan;
  bool operator==(const CycleLocalOptions&) const = default;

  [[nodiscard]] Json toJson() const;
  // Wrong kinds of the counters and texts fail; those of the switches read as off.
  [[nodiscard]] static std::optional<CycleLocalOptions> fromJson(const Json& map, QString* error);
  // The reminder plan replaced as a whole (a fresh plan).
  [[nodiscard]] CycleLocalOptions withReminderPlan(std::optional<QString> cycle, std::optional<qint64> scheduledAt,
                                                   std::optional<QString> plan) const;
};

// cycle.db: the cycle entities of every account that used the app here, one
// row per account and entity key, and one row of local options per account.
// Operations run on one worker thread in call order; results come back on the
// repository's thread. The file and its -wal and -shm are kept 0600.
class CycleRepository final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* fileName = "cycle.db";
  static constexpr int schemaVersion = 1;
  using Done = std::function<void(const QString& error)>;  // empty: success

  explicit CycleRepository(const QString& path);
  ~CycleRepository() override;
  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  // Every row of the account, tombstones included, in stored order. A row
  // that does not decode fails the load (its key in the error) and stays in
  // the file as it is.
  struct Loaded {
    QList<CycleRow> rows;
  };
  void load(const QString& account, std::function<void(Loaded, QString error)> done);
  void loadOptions(const QString& account, std::function<void(CycleLocalOptions, QString error)> done);
  // The rows and the options row in one transaction.
  void commit(const QString& account, const QList<CycleRow>& rows, const CycleLocalOptions& options, Done done);

  // Moves the guest's live records into `account` (the account wins every key;
  // a clashing period stays behind). `isCurrent` is asked on the worker thread.
  struct MergeResult {
    int imported = 0;
    int retained = 0;
  };
  void mergeGuestInto(const QString& account, std::function<bool()> isCurrent, qint64 nowMs,
                      std::function<void(MergeResult, QString error)> done);

 private:
  std::unique_ptr<SqliteWorker> _worker;
};
