// The figures of moving events between accounts: the content and canonical
// text of a series with 100 exceptions, 10,000 repeat rules made canonical, a
// journal save of that series' entry, a 50-exception copy made on the Google
// and Graph stand-ins over loopback TLS (with the requests each occurrence
// costs), a whole move of a 50-exception series from a CalDAV calendar on
// Radicale to each stand-in, and the longest turn of the event loop
// during a resume pass over 200 waiting entries.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/calendar_provider.h"
#include "calendar/event/event_manager.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_sign_in.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_provider.h"
#include "accounts/transfer/event_transfer_store.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_series.h"
#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "wiring/calendar_providers_install.h"
#include "wiring/external_calendars_install.h"
#include "bench_wait.h"
#include "turn_watch.h"

#include "support/caldav_peer.h"
#include "support/google_calendar_peer.h"
#include "support/google_consent.h"
#include "support/graph_peer.h"
#include "support/maker_services/maker_services.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace event_transfer_bench {

// A weekly series of 200 occurrences and `exceptions` changed ones, as a move holds it.
TransferSeries transferBenchSeries(int exceptions, const QString& categoryId) {
  CalendarEvent master;
  master.id = QStringLiteral("series");
  master.categoryId = categoryId;
  master.title = QStringLiteral("周会");
  master.description = QStringLiteral("每周的例会\n请带上周报");
  master.start = DateTime::local(2026, 4, 6, 9, 30);
  master.end = DateTime::local(2026, 4, 6, 10, 30);
  master.startTimezone = QStringLiteral("Asia/Shanghai");
  master.endTimezone = QStringLiteral("Asia/Shanghai");
  master.recurrence = EventRecurrence::fromIcsString("FREQ=WEEKLY;COUNT=200");
  master.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  master.setIcsUid(QStringLiteral("0b9e6f1c-1d2e-4f00-8a3b-5c6d7e8f9a0b"));
  TransferSeries series{master, {}, Json::object()};
  QList<DateTime> excluded;
  for (int i = 0; i < exceptions; ++i) {
    const DateTime day = DateTime::local(2026, 4, 6).addDays(7 * (i + 1));
    const QString key = transferDay(day);
    CalendarEvent e = master;
    e.id = QStringLiteral("series-x%1").arg(i);
    e.recurrence.reset();
    e.title = QStringLiteral("周会（第 %1 次改期）").arg(i + 1);
    e.start = DateTime::local(day.year(), day.month(), day.day(), 14, 0);
    e.end = DateTime::local(day.year(), day.month(), day.day(), 15, 0);
    e.setRecurrenceId(key);
    e.setRecurrenceIdDate(day);
    series.exceptions.append({key, e});
    excluded << day;
  }
  series.master.exDates = excluded;
  return series;
}

void BM_ContentAndCanonicalTextOfAHundredExceptionSeries(benchmark::State& state) {
  const TransferSeries series = transferBenchSeries(100, QStringLiteral("default_category_work"));
  for (auto _ : state) {
    qsizetype length = 0;
    for (const CalendarEvent& e : series.events()) length += transferCanonicalJson(transferContent(e)).size();
    benchmark::DoNotOptimize(length);
  }
  state.counters["items"] = double(series.events().size());
  state.SetLabel("a weekly series and its 100 exceptions, each item's content and canonical text; goal <= 2 ms");
}
BENCHMARK(BM_ContentAndCanonicalTextOfAHundredExceptionSeries)->Unit(benchmark::kMillisecond);

void BM_TenThousandRulesMadeCanonical(benchmark::State& state) {
  static const QStringList days{QStringLiteral("MO"), QStringLiteral("TU,TH"), QStringLiteral("MO,WE,FR"), QStringLiteral("SA,SU")};
  QStringList rules;
  for (int i = 0; i < 10000; ++i)
    rules << QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=%1;BYDAY=%2;COUNT=%3;WKST=MO").arg(1 + i % 4).arg(days[i % 4]).arg(2 + i % 50);
  CalendarEvent item;
  item.start = DateTime::local(2026, 4, 6, 9, 30);
  item.startTimezone = QStringLiteral("Asia/Shanghai");
  for (auto _ : state) {
    qsizetype length = 0;
    for (const QString& rule : std::as_const(rules)) length += canonicalTransferRule(rule, item).size();
    benchmark::DoNotOptimize(length);
  }
  state.SetLabel("10 000 weekly rules; goal <= 20 ms");
}
BENCHMARK(BM_TenThousandRulesMadeCanonical)->Unit(benchmark::kMillisecond);

struct TransferBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  // `externalCalendars`: the external calendars' clients wired as the app wires them (a CalDAV account's refresh).
  void open(bool externalCalendars = false) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>()});
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    if (externalCalendars) installExternalCalendars(*engine);
    else installCalendarProviders(*engine);  // the kinds, without the external clients' wiring
    benchWaitFor([&](auto finished) { accounts.init([finished](const QString&) { finished(); }); });
    benchWaitFor([&](auto finished) { events().loadFromDatabase(true, [finished](const QString&) { finished(); }); });
  }
  EventManager& events() { return engine->get<EventManager>(); }
  void addAccount(const CalendarAccount& a) {
    benchWaitFor([&](auto finished) { engine->get<CalendarAccountManager>().addAccount(a, [finished](const QString&) { finished(); }); });
  }
};

Json transferBenchEntry(const TransferSeries& series, const QString& phase, const QStringList& localIds) {
  Json baseline = Json::array();
  for (const CalendarEvent& e : series.events()) baseline.push_back(transferEventJson(e));
  return Json{{"version", 1},
              {"sourceId", json::toStd(series.master.id)},
              {"target", "default_category_work"},
              {"owner", "7"},
              {"sourceIdentity", "{}"},
              {"targetIdentity", "{}"},
              {"phase", json::toStd(phase)},
              {"original", transferEventJson(series.master)},
              {"editor", transferEventJson(series.master)},
              {"baseline", baseline},
              {"source", series.toJson()},
              {"copy", series.toJson()},
              {"state", Json{{"key", "0b9e6f1c-1d2e-4f00-8a3b-5c6d7e8f9a0b"}, {"localIds", json::fromStringList(localIds)}}}};
}

void BM_JournalSaveOfAHundredExceptionEntry(benchmark::State& state) {
  TransferBenchWorld w;
  w.open();
  const Json entry = transferBenchEntry(transferBenchSeries(100, QStringLiteral("o1|AQMk")), QStringLiteral("prepared"), {});
  auto& journal = w.engine->get<EventTransferStore>();
  benchWaitFor([&](auto finished) { journal.save("7", "series", entry, [finished](const QString&) { finished(); }); });
  for (auto _ : state)
    benchWaitFor([&](auto finished) { journal.save("7", "series", entry, [finished](const QString&) { finished(); }); });
  state.counters["entryKiB"] = double(json::dumpBytes(entry).size()) / 1024;
  state.SetLabel("one entry: a series and its 100 exceptions, saved to the journal; goal <= 2 ms");
}
BENCHMARK(BM_JournalSaveOfAHundredExceptionEntry)->Unit(benchmark::kMillisecond);

// The floor of that save: the same bytes (or one 4 KiB page) written over the
// start of a file in the same folder and synced, with nothing else around.
void BM_SyncedWriteFloor(benchmark::State& state, bool wholeEntry) {
  QTemporaryDir dir;
  const QByteArray bytes =
      wholeEntry ? json::dumpBytes(transferBenchEntry(transferBenchSeries(100, QStringLiteral("o1|AQMk")), QStringLiteral("prepared"), {}))
                 : QByteArray(4096, 'x');
  const QByteArray path = (dir.path() + QStringLiteral("/floor")).toLocal8Bit();
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return state.SkipWithError("cannot open the floor's file");
  const auto write = [&] { return ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size() && ::fdatasync(fd) == 0; };
  if (!write()) return state.SkipWithError("the floor's write failed");
  for (auto _ : state)
    if (!write()) return state.SkipWithError("the floor's write failed");
  ::close(fd);
  state.counters["KiB"] = double(bytes.size()) / 1024;
}
BENCHMARK_CAPTURE(BM_SyncedWriteFloor, entry, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyncedWriteFloor, page, false)->Unit(benchmark::kMillisecond);

// Runs a task to its end in the event loop.
template <class T>
T transferBenchFinish(QCoro::Task<T>&& task) {
  std::optional<T> out;
  benchWaitFor([&](auto finished) {
    auto run = [](QCoro::Task<T> t, std::optional<T>* result, std::function<void()> done) -> QCoro::Task<> {
      *result = co_await t;
      done();
    };
    (void)run(std::move(task), &out, finished);
  });
  return *out;
}

struct CloudBenchWorld : TransferBenchWorld {
  MakerServices services;
  GoogleCalendarPeer google{&services};
  GraphPeer graph{&services};
  CalendarAccount googleAccount, outlookAccount;
  explicit CloudBenchWorld(bool externalCalendars = false) {
    qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the emulator's test CA
    for (const char* origin : {"ORUVELIA_GOOGLE_API_BASE_URL", "ORUVELIA_GOOGLE_OAUTH_BASE_URL", "ORUVELIA_MICROSOFT_LOGIN_BASE_URL",
                               "ORUVELIA_GRAPH_API_BASE_URL"})
      qputenv(origin, services.origin().toUtf8());
    qputenv("ORUVELIA_GOOGLE_CLIENT_ID", google.clientId.toUtf8());
    qunsetenv("ORUVELIA_GOOGLE_CLIENT_SECRET");
    qputenv("ORUVELIA_OUTLOOK_CLIENT_ID", graph.clientId.toUtf8());
    open(externalCalendars);
    google.addCalendar({.id = QStringLiteral("ada@example.com"), .summary = QStringLiteral("Ada"), .primary = true});
    graph.addCalendar({.id = QStringLiteral("AQMk"), .name = QStringLiteral("日历")});
    googleAccount.id = QStringLiteral("g1");
    googleAccount.type = CalendarAccountType::google;
    googleAccount.email = googleAccount.username = QStringLiteral("ada@example.com");
    googleAccount.calendars = {CalendarCategory(QStringLiteral("g1|google:ada%40example.com"), QStringLiteral("g1"), QStringLiteral("Ada"))};
    const auto [access, refresh] = graph.issueTokens();
    outlookAccount.id = QStringLiteral("o1");
    outlookAccount.type = CalendarAccountType::outlook;
    outlookAccount.accessToken = access;
    outlookAccount.refreshToken = refresh;
    outlookAccount.calendars = {CalendarCategory(QStringLiteral("o1|AQMk"), QStringLiteral("o1"), QStringLiteral("日历"))};
    addAccount(googleAccount);
    addAccount(outlookAccount);
    // The consent page's redirect followed as a browser would.
    engine->get<GoogleSignIn>().openBrowser = [this](const QUrl& consent) {
      followGoogleConsent(engine->get<net::HttpClient>(), consent);
      return true;
    };
    (void)transferBenchFinish(engine->get<GoogleCalendarAuth>().connect());
  }
  // Makes the copy of a 50-exception series; the requests it cost.
  int copy(const CalendarAccount& account, int run) {
    const CalendarCategory category = account.calendars.first();
    const std::shared_ptr<EventTransferProvider> provider =
        engine->get<CalendarProviders>().find(account.type)->transferCalendar(account, category, [] { return false; });
    const TransferSeries series = transferBenchSeries(50, category.id);
    TransferSeries copy = series.detached();
    const QString key = QStringLiteral("0b9e6f1c-1d2e-4f00-8a3b-%1").arg(run, 12, 10, QLatin1Char('0'));
    copy.master.setIcsUid(key);
    for (auto& [day, e] : copy.exceptions) e.setIcsUid(key);
    Json state{{"key", json::toStd(key)}};
    const qsizetype before = services.requests().size();
    const EventTransferProvider::Save save = []() -> QCoro::Task<> { co_return; };
    (void)transferBenchFinish(provider->create(copy, state, save));
    return int(services.requests().size() - before);
  }
};

void BM_FiftyExceptionCopy(benchmark::State& state, CalendarAccountType type) {
  CloudBenchWorld w;
  const CalendarAccount& account = type == CalendarAccountType::google ? w.googleAccount : w.outlookAccount;
  int run = 0, requests = 0;
  for (auto _ : state) requests = w.copy(account, ++run);
  state.counters["requestsPerException"] = requests / 50.0;
  state.SetLabel(type == CalendarAccountType::google
                     ? "a series and its 50 exceptions copied to Google; goal <= 2 s"
                     : "a series and its 50 exceptions copied to Outlook; goal <= 2 s, <= 6 requests per exception");
}
BENCHMARK_CAPTURE(BM_FiftyExceptionCopy, google, CalendarAccountType::google)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyExceptionCopy, graph, CalendarAccountType::outlook)->Unit(benchmark::kMillisecond)->Iterations(3);

// A weekly series whose first `exceptions` later days each moved five hours
// later under a title of their own, as one calendar resource.
QByteArray transferBenchIcs(const QString& uid, int exceptions) {
  const auto at = [](int week, int hour) -> QString {  // a QString, not a builder over the temporaries
    return QDate(2026, 3, 2).addDays(7 * week).toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("T%1%2Z").arg(hour, 2, 10, QLatin1Char('0')).arg(QStringLiteral("3000"));
  };
  QString ics = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n");
  ics += QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:周会\r\nDTSTART:%2\r\nDTEND:%3\r\n"
                        "RRULE:FREQ=WEEKLY;COUNT=%4\r\nEND:VEVENT\r\n")
             .arg(uid, at(0, 1), at(0, 2))
             .arg(exceptions + 10);
  for (int i = 1; i <= exceptions; ++i)
    ics += QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260301T000000Z\r\nRECURRENCE-ID:%2\r\nSUMMARY:周会（第 %3 次改期）\r\n"
                          "DTSTART:%4\r\nDTEND:%5\r\nEND:VEVENT\r\n")
               .arg(uid, at(i, 1))
               .arg(i)
               .arg(at(i, 6), at(i, 7));
  return (ics + QStringLiteral("END:VCALENDAR\r\n")).toUtf8();
}

// The Google stand-in and the engine beside a Radicale over TLS with one calendar.
struct RadicaleBenchWorld : CloudBenchWorld {
  std::optional<CalDavPeer> peer;
  QString collection;
  std::optional<CalendarCategory> calendar;
  RadicaleBenchWorld() : CloudBenchWorld(true) {
    peer.emplace(CalDavPeer::Kind::radicale);
    if (!peer->ok()) return;
    collection = u'/' + peer->user() + QStringLiteral("/cal/");
    raw("MKCOL", collection,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:set><d:prop><d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>日历</d:displayname>"
        "</d:prop></d:set></d:mkcol>",
        {{"Content-Type", "application/xml; charset=utf-8"}});
    CalendarAccount dav;
    dav.id = QStringLiteral("dav");
    dav.type = CalendarAccountType::caldav;
    dav.username = peer->user();
    dav.password = peer->password();
    dav.url = dav.serverUrl = peer->root().toString().chopped(1);
    addAccount(dav);
    refresh();
    for (const CalendarCategory& c : engine->get<CalendarAccountManager>().getAccount(dav.id)->calendars.toList())
      if (c.name == QStringLiteral("日历")) calendar = c;
  }
  void raw(const QByteArray& method, const QString& path, const QByteArray& body, QList<net::HttpHeader> headers) {
    net::HttpRequest request;
    request.method = method;
    request.url = peer->url(path);
    request.headers = headers;
    request.body = body;
    request.setHeader("Authorization", net::basicAuthorization(peer->user(), peer->password()));
    benchWaitFor([&](auto finished) { engine->get<net::HttpClient>().send(request, nullptr, [finished](net::HttpResponse) { finished(); }); });
  }
  void refresh() { (void)benchAwait(engine->get<CalendarAccountRefresh>().listCalendars(QStringLiteral("dav"), true)); }
  // A new series on Radicale, pulled into the store: its master.
  EventPtr seed(int run) {
    const QString uid = QStringLiteral("bench-series-%1").arg(run);
    raw("PUT", collection + uid + QStringLiteral(".ics"), transferBenchIcs(uid, 50),
        {{"Content-Type", "text/calendar; charset=utf-8"}});
    refresh();
    for (const EventPtr& e : events().getEventsByCategoryId(calendar->id))
      if (e->recurrence && e->icsUid() == uid) return e;
    return nullptr;
  }
};

void BM_FiftyExceptionMoveFromRadicale(benchmark::State& state, CalendarAccountType type) {
  RadicaleBenchWorld w;
  if (!w.peer->ok()) return state.SkipWithError(w.peer->problem().toStdString().c_str());
  if (!w.calendar) return state.SkipWithError("the CalDAV calendar was not listed");
  auto& transfers = w.engine->get<EventTransferManager>();
  int run = 0;
  qsizetype requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const EventPtr source = w.seed(++run);
    if (!source) return state.SkipWithError("the series was not pulled");
    CalendarEvent desired = *source;
    desired.categoryId = (type == CalendarAccountType::google ? w.googleAccount : w.outlookAccount).calendars.first().id;
    const qsizetype before = w.services.requests().size();
    state.ResumeTiming();
    EventTransferService::MoveResult result;
    benchWaitFor([&](auto finished) {
      transfers.move(*source, desired, w.events(), false, [&result, finished](EventTransferService::MoveResult r) {
        result = r;
        finished();
      });
    });
    if (!result.moved) return state.SkipWithError(result.stateError.value_or(QStringLiteral("not moved")).toStdString().c_str());
    requests = w.services.requests().size() - before;
  }
  state.counters["serviceRequests"] = double(requests);
  state.counters["requestsPerException"] = double(requests) / 50;
  state.SetLabel(type == CalendarAccountType::google
                     ? "a series and its 50 exceptions moved from Radicale to Google; goal <= 2 s"
                     : "a series and its 50 exceptions moved from Radicale to Outlook; goal <= 2 s, <= 6 requests per exception");
}
BENCHMARK_CAPTURE(BM_FiftyExceptionMoveFromRadicale, toGoogle, CalendarAccountType::google)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyExceptionMoveFromRadicale, toGraph, CalendarAccountType::outlook)->Unit(benchmark::kMillisecond)->Iterations(3);

// 200 moves wait for the cloud to confirm their copies; one resume pass reads
// every entry and finds none ready: the loop is never held for long.
void BM_ResumePassOverTwoHundredWaitingEntries(benchmark::State& state) {
  TransferBenchWorld w;
  w.open();
  auto& users = w.engine->get<UserManager>();
  users.currentUser = UserInfo{.id = 7};
  users.token = QStringLiteral("session-7");
  auto& journal = w.engine->get<EventTransferStore>();
  for (int i = 0; i < 200; ++i) {
    TransferSeries series = transferBenchSeries(2, QStringLiteral("default_category_work"));
    series.master.id = QStringLiteral("source-%1").arg(i);
    const Json entry = transferBenchEntry(series, QStringLiteral("waiting_cloud"), {QStringLiteral("copy-%1").arg(i)});
    benchWaitFor([&](auto finished) { journal.save("7", series.master.id, entry, [finished](const QString&) { finished(); }); });
  }
  auto& transfers = w.engine->get<EventTransferManager>();
  // The first pass, as the app's start makes it, outside the figure.
  transfers.bind(w.events());
  benchWait([&] { return transfers.resumePasses() > 0 && transfers.waiting().size() == 200; });
  transfers.onSyncChanged();  // asks for the next pass: it starts once this one ended
  benchWait([&] { return transfers.resumePasses() > 1; });
  double worst = 0;
  for (auto _ : state) {
    TurnWatch watch;
    const int passes = transfers.resumePasses();
    transfers.onSyncChanged();
    benchWait([&] { return transfers.resumePasses() > passes; });
    transfers.onSyncChanged();
    benchWait([&] { return transfers.resumePasses() > passes + 1; });
    worst = std::max(worst, watch.worstMs());
  }
  state.counters["longestTurnMs"] = worst;
  state.SetLabel("two resume passes over 200 waiting entries; goal: no turn over 16 ms");
}
BENCHMARK(BM_ResumePassOverTwoHundredWaitingEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace event_transfer_bench
