#include "accounts/account_sync_activity.h"

#include "calendar/event/account_category_list_notifier.h"
#include "engine/engine.h"

void AccountSyncActivity::poke() {
  _engine.get<AccountCategoryListNotifier>().update();
  Q_EMIT changed();
}

void AccountSyncActivity::setAccountSyncing(const QString& accountId, bool syncing) {
  if (syncing) _accounts.insert(accountId);
  else {
    _accounts.remove(accountId);
    _progress.remove(accountId);
  }
  poke();
}

void AccountSyncActivity::setAccountSyncProgress(const QString& accountId, int done, int total) {
  _progress.insert(accountId, {done, total});
  poke();
}

void AccountSyncActivity::setCategorySyncing(const QString& accountId, const QString& categoryId, bool syncing) {
  const QString key = accountId + QLatin1Char(':') + categoryId;
  if (syncing) _categories.insert(key);
  else _categories.remove(key);
  poke();
}

std::optional<std::pair<int, int>> AccountSyncActivity::accountSyncProgress(const QString& accountId) const {
  auto it = _progress.constFind(accountId);
  return it == _progress.constEnd() ? std::nullopt : std::optional(*it);
}
