// The calendars of the app's own cloud: merging pulled calendars, keeping the
// three deletable starter calendars consistent across devices (the record of
// deleted starters travels in the ctag of "默认"), and the sign-out purge.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_ports.h"
#include "accounts/calendar_category_tombstones.h"
#include "calendar/event/event_database.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace account_cloud_detail {

const QString kNoneId = QStringLiteral("default_category_none");
const QStringList kMutableStarters = {QStringLiteral("default_category_work"), QStringLiteral("default_category_personal"),
                                      QStringLiteral("default_category_family")};

bool isRetiredCloudCalendar(const CalendarCategory& c) {
  return c.isSystem && CalendarAccountManager::_shouldSyncCategory(c.accountId) &&
         c.name.trimmed() == QStringLiteral("抢票");
}

QString cloudFlagText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Copy `from`'s name, colour, ctag and switch into `into` unless a local change is pending.
CalendarCategory mergedFromCloud(const CalendarCategory& into, const CalendarCategory& from, bool localPending,
                        const QString& remoteId) {
  CalendarCategory out = into;
  if (!localPending) {
    out.name = from.name;
    out.color = from.color;
    out.ctag = from.ctag;
    out.isEnabled = from.isEnabled;
  }
  out.remoteId = remoteId;
  return CalendarAccountManager::_normalizeLocalCategoryFlags(out);
}

}  // namespace account_cloud_detail

using namespace account_cloud_detail;

// --- the deleted-starter record ---

QSet<QString> CalendarAccountManager::_normalizeDeletedStarterSemanticIds(const QStringList& ids) {
  QSet<QString> out;
  for (const QString& id : ids)
    if (kMutableStarters.contains(id.trimmed())) out.insert(id.trimmed());
  return out;
}

QString CalendarAccountManager::_encodeDeletedStarterSemanticIdsToCtag(const QSet<QString>& ids) {
  QStringList sorted(ids.begin(), ids.end());
  sorted = QStringList(_normalizeDeletedStarterSemanticIds(sorted).values());
  if (sorted.isEmpty()) return {};
  std::sort(sorted.begin(), sorted.end());
  Json record = Json::object();
  record["version"] = 1;
  record["deletedMutableStarterIds"] = json::fromStringList(sorted);
  return json::dump(record);
}

QSet<QString> CalendarAccountManager::_parseDeletedStarterSemanticIdsFromCtag(const std::optional<QString>& ctag) {
  const QString text = ctag.value_or(QString()).trimmed();
  if (text.isEmpty()) return {};
  const auto record = json::parse(text);
  if (!record || !record->is_object()) return {};
  const auto it = record->find("deletedMutableStarterIds");
  if (it == record->end() || !it->is_array()) return {};
  QStringList ids;
  for (const Json& element : *it) ids << (element.is_string() ? json::toQ(element.get<std::string>()) : json::toQ(element.dump()));
  return _normalizeDeletedStarterSemanticIds(ids);
}

const CalendarCategory* CalendarAccountManager::_starterStateCarrierCategoryFromAccount(const CalendarAccount* a) {
  if (!a) return nullptr;
  for (const CalendarCategory& c : a->calendars)
    if (c.accountId == defaultAccountId && c.id == kNoneId) return &c;
  return nullptr;
}

QSet<QString> CalendarAccountManager::_getCloudDeletedMutableStarterSemanticIds(const CalendarAccount* a) const {
  const auto registered = a ? nullptr : getAccount(defaultAccountId);
  const CalendarCategory* carrier = _starterStateCarrierCategoryFromAccount(a ? a : registered.get());
  return carrier ? _parseDeletedStarterSemanticIdsFromCtag(carrier->ctag) : QSet<QString>();
}

bool CalendarAccountManager::_setCloudDeletedMutableStarterSemanticIds(const QSet<QString>& ids,
                                                                       bool allowCreateWhenRemoteMissing, Done done) {
  const AccountHandle a = account(defaultAccountId);
  qsizetype at = -1;
  for (qsizetype i = 0; a && i < a->calendars.size() && at < 0; ++i)
    if (a->calendars[i].id == kNoneId) at = i;
  if (at < 0) {
    if (done) done({});
    return false;
  }
  const QString encoded = _encodeDeletedStarterSemanticIdsToCtag(ids);
  const CalendarCategory& carrier = a->calendars[at];
  const bool changed = carrier.ctag.value_or(QString()) != encoded;
  const bool cloudCopyWanted = allowCreateWhenRemoteMissing && carrier.remoteId.trimmed().isEmpty() && !encoded.isEmpty();
  if (!changed && !cloudCopyWanted) {
    if (done) done({});
    return false;
  }
  if (changed) {
    CalendarCategory next = carrier;
    next.ctag = encoded;
    a->calendars[at] = _normalizeLocalCategoryFlags(next);
    ++_revision;
    writeAccount(*a, done);
  } else if (done) {
    done({});
  }
  const CalendarCategory& now = a->calendars[at];
  bool queued = false;
  if (_shouldSyncCategory(now.accountId) &&
      (!now.remoteId.trimmed().isEmpty() || now.syncStatus != SyncStatus::synced || allowCreateWhenRemoteMissing))
    if (CategorySyncQueue* queue = syncQueue()) {
      queue->addCategorySyncTask(now, now.remoteId.trimmed().isEmpty() ? CategorySyncQueue::Operation::create
                                                                       : CategorySyncQueue::Operation::update);
      queued = true;
    }
  return changed || queued;
}

void CalendarAccountManager::_rememberDeletedMutableStarterInCloudState(const CalendarCategory& category) {
  const auto id = CategoryTombstones::_mutableStarterSemanticIdForCategory(category);
  if (!id) return;
  QSet<QString> ids = _getCloudDeletedMutableStarterSemanticIds();
  ids.insert(*id);
  (void)_setCloudDeletedMutableStarterSemanticIds(ids);
}

QSet<QString> CalendarAccountManager::_getLocallyDeletedMutableStarterSemanticIds() const {
  const auto scope = CategoryTombstones::_currentDeletedCategoryScope(_engine.preferences());
  QSet<QString> ids;
  for (const QString& token : CategoryTombstones::_stableIdTokens(_engine.preferences())) {
    const auto parsed = CategoryTombstones::_parseCategoryTombstoneToken(token);
    if (!parsed || parsed->accountId != defaultAccountId) continue;
    if (parsed->scope && parsed->scope != scope) continue;
    if (kMutableStarters.contains(parsed->value)) ids.insert(parsed->value);
  }
  return ids;
}

std::optional<CalendarCategory> CalendarAccountManager::_defaultStarterTemplateCategoryById(const QString& id) {
  for (const CalendarCategory& c : _buildDefaultLocalCategories())
    if (c.id == id) return c;
  return std::nullopt;
}

CalendarCategory CalendarAccountManager::_normalizeLocalOnlyMutableStarterCategory(const CalendarCategory& c) {
  CalendarCategory out = c;
  const auto id = CategoryTombstones::_mutableStarterSemanticIdForCategory(c);
  if (const auto tpl = id ? _defaultStarterTemplateCategoryById(*id) : std::nullopt) {
    out.name = tpl->name;
    out.color = tpl->color;
    out.isEnabled = true;
  }
  out.remoteId = QString();
  out.syncStatus = SyncStatus::synced;
  out.syncRetryCount = 0;
  return _normalizeLocalCategoryFlags(out);
}

bool CalendarAccountManager::_reseedMissingMutableStarterCategoriesForFullSync(CalendarAccount& a,
                                                                              const QSet<QString>& cloudDeleted) {
  QSet<QString> present;
  for (const CalendarCategory& c : a.calendars)
    if (const auto id = CategoryTombstones::_mutableStarterSemanticIdForCategory(c)) present.insert(*id);
  bool added = false;
  for (const QString& id : kMutableStarters) {
    if (present.contains(id) || cloudDeleted.contains(id)) continue;
    auto tpl = _defaultStarterTemplateCategoryById(id);
    if (!tpl || CategoryTombstones::_isLocallyDeletedCategory(_engine.preferences(), *tpl)) continue;
    tpl->isEnabled = true;
    tpl->remoteId = QString();
    tpl->syncRetryCount = 0;
    tpl->syncStatus = SyncStatus::synced;
    stampNew(*tpl);
    a.calendars << _normalizeLocalCategoryFlags(*tpl);
    added = true;
  }
  return added;
}

// --- merging a pulled calendar ---

bool CalendarAccountManager::_shouldSkipIncomingCategoryFromServer(const CalendarCategory& c, bool forceName) const {
  if (isRetiredCloudCalendar(c)) return true;
  const auto& prefs = _engine.preferences();
  const bool serverBackedCustom = !c.remoteId.trimmed().isEmpty() && !c.isSystem &&
                                  !CategoryTombstones::_hasBuiltInCategoryNameIdentity(c) && !forceName;
  if (serverBackedCustom) {
    // Its remote-id tombstone counts only while its delete is still queued.
    const CategorySyncQueue* queue = syncQueue();
    const bool deleteQueued = queue && queue->hasPendingCategoryDeleteForRemoteId(c.remoteId.trimmed());
    return CategoryTombstones::_isLocallyDeletedCategory(prefs, c, {false, deleteQueued, false});
  }
  return CategoryTombstones::_isLocallyDeletedCategory(prefs, c, {false, true, forceName});
}

void CalendarAccountManager::forgetLocalDelete(const CalendarCategory& category) {
  CategoryTombstones::_forgetLocallyDeletedCategory(_engine.preferences(), category);
}

void CalendarAccountManager::upsertCategoryFromServer(CalendarCategory incoming, Done done) {
  upsertFlow(std::move(incoming), std::move(done));
}

QCoro::Task<> CalendarAccountManager::upsertFlow(CalendarCategory incoming, Done done) {
  const QPointer<CalendarAccountManager> self(this);
  QString error;
  const net::ScopeExit answer([&error, done] {
    if (done) done(error);
  });
  const bool forceName = incoming.isSystem;
  const CalendarCategory original = incoming;
  incoming = _normalizeLocalCategoryFlags(incoming);
  AccountHandle target = account(incoming.accountId);
  if (!target) target = account(defaultAccountId);
  if (!target) co_return;
  const QString targetId = target->id;

  if (isRetiredCloudCalendar(original)) {
    QStringList stale;
    for (const CalendarCategory& c : target->calendars)
      if (isRetiredCloudCalendar(c) && ((!incoming.remoteId.isEmpty() && c.remoteId == incoming.remoteId) ||
                              c.name.trimmed() == incoming.name.trimmed()))
        stale << c.id;
    for (const QString& id : std::as_const(stale)) {
      target->calendars.removeIf([&id](const CalendarCategory& c) { return c.id == id; });
      ++_revision;
      net::Await<QString> removed([this, id](std::function<void(QString)> a) {
        _engine.get<EventDatabase>().deleteByCategoryId(id, [a](const QString& e) { a(e); });
      });
      error = co_await removed;
      if (!self || !error.isEmpty() || !stillRegistered(target)) co_return;
    }
    if (!stale.isEmpty()) {
      net::Await<QString> written([this, snapshot = *target](std::function<void(QString)> a) {
        writeAccount(snapshot, [a](const QString& e) { a(e); });
      });
      error = co_await written;
      if (!self) co_return;
      categoryChangeNotifier.increment();
    }
    logLine(QStringLiteral("CalendarAccountManager: 跳过并清理已废弃分类: ") + incoming.name + QStringLiteral(" (") +
            incoming.remoteId.toString() + QStringLiteral(") account:") + targetId);
    co_return;
  }
  if (_shouldSkipIncomingCategoryFromServer(original, forceName)) {
    CategoryTombstones::_rememberLocallyDeletedCategory(_engine.preferences(), incoming,
                                                        !nameInUse(targetId, incoming.name, incoming.id));
    logLine(QStringLiteral("CalendarAccountManager: 跳过本地已删除的远端分类残留: ") + incoming.name + QStringLiteral(" (") +
            incoming.remoteId.toString() + QStringLiteral(")"));
    co_return;
  }
  CategoryTombstones::_forgetLocallyDeletedCategory(_engine.preferences(), incoming);

  const CategorySyncQueue* queue = syncQueue();
  auto pending = [queue](const CalendarCategory& c) {
    return queue && queue->hasPendingCategoryMutation(c.id, c.accountId);
  };
  auto& calendars = target->calendars;
  qsizetype at = -1;
  if (!incoming.remoteId.isEmpty())
    for (qsizetype i = 0; i < calendars.size() && at < 0; ++i)
      if (calendars[i].remoteId == incoming.remoteId) at = i;
  for (qsizetype i = 0; i < calendars.size() && at < 0; ++i)
    if (calendars[i].id == incoming.id) at = i;
  if (const auto starter = CategoryTombstones::_starterSemanticIdForCategory(incoming); starter && at < 0)
    for (qsizetype i = 0; i < calendars.size() && at < 0; ++i)
      if (CategoryTombstones::_starterSemanticIdForCategory(calendars[i]) == starter) at = i;
  if (at >= 0) {
    CalendarCategory& local = calendars[at];
    const QString remote = incoming.remoteId.isEmpty() ? local.remoteId.toString() : incoming.remoteId.toString();
    local = mergedFromCloud(local, incoming, pending(local), remote);
  } else {
    // A name twin: "默认", or a starter of the default account under the same name.
    const QString name = incoming.name.trimmed();
    for (qsizetype i = 0; i < calendars.size() && at < 0; ++i) {
      const CalendarCategory& c = calendars[i];
      if (c.name.trimmed() != name) continue;
      const auto starter = CategoryTombstones::_starterSemanticIdForCategory(c);
      if (c.id == kNoneId || (c.accountId == defaultAccountId && starter && kMutableStarters.contains(*starter))) at = i;
    }
    if (at < 0) {
      calendars << incoming;
    } else {
      CalendarCategory& twin = calendars[at];
      const QString remote = twin.remoteId.isEmpty() ? incoming.remoteId.toString() : twin.remoteId.toString();
      twin = mergedFromCloud(twin, incoming, pending(twin), remote);
    }
  }
  ++_revision;
  net::Await<QString> written([this, snapshot = *target](std::function<void(QString)> a) {
    writeAccount(snapshot, [a](const QString& e) { a(e); });
  });
  error = co_await written;
  if (!self) co_return;
  categoryChangeNotifier.increment();
}

// --- after a full pull ---

void CalendarAccountManager::reconcileMutableStarterCategoriesFromFullSync(
    std::function<void(QSet<QString> removed, QString error)> done) {
  reconcileFlow(std::move(done));
}

QCoro::Task<> CalendarAccountManager::reconcileFlow(std::function<void(QSet<QString>, QString)> done) {
  const QPointer<CalendarAccountManager> self(this);
  QSet<QString> removed;
  QString error;
  const net::ScopeExit answer([&removed, &error, done] {
    if (done) done(removed, error);
  });
  const AccountHandle a = account(defaultAccountId);
  if (!a) co_return;
  const QSet<QString> cloudDeleted = _getCloudDeletedMutableStarterSemanticIds();
  bool changed = _reseedMissingMutableStarterCategoriesForFullSync(*a, cloudDeleted);
  if (changed) ++_revision;
  // The calendars are walked as objects: what the registry adds or changes
  // meanwhile stays, and only the walk's own decisions are applied at the end.
  const QList<CategoryHandle> walk = a->calendars.handles();
  QList<const CalendarCategory*> dropped;
  QList<CategoryHandle> madeLocal;
  for (const CategoryHandle& held : walk) {
    const CalendarCategory c = *held;
    if (!CategoryTombstones::_mutableStarterSemanticIdForCategory(c) || !c.remoteId.trimmed().isEmpty()) continue;
    // A starter the cloud holds no copy of.
    auto& database = _engine.get<EventDatabase>();
    net::Await<QList<Json>> rowsRead([&database, id = c.id](std::function<void(QList<Json>)> a) {
      database.selectByCategoryId(id, [a](QList<Json> rows, const QString&) { a(std::move(rows)); });
    });
    const QList<Json> rows = co_await rowsRead;
    if (!self) co_return;
    const bool unsynced = std::any_of(rows.begin(), rows.end(), [](const Json& row) {
      return json::getString(row, "remoteId").trimmed().isEmpty() ||
             json::optInt(row, "syncStatus").value_or(0) != qint64(SyncStatus::synced);
    });
    const QString starter = *CategoryTombstones::_mutableStarterSemanticIdForCategory(c);
    const bool cloudGone = cloudDeleted.contains(starter);
    const bool localGone = CategoryTombstones::_isLocallyDeletedCategory(_engine.preferences(), c);
    const QString flags = QStringLiteral(" (") + c.id + QStringLiteral(") cloudDeleted=") + cloudFlagText(cloudGone) +
                          QStringLiteral(" localDeleted=") + cloudFlagText(localGone);
    if ((cloudGone || localGone) && !unsynced) {
      if (!rows.isEmpty()) {
        net::Await<QString> cleared([&database, id = c.id](std::function<void(QString)> a) {
          database.deleteByCategoryId(id, [a](const QString& e) { a(e); });
        });
        error = co_await cleared;
        if (!self || !error.isEmpty()) co_return;
      }
      removed.insert(starter);
      logLine(QStringLiteral("CalendarAccountManager: 首轮全量同步移除用户已删除的 starter 分类: ") + c.name + flags);
      dropped << held.get();
      changed = true;
      continue;
    }
    if (cloudGone || localGone) {
      logLine(QStringLiteral("CalendarAccountManager: 首轮全量同步保留已删 starter 分类，因存在未同步本地事件: ") + c.name + flags);
      continue;
    }
    const CategorySyncQueue* queue = syncQueue();
    if (!unsynced || !(queue && queue->hasPendingCategoryMutation(c.id, c.accountId))) {
      const CalendarCategory local = _normalizeLocalOnlyMutableStarterCategory(c);
      if (local.syncStatus != c.syncStatus || local.name != c.name || local.color != c.color ||
          local.isEnabled != c.isEnabled || local.remoteId != c.remoteId || local.syncRetryCount != c.syncRetryCount ||
          local.lastSyncAttempt() != c.lastSyncAttempt() || local.syncError() != c.syncError())
        changed = true;
      logLine(QStringLiteral("CalendarAccountManager: 首轮全量同步保留服务端缺失的 starter 分类为本地赠送分类: ") + c.name +
              QStringLiteral(" (") + c.id + QStringLiteral(")"));
      madeLocal << held;
    }
  }
  if (!stillRegistered(a)) co_return;
  if (changed) {
    a->calendars.removeIf([&dropped](const CalendarCategory& c) { return dropped.contains(&c); });
    for (const CategoryHandle& held : std::as_const(madeLocal)) *held = _normalizeLocalOnlyMutableStarterCategory(*held);
    ++_revision;
    net::Await<QString> written([this, snapshot = *a](std::function<void(QString)> w) {
      writeAccount(snapshot, [w](const QString& e) { w(e); });
    });
    error = co_await written;
    if (!self || !error.isEmpty()) co_return;
    announceAccounts(StoreChange::Kind::saved, {a->id});
    categoryChangeNotifier.increment();
    if (!stillRegistered(a)) co_return;
  }
  // The record: what the cloud says, plus what was deleted here, minus the
  // starters the cloud holds.
  QSet<QString> record = cloudDeleted + _getLocallyDeletedMutableStarterSemanticIds();
  for (const CalendarCategory& c : a->calendars)
    if (!c.remoteId.trimmed().isEmpty())
      if (const auto id = CategoryTombstones::_mutableStarterSemanticIdForCategory(c)) record.remove(*id);
  net::Await<QString> recorded([this, record](std::function<void(QString)> w) {
    (void)_setCloudDeletedMutableStarterSemanticIds(record, true, [w](const QString& e) { w(e); });
  });
  error = co_await recorded;
}

// --- sign-out ---

void CalendarAccountManager::purgeSyncedDataForLogout(const QSet<QString>& retainedIds, bool preservePendingChanges,
                                                      Done done) {
  purgeFlow(retainedIds, preservePendingChanges, std::move(done));
}

QCoro::Task<> CalendarAccountManager::purgeFlow(QSet<QString> retainedIds, bool preservePendingChanges, Done done) {
  const QPointer<CalendarAccountManager> self(this);
  QString error;
  const net::ScopeExit answer([&error, done] {
    if (done) done(error);
  });
  bool anyChanged = false;
  for (const QString& accountId : {defaultAccountId, specialAccountId}) {
    const AccountHandle a = account(accountId);
    if (!a) continue;
    bool changed = false;
    a->calendars.removeIf([&](const CalendarCategory& c) {
      if (c.remoteId.isEmpty() || !_shouldSyncCategory(c.accountId)) return false;
      changed = true;
      const bool stays = retainedIds.contains(c.id) || (c.isSystem && !c.isDeletable) ||
                         CategoryTombstones::_mutableStarterSemanticIdForCategory(c);
      return !stays;
    });
    for (CalendarCategory& c : a->calendars) {
      if (c.remoteId.isEmpty() || !_shouldSyncCategory(c.accountId)) continue;
      changed = true;
      if (preservePendingChanges && retainedIds.contains(c.id)) continue;
      c.remoteId = QString();
      c.syncRetryCount = 0;
      c.syncStatus = SyncStatus::synced;
    }
    if (!changed) continue;
    anyChanged = true;
    ++_revision;
    net::Await<QString> written([this, snapshot = *a](std::function<void(QString)> w) {
      writeAccount(snapshot, [w](const QString& e) { w(e); });
    });
    error = co_await written;
    if (!self || !error.isEmpty()) co_return;
  }
  if (anyChanged) {
    logLine(QStringLiteral("CalendarAccountManager: 已清理Oruvel云同步分类，保留本地第三方日历"));
    announceAccounts(StoreChange::Kind::saved);
    categoryChangeNotifier.increment();
  }
  // The deleted-starter record is this user's: it goes locally, nothing is queued.
  const AccountHandle d = account(defaultAccountId);
  for (qsizetype i = 0; d && i < d->calendars.size(); ++i) {
    CalendarCategory& carrier = d->calendars[i];
    if (carrier.id != kNoneId || carrier.ctag.value_or(QString()).isEmpty()) continue;
    CalendarCategory cleared = carrier;
    cleared.ctag = QString();
    carrier = _normalizeLocalCategoryFlags(cleared);
    ++_revision;
    net::Await<QString> written([this, snapshot = *d](std::function<void(QString)> w) {
      writeAccount(snapshot, [w](const QString& e) { w(e); });
    });
    error = co_await written;
    break;
  }
}
