#include "sync/pull/category_pull_step.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/pull/pull_step_support.h"

#include <QUuid>

#include <algorithm>

namespace {

const QString kDefaultAccount = QStringLiteral("default_account");
const QString kSpecialAccount = QStringLiteral("special_account");
const QString kSubscriptionAccount = QStringLiteral("subscription_account");
const QString kPlaceholderCategory = QStringLiteral("default_category_none");
constexpr quint32 kCategoryPullGrey = 0xFF9E9E9Eu;

// The accounts whose calendars live in the app's cloud: only their calendars
// answer to a pulled remote id (an external account's ids are another server's).
bool categoryPullIsCloudAccount(const QString& accountId) {
  return accountId == kDefaultAccount || accountId == kSpecialAccount || accountId == kSubscriptionAccount;
}

// An integer, or the text form parsed; none when it does not parse.
std::optional<qint64> categoryPullNumber(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return pullIntOf(object.at(key));
}

// A text value or none (absent or null); another kind fails the row.
std::optional<QString> categoryPullStrictText(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  if (!object.at(key).is_string()) throw PullError(QStringLiteral("分类字段类型无效：") + QString::fromLatin1(key));
  return json::toQ(object.at(key).get<std::string>());
}

std::optional<bool> categoryPullStrictBool(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  if (!object.at(key).is_boolean()) throw PullError(QStringLiteral("分类字段类型无效：") + QString::fromLatin1(key));
  return object.at(key).get<bool>();
}

// The own-cloud calendar of a deleted row. This device's unsent change of it,
// and those of the events in it (made or changed here), wait offered: the
// calendar's own change (queued now from the calendar when it has none) is
// kept with them or let go with them. Unsent events with no such change (one
// on its way) move to the placeholder calendar. Then it goes, nothing queued.
QCoro::Task<> categoryPullDelete(PullRun& run, const QString& remoteIdRef) {
  const QString remoteId = remoteIdRef;
  auto& accounts = run.engine().get<CalendarAccountManager>();
  auto& events = run.engine().get<EventManager>();
  std::optional<CalendarCategory> target;
  for (const CalendarCategory& c : accounts.getAllCategories())
    if (c.remoteId == remoteId && categoryPullIsCloudAccount(c.accountId)) {
      target = c;
      break;
    }
  if (!target) co_return;
  if (target->isDeletable && target->id != kPlaceholderCategory) {
    if (SyncQueueManager* sync = run.sync()) {
      if (CloudWriteConflicts::hasUnsentInside(*sync, SyncEntityType::category, target->id) &&
          sync->entriesOf(SyncEntityType::category, target->id).isEmpty()) {
        QCoro::Task<QString> queueing = sync->addCategorySyncTask(*target, SyncOperationType::update);
        if (const QString error = co_await queueing; !error.isEmpty()) throw PullError(error);
        run.leaveIfAborted();
      }
      if (run.sync()) (void)CloudWriteConflicts::deletedOver(*run.sync(), SyncEntityType::category, target->id);
    }
    for (const EventPtr& event : events.getAllEvents()) {
      if (event->categoryId != target->id || (event->syncStatus == SyncStatus::synced && !event->remoteId.isEmpty()))
        continue;
      if (SyncQueueManager* sync = run.sync()) {
        const QList<SyncQueueEntry*> queued = sync->entriesOf(SyncEntityType::event, event->id);
        if (std::any_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntry* e) { return CloudWriteConflicts::isReplaced(*e); }))
          continue;
      }
      auto moved = std::make_shared<CalendarEvent>(*event);
      moved->categoryId = kPlaceholderCategory;
      net::Await<QString> moving([&events, moved](std::function<void(QString)> answer) {
        events.updateEvent(moved, [answer](const QString& error) { answer(error); });
      });
      const QString error = co_await moving;
      if (!error.isEmpty()) throw PullError(error);
      run.leaveIfAborted();
    }
  }
  const QString id = target->id;
  const QString account = target->accountId;
  net::Await<std::pair<bool, QString>> deleting([&accounts, &events, id, account](
                                                    std::function<void(std::pair<bool, QString>)> answer) {
    accounts.deleteCategory(id, &events, CalendarAccountManager::DeleteCategoryOptions{account, false},
                            [answer](bool deleted, const QString& error) { answer({deleted, error}); });
  });
  const auto [deleted, error] = co_await deleting;
  if (!error.isEmpty()) throw PullError(error);
}

// How a pulled calendar meets this device's unsent edit of it. Its copy
// carries no stamp of the edit that a device's clock could be trusted with:
// the server's order decides (the pulled copy is the later write), and a copy
// that says what the queued change says (name, colour, shown, address) is
// that change come back.
CloudWriteConflicts::Unsent categoryWeighUnsent(PullRun& run, const CalendarCategory& pulled) {
  SyncQueueManager* sync = run.sync();
  if (!sync) return CloudWriteConflicts::Unsent::none;
  if (SyncQueueEntry* queued = CloudWriteConflicts::contestable(*sync, SyncEntityType::category, pulled.id)) {
    // A first create (the built-in calendars' ids are alike on every device)
    // binds the row it meets and goes up as before: the row waits.
    if (queued->operationType == SyncOperationType::create) return CloudWriteConflicts::Unsent::waits;
    const CalendarCategory& mine = *syncEntryAs<CategorySyncEntry>(*queued)->snapshot;
    if (queued->operationType == SyncOperationType::update && mine.name == pulled.name && mine.color == pulled.color &&
        mine.isEnabled == pulled.isEnabled &&
        mine.calendarUrl.value_or(QString()) == pulled.calendarUrl.value_or(QString()))
      return CloudWriteConflicts::Unsent::waits;
  }
  return pullWeighUnsent(run, SyncEntityType::category, pulled.id, std::nullopt);
}

// Whether this device's delete of the calendar waits offered.
bool categoryDeleteOffered(SyncQueueManager& sync, const QString& calendarId) {
  const QList<SyncQueueEntry*> queued = sync.entriesOf(SyncEntityType::category, calendarId);
  return std::any_of(queued.cbegin(), queued.cend(), [](const SyncQueueEntry* e) {
    return e->operationType == SyncOperationType::remove && CloudWriteConflicts::isReplaced(*e);
  });
}

}  // namespace

QCoro::Task<bool> CategoryPullStep::deletedHereMeetsAnEditInside(PullRun& run, QString calendarRemoteId) {
  SyncQueueManager* sync = run.sync();
  if (!sync || calendarRemoteId.isEmpty()) co_return false;
  SyncQueueEntryPtr deleting;
  for (const SyncQueueEntryPtr& e : sync->queueItems())
    if (e->entityType == SyncEntityType::category && e->operationType == SyncOperationType::remove &&
        !CloudWriteConflicts::isReplaced(*e) && e->hasSnapshot() &&
        (e->remoteId == calendarRemoteId || e->snapshotRemoteId() == calendarRemoteId)) {
      deleting = e;
      break;
    }
  const CategorySyncEntry* entry = deleting ? syncEntryAs<CategorySyncEntry>(*deleting) : nullptr;
  if (!entry || !entry->snapshot) co_return false;
  logLine(QStringLiteral("[Pull] 其他设备修改了本机已删除的分类中的日程，删除保留待选: ") + deleting->entityId);
  CloudWriteConflicts::markReplaced(*sync, *deleting);
  // Back as the cloud holds it: its events follow with this pull and the next.
  CalendarCategory back = *entry->snapshot;
  back.remoteId = calendarRemoteId;
  back.syncStatus = SyncStatus::synced;
  auto& accounts = run.engine().get<CalendarAccountManager>();
  accounts.forgetLocalDelete(back);
  net::Await<QString> storing([&accounts, back](std::function<void(QString)> answer) {
    accounts.upsertCategoryFromServer(back, [answer](const QString& error) { answer(error); });
  });
  if (const QString error = co_await storing; !error.isEmpty()) throw PullError(error);
  run.deletedCategoryRemoteIds.remove(calendarRemoteId);
  run.categoryIdAliases.insert(calendarRemoteId, back.id);
  run.refetchTypes.insert(ServerDataType::event);
  co_return true;
}

CalendarCategory CategoryPullStep::buildCalendar(const Json& object, const QString& remoteId,
                                                 const QList<CalendarCategory>& categories) {
  const Json ext = object.contains("ext_data") && object.at("ext_data").is_object() ? object.at("ext_data") : Json();
  const QString name = categoryPullStrictText(object, "name").value_or(QString());
  const QString url = object.contains("url") ? pullTextOf(object.at("url")) : QString();
  qint64 color = categoryPullNumber(object, "color").value_or(kCategoryPullGrey);
  if (color == 0) color = kCategoryPullGrey;
  if (color < 0) color += 0x100000000ll;
  const qint64 kind = categoryPullNumber(object, "type").value_or(0);
  const Json disable = object.value("disable", Json());
  const bool disabled = (disable.is_boolean() && disable.get<bool>()) || (disable.is_number() && disable.get<double>() == 1.0);

  QString account = kind == 2 ? kSubscriptionAccount : kDefaultAccount;
  if (ext.is_object())
    if (const auto a = categoryPullStrictText(ext, "accountId")) account = *a;

  // The local twin keeps its id, so the events stored under it stay its own.
  std::optional<QString> id;
  for (const CalendarCategory& c : categories)
    if (c.remoteId == remoteId && (categoryPullIsCloudAccount(c.accountId) || c.accountId == account)) {
      id = c.id;
      break;
    }
  if (!id && kind == 0)
    for (const CalendarCategory& c : categories)
      if (c.isSystem && c.name == name) {
        id = c.id;
        break;
      }
  if (!id && ext.is_object()) {
    const QString extId = ext.contains("id") ? pullTextOf(ext.at("id")) : QString();
    if (!extId.isEmpty()) id = extId;
  }
  if (!id) id = QStringLiteral("category_") + QUuid::createUuid().toString(QUuid::WithoutBraces);

  CalendarCategory out(*id, account, name, !disabled, true);
  out.remoteId = remoteId;
  out.isDeletable = kind != 0;
  out.isSystem = kind == 0;
  out.color = quint32(color);
  if (object.contains("ctag") && !object.at("ctag").is_null()) out.ctag = pullTextOf(object.at("ctag"));
  if (!url.isEmpty()) out.calendarUrl = url;
  if (ext.is_object()) {
    if (const auto v = categoryPullStrictBool(ext, "isWritable")) out.isWritable = *v;
    if (const auto v = categoryPullStrictBool(ext, "isDeletable")) out.isDeletable = *v;
    if (const auto v = categoryPullStrictBool(ext, "isSystem")) out.isSystem = *v;
    if (const auto v = categoryPullStrictText(ext, "createdAt")) out.createdAt = DateTime::parseIso8601(*v);
    if (const auto v = categoryPullStrictText(ext, "updatedAt")) out.updatedAt = DateTime::parseIso8601(*v);
  }
  return out;
}

QCoro::Task<> CategoryPullStep::apply(PullRun& run, const Json& data) {
  auto& accounts = run.engine().get<CalendarAccountManager>();
  OneByOnePullRows how;
  how.label = QStringLiteral("分类");
  how.failureLine = QStringLiteral("解析/处理远端分类失败: ");
  how.stepName = QStringLiteral("category");
  how.failureLog = PullFailureLog::sameLine;
  how.acknowledgeEvery = 1;
  how.received = [&run](const QList<Json>& rows) { run.categoryRows = rows; };
  how.applyRow = [&run, &accounts](const PulledRow& pulledRef, const Json& row) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    // The row of this device's own calendar, whose create is still queued
    // (its reply was lost): the store takes it as that calendar by its id,
    // and the queued create becomes the update of that row.
    if (const QString clientId = pulledClientId(row); !pulled.isDelete && !clientId.isEmpty())
      if (const auto own = accounts.getCategory(clientId); own && own->remoteId.trimmed().isEmpty() && run.sync())
        (void)holdPulledRowForQueuedChange(*run.sync(), SyncEntityType::category, clientId, pulled.remoteId);
    if (pulled.isDelete) {
      QCoro::Task<> deleting = categoryPullDelete(run, pulled.remoteId);
      co_await deleting;
      run.emitPullItem();
      co_return PullRowEnd::appliedUncounted;
    }
    if (!pulled.data.is_string() || pulled.data.get_ref<const std::string&>().empty()) co_return PullRowEnd::kept;
    QString parseError;
    const std::optional<Json> object = json::parse(pulled.data.get_ref<const std::string&>(), &parseError);
    if (!object) throw PullError(QStringLiteral("分类数据不是 JSON：") + parseError);
    if (!object->is_object()) throw PullError(QStringLiteral("分类数据不是对象"));
    CalendarCategory calendar = buildCalendar(*object, pulled.remoteId, accounts.getAllCategories());
    const CloudWriteConflicts::Unsent unsent = categoryWeighUnsent(run, calendar);
    if (unsent == CloudWriteConflicts::Unsent::waits) co_return PullRowEnd::waits;
    // Deleted here, changed elsewhere: it comes back while the delete waits offered.
    if (unsent == CloudWriteConflicts::Unsent::replaced && run.sync() && categoryDeleteOffered(*run.sync(), calendar.id))
      accounts.forgetLocalDelete(calendar);
    net::Await<QString> storing([&accounts, calendar](std::function<void(QString)> answer) {
      accounts.upsertCategoryFromServer(calendar, [answer](const QString& error) { answer(error); });
    });
    const QString error = co_await storing;
    if (!error.isEmpty()) throw PullError(error);
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  how.walked = [&run, &accounts](bool retained) -> QCoro::Task<> {
    if (run.categoryFirstPull && !retained && !run.shouldAbortPull()) {
      net::Await<QString> reconciling([&accounts](std::function<void(QString)> answer) {
        accounts.reconcileMutableStarterCategoriesFromFullSync(
            [answer](const QSet<QString>&, const QString& error) { answer(error); });
      });
      const QString error = co_await reconciling;
      if (!error.isEmpty()) logLine(QStringLiteral("reconcileMutableStarterCategoriesFromFullSync 失败: ") + error);
    }
    run.categoryRetained = retained;
  };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, type(), how, data);
  co_await applying;
}

// ---- the category facts the event step reads

QHash<QString, QString> buildCategoryIdAliasesForPull(const QList<Json>& rows,
                                                      const QList<CalendarCategory>& categories) {
  QHash<QString, QString> aliases;
  for (const CalendarCategory& c : categories)
    if (!c.remoteId.isEmpty()) aliases.insert(c.remoteId, c.id);
  for (const Json& row : rows) {
    if (!row.is_object() || pullIsDelete(row.value("is_delete", Json()))) continue;
    const QString id = pullTextOf(row.value("id", Json())).trimmed();
    const Json data = row.value("data", Json());
    if (id.isEmpty() || !data.is_string() || data.get_ref<const std::string&>().empty()) continue;
    const std::optional<Json> object = json::parse(data.get_ref<const std::string&>());
    if (!object || !object->is_object()) continue;
    const CalendarCategory* target = nullptr;
    const Json ext = object->value("ext_data", Json());
    if (ext.is_object()) {
      const QString extId = pullTextOf(ext.value("id", Json())).trimmed();
      const QString extAccount = pullTextOf(ext.value("accountId", Json())).trimmed();
      if (!extId.isEmpty()) {
        if (!extAccount.isEmpty())
          for (const CalendarCategory& c : categories)
            if (c.id == extId && c.accountId == extAccount) {
              target = &c;
              break;
            }
        if (!target)
          for (const CalendarCategory& c : categories)
            if (c.id == extId) {
              target = &c;
              break;
            }
      }
    }
    if (!target) {
      const QString name = pullTextOf(object->value("name", Json())).trimmed();
      const qint64 kind = pullIntOf(object->value("type", Json())).value_or(0);
      if (!name.isEmpty() && kind == 0)
        for (const CalendarCategory& c : categories)
          if (c.isSystem && c.name.trimmed() == name) {
            target = &c;
            break;
          }
    }
    if (target) aliases.insert(id, target->id);
  }
  return aliases;
}

QSet<QString> mergeDeletedCategoryRemoteIdsForPull(const QList<Json>& rows, QSet<QString> deleted) {
  for (const Json& row : rows) {
    if (!row.is_object() || !pullIsDelete(row.value("is_delete", Json()))) continue;
    const QString id = pullTextOf(row.value("id", Json())).trimmed();
    if (!id.isEmpty()) deleted.insert(id);
  }
  return deleted;
}
