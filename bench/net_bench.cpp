// The HTTP layer against the tests' emulator over loopback TLS: small JSON
// exchanges on one kept-alive connection, and a 20 MB JSON answer, decoded on a
// worker, with the longest stall of the GUI loop while it comes in.
#include "net/http_client.h"
#include "emulator_thread.h"
#include "support/maker_services/maker_services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

// The benchmark's own loop runs the exchanges: a benchmark is not App code.
void spinUntilAnswered(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_SmallJsonExchanges(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  EmulatorThread emulator([](MakerServices& services) {
    services.route("POST", QStringLiteral("/1.0/ping"), [](const EmuRequest& request, EmuReply& reply) {
      reply.sendJson(200, Json{{"errcode", 0}, {"data", request.json().value_or(Json())}});
    });
  });
  net::HttpClient client;
  const int count = int(state.range(0));
  for (auto _ : state) {
    int answered = 0;
    int failed = 0;
    bool done = false;
    // One after the other, as a sync run sends them: each on the kept-alive connection.
    std::function<void(int)> next = [&](int i) {
      if (i == count) {
        done = true;
        return;
      }
      net::HttpRequest r;
      r.method = "POST";
      r.url = QUrl(emulator.origin() + QStringLiteral("/1.0/ping"));
      r.setHeader("Content-Type", "application/json");
      r.body = json::dumpBytes(Json{{"i", i}, {"title", "周会"}});
      r.expectJson = true;
      client.send(std::move(r), &client, [&, i](net::HttpResponse answer) {
        ++answered;
        failed += !answer.ok();
        next(i + 1);
      });
    };
    next(0);
    spinUntilAnswered(done);
    if (failed) state.SkipWithError("an exchange failed");
  }
  state.counters["connections"] = emulator.connectionCount();
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SmallJsonExchanges)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeJsonAnswer(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  Json rows = Json::array();
  while (rows.size() < 110000)
    rows.push_back(Json{{"id", rows.size()}, {"title", "部门例会 weekly review"}, {"start", 1767225600000}, {"allDay", false},
                        {"tags", Json::array({"工作", "会议"})}, {"note", std::string(80, 'n')}});
  const QByteArray body = json::dumpBytes(Json{{"errcode", 0}, {"data", rows}});
  EmulatorThread emulator([body](MakerServices& services) {
    services.route("GET", QStringLiteral("/1.0/big"), [body](const EmuRequest&, EmuReply& reply) { reply.send(200, body); });
  });
  net::HttpClient client;
  qint64 longestStallMs = 0;
  for (auto _ : state) {
    bool done = false;
    bool ok = false;
    net::HttpRequest r;
    r.url = QUrl(emulator.origin() + QStringLiteral("/1.0/big"));
    r.maxBodyBytes = 64 << 20;
    r.expectJson = true;
    // The answer is kept past the measurement: dropping a decoded tree of a
    // million values is the caller's work, done off the loop or in stretches.
    std::optional<net::HttpResponse> kept;
    client.send(std::move(r), &client, [&](net::HttpResponse answer) {
      ok = answer.ok() && answer.json && answer.json->at("data").size() == 110000;
      kept = std::move(answer);
      done = true;
    });
    // A 1 ms ticker measures how long the loop goes without running it.
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestStallMs = std::max(longestStallMs, sinceTick.restart());
    });
    ticker.start(1);
    spinUntilAnswered(done);
    ticker.stop();
    if (!ok) state.SkipWithError("the large answer failed");
  }
  state.counters["body_MB"] = double(body.size()) / (1 << 20);
  state.counters["longest_loop_stall_ms"] = double(longestStallMs);
}
BENCHMARK(BM_LargeJsonAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
