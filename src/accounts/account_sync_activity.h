#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class Engine;

// Which accounts and calendars are syncing now, and how far an account's sync
// has come: the marks the account sidebar shows, and what the overall sync
// status reads. Refreshes set them; every change pokes the account lists
// (AccountCategoryListNotifier) and is announced (`changed`).
class AccountSyncActivity final : public QObject {
  Q_OBJECT

 public:
  explicit AccountSyncActivity(Engine& engine) : _engine(engine) {}

  // Setting it off also forgets the account's progress.
  void setAccountSyncing(const QString& accountId, bool syncing);
  void setAccountSyncProgress(const QString& accountId, int done, int total);
  void setCategorySyncing(const QString& accountId, const QString& categoryId, bool syncing);

  [[nodiscard]] bool isAccountSyncing(const QString& accountId) const { return _accounts.contains(accountId); }
  [[nodiscard]] bool isAnyAccountSyncing() const { return !_accounts.isEmpty(); }
  [[nodiscard]] std::optional<std::pair<int, int>> accountSyncProgress(const QString& accountId) const;
  [[nodiscard]] bool isCategorySyncing(const QString& accountId, const QString& categoryId) const {
    return _categories.contains(accountId + QLatin1Char(':') + categoryId);
  }

 Q_SIGNALS:
  void changed();

 private:
  void poke();

  Engine& _engine;
  QSet<QString> _accounts;
  QHash<QString, std::pair<int, int>> _progress;
  QSet<QString> _categories;  // "<account id>:<calendar id>"
};
