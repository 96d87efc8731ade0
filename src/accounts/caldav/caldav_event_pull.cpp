#include "accounts/caldav/caldav_event_pull.h"

#include "accounts/caldav/caldav_client.h"
#include "accounts/calendar_sync_plan.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "ics/ics_parser.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace caldav_pull_detail {

constexpr int kBatch = 100;

bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// A change made here that the server has not taken yet: the pull leaves it alone.
bool holdsLocalChange(const CalendarEvent& e) {
  return e.syncStatus == SyncStatus::pending || e.syncStatus == SyncStatus::failed;
}

}  // namespace caldav_pull_detail

void CalDavEventPull::_applyCaldavRecurrenceOverrides(QList<CalendarEvent>& events,
                                                      const QList<std::pair<QString, DateTime>>& unsent) {
  using caldav_pull_detail::sameDay;
  QHash<QString, qsizetype> masters;
  for (qsizetype i = 0; i < events.size(); ++i) {
    const QString uid = events[i].icsUid().trimmed();
    if (!uid.isEmpty() && events[i].recurrenceId().trimmed().isEmpty() && !masters.contains(uid)) masters.insert(uid, i);
  }
  QList<std::pair<QString, DateTime>> replacedDays = unsent;
  for (const CalendarEvent& o : std::as_const(events))
    if (!o.recurrenceId().trimmed().isEmpty() && o.recurrenceIdDate())
      replacedDays.append({o.icsUid().trimmed(), *o.recurrenceIdDate()});
  for (const auto& [uid, replaced] : std::as_const(replacedDays)) {
    if (uid.isEmpty() || !masters.contains(uid)) continue;
    const DateTime day = DateTime::local(replaced.year(), replaced.month(), replaced.day());
    CalendarEvent& master = events[masters.value(uid)];
    QList<DateTime> dates = master.exDates ? QList<DateTime>(*master.exDates) : QList<DateTime>{};
    bool present = false;
    for (const DateTime& d : std::as_const(dates)) present = present || sameDay(d, day);
    if (present) continue;
    dates << day;
    master.exDates = dates;
  }
}

CalendarEvent CalDavEventPull::withServerContent(const CalendarEvent* found, const CalendarEvent& p,
                                                 const CalendarCategory& category, const QString& remoteId,
                                                 const QString& etag) {
  CalendarEvent next = found ? *found : p;
  next.categoryId = category.id;
  next.setEtag(etag);
  next.remoteId = remoteId;
  next.color = category.color;
  next.setIcsUid(p.icsUid());
  next.setRecurrenceId(p.recurrenceId());
  next.setRecurrenceIdDate(p.recurrenceIdDate());
  next.title = p.title;
  next.description = p.description;
  next.location = p.location;
  next.start = p.start;
  next.startTimezone = p.startTimezone;
  next.startTimezoneDefinition = p.startTimezoneDefinition;
  next.end = p.end;
  next.endTimezone = p.endTimezone;
  next.endTimezoneDefinition = p.endTimezoneDefinition;
  next.recurrence = p.recurrence;
  // A reminder the user set here outlives the server's.
  if (!(found && found->hasLocalReminderOverride())) next.reminders = p.reminders;
  next.allDay = p.allDay;
  next.exDates = p.exDates;
  next.syncStatus = SyncStatus::synced;
  return next;
}

QCoro::Task<bool> CalDavEventPull::handleCaldavListEvent(Engine& engine, EventManager& eventsIn,
                                                         const CalendarCategory& categoryIn,
                                                         const CalendarAccount& accountIn,
                                                         bool allowUnregisteredAccount, bool forceRefresh,
                                                         std::function<bool()> shouldAbort,
                                                         std::optional<QString>* reachedToken, QString* failure) {
  using namespace caldav_pull_detail;
  const CalendarCategory category = categoryIn;
  CalendarAccount account = accountIn;
  QPointer<EventManager> events(&eventsIn);
  const auto check = [&] {
    return !events || ExternalCalendarPull::_shouldAbortExternalEventApply(engine, category, account,
                                                                          allowUnregisteredAccount, shouldAbort);
  };
  if (account.type != CalendarAccountType::caldav) co_return false;
  if (check()) co_return false;
  if (!account.password && !allowUnregisteredAccount) {
    QCoro::Task<AccountCredentials> reading = engine.get<CalendarAccountManager>().credentials(account.id);
    const AccountCredentials credentials = co_await reading;
    account.password = credentials.password;
    if (check()) co_return false;
  }
  const QString base = account.url.value_or(QString());
  const QString path = CalendarAccountManager::remoteCalendarId(category);
  const QString user = account.username.value_or(QString());
  const QString password = account.password.value_or(QString());

  // 1. What changed since the stored sync token, where the server keeps one;
  // else everything the server holds.
  const QString storedToken = category.calDavSyncToken.value_or(QString());
  CalDavEventListResult listed;
  bool delta = false;
  QString nextToken;
  if (!storedToken.isEmpty()) {
    QCoro::Task<CalDavEventListResult> changes =
        CalDavClient::requestEventListResult(engine, base, path, user, password, 0, storedToken);
    listed = co_await changes;
    if (check()) co_return false;
    delta = listed.isSuccess();
    if (delta) nextToken = listed.syncToken.value_or(QString());
    else logLine(QStringLiteral("[CalDAV] 同步令牌不可用，改为完整列表 category=") + category.name);
  }
  if (!delta) {
    // The token is read before the listing: a change made in between comes again with the next changes.
    QCoro::Task<QString> tokenReading = CalDavClient::requestSyncToken(engine, base, path, user, password);
    nextToken = co_await tokenReading;
    if (check()) co_return false;
    QCoro::Task<CalDavEventListResult> listing = CalDavClient::requestEventListResult(engine, base, path, user, password);
    listed = co_await listing;
    if (check()) co_return false;
  }
  if (!listed.isSuccess()) {
    logLine(QStringLiteral("[CalDAV] 事件列表失败 status=") + QString::number(listed.statusCode) +
            QStringLiteral(" error=") + listed.error.value_or(QString()) + QStringLiteral(" category=") + category.name);
    if (failure) *failure = CalDavClient::eventListingFailureMessage(listed);
    co_return false;
  }

  // 2. Local events by resource.
  const QList<EventPtr> local = events->getEventsByCategoryId(category.id);
  QHash<QString, QList<EventPtr>> byResource;
  QStringList knownHrefs;
  for (const EventPtr& e : local) {
    const QString key = CalDavClient::resourceHrefForRemoteId(e->remoteId);
    if (key.isEmpty()) continue;
    if (!byResource.contains(key)) knownHrefs << key;
    byResource[key] << e;
  }
  CalDavClient::matchEventListHrefs(engine, listed.items, knownHrefs, base, path);

  ExternalCalendarPull::Pacer pacer;
  QStringList toDelete;
  QSet<QString> deleting;
  const auto markDeleted = [&](const EventPtr& e) {
    if (deleting.contains(e->id)) return;
    if (holdsLocalChange(*e)) {
      logLine(QStringLiteral("[CalDAV] 保留未上传的本地修改: ") + e->id);
      return;
    }
    deleting.insert(e->id);
    toDelete << e->id;
  };

  // 3. What to fetch and what the server no longer holds.
  SyncPlanInput input;
  for (const EventPtr& e : local)
    input.local << SyncPlanRow{e->id, CalDavClient::resourceHrefForRemoteId(e->remoteId), e->etag(), holdsLocalChange(*e)};
  for (const CalDavEventItem& item : std::as_const(listed.items)) input.listed << SyncPlanResource{item.href, item.etag};
  input.delta = delta;
  input.removed = listed.removedHrefs;
  // The changes since a token are the server's own account of what is new: a
  // forced refresh still compares tags over the whole listing without one.
  input.forceRefresh = forceRefresh && !delta;
  auto& refusedWipes = engine.get<CalDavRefusedWipes>().categories;
  SyncPlan plan = planCalendarSync(input);
  bool emptied = false;
  if (plan.refusedWipe) {
    // A second empty answer in a row counts only while the collection says it
    // has not changed in between; otherwise it is no more proof than the first.
    QCoro::Task<QString> ctagReading = CalDavClient::requestCtag(engine, base, path, user, password);
    const QString ctag = co_await ctagReading;
    if (check()) co_return false;
    const QString state = nextToken + u'\n' + ctag;
    // A collection whose token or tag is still the one of the pull that
    // brought these events has not lost them: its empty answer is no proof,
    // however often it comes, and the events stay as they are on screen.
    const bool unchangedSincePull = (!ctag.isEmpty() && ctag == category.ctag.value_or(QString())) ||
                                    (!nextToken.isEmpty() && nextToken == storedToken);
    const auto refused = refusedWipes.constFind(category.id);
    if (unchangedSincePull || refused == refusedWipes.constEnd() || *refused != state) {
      if (unchangedSincePull) refusedWipes.remove(category.id);
      else refusedWipes.insert(category.id, state);
      // Listed again at the next refresh (the calendar's tag stays).
      logLine(QStringLiteral("[CalDAV] 服务器返回空列表，本次保留本地已同步的日程 category=") + category.name);
      co_return false;
    }
    input.wipeRefusedLastTime = true;
    plan = planCalendarSync(input);
    emptied = true;
  }
  refusedWipes.remove(category.id);
  for (const QString& id : plan.conflicts)
    logLine(QStringLiteral("[CalDAV] 本地与服务器均有修改，保留本地版本待写回: ") + id);
  for (const QString& id : plan.remove)
    if (const EventPtr e = events->getEvent(id)) markDeleted(e);
  QList<CalDavEventItem> toFetch;
  for (const SyncPlanResource& r : plan.fetch) toFetch << CalDavEventItem{r.href, r.etag, QString()};

  // 5. Their data, a batch at a time.
  QList<CalDavEventItem> fetched;
  for (qsizetype at = 0; at < toFetch.size(); at += kBatch) {
    QCoro::Task<QList<CalDavEventItem>> batch =
        CalDavClient::requestEventData(engine, toFetch.mid(at, kBatch), base, path, user, password);
    fetched += co_await batch;
    pacer.restart();
    if (check()) co_return false;
  }

  // 6. Each fetched resource becomes its events.
  QList<EventPtr> creations, updates;
  int notApplied = static_cast<int>(toFetch.size() - fetched.size());
  QHash<QString, EventPtr> unsentByUid;  // local events never written to the server, by the UID they are sent with
  for (const EventPtr& e : local)
    if (e->remoteId.isEmpty()) unsentByUid.insert(e->icsUid().isEmpty() ? e->id : e->icsUid(), e);
  for (const CalDavEventItem& item : std::as_const(fetched)) {
    if (pacer.due()) {
      net::Delay turn = pacer.turn();
      co_await turn;
      if (check()) co_return false;
    }
    if (item.data.isEmpty()) {  // not fetched: its local events stay as they were, and it is fetched again
      ++notApplied;
      continue;
    }
    QList<CalendarEvent> parsed;
    try {
      parsed = IcsParser::parse(item.data, category.id, item.href);
    } catch (const IcsParseException& e) {
      logLine(QStringLiteral("[CalDAV] 无法解析资源 ") + item.href + QStringLiteral(": ") + e.message);
      ++notApplied;
      continue;
    }
    if (parsed.isEmpty()) {
      ++notApplied;
      continue;
    }
    // An exception changed here and not written yet keeps its day out of the series meanwhile.
    QList<std::pair<QString, DateTime>> unsent;
    for (const EventPtr& e : byResource.value(item.href)) {
      const auto key = holdsLocalChange(*e) ? CalDavClient::componentKey(e->remoteId) : std::nullopt;
      if (!key || key->recurrenceId.isEmpty()) continue;
      std::optional<DateTime> original = e->recurrenceIdDate();
      const QDate named = QDate::fromString(key->recurrenceId.left(8), QStringLiteral("yyyyMMdd"));
      if (!original && named.isValid()) original = DateTime::local(named.year(), named.month(), named.day());
      if (original) unsent.append({key->uid, *original});
    }
    _applyCaldavRecurrenceOverrides(parsed, unsent);
    const bool components = parsed.size() >= 2 || !parsed.first().recurrenceId().trimmed().isEmpty();
    QSet<QString> seen, updatedIds;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
      const CalendarEvent& p = parsed[i];
      const bool isOverride = !p.recurrenceId().trimmed().isEmpty();
      const QString remoteId = components ? CalDavClient::componentRemoteId(item.href, p, int(i)) : item.href;
      seen.insert(remoteId);
      EventPtr found = events->getEventByRemoteIdInCategory(remoteId, category.id);
      if (!found && !isOverride) found = events->getEventByRemoteIdInCategory(item.href, category.id);
      // The app's own create whose answer was lost: the same event, not a second one.
      if (!found && !isOverride) found = unsentByUid.value(p.icsUid());
      if (found && holdsLocalChange(*found)) {
        logLine(QStringLiteral("[CalDAV] 保留未上传的本地修改: ") + found->id);
        updatedIds.insert(found->id);
        continue;
      }
      auto next = std::make_shared<CalendarEvent>(
          withServerContent(found ? found.get() : nullptr, p, category, remoteId, item.etag));
      if (found) {
        updates << next;
        updatedIds.insert(found->id);
      } else {
        creations << next;
      }
    }
    // Components the server dropped from this resource, and a plain-href form
    // now stored as a component.
    for (const EventPtr& e : byResource.value(item.href))
      if (!updatedIds.contains(e->id) && !seen.contains(e->remoteId)) markDeleted(e);
  }

  // 7. One write.
  if (!toDelete.isEmpty() || !creations.isEmpty() || !updates.isEmpty()) {
    if (check()) co_return false;
    QCoro::Task<QString> applying = ExternalCalendarPull::applyPulledChanges(events, toDelete, creations, updates);
    const QString error = co_await applying;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("[CalDAV] 写入事件失败: ") + error);
      co_return false;
    }
  }
  logLine(QStringLiteral("[CalDAV] 拉取完成 category=") + category.name + QStringLiteral(" listed=%1 fetched=%2 created=%3 updated=%4 deleted=%5")
                                                                  .arg(listed.items.size())
                                                                  .arg(toFetch.size())
                                                                  .arg(creations.size())
                                                                  .arg(updates.size())
                                                                  .arg(toDelete.size()));
  if (emptied) {
    // Whatever the listing missed must come back with the next one: that
    // lists the whole collection again, without a token or tag from now.
    logLine(QStringLiteral("[CalDAV] 日历已清空，下次完整列表 category=") + category.name);
    if (!allowUnregisteredAccount) {
      auto& registry = engine.get<CalendarAccountManager>();
      if (const auto current = registry.getCategory(category.id, category.accountId)) {
        CalendarCategory next = *current;
        next.calDavSyncToken = std::nullopt;
        next.ctag = QString();
        if (!registry.updateCategory(next)) logLine(QStringLiteral("[CalDAV] 保存同步令牌失败: ") + category.id);
      }
    }
    co_return false;
  }
  // Up to date only when every resource to fetch was applied: otherwise the
  // calendar keeps its tag, and the next refresh fetches what is missing.
  if (notApplied > 0) {
    logLine(QStringLiteral("[CalDAV] %1 个资源未能取回，保留日历标记 category=").arg(notApplied) + category.name);
    co_return false;
  }
  // The token moves with the calendar brought up to date, as the tag does.
  if (allowUnregisteredAccount && reachedToken && !nextToken.isEmpty()) *reachedToken = nextToken;
  if (nextToken != storedToken && !allowUnregisteredAccount) {
    auto& registry = engine.get<CalendarAccountManager>();
    if (const auto current = registry.getCategory(category.id, category.accountId)) {
      CalendarCategory next = *current;
      next.calDavSyncToken = nextToken.isEmpty() ? std::nullopt : std::optional<QString>(nextToken);
      if (!registry.updateCategory(next)) logLine(QStringLiteral("[CalDAV] 保存同步令牌失败: ") + category.id);
    }
  }
  co_return true;
}
