// CalDAV figures against a loopback Radicale over TLS: an account's validation,
// a refresh that finds nothing changed, a first pull of 5,000 resources beside
// the same requests sent raw (and the longest turn of the event loop while it
// runs), and one write. Then an account of 2,000 events side by side with
// vdirsyncer on the same server in the same run: its first sync against our
// first pull, its sync that finds nothing changed against our refresh (with
// the requests that refresh sends and the bytes it writes to events.db).

#include "bench_wait.h"
#include "turn_watch.h"
#include "accounts/caldav/caldav_client.h"
#include "accounts/caldav/caldav_event_pull.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "engine/memory_preferences_store.h"
#include "support/caldav_peer.h"
#include "wiring/external_calendars_install.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace caldav_bench {

struct BenchPeer {
  QTemporaryDir dir;
  std::optional<CalDavPeer> peer;
  std::unique_ptr<Engine> engine;
  BenchPeer() {
    qputenv("ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile().toUtf8());
    peer.emplace(CalDavPeer::Kind::radicale);
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>()});
  }
  QString root() const { return peer->root().toString().chopped(1); }
  net::HttpResponse raw(const QByteArray& method, const QString& path, const QByteArray& body,
                        QList<net::HttpHeader> headers = {}) {
    net::HttpRequest request;
    request.method = method;
    request.url = QUrl(root() + path);
    request.headers = headers;
    request.body = body;
    request.maxBodyBytes = qint64(64) << 20;
    request.deadlineMs = 120000;
    request.setHeader("Authorization", net::basicAuthorization(peer->user(), peer->password()));
    std::optional<net::HttpResponse> answer;
    benchWaitFor([&](auto finished) {
      engine->get<net::HttpClient>().send(request, nullptr, [&answer, finished](net::HttpResponse r) {
        answer = std::move(r);
        finished();
      });
    });
    return *answer;
  }
  CalendarAccount account() const {
    CalendarAccount a;
    a.id = "bench";
    a.type = CalendarAccountType::caldav;
    a.username = peer->user();
    a.password = peer->password();
    a.url = root();
    a.serverUrl = root();
    return a;
  }
  // The calendar's listing, then its data in multigets of 100: what a first
  // pull asks, sent raw (it also leaves the server's caches of it warm).
  void readAll(const QString& path) {
    const net::HttpResponse listing = raw(
        "REPORT", path,
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-query xmlns=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><prop><getetag /></prop><c:filter><c:comp-filter "
        "name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\" /></c:comp-filter></c:filter></c:calendar-query>",
        {{"Depth", "1"}, {"Content-Type", "text/xml; charset=utf-8"}});
    QStringList hrefs;
    static const QRegularExpression href(QStringLiteral("<[a-zA-Z0-9]*:?href>([^<]+\\.ics)</"));
    for (auto it = href.globalMatch(QString::fromUtf8(listing.body)); it.hasNext();) hrefs << it.next().captured(1);
    for (qsizetype at = 0; at < hrefs.size(); at += 100) {
      QByteArray body =
          "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-multiget xmlns:d=\"DAV:\" "
          "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag /><c:calendar-data /></d:prop>";
      for (const QString& h : hrefs.mid(at, 100)) body += "<d:href>" + h.toUtf8() + "</d:href>";
      raw("REPORT", path, body + "</c:calendar-multiget>", {{"Content-Type", "text/xml; charset=utf-8"}});
    }
  }
  // The server's one-time work on a new collection (Radicale parses every item
  // once and keeps a state per sync token) done before either client is timed.
  void warm(const QString& path) {
    raw("PROPFIND", path,
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:sync-token/></d:prop></d:propfind>",
        {{"Depth", "0"}, {"Content-Type", "text/xml; charset=utf-8"}});
    readAll(path);
  }
  // A calendar of `count` events, put whole.
  void seed(const QString& path, int count) {
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    for (int i = 0; i < count; ++i)
      ics += QStringLiteral("BEGIN:VEVENT\r\nUID:b-%1\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:事件 %1\r\n"
                            "DTSTART:2026%2%3T090000Z\r\nDTEND:2026%2%3T100000Z\r\nEND:VEVENT\r\n")
                 .arg(i)
                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                 .toUtf8();
    raw("PUT", path, ics + "END:VCALENDAR\r\n", {{"Content-Type", "text/calendar; charset=utf-8"}});
  }
};

void BM_ValidateAccount(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/cal/", 1);
  for (auto _ : state) {
    const CalDavValidationResult r = benchAwait(CalDavClient::validateConnection(*p.engine, p.account()));
    if (!r.isSuccess()) state.SkipWithError("validation failed");
  }
}
BENCHMARK(BM_ValidateAccount)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UnchangedListing(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/cal/", 1);
  // The one request of a refresh that finds every ctag unchanged.
  for (auto _ : state) {
    const CalDavDisplayNameResult r =
        benchAwait(CalDavClient::requestDisplayNameResult(*p.engine, p.root(), "/alice/", p.peer->user(), p.peer->password()));
    if (r.error) state.SkipWithError("listing failed");
  }
}
BENCHMARK(BM_UnchangedListing)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstPullOfFiveThousandResources(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/big/", 5000);
  // The same sequence sent raw: the listing, then multigets of 100.
  QElapsedTimer rawClock;
  rawClock.start();
  p.readAll("/alice/big/");
  const double rawMs = double(rawClock.elapsed());
  double worst = 0;
  int pulled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                  .preferences = std::make_shared<MemoryPreferencesStore>()});
    installCalendarAccountPorts(engine);
    benchWaitFor([&](auto finished) {
      engine.get<EventManager>().loadFromDatabase(true, [finished](const QString&) { finished(); });
    });
    CalendarAccount account = p.account();
    CalendarCategory category(CalendarAccountManager::externalCategoryId(account.id, "/alice/big/"), account.id, "大");
    state.ResumeTiming();
    TurnWatch watch;
    benchAwait(CalDavEventPull::handleCaldavListEvent(engine, engine.get<EventManager>(), category, account, true, false, {}));
    worst = std::max(worst, watch.worstMs());
    pulled = int(engine.get<EventManager>().getEventsByCategoryId(category.id).size());
  }
  state.counters["raw_sequence_ms"] = rawMs;
  state.counters["events"] = pulled;
  state.counters["worst_turn_ms"] = worst;
}
BENCHMARK(BM_FirstPullOfFiveThousandResources)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneWriteOverTls(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/cal/", 1);
  int n = 0;
  for (auto _ : state) {
    const QString uid = QStringLiteral("w-%1").arg(n++);
    const QByteArray ics = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
                            "\r\nDTSTAMP:20260301T000000Z\r\nSUMMARY:写\r\nDTSTART:20260401T010000Z\r\n"
                            "DTEND:20260401T020000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                               .toUtf8();
    const CalDavWriteResult r = benchAwait(CalDavClient::requestCreateEvent(*p.engine, QString::fromUtf8(ics), p.root(),
                                                                     "/alice/cal/" + uid + ".ics", p.peer->user(),
                                                                     p.peer->password()));
    if (!r.ok()) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_OneWriteOverTls)->Unit(benchmark::kMillisecond)->Iterations(20);

// vdirsyncer syncing the peer's calendars into a folder of its own: `discover`
// once (not timed), then each `sync` timed from start to exit.
struct Vdirsyncer {
  QTemporaryDir dir;
  QString config;
  QString problem;
  explicit Vdirsyncer(const BenchPeer& p) {
    if (QStandardPaths::findExecutable(QStringLiteral("vdirsyncer")).isEmpty()) {
      problem = QStringLiteral("vdirsyncer is not installed (scripts/setup installs it)");
      return;
    }
    config = dir.filePath(QStringLiteral("config"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
      problem = QStringLiteral("cannot write vdirsyncer's configuration");
      return;
    }
    QDir(dir.path()).mkpath(QStringLiteral("local"));
    f.write(QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n\n"
                           "[pair bench]\na = \"bench_remote\"\nb = \"bench_local\"\n"
                           "collections = [\"from a\"]\nconflict_resolution = \"a wins\"\n\n"
                           "[storage bench_remote]\ntype = \"caldav\"\nurl = \"%2/\"\n"
                           "username = \"%3\"\npassword = \"%4\"\nverify = \"%5\"\n\n"
                           "[storage bench_local]\ntype = \"filesystem\"\npath = \"%1/local/\"\nfileext = \".ics\"\n")
                .arg(dir.path(), p.root(), p.peer->user(), p.peer->password(), CalDavPeer::caFile())
                .toUtf8());
    f.close();
    // discover asks whether to make each local collection: yes to all.
    if (run({QStringLiteral("discover"), QStringLiteral("bench")}, QByteArray(64, 'y').replace("y", "y\n")) < 0)
      problem = QStringLiteral("vdirsyncer discover failed");
  }
  // The command's time in milliseconds; -1 when it failed.
  double run(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("vdirsyncer"), QStringList{QStringLiteral("-c"), config} + args);
    if (!process.waitForStarted(30000)) return -1;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      problem = QString::fromUtf8(process.readAll().right(2000));
      return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
  }
  double sync() { return run({QStringLiteral("sync")}); }
  [[nodiscard]] int items() const {
    int n = 0;
    for (const QFileInfo& collection : QDir(dir.filePath(QStringLiteral("local"))).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      n += int(QDir(collection.filePath()).entryList({QStringLiteral("*.ics")}, QDir::Files).size());
    return n;
  }
};

// An engine of our own on the peer's account, as the add-account form leaves
// it after validation: the account stored with its home set, the events loaded.
struct AppSide {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  CalendarAccount account;
  bool ok = false;
  explicit AppSide(const BenchPeer& p) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>()});
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    installExternalCalendars(*engine);  // the calendar kinds: CalDAV's listing and pull
    benchWaitFor([&](auto finished) { accounts.init([finished](const QString&) { finished(); }); });
    benchWaitFor([&](auto finished) {
      engine->get<EventManager>().loadFromDatabase(true, [finished](const QString&) { finished(); });
    });
    account = p.account();
    account.displayName = QStringLiteral("Radicale");
    const CalDavValidationResult found = benchAwait(CalDavClient::validateConnection(*engine, account));
    if (!found.isSuccess()) return;
    account.principal = found.principal;
    account.homeSet = found.homeSet;
    account.url = found.url;
    QString added = QStringLiteral("-");
    benchWaitFor([&](auto finished) {
      accounts.addAccount(account, [&added, finished](const QString& e) {
        added = e;
        finished();
      });
    });
    ok = added.isEmpty();
  }
  // One refresh of the account, as the app's timer or the user's button runs it.
  bool refresh() {
    const CalendarRefreshOutcome outcome = benchAwait(engine->get<CalendarAccountRefresh>().listCalendars(account.id));
    return !outcome.has_value();
  }
  [[nodiscard]] int events() const {
    int n = 0;
    for (const CalendarAccount& a : engine->get<CalendarAccountManager>().accounts())
      if (a.id == account.id)
        for (const CalendarCategory& c : a.calendars) n += int(engine->get<EventManager>().getEventsByCategoryId(c.id).size());
    return n;
  }
  // Lets the store's debounced change notice of earlier writes go out, so that
  // a later count sees only its own (twice the debounce without a new one).
  void settle() {
    EventManager& store = engine->get<EventManager>();
    int seen = store.changeCounter();
    QElapsedTimer quiet;
    quiet.start();
    benchWait([&] {
      if (store.changeCounter() != seen) {
        seen = store.changeCounter();
        quiet.restart();
      }
      return quiet.elapsed() > 600;
    });
  }
  // The bytes of events.db and its write-ahead log: a commit grows the log.
  [[nodiscard]] qint64 storeBytes() const {
    qint64 n = 0;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList({QStringLiteral("events.db*")}, QDir::Files)) n += f.size();
    return n;
  }
};

// Counts the requests of one engine's client from the moment it is made.
struct RequestCount {
  int n = 0;
  QMetaObject::Connection connection;
  explicit RequestCount(Engine& engine) {
    if (auto* network = engine.get<net::HttpClient>().findChild<QNetworkAccessManager*>())
      connection = QObject::connect(network, &QNetworkAccessManager::finished, [this] { ++n; });
  }
  ~RequestCount() { QObject::disconnect(connection); }
};

constexpr int kSideBySideEvents = 2000;

void BM_FirstPullOfTwoThousandBesideVdirsyncer(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/two/", kSideBySideEvents);
  p.warm("/alice/two/");
  double ours = 0, theirs = 0;
  int pulled = 0, synced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Vdirsyncer v(p);
    if (!v.problem.isEmpty()) return state.SkipWithError(v.problem.toStdString().c_str());
    const double first = v.sync();
    if (first < 0) return state.SkipWithError(("vdirsyncer sync: " + v.problem.toStdString()).c_str());
    theirs += first;
    synced = v.items();
    AppSide app(p);
    if (!app.ok) return state.SkipWithError("the account was not added");
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    if (!app.refresh()) return state.SkipWithError("the first pull failed");
    ours += double(clock.nsecsElapsed()) / 1e6;
    pulled = app.events();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["vdirsyncer_ms"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;  // goal: at most 0.4
  state.counters["events"] = pulled;
  state.counters["vdirsyncer_items"] = synced;
}
BENCHMARK(BM_FirstPullOfTwoThousandBesideVdirsyncer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnchangedRefreshOfTwoThousandBesideVdirsyncer(benchmark::State& state) {
  BenchPeer p;
  if (!p.peer->ok()) return state.SkipWithError(p.peer->problem().toStdString().c_str());
  p.seed("/alice/two/", kSideBySideEvents);
  p.warm("/alice/two/");
  Vdirsyncer v(p);
  if (!v.problem.isEmpty()) return state.SkipWithError(v.problem.toStdString().c_str());
  if (v.sync() < 0) return state.SkipWithError(("vdirsyncer sync: " + v.problem.toStdString()).c_str());
  AppSide app(p);
  if (!app.ok || !app.refresh() || app.events() != kSideBySideEvents) return state.SkipWithError("the first pull failed");
  app.settle();
  double ours = 0, theirs = 0;
  int requests = 0;
  qint64 written = 0;
  int changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double unchanged = v.sync();
    if (unchanged < 0) return state.SkipWithError(("vdirsyncer sync: " + v.problem.toStdString()).c_str());
    theirs += unchanged;
    const qint64 before = app.storeBytes();
    const int counter = app.engine->get<EventManager>().changeCounter();
    RequestCount count(*app.engine);
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    if (!app.refresh()) return state.SkipWithError("the refresh failed");
    ours += double(clock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    app.settle();
    requests = std::max(requests, count.n);
    written = std::max(written, app.storeBytes() - before);
    changes = std::max(changes, app.engine->get<EventManager>().changeCounter() - counter);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["vdirsyncer_ms"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;  // goal: at most 0.05
  state.counters["requests"] = requests;                       // goal: 1
  state.counters["store_bytes_written"] = double(written);     // goal: 0
  state.counters["store_changes"] = changes;                   // goal: 0
}
BENCHMARK(BM_UnchangedRefreshOfTwoThousandBesideVdirsyncer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace caldav_bench
