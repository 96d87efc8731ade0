// The Google and Outlook pulls' figures. Mapping alone: 2,500 Google event
// resources into events (with their recurrence fingerprints), a 2,000-event
// Graph snapshot in 20 series into events, and Graph's HTML bodies into text.
// Against the loopback fakes of both APIs (each on a thread of its own, as a
// server is another process): a first Google pull of 2,500 items mapped and
// applied to the event store, an unchanged pull's requests, Outlook snapshots of
// 1,000 and 2,000 events in 20 series with their requests, and the longest turn
// of the event loop while each pull runs.
#include "bench_wait.h"
#include "turn_watch.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "accounts/google/calendar_google_pull.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_event_mapper.h"
#include "accounts/google/google_sign_in.h"
#include "accounts/outlook/calendar_outlook_pull.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/outlook/outlook_event_mapping.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/google_calendar_peer.h"
#include "support/graph_peer.h"
#include "wiring/external_calendars_install.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace google_outlook_bench {

// A fake API on a thread of its own; `call` runs a block there and waits for it.
template <class Peer>
class PeerThread final {
 public:
  PeerThread() {
    _thread.start();
    call([](Peer*& peer) { peer = new Peer; });
  }
  ~PeerThread() {
    call([](Peer*& peer) { delete peer; });
    _thread.quit();
    _thread.wait();
  }
  template <class F>
  void call(F&& block) {
    QObject context;
    context.moveToThread(&_thread);
    QMetaObject::invokeMethod(&context, [&] { block(_peer); }, Qt::BlockingQueuedConnection);
  }
  template <class F>
  auto with(F&& block) {
    std::optional<decltype(block(*_peer))> out;
    call([&](Peer*& peer) { out = block(*peer); });
    return std::move(*out);
  }

 private:
  QThread _thread;
  Peer* _peer = nullptr;
};

std::unique_ptr<Engine> pullEngine(const QString& dir, std::shared_ptr<Clock> clock) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the fakes' test CA
  auto engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir,
                                                         .preferences = std::make_shared<MemoryPreferencesStore>(),
                                                         .clock = std::move(clock)});
  engine->get<SettingsManager>().loadFromPrefs();
  auto& accounts = engine->get<CalendarAccountManager>();
  installCalendarAccountPorts(*engine);
  benchWaitFor([&](auto finished) { accounts.init([finished](const QString&) { finished(); }); });
  benchWaitFor([&](auto finished) {
    engine->get<EventManager>().loadFromDatabase(false, [finished](const QString&) { finished(); });
  });
  installExternalCalendars(*engine);
  return engine;
}

void addAccount(Engine& engine, const CalendarAccount& account) {
  benchWaitFor([&](auto finished) {
    engine.get<CalendarAccountManager>().addAccount(account, [finished](const QString&) { finished(); });
  });
}

QList<Json> googleResources(int n) {
  QList<Json> out;
  for (int i = 0; i < n; ++i) {
    const QString day = QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    Json r{{"id", QStringLiteral("ev%1").arg(i).toStdString()},
           {"etag", QStringLiteral("\"%1\"").arg(i).toStdString()},
           {"summary", QStringLiteral("日程 %1").arg(i).toStdString()},
           {"start", {{"dateTime", day.toStdString() + "T09:00:00+08:00"}, {"timeZone", "Asia/Shanghai"}}},
           {"end", {{"dateTime", day.toStdString() + "T10:00:00+08:00"}, {"timeZone", "Asia/Shanghai"}}},
           {"reminders", {{"useDefault", false}, {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", 10}}})}}}};
    if (i % 10 == 0) r["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20250310T010000Z"});
    out << r;
  }
  return out;
}

void BM_GoogleMap2500(benchmark::State& state) {
  const QList<Json> resources = googleResources(2500);
  const QString category = QStringLiteral("g1|google:primary");
  for (auto _ : state) {
    int mapped = 0;
    for (const Json& r : resources)
      if (std::optional<CalendarEvent> e = GoogleEventMapper::fromApi(r, category)) {
        e->setGoogleSyncedRecurrenceFingerprint(GoogleEventMapper::recurrenceFingerprint(*e));
        ++mapped;
      }
    benchmark::DoNotOptimize(mapped);
  }
}
BENCHMARK(BM_GoogleMap2500)->Unit(benchmark::kMillisecond);

// A signed-in Google account whose primary calendar holds `count` events.
struct GoogleBenchWorld {
  QString account = QStringLiteral("g1");
  QString calendarId = QStringLiteral("ada@example.com");
  QString categoryId = QStringLiteral("g1|google:ada%40example.com");
  QTemporaryDir dir;
  PeerThread<GoogleCalendarPeer> google;
  std::unique_ptr<Engine> engine;

  explicit GoogleBenchWorld(int count) {
    QString origin, clientId;
    google.call([&](GoogleCalendarPeer*& g) {
      origin = g->baseUrl();
      clientId = g->clientId;
      g->addCalendar({.id = calendarId, .summary = QStringLiteral("Ada"), .primary = true,
                      .defaultReminders = {Json{{"method", "popup"}, {"minutes", 10}}}});
      for (const Json& r : googleResources(count)) g->putEvent(calendarId, r);
    });
    qputenv("ORUVELIA_GOOGLE_API_BASE_URL", origin.toUtf8());
    qputenv("ORUVELIA_GOOGLE_OAUTH_BASE_URL", origin.toUtf8());
    qputenv("ORUVELIA_GOOGLE_CLIENT_ID", clientId.toUtf8());
    engine = pullEngine(dir.path(), nullptr);
    engine->get<GoogleSignIn>().openBrowser = [this](const QUrl& consent) {
      browse(consent);
      return true;
    };
    CalendarAccount a;
    a.id = account;
    a.type = CalendarAccountType::google;
    a.displayName = calendarId;
    a.email = calendarId;
    a.username = calendarId;
    a.calendars = {CalendarCategory(categoryId, account, QStringLiteral("Ada"))};
    addAccount(*engine, a);
    (void)benchAwait(engine->get<GoogleCalendarAuth>().connect());
  }
  // Follows the consent page's 302 to the app's loopback listener, as a browser would.
  void browse(const QUrl& consent) {
    net::HttpRequest page;
    page.url = consent;
    auto& http = engine->get<net::HttpClient>();
    http.send(page, nullptr, [&http](net::HttpResponse answer) {
      net::HttpRequest redirect;
      redirect.url = QUrl(QString::fromUtf8(answer.header("Location")));
      http.send(redirect, nullptr, [](net::HttpResponse) {});
    });
  }
  bool pull() {
    auto& accounts = engine->get<CalendarAccountManager>();
    return benchAwait(CalendarGooglePull::handleGoogleListEvent(*engine, engine->get<EventManager>(),
                                                             *accounts.getCategory(categoryId, account),
                                                             *accounts.getAccount(account), false, false, {}));
  }
  int requests() {
    return google.with([](GoogleCalendarPeer& g) { return int(g.apiRequests().size()); });
  }
  int stored() { return int(engine->get<EventManager>().getEventsByCategoryId(categoryId).size()); }
};

// A first pull into a fresh store: listed, mapped and applied (the pull answers
// once every row is written); its requests, events and longest turn.
template <class World>
void measureFirstPull(benchmark::State& state, const std::function<std::unique_ptr<World>()>& make) {
  double worst = 0;
  int requests = 0, stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<World> world = make();
    const int before = world->requests();
    state.ResumeTiming();
    TurnWatch watch;
    const bool pulled = world->pull();
    worst = std::max(worst, watch.worstMs());
    state.PauseTiming();
    if (!pulled) state.SkipWithError("the pull failed");
    requests = world->requests() - before;
    stored = world->stored();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["events"] = stored;
  state.counters["requests"] = requests;
  state.counters["worst_turn_ms"] = worst;
}

void BM_GooglePullApplied2500(benchmark::State& state) {
  measureFirstPull<GoogleBenchWorld>(state, [] { return std::make_unique<GoogleBenchWorld>(2500); });
}
BENCHMARK(BM_GooglePullApplied2500)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pull that finds nothing changed since the last: its requests and time.
void BM_GoogleUnchangedPull(benchmark::State& state) {
  GoogleBenchWorld world(2500);
  if (!world.pull()) return state.SkipWithError("the first pull failed");
  const int before = world.requests();
  int pulls = 0;
  for (auto _ : state) {
    if (!world.pull()) state.SkipWithError("the pull failed");
    ++pulls;
  }
  state.counters["requests_per_pull"] = double(world.requests() - before) / std::max(pulls, 1);
}
BENCHMARK(BM_GoogleUnchangedPull)->Unit(benchmark::kMillisecond)->Iterations(10);

QList<Json> graphSnapshot(int n, int series) {
  QList<Json> out;
  for (int s = 0; s < series; ++s)
    out << Json{{"id", QStringLiteral("M%1").arg(s).toStdString()}, {"changeKey", "ck"}, {"type", "seriesMaster"},
                {"subject", "例会"},
                {"start", {{"dateTime", "2025-03-03T01:00:00.0000000"}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", "2025-03-03T02:00:00.0000000"}, {"timeZone", "UTC"}}},
                {"originalStartTimeZone", "China Standard Time"},
                {"recurrence", {{"pattern", {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", Json::array({"monday"})}}},
                                {"range", {{"type", "noEnd"}, {"startDate", "2025-03-03"}}}}},
                {"cancelledOccurrences", Json::array({QStringLiteral("OID.M%1.2025-03-10").arg(s).toStdString()})}};
  for (int i = series; i < n; ++i)
    out << Json{{"id", QStringLiteral("E%1").arg(i).toStdString()}, {"changeKey", "ck"}, {"type", "singleInstance"},
                {"subject", QStringLiteral("会议 %1").arg(i).toStdString()},
                {"start", {{"dateTime", "2025-04-01T01:30:00.0000000"}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", "2025-04-01T02:30:00.0000000"}, {"timeZone", "UTC"}}},
                {"originalStartTimeZone", "China Standard Time"},
                {"originalEndTimeZone", "China Standard Time"},
                {"isReminderOn", true},
                {"reminderMinutesBeforeStart", 15}};
  return out;
}

void BM_GraphMap2000(benchmark::State& state) {
  const QList<Json> objects = graphSnapshot(2000, 20);
  CalendarCategory category(QStringLiteral("o1|AQMk"), QStringLiteral("o1"), QStringLiteral("日历"));
  for (auto _ : state) {
    int mapped = 0;
    for (const Json& o : objects) {
      const bool master = o["type"] == "seriesMaster";
      const std::optional<CalendarEvent> e = master ? OutlookEventMapping::mapMaster(o, nullptr, category, {})
                                                    : OutlookEventMapping::mapStandalone(o, std::nullopt, nullptr, category);
      mapped += e ? 1 : 0;
    }
    benchmark::DoNotOptimize(mapped);
  }
}
BENCHMARK(BM_GraphMap2000)->Unit(benchmark::kMillisecond);

// An Outlook account whose calendar holds `count` events, `series` of them
// weekly series, read in delta pages of 100.
struct OutlookBenchWorld {
  QString account = QStringLiteral("o1");
  QString calendarId = QStringLiteral("AQMkCal=");
  QString categoryId = QStringLiteral("o1|AQMkCal=");
  QTemporaryDir dir;
  PeerThread<GraphPeer> graph;
  std::unique_ptr<Engine> engine;

  OutlookBenchWorld(int count, int series) {
    QString origin, clientId, mailbox;
    std::pair<QString, QString> tokens;
    graph.call([&](GraphPeer*& g) {
      origin = g->baseUrl();
      clientId = g->clientId;
      mailbox = g->mailbox;
      g->deltaPageSize = 100;
      g->addCalendar({.id = calendarId, .name = QStringLiteral("日历")});
      for (const Json& e : graphSnapshot(count, series)) g->putEvent(calendarId, e);
      tokens = g->issueTokens();
    });
    qputenv("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", origin.toUtf8());
    qputenv("ORUVELIA_GRAPH_API_BASE_URL", origin.toUtf8());
    qputenv("ORUVELIA_OUTLOOK_CLIENT_ID", clientId.toUtf8());
    // The snapshot's window is the months around now: the events' spring.
    engine = pullEngine(dir.path(), std::make_shared<ManualClock>(DateTime::utc(2025, 3, 15, 9).microsecondsSinceEpoch()));
    CalendarAccount a;
    a.id = account;
    a.type = CalendarAccountType::outlook;
    a.displayName = mailbox;
    a.email = mailbox;
    a.accessToken = tokens.first;
    a.refreshToken = tokens.second;
    a.calendars = {CalendarCategory(categoryId, account, QStringLiteral("日历"))};
    addAccount(*engine, a);
  }
  bool pull() {
    auto& accounts = engine->get<CalendarAccountManager>();
    return benchAwait(CalendarOutlookPull::handleOutlookListEvent(*engine, engine->get<EventManager>(),
                                                               *accounts.getCategory(categoryId, account),
                                                               accounts.getAccount(account), {}));
  }
  int requests() {
    return graph.with([](GraphPeer& g) { return int(g.graphRequests().size()); });
  }
  int stored() { return int(engine->get<EventManager>().getEventsByCategoryId(categoryId).size()); }
};

// A first snapshot in 20 series, read, mapped and applied.
void BM_OutlookSnapshot(benchmark::State& state) {
  const int count = int(state.range(0));
  measureFirstPull<OutlookBenchWorld>(state, [count] { return std::make_unique<OutlookBenchWorld>(count, 20); });
}
BENCHMARK(BM_OutlookSnapshot)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GraphBodyText(benchmark::State& state) {
  QString html;
  for (int i = 0; i < 40; ++i) html += QStringLiteral("<p>第 %1 段&nbsp;内容 <b>加粗</b></p><br/>").arg(i);
  const Json body{{"contentType", "html"}, {"content", html.toStdString()}};
  for (auto _ : state) benchmark::DoNotOptimize(OutlookClient::_normalizeBodyContent(body));
}
BENCHMARK(BM_GraphBodyText)->Unit(benchmark::kMicrosecond);

}  // namespace google_outlook_bench
