#include "accounts/calendar_account_manager.h"

#include "accounts/account_database.h"
#include "accounts/calendar_account_ports.h"
#include "accounts/calendar_category_tombstones.h"
#include "accounts/calendar_provider.h"
#include "accounts/calendar_write_holds.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/event_database.h"
#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "utils/log.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace account_manager_detail {

const QString kNone = QStringLiteral("default_category_none");

bool isStarterId(const QString& id) {
  return id == kNone || id == QLatin1String("default_category_work") ||
         id == QLatin1String("default_category_personal") || id == QLatin1String("default_category_family");
}

bool isSpecialId(const QString& id) {
  static const QStringList ids = {
      QStringLiteral("default_category_todo"),       QStringLiteral("default_category_birthday"),
      QStringLiteral("default_category_anniversary"), QStringLiteral("default_category_countdown"),
      QStringLiteral("default_category_holiday"),    QStringLiteral("default_category_solar_term"),
      QStringLiteral("default_category_note"),       QStringLiteral("default_category_record"),
      QStringLiteral("default_category_course"),
  };
  return ids.contains(id);
}

std::optional<QString> reservedStarterId(const QString& trimmedName) {
  CalendarCategory probe(QString(), CalendarAccountManager::defaultAccountId, trimmedName);
  probe.isSystem = true;
  auto id = CategoryTombstones::_starterSemanticIdForCategory(probe);
  return id;
}

bool _isDeprecatedCategoryName(const QString& name) { return name.trimmed() == QStringLiteral("抢票"); }

// The retired built-in calendar: a system calendar of the app's own cloud
// accounts under the retired name. A calendar the user named so is the user's.
bool _isDeprecatedCategory(const CalendarCategory& c) {
  return c.isSystem && CalendarAccountManager::_shouldSyncCategory(c.accountId) && _isDeprecatedCategoryName(c.name);
}

// The first calendar of the account with that id.
std::shared_ptr<const CalendarCategory> findIn(const std::shared_ptr<const CalendarAccount>& account, const QString& id) {
  if (!account) return nullptr;
  for (qsizetype i = 0; i < account->calendars.size(); ++i)
    if (account->calendars[i].id == id) return account->calendars.shared(i);
  return nullptr;
}
bool hasCategory(const CalendarAccount& account, const QString& id) {
  return std::any_of(account.calendars.begin(), account.calendars.end(),
                     [&id](const CalendarCategory& c) { return c.id == id; });
}

bool sameFlags(const CalendarCategory& a, const CalendarCategory& b) {
  return a.isWritable == b.isWritable && a.isSystem == b.isSystem && a.isDeletable == b.isDeletable;
}

CalendarCategory built(const char* id, const char* name, quint32 color, const QString& accountId, bool writable,
                       bool deletable, bool enabled) {
  CalendarCategory c(QString::fromLatin1(id), accountId, QString::fromUtf8(name), enabled, writable);
  c.color = color;
  c.isDeletable = deletable;
  c.isSystem = true;
  return c;
}

// Waits for a batch of writes: `finish` runs once all have answered.
struct WriteJoin {
  int pending = 1;  // the batch itself, released by `release`
  QString finalError;
  std::function<void(const QString&)> finish;
  void release() {
    if (--pending == 0 && finish) std::exchange(finish, {})(finalError);
  }
};

}  // namespace account_manager_detail

using namespace account_manager_detail;

CalendarAccountManager::CalendarAccountManager(Engine& engine) : _engine(engine) {}
CalendarAccountManager::~CalendarAccountManager() {
  // Writes still waiting for their turn go to the file before it closes.
  runStoreQueue();
}

AccountDatabase* CalendarAccountManager::database() {
  // Only the main window stores the registry; the others work on its snapshot.
  if (!_engine.isMain() || _engine.dataDir().isEmpty()) return nullptr;
  if (!_database) _database = std::make_unique<AccountDatabase>(_engine);
  return _database.get();
}

QList<CalendarCategory> CalendarAccountManager::_buildDefaultLocalCategories() {
  const QString a = defaultAccountId;
  return {built("default_category_none", "默认", 0xFF9E9E9E, a, true, false, true),
          built("default_category_work", "工作", 0xFF4285F4, a, true, true, true),
          built("default_category_personal", "个人", 0xFF9C27B0, a, true, true, true),
          built("default_category_family", "家庭", 0xFFFB8C00, a, true, true, true)};
}

QList<CalendarCategory> CalendarAccountManager::_buildSpecialCategories() {
  const QString a = specialAccountId;
  return {built("default_category_todo", "待办事项", 0xFF43A047, a, false, false, true),
          built("default_category_birthday", "生日", 0xFFE7643D, a, false, false, true),
          built("default_category_anniversary", "纪念日", 0xFF3E824B, a, false, false, true),
          built("default_category_countdown", "倒数日", 0xFF00ACC1, a, false, false, true),
          built("default_category_holiday", "节日", 0xFFFF6B6B, a, false, false, false),
          built("default_category_solar_term", "节气", 0xFF4CAF50, a, false, false, false),
          built("default_category_note", "便签", 0xFFFFB300, a, false, false, true),
          built("default_category_record", "追踪", 0xFF26A69A, a, false, false, true),
          built("default_category_course", "课程表", 0xFF6D5CE7, a, false, false, true)};
}

QList<CalendarAccount> CalendarAccountManager::builtInAccounts() {
  CalendarAccount subscriptions{subscriptionAccountId, QStringLiteral("其他订阅"), {}};
  subscriptions.type = CalendarAccountType::subscription;
  return {CalendarAccount{defaultAccountId, QStringLiteral("我的日历"), _buildDefaultLocalCategories()},
          CalendarAccount{specialAccountId, QStringLiteral("专题日历"), _buildSpecialCategories()}, subscriptions};
}

// --- start-up ---

CalendarCategory CalendarAccountManager::_normalizeLocalCategoryFlags(const CalendarCategory& c) {
  CalendarCategory out = c;
  if (c.accountId == defaultAccountId) {
    out.isWritable = true;
    if (c.id == kNone) {
      out.isDeletable = false;
      out.isSystem = true;
      return out;
    }
    out.isDeletable = true;
    const QString name = c.name.trimmed();
    const bool reservedName =
        name == QStringLiteral("工作") || name == QStringLiteral("个人") || name == QStringLiteral("家庭");
    out.isSystem = (isStarterId(c.id) && c.id != kNone) || (c.isSystem && reservedName);
    return out;
  }
  if (c.accountId == specialAccountId && isSpecialId(c.id)) {
    out.isWritable = false;
    out.isDeletable = false;
    out.isSystem = true;
  }
  return out;
}

bool CalendarAccountManager::_normalizeAccountCategories(CalendarAccount& account) {
  bool changed = false;
  QList<CalendarCategory> kept;
  QHash<QString, int> keyOwner;  // starter key -> index in `kept`
  auto& events = _engine.get<EventDatabase>();
  for (const CalendarCategory& original : std::as_const(account.calendars)) {
    const CalendarCategory c = _normalizeLocalCategoryFlags(original);
    if (!sameFlags(c, original)) changed = true;
    if (_isDeprecatedCategory(original)) {
      events.deleteByCategoryId(c.id);
      logLine(QStringLiteral("CalendarAccountManager: 清理已废弃分类: ") + c.name + QStringLiteral(" (") + c.id +
              QStringLiteral(") account:") + account.id);
      changed = true;
      continue;
    }
    // Only a calendar the user can delete can have been deleted: "默认" and the
    // special calendars are never taken away by a tombstone.
    if (c.isDeletable && CategoryTombstones::_isLocallyDeletedCategory(_engine.preferences(), c)) {
      events.deleteByCategoryId(c.id);
      changed = true;
      continue;
    }
    const auto key = CategoryTombstones::_starterSemanticIdForCategory(c);
    if (!key || !keyOwner.contains(*key)) {
      if (key) keyOwner.insert(*key, int(kept.size()));
      kept << c;
      continue;
    }
    // A second calendar standing for the same starter folds into the first.
    CalendarCategory& owner = kept[keyOwner.value(*key)];
    if (owner.remoteId.isEmpty() && !c.remoteId.isEmpty()) owner.remoteId = c.remoteId;
    events.moveToCategory(c.id, owner.id);
    changed = true;
  }
  if (changed) account.calendars = kept;
  return changed;
}

bool CalendarAccountManager::_repairBuiltInAccount(CalendarAccount& a, const QList<CalendarCategory>& built,
                                                   bool appendDeletable, const QString& label) {
  bool changed = false;
  for (const CalendarCategory& c : built) {
    if (hasCategory(a, c.id) || (c.isDeletable && !appendDeletable)) continue;
    a.calendars << c;
    stampNew(a.calendars.last());
    changed = true;
    logLine(QStringLiteral("CalendarAccountManager: 补全缺失系统分类(") + label + QStringLiteral("): ") + c.name +
            QStringLiteral(" (") + c.id + QStringLiteral(")"));
  }
  for (auto& c : a.calendars) {
    if (_isDeprecatedCategory(c)) continue;  // keeps the flag that marks it for removal below
    const CalendarCategory n = _normalizeLocalCategoryFlags(c);
    if (!sameFlags(n, c)) {
      c = n;
      changed = true;
    }
  }
  if (_normalizeAccountCategories(a)) changed = true;
  return changed;
}

void CalendarAccountManager::stampNew(CalendarCategory& c) const {
  const DateTime now = DateTime::now(_engine.clock());
  if (!c.createdAt) c.createdAt = now;
  if (!c.updatedAt) c.updatedAt = now;
}

void CalendarAccountManager::init(Done done) {
  _accounts = builtInAccounts();
  ++_revision;
  for (auto& a : _accounts)
    for (auto& c : a.calendars) stampNew(c);
  _storeBlocked = false;
  _quarantinedIds.clear();
  _credentialColumns.clear();
  AccountDatabase* db = database();
  if (!db) {
    _credentialsLoaded = true;
    if (done) done({});
    return;
  }
  QPointer<CalendarAccountManager> self(this);
  db->getAllAccounts(DateTime::now(_engine.clock()), [self, this, done](AccountDatabase::LoadResult result,
                                                                         QString error) {
    if (!self) return;
    auto join = std::make_shared<WriteJoin>();
    join->finish = [self, this, done](const QString& e) {
      // The secrets come after start-up, in one batch of their own.
      if (self) QTimer::singleShot(0, this, [self] {
          if (self) self->loadCredentials();
        });
      if (done) done(e);
    };
    auto loadWrite = [join] {
      ++join->pending;
      return [join](const QString& e) {
        if (!e.isEmpty()) logLine(QStringLiteral("AccountDatabase load error: ") + e + QLatin1Char('\n'));
        join->release();
      };
    };
    if (!error.isEmpty()) {
      // Nothing may be written over a file that could not be read.
      logLine(QStringLiteral("AccountDatabase load error: ") + error + QLatin1Char('\n'));
      _storeBlocked = true;
      _engine.get<DataAlerts>().raise(QStringLiteral("日历账户数据无法读取，本次对日历分类的更改不会保存：") + error);
    } else {
      // A row that does not read stays as it is, and nothing of its id is
      // written this run, so that a repair can still find what it held.
      for (qsizetype i = 0; i < result.unreadable.size(); ++i) {
        _quarantinedIds.insert(result.unreadableIds.value(i));
        logLine(QStringLiteral("AccountDatabase load error: ") + result.unreadable[i] + QLatin1Char('\n'));
        _engine.get<DataAlerts>().raise(QStringLiteral("有一个日历账户无法读取，已原样保留在 accounts.db 中：") +
                                        result.unreadable[i] +
                                        (result.backupPath.isEmpty() ? QString()
                                                                     : QStringLiteral("（副本：") + result.backupPath +
                                                                           QStringLiteral("）")));
      }
      _credentialColumns = result.credentials;
      QSet<QString> stored;
      for (const CalendarAccount& a : std::as_const(result.accounts)) {
        stored.insert(a.id);
        bool replaced = false;
        for (auto& existing : _accounts) {
          if (existing.id != a.id) continue;
          assignKeepingObjects(existing, a);
          replaced = true;
        }
        if (!replaced) _accounts << a;
        ++_revision;
        logLine(QStringLiteral("Loaded account: ") + a.displayName + QStringLiteral(" (") + a.id +
                QStringLiteral(") url:") + a.url.value_or(QStringLiteral("null")) + QStringLiteral(" path:") +
                a.path.value_or(QStringLiteral("null")));
      }
      // The default account: "默认" comes back, a deleted starter stays deleted.
      if (stored.contains(defaultAccountId)) {
        CalendarAccount& a = *account(defaultAccountId);
        if (_repairBuiltInAccount(a, _buildDefaultLocalCategories(), false, QStringLiteral("我的日历")))
          writeAccount(a, loadWrite());
      } else if (writable(defaultAccountId)) {
        writeAccount(*account(defaultAccountId), loadWrite(), RowWrite::insert);
      }
      // The special account: every special calendar comes back.
      if (stored.contains(specialAccountId)) {
        CalendarAccount& a = *account(specialAccountId);
        if (_repairBuiltInAccount(a, _buildSpecialCategories(), true, QStringLiteral("专题日历")))
          writeAccount(a, loadWrite());
      } else if (writable(specialAccountId)) {
        // Older data kept the special calendars in the default account.
        CalendarAccount& d = *account(defaultAccountId);
        bool removed = false;
        for (qsizetype i = 0; i < d.calendars.size();) {
          if (!isSpecialId(d.calendars[i].id)) {
            ++i;
            continue;
          }
          logLine(QStringLiteral("CalendarAccountManager: 迁移虚拟分类到专题日历: ") + d.calendars[i].name +
                  QStringLiteral(" (") + d.calendars[i].id + QStringLiteral(")"));
          d.calendars.removeAt(i);
          removed = true;
        }
        if (removed) writeAccount(d, loadWrite());
        writeAccount(*account(specialAccountId), loadWrite(), RowWrite::insert);
      }
      // The subscription account.
      if (stored.contains(subscriptionAccountId)) {
        CalendarAccount& a = *account(subscriptionAccountId);
        if (_normalizeAccountCategories(a)) writeAccount(a, loadWrite());
      } else if (writable(subscriptionAccountId)) {
        writeAccount(*account(subscriptionAccountId), loadWrite(), RowWrite::insert);
      }
    }
    // Final pass; its failures reach the caller.
    for (auto& a : _accounts) {
      if (a.id == subscriptionAccountId || !_normalizeAccountCategories(a) || !writable(a.id)) continue;
      ++join->pending;
      writeAccount(a, [join](const QString& e) {
        if (!e.isEmpty() && join->finalError.isEmpty()) join->finalError = e;
        join->release();
      });
    }
    ++_revision;
    join->release();
  });
}

void CalendarAccountManager::setAccounts(SharedList<CalendarAccount> accounts) {
  _accounts = std::move(accounts);
  ++_revision;
  // A calendar belongs to the account that lists it.
  for (auto& a : _accounts)
    for (auto& c : a.calendars)
      if (c.accountId.isEmpty()) c.accountId = a.id;
  categoryChangeNotifier.increment();
  _engine.get<StoreChanges>().announce(StoreChange::of(StoreKind::calendarAccounts, StoreChange::Kind::reloaded));
}

// --- lookups ---

CalendarAccountManager::AccountHandle CalendarAccountManager::account(const QString& id) {
  for (qsizetype i = 0; i < _accounts.size(); ++i)
    if (_accounts[i].id == id) return _accounts.shared(i);
  return nullptr;
}

std::shared_ptr<const CalendarAccount> CalendarAccountManager::getAccount(const QString& id) const {
  for (qsizetype i = 0; i < _accounts.size(); ++i)
    if (_accounts[i].id == id) return _accounts.shared(i);
  return nullptr;
}

bool CalendarAccountManager::stillRegistered(const std::shared_ptr<const CalendarAccount>& a) const {
  return a && !_deletingAccountIds.contains(a->id) && _accounts.indexOf(a) >= 0;
}

void CalendarAccountManager::assignKeepingObjects(CalendarAccount& into, CalendarAccount from) {
  QHash<QString, CategoryHandle> held;
  for (qsizetype i = into.calendars.size() - 1; i >= 0; --i) held.insert(into.calendars[i].id, into.calendars.shared(i));
  SharedList<CalendarCategory> calendars;
  for (const CalendarCategory& c : std::as_const(from.calendars)) {
    if (CategoryHandle same = held.take(c.id)) {
      *same = c;
      calendars.append(std::move(same));
    } else {
      calendars.append(c);
    }
  }
  into = std::move(from);
  into.calendars = std::move(calendars);
}

QList<CalendarCategory> CalendarAccountManager::getCategoriesForAccount(const QString& accountId) const {
  const auto a = getAccount(accountId);
  return a ? a->calendars.toList() : QList<CalendarCategory>();
}

QList<CalendarCategory> CalendarAccountManager::getAllCategories() const {
  QList<CalendarCategory> all;
  for (const auto& a : _accounts) all += a.calendars.toList();
  return all;
}

void CalendarAccountManager::rebuildIndex() const {
  _categoryIndex.clear();
  QSet<QString> fromPreferred;  // ids already taken from their preferred account
  for (const CalendarAccount& a : _accounts) {
    for (qsizetype ci = 0; ci < a.calendars.size(); ++ci) {
      const QString& id = a.calendars[ci].id;
      // The special calendars are looked for in the special account first,
      // the starter calendars in the default account first.
      const QString preferred = isSpecialId(id) ? specialAccountId : isStarterId(id) ? defaultAccountId : QString();
      const bool isPreferred = !preferred.isEmpty() && a.id == preferred;
      auto it = _categoryIndex.find(id);
      if (it == _categoryIndex.end()) _categoryIndex.insert(id, a.calendars.shared(ci));
      else if (isPreferred && !fromPreferred.contains(id)) *it = a.calendars.shared(ci);
      else continue;
      if (isPreferred) fromPreferred.insert(id);
    }
  }
  _indexRevision = revision();
}

std::shared_ptr<const CalendarCategory> CalendarAccountManager::getCategory(
    const QString& id, const std::optional<QString>& accountId) const {
  if (accountId) return findIn(getAccount(*accountId), id);
  if (_indexRevision != revision()) rebuildIndex();
  return _categoryIndex.value(id);
}

std::optional<QList<EventReminder>> CalendarAccountManager::calendarDefaultReminders(const QString& categoryId) const {
  const std::shared_ptr<const CalendarCategory> category = getCategory(categoryId);
  if (!category) return std::nullopt;
  const std::shared_ptr<const CalendarAccount> account = getAccount(category->accountId);
  if (!account || !calendarKindFacts(account->type).remindsWithCalendarDefaults) return std::nullopt;
  return category->googleDefaultReminders;
}

std::optional<QString> CalendarAccountManager::getDefaultEnabledCategoryId() const {
  if (const auto none = findIn(getAccount(defaultAccountId), kNone); none && none->isEnabled) return none->id;
  for (const auto& a : _accounts)
    for (const auto& c : a.calendars)
      if (c.isEnabled) return c.id;
  return std::nullopt;
}

std::optional<QString> CalendarAccountManager::getSystemCategoryIdForSpecialType(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::anniversary: return QStringLiteral("default_category_anniversary");
    case SpecialEventType::birthday: return QStringLiteral("default_category_birthday");
    case SpecialEventType::countdown: return QStringLiteral("default_category_countdown");
    case SpecialEventType::none: break;
  }
  return std::nullopt;
}

bool CalendarAccountManager::isDefalutAccount(const QString& accountId) {
  return accountId == defaultAccountId || accountId == specialAccountId || accountId == subscriptionAccountId;
}

bool CalendarAccountManager::_shouldSyncCategory(const QString& accountId) {
  return accountId == defaultAccountId || accountId == specialAccountId;
}

std::optional<QString> CalendarAccountManager::validateReservedDefaultCategoryName(const QString& accountId,
                                                                                   const QString& categoryId,
                                                                                   const QString& name) {
  if (accountId != defaultAccountId) return std::nullopt;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const auto starter = reservedStarterId(trimmed);
  if (!starter || *starter == categoryId) return std::nullopt;
  return QLatin1Char('"') + trimmed + QStringLiteral("\" 是系统保留默认分类名称，请换一个名称");
}

// --- changes ---

void CalendarAccountManager::addAccount(const CalendarAccount& a, Done done) {
  if (const AccountHandle existing = account(a.id)) assignKeepingObjects(*existing, a);
  else _accounts << a;
  ++_revision;
  if (auto usage = _engine.get<EventStorePorts>().usage)
    usage->reportEvent(QStringLiteral("add_calendar_account"), Json{{"type", calendarAccountTypeName(a.type)}});
  QPointer<CalendarAccountManager> self(this);
  writeAccount(
      a,
      [self, this, id = a.id, done](const QString& error) {
        if (self) announceAccounts(StoreChange::Kind::saved, {id});
        if (done) done(error);
      },
      RowWrite::insert);
}

void CalendarAccountManager::updateAccount(const CalendarAccount& a, Done done) {
  if (_deletingAccountIds.contains(a.id)) {
    logLine(QStringLiteral("skip updateAccount for deleting account: ") + a.id);
    if (done) done({});
    return;
  }
  const AccountHandle existing = account(a.id);
  if (!existing) {
    if (done) done(QStringLiteral("Account with id ") + a.id + QStringLiteral(" not found"));
    return;
  }
  assignKeepingObjects(*existing, a);
  ++_revision;
  // Saved again (its 编辑): writes refused for its password may try the new one.
  _engine.get<CalendarWriteHolds>().release(a.id);
  QPointer<CalendarAccountManager> self(this);
  writeAccount(a, [self, this, id = a.id, done](const QString& error) {
    if (self) announceAccounts(StoreChange::Kind::saved, {id});
    if (done) done(error);
  });
}

bool CalendarAccountManager::addCategory(const QString& accountId, CalendarCategory category, Done done) {
  logLine(QStringLiteral("addCategory accountId:") + accountId + QStringLiteral(" category:") + category.name);
  const AccountHandle a = account(accountId);
  if (!a) return false;
  if (category.accountId.isEmpty()) category.accountId = accountId;
  category = _normalizeLocalCategoryFlags(category);
  stampNew(category);
  CategoryTombstones::_forgetLocallyDeletedCategory(_engine.preferences(), category);
  const CategoryHandle added = std::make_shared<CalendarCategory>(category);
  a->calendars.append(added);
  logLine(QStringLiteral("account.calendars:") + QString::number(a->calendars.size()));
  QPointer<CalendarAccountManager> self(this);
  writeAccount(*a, [self, this, a, added, id = category.id, done](const QString& error) {
    if (self && !error.isEmpty()) {
      // Memory goes back to what the file holds.
      if (const qsizetype at = a->calendars.indexOf(added); at >= 0) a->calendars.removeAt(at);
      ++_revision;
      categoryChangeNotifier.increment();
    }
    // A new calendar of the app's cloud goes up once it is stored.
    if (self) announceCategoryChange(id, error.isEmpty() ? std::optional<CalendarCategory>(*added) : std::nullopt);
    if (done) done(error);
  });
  categoryChangeNotifier.increment();
  return true;
}

void CalendarAccountManager::announceCategoryChange(const QString& categoryId,
                                                    const std::optional<CalendarCategory>& userEdit) {
  StoreChange change = StoreChange::of(StoreKind::calendarAccounts, StoreChange::Kind::saved, {categoryId});
  change.whole = true;
  // The user's own edit of a calendar of the app's cloud: the sync queue takes it.
  if (userEdit && _shouldSyncCategory(userEdit->accountId)) {
    change.sync = true;
    change.versions = StoreVersions<CalendarCategory>{
        {StoreVersion<CalendarCategory>::Step::updated, nullptr, std::make_shared<const CalendarCategory>(*userEdit)}};
  }
  _engine.get<StoreChanges>().announce(change);
}

void CalendarAccountManager::announceAccounts(StoreChange::Kind kind, const QStringList& ids) {
  // Which calendars show changes what every query finds.
  StoreChange change = StoreChange::of(StoreKind::calendarAccounts, kind, ids);
  change.whole = true;
  _engine.get<StoreChanges>().announce(change);
}

bool CalendarAccountManager::updateCategory(CalendarCategory category, std::optional<bool> previousIsEnabled, Done done) {
  category = _normalizeLocalCategoryFlags(category);
  const AccountHandle a = account(category.accountId);
  if (!a) return false;
  qsizetype at = -1;
  for (qsizetype i = 0; i < a->calendars.size() && at < 0; ++i)
    if (a->calendars[i].id == category.id) at = i;
  if (at < 0) {
    if (done) done({});
    return true;
  }
  const CategoryHandle held = a->calendars.shared(at);
  const CalendarCategory before = *held;
  *held = category;
  ++_revision;
  // A calendar renamed to the name of a deleted one must not be taken for it
  // at the next start.
  if (before.name.trimmed() != category.name.trimmed())
    CategoryTombstones::_forgetLocallyDeletedCategory(_engine.preferences(), category);
  const CalendarAccountType accountType = a->type;
  QPointer<CalendarAccountManager> self(this);
  // What the cloud keeps of a calendar changed: the user's edit goes up. The
  // sync's own bookings (server id, state, tags) and pulls change none of it.
  const bool cloudFieldsChanged = before.name != category.name || before.color != category.color ||
                                  before.isEnabled != category.isEnabled || before.calendarUrl != category.calendarUrl;
  writeAccount(*a, [self, this, held, before, cloudFieldsChanged, done](const QString& error) {
    if (self && !error.isEmpty()) {
      *held = before;
      ++_revision;
      categoryChangeNotifier.increment();
    }
    if (self)
      announceCategoryChange(before.id, error.isEmpty() && cloudFieldsChanged ? std::optional<CalendarCategory>(*held)
                                                                              : std::nullopt);
    if (done) done(error);
  });
  logLine(QStringLiteral("updatedCategory enable:") + (category.isEnabled ? QStringLiteral("true") : QStringLiteral("false")));
  const CalendarProvider* provider = _engine.get<CalendarProviders>().find(accountType);
  const bool refreshedKind = provider && provider->refreshesOnEnable();
  if (refreshedKind && previousIsEnabled && *previousIsEnabled != category.isEnabled)
    if (auto* queue = syncQueue()) {
      if (category.isEnabled) queue->scheduleExternalAccountEnableRefresh(category.accountId, category.id);
      else queue->cancelExternalAccountEnableRefresh(category.accountId, category.id);
    }
  if (previousIsEnabled && *previousIsEnabled != category.isEnabled) pendingResetListToToday = true;
  categoryChangeNotifier.increment();
  return true;
}

bool CalendarAccountManager::setCategoryEnabled(const QString& id, bool enabled) {
  const auto registered = getCategory(id);
  if (!registered) return false;
  CalendarCategory category = *registered;
  const bool previous = category.isEnabled;
  category.isEnabled = enabled;
  return updateCategory(category, previous);
}

// --- the popup window's copy ---

Json CalendarAccountManager::exportPopupSnapshot() const {
  Json list = Json::array();
  for (const CalendarCategory& c : getAllCategories()) list.push_back(c.toJson());
  return list;
}

QString CalendarAccountManager::applyPopupSnapshot(const Json& categories) {
  QList<CalendarCategory> read;
  const DateTime now = DateTime::now(_engine.clock());
  if (categories.is_array()) {
    try {
      for (const Json& m : categories)
        if (m.is_object()) read << CalendarCategory::fromJson(m, now);
    } catch (const CalendarCategoryFormatError& e) {
      return QString::fromUtf8(e.what());
    }
  }
  CalendarAccount subscriptions{subscriptionAccountId, QStringLiteral("其他订阅"), {}};
  subscriptions.type = CalendarAccountType::subscription;
  _accounts = {CalendarAccount{defaultAccountId, QStringLiteral("我的日历"), {}}, subscriptions};
  ++_revision;
  for (const CalendarCategory& c : std::as_const(read)) {
    const QString accountId = c.accountId.isEmpty() ? defaultAccountId : c.accountId;
    AccountHandle a = account(accountId);
    if (!a) {
      _accounts << CalendarAccount{accountId,
                                   accountId == specialAccountId ? QStringLiteral("专题日历") : QStringLiteral("我的日历"),
                                   {}};
      a = _accounts.shared(_accounts.size() - 1);
    }
    a->calendars << c;
  }
  categoryChangeNotifier.increment();
  _engine.get<StoreChanges>().announce(StoreChange::of(StoreKind::calendarAccounts, StoreChange::Kind::reloaded));
  return {};
}

// --- the event store's port ---

CalendarCategoryInfo AccountCalendarDirectory::infoOf(const CalendarAccountManager& accounts,
                                                     const CalendarCategory& category) {
  const auto account = accounts.getAccount(category.accountId);
  CalendarCategoryInfo info;
  info.id = category.id;
  info.accountId = category.accountId;
  info.isEnabled = category.isEnabled;
  info.color = category.color;
  info.isOvCloud = CalendarAccountManager::shouldSyncCategory(category);
  info.accountType = calendarAccountTypeName(account ? account->type : CalendarAccountType::local);
  return info;
}

std::optional<CalendarCategoryInfo> AccountCalendarDirectory::getCategory(const QString& categoryId) const {
  // Range queries ask once per item: answer from a table rebuilt after each change.
  if (_cachedRevision != _accounts.revision()) {
    _cache.clear();
    for (const CalendarAccount& a : _accounts.accounts())
      for (const CalendarCategory& c : a.calendars) {
        if (_cache.contains(c.id)) continue;
        // The registry's precedence decides which calendar an id names.
        _cache.insert(c.id, infoOf(_accounts, *_accounts.getCategory(c.id)));
      }
    _cachedRevision = _accounts.revision();
  }
  auto it = _cache.constFind(categoryId);
  return it == _cache.constEnd() ? std::nullopt : std::optional(*it);
}

void AccountCalendarDirectory::setCategoryEnabled(const QString& categoryId, bool enabled) {
  (void)_accounts.setCategoryEnabled(categoryId, enabled);
}

std::optional<QString> AccountCalendarDirectory::seriesExceptionRemoteId(const CalendarEvent& series,
                                                                         const QString& recurrenceId) const {
  return _accounts.seriesExceptionRemoteId(series, recurrenceId);
}

std::optional<QString> CalendarAccountManager::seriesExceptionRemoteId(const CalendarEvent& series,
                                                                       const QString& recurrenceId) const {
  const auto category = getCategory(series.categoryId);
  const auto account = category ? getAccount(category->accountId) : nullptr;
  const CalendarProvider* provider = account ? _engine.get<CalendarProviders>().find(account->type) : nullptr;
  return provider ? provider->seriesExceptionRemoteId(series, recurrenceId) : std::nullopt;
}
