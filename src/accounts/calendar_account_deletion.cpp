// Deleting accounts and calendars, and the reset to the built-in accounts.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_ports.h"
#include "accounts/calendar_category_tombstones.h"
#include "accounts/calendar_provider.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>

namespace account_deletion_detail {

QString deletionFlagText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace account_deletion_detail

using namespace account_deletion_detail;

// --- what the account's kind keeps ---

QCoro::Task<> CalendarAccountManager::forgetCalendars(CalendarAccount account, QSet<QString> calendarIds,
                                                      std::optional<QString> calendarId) {
  // The cloud's own calendars keep their queued work whatever is registered:
  // a deleted calendar's delete still goes out.
  if (_shouldSyncCategory(account.id)) co_return;
  if (CalendarProvider* provider = _engine.get<CalendarProviders>().find(account.type)) {
    QCoro::Task<> forgetting = provider->forget(account, std::move(calendarIds), std::move(calendarId));
    co_await forgetting;
    co_return;
  }
  // A kind without a provider here may still have queued work: it goes with its calendars.
  logLine(QStringLiteral("[ExternalCalendarSync] no provider for account type ") + calendarAccountTypeName(account.type) +
          QStringLiteral(": ") + account.id);
  const QPointer<CalendarAccountManager> self(this);
  QCoro::Task<> forgetting = CalendarProvider::forgetQueuedWork(_engine, account.id, std::move(calendarIds),
                                                                std::move(calendarId), [self] { return !self; });
  co_await forgetting;
}

// --- accounts ---

void CalendarAccountManager::deleteAccount(const QString& accountId, EventManager* events, Done done) {
  if (isDefalutAccount(accountId) || _deletingAccountIds.contains(accountId)) {
    if (done) done({});
    return;
  }
  _deletingAccountIds.insert(accountId);
  deleteAccountFlow(accountId, events ? events : _engine.find<EventManager>(), std::move(done));
}

QCoro::Task<> CalendarAccountManager::deleteAccountFlow(QString accountId, QPointer<EventManager> events, Done done) {
  const QPointer<CalendarAccountManager> self(this);
  QString error;
  // The deleting mark goes on every way out, and the caller hears once.
  const net::ScopeExit finished([self, accountId, &error, done] {
    if (self) self->_deletingAccountIds.remove(accountId);
    if (done) done(error);
  });
  const AccountHandle held = this->account(accountId);
  if (!held) co_return;
  // The calendars as they are when the deletion starts: their events go.
  const CalendarAccount account = *held;
  if (auto usage = _engine.get<EventStorePorts>().usage)
    usage->reportEvent(QStringLiteral("delete_calendar_account"), Json{{"type", calendarAccountTypeName(account.type)}});
  QSet<QString> categoryIds;
  for (const CalendarCategory& c : account.calendars) categoryIds.insert(c.id);

  {
    QCoro::Task<> forgetting = forgetCalendars(account, categoryIds, std::nullopt);
    co_await forgetting;
    if (!self) co_return;
  }

  QStringList eventIds;
  if (events) {
    int walked = 0;
    for (const CalendarCategory& c : account.calendars) {
      for (const auto& e : events->getEventsByCategoryId(c.id)) {
        const QString id = e->id.trimmed();
        if (!id.isEmpty()) eventIds << id;
      }
      if (++walked % 8 == 0) {
        // Long accounts give way to the loop (paint, input) now and then.
        auto turn = net::yieldTurn(nullptr);
        co_await turn;
        if (!self || !events) co_return;
      }
    }
  }
  if (!eventIds.isEmpty() && events) {
    // Removed locally only; their local notifications and server reminder
    // rows follow the store's announcement of the removal.
    EventManager::DeleteListOptions options;
    options.syncToServer = false;
    net::Await<QString> deleted([events, eventIds, options](std::function<void(QString)> answer) {
      events->deleteEventList(eventIds, options, [answer](const QString& e) { answer(e); });
    });
    error = co_await deleted;
    if (!self || !error.isEmpty()) co_return;
  }

  const bool emptiedFirst = !account.calendars.isEmpty();
  if (emptiedFirst) {
    CalendarAccount emptied = account;
    emptied.calendars.clear();
    net::Await<QString> written([this, emptied](std::function<void(QString)> answer) {
      writeAccount(emptied, [answer](const QString& e) { answer(e); });
    });
    error = co_await written;
    if (!self || !error.isEmpty()) co_return;
    held->calendars.clear();
    ++_revision;
    categoryChangeNotifier.increment();
    auto turn = net::yieldTurn(nullptr);
    co_await turn;
    if (!self) co_return;
  }

  net::Await<QString> removed([this, accountId](std::function<void(QString)> answer) {
    removeAccountRow(accountId, [answer](const QString& e) { answer(e); });
  });
  error = co_await removed;
  if (!self) co_return;
  // One change for the deletion; should the row stay, the account stands emptied.
  if (!error.isEmpty()) {
    if (emptiedFirst) announceAccounts(StoreChange::Kind::saved, {accountId});
    co_return;
  }
  if (const qsizetype at = _accounts.indexOf(held); at >= 0) _accounts.removeAt(at);
  ++_revision;
  announceAccounts(StoreChange::Kind::removed, {accountId});
  categoryChangeNotifier.increment();
}

// --- the reset ---

void CalendarAccountManager::resetToDefaults(Done done) {
  _accounts.clear();
  ++_revision;
  CategoryTombstones::_clearDeletedCategoryTombstones(_engine.preferences());
  QPointer<CalendarAccountManager> self(this);
  clearAllRows([self, this, done](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    init([self, this, done](const QString& e) {
      if (self) {
        announceAccounts(StoreChange::Kind::reloaded);
        categoryChangeNotifier.increment();
      }
      if (done) done(e);
    });
  });
}

// --- calendars ---

void CalendarAccountManager::deleteCategory(const QString& categoryId, EventManager* events,
                                            DeleteCategoryOptions options, DeleteDone done) {
  deleteCategoryFlow(categoryId, events ? events : _engine.find<EventManager>(), std::move(options), std::move(done));
}

void CalendarAccountManager::deleteCategoryByRemoteId(const QString& remoteId, EventManager* events, DeleteDone done) {
  for (const CalendarAccount& a : std::as_const(_accounts))
    for (const CalendarCategory& c : a.calendars)
      if (c.remoteId == remoteId) {
        // A delete the cloud asks for writes no tombstone and queues nothing.
        return deleteCategory(c.id, events, DeleteCategoryOptions{a.id, false}, std::move(done));
      }
  if (done) done(false, {});
}

QCoro::Task<> CalendarAccountManager::deleteCategoryFlow(QString categoryId, QPointer<EventManager> events,
                                                         DeleteCategoryOptions options, DeleteDone done) {
  const QPointer<CalendarAccountManager> self(this);
  bool deleted = false;
  QString error;
  const net::ScopeExit answer([&deleted, &error, done] {
    if (done) done(deleted, error);
  });
  logLine(QStringLiteral("🗑️ 开始删除分类: categoryId=") + categoryId + QStringLiteral(", syncToServer=") +
          deletionFlagText(options.syncToServer));
  // The objects themselves: the registry may change them at every wait below.
  AccountHandle owner;
  CategoryHandle found;
  for (qsizetype ai = 0; ai < _accounts.size() && !found; ++ai) {
    if (options.accountId && _accounts[ai].id != *options.accountId) continue;
    CalendarAccount& a = _accounts[ai];
    for (qsizetype ci = 0; ci < a.calendars.size() && !found; ++ci)
      if (a.calendars[ci].id == categoryId) {
        owner = _accounts.shared(ai);
        found = a.calendars.shared(ci);
      }
  }
  if (found && !options.accountId) logLine(QStringLiteral("🔍 找到分类所属账号: ") + owner->displayName);
  if (!found) {
    logLine(QStringLiteral("❌ 未找到分类或账号: categoryId=") + categoryId);
    co_return;
  }
  if (!found->isDeletable) {
    logLine(QStringLiteral("⚠️ 分类不可删除: ") + found->name);
    co_return;
  }
  const CalendarCategory& category = *found;
  const QString accountId = owner->id;
  const bool cloud = _shouldSyncCategory(accountId);

  if (options.syncToServer && cloud) {
    // Remembered before anything goes, so a copy the cloud still holds stays away.
    CategoryTombstones::_rememberLocallyDeletedCategory(_engine.preferences(), category,
                                                        !nameInUse(accountId, category.name, category.id));
    _rememberDeletedMutableStarterInCloudState(category);
  }
  {
    QCoro::Task<> forgetting = forgetCalendars(*owner, {categoryId}, categoryId);
    co_await forgetting;
    if (!self) co_return;
  }

  QStringList clientIds, childRemoteIds;
  const auto& ports = _engine.get<EventStorePorts>();
  auto cancelNotifications = [&ports](const QStringList& ids) {
    return net::Await<bool>([notifications = ports.notifications, ids](std::function<void(bool)> answer) {
      if (!notifications) return answer(true);
      notifications->cancelNotificationBatch(ids, [answer] { answer(true); });
    });
  };
  if (events) {
    const auto list = events->getEventsByCategoryId(categoryId);
    logLine(QStringLiteral("📋 找到 ") + QString::number(list.size()) + QStringLiteral(" 个待删除事件"));
    for (const auto& e : list) {
      if (!e->id.trimmed().isEmpty()) clientIds << e->id;
      if (!e->remoteId.trimmed().isEmpty()) childRemoteIds << e->remoteId;
    }
    if (!list.isEmpty()) {
      // Removed locally only; their local notifications and server reminder
      // rows follow the store's announcement of the removal.
      EventManager::DeleteListOptions deleteOptions;
      deleteOptions.syncToServer = false;
      net::Await<QString> removed([events, clientIds, deleteOptions](std::function<void(QString)> answer) {
        events->deleteEventList(clientIds, deleteOptions, [answer](const QString& e) { answer(e); });
      });
      error = co_await removed;
      if (!self || !error.isEmpty()) co_return;
    }
  } else {
    auto& database = _engine.get<EventDatabase>();
    net::Await<QList<Json>> rowsRead([&database, categoryId](std::function<void(QList<Json>)> answer) {
      database.selectByCategoryId(categoryId, [answer](QList<Json> rows, const QString&) { answer(std::move(rows)); });
    });
    const QList<Json> rows = co_await rowsRead;
    if (!self) co_return;
    logLine(QStringLiteral("📋 [无EventManager] 数据库找到 ") + QString::number(rows.size()) + QStringLiteral(" 个待删除事件"));
    for (const Json& row : rows) {
      clientIds << json::getString(row, "id");
      const QString remote = json::getString(row, "remoteId");
      if (!remote.trimmed().isEmpty()) childRemoteIds << remote;
    }
    if (!rows.isEmpty()) {
      auto cancelled = cancelNotifications(clientIds);
      co_await cancelled;
      if (!self) co_return;
    }
    net::Await<QString> removed([&database, categoryId](std::function<void(QString)> answer) {
      database.deleteByCategoryId(categoryId, [answer](const QString& e) { answer(e); });
    });
    error = co_await removed;
    if (!self || !error.isEmpty()) co_return;
  }
  if (!clientIds.isEmpty()) {
    logLine(QStringLiteral("📤 批量取消服务端提醒: ") + QString::number(clientIds.size()) + QStringLiteral(" 条"));
    // Without the store no announcement tells the server's set.
    if (auto reminders = _engine.get<EventStorePorts>().serverReminders; reminders && !events)
      reminders->cancelClientIds(clientIds, 1);
  }

  logLine(QStringLiteral("✅ 从账号移除分类: ") + category.name + QStringLiteral(" (remoteId=") + category.remoteId.toString() +
          QStringLiteral(", isSystem=") + deletionFlagText(category.isSystem) + QStringLiteral(")"));
  // An account deleted meanwhile is not written back.
  if (stillRegistered(owner)) {
    owner->calendars.removeIf([&categoryId](const CalendarCategory& c) { return c.id == categoryId; });
    ++_revision;
    net::Await<QString> written([this, snapshot = *owner](std::function<void(QString)> answer) {
      writeAccount(snapshot, [answer](const QString& e) { answer(e); });
    });
    error = co_await written;
    if (!self || !error.isEmpty()) co_return;
  }

  if (options.syncToServer && cloud) {
    if (!category.remoteId.isEmpty() || !childRemoteIds.isEmpty()) {
      logLine(QStringLiteral("📤 入队分类删除同步任务: remoteId=") + category.remoteId.toString() + QStringLiteral(" childRemoteCount=") +
              QString::number(childRemoteIds.size()));
      if (CategorySyncQueue* queue = syncQueue())
        queue->addCategorySyncTask(category, CategorySyncQueue::Operation::remove, childRemoteIds);
    } else {
      logLine(QStringLiteral("⏩ 本地分类无需同步删除（remoteId 为空）"));
      // Its create may still be queued: the delete takes its place, so a
      // calendar gone here is never made on the server.
      if (CategorySyncQueue* queue = syncQueue(); queue && queue->hasPendingCategoryMutation(categoryId, category.accountId))
        queue->addCategorySyncTask(category, CategorySyncQueue::Operation::remove, {});
    }
  }
  announceCategory(StoreChange::Kind::removed, categoryId);
  categoryChangeNotifier.increment();
  logLine(QStringLiteral("✅ 分类删除完成: ") + categoryId);
  deleted = true;
}
