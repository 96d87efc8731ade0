#include "accounts/external_calendar_listing.h"

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QPointer>
#include <QSet>

namespace external_listing_detail {

struct PlanEntry {
  QString categoryId;
  DisplayNameItem item;
  bool needsSync = false;
  QString previousCtag;
};

struct Run {
  Engine* engine = nullptr;
  QPointer<EventManager> events;
  CalendarAccount* account = nullptr;  // the caller's object (outlives the run)
  ExternalCalendarListing::Options options;
  std::vector<PlanEntry> plan;
  size_t next = 0;
  int done = 0;
  int total = 0;
  // The pulls that ran, those that failed with a reason, and the first reason.
  int pulled = 0;
  int failed = 0;
  QString firstFailure;

  [[nodiscard]] bool registered() const { return !options.allowUnregisteredAccount; }
  [[nodiscard]] bool check(const std::optional<QString>& categoryId = std::nullopt) const {
    if (!events) return true;
    return ExternalCalendarPull::_shouldAbortExternalRefreshApply(*engine, *account, options.shouldAbort,
                                                                  options.allowUnregisteredAccount, categoryId);
  }
  // The calendars as they stand now: the registry's for a registered account.
  [[nodiscard]] QList<CalendarCategory> calendars() const {
    if (!registered()) return account->calendars.toList();
    const auto a = engine->get<CalendarAccountManager>().getAccount(account->id);
    return a ? a->calendars.toList() : QList<CalendarCategory>{};
  }
  [[nodiscard]] std::optional<CalendarCategory> category(const QString& id) const {
    for (const CalendarCategory& c : calendars())
      if (c.id == id) return c;
    return std::nullopt;
  }
  void store(const CalendarCategory& changed) {
    if (registered()) {
      engine->get<CalendarAccountManager>().updateCategory(changed);
      return;
    }
    for (CalendarCategory& c : account->calendars)
      if (c.id == changed.id) c = changed;
  }
  [[nodiscard]] CalendarAccount accountForPull() const {
    if (!registered()) return *account;
    const auto a = engine->get<CalendarAccountManager>().getAccount(account->id);
    if (!a) return *account;
    CalendarAccount pulled = *a;
    // A caller with a password of its own lists with a connection just checked
    // (an edit of the account, stored after this listing): the pulls take it,
    // not the stored one it replaces.
    if (account->password && !account->password->isEmpty()) {
      pulled.url = account->url;
      pulled.serverUrl = account->serverUrl;
      pulled.username = account->username;
      pulled.password = account->password;
    }
    return pulled;
  }
  void progress() { engine->get<AccountSyncActivity>().setAccountSyncProgress(account->id, done, total); }
};

QCoro::Task<> worker(std::shared_ptr<Run> run) {
  while (run->next < run->plan.size()) {
    const PlanEntry entry = run->plan[run->next++];
    if (!entry.needsSync) continue;
    if (run->check(entry.categoryId)) co_return;
    const std::optional<CalendarCategory> category = run->category(entry.categoryId);
    if (!category) co_return;
    auto& activity = run->engine->get<AccountSyncActivity>();
    activity.setCategorySyncing(run->account->id, entry.categoryId, true);
    ExternalCalendarPull::Options pull;
    pull.account = run->accountForPull();
    pull.allowUnregisteredAccount = run->options.allowUnregisteredAccount;
    pull.forceRefresh = run->options.forceFullPulls && run->options.forceRefresh;
    pull.shouldAbort = run->options.shouldAbort;
    QCoro::Task<ExternalCalendarPull::Outcome> pulling =
        ExternalCalendarPull::pullEvents(*run->engine, *run->events, *category, pull);
    const ExternalCalendarPull::Outcome outcome = co_await pulling;
    const bool ok = outcome.upToDate;
    ++run->pulled;
    if (!ok && !outcome.error.isEmpty() && run->failed++ == 0) run->firstFailure = outcome.error;
    activity.setCategorySyncing(run->account->id, entry.categoryId, false);
    ++run->done;
    run->progress();
    if (!run->events) co_return;
    // The stored ctag moves only with a pull that brought the calendar up to
    // date; one that did not may have dropped it, to be listed in full next time.
    if (std::optional<CalendarCategory> now = run->category(entry.categoryId); now && ok) {
      CalendarCategory next = *now;
      next.ctag = entry.item.ctag;
      // A registered calendar's pull stored its token itself.
      if (outcome.syncToken) next.calDavSyncToken = outcome.syncToken;
      if (!(next == *now)) run->store(next);
    }
  }
}

QCoro::Task<> merge(std::shared_ptr<Run> run) {
  auto& registry = run->engine->get<CalendarAccountManager>();
  const CalendarAccount& account = *run->account;
  if (run->check()) co_return;
  const QList<DisplayNameItem> items = [&run] {
    QList<DisplayNameItem> list;
    for (const PlanEntry& e : run->plan) list << e.item;
    return list;
  }();
  QSet<QString> hrefs;
  for (const DisplayNameItem& item : items) hrefs.insert(item.href);

  // Calendars gone from the server. An empty listing says nothing about what the
  // server holds (a server that answered nothing useful): nothing is removed.
  if (!items.isEmpty()) {
    int removed = 0;
    for (const CalendarCategory& c : run->calendars()) {
      if (hrefs.contains(CalendarAccountManager::remoteCalendarId(c))) continue;
      if (run->check()) co_return;
      if (run->registered()) {
        net::Await<bool> deleted([&registry, id = c.id, accountId = account.id, events = run->events](
                                     std::function<void(bool)> answer) {
          registry.deleteCategory(id, events.data(), {accountId, false},
                                  [answer](bool, const QString&) { answer(true); });
        });
        co_await deleted;
      } else {
        run->account->calendars.removeIf([&c](const CalendarCategory& x) { return x.id == c.id; });
      }
      if (++removed % 2 == 0) {
        auto turn = net::yieldTurn(nullptr);
        co_await turn;
      }
    }
  }

  // Match the listed calendars, in the server's order.
  for (PlanEntry& entry : run->plan) {
    if (run->check()) co_return;
    const DisplayNameItem& item = entry.item;
    std::optional<CalendarCategory> found;
    for (const CalendarCategory& c : run->calendars())
      if (CalendarAccountManager::remoteCalendarId(c) == item.href) {
        found = c;
        break;
      }
    if (!found) {
      CalendarCategory c(CalendarAccountManager::externalCategoryId(account.id, item.href), account.id,
                         item.displayName, true, item.isWritable);
      c.color = item.color.value_or(CalendarCategory::defaultColor);
      c.listedColor = item.color;
      c.ctag = QString();
      entry.categoryId = c.id;
      entry.needsSync = true;
      if (run->registered()) registry.addCategory(account.id, c);
      else run->account->calendars << c;
      continue;
    }
    entry.categoryId = found->id;
    entry.previousCtag = found->ctag.value_or(QString());
    const bool changed = run->options.pullEveryCalendar || item.ctag.isEmpty() || entry.previousCtag.isEmpty() ||
                         entry.previousCtag != item.ctag;
    entry.needsSync = changed || run->options.forceRefresh;
    CalendarCategory next = *found;
    next.name = item.displayName;
    next.isWritable = item.isWritable;
    // The server's colour when it changed there (or was never seen); a colour
    // picked in the app stays otherwise.
    if (item.color && found->listedColor != item.color) next.color = *item.color;
    if (item.color) next.listedColor = item.color;
    if (!entry.needsSync) next.ctag = item.ctag;
    if (!(next == *found)) run->store(next);
  }
  if (run->check()) co_return;
  for (const PlanEntry& e : run->plan) run->total += e.needsSync ? 1 : 0;
  run->progress();

  // At most two pulls at a time; each worker takes the next entry before its first wait.
  std::vector<QCoro::Task<>> workers;
  const size_t count = std::min<size_t>(2, run->plan.size());
  for (size_t i = 0; i < count; ++i) workers.push_back(worker(run));
  for (QCoro::Task<>& w : workers) co_await w;
}

}  // namespace external_listing_detail

QCoro::Task<std::optional<QString>> ExternalCalendarListing::handleCaldavListCalendars(
    Engine& engine, EventManager& events, const QList<DisplayNameItem>& items, CalendarAccount& account,
    Options options) {
  using namespace external_listing_detail;
  auto run = std::make_shared<Run>();
  run->engine = &engine;
  run->events = &events;
  run->account = &account;
  run->options = std::move(options);
  for (const DisplayNameItem& item : items) run->plan.push_back(PlanEntry{QString(), item, false, QString()});
  // The desktop widgets refresh once, after the listing and all its pulls.
  WidgetManager* widgets = engine.find<WidgetManager>();
  const auto everyPullFailed = [run]() -> std::optional<QString> {
    if (run->pulled == 0 || run->failed < run->pulled) return std::nullopt;
    return run->firstFailure;
  };
  if (!widgets) {
    QCoro::Task<> merging = merge(run);
    co_await merging;
    co_return everyPullFailed();
  }
  net::Await<bool> batched([widgets, run](std::function<void(bool)> answer) {
    widgets->runBatchedWidgetUpdates(
        [run](WidgetManager::Done finished) {
          auto flow = [](std::shared_ptr<Run> r, WidgetManager::Done end) -> QCoro::Task<> {
            QCoro::Task<> merging = merge(r);
            co_await merging;
            end({});
          };
          (void)flow(run, std::move(finished));
        },
        [answer](const QString&) { answer(true); });
  });
  co_await batched;
  co_return everyPullFailed();
}
