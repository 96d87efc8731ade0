// Calendar account figures: the start-up load, a lookup, deleting a large
// account, an unchanged feed end to end, and merging the cloud's calendars;
// the longest turn of the event loop during each long operation.

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "engine/engine.h"
#include "bench_wait.h"
#include "turn_watch.h"
#include "engine/memory_preferences_store.h"

#include "support/maker_services/feeds.h"
#include "support/maker_services/maker_services.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace calendar_accounts_bench {

struct BenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>()});
    installCalendarAccountPorts(*engine);
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  void init() {
    benchWaitFor([&](auto finished) { accounts().init([finished](const QString&) { finished(); }); });
  }
  void loadEvents() {
    benchWaitFor([&](auto finished) { events().loadFromDatabase(true, [finished](const QString&) { finished(); }); });
  }
  void addAccount(const CalendarAccount& a) {
    benchWaitFor([&](auto finished) { accounts().addAccount(a, [finished](const QString&) { finished(); }); });
  }
};

CalendarAccount externalAccount(const QString& id, int calendars) {
  CalendarAccount a{id, id, {}};
  a.type = CalendarAccountType::caldav;
  for (int c = 0; c < calendars; ++c) a.calendars << CalendarCategory(id + QString("|/cal/%1/").arg(c), id, QString("日历 %1").arg(c));
  return a;
}

void BM_InitFiftyAccountsOfTwentyCalendars(benchmark::State& state) {
  BenchWorld w;
  w.open();
  w.init();
  for (int i = 0; i < 50; ++i) w.addAccount(externalAccount(QString("acc%1").arg(i), 20));
  for (auto _ : state) {
    w.open();
    w.init();
    benchmark::DoNotOptimize(w.accounts().accounts().size());
  }
}
BENCHMARK(BM_InitFiftyAccountsOfTwentyCalendars)->Unit(benchmark::kMillisecond);

void BM_GetCategory(benchmark::State& state) {
  BenchWorld w;
  w.open();
  w.init();
  for (int i = 0; i < 50; ++i) w.addAccount(externalAccount(QString("acc%1").arg(i), 20));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.accounts().getCategory(QString("acc%1|/cal/%2/").arg(i % 50).arg(i % 20)));
    ++i;
  }
}
BENCHMARK(BM_GetCategory);

void BM_DeleteAccountOfHundredCalendarsAndTwentyThousandEvents(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchWorld w;
    w.open();
    w.init();
    w.addAccount(externalAccount("big", 100));
    QList<Json> rows;
    for (int e = 0; e < 20000; ++e) {
      CalendarEvent event;
      event.id = QString("e%1").arg(e);
      event.title = event.id;
      event.categoryId = QString("big|/cal/%1/").arg(e % 100);
      event.start = DateTime::local(2026, 1, 1).addDays(e % 365);
      event.end = event.start->addSeconds(3600);
      rows << event.toJsonFull();
    }
    benchWaitFor([&](auto finished) { w.engine->get<EventDatabase>().insertRows(rows, [finished](const QString&) { finished(); }); });
    w.loadEvents();
    state.ResumeTiming();
    TurnWatch watch;
    benchWaitFor([&](auto finished) { w.accounts().deleteAccount("big", &w.events(), [finished](const QString&) { finished(); }); });
    worst = std::max(worst, watch.worstMs());
  }
  state.counters["worst_turn_ms"] = worst;
}
BENCHMARK(BM_DeleteAccountOfHundredCalendarsAndTwentyThousandEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray bigFeed(int events) {
  QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//feed//EN\r\n";
  for (int e = 0; e < events; ++e) {
    const DateTime start = DateTime::utc(2026, 1, 1, 9).addDays(e % 700);
    text += "BEGIN:VEVENT\r\nUID:ev-" + QByteArray::number(e) + "@bench\r\nSUMMARY:赛事 " + QByteArray::number(e) +
            "\r\nDTSTART:" + start.toUtc().toIso8601().remove('-').remove(':').toUtf8() +
            "\r\nDTEND:" + start.addSeconds(3600).toUtc().toIso8601().remove('-').remove(':').toUtf8() +
            "\r\nDTSTAMP:20260101T000000Z\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

// A coroutine of its own, with its arguments in its frame: a lambda's captures
// would be gone once the lambda returns at the first wait.
QCoro::Task<> pullTask(BenchWorld* w, QString id, std::optional<bool>* out, std::function<void()> finished) {
  QCoro::Task<bool> task = ExternalCalendarPull::listEvents(*w->engine, w->events(), *w->accounts().getCategory(id), {});
  *out = co_await task;
  finished();
}

bool pullOnce(BenchWorld& w, const QString& id) {
  std::optional<bool> out;
  benchWaitFor([&](auto finished) { (void)pullTask(&w, id, &out, finished); });
  return out.value_or(false);
}

void BM_UnchangedFeedOfTenThousandEvents(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the emulator's test CA
  FeedsEmulator feeds;
  feeds.setFeed("big", bigFeed(10000));
  BenchWorld w;
  w.open();
  w.init();
  w.loadEvents();
  CalendarCategory c("sub", "subscription_account", "赛事");
  c.calendarUrl = feeds.feedUrl("big");
  (void)w.accounts().addCategory("subscription_account", c);
  if (!pullOnce(w, "sub")) {
    state.SkipWithError("the first pull failed");
    return;
  }
  // The first pull stores the feed and the views hear of it on later turns:
  // those announcements are let pass, so that only the unchanged pulls count.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  int writes = 0;
  QObject::connect(&w.events(), &EventManager::itemsChanged, [&writes] { ++writes; });
  double worst = 0;
  for (auto _ : state) {
    TurnWatch watch;
    benchmark::DoNotOptimize(pullOnce(w, "sub"));
    worst = std::max(worst, watch.worstMs());
  }
  state.counters["events_db_writes"] = writes;
  state.counters["worst_turn_ms"] = worst;
}
BENCHMARK(BM_UnchangedFeedOfTenThousandEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpsertTwoHundredPulledCalendars(benchmark::State& state) {
  BenchWorld w;
  w.open();
  w.init();
  int round = 0;
  for (auto _ : state) {
    ++round;
    int left = 200;
    benchWaitFor([&](auto finished) {
      for (int i = 0; i < 200; ++i) {
        CalendarCategory c(QString("srv-%1").arg(i), "default_account", QString("云日历 %1-%2").arg(i).arg(round));
        c.remoteId = QString("r%1").arg(i);
        w.accounts().upsertCategoryFromServer(c, [&left, finished](const QString&) {
          if (--left == 0) finished();
        });
      }
    });
  }
}
BENCHMARK(BM_UpsertTwoHundredPulledCalendars)->Unit(benchmark::kMillisecond);

}  // namespace calendar_accounts_bench
