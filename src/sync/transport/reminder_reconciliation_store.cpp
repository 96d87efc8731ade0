#include "sync/transport/reminder_reconciliation_store.h"

#include "net/coro.h"
#include "engine/preferences_store.h"
#include "sync/sync_wire.h"

#include <QSet>

#include <algorithm>

namespace {

QCoro::Task<bool> reconcileWrite(const std::function<void(PreferencesStore::Done)>& start_) {
  const std::function<void(PreferencesStore::Done)> start = start_;
  net::Await<bool> written([start](std::function<void(bool)> answer) { start(answer); });
  co_return co_await written;
}

}  // namespace

QCoro::Task<bool> ReminderReconciliationStore::_setString(const QString& key, const QString& value) {
  PreferencesStore& prefs = _prefs;
  QCoro::Task<bool> written =
      reconcileWrite([&prefs, key, value](PreferencesStore::Done done) { prefs.setString(key, value, done); });
  co_return co_await written;
}

QCoro::Task<bool> ReminderReconciliationStore::_setInt(const QString& key, qint64 value) {
  PreferencesStore& prefs = _prefs;
  QCoro::Task<bool> written =
      reconcileWrite([&prefs, key, value](PreferencesStore::Done done) { prefs.setInt(key, value, done); });
  co_return co_await written;
}

QCoro::Task<bool> ReminderReconciliationStore::_remove(const QString& key) {
  PreferencesStore& prefs = _prefs;
  if (!prefs.containsKey(key)) co_return true;
  QCoro::Task<bool> written = reconcileWrite([&prefs, key](PreferencesStore::Done done) { prefs.remove(key, done); });
  co_return co_await written;
}

ReminderReconciliationStore::AcceptedSet ReminderReconciliationStore::accepted(const QString& account) const {
  const std::optional<QString> text = _prefs.getString(acceptedKey(account));
  if (!text) return {};
  const auto value = json::parse(*text);
  if (!value || !value->is_object()) return {};
  AcceptedSet out;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (!it.value().is_array()) return {};
    QList<Json> rows;
    for (const Json& row : it.value()) {
      if (!row.is_object()) return {};
      rows.append(row);
    }
    out.append({json::toQ(it.key()), rows});
  }
  return out;
}

ReminderReconciliationStore::AcceptedSet ReminderReconciliationStore::group(const QList<Json>& rows) {
  AcceptedSet out;
  for (const Json& row : rows) {
    const auto id = row.is_object() ? row.find("client_id") : row.end();
    if (!row.is_object() || id == row.end() || !id->is_string()) continue;
    const QString clientId = json::toQ(id->get<std::string>());
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == clientId; });
    if (it == out.end()) out.append({clientId, {row}});
    else it->second.append(row);
  }
  return out;
}

QCoro::Task<QString> ReminderReconciliationStore::_writeAccepted(const QString& account, const AcceptedSet& set_,
                                                                const QString& error_) {
  const AcceptedSet set = set_;
  const QString error = error_;
  Json object = Json::object();
  for (const auto& [clientId, rows] : set) {
    Json list = Json::array();
    for (const Json& row : rows) list.push_back(row);
    object[json::toStd(clientId)] = list;
  }
  QCoro::Task<bool> written = _setString(acceptedKey(account), json::dump(object));
  co_return co_await written ? QString() : error;
}

QCoro::Task<QString> ReminderReconciliationStore::remember(const QString& account_, const QList<Json>& rows_,
                                                           const QStringList& removed_, bool replaceAll) {
  const QString account = account_;
  const QList<Json> rows = rows_;
  const QStringList removed = removed_;
  AcceptedSet set = replaceAll ? AcceptedSet{} : accepted(account);
  set.removeIf([&](const auto& entry) { return removed.contains(entry.first); });
  for (const auto& [clientId, list] : group(rows)) {
    auto it = std::find_if(set.begin(), set.end(), [&](const auto& entry) { return entry.first == clientId; });
    if (it == set.end()) set.append({clientId, list});
    else it->second = list;
  }
  QCoro::Task<QString> written = _writeAccepted(account, set, QStringLiteral("Cannot persist accepted reminders"));
  co_return co_await written;
}

QCoro::Task<QString> ReminderReconciliationStore::cover(const QString& account_, qint64 nowMs) {
  const QString account = account_;
  const QString failed = QStringLiteral("Cannot persist reminder window scan");
  const qint64 cutoff = nowMs - graceMs;
  AcceptedSet set = accepted(account);
  for (auto& entry : set)
    entry.second.removeIf([cutoff](const Json& row) { return syncWireInt(row, "trigger_time").value_or(0) < cutoff; });
  set.removeIf([](const auto& entry) { return entry.second.isEmpty(); });
  QCoro::Task<QString> written = _writeAccepted(account, set, failed);
  if (!(co_await written).isEmpty()) co_return failed;
  QCoro::Task<bool> scanned = _setInt(scanKey(account), nowMs);
  co_return co_await scanned ? QString() : failed;
}

bool ReminderReconciliationStore::renewalDue(const QString& account, qint64 nowMs) const {
  const qint64 last = _prefs.getInt(scanKey(account)).value_or(0);
  return last == 0 || nowMs < last || nowMs - last > renewalPeriodMs - 1;
}

QCoro::Task<QString> ReminderReconciliationStore::invalidateCoverage(const QString& account) {
  QCoro::Task<bool> removed = _remove(scanKey(account));
  co_return co_await removed ? QString() : QStringLiteral("Cannot invalidate reminder window scan");
}

ReminderReconciliationStore::RetryState ReminderReconciliationStore::retryState(const QString& account,
                                                                                qint64 nowMs) const {
  const std::optional<QString> text = _prefs.getString(retryKey(account));
  if (!text) return {};
  const auto value = json::parse(*text);
  if (!value || !value->is_object()) return {};
  const std::optional<qint64> failures = json::optInt(*value, "failures");
  const std::optional<qint64> next = json::optInt(*value, "next");
  if (!failures || !next) return {};
  RetryState state;
  state.failures = int(std::clamp<qint64>(*failures, 0, maxFailures));
  if (*next - nowMs <= maxTrustedRetryAheadMs) state.nextMs = *next;
  return state;
}

QCoro::Task<QString> ReminderReconciliationStore::saveRetry(const QString& account, int failures, qint64 nextMs) {
  QCoro::Task<bool> written =
      _setString(retryKey(account), json::dump(Json{{"failures", failures}, {"next", nextMs}}));
  co_return co_await written ? QString() : QStringLiteral("Cannot persist reminder retry");
}

QCoro::Task<QString> ReminderReconciliationStore::clearRetry(const QString& account) {
  QCoro::Task<bool> removed = _remove(retryKey(account));
  co_return co_await removed ? QString() : QStringLiteral("Cannot clear reminder retry");
}

QCoro::Task<std::pair<std::optional<qint64>, QString>> ReminderReconciliationStore::markDirty(const QString& account_) {
  const QString account = account_;
  using Answer = std::pair<std::optional<qint64>, QString>;
  const qint64 n =
      std::max(_prefs.getInt(counterKey(account)).value_or(0), _prefs.getInt(pendingKey(account)).value_or(0)) + 1;
  QCoro::Task<bool> counted = _setInt(counterKey(account), n);
  if (!co_await counted) co_return Answer{std::nullopt, QStringLiteral("Cannot persist reminder reconciliation sequence")};
  QCoro::Task<bool> marked = _setInt(pendingKey(account), n);
  if (!co_await marked) co_return Answer{std::nullopt, QStringLiteral("Cannot persist reminder reconciliation")};
  co_return Answer{n, QString()};
}

std::optional<qint64> ReminderReconciliationStore::pending(const QString& account) const {
  if (account.isEmpty()) return std::nullopt;
  return _prefs.getInt(pendingKey(account));
}

QCoro::Task<QString> ReminderReconciliationStore::acknowledge(const QString& account_, qint64 sequence) {
  const QString account = account_;
  if (_prefs.getInt(pendingKey(account)) != sequence) co_return QString();
  QCoro::Task<bool> removed = _remove(pendingKey(account));
  co_return co_await removed ? QString() : QStringLiteral("Cannot persist reminder reconciliation");
}

QCoro::Task<QString> ReminderReconciliationStore::forget(const QString& account_) {
  const QString account = account_;
  bool ok = true;
  for (const QString& key : {acceptedKey(account), scanKey(account), retryKey(account), pendingKey(account),
                             counterKey(account)}) {
    QCoro::Task<bool> removed = _remove(key);
    ok = co_await removed && ok;
  }
  co_return ok ? QString() : QStringLiteral("Cannot forget reminder reconciliation");
}

QString ReminderReconciliationStore::signature(const Json& row) {
  Json parts = Json::array();
  for (const char* key : {"trigger_time", "item_type", "title", "desc", "location", "timezone", "source_id",
                          "source_cursor"})
    parts.push_back(row.is_object() && row.contains(key) ? row.at(key) : Json());
  return json::dump(parts);
}

bool ReminderReconciliationStore::sameFutureSet(const QList<Json>& desired, const QList<Json>& accepted,
                                                qint64 nowMs) {
  const qint64 from = nowMs - graceMs;
  const auto future = [from](const QList<Json>& rows) {
    QSet<QString> out;
    for (const Json& row : rows)
      if (syncWireInt(row, "trigger_time").value_or(0) >= from) out.insert(signature(row));
    return out;
  };
  const QSet<QString> wanted = future(desired);
  const QSet<QString> held = future(accepted);
  return wanted.size() == held.size() && wanted.contains(held);
}
