// The calendar kinds behind their providers: the registry answers per kind,
// the core's pull, listing and account deletion call the provider registered
// for the account's kind, and a kind with none fails with a line that names it.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/calendar_provider.h"
#include "accounts/external_calendar_pull.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"

#include "calendar/event/event_store_fakes.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace calendar_provider_test {

// A provider that records what the core asks of it and answers as told.
class RecordingProvider final : public CalendarProvider {
 public:
  explicit RecordingProvider(CalendarAccountType type) : _type(type) {}

  QStringList calls;
  PullOutcome pullAnswer{true, {}};
  CalendarRefreshOutcome listAnswer;

  CalendarAccountType kind() const override { return _type; }
  bool writesBack() const override { return true; }
  QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager&, const CalendarAccount& account, bool force,
                                                    std::function<bool()>) override {
    calls << QStringLiteral("list ") + account.id + (force ? QStringLiteral("!") : QString());
    co_return listAnswer;
  }
  QCoro::Task<PullOutcome> pullCalendar(EventManager&, const CalendarCategory& category, const CalendarAccount& account,
                                        PullOptions) override {
    calls << QStringLiteral("pull ") + account.id + u' ' + category.id;
    co_return pullAnswer;
  }
  QCoro::Task<WriteResult> write(WriteRequest request) override {
    calls << QStringLiteral("write ") + request.event.id;
    co_return WriteResult::ok();
  }
  QCoro::Task<> forget(const CalendarAccount& account, QSet<QString> calendarIds, std::optional<QString>) override {
    QStringList ids(calendarIds.begin(), calendarIds.end());
    ids.sort();
    calls << QStringLiteral("forget ") + account.id + u' ' + ids.join(u',');
    co_return;
  }

 private:
  CalendarAccountType _type;
};

struct ProviderWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  std::unique_ptr<Engine> engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
  std::shared_ptr<RecordingProvider> dav = std::make_shared<RecordingProvider>(CalendarAccountType::caldav);

  ProviderWorld() {
    engine->get<CalendarProviders>().add(dav);
    add("dav", CalendarAccountType::caldav);
    add("ews", CalendarAccountType::exchange);  // no provider serves Exchange
  }
  void add(const QString& id, CalendarAccountType type) {
    CalendarAccount a;
    a.id = id;
    a.displayName = id;
    a.type = type;
    a.calendars = QList<CalendarCategory>{CalendarCategory(id + QStringLiteral("|1"), id, id),
                                          CalendarCategory(id + QStringLiteral("|2"), id, id)};
    bool added = false;
    accounts().addAccount(a, [&](const QString&) { added = true; });
    EXPECT_TRUE(waitUntil([&] { return added; }));
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  ExternalCalendarPull::Outcome pull(const QString& categoryId) {
    return awaitTask(ExternalCalendarPull::pullEvents(*engine, events(), *accounts().getCategory(categoryId), {}));
  }
};

TEST(CalendarProviders, TheRegistryAnswersPerKindAndALaterProviderReplacesTheFirst) {
  ProviderWorld w;
  auto& providers = w.engine->get<CalendarProviders>();
  EXPECT_EQ(providers.find(CalendarAccountType::caldav), w.dav.get());
  EXPECT_EQ(providers.find(CalendarAccountType::exchange), nullptr);
  auto other = std::make_shared<RecordingProvider>(CalendarAccountType::caldav);
  providers.add(other);
  EXPECT_EQ(providers.find(CalendarAccountType::caldav), other.get());
  EXPECT_NE(providers.find(CalendarAccountType::subscription), nullptr) << "the other kinds keep theirs";
}

// The pull and the listing of an account go to its kind's provider, and its
// answer is the caller's; a deleted account's calendars are forgotten by it.
TEST(CalendarProviders, TheCoreCallsTheProviderOfTheAccountsKind) {
  ProviderWorld w;
  w.dav->pullAnswer = {false, QStringLiteral("服务器拒绝")};
  const ExternalCalendarPull::Outcome pulled = w.pull(QStringLiteral("dav|2"));
  EXPECT_FALSE(pulled.upToDate);
  EXPECT_EQ(pulled.error, QStringLiteral("服务器拒绝"));

  w.dav->listAnswer = CalendarRefreshFailure{QStringLiteral("列表失败"), {}};
  const CalendarRefreshOutcome listed =
      awaitTask(w.engine->get<CalendarAccountRefresh>().listCalendars(QStringLiteral("dav"), true));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->error, QStringLiteral("列表失败"));

  bool deleted = false;
  w.accounts().deleteAccount(QStringLiteral("dav"), &w.events(), [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  EXPECT_EQ(w.dav->calls, (QStringList{"pull dav dav|2", "list dav!", "forget dav dav|1,dav|2"}));
}

// An Exchange calendar, which no provider serves, pulls nothing and is up to date,
// as a local one; its account lists nothing and says which kind it was.
TEST(CalendarProviders, AnExchangeCalendarPullsNothingAndIsUpToDate) {
  ProviderWorld w;
  StdoutCapture log;
  EXPECT_TRUE(w.pull(QStringLiteral("ews|1")).upToDate);
  EXPECT_FALSE(awaitTask(w.engine->get<CalendarAccountRefresh>().listCalendars(QStringLiteral("ews"))));
  const QString text = log.text();
  EXPECT_FALSE(text.contains("no pull for account type")) << text.toStdString();
  EXPECT_TRUE(text.contains("[ExternalCalendarSync] no listing for account type exchange: ews")) << text.toStdString();
  EXPECT_TRUE(w.dav->calls.isEmpty());
}

}  // namespace calendar_provider_test
