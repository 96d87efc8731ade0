#pragma once

#include "calendar/event/calendar_account.h"
#include "utils/sqlite_worker.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// accounts.db: one row per calendar account, its calendars inside the row as
// one JSON text, so a change of a calendar rewrites its account's row. Every
// operation goes to the file, in the order it was started.
//
// The three credential columns never hold a secret: they hold a reference
// ("cred:" and a UUID) into the credential store, or "". The registry keeps
// the secrets there and hands the references in with each write.
class AccountDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 2;
  static constexpr const char* fileName = "accounts.db";
  static constexpr const char* credentialPrefix = "cred:";
  using Done = std::function<void(const QString& error)>;  // empty: success

  // What the credential columns of a row hold: references, or "" for none. A
  // value that is neither (a secret an older version wrote in the clear and
  // the credential store has not taken yet) is never written: the row keeps
  // what the file holds in that column.
  struct CredentialColumns {
    QString password;
    QString token;
    QString refreshToken;
    bool operator==(const CredentialColumns&) const = default;
  };
  [[nodiscard]] static bool isCredentialReference(const QString& column) {
    return column.startsWith(QLatin1String(credentialPrefix));
  }

  struct LoadResult {
    QList<CalendarAccount> accounts;  // in the table's order
    // Each account's credential columns as stored: a reference, "" or, in a
    // file of an older version, the secret itself (which the account then
    // carries as its clear value, to be moved into the store).
    QHash<QString, CredentialColumns> credentials;
    // Rows that could not be read, left in place untouched: "id: why".
    QStringList unreadable;
    QStringList unreadableIds;  // their ids ("" for a NULL id)
    // The copy of the file made when a row could not be read; empty otherwise.
    QString backupPath;
  };

  explicit AccountDatabase(Engine& engine);
  explicit AccountDatabase(const QString& path);
  ~AccountDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }

  // Insert or replace.
  void insertAccount(const CalendarAccount& account, const CredentialColumns& credentials, Done done = {});
  void insertAccount(const CalendarAccount& account, Done done = {}) { insertAccount(account, {}, std::move(done)); }
  // Updates the row, or inserts it when there is none.
  void updateAccount(const CalendarAccount& account, const CredentialColumns& credentials, Done done = {});
  void updateAccount(const CalendarAccount& account, Done done = {}) { updateAccount(account, {}, std::move(done)); }
  void deleteAccount(const QString& id, Done done = {});
  // Every row that reads. A row that does not stays as it is, and the file is
  // copied once beside itself (`backupPath`) before anything else is done
  // with it. `now` stands for unreadable dates.
  void getAllAccounts(const DateTime& now, std::function<void(LoadResult result, QString error)> done);
  void clearAll(Done done = {});

  // A row read on its own (tests, repair): the account, or the reason it
  // cannot be read. Credential columns come back as stored.
  [[nodiscard]] static std::variant<CalendarAccount, QString> readRow(const SqliteStatement& row, const DateTime& now);

 private:
  // Copies the whole file to `backupPath` (once: not when a copy exists), by
  // a write of its own on the writer; its failure reaches the write-failure handler.
  void copyFileAside(const QString& backupPath, std::function<void(bool copied, QString error)> done);
  [[nodiscard]] static std::vector<SqlValue> _accountRow(const CalendarAccount& account,
                                                         const CredentialColumns& credentials);

  std::unique_ptr<SqliteWorker> _worker;
};
