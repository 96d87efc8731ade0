// The registry's side of accounts.db and of the credential store: one queue of
// row writes, and the secrets behind the rows' credential references.

#include "accounts/account_database.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_ports.h"
#include "accounts/calendar_category_tombstones.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "platform/credentials.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace account_store_detail {

using StoredColumns = AccountDatabase::CredentialColumns;

// Where a reference's secret lives in the credential store.
QString storeKeyOf(const QString& reference) {
  return QStringLiteral("calendar_accounts/") + reference.mid(int(qstrlen(AccountDatabase::credentialPrefix)));
}

QString newReference() {
  return QString::fromLatin1(AccountDatabase::credentialPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One credential of a row write: the column it will hold, the secret to store
// first (when new), and the reference it replaces (removed after the row).
struct FieldPlan {
  QString column;
  std::optional<QString> secretToWrite;
  QString obsolete;
  QString previous;
  bool clearBefore = false;  // the row held this very secret in the clear
};

}  // namespace account_store_detail

using namespace account_store_detail;

bool CalendarAccountManager::writable(const QString& accountId) const {
  return !_storeBlocked && !_quarantinedIds.contains(accountId);
}

CategorySyncQueue* CalendarAccountManager::syncQueue() const {
  return _engine.get<CalendarAccountPorts>().syncQueue.get();
}

void CalendarAccountManager::enqueueStore(std::function<void(std::function<void()> submitted)> step) {
  _storeQueue.push_back(std::move(step));
  if (_storeBusy || _storeStartScheduled) return;
  _storeStartScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _storeStartScheduled = false;
    runStoreQueue();
  });
}

void CalendarAccountManager::runStoreQueue() {
  if (_storeBusy || _storeQueue.empty()) return;
  _storeBusy = true;
  auto step = std::move(_storeQueue.front());
  _storeQueue.pop_front();
  QPointer<CalendarAccountManager> self(this);
  step([self] {
    if (!self) return;
    self->_storeBusy = false;
    self->runStoreQueue();
  });
}

void CalendarAccountManager::writeAccount(const CalendarAccount& account, Done done, RowWrite kind) {
  if (!database()) {
    if (done) done({});
    return;
  }
  if (_storeBlocked) {
    if (done) done(QStringLiteral("日历账户数据无法读取，更改未保存"));
    return;
  }
  if (_quarantinedIds.contains(account.id)) {
    if (done) done(QStringLiteral("日历账户 ") + account.id + QStringLiteral(" 无法读取，已原样保留，更改未保存"));
    return;
  }
  // A later write of an account still waiting joins it: the row takes the
  // latest state, and an insert (which may move the row) stays one.
  if (const auto waiting = _unstartedRows.value(account.id)) {
    waiting->account = account;
    if (kind == RowWrite::insert) waiting->kind = kind;
    waiting->dones.push_back(std::move(done));
    return;
  }
  auto row = std::make_shared<UnstartedRow>(UnstartedRow{account, kind, {std::move(done)}});
  _unstartedRows.insert(account.id, row);
  QPointer<CalendarAccountManager> self(this);
  enqueueStore([self, this, row](std::function<void()> submitted) {
    if (!self) return;
    if (_unstartedRows.value(row->account.id) == row) _unstartedRows.remove(row->account.id);
    storeAccountRow(row->account, row->kind, [dones = std::move(row->dones)](const QString& error) {
      for (const Done& done : dones)
        if (done) done(error);
    }, std::move(submitted));
  });
}

void CalendarAccountManager::storeAccountRow(const CalendarAccount& account, RowWrite kind, Done done,
                                             std::function<void()> submitted) {
  const StoredColumns current = _credentialColumns.value(account.id);
  auto plan = [this](const std::optional<QString>& clear, const QString& column) {
    FieldPlan p;
    p.previous = column;
    const bool isReference = AccountDatabase::isCredentialReference(column);
    if (clear && !clear->isEmpty()) {
      if (isReference && _secrets.contains(column) && _secrets.value(column) == *clear) {
        p.column = column;
      } else {
        // A new reference for a new secret: the row keeps naming the old one
        // until the new row is written.
        p.column = newReference();
        p.secretToWrite = *clear;
        p.clearBefore = !isReference && column == *clear;
        if (isReference) p.obsolete = column;
      }
    } else if (isReference && !clear && !_secrets.contains(column)) {
      p.column = column;  // a secret not read (yet): kept as it is
    } else if (isReference) {
      p.obsolete = column;
    }
    return p;
  };
  auto plans = std::make_shared<std::array<FieldPlan, 3>>(std::array<FieldPlan, 3>{
      plan(account.password, current.password), plan(account.accessToken, current.token),
      plan(account.refreshToken, current.refreshToken)});

  // Secrets first: a row never names a secret the store does not hold.
  auto pending = std::make_shared<int>(1);
  auto secretError = std::make_shared<QString>();
  QPointer<CalendarAccountManager> self(this);
  auto writeRow = [self, this, account, kind, done, plans, secretError, submitted]() {
    if (!self) return;
    QStringList obsolete;
    for (FieldPlan& p : *plans) {
      if (p.secretToWrite && !_secrets.contains(p.column)) {
        // This secret did not reach the store: the row keeps what it had.
        p.column = p.previous;
        p.obsolete.clear();
      }
      if (!p.obsolete.isEmpty()) obsolete << p.obsolete;
    }
    const StoredColumns columns{(*plans)[0].column, (*plans)[1].column, (*plans)[2].column};
    _credentialColumns.insert(account.id, columns);
    auto rowDone = [self, this, done, obsolete, secretError](const QString& error) {
      if (!self) return;
      // Old secrets go once no row names them.
      if (error.isEmpty())
        for (const QString& reference : obsolete) {
          _secrets.remove(reference);
          _engine.get<Credentials>().remove(storeKeyOf(reference), nullptr, [](CredentialWrite) {});
        }
      if (done) done(error.isEmpty() ? *secretError : error);
    };
    if (kind == RowWrite::insert) database()->insertAccount(account, columns, rowDone);
    else database()->updateAccount(account, columns, rowDone);
    submitted();
  };
  for (const FieldPlan& p : *plans) {
    if (!p.secretToWrite) continue;
    ++*pending;
    _engine.get<Credentials>().write(
        storeKeyOf(p.column), *p.secretToWrite, this,
        [self, this, reference = p.column, secret = *p.secretToWrite, clearBefore = p.clearBefore, pending, secretError,
         writeRow](CredentialWrite w) {
          if (!self) return;
          auto& credentials = _engine.get<Credentials>();
          if (w.ok && clearBefore && !credentials.lastsAcrossRuns()) {
            // A secret the row kept from an older version would be gone at
            // exit: it stays in its row until a store that lasts takes it.
            credentials.remove(storeKeyOf(reference), nullptr, [](CredentialWrite) {});
          } else if (w.ok) {
            _secrets.insert(reference, secret);
          } else {
            logLine(QStringLiteral("CalendarAccountManager: 凭据未能保存: ") + w.error);
            *secretError = QStringLiteral("账户凭据未能保存：") + w.error;
          }
          if (--*pending == 0) writeRow();
        });
  }
  if (--*pending == 0) writeRow();
}

void CalendarAccountManager::removeAccountRow(const QString& accountId, Done done) {
  if (!database()) {
    if (done) done({});
    return;
  }
  if (!writable(accountId)) {
    if (done) done(QStringLiteral("日历账户数据无法读取，更改未保存"));
    return;
  }
  _unstartedRows.remove(accountId);  // a write after this one must come after it
  QPointer<CalendarAccountManager> self(this);
  enqueueStore([self, this, accountId, done](std::function<void()> submitted) {
    if (!self) return;
    const StoredColumns columns = _credentialColumns.take(accountId);
    database()->deleteAccount(accountId, [self, this, columns, done](const QString& error) {
      if (!self) return;
      // The secrets go after the row that named them.
      if (error.isEmpty())
        for (const QString& reference : {columns.password, columns.token, columns.refreshToken})
          if (AccountDatabase::isCredentialReference(reference)) {
            _secrets.remove(reference);
            _engine.get<Credentials>().remove(storeKeyOf(reference), nullptr, [](CredentialWrite) {});
          }
      if (done) done(error);
    });
    submitted();
  });
}

void CalendarAccountManager::clearAllRows(Done done) {
  if (!database()) {
    if (done) done({});
    return;
  }
  if (_storeBlocked) {
    if (done) done(QStringLiteral("日历账户数据无法读取，更改未保存"));
    return;
  }
  _unstartedRows.clear();  // a write after this one must come after it
  QPointer<CalendarAccountManager> self(this);
  enqueueStore([self, this, done](std::function<void()> submitted) {
    if (!self) return;
    // Rows that could not be read stay; every other row goes.
    QStringList ids;
    for (auto it = _credentialColumns.cbegin(); it != _credentialColumns.cend(); ++it)
      if (!_quarantinedIds.contains(it.key())) ids << it.key();
    auto left = std::make_shared<int>(int(ids.size()) + 1);
    auto firstError = std::make_shared<QString>();
    auto release = [left, firstError, done] {
      if (--*left == 0 && done) done(*firstError);
    };
    for (const QString& id : std::as_const(ids)) {
      const StoredColumns columns = _credentialColumns.take(id);
      database()->deleteAccount(id, [self, this, columns, firstError, release](const QString& error) {
        if (self && error.isEmpty())
          for (const QString& reference : {columns.password, columns.token, columns.refreshToken})
            if (AccountDatabase::isCredentialReference(reference)) {
              _secrets.remove(reference);
              _engine.get<Credentials>().remove(storeKeyOf(reference), nullptr, [](CredentialWrite) {});
            }
        if (!error.isEmpty() && firstError->isEmpty()) *firstError = error;
        release();
      });
    }
    release();
    submitted();
  });
}

// --- secrets ---

void CalendarAccountManager::loadCredentials() {
  if (_credentialsLoaded || _credentialsLoading) return;
  if (!database()) {
    _credentialsLoaded = true;
    return answerCredentialWaiters();
  }
  _credentialsLoading = true;
  QStringList references;
  for (const StoredColumns& c : std::as_const(_credentialColumns))
    for (const QString& reference : {c.password, c.token, c.refreshToken})
      if (AccountDatabase::isCredentialReference(reference) && !references.contains(reference)) references << reference;
  auto left = std::make_shared<int>(int(references.size()) + 1);
  QPointer<CalendarAccountManager> self(this);
  auto finish = [self, this, left] {
    if (!self || --*left != 0) return;
    _credentialsLoading = false;
    _credentialsLoaded = true;
    // Each account takes its secrets; a secret kept in the clear by an older
    // version moves into the store with this write.
    for (CalendarAccount& a : _accounts) {
      const StoredColumns columns = _credentialColumns.value(a.id);
      bool inTheClear = false;
      auto take = [&](std::optional<QString>& field, const QString& column) {
        if (AccountDatabase::isCredentialReference(column)) {
          if (!field && _secrets.contains(column)) field = _secrets.value(column);
        } else if (!column.isEmpty()) {
          inTheClear = true;
        }
      };
      take(a.password, columns.password);
      take(a.accessToken, columns.token);
      take(a.refreshToken, columns.refreshToken);
      if (inTheClear && writable(a.id) && _engine.get<Credentials>().backend() != Credentials::Backend::memory) {
        logLine(QStringLiteral("CalendarAccountManager: 账户凭据移入凭据存储: ") + a.id);
        writeAccount(a, {});
      }
    }
    answerCredentialWaiters();
  };
  for (const QString& reference : std::as_const(references))
    _engine.get<Credentials>().read(storeKeyOf(reference), this, [self, this, reference, finish](CredentialRead r) {
      if (!self) return;
      if (r.status == CredentialRead::Status::found) _secrets.insert(reference, r.secret);
      else if (r.status == CredentialRead::Status::failed)
        logLine(QStringLiteral("CalendarAccountManager: 凭据读取失败: ") + r.error);
      finish();
    });
  finish();
}

AccountCredentials CalendarAccountManager::credentialsOf(const QString& accountId) const {
  const auto a = getAccount(accountId);
  if (!a) return {};
  return {a->password, a->accessToken, a->refreshToken};
}

void CalendarAccountManager::answerCredentialWaiters() {
  auto waiting = std::exchange(_credentialWaiters, {});
  for (auto& answer : waiting) answer();
}

void CalendarAccountManager::credentials(const QString& accountId, QObject* context,
                                         std::function<void(AccountCredentials)> done) {
  QPointer<QObject> owner(context);
  const bool hadContext = context != nullptr;
  QPointer<CalendarAccountManager> self(this);
  auto answer = [self, accountId, owner, hadContext, done] {
    // Always on a later turn.
    QTimer::singleShot(0, self, [self, accountId, owner, hadContext, done] {
      if (self && (!hadContext || owner)) done(self->credentialsOf(accountId));
    });
  };
  if (_credentialsLoaded) return answer();
  _credentialWaiters.push_back(std::move(answer));
}

QCoro::Task<AccountCredentials> CalendarAccountManager::credentials(const QString& accountId) {
  const QString id = accountId;
  net::Await<AccountCredentials> read([this, id](std::function<void(AccountCredentials)> answer) {
    credentials(id, nullptr, std::move(answer));
  });
  AccountCredentials result = co_await read;
  co_return result;
}

bool CalendarAccountManager::nameInUse(const QString& accountId, const QString& name, const QString& exceptId) const {
  const auto a = getAccount(accountId);
  if (!a) return false;
  const QString trimmed = name.trimmed();
  for (const CalendarCategory& c : a->calendars)
    if (c.id != exceptId && c.name.trimmed() == trimmed) return true;
  return false;
}

// --- the external pulls' checks and the tombstone readers ---

bool CalendarAccountManager::shouldAbortExternalCategoryApply(const QString& accountId, const QString& categoryId) const {
  if (_deletingAccountIds.contains(accountId)) return true;
  const auto a = getAccount(accountId);
  if (!a) return true;
  for (const CalendarCategory& c : a->calendars)
    if (c.id == categoryId) return false;
  return true;
}

QStringList CalendarAccountManager::getLocallyDeletedCategoryRemoteIds() const {
  return CategoryTombstones::getLocallyDeletedCategoryRemoteIds(_engine.preferences());
}

bool CalendarAccountManager::hasDeletedCategoryNameTombstonesForCurrentUser() const {
  return CategoryTombstones::hasDeletedCategoryNameTombstonesForCurrentUser(_engine.preferences());
}
