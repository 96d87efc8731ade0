#pragma once

#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class PreferencesStore;

// The durable memory of the server-reminder reporting, per account (the user
// id as decimal text), in the preferences store so that it survives restarts:
// the rows the service confirmed, when the reporting window was last covered,
// the back-off after failed attempts, and the mark of a change the service has
// not confirmed yet. No cache: every call reads or writes the store. Reads never
// fail (what does not decode reads as empty); a write that fails ends its
// operation with the error text, so the change stays pending.
class ReminderReconciliationStore final {
 public:
  // client id → the rows confirmed for it, in the order ids were first added.
  using AcceptedSet = QList<std::pair<QString, QList<Json>>>;

  static constexpr qint64 graceMs = 300'000;          // a row more than 5 min past is over
  static constexpr qint64 renewalPeriodMs = 86'400'000;
  static constexpr int maxFailures = 5;
  static constexpr qint64 maxTrustedRetryAheadMs = 900'000;  // a stored next attempt further ahead is not trusted

  explicit ReminderReconciliationStore(PreferencesStore& prefs) : _prefs(prefs) {}

  [[nodiscard]] AcceptedSet accepted(const QString& account) const;
  // Replaces the lists of the rows' client ids (every list with `replaceAll`)
  // and drops the ids in `removed`. Empty on success, else the error text.
  QCoro::Task<QString> remember(const QString& account, const QList<Json>& rows, const QStringList& removed = {},
                                bool replaceAll = false);
  [[nodiscard]] static AcceptedSet group(const QList<Json>& rows);
  // Drops the rows that are over and notes `nowMs` as the last coverage.
  QCoro::Task<QString> cover(const QString& account, qint64 nowMs);
  [[nodiscard]] bool renewalDue(const QString& account, qint64 nowMs) const;
  QCoro::Task<QString> invalidateCoverage(const QString& account);

  struct RetryState {
    int failures = 0;
    std::optional<qint64> nextMs;
    bool operator==(const RetryState&) const = default;
  };
  [[nodiscard]] RetryState retryState(const QString& account, qint64 nowMs) const;
  QCoro::Task<QString> saveRetry(const QString& account, int failures, qint64 nextMs);
  QCoro::Task<QString> clearRetry(const QString& account);

  // Marks a change sent to the service as pending: the new sequence number, or
  // none with `error` set when it could not be stored.
  QCoro::Task<std::pair<std::optional<qint64>, QString>> markDirty(const QString& account);
  [[nodiscard]] std::optional<qint64> pending(const QString& account) const;
  // Clears the mark only while it is still `sequence`: a newer change stays pending.
  QCoro::Task<QString> acknowledge(const QString& account, qint64 sequence);
  // Removes every key of the account: once the service holds nothing of a
  // signed-out account, nothing of it is left to remember.
  QCoro::Task<QString> forget(const QString& account);

  // Whether both lists hold the same reminders still to come (from `nowMs`
  // minus the grace on), by their signatures.
  [[nodiscard]] static bool sameFutureSet(const QList<Json>& desired, const QList<Json>& accepted, qint64 nowMs);
  // [trigger_time, item_type, title, desc, location, timezone, source_id, source_cursor] as JSON text.
  [[nodiscard]] static QString signature(const Json& row);

  static QString acceptedKey(const QString& account) { return QStringLiteral("reminder_window_accepted_") + account; }
  static QString scanKey(const QString& account) { return QStringLiteral("reminder_window_scan_") + account; }
  static QString retryKey(const QString& account) { return QStringLiteral("reminder_window_retry_") + account; }
  static QString pendingKey(const QString& account) { return QStringLiteral("reminder_reconcile_v1_") + account; }
  static QString counterKey(const QString& account) {
    return QStringLiteral("reminder_reconcile_counter_v1_") + account;
  }

 private:
  QCoro::Task<bool> _setString(const QString& key, const QString& value);
  QCoro::Task<bool> _setInt(const QString& key, qint64 value);
  QCoro::Task<bool> _remove(const QString& key);
  QCoro::Task<QString> _writeAccepted(const QString& account, const AcceptedSet& set, const QString& error);

  PreferencesStore& _prefs;
};
