// The statistics' costs: a limiter reservation, queuing one event into a full
// queue (the GUI part and the save on the worker), flushing 1,000 events to the
// services emulator, applying a configuration of 50 promotions, the banner pick.
#include "analytics/durable_event_queue.h"
#include "bench_wait.h"
#include "analytics/usage_event_limiter.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "remote_config/remote_config_manager.h"
#include "support/maker_services/telemetry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

Json benchEvent(int n) {
  return Json{{"event", "create_event"},
              {"params", Json{{"n", std::to_string(n)}, {"occurred_at", "2026-04-01T08:00:00.000Z"},
                              {"telemetry_source", "desktop_linux"}, {"__ctx_user_id", "0"}}}};
}

struct BenchQueue {
  explicit BenchQueue(DurableEventQueue::Sender sender = {}) {
    store = std::make_shared<FileEventQueueStore>(dir.path(), nullptr);
    if (!sender) sender = [](const QByteArray&, std::function<void(bool)> done) { done(true); };
    queue = std::make_unique<DurableEventQueue>(
        [](std::function<void(std::optional<Json>)> done) {
          // The service's envelope, in its order; the queue adds the batch id and the events.
          Json envelope = Json::object();
          for (const QString& key : TelemetryServiceEmulator::envelopeKeys())
            if (key != QLatin1String("batch_id") && key != QLatin1String("events")) envelope[key.toStdString()] = "bench";
          done(envelope);
        },
        nullptr, [] { return QStringLiteral("f-bench"); }, std::move(sender), store, clock);
  }
  void fill(int n) {
    for (int i = 0; i < n; ++i) {
      bool done = false;
      queue->enqueue(benchEvent(i), {}, [&](DurableEventQueue::EnqueueResult) { done = true; });
      benchWait([&] { return done; });
    }
  }
  QTemporaryDir dir;
  ManualClock clock{DateTime::utc(2026, 4, 1).microsecondsSinceEpoch()};
  std::shared_ptr<FileEventQueueStore> store;
  std::unique_ptr<DurableEventQueue> queue;
};

void BM_LimiterReserve(benchmark::State& state) {
  UsageEventLimiter limiter;
  const DateTime now = DateTime::local(2026, 4, 1, 9);
  const UsageParams params{{QStringLiteral("feature"), QStringLiteral("todo")},
                                      {QStringLiteral("trigger"), QStringLiteral("user")},
                                      {QStringLiteral("action"), QStringLiteral("open")}};
  for (auto _ : state) benchmark::DoNotOptimize(limiter.reserve(QStringLiteral("feature_view"), params, now));
}
BENCHMARK(BM_LimiterReserve)->Unit(benchmark::kMicrosecond);

// With 999 queued: the GUI time of one enqueue (the call and the chain's turns)
// and the whole round trip with the save on the worker.
void BM_EnqueueWith999Queued(benchmark::State& state) {
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchQueue q;
    q.fill(999);
    state.ResumeTiming();
    bool done = false;
    q.queue->enqueue(benchEvent(1000), {}, [&](DurableEventQueue::EnqueueResult) { done = true; });
    benchWait([&] { return done; }, &longest);
  }
  state.counters["longest_gui_turn_ms"] = double(longest);
}
BENCHMARK(BM_EnqueueWith999Queued)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 events in 20 batches to the emulator over TLS.
void BM_Flush1000ToEmulator(benchmark::State& state) {
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the emulator's test CA
    TelemetryServiceEmulator service;
    net::HttpClient http;
    BenchQueue q([&](const QByteArray& body, std::function<void(bool)> done) {
      net::HttpRequest r;
      r.method = "POST";
      r.url = QUrl(service.baseUrl() + QStringLiteral("/1.0/report/event"));
      r.setHeader("X-Report-Token", service.token);
      r.setHeader("Content-Type", "application/json");
      r.body = body;
      http.send(std::move(r), nullptr, [done](const net::HttpResponse& a) { done(isSuccessfulStatResponse(a.status, a.body)); });
    });
    service.token = TelemetryServiceEmulator::defaultToken;
    q.fill(1000);
    state.ResumeTiming();
    bool done = false;
    q.queue->flush([&] { done = true; });
    benchWait([&] { return done; }, &longest);
    if (q.queue->size() != 0) state.SkipWithError("not everything was acknowledged");
  }
  state.counters["longest_gui_turn_ms"] = double(longest);
}
BENCHMARK(BM_Flush1000ToEmulator)->Unit(benchmark::kMillisecond)->Iterations(3);

Json benchPromotions(int n, int variant) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i)
    list.push_back(Json{{"id", "p" + std::to_string(i)}, {"slot_id", i % 2 ? "startup_popup" : "almanac_banner"},
                        {"enabled", true}, {"title", "T" + std::to_string(variant)}, {"jump_url", "https://a.test"},
                        {"cooldown_minutes", "30"}, {"test_user_id_list", "1,2,3"}});
  return Json{{"ai_enabled", true}, {"ad_list", list}};
}

void BM_ApplyFiftyPromotions(benchmark::State& state) {
  Engine engine(Engine::Options{});
  auto& config = engine.get<RemoteConfigManager>();
  const Json a = benchPromotions(50, 1);
  const Json b = benchPromotions(50, 2);
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(config.setConfig((flip = !flip) ? a : b));
}
BENCHMARK(BM_ApplyFiftyPromotions)->Unit(benchmark::kMicrosecond);

void BM_BannerPick(benchmark::State& state) {
  std::vector<RemoteBannerAdConfig> ads;
  for (const char* id : {"a", "b", "c"})
    ads.push_back(RemoteBannerAdConfig::fromJson(
        Json{{"id", id}, {"slot_id", "almanac_banner"}, {"enabled", true}, {"title", "T"}, {"jump_url", "https://a.test"}}));
  const DateTime now = DateTime::local(2026, 4, 1, 9);
  for (auto _ : state) benchmark::DoNotOptimize(pickStableRemoteBannerAd(ads, std::nullopt, QStringLiteral("seed_linux"), now));
}
BENCHMARK(BM_BannerPick)->Unit(benchmark::kMicrosecond);

}  // namespace
