#pragma once

#include "calendar/event/calendar_account.h"
#include "utils/sqlite_worker.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// accounts.db: one row per calendar account, its calendars inside the row as
// one JSON text, so a change of a calendar rewrites its account's row. Every
// operation goes to the file, in the order it was started.
class AccountDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 1;
  static constexpr const char* fileName = "accounts.db";
  // The table that keeps rows which could not be read, untouched, for repair.
  static constexpr const char* setAsideTable = "accounts_unreadable";
  using Done = std::function<void(const QString& error)>;  // empty: success

  // How credentials are kept in the file: `protect` gives the stored form of
  // a clear value, `reveal` the clear value of a stored form; none on failure.
  // Without protection credentials are never written in the clear: their
  // columns are left empty.
  struct CredentialProtection {
    std::function<std::optional<QString>(const QString& clear)> protect;
    std::function<std::optional<QString>(const QString& stored)> reveal;
  };
  static constexpr const char* protectedPrefix = "ovsec:";

  struct LoadResult {
    QList<CalendarAccount> accounts;  // in the table's order
    // Rows that could not be read, each moved to the set-aside table: "id: why".
    QStringList setAside;
  };

  explicit AccountDatabase(Engine& engine);
  explicit AccountDatabase(const QString& path);
  ~AccountDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  void setCredentialProtection(CredentialProtection protection) { _protection = std::move(protection); }

  // Insert or replace.
  void insertAccount(const CalendarAccount& account, Done done = {});
  // Updates the row, or inserts it when there is none.
  void updateAccount(const CalendarAccount& account, Done done = {});
  void deleteAccount(const QString& id, Done done = {});
  // Every row that reads; a row that does not is moved aside (by a write of
  // its own, done before the answer) and named in `setAside`, so later writes
  // of an account with that id cannot overwrite what it held. `now` stands for
  // unreadable dates.
  void getAllAccounts(const DateTime& now, std::function<void(LoadResult result, QString error)> done);
  void clearAll(Done done = {});

  // A row read on its own (tests, repair): the account, or the reason it cannot be read.
  [[nodiscard]] static std::variant<CalendarAccount, QString> readRow(const SqliteStatement& row, const DateTime& now);

 private:
  // Moves every row that does not read into the set-aside table, in one transaction.
  void setAsideUnreadableRows(const DateTime& now, Done done);
  [[nodiscard]] std::vector<SqlValue> _accountRow(const CalendarAccount& account) const;
  [[nodiscard]] QString storedCredential(const std::optional<QString>& clear) const;
  [[nodiscard]] std::optional<QString> clearCredential(const std::optional<QString>& stored) const;

  CredentialProtection _protection;
  std::unique_ptr<SqliteWorker> _worker;
};
