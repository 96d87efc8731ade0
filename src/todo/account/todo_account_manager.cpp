#include "todo/account/todo_account_manager.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "todo/account/todo_account_database.h"
#include "todo/todo_store_ports.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace {

TodoListItem builtInTodoList(const char* id, const char* name, quint32 color, int order) {
  return TodoListItem(TodoListItemFields{.accountId = QString::fromLatin1(TodoAccountManager::defaultAccountId),
                                         .id = QString::fromLatin1(id),
                                         .name = QString::fromUtf8(name),
                                         .sortOrder = order,
                                         .color = color,
                                         .isSystem = true});
}

}  // namespace

TodoAccountManager::TodoAccountManager(Engine& engine) : _engine(engine), _db(engine.get<TodoAccountDatabase>()) {}

TodoAccountManager::~TodoAccountManager() = default;

QList<TodoAccountItem> TodoAccountManager::getAllAccounts() const { return _accounts.values(); }

DateTime TodoAccountManager::now() const { return DateTime::now(_engine.clock()); }

bool TodoAccountManager::_isInbox(const TodoListItem& list) {
  return list.accountId == QLatin1String(defaultAccountId) && list.id == QLatin1String(inboxId);
}

TodoListItem TodoAccountManager::_newInbox() { return builtInTodoList(inboxId, "收集箱", 0xFF2196F3, 0); }

bool TodoAccountManager::_shouldSyncList(const TodoListItem& list) {
  return !list.isSystem && list.accountId == QLatin1String(defaultAccountId);
}

void TodoAccountManager::_mutate(Step step, Done done) {
  QPointer<TodoAccountManager> self(this);
  _writes.run([self, step = std::move(step), done = std::move(done)](OperationChain::Finished finished) {
    if (!self) return finished();
    step([finished, done](const QString& error) {
      if (done) done(error);
      finished();
    });
  });
}

std::optional<TodoAccountItem> TodoAccountManager::getAccount(const QString& id) const {
  if (!_accounts.contains(id)) return std::nullopt;
  return _accounts.value(id);
}

QList<TodoListItem> TodoAccountManager::getAllLists() const {
  QList<TodoListItem> out;
  _accounts.forEach([&](const QString&, const TodoAccountItem& a) { out << a.lists; });
  std::stable_sort(out.begin(), out.end(), [](const TodoListItem& a, const TodoListItem& b) {
    return TodoListItem::compareDisplayOrder(a, b) < 0;
  });
  return out;
}

std::optional<TodoListItem> TodoAccountManager::firstList(const std::function<bool(const TodoListItem&)>& matches) const {
  // Of the matching lists, the first in display order; of equals, the first met (as the stable sort keeps them).
  const TodoListItem* best = nullptr;
  _accounts.forEach([&](const QString&, const TodoAccountItem& a) {
    for (const TodoListItem& l : a.lists)
      if (matches(l) && (!best || TodoListItem::compareDisplayOrder(l, *best) < 0)) best = &l;
  });
  return best ? std::optional(*best) : std::nullopt;
}

std::optional<TodoListItem> TodoAccountManager::getListByAccountAndListId(const QString& accountId,
                                                                          const QString& listId) const {
  if (!_accounts.contains(accountId)) return std::nullopt;
  for (const TodoListItem& l : _accounts.value(accountId).lists)
    if (l.id == listId || l.cloudKey() == listId) return l;
  return std::nullopt;
}

QList<TodoListItem> TodoAccountManager::getUnsyncedLists() const {
  QList<TodoListItem> out;
  _accounts.forEach([&](const QString&, const TodoAccountItem& a) {
    for (const TodoListItem& l : a.lists)
      if (l.remoteId.isEmpty() && _shouldSyncList(l)) out << l;
  });
  return out;
}

namespace {

// A list the user added or changed, for the sync queue: new to the cloud until it has a remote id.
StoreChange todoListSaved(const TodoListItem& list, bool syncToServer) {
  using Step = StoreVersion<TodoListItem>::Step;
  StoreChange change;
  change.sync = syncToServer;
  change.versions = StoreVersions<TodoListItem>{
      {.step = list.remoteId.isEmpty() ? Step::added : Step::updated,
       .after = std::make_shared<const TodoListItem>(list)}};
  return change;
}

}  // namespace

void TodoAccountManager::storeAccount(const TodoAccountItem& account, Done finished, StoreChange change) {
  _db.updateAccount(account, [this, account, finished, change](const QString& error) {
    if (!error.isEmpty()) return finished(error);
    _accounts.insert(account.id, account);
    announceStored(change);
    finished({});
  });
}

void TodoAccountManager::init(Done done) {
  _mutate([this](Done finished) { initStep(std::move(finished)); }, std::move(done));
}

void TodoAccountManager::initStep(Done finished) {
  _db.getAllAccounts([this, finished](QList<Json> rows, QString error) {
    if (!error.isEmpty()) {
      _engine.get<DataAlerts>().raise(QStringLiteral("待办账户数据无法读取：") + error);
      return finished(error);
    }
    _accounts.clear();
    for (const Json& row : std::as_const(rows)) {
      try {
        const TodoAccountItem account = TodoAccountItem::fromMap(row);
        logLine(QStringLiteral("Todo account manager: ") + json::dump(row));
        for (const TodoListItem& l : account.lists)
          logLine(QStringLiteral("Todo list: ") + l.name + QStringLiteral(" ID:") + l.id);
        _accounts.insert(json::getString(row, "id"), account);
      } catch (const std::exception& e) {
        // A bad row stays in the file; the other accounts still load.
        logLine(QStringLiteral("TodoAccountManager 跳过无法读取的账号 ") + json::getString(row, "id") + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
      }
    }
    const QString defaultId = QString::fromLatin1(defaultAccountId);
    if (_accounts.isEmpty()) {
      TodoAccountItem account{defaultId, TodoAccountType::local, QStringLiteral("我的待办"), std::nullopt,
                              {_newInbox(), builtInTodoList("work", "工作", 0xFF4CAF50, 1),
                               builtInTodoList("personal", "个人", 0xFFFF9800, 2)}};
      _db.insertAccount(account, [this, account, finished](const QString& error) {
        if (!error.isEmpty()) return finished(error);
        _accounts.insert(account.id, account);
        announceStored();
        finished({});
      });
      return;
    }
    if (_accounts.contains(defaultId)) {
      TodoAccountItem account = _accounts.value(defaultId);
      if (std::none_of(account.lists.begin(), account.lists.end(), _isInbox)) {
        account.lists.prepend(_newInbox());
        return storeAccount(account, finished);
      }
    }
    announceStored();
    finished({});
  });
}

void TodoAccountManager::addAccount(const TodoAccountItem& account, Done done) {
  _mutate(
      [this, account](Done finished) {
        _db.insertAccount(account, [this, account, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          _accounts.insert(account.id, account);
          announceStored();
          finished({});
        });
      },
      std::move(done));
}

void TodoAccountManager::addList(const TodoListItem& list, bool syncToServer, Done done) {
  _mutate(
      [this, list, syncToServer](Done finished) {
        if (!_accounts.contains(list.accountId)) return finished({});
        TodoAccountItem account = _accounts.value(list.accountId);
        if (std::any_of(account.lists.begin(), account.lists.end(), [&](const TodoListItem& l) { return l.id == list.id; }))
          return finished({});
        account.lists << list;
        storeAccount(account, finished, todoListSaved(list, syncToServer));
      },
      std::move(done));
}

void TodoAccountManager::updateList(const TodoListItem& listIn, bool syncToServer, Done done) {
  _mutate(
      [this, listIn, syncToServer](Done finished) {
        if (!_accounts.contains(listIn.accountId)) return finished({});
        TodoListItem list = listIn;
        if (syncToServer && list.accountId == QLatin1String(defaultAccountId)) {
          list = list.copyWith({.isSystem = false});
          list.updatedAt = now();
        }
        TodoAccountItem account = _accounts.value(list.accountId);
        const auto it = std::find_if(account.lists.begin(), account.lists.end(),
                                     [&](const TodoListItem& l) { return l.id == list.id; });
        if (it != account.lists.end()) *it = list;
        else account.lists << list;
        storeAccount(account, finished, todoListSaved(list, syncToServer));
      },
      std::move(done));
}

void TodoAccountManager::deleteList(const QString& accountId, const QString& listId, bool syncToServer,
                                    std::function<void(bool, QString)> done) {
  auto deleted = std::make_shared<bool>(false);
  _mutate(
      [this, accountId, listId, syncToServer, deleted](Done finished) {
        if (!_accounts.contains(accountId)) return finished({});
        TodoAccountItem account = _accounts.value(accountId);
        const auto it = std::find_if(account.lists.begin(), account.lists.end(),
                                     [&](const TodoListItem& l) { return l.id == listId; });
        if (it == account.lists.end() || _isInbox(*it)) return finished({});
        const TodoListItem removed = *it;
        account.lists.erase(it);
        QList<TodoListItem> reparented;
        for (TodoListItem& l : account.lists) {
          if (!l.parentId || (*l.parentId != removed.id && *l.parentId != removed.cloudKey())) continue;
          TodoListItem copy = removed.parentId ? l.copyWith({.parentId = removed.parentId})
                                               : l.copyWith({.clearParent = true});
          if (syncToServer) {
            copy.isSystem = false;
            copy.updatedAt = now();
          }
          l = copy;
          reparented << copy;
        }
        // Memory changes only once the row is written, so a failed write
        // leaves every list as it was.
        using ListStep = StoreVersion<TodoListItem>::Step;
        StoreChange change;
        change.sync = syncToServer;
        StoreVersions<TodoListItem> versions;
        for (const TodoListItem& l : reparented)
          versions << StoreVersion<TodoListItem>{.step = ListStep::updated, .after = std::make_shared<const TodoListItem>(l)};
        versions << StoreVersion<TodoListItem>{.step = ListStep::removed,
                                               .before = std::make_shared<const TodoListItem>(removed)};
        change.versions = versions;
        storeAccount(account, [deleted, finished](const QString& error) {
          if (error.isEmpty()) *deleted = true;
          finished(error);
        }, change);
      },
      [done, deleted](const QString& error) {
        if (done) done(*deleted, error);
      });
}

void TodoAccountManager::upsertFromServer(const TodoListItem& pulled, Done done) {
  _mutate(
      [this, pulled](Done finished) {
        if (!_accounts.contains(pulled.accountId))
          return finished(QStringLiteral("待办清单所属账号尚未就绪：") + pulled.accountId);
        TodoAccountItem account = _accounts.value(pulled.accountId);
        const auto it = std::find_if(account.lists.begin(), account.lists.end(), [&](const TodoListItem& l) {
          return l.id == pulled.id || l.cloudKey() == pulled.id ||
                 (!pulled.remoteId.isEmpty() && pulled.remoteId == l.remoteId);
        });
        if (it == account.lists.end()) {
          account.lists << pulled;
        } else {
          *it = pulled.copyWith({.id = it->id, .cloudId = pulled.cloudId.isEmpty() ? pulled.id : pulled.cloudId});
        }
        StoreChange change;
        change.pulled = true;
        storeAccount(account, finished, change);
      },
      std::move(done));
}

void TodoAccountManager::purgeSyncedDataForLogout(const QSet<QString>& keepIds, bool preservePendingChanges, Done done) {
  _mutate(
      [this, keepIds, preservePendingChanges](Done finished) {
        const QString defaultId = QString::fromLatin1(defaultAccountId);
        QStringList others;
        _accounts.forEach([&](const QString& id, const TodoAccountItem&) {
          if (id != defaultId) others << id;
        });
        std::optional<TodoAccountItem> rebuilt;
        bool hadRemote = false;
        if (_accounts.contains(defaultId)) {
          TodoAccountItem account = _accounts.value(defaultId);
          QList<TodoListItem> lists;
          for (const TodoListItem& l : std::as_const(account.lists)) {
            if (l.remoteId.isEmpty()) {
              lists << l;
              continue;
            }
            hadRemote = true;
            const bool kept = keepIds.contains(l.id);
            if (!_isInbox(l) && !l.isSystem && !kept) continue;
            if (preservePendingChanges && kept) {
              lists << l;
              continue;
            }
            TodoListItem reset = l.copyWith({.remoteId = QString(), .syncStatus = SyncStatus::pending, .syncRetryCount = 0});
            if (_isInbox(l)) reset.isSystem = true;
            lists << reset;
          }
          account.lists = lists;
          rebuilt = account;
        }
        if (others.isEmpty() && !hadRemote) return finished({});
        // The other accounts go first, then the default account is rewritten.
        auto remaining = std::make_shared<QStringList>(others);
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> weak = step;
        *step = [this, remaining, rebuilt, finished, weak]() {
          if (!remaining->isEmpty()) {
            const QString id = remaining->takeFirst();
            _db.deleteAccount(id, [this, id, finished, next = weak.lock()](const QString& error) {
              if (!error.isEmpty()) return finished(error);
              _accounts.remove(id);
              (*next)();
            });
            return;
          }
          if (!rebuilt) {
            announceStored();
            return finished({});
          }
          storeAccount(*rebuilt, [rebuilt, finished](const QString& error) {
            if (error.isEmpty())
              logLine(QStringLiteral("TodoAccountManager: 已清理同步清单，保留 ") + QString::number(rebuilt->lists.size()) +
                      QStringLiteral(" 个本地清单"));
            finished(error);
          });
        };
        (*step)();
      },
      std::move(done));
}

void TodoAccountManager::resetToDefaults(Done done) {
  _mutate(
      [this](Done finished) {
        _accounts.clear();
        _db.clearAll([this, finished](const QString& error) {
          if (!error.isEmpty()) return finished(error);
          initStep(finished);
        });
      },
      std::move(done));
}

void TodoAccountManager::announceStored(StoreChange change) {
  Q_EMIT changed();
  change.store = StoreKind::todoLists;
  change.kind = StoreChange::Kind::saved;
  change.whole = true;
  _engine.get<StoreChanges>().announce(change);
}
