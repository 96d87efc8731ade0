// CalDAV figures against a loopback Radicale over TLS: an account's validation,
// a refresh that finds nothing changed, a first pull of 5,000 resources beside
// the same requests sent raw (and the longest turn of the event loop while it
// runs), and one write.

#include "bench_wait.h"
#include "turn_watch.h"
#include "accounts/caldav/caldav_client.h"
#include "accounts/caldav/caldav_event_pull.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "platform/memory_preferences_store.h"
#include "support/caldav_peer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRegularExpression>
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
  const net::HttpResponse listing = p.raw(
      "REPORT", "/alice/big/",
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
    p.raw("REPORT", "/alice/big/", body + "</c:calendar-multiget>", {{"Content-Type", "text/xml; charset=utf-8"}});
  }
  const double rawMs = double(rawClock.elapsed());
  double worst = 0;
  int pulled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(),
                                  .preferences = std::make_shared<MemoryPreferencesStore>()});
    engine.get<EventStorePorts>().calendars =
        std::make_shared<AccountCalendarDirectory>(engine.get<CalendarAccountManager>());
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

}  // namespace caldav_bench
