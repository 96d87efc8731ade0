#include "accounts/transfer/event_transfer_manager.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "accounts/event_transfer_fence.h"
#include "accounts/transfer/disabled_alarm_repair.h"
#include "accounts/transfer/event_transfer_provider.h"
#include "accounts/transfer/event_transfer_store.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <map>
#include <tuple>

namespace {

// A move ended by the test hook as if the process had died.
struct TransferStopped final {};

const QString kSpecialAccount = QStringLiteral("special_account");

// Awaits a journal call that answers through a callback.
template <class T>
QCoro::Task<T> transferAwait(const std::function<void(std::function<void(T)>)>& startIn) {
  std::function<void(std::function<void(T)>)> start = startIn;
  net::Answer<T> answer(std::move(start));
  co_return co_await answer;
}

// The journal entry of a move; none also when the journal could not be read (logged).
QCoro::Task<std::optional<Json>> transferLoadEntry(EventTransferStore& journal, const QString& ownerIn,
                                                   const QString& sourceIdIn) {
  const QString owner = ownerIn, sourceId = sourceIdIn;
  const std::function<void(std::function<void(std::optional<Json>)>)> start =
      [&journal, owner, sourceId](std::function<void(std::optional<Json>)> done) {
        journal.load(owner, sourceId, [done](std::optional<Json> p, const QString& error) {
          if (!error.isEmpty()) logLine(QStringLiteral("[EventTransfer] journal_read_failed"));
          done(std::move(p));
        });
      };
  QCoro::Task<std::optional<Json>> loading = transferAwait<std::optional<Json>>(start);
  co_return co_await loading;
}

// The side of a calendar in a move, from its kind's provider; none when the
// kind's moves copy within the store.
std::shared_ptr<EventTransferProvider> transferSide(Engine& engine, const CalendarAccount& account,
                                                    const CalendarCategory& category, std::function<bool()> shouldAbort) {
  CalendarProvider* provider = engine.get<CalendarProviders>().find(account.type);
  return provider ? provider->transferCalendar(account, category, std::move(shouldAbort)) : nullptr;
}

// Whether the account's events live only in the app: a move there copies within the store.
bool transferStoredInApp(Engine& engine, const CalendarAccount& account) {
  const CalendarProvider* provider = engine.get<CalendarProviders>().find(account.type);
  return provider && provider->storesInApp();
}

// Fills in the secrets of an account read before the credential store gave
// them (at start-up they come after the accounts), when its kind's moves need
// them. Without them a move or its giving up right after a start would fail as
// if the sign-in had lapsed.
QCoro::Task<> transferFillSecrets(Engine& engine, CalendarAccount& account) {
  const CalendarProvider* provider = engine.get<CalendarProviders>().find(account.type);
  if (!provider || !provider->lacksTransferSecrets(account)) co_return;
  QCoro::Task<AccountCredentials> reading = engine.get<CalendarAccountManager>().credentials(account.id);
  const AccountCredentials secrets = co_await reading;
  if (!account.password) account.password = secrets.password;
  if (!account.accessToken) account.accessToken = secrets.accessToken;
  if (!account.refreshToken) account.refreshToken = secrets.refreshToken;
}

}  // namespace

// The values of one call of `run`.
struct EventTransferManager::Run {
  QString owner;
  qint64 authCounter = 0;
  QString sourceId;
  CalendarEvent original, desired;
  QElapsedTimer watch;
  QString stage;
  CalendarCategory sourceCategory, targetCategory;
  CalendarAccount sourceAccount, targetAccount;
  QString sourceIdentity, targetIdentity;
  // The accounts' revision at which both endpoints last had those identities:
  // until the accounts change they are not worked out again.
  std::optional<quint64> endpointsSameAt;
  bool sourceLocal = false, targetLocal = false;
  std::shared_ptr<EventTransferProvider> sourceProvider, targetProvider;
  QList<CalendarEvent> baseline;
  QSet<QString> fenceCategories;
  QStringList fenceEvents;
  bool fenced = false;
  Json entry;
  Json state = Json::object();
  std::function<bool()> abort;
  std::function<bool()> stale;
  std::function<bool()> quietStale;
  std::function<QCoro::Task<>()> save;
  std::function<void(const QString&)> step;
  std::function<void(const QString&)> point;
};

EventTransferManager::EventTransferManager(Engine& engine) : _engine(engine) {}

EventTransferManager::~EventTransferManager() = default;

// --- owner, notices, messages ---

QString EventTransferManager::owner() const {
  const auto& user = _engine.get<UserManager>().currentUser;
  return user ? QString::number(user->id) : QStringLiteral("local");
}

void EventTransferManager::addNotice(const QString& noticeOwner, const QString& sourceId, bool success,
                                     const QString& message) {
  const EventTransferNotice n{noticeOwner, sourceId, success, message};
  QTimer::singleShot(0, this, [this, n] { Q_EMIT notice(n); });
}

void EventTransferManager::acceptProxyNotice(const Json& map) {
  const QString sourceId = map.contains("sourceId") && !map["sourceId"].is_null()
                               ? (map["sourceId"].is_string() ? json::toQ(map["sourceId"].get<std::string>())
                                                              : json::toQ(map["sourceId"].dump()))
                               : QString();
  if (json::getString(map, "owner") != owner() || sourceId.isEmpty()) return;
  const auto message = json::optString(map, "message");
  addNotice(owner(), sourceId, json::optBool(map, "success").value_or(false),
            message.value_or(QStringLiteral("移动状态已更新")));
}

QString EventTransferManager::messageOf(const std::exception& error) {
  if (const auto* t = dynamic_cast<const TransferError*>(&error))
    if (t->kind() == TransferError::Kind::state || t->kind() == TransferError::Kind::format) return t->message();
  return QStringLiteral("网络或数据服务暂时不可用，请稍后重试");
}

bool EventTransferManager::requiresCloudConfirmation() const {
  const UserManager& users = _engine.get<UserManager>();
  if (!users.currentUser || users.isSessionExpired) return false;
  // A demo session has no cloud to confirm anything: waiting would never end.
  if (users.isDemoSession) return false;
  if (!users.token || users.token->isEmpty()) return false;
  return _engine.get<SettingsManager>().cloudSyncAllows(1);
}

// --- eligibility ---

bool EventTransferManager::external(const CalendarCategory& c) const {
  const auto account = _engine.get<CalendarAccountManager>().getAccount(c.accountId);
  return !(account && transferStoredInApp(_engine, *account));
}

bool EventTransferManager::required(const CalendarEvent& event, const QString& targetCategoryId) const {
  if (event.isDraft || event.categoryId == targetCategoryId) return false;
  const auto& accounts = _engine.get<CalendarAccountManager>();
  const auto source = accounts.getCategory(event.categoryId);
  const auto target = accounts.getCategory(targetCategoryId);
  if (!source || !target) return false;
  return external(*source) || external(*target);
}

bool EventTransferManager::selectable(const CalendarCategory& c) const {
  if (!c.isWritable || !c.isEnabled || c.accountId == kSpecialAccount) return false;
  const auto account = _engine.get<CalendarAccountManager>().getAccount(c.accountId);
  if (!account) return false;
  const CalendarProvider* provider = _engine.get<CalendarProviders>().find(account->type);
  return provider && provider->movesEvents();
}

CalendarCategory EventTransferManager::category(const QString& id) const {
  QList<CalendarCategory> found;
  for (const CalendarCategory& c : _engine.get<CalendarAccountManager>().getAllCategories())
    if (c.id == id) found << c;
  if (found.size() == 1 && selectable(found.first())) return found.first();
  if (found.size() == 1)
    transferStateError(QStringLiteral("原日历需允许删除，目标日历需允许创建；只读或未接入写入的日历不能移动"));
  transferStateError(QStringLiteral("日历标识在多个账号中重复或日历已不存在，当前无法安全移动"));
}

void EventTransferManager::compatible(const TransferSeries& copy, const CalendarAccount& target) const {
  bool linked = copy.exceptions.isEmpty() || copy.master.recurrence.has_value();
  for (const auto& [day, e] : copy.exceptions) linked = linked && !e.recurrence;
  if (!linked) transferStateError(QStringLiteral("此重复系列的例外关联或规则不完整，原日程已保留"));
  const CalendarProvider* provider = _engine.get<CalendarProviders>().find(target.type);
  for (const CalendarEvent& e : copy.events()) {
    if (!e.start) transferStateError(QStringLiteral("日程缺少开始时间，原日程已保留，请先补全时间"));
    if (!e.allDay)
      for (const auto& zone : {std::optional<QString>(e.startTimezone), std::optional<QString>(e.endTimezone)})
        if (zone && !zone->isEmpty() &&
            !Utils::resolveTimezoneLocation(*zone, e.timezoneDefinitionFor(*zone).value_or(QString()), e.start->year()))
          transferStateError(QStringLiteral("日程包含无法解析的时区，原日程已保留"));
    if (transferStoredInApp(_engine, target)) continue;
    const bool ruleUnfit = e.recurrence && (e.recurrence->dateFilter() || e.recurrence->skipHolidays() ||
                                            e.recurrence->skipAdjustedWorkdays());
    if (e.specialData || ruleUnfit)
      transferStateError(QStringLiteral("目标日历无法准确表达农历、专题或节假日相关规则，请保留在Oruvelia中"));
    if (provider)
      if (const std::optional<QString> refusal = provider->refusesTransferredEvent(e)) transferStateError(*refusal);
  }
}

QString EventTransferManager::endpointIdentity(const CalendarCategory& c) const {
  const auto account = _engine.get<CalendarAccountManager>().getAccount(c.accountId);
  if (!account) transferStateError(QStringLiteral("日历标识在多个账号中重复或日历已不存在，当前无法安全移动"));
  // The account store gives back an absent text as the empty one: both are null
  // here, or a move could not go on after a restart.
  const auto text = [](const std::optional<QString>& v) {
    return v && !v->isEmpty() ? Json(json::toStd(*v)) : Json(nullptr);
  };
  return transferCanonicalJson(Json{{"account", json::toStd(account->id)},
                                    {"type", json::toStd(calendarAccountTypeName(account->type))},
                                    {"email", text(account->email)},
                                    {"username", text(account->username)},
                                    {"server", text(account->url ? account->url : account->serverUrl)},
                                    {"calendar", json::toStd(c.id)}});
}

// --- the local store ---

QList<CalendarEvent> EventTransferManager::localFamily(const EventManager& manager, const CalendarEvent& event) {
  QList<CalendarEvent> out;
  const QString uid = event.icsUid();
  for (const EventPtr& e : manager.getEventsByCategoryId(event.categoryId))
    if (e->id == event.id || (!uid.isEmpty() && (e->icsUid() == uid || e->icsUid().startsWith(uid + QStringLiteral("_EXCLUDE_DATE_")))))
      out << *e;
  return out;
}

Json EventTransferManager::comparisonContent(const CalendarEvent& event) {
  Json content = transferContent(event);
  content["star"] = event.star;
  content["localReminderOverride"] = event.hasLocalReminderOverride();
  return content;
}

QString EventTransferManager::fingerprint(const CalendarEvent& event) { return transferCanonicalJson(comparisonContent(event)); }

bool EventTransferManager::unchanged(const EventManager& manager, const QList<CalendarEvent>& baseline, bool allowMissing) {
  if (baseline.isEmpty()) return false;
  QStringList ids;
  for (const CalendarEvent& b : baseline) {
    ids << b.id;
    const EventPtr stored = manager.getEvent(b.id);
    if (!stored) {
      if (allowMissing) continue;
      logLine(QStringLiteral("[EventTransfer] source_snapshot_mismatch missing=true"));
      return false;
    }
    const Json mine = comparisonContent(b), theirs = comparisonContent(*stored);
    if (stored->categoryId == b.categoryId && transferCanonicalJson(mine) == transferCanonicalJson(theirs)) continue;
    QStringList fields;
    for (auto it = mine.begin(); it != mine.end(); ++it)
      if (transferCanonicalJson(it.value()) != transferCanonicalJson(theirs.value(it.key(), Json(nullptr)))) fields << json::toQ(it.key());
    // Then the keys only the stored event has (a repeat rule it gained brings its zones).
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
      if (!mine.contains(it.key()) && !it.value().is_null()) fields << json::toQ(it.key());
    if (stored->categoryId != b.categoryId) fields << QStringLiteral("category");
    logLine(QStringLiteral("[EventTransfer] source_snapshot_mismatch fields=") + fields.join(u','));
    return false;
  }
  for (const CalendarEvent& member : localFamily(manager, baseline.first()))
    if (!ids.contains(member.id)) return false;
  return true;
}

std::optional<QString> EventTransferManager::localExceptionDay(const CalendarEvent& event) {
  if (event.recurrenceIdDate()) return transferDay(*event.recurrenceIdDate());
  static const QRegularExpression tail(QStringLiteral("_EXCLUDE_DATE_(\\d{4})(\\d{2})(\\d{2})$"));
  const auto m = tail.match(event.icsUid());
  if (m.hasMatch()) return m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
  return std::nullopt;
}

TransferSeries EventTransferManager::ownSeries(const CalendarEvent& live, const QList<CalendarEvent>& baseline) {
  TransferSeries series{transferDetached(live), {}, Json::object()};
  for (const CalendarEvent& b : baseline) {
    if (b.id == live.id) continue;
    const auto day = localExceptionDay(b);
    if (!day) transferStateError(QStringLiteral("重复例外缺少原始日期，原日程已保留"));
    if (series.hasException(*day)) transferStateError(QStringLiteral("重复例外的原始日期冲突，原日程已保留"));
    series.setException(*day, transferDetached(b));
  }
  return series;
}

bool EventTransferManager::syncQueueHolds(const QStringList& ids) const {
  const auto& sync = _engine.get<EventStorePorts>().syncQueue;
  return sync && sync->holdsSendableEventChange(ids);
}

QCoro::Task<QStringList> EventTransferManager::install(Run& run, EventManager& manager, const TransferSeries& installedIn,
                                                       const TransferSeries& copyIn) {
  const TransferSeries installed = installedIn;
  const TransferSeries copy = copyIn;
  const bool app = !external(run.targetCategory);
  const QString key = json::toQ(run.state.value("key", std::string()));
  QList<CalendarEvent> toInstall;
  QList<std::pair<QString, CalendarEvent>> entries{{QStringLiteral("master"), installed.master}};
  entries.append(installed.exceptions);
  for (const auto& [entryKey, event] : entries) {
    const bool isMaster = entryKey == QLatin1String("master");
    const CalendarEvent* planned = isMaster ? &copy.master : copy.exception(entryKey);
    if (!planned) transferStateError(QStringLiteral("目标重复系列的例外项未完整确认，原系列未删除"));
    CalendarEvent candidate = transferDetached(event);
    candidate.categoryId = run.targetCategory.id;
    if (app) {
      candidate.remoteId.clear();
      candidate.setEtag({});
      candidate.setIcsUid(isMaster ? copy.master.icsUid()
                                   : copy.master.icsUid() + QStringLiteral("_EXCLUDE_DATE_") + QString(entryKey).remove(u'-'));
    }
    const QString localId = transferCopyId(key, entryKey);
    const EventPtr existing = app ? manager.getEvent(localId)
                                  : manager.getEventByRemoteIdInCategory(candidate.remoteId, run.targetCategory.id);
    if (!existing) {
      candidate.id = localId;
      candidate.color = planned->color;
      candidate.star = planned->star;
      candidate.setHasLocalReminderOverride(planned->hasLocalReminderOverride());
      candidate.syncStatus = app ? SyncStatus::pending : SyncStatus::synced;
      candidate.setSyncError(std::nullopt);
      candidate.syncRetryCount = 0;
      candidate.isDraft = false;
      toInstall << candidate;
      continue;
    }
    if (!app && syncQueueHolds({existing->id}))
      transferStateError(QStringLiteral("目标副本还有未完成的编辑同步，原日程未删除"));
    if (app && transferCanonicalJson(comparisonContent(*existing)) != transferCanonicalJson(comparisonContent(*planned)))
      transferStateError(QStringLiteral("目标副本已被修改，原日程未删除"));
    toInstall << *existing;
  }
  QStringList ids;
  for (const CalendarEvent& e : toInstall) ids << e.id;
  run.state["localIds"] = json::fromStringList(ids);
  QCoro::Task<> saving = run.save();
  co_await saving;
  const auto staleStop = [&run] {
    if (run.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动进度已保留"));
  };
  const auto& ports = _engine.get<EventStorePorts>();
  for (const CalendarEvent& e : toInstall) {
    staleStop();
    if (!manager.getEvent(e.id)) {
      auto stored = std::make_shared<CalendarEvent>(e);
      const std::function<void(std::function<void(QString)>)> start1 = [&manager, stored](std::function<void(QString)> done) {
        manager.addEvent(stored, EventManager::AddOptions{.persistToDb = true, .syncToServer = false, .touchTimestamps = false},
                         [done](const QString& e) { done(e); });
      };
      QCoro::Task<QString> awaiting1 = transferAwait<QString>(start1);
      QString error = co_await awaiting1;
      if (!error.isEmpty()) throw TransferError(TransferError::Kind::other, error);
      staleStop();
    }
    if (app && e.syncStatus != SyncStatus::synced && ports.syncQueue && ports.syncQueue->shouldQueueEventSyncTask(e))
      ports.syncQueue->addEventSyncTask(e, EventSyncQueue::Operation::create);
    staleStop();
  }
  QCoro::Task<> reminders = restoreDestinationReminders(run, manager);
  co_await reminders;
  co_return ids;
}

// The installed copies' reminders follow the store's announcement of them:
// local notifications (not while the app is still starting) and the server's set.
QCoro::Task<> EventTransferManager::restoreDestinationReminders(Run& run, EventManager& manager) {
  const QStringList ids = json::toStringList(run.state.value("localIds", Json::array()));
  const bool starting = (isAppInitializing && isAppInitializing()) || manager.startupLoading;
  if (run.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动进度已保留"));
  QPointer<EventManager> store(&manager);
  const std::function<void(std::function<void(bool)>)> announce = [store, ids, starting](std::function<void(bool)> done) {
    if (!store) return done(false);
    store->announceReminders(ids, !starting, [done] { done(true); });
  };
  QCoro::Task<bool> announced = transferAwait<bool>(announce);
  co_await announced;
  if (run.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动进度已保留"));
}

// --- the move ---

// One move started by a caller that waits for its answer.
QCoro::Task<> transferMoveTask(EventTransferManager* self, const CalendarEvent& originalIn, const CalendarEvent& desiredIn,
                               const QPointer<EventManager>& managerIn, bool resume,
                               const std::function<void(EventTransferService::MoveResult)>& answerIn) {
  const QPointer<EventManager> manager = managerIn;
  const CalendarEvent original = originalIn;
  const CalendarEvent desired = desiredIn;
  const auto answer = answerIn;
  EventTransferService::MoveResult result;
  try {
    QCoro::Task<bool> running = self->run(original, desired, *manager, resume);
    result.moved = co_await running;
  } catch (const TransferStopped&) {
    co_return;  // as if the process had died: nobody is told
  } catch (const TransferError& e) {
    if (e.kind() == TransferError::Kind::state) result.stateError = e.message();
    else result.failed = true;
  } catch (const std::exception&) {
    result.failed = true;
  }
  answer(result);
}

void EventTransferManager::move(const CalendarEvent& source, const CalendarEvent& desired, EventManager& store,
                                bool resume, std::function<void(MoveResult)> done) {
  (void)transferMoveTask(this, source, desired, QPointer<EventManager>(&store), resume, done);
}

QCoro::Task<bool> EventTransferManager::forward(const CalendarEvent& originalIn, const CalendarEvent& desiredIn,
                                                EventManager& manager, bool resume) {
  const Json request{{"original", transferEventJson(originalIn)},
                     {"desired", transferEventJson(desiredIn)},
                     {"owner", json::toStd(owner())},
                     {"resume", resume}};
  const auto proxy = manager.transferProxy;
  const std::function<void(std::function<void(Json)>)> start3 = [proxy, request](std::function<void(Json)> done) { proxy(request, done); };
  QCoro::Task<Json> awaiting3 = transferAwait<Json>(start3);
  const Json reply = co_await awaiting3;
  const auto error = reply.is_object() ? reply.find("error") : reply.end();
  if (!reply.is_object()) transferStateError(QStringLiteral("主窗口未确认移动结果，请在原日程中重试"));
  if (error == reply.end() || error->is_null()) co_return reply.value("complete", false) == true;
  transferStateError(error->is_string() ? json::toQ(error->get<std::string>()) : json::toQ(error->dump()));
}

QCoro::Task<bool> EventTransferManager::run(const CalendarEvent& originalIn, const CalendarEvent& desiredIn,
                                            EventManager& manager, bool resume) {
  const CalendarEvent original = originalIn;
  const CalendarEvent desired = desiredIn;
  if (manager.transferProxy) {
    QCoro::Task<bool> forwarded = forward(original, desired, manager, resume);
    co_return co_await forwarded;
  }
  if (manager.isTemp) transferStateError(QStringLiteral("请先保存草稿再移动日程"));
  bind(manager);
  auto state = std::make_shared<Run>();
  Run& r = *state;
  r.owner = owner();
  r.authCounter = _engine.get<UserManager>().authStateVersion.value();
  r.sourceId = original.id;
  r.original = original;
  r.desired = desired;
  const QString runKey = r.owner + u'/' + original.id;
  if (_running.contains(runKey)) transferStateError(QStringLiteral("该日程正在移动，请等待完成"));
  _running.insert(runKey);
  r.watch.start();
  r.step = [&r](const QString& stage) {
    r.stage = stage;
    logLine(QStringLiteral("[EventTransfer] stage=") + stage + QStringLiteral(" elapsedMs=") + QString::number(r.watch.elapsed()));
    r.point(QStringLiteral("stage:") + stage);
  };
  r.point = [this](const QString& point) {
    if (stopHere && stopHere(point)) throw TransferStopped{};
  };
  r.abort = [this, &r] {
    const UserManager& users = _engine.get<UserManager>();
    return owner() != r.owner || users.authStateVersion.value() != r.authCounter || users.isLoggingOut();
  };
  r.stale = [this, &r] {
    if (r.abort()) return true;
    const auto& accounts = _engine.get<CalendarAccountManager>();
    const quint64 revision = accounts.revision();
    if (r.endpointsSameAt == revision) return false;
    if (!accounts.getCategory(r.sourceCategory.id) || !accounts.getCategory(r.targetCategory.id)) return true;
    if (endpointIdentity(category(r.sourceCategory.id)) != r.sourceIdentity ||
        endpointIdentity(category(r.targetCategory.id)) != r.targetIdentity)
      return true;
    r.endpointsSameAt = revision;
    return false;
  };
  r.quietStale = [&r] {
    try {
      return r.stale();
    } catch (const TransferError&) {
      return true;
    }
  };
  r.save = [this, &r]() -> QCoro::Task<> {
    if (r.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动进度已保留"));
    r.entry["state"] = r.state;
    auto& store = _engine.get<EventTransferStore>();
    // The store takes the entry's text at the call: the entry is not copied,
    // neither here nor with each copy of the callback.
    const std::function<void(std::function<void(QString)>)> start4 = [&store, &r](std::function<void(QString)> done) {
      store.save(r.owner, r.sourceId, r.entry, [done](const QString& e) { done(e); });
    };
    QCoro::Task<QString> awaiting4 = transferAwait<QString>(start4);
    const QString error = co_await awaiting4;
    if (!error.isEmpty()) throw TransferError(TransferError::Kind::other, error);
    r.point(QStringLiteral("saved"));
  };
  r.step(QStringLiteral("prepare"));

  std::optional<TransferError> failure;
  bool complete = false;
  bool stopped = false;
  try {
    QCoro::Task<bool> guardedRun = guarded(r, manager, resume);
    complete = co_await guardedRun;
  } catch (const TransferStopped&) {
    stopped = true;
  } catch (const TransferError& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = TransferError(TransferError::Kind::other, QString::fromUtf8(e.what()));
  }
  if (stopped) throw TransferStopped{};
  std::optional<Json> stored;
  if (failure) {
    logLine(QStringLiteral("[EventTransfer] stage=") + r.stage + QStringLiteral(" failed=") + failure->kindName() +
            QStringLiteral(" reason=") +
            (failure->kind() == TransferError::Kind::state ? failure->message() : failure->kindName()) +
            QStringLiteral(" elapsedMs=") + QString::number(r.watch.elapsed()));
    auto& store = _engine.get<EventTransferStore>();
    const QString ownerNow = r.owner, sourceId = r.sourceId;
    QCoro::Task<std::optional<Json>> awaiting5 = transferLoadEntry(store, ownerNow, sourceId);
    stored = co_await awaiting5;
  }
  // Clean-up on every exit.
  for (const auto& side : {r.sourceProvider, r.targetProvider})
    if (side) side->close();
  if (r.fenced) _engine.get<EventTransferFence>().release(r.fenceCategories, r.fenceEvents);
  _running.remove(runKey);
  if (_waiting.contains(original.id)) QTimer::singleShot(0, this, [this] { onSyncChanged(); });
  if (!failure) co_return complete;

  if (failure->kind() == TransferError::Kind::tls)
    transferStateError(QStringLiteral("与日历服务器的安全连接中断，移动未完成，请稍后选择同一目标分类继续移动。"));
  if (failure->kind() == TransferError::Kind::socket || failure->kind() == TransferError::Kind::timeout)
    transferStateError(QStringLiteral("连接日历服务器失败或响应超时，移动未完成，请检查网络后选择同一目标分类重试。"));
  const Json progress = stored && stored->is_object() ? stored->value("state", Json(nullptr)) : Json(nullptr);
  const bool begun = progress.is_object() && (progress.value("created", false) == true || progress.contains("id") ||
                                              progress.contains("localIds"));
  if (!begun || failure->kind() == TransferError::Kind::state) throw *failure;
  transferStateError(QStringLiteral("移动未完成，已保存的日程会保留。请稍后选择同一目标日历重试。"));
}

QCoro::Task<bool> EventTransferManager::guarded(Run& r, EventManager& manager, bool resume) {
  auto& accounts = _engine.get<CalendarAccountManager>();
  auto& journal = _engine.get<EventTransferStore>();
  const CalendarEvent& original = r.original;
  const CalendarEvent& desired = r.desired;
  // B. Endpoints.
  r.sourceCategory = category(original.categoryId);
  r.targetCategory = category(desired.categoryId);
  if (!required(original, desired.categoryId))
    transferStateError(QStringLiteral("此分类变更不需要跨日历迁移，请重新打开编辑窗口"));
  r.sourceIdentity = endpointIdentity(r.sourceCategory);
  r.targetIdentity = endpointIdentity(r.targetCategory);
  r.sourceAccount = *accounts.getAccount(r.sourceCategory.accountId);
  r.targetAccount = *accounts.getAccount(r.targetCategory.accountId);
  r.sourceLocal = transferStoredInApp(_engine, r.sourceAccount);
  r.targetLocal = transferStoredInApp(_engine, r.targetAccount);
  for (CalendarAccount* a : {&r.sourceAccount, &r.targetAccount}) {
    QCoro::Task<> filling = transferFillSecrets(_engine, *a);
    co_await filling;
  }
  for (const auto& [side, account, calendar, local] :
       {std::tuple{&r.sourceProvider, &r.sourceAccount, &r.sourceCategory, r.sourceLocal},
        std::tuple{&r.targetProvider, &r.targetAccount, &r.targetCategory, r.targetLocal}}) {
    if (local) continue;
    *side = transferSide(_engine, *account, *calendar, r.quietStale);
    if (!*side) transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
  }
  if (r.targetProvider) r.targetProvider->checkpoint = r.point;

  // C. Journal and baseline.
  r.step(QStringLiteral("load_journal"));
  QCoro::Task<std::optional<Json>> awaiting6 = transferLoadEntry(journal, r.owner, r.sourceId);
  std::optional<Json> entry = co_await awaiting6;
  if (entry) {
    const Json progress = entry->value("state", Json(nullptr));
    bool begun = false;
    if (progress.is_object())
      for (auto it = progress.begin(); it != progress.end(); ++it) begun = begun || it.key() != "key";
    logLine(QStringLiteral("[EventTransfer] resume_phase=") + json::getString(*entry, "phase") +
            QStringLiteral(" targetWriteStarted=") + (begun ? QStringLiteral("true") : QStringLiteral("false")));
    if (json::getString(*entry, "target") != r.targetCategory.id ||
        json::getString(*entry, "sourceIdentity") != r.sourceIdentity ||
        json::getString(*entry, "targetIdentity") != r.targetIdentity)
      transferStateError(QStringLiteral("已有未完成的移动，请先选择原目标日历并重试"));
  }
  const EventPtr live = manager.getEvent(original.id);
  if (entry) {
    for (const Json& b : entry->value("baseline", Json::array())) r.baseline << transferEventFromJson(b);
  } else if (live) {
    r.baseline << transferDetached(*live);
    for (const CalendarEvent& member : localFamily(manager, *live))
      if (member.id != live->id) r.baseline << transferDetached(member);
  }
  QStringList baselineIds;
  for (const CalendarEvent& b : r.baseline) baselineIds << b.id;

  // D. Checks of a new move.
  if (!entry) {
    if (!live || fingerprint(*live) != fingerprint(original))
      transferStateError(QStringLiteral("源日程已被修改，请重新打开后移动"));
    if (!original.recurrenceId().isEmpty() || original.icsUid().contains(QLatin1String("_EXCLUDE_DATE_")))
      transferStateError(QStringLiteral("请选择整个重复系列后移动"));
    if (r.sourceLocal && original.exDates && !original.exDates->isEmpty() &&
        (original.icsUid().isEmpty() || original.icsUid().startsWith(QLatin1String("ov-unlinked-series-"))))
      transferStateError(QStringLiteral("此旧重复系列缺少例外项关联，无法确认能否完整移动，原系列已保留"));
    if (syncQueueHolds(baselineIds)) transferStateError(QStringLiteral("日程正在同步，请同步完成后再移动。"));
  }

  // E. Fence.
  r.fenceCategories = {r.sourceCategory.id, r.targetCategory.id};
  r.fenceEvents = baselineIds;
  if (const auto refused = _engine.get<EventTransferFence>().acquire(r.fenceCategories, r.fenceEvents))
    transferStateError(*refused);
  r.fenced = true;

  // F. An entry prepared when a disabled alarm read like a display alarm.
  if (entry && r.sourceProvider && r.sourceProvider->preparedDisabledAlarmsAsDisplay())
    if (const std::optional<Json> repaired = repairDisabledAlarmTransferDraft(*entry)) {
      QList<CalendarEvent> baseline;
      for (const Json& b : repaired->value("baseline", Json::array())) baseline << transferEventFromJson(b);
      if (unchanged(manager, baseline)) {
        r.step(QStringLiteral("repair_legacy_disabled_alarm"));
        if (r.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动已停止"));
        r.entry = *repaired;
        r.state = r.entry.value("state", Json::object());
        QCoro::Task<> saving = r.save();
        co_await saving;
        entry = *repaired;
        r.baseline = baseline;
      }
    }

  if (!entry) {
    // G. Preparing a new entry.
    if (!r.sourceLocal) {
      r.step(QStringLiteral("source_permissions"));
      QCoro::Task<> checking = r.sourceProvider->requireAccess(false, true);
      co_await checking;
    }
    if (!r.targetLocal) {
      r.step(QStringLiteral("target_permissions"));
      QCoro::Task<> checking = r.targetProvider->requireAccess(true, false);
      co_await checking;
    }
    r.step(QStringLiteral("read_source"));
    TransferSeries source;
    if (r.sourceLocal) {
      source = ownSeries(*live, r.baseline);
    } else {
      QCoro::Task<std::optional<TransferSeries>> reading = r.sourceProvider->read(*live);
      source = *(co_await reading);
    }
    if (!r.sourceLocal && !live->etag().isEmpty() &&
        transferEtagValue(source.master.etag()) != transferEtagValue(live->etag()))
      transferStateError(QStringLiteral("日程内容有更新，暂未移动。请先同步日历，再重新打开日程重试。"));
    TransferSeries copy = source.detached();
    const Json originalForm = transferEventJson(original), desiredForm = transferEventJson(desired);
    Json masterForm = transferEventJson(copy.master);
    for (auto it = desiredForm.begin(); it != desiredForm.end(); ++it) {
      const Json before = originalForm.value(it.key(), Json(nullptr));
      if (transferCanonicalJson(it.value()) != transferCanonicalJson(before)) masterForm[it.key()] = it.value();
    }
    const auto sourceExDates = source.master.exDates;
    copy.master = transferEventFromJson(masterForm);
    copy.master.star = desired.star;
    copy.master.color = desired.color;
    copy.master.setHasLocalReminderOverride(desired.hasLocalReminderOverride());
    if (desired.hasLocalReminderOverride()) copy.master.reminders = desired.reminders;
    for (auto& [day, exception] : copy.exceptions) {
      QList<const CalendarEvent*> linked;
      for (const CalendarEvent& b : r.baseline)
        if (!exception.remoteId.isEmpty() && b.remoteId == exception.remoteId) linked << &b;
      if (r.sourceLocal)
        for (const CalendarEvent& b : r.baseline)
          if (b.id == exception.id && !linked.contains(&b)) linked << &b;
      if (linked.size() == 1) {
        exception.star = linked.first()->star;
        exception.color = linked.first()->color;
        if (linked.first()->hasLocalReminderOverride()) {
          exception.setHasLocalReminderOverride(true);
          exception.reminders = linked.first()->reminders;
        }
      }
    }
    // Excluded dates travel as the source holds them unless the user edited
    // them; edited dates of a series with exceptions are refused just below.
    const auto excludedDays = [](const CalendarEvent& e) {
      QStringList days;
      if (e.exDates)
        for (const DateTime& d : *e.exDates) days << transferDay(d);
      days.removeDuplicates();
      days.sort();
      return days;
    };
    if (excludedDays(original) == excludedDays(desired)) copy.master.exDates = sourceExDates;
    if (!copy.exceptions.isEmpty() &&
        transferCanonicalJson(transferContent(original, true)) != transferCanonicalJson(transferContent(desired, true)))
      transferStateError(QStringLiteral("此系列含例外项，请先保存时间或重复规则的修改，再移动整个系列"));
    const QString key = newTransferKey();
    if (!r.targetLocal) {
      const auto localZone = _engine.get<TimeZoneHelper>().localZone();
      const QString zoneName = localZone ? localZone->name() : QStringLiteral("UTC");
      const auto fillZones = [&zoneName](CalendarEvent& e) {
        if (e.allDay) return;
        if (!e.startTimezone || e.startTimezone->isEmpty()) e.startTimezone = zoneName;
        if (!e.endTimezone || e.endTimezone->isEmpty()) e.endTimezone = *e.startTimezone;
      };
      fillZones(copy.master);
      for (auto& [day, exception] : copy.exceptions) fillZones(exception);
    }
    copy.master.setIcsUid(key);
    for (auto& [day, exception] : copy.exceptions) {
      exception.setIcsUid(key);
      exception.setRecurrenceId(day);
      exception.setRecurrenceIdDate(DateTime::local(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt()));
    }
    compatible(copy, r.targetAccount);
    Json baseline = Json::array();
    for (const CalendarEvent& b : r.baseline) baseline.push_back(transferEventJson(b));
    r.state = Json{{"key", json::toStd(key)}};
    r.entry = Json{{"version", 1},
                   {"sourceId", json::toStd(original.id)},
                   {"target", json::toStd(r.targetCategory.id)},
                   {"owner", json::toStd(r.owner)},
                   {"sourceIdentity", json::toStd(r.sourceIdentity)},
                   {"targetIdentity", json::toStd(r.targetIdentity)},
                   {"phase", "prepared"},
                   {"original", originalForm},
                   {"editor", desiredForm},
                   {"baseline", baseline},
                   {"source", source.toJson()},
                   {"copy", copy.toJson()},
                   {"state", r.state}};
    r.step(QStringLiteral("save_prepared"));
    QCoro::Task<> saving = r.save();
    co_await saving;
  } else {
    // H. Continuing an entry.
    if (!resume && fingerprint(transferEventFromJson(entry->value("editor", Json::object()))) != fingerprint(desired))
      transferStateError(QStringLiteral("已有未完成的移动；请选择“继续上次移动”，使用上次确认的内容完成后再编辑"));
    r.entry = *entry;
    const Json progress = r.entry.value("state", Json::object());
    r.state = progress.is_object() ? progress : Json::object();
  }

  // I. From the entry to a deleted source.
  const TransferSeries copy = TransferSeries::fromJson(r.entry.value("copy", Json(nullptr)));
  const TransferSeries source = TransferSeries::fromJson(r.entry.value("source", Json(nullptr)));
  const QString key = json::toQ(r.state.value("key", std::string()));
  if (json::getString(r.entry, "phase") != QLatin1String("source_deleted")) {
    r.step(QStringLiteral("validate_source_snapshot"));
    bool sourceGone = false;
    if (!unchanged(manager, r.baseline)) {
      if (r.sourceLocal || !unchanged(manager, r.baseline, true))
        transferStateError(QStringLiteral("源日程与上次移动记录不一致，移动已停止；原日程及已有目标副本会保留"));
      QCoro::Task<std::optional<TransferSeries>> reading = r.sourceProvider->read(source.master, true);
      if (co_await reading)
        transferStateError(QStringLiteral("源日程与上次移动记录不一致，移动已停止；原日程及已有目标副本会保留"));
      sourceGone = true;
    }
    TransferSeries installed = copy;
    if (!r.targetLocal) {
      r.step(QStringLiteral("create_or_verify_target"));
      QCoro::Task<TransferSeries> creating = r.targetProvider->create(copy, r.state, r.save);
      installed = co_await creating;
    }
    r.step(QStringLiteral("install_target"));
    QCoro::Task<QStringList> installing = install(r, manager, installed, copy);
    const QStringList ids = co_await installing;
    if (r.targetLocal && requiresCloudConfirmation()) {
      bool confirmed = true;
      for (const QString& id : ids) {
        const EventPtr e = manager.getEvent(id);
        confirmed = confirmed && e && e->syncStatus == SyncStatus::synced && !e->remoteId.isEmpty();
      }
      if (!confirmed) {
        r.entry["phase"] = "waiting_cloud";
        QCoro::Task<> saving = r.save();
        co_await saving;
        if (!_waiting.contains(original.id)) _waiting << original.id;
        onSyncChanged();
        co_return false;
      }
    }
    r.entry["phase"] = "target_ready";
    QCoro::Task<> ready = r.save();
    co_await ready;
    if (r.stale() || !unchanged(manager, r.baseline, sourceGone))
      transferStateError(QStringLiteral("源日程或账号已变化，原日程未删除，目标副本已保留"));
    if (!r.sourceLocal && !sourceGone) {
      r.step(QStringLiteral("verify_and_delete_source"));
      QCoro::Task<> deleting = r.sourceProvider->remove(source);
      co_await deleting;
      r.point(QStringLiteral("source_removed"));
    }
    r.entry["phase"] = "source_deleted";
    QCoro::Task<> deleted = r.save();
    co_await deleted;
  } else if (r.targetLocal) {
    // J. Already past the source's deletion.
    QList<std::pair<QString, CalendarEvent>> entries{{QStringLiteral("master"), copy.master}};
    entries.append(copy.exceptions);
    for (const auto& [entryKey, planned] : entries) {
      const EventPtr e = manager.getEvent(transferCopyId(key, entryKey));
      if (!e || e->categoryId != r.targetCategory.id ||
          transferCanonicalJson(comparisonContent(*e)) != transferCanonicalJson(comparisonContent(planned)))
        transferStateError(QStringLiteral("目标副本已删除或修改，原日程缓存已保留，请检查两处日历"));
    }
    QCoro::Task<> reminders = restoreDestinationReminders(r, manager);
    co_await reminders;
  } else {
    r.step(QStringLiteral("verify_target_after_source_deleted"));
    QCoro::Task<TransferSeries> verifying = r.targetProvider->create(copy, r.state, r.save);
    co_await verifying;
    QCoro::Task<> reminders = restoreDestinationReminders(r, manager);
    co_await reminders;
  }

  // K. Removing the local source and finishing.
  const auto staleStop = [&r] {
    if (r.stale()) transferStateError(QStringLiteral("账号或权限已变化，移动进度已保留"));
  };
  const auto& sync = _engine.get<EventStorePorts>().syncQueue;
  for (const CalendarEvent& b : r.baseline) {
    staleStop();
    const EventPtr current = manager.getEvent(b.id);
    staleStop();
    if (current) {
      if (transferCanonicalJson(comparisonContent(*current)) != transferCanonicalJson(comparisonContent(b)) ||
          current->categoryId != r.sourceCategory.id)
        transferStateError(QStringLiteral("远端移动已完成，本地日程发生变化，请检查后继续处理"));
      if (r.sourceLocal && sync && sync->shouldQueueEventSyncTask(*current))
        sync->addEventSyncTask(*current, EventSyncQueue::Operation::remove);
    } else if (r.sourceLocal && !b.remoteId.isEmpty() && sync && sync->shouldQueueEventSyncTask(b)) {
      sync->addEventSyncTask(b, EventSyncQueue::Operation::remove);
    }
  }
  staleStop();
  r.step(QStringLiteral("delete_local_source"));
  const std::function<void(std::function<void(QString)>)> start7 = [&manager, &r](std::function<void(QString)> done) {
    EventManager::DeleteListOptions options;
    options.syncToServer = false;
    options.shouldAbort = r.quietStale;
    manager.deleteEventList(r.fenceEvents, options, [done](const QString& e) { done(e); });
  };
  QCoro::Task<QString> awaiting7 = transferAwait<QString>(start7);
  const QString deleteError = co_await awaiting7;
  staleStop();
  if (!deleteError.isEmpty()) throw TransferError(TransferError::Kind::other, deleteError);
  r.step(QStringLiteral("remove_journal"));
  const std::function<void(std::function<void(QString)>)> start8 = [&journal, &r](std::function<void(QString)> done) {
    journal.remove(r.owner, r.sourceId, [done](const QString& e) { done(e); });
  };
  QCoro::Task<QString> awaiting8 = transferAwait<QString>(start8);
  const QString removeError = co_await awaiting8;
  if (!removeError.isEmpty()) throw TransferError(TransferError::Kind::other, removeError);
  _waiting.removeAll(original.id);
  addNotice(r.owner, original.id, true, QStringLiteral("日程移动完成"));
  logLine(QStringLiteral("[EventTransfer] stage=complete elapsedMs=") + QString::number(r.watch.elapsed()));
  co_return true;
}

// --- giving a move up ---

// One discard started by a caller that waits for its answer.
QCoro::Task<> transferDiscardTask(EventTransferManager* self, const QString& sourceIdIn, const QPointer<EventManager>& managerIn,
                                  const std::function<void(std::optional<QString>)>& answerIn) {
  const QString sourceId = sourceIdIn;
  const QPointer<EventManager> manager = managerIn;
  const auto answer = answerIn;
  std::optional<QString> error;
  try {
    QCoro::Task<> discarding = self->discardMove(sourceId, *manager);
    co_await discarding;
  } catch (const std::exception& e) {
    error = EventTransferManager::messageOf(e);
  }
  answer(error);
}

void EventTransferManager::discard(const QString& sourceId, EventManager& store,
                                   std::function<void(std::optional<QString>)> done) {
  (void)transferDiscardTask(this, sourceId, QPointer<EventManager>(&store), done);
}

QCoro::Task<> EventTransferManager::discardMove(const QString& sourceIdIn, EventManager& manager) {
  const QString sourceId = sourceIdIn;
  const QString captured = owner();
  if (manager.transferProxy) {
    const Json request{{"action", "discard"}, {"sourceId", json::toStd(sourceId)}, {"owner", json::toStd(captured)}};
    const auto proxy = manager.transferProxy;
    const std::function<void(std::function<void(Json)>)> startProxy = [proxy, request](std::function<void(Json)> done) {
      proxy(request, done);
    };
    QCoro::Task<Json> forwarded = transferAwait<Json>(startProxy);
    const Json reply = co_await forwarded;
    if (!reply.is_object()) transferStateError(QStringLiteral("主窗口未确认移动结果，请在原日程中重试"));
    const auto error = reply.find("error");
    if (error != reply.end() && !error->is_null())
      transferStateError(error->is_string() ? json::toQ(error->get<std::string>()) : json::toQ(error->dump()));
    co_return;
  }
  const QString runKey = captured + u'/' + sourceId;
  if (_running.contains(runKey)) transferStateError(QStringLiteral("该日程正在移动，请等待完成"));
  auto& journal = _engine.get<EventTransferStore>();
  QCoro::Task<std::optional<Json>> loading = transferLoadEntry(journal, captured, sourceId);
  const std::optional<Json> entry = co_await loading;
  if (!entry) co_return;
  if (json::getString(*entry, "phase") == QLatin1String("source_deleted"))
    transferStateError(QStringLiteral("原日程已删除，只能继续完成这次移动"));
  if (_running.contains(runKey)) transferStateError(QStringLiteral("该日程正在移动，请等待完成"));
  _running.insert(runKey);
  const CalendarEvent original = transferEventFromJson(entry->value("original", Json::object()));
  const Json state = entry->value("state", Json::object());
  const QString key = json::getString(state, "key");
  const QStringList localIds = json::toStringList(state.value("localIds", Json::array()));
  const QSet<QString> fenced{original.categoryId, json::getString(*entry, "target")};
  auto& fence = _engine.get<EventTransferFence>();
  if (const auto refused = fence.acquire(fenced, localIds)) {
    _running.remove(runKey);
    transferStateError(*refused);
  }
  std::optional<TransferError> failure;
  try {
    const CalendarCategory target = category(json::getString(*entry, "target"));
    CalendarAccount account = *_engine.get<CalendarAccountManager>().getAccount(target.accountId);
    const bool app = transferStoredInApp(_engine, account);
    const TransferSeries copy = TransferSeries::fromJson(entry->value("copy", Json(nullptr)));
    if (app) {
      QList<std::pair<QString, CalendarEvent>> planned{{QStringLiteral("master"), copy.master}};
      planned.append(copy.exceptions);
      for (const auto& [entryKey, event] : planned) {
        const EventPtr made = manager.getEvent(transferCopyId(key, entryKey));
        if (made && transferCanonicalJson(comparisonContent(*made)) != transferCanonicalJson(comparisonContent(event)))
          transferStateError(QStringLiteral("目标副本已被修改，未放弃移动"));
      }
    } else {
      QCoro::Task<> filling = transferFillSecrets(_engine, account);
      co_await filling;
      const auto quiet = [this, captured] { return owner() != captured; };
      const std::shared_ptr<EventTransferProvider> side = transferSide(_engine, account, target, quiet);
      if (!side) transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
      QCoro::Task<> removing = side->discardCopy(key, state);
      co_await removing;
      side->close();
    }
    QStringList present;
    for (const QString& id : localIds)
      if (manager.getEvent(id)) present << id;
    if (!present.isEmpty()) {
      const std::function<void(std::function<void(QString)>)> startDelete = [&manager, present, app](std::function<void(QString)> done) {
        EventManager::DeleteListOptions options;
        options.syncToServer = app;  // an app calendar's copy may have reached the cloud already
        manager.deleteEventList(present, options, [done](const QString& e) { done(e); });
      };
      QCoro::Task<QString> deleting = transferAwait<QString>(startDelete);
      const QString error = co_await deleting;
      if (!error.isEmpty()) throw TransferError(TransferError::Kind::other, error);
    }
    const std::function<void(std::function<void(QString)>)> startRemove = [&journal, captured, sourceId](std::function<void(QString)> done) {
      journal.remove(captured, sourceId, [done](const QString& e) { done(e); });
    };
    QCoro::Task<QString> removingEntry = transferAwait<QString>(startRemove);
    const QString error = co_await removingEntry;
    if (!error.isEmpty()) throw TransferError(TransferError::Kind::other, error);
    _waiting.removeAll(sourceId);
  } catch (const TransferError& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = TransferError(TransferError::Kind::other, QString::fromUtf8(e.what()));
  }
  fence.release(fenced, localIds);
  _running.remove(runKey);
  if (failure) throw *failure;
}

// --- pending checks, the popup's requests ---

void EventTransferManager::hasPending(const QString& sourceId, EventManager& store,
                                      std::function<void(bool, std::optional<QString>)> done) {
  if (store.transferProxy) {
    const Json request{{"action", "inspect"}, {"sourceId", json::toStd(sourceId)}, {"owner", json::toStd(owner())}};
    store.transferProxy(request, [done](const Json& reply) {
      if (!reply.is_object()) return done(false, QStringLiteral("主窗口未确认移动结果，请在原日程中重试"));
      const auto error = reply.find("error");
      if (error != reply.end() && !error->is_null())
        return done(false, error->is_string() ? json::toQ(error->get<std::string>()) : json::toQ(error->dump()));
      done(reply.value("pending", false) == true, std::nullopt);
    });
    return;
  }
  _engine.get<EventTransferStore>().load(owner(), sourceId, [done](std::optional<Json> entry, const QString& error) {
    if (!error.isEmpty()) return done(false, QStringLiteral("网络或数据服务暂时不可用，请稍后重试"));
    done(entry.has_value(), std::nullopt);
  });
}

void EventTransferManager::answerProxyRequest(const Json& request, std::function<void(Json)> reply) {
  if (!request.is_object() || json::getString(request, "owner") != owner())
    return reply(Json{{"error", "账号已切换，请重新打开编辑窗口"}});
  if (!_eventManager) bind(_engine.get<EventManager>());
  EventManager& store = _eventManager ? *_eventManager : _engine.get<EventManager>();
  if (json::getString(request, "action") == QLatin1String("discard")) {
    discard(json::getString(request, "sourceId"), store, [reply](std::optional<QString> error) {
      reply(error ? Json{{"error", json::toStd(*error)}} : Json{{"discarded", true}});
    });
    return;
  }
  if (json::getString(request, "action") == QLatin1String("inspect")) {
    hasPending(json::getString(request, "sourceId"), store, [reply](bool pending, std::optional<QString> error) {
      reply(error ? Json{{"error", json::toStd(*error)}} : Json{{"pending", pending}});
    });
    return;
  }
  CalendarEvent original, desired;
  try {
    original = transferEventFromJson(request.value("original", Json::object()));
    desired = transferEventFromJson(request.value("desired", Json::object()));
  } catch (const std::exception&) {
    return reply(Json{{"error", "移动未完成，原日程或目标副本已保留，请稍后重试"}});
  }
  move(original, desired, store, request.value("resume", false) == true, [reply](const MoveResult& result) {
    if (result.stateError) return reply(Json{{"error", json::toStd(*result.stateError)}});
    if (result.failed) return reply(Json{{"error", "移动未完成，原日程或目标副本已保留，请稍后重试"}});
    reply(Json{{"complete", result.moved}});
  });
}

// --- resuming ---

void EventTransferManager::bind(EventManager& manager) {
  if (manager.isTemp || manager.saveProxy || manager.transferProxy) return;
  const bool changed = _eventManager != &manager;
  if (changed) {
    if (_storeListener) disconnect(_storeListener);
    _storeListener = connect(&manager, &EventManager::changeCounterChanged, this, [this] { onSyncChanged(); });
    _eventManager = &manager;
  }
  if (!_listening) {
    _listening = true;
    connect(&_engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this, [this] { onSyncChanged(); });
    connect(&_engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] { reloadWaiting(); });
  }
  if (changed) reloadWaiting();
}

void EventTransferManager::reloadWaiting() {
  const QString captured = owner();
  QPointer<EventTransferManager> self(this);
  _engine.get<EventTransferStore>().pending(captured, [self, captured](QList<Json> entries, const QString& error) {
    if (!self || self->owner() != captured) return;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("[EventTransfer] 读取待继续的移动失败: ") + error);
      return;
    }
    // Every journaled move goes on: one the process left before its source's
    // deletion may already have its copy on the target, which left alone
    // would stand beside the source as a second copy of the event.
    for (const Json& e : entries) {
      const QString id = json::getString(e, "sourceId");
      if (!id.isEmpty() && !self->_waiting.contains(id)) self->_waiting << id;
    }
    self->onSyncChanged();
  });
}

void EventTransferManager::onSyncChanged() {
  if (_resuming) {
    _resumeRequested = true;
    return;
  }
  if (_waiting.isEmpty() || !_eventManager) return;
  _resuming = true;
  (void)resumePass();
}

QCoro::Task<> EventTransferManager::resumePass() {
  ++_resumePasses;
  const QString captured = owner();
  QPointer<EventManager> manager = _eventManager;
  QPointer<EventTransferManager> self(this);
  auto& journal = _engine.get<EventTransferStore>();
  const QStringList snapshot = _waiting;
  co_await net::yieldTurn(nullptr);
  for (const QString& sourceId : snapshot) {
    if (!self || !manager || owner() != captured) break;
    if (_running.contains(captured + u'/' + sourceId)) continue;
    QCoro::Task<std::optional<Json>> awaiting9 = transferLoadEntry(journal, captured, sourceId);
    const std::optional<Json> entry = co_await awaiting9;
    if (!self) co_return;
    if (!entry) {
      _waiting.removeAll(sourceId);
      continue;
    }
    const QString phase = json::getString(*entry, "phase");
    const QStringList ids = json::toStringList(entry->value("state", Json::object()).value("localIds", Json::array()));
    if (phase == QLatin1String("waiting_cloud")) {
      if (ids.isEmpty()) continue;
      const bool cloud = requiresCloudConfirmation();
      bool ready = true;
      for (const QString& id : ids) {
        const EventPtr e = manager->getEvent(id);
        ready = ready && e && (!cloud || (!e->remoteId.isEmpty() && e->syncStatus == SyncStatus::synced));
      }
      if (!ready) continue;
    }
    std::optional<UnfinishedMove> unfinished;
    try {
      unfinished = UnfinishedMove{captured, sourceId, transferEventFromJson(entry->value("original", Json::object())),
                                  transferEventFromJson(entry->value("editor", Json::object())), QString()};
      QCoro::Task<bool> running = run(unfinished->original, unfinished->editor, *manager, true);
      co_await running;
      unfinished.reset();
    } catch (const TransferStopped&) {
      co_return;
    } catch (const std::exception& e) {
      if (!self) co_return;
      _waiting.removeAll(sourceId);
      addNotice(captured, sourceId, false, messageOf(e));
      // The journal keeps the move as it stopped: the user hears of it now,
      // not when next moving the event.
      if (unfinished && offerContinue) {
        unfinished->message = messageOf(e);
        offerContinue(*unfinished);
      }
    }
  }
  if (!self) co_return;
  _resuming = false;
  if (_resumeRequested) {
    _resumeRequested = false;
    QTimer::singleShot(0, this, [this] { onSyncChanged(); });
  }
}
