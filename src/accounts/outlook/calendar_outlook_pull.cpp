#include "accounts/outlook/calendar_outlook_pull.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/outlook/outlook_event_mapping.h"
#include "accounts/outlook/outlook_client.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QPointer>
#include <QSet>

namespace {

QString outlookPullText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return {};
  const Json& v = object[key];
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

bool outlookSameDays(const std::optional<QList<DateTime>>& a, const std::optional<QList<DateTime>>& b) {
  const auto days = [](const std::optional<QList<DateTime>>& list) {
    QSet<QString> out;
    if (list)
      for (const DateTime& d : *list) out.insert(d.toIso8601().left(10));
    return out;
  };
  return days(a) == days(b);
}

// The instant an event starts: a stored start is the wall clock of its zone.
DateTime outlookStartInstant(const CalendarEvent& e) {
  return Utils::toUtcWithTimezone(*e.start, e.startTimezone ? *e.startTimezone : QString(),
                                  e.startTimezoneDefinition ? *e.startTimezoneDefinition : QString());
}

}  // namespace

std::optional<QString> CalendarOutlookPull::deltaLinkOf(const std::optional<QString>& ctag, const QString& key) {
  if (!ctag || !ctag->startsWith(QLatin1String(cursorPrefix))) return std::nullopt;
  const QString rest = ctag->mid(int(qstrlen(cursorPrefix)));
  const qsizetype bar = rest.indexOf(QLatin1Char('|'));
  if (bar < 0 || rest.left(bar) != key) return std::nullopt;
  return rest.mid(bar + 1);
}

QCoro::Task<bool> CalendarOutlookPull::handleOutlookListEvent(Engine& engine, EventManager& eventsIn,
                                                              const CalendarCategory& categoryIn,
                                                              std::shared_ptr<const CalendarAccount> account,
                                                              std::function<bool()> shouldAbort) {
  const CalendarCategory category = categoryIn;
  QPointer<EventManager> events(&eventsIn);
  const auto check = [&engine, &category, &account, &shouldAbort] {
    return ExternalCalendarPull::_shouldAbortExternalEventApply(engine, category, *account, false, shouldAbort);
  };
  if (check()) co_return false;
  auto& client = engine.get<OutlookClient>();
  const QString key = client.calendarViewWindowKey();
  const std::optional<QString> link = deltaLinkOf(category.ctag, key);

  const QList<EventPtr> local = events->getEventsByCategoryId(category.id);
  QStringList seriesToRefresh;
  QHash<QString, DateTime> knownStarts;
  QHash<QString, QStringList> knownExceptions;
  for (const EventPtr& e : local) {
    if (e->remoteId.isEmpty()) continue;
    if (e->recurrence) seriesToRefresh << e->remoteId;
    if (e->recurrenceIdDate()) knownStarts.insert(e->remoteId, e->recurrenceIdDate()->toUtc());
    else if (e->start) knownStarts.insert(e->remoteId, outlookStartInstant(*e));
    if (!e->recurrenceId().isEmpty() && !e->icsUid().isEmpty()) knownExceptions[e->icsUid()] << e->remoteId;
  }
  QCoro::Task<DeltaResult> reading = client.fetchEvents(account, CalendarAccountManager::remoteCalendarId(category), link,
                                                        knownStarts, knownExceptions, {seriesToRefresh, false});
  const DeltaResult result = co_await reading;
  if (!events || check()) co_return false;
  if (!result.success) co_return false;

  QSet<QString> toDelete;
  ExternalCalendarPull::Pacer pacer;
  const auto yieldIfNeeded = [&pacer]() -> QCoro::Task<> {
    if (!pacer.due()) co_return;
    net::Delay turn = pacer.turn();
    co_await turn;
  };
  if (result.windowStart && result.windowEnd) {
    QSet<QString> listed;
    for (const Json& e : result.events) listed.insert(outlookPullText(e, "id"));
    for (const EventPtr& e : events->getEventsByCategoryId(category.id))
      if (!e->remoteId.isEmpty() && e->start && outlookStartInstant(*e) >= *result.windowStart &&
          outlookStartInstant(*e) < *result.windowEnd && !listed.contains(e->remoteId))
        toDelete.insert(e->id);
  }
  for (int i = 0; i < result.deletedIds.size(); ++i) {
    if (check()) co_return false;
    const QString& removed = result.deletedIds[i];
    if (const EventPtr e = events->getEventByRemoteIdInCategory(removed, category.id)) {
      toDelete.insert(e->id);
      if (e->recurrence)
        for (const EventPtr& x : local)
          if (x->icsUid() == removed && !x->recurrenceId().isEmpty()) toDelete.insert(x->id);
    }
    QCoro::Task<> turn = yieldIfNeeded();
    co_await turn;
    if (!events) co_return false;
  }

  QList<Json> masters, exceptions, singles;
  for (const Json& e : result.events) {
    const QString type = outlookPullText(e, "type");
    if (type == QLatin1String("seriesMaster")) masters << e;
    else if (type == QLatin1String("exception")) exceptions << e;
    else if (type == QLatin1String("singleInstance")) singles << e;
  }
  // Each change with the series it belongs to (empty for a single event): a
  // series with an item that cannot be applied is applied not at all, and the
  // cursor stays, so the next pull reads that item again.
  QList<std::pair<QString, EventPtr>> inserts, updates;
  QSet<QString> unreadSeries;
  bool keepCursor = false;
  for (const Json& object : std::as_const(masters)) {
    if (check()) co_return false;
    const QString masterId = outlookPullText(object, "id");
    const EventPtr existing = events->getEventByRemoteIdInCategory(masterId, category.id);
    std::optional<CalendarEvent> candidate = OutlookEventMapping::mapMaster(object, existing.get(), category, exceptions);
    if (!candidate) {
      unreadSeries.insert(masterId);
      continue;
    }
    const QString changeKey = outlookPullText(object, "changeKey");
    if (existing && !changeKey.isEmpty() && changeKey == existing->etag()) {
      const bool sameReminders = OutlookEventMapping::_sameOutlookReminderTriggers(*existing, *candidate);
      if (outlookSameDays(existing->exDates, candidate->exDates) && sameReminders) continue;
      auto copy = std::make_shared<CalendarEvent>(*existing);
      copy->exDates = candidate->exDates;
      copy->reminders = sameReminders ? existing->reminders : candidate->reminders;
      copy->color = category.color;
      updates.append({masterId, copy});
    } else {
      (existing ? updates : inserts).append({masterId, std::make_shared<CalendarEvent>(std::move(*candidate))});
    }
    QCoro::Task<> turn = yieldIfNeeded();
    co_await turn;
    if (!events) co_return false;
  }
  const auto upsertStandalone = [&](const Json& object, const std::optional<QString>& masterId) -> QCoro::Task<bool> {
    if (check()) co_return false;
    const QString series = masterId.value_or(QString());
    const EventPtr existing = events->getEventByRemoteIdInCategory(outlookPullText(object, "id"), category.id);
    std::optional<CalendarEvent> candidate = OutlookEventMapping::mapStandalone(object, masterId, existing.get(), category);
    if (!candidate) co_return false;
    if (existing && existing->etag() == outlookPullText(object, "changeKey") && existing->icsUid() == candidate->icsUid() &&
        existing->recurrenceId() == candidate->recurrenceId()) {
      if (OutlookEventMapping::_sameOutlookReminderTriggers(*existing, *candidate)) co_return true;
      auto copy = std::make_shared<CalendarEvent>(*existing);
      copy->reminders = candidate->reminders;
      copy->color = category.color;
      updates.append({series, copy});
    } else {
      (existing ? updates : inserts).append({series, std::make_shared<CalendarEvent>(std::move(*candidate))});
    }
    QCoro::Task<> turn = yieldIfNeeded();
    co_await turn;
    co_return bool(events);
  };
  for (const Json& object : std::as_const(exceptions)) {
    const QString masterId = outlookPullText(object, "seriesMasterId");
    bool ok = !masterId.isEmpty();
    if (ok) {
      QCoro::Task<bool> upserting = upsertStandalone(object, masterId);
      ok = co_await upserting;
    }
    if (!events || check()) co_return false;
    if (!ok) {
      logLine(QStringLiteral("[OutlookSync] 跳过无法读取的例外日程: ") + category.name);
      if (masterId.isEmpty()) keepCursor = true;
      else unreadSeries.insert(masterId);
    }
  }
  for (const Json& object : std::as_const(singles)) {
    QCoro::Task<bool> upserting = upsertStandalone(object, std::nullopt);
    if (!co_await upserting) co_return false;
  }
  keepCursor = keepCursor || !unreadSeries.isEmpty();
  const auto ofUnreadSeries = [&unreadSeries](const CalendarEvent& e) {
    return unreadSeries.contains(e.remoteId) || (!e.recurrenceId().isEmpty() && unreadSeries.contains(e.icsUid()));
  };
  const auto applicable = [&](const QList<std::pair<QString, EventPtr>>& changes) {
    QList<EventPtr> out;
    for (const auto& [series, event] : changes)
      if (series.isEmpty() || !unreadSeries.contains(series)) out << event;
    return out;
  };
  const QList<EventPtr> insertsToApply = applicable(inserts), updatesToApply = applicable(updates);
  for (auto it = toDelete.begin(); it != toDelete.end();) {
    const EventPtr e = events->storedEvent(*it);
    if (e && ofUnreadSeries(*e)) it = toDelete.erase(it);
    else ++it;
  }
  if (!toDelete.isEmpty() || !insertsToApply.isEmpty() || !updatesToApply.isEmpty()) {
    if (!events || check()) co_return false;
    const QStringList deleted(toDelete.cbegin(), toDelete.cend());
    QCoro::Task<QString> applying =
        ExternalCalendarPull::applyPulledChanges(events, deleted, insertsToApply, updatesToApply);
    if (!(co_await applying).isEmpty()) co_return false;
  }
  if (!keepCursor && result.deltaLink && !result.deltaLink->isEmpty()) {
    const QString cursor = QLatin1String(cursorPrefix) + result.windowKey.value_or(key) + QLatin1Char('|') + *result.deltaLink;
    if (cursor != category.ctag.value_or(QString())) {
      if (ExternalCalendarPull::_shouldAbortExternalEventApply(engine, category, *account) || check()) co_return false;
      auto& registry = engine.get<CalendarAccountManager>();
      const std::shared_ptr<const CalendarCategory> stored = registry.getCategory(category.id, account->id);
      if (stored) {
        CalendarCategory next = *stored;
        next.ctag = cursor;
        net::Await<QString> written([&registry, next](std::function<void(QString)> answer) {
          if (!registry.updateCategory(next, std::nullopt, [answer](const QString& e) { answer(e); }))
            answer(QStringLiteral("account not registered"));
        });
        const QString error = co_await written;
        if (!error.isEmpty()) co_return false;
      }
    }
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> CalendarOutlookPull::handleOutlookListCalendars(
    Engine& engine, EventManager& eventsIn, QList<OutlookCalendarItem> calendars,
    std::shared_ptr<const CalendarAccount> account, std::function<bool()> shouldAbort) {
  QPointer<EventManager> events(&eventsIn);
  auto& registry = engine.get<CalendarAccountManager>();
  const auto check = [&engine, &account, &shouldAbort](const std::optional<QString>& categoryId = std::nullopt) {
    return ExternalCalendarPull::_shouldAbortExternalRefreshApply(engine, *account, shouldAbort, false, categoryId);
  };
  if (check()) co_return std::nullopt;
  CalendarAccount changed = *account;
  QStringList pullIds;
  for (const OutlookCalendarItem& item : calendars) {
    if (check()) co_return std::nullopt;
    const QString id = CalendarAccountManager::externalCategoryId(account->id, item.id);
    bool found = false;
    for (CalendarCategory& c : changed.calendars)
      if (c.id == id) {
        c.name = item.name;
        c.color = item.color;
        c.isWritable = item.canEdit;
        found = true;
        break;
      }
    if (!found) {
      CalendarCategory c(id, account->id, item.name, true, item.canEdit);
      c.color = item.color;
      changed.calendars.append(c);
    }
    pullIds << id;
  }
  net::Await<QString> stored([&registry, changed](std::function<void(QString)> answer) {
    registry.updateAccount(changed, [answer](const QString& e) { answer(e); });
  });
  const QString error = co_await stored;
  if (!error.isEmpty()) co_return error;
  auto& activity = engine.get<AccountSyncActivity>();
  activity.setAccountSyncProgress(account->id, 0, int(pullIds.size()));
  int done = 0, failed = 0;
  for (const QString& id : std::as_const(pullIds)) {
    if (!events || check(id)) break;
    const std::shared_ptr<const CalendarCategory> category = registry.getCategory(id, account->id);
    if (!category) break;
    activity.setCategorySyncing(account->id, id, true);
    ExternalCalendarPull::Options options;
    options.account = *account;
    options.shouldAbort = shouldAbort;
    QCoro::Task<bool> pulling = ExternalCalendarPull::listEvents(engine, *events, *category, options);
    if (!co_await pulling) {
      ++failed;
      logLine(QStringLiteral("[OutlookSync] 日历「") + category->name + QStringLiteral("」同步失败"));
    }
    activity.setCategorySyncing(account->id, id, false);
    activity.setAccountSyncProgress(account->id, ++done, int(pullIds.size()));
  }
  if (check()) co_return std::nullopt;
  if (failed > 0) co_return QStringLiteral("Outlook 有 %1 个日历同步失败，请稍后重试").arg(failed);
  co_return std::nullopt;
}

QCoro::Task<CalendarRefreshOutcome> CalendarOutlookPull::refreshAccount(Engine& engine, EventManager& eventsIn,
                                                                        const CalendarAccount& accountIn,
                                                                        std::function<bool()> shouldAbort) {
  // The registered object, whose tokens a refresh renews for every pull that holds it.
  std::shared_ptr<const CalendarAccount> account = engine.get<CalendarAccountManager>().getAccount(accountIn.id);
  if (!account) account = std::make_shared<const CalendarAccount>(accountIn);
  QPointer<EventManager> events(&eventsIn);
  QCoro::Task<OutlookResult<QList<OutlookCalendarItem>>> listing = engine.get<OutlookClient>().fetchCalendars(account);
  const OutlookResult<QList<OutlookCalendarItem>> listed = co_await listing;
  if (!listed.ok()) {
    logLine(QStringLiteral("[OutlookSync] 读取日历列表失败: ") + *listed.error);
    co_return CalendarRefreshFailure{*listed.error, *listed.error};
  }
  if (!events || ExternalCalendarPull::_shouldAbortExternalRefreshApply(engine, *account, shouldAbort))
    co_return std::nullopt;
  QCoro::Task<std::optional<QString>> pulling = handleOutlookListCalendars(engine, *events, *listed.value, account, shouldAbort);
  const std::optional<QString> failed = co_await pulling;
  if (!failed) co_return std::nullopt;
  logLine(QStringLiteral("[OutlookSync] ") + *failed);
  co_return CalendarRefreshFailure{*failed, *failed};
}
