#include "accounts/google/calendar_google_pull.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_listing.h"
#include "accounts/external_calendar_pull.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace {

QString googlePullText(const Json& item, const char* key) {
  if (!item.is_object() || !item.contains(key) || !item[key].is_string()) return {};
  return QString::fromStdString(item[key].get<std::string>());
}

QString googleRemindersText(const std::optional<QList<EventReminder>>& reminders) {
  if (!reminders) return QStringLiteral("null");
  Json list = Json::array();
  for (const EventReminder& r : *reminders) list.push_back(r.toJson());
  return json::dump(list);
}

}  // namespace

QCoro::Task<bool> CalendarGooglePull::handleGoogleListEvent(Engine& engine, EventManager& eventsIn,
                                                            const CalendarCategory& categoryIn,
                                                            const CalendarAccount& accountIn,
                                                            bool allowUnregisteredAccount, bool forceRefresh,
                                                            std::function<bool()> shouldAbort) {
  // Copied before the first wait: the caller's values may go meanwhile.
  const CalendarCategory category = categoryIn;
  const CalendarAccount account = accountIn;
  QPointer<EventManager> events(&eventsIn);
  const auto check = [&engine, &category, &account, allowUnregisteredAccount, &shouldAbort] {
    return ExternalCalendarPull::_shouldAbortExternalEventApply(engine, category, account, allowUnregisteredAccount,
                                                                shouldAbort);
  };
  if (check()) co_return false;
  const QString address = account.email && !account.email->isEmpty() ? *account.email : account.username.value_or(QString());
  if (address.isEmpty()) co_return false;

  QList<EventPtr> local = events->getEventsByCategoryId(category.id);
  const bool anyUnfingerprinted = std::any_of(local.cbegin(), local.cend(), [](const EventPtr& e) {
    return !e->remoteId.isEmpty() && !e->googleSyncedRecurrenceFingerprint();
  });
  std::optional<QString> token;
  if (!forceRefresh && !anyUnfingerprinted) token = category.googleSyncToken;

  QCoro::Task<GoogleResult<GoogleEventsPage>> listing =
      engine.get<GoogleCalendarClient>().listEvents(address, category.id, token);
  const GoogleResult<GoogleEventsPage> listed = co_await listing;
  if (!listed.ok()) co_return false;
  if (!events || check()) co_return false;
  const GoogleEventsPage& page = *listed.value;
  const bool defaultsChanged = googleRemindersText(category.googleDefaultReminders) !=
                               googleRemindersText(std::optional<QList<EventReminder>>(page.defaultReminders));

  local = events->getEventsByCategoryId(category.id);
  QHash<QString, EventPtr> byRemoteId;
  QHash<QString, EventPtr> mastersByUid;
  for (const EventPtr& e : std::as_const(local)) {
    if (!e->remoteId.isEmpty()) byRemoteId.insert(e->remoteId, e);
    if (!e->icsUid().isEmpty() && e->recurrenceId().isEmpty()) mastersByUid.insert(e->icsUid(), e);
  }

  QHash<QString, CalendarEvent> pulled;  // by Google id
  QStringList pulledOrder;
  QSet<QString> seen;
  QSet<QString> toDelete;
  QHash<QString, QList<DateTime>> occurrenceDates;  // by the series' Google id
  QStringList seriesOrder;
  const auto record = [&pulled, &pulledOrder](const QString& id, CalendarEvent event) {
    if (!pulled.contains(id)) pulledOrder << id;
    pulled.insert(id, std::move(event));
  };
  ExternalCalendarPull::Pacer pacer;
  for (const Json& item : page.items) {
    if (pacer.due()) {
      net::Delay turn = pacer.turn();
      co_await turn;
      if (!events) co_return false;
    }
    if (check()) co_return false;
    const QString id = googlePullText(item, "id");
    // An item without its id cannot be matched to anything: the page is not applied,
    // and its sync token is not taken, as for an item the mapper cannot read.
    if (id.isEmpty()) co_return false;
    const QString series = googlePullText(item, "recurringEventId");
    if (!series.isEmpty() && item.contains("originalStartTime") && item["originalStartTime"].is_object())
      if (const std::optional<DateTime> original = GoogleEventMapper::_date(item["originalStartTime"])) {
        if (!occurrenceDates.contains(series)) seriesOrder << series;
        occurrenceDates[series] << DateTime::local(original->year(), original->month(), original->day());
      }
    if (googlePullText(item, "status") == QLatin1String("cancelled")) {
      if (const EventPtr e = byRemoteId.value(id)) toDelete.insert(e->id);
      continue;
    }
    seen.insert(id);
    EventPtr previous = byRemoteId.value(id);
    if (!previous && series.isEmpty()) previous = mastersByUid.value(googlePullText(item, "iCalUID"));
    std::optional<CalendarEvent> mapped = GoogleEventMapper::fromApi(item, category.id, previous.get());
    if (!mapped) co_return false;
    mapped->color = category.color;
    record(id, std::move(*mapped));
  }

  for (const QString& series : std::as_const(seriesOrder)) {
    CalendarEvent master;
    if (pulled.contains(series)) master = pulled.value(series);
    else if (const EventPtr e = byRemoteId.value(series)) master = *e;
    else continue;
    QList<DateTime> dates = master.exDates ? *master.exDates : QList<DateTime>();
    for (const DateTime& d : occurrenceDates.value(series))
      if (std::none_of(dates.cbegin(), dates.cend(), [&d](const DateTime& x) { return isSameDay(x, d); })) dates << d;
    master.exDates = dates;
    record(series, std::move(master));
  }

  if (page.isFullListing) {
    QSet<QString> pulledLocalIds;
    for (const CalendarEvent& e : std::as_const(pulled)) pulledLocalIds.insert(e.id);
    for (const EventPtr& e : std::as_const(local))
      if (!e->remoteId.isEmpty() && !seen.contains(e->remoteId) && !pulledLocalIds.contains(e->id)) toDelete.insert(e->id);
  }

  QSet<QString> localIds;
  for (const EventPtr& e : std::as_const(local)) localIds.insert(e->id);
  QList<EventPtr> creations;
  QList<EventPtr> updates;
  QSet<QString> pulledLocalIds;
  for (const QString& id : std::as_const(pulledOrder)) {
    if (pacer.due()) {
      net::Delay turn = pacer.turn();
      co_await turn;
      if (!events || check()) co_return false;
    }
    CalendarEvent e = pulled.value(id);
    e.setGoogleSyncedRecurrenceFingerprint(GoogleEventMapper::recurrenceFingerprint(e));
    toDelete.remove(e.id);
    pulledLocalIds.insert(e.id);
    (localIds.contains(e.id) ? updates : creations) << std::make_shared<CalendarEvent>(std::move(e));
  }
  if (defaultsChanged)
    for (const EventPtr& e : std::as_const(local))
      if (!e->reminders && !e->hasLocalReminderOverride() && !toDelete.contains(e->id) && !pulledLocalIds.contains(e->id))
        updates << std::make_shared<CalendarEvent>(*e);

  if (check()) co_return false;
  auto& registry = engine.get<CalendarAccountManager>();
  const bool registered = registry.containsAccount(account.id);
  const auto registeredCategory = [&registry, &category, &account]() -> std::optional<CalendarCategory> {
    const std::shared_ptr<const CalendarCategory> handle = registry.getCategory(category.id, account.id);
    return handle ? std::optional<CalendarCategory>(*handle) : std::nullopt;
  };
  std::optional<CalendarCategory> stored = registeredCategory();
  const std::optional<QList<EventReminder>> rememberedDefaults = stored ? stored->googleDefaultReminders : std::nullopt;
  const std::optional<QString> rememberedToken = stored ? stored->googleSyncToken : std::nullopt;
  const auto storeCategory = [&registry, registered](CalendarCategory c) -> QCoro::Task<QString> {
    if (!registered) co_return QString();
    net::Await<QString> written([&registry, c](std::function<void(QString)> answer) {
      if (!registry.updateCategory(c, std::nullopt, [answer](const QString& e) { answer(e); }))
        answer(QStringLiteral("account not registered"));
    });
    co_return co_await written;
  };
  // The new defaults first, so the store schedules the changed events with them.
  if (stored && defaultsChanged) {
    stored->googleDefaultReminders = page.defaultReminders;
    QCoro::Task<QString> writing = storeCategory(*stored);
    (void)co_await writing;
  }
  const auto putBack = [&]() -> QCoro::Task<> {
    std::optional<CalendarCategory> current = registeredCategory();
    if (!current) co_return;
    current->googleDefaultReminders = rememberedDefaults;
    current->googleSyncToken = rememberedToken;
    QCoro::Task<QString> writing = storeCategory(*current);
    (void)co_await writing;
  };
  if (!toDelete.isEmpty() || !creations.isEmpty() || !updates.isEmpty()) {
    if (!events) co_return false;
    QStringList deleted;
    for (const EventPtr& e : std::as_const(local))
      if (toDelete.contains(e->id)) deleted << e->id;
    QCoro::Task<QString> applying = ExternalCalendarPull::applyPulledChanges(events, deleted, creations, updates);
    if (!(co_await applying).isEmpty()) {
      QCoro::Task<> restoring = putBack();
      co_await restoring;
      co_return false;
    }
  }
  if (check()) {
    QCoro::Task<> restoring = putBack();
    co_await restoring;
    co_return false;
  }
  std::optional<CalendarCategory> current = registeredCategory();
  if (current) {
    current->googleSyncToken = page.nextSyncToken;
    current->googleDefaultReminders = page.defaultReminders;
    QCoro::Task<QString> writing = storeCategory(*current);
    const QString error = co_await writing;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("[GoogleCalendar] the calendar's sync token could not be stored: ") + error);
      co_return false;
    }
  }
  co_return true;
}

QCoro::Task<CalendarRefreshOutcome> CalendarGooglePull::refreshAccount(Engine& engine, EventManager& eventsIn,
                                                                       const CalendarAccount& accountIn, bool forceRefresh,
                                                                       std::function<bool()> shouldAbort) {
  CalendarAccount account = accountIn;  // outlives the listing below, as it asks
  QPointer<EventManager> events(&eventsIn);
  const auto failed = [](const GoogleError& error) {
    const QString text = GoogleCalendarAuth::errorMessage(error);
    logLine(QStringLiteral("[GoogleCalendar] 读取日历列表失败: ") + text);
    return CalendarRefreshFailure{error.toString(), text};
  };
  const QString address = account.email && !account.email->isEmpty() ? *account.email : account.username.value_or(QString());
  if (address.isEmpty()) co_return failed(GoogleError::state(QStringLiteral("Google 账号缺少邮箱，请重新添加")));
  QCoro::Task<GoogleResult<QList<DisplayNameItem>>> listing = engine.get<GoogleCalendarClient>().listCalendars(address, account);
  const GoogleResult<QList<DisplayNameItem>> listed = co_await listing;
  if (!listed.ok()) co_return failed(*listed.error);
  if (!events || (shouldAbort && shouldAbort())) co_return std::nullopt;
  ExternalCalendarListing::Options options;
  options.shouldAbort = std::move(shouldAbort);
  options.forceRefresh = forceRefresh;
  options.pullEveryCalendar = true;  // each pull is incremental by its own sync token
  options.forceFullPulls = false;
  QCoro::Task<std::optional<QString>> merging =
      ExternalCalendarListing::handleCaldavListCalendars(engine, *events, *listed.value, account, options);
  (void)co_await merging;  // the calendars' pulls tell no reason of their own
  co_return std::nullopt;
}
