// The cloud sync transport's costs: saving and loading a queue of 5,000
// entries, staging 10,000 pulled rows, 1,000 pushes to the sync service on
// loopback TLS beside 1,000 plain exchanges of the same size (the ratio of the
// two is the client's own cost), a 20 MB pull with the longest stall of the
// GUI loop, reading realtime frames, cutting reminder rows into requests,
// comparing 2,000 client ids' reminder sets, and the requests a cold start of
// 2,000 reminder rows makes (goal ≤ 10).
#include "bench_wait.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "emulator_thread.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "support/maker_services/sync.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_batches.h"
#include "sync/transport/reminder_reconciliation_store.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "sync/transport/server_sync_client.h"
#include "sync/transport/sse_sync_client.h"
#include "user/user_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

Json benchQueueRow(int i) {
  return Json{{"entityId", "note-" + std::to_string(i)}, {"operationType", "update"}, {"entityType", "note"},
              {"createdAt", "2026-04-01T08:00:00.000"}, {"retryCount", 0}, {"nextRetryTime", nullptr},
              {"errorMessage", nullptr}, {"errorCode", nullptr}, {"remoteId", std::to_string(1000 + i)},
              {"categoryId", nullptr}, {"payload", "{\"title\":\"周会纪要\",\"content\":\"<p>议题一、议题二</p>\"}"}};
}

QList<Json> benchQueue(int n) {
  QList<Json> rows;
  for (int i = 0; i < n; ++i) rows << benchQueueRow(i);
  return rows;
}

void BM_QueueReplaceAll5000(benchmark::State& state) {
  QTemporaryDir dir;
  SyncQueueDatabase store(dir.filePath(QStringLiteral("sync_queue.db")));
  const QList<Json> rows = benchQueue(5000);
  for (auto _ : state) benchWaitFor([&](auto finished) { store.replaceAll(rows, [finished](const QString&) { finished(); }); });
}
BENCHMARK(BM_QueueReplaceAll5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueLoadEntries5000(benchmark::State& state) {
  QTemporaryDir dir;
  SyncQueueDatabase store(dir.filePath(QStringLiteral("sync_queue.db")));
  benchWaitFor([&](auto finished) { store.replaceAll(benchQueue(5000), [finished](const QString&) { finished(); }); });
  qsizetype loaded = 0;
  for (auto _ : state)
    benchWaitFor([&](auto finished) {
      store.loadEntries([&, finished](QList<Json> rows, QString) {
        loaded = rows.size();
        finished();
      });
    });
  if (loaded != 5000) state.SkipWithError("rows missing");
}
BENCHMARK(BM_QueueLoadEntries5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StagePull10000(benchmark::State& state) {
  QTemporaryDir dir;
  SyncQueueDatabase store(dir.filePath(QStringLiteral("sync_queue.db")));
  QList<Json> rows;
  for (int i = 1; i <= 10000; ++i)
    rows << Json{{"id", i}, {"update_time", 5000 + i}, {"is_delete", 0}, {"data", "{\"title\":\"早会\",\"n\":" + std::to_string(i) + "}"}};
  int account = 0;
  for (auto _ : state) {
    const QString id = QString::number(++account);  // a fresh account: all 10,000 are new
    benchWaitFor([&](auto finished) {
      store.stagePullRows(id, 7, rows, [finished](QList<Json>, QString) { finished(); });
    });
  }
}
BENCHMARK(BM_StagePull10000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BenchSyncWorld {
  QTemporaryDir dir;
  SyncServiceEmulator server;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  BenchSyncWorld() {
    engine.get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
    server.needPullGuard = false;
    // The note-group keys of a note push's reply list every note of the
    // account: the reply would grow with each push, which measures the
    // emulator, not the client.
    server.noteGroupProtocol = false;
    UserInfo info;
    info.id = 7;
    engine.get<UserManager>().currentUser = info;
    engine.get<UserManager>().token = QStringLiteral("token-7");
  }
};

Json benchPushRow(int i) {
  return Json{{"id", 0}, {"client_id", "n-" + std::to_string(i)}, {"is_delete", 0},
              {"data", "{\"title\":\"周会\",\"i\":" + std::to_string(i) + "}"}, {"user_data", "n-" + std::to_string(i)}};
}

// 1,000 pushes of one note each, one after the other, as the queue sends them.
void BM_Push1000OnLoopback(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  BenchSyncWorld w;
  int failed = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      std::optional<ServerPushResult> result;
      w.engine.get<ServerSyncClient>().pushBatch(ServerDataType::note, {benchPushRow(i)}, {}).then(
          [&](const ServerPushResult& r) { result = r; });
      benchWait([&] { return result.has_value(); });
      failed += !result->success;
    }
  }
  if (failed) state.SkipWithError("a push failed");
}
BENCHMARK(BM_Push1000OnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same 1,000 bodies as plain exchanges to the same emulator: the baseline
// of the push figure, in the same run.
void BM_PlainExchanges1000OnLoopback(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  BenchSyncWorld w;
  w.server.services().route("POST", QStringLiteral("/1.0/ping"), [](const EmuRequest&, EmuReply& reply) {
    reply.sendJson(200, Json{{"errcode", 0}, {"synced_id_list", Json::array({1})}});
  });
  auto& http = w.engine.get<net::HttpClient>();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      net::HttpRequest request;
      request.method = "POST";
      request.url = QUrl(w.server.baseUrl() + QStringLiteral("/1.0/ping"));
      request.setHeader("Content-Type", "application/json");
      request.setHeader("Authorization", "Bearer token-7");
      request.body = json::dumpBytes(Json{{"data", Json::array({benchPushRow(i)})}});
      bool done = false;
      http.send(std::move(request), &http, [&](net::HttpResponse) { done = true; });
      benchWait([&] { return done; });
    }
  }
}
BENCHMARK(BM_PlainExchanges1000OnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A first pull of 20 MB of notes from a server on a thread of its own (its
// encrypting is not the client's stall): decoded on a worker; the counter is
// the longest turn of the GUI loop meanwhile.
void BM_Pull20MB(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  Json list = Json::array();
  const std::string text(2000, 'x');
  for (int i = 1; i <= 10000; ++i) list.push_back(Json{{"id", i}, {"update_time", i}, {"data", text}});
  const QByteArray body = json::dumpBytes(Json{{"errcode", 0}, {"errmsg", ""}, {"note_list", list},
                                               {"note_last_server_time", 10000}});
  EmulatorThread emulator([body](MakerServices& services) {
    services.route("GET", QStringLiteral("/1.0/sync/batch_pull"),
                   [body](const EmuRequest&, EmuReply& reply) { reply.send(200, body); });
  });
  BenchSyncWorld w;
  w.engine.get<ServerSyncClient>().setConfig({.origin = emulator.origin()});
  qint64 longest = 0;
  for (auto _ : state) {
    std::optional<bool> pulled;
    ServerSyncClient::PullRequest request;
    request.need = {ServerDataType::note};
    w.engine.get<ServerSyncClient>().batchPull(request).then([&](const BatchPullResult& r) {
      pulled = r.success && r.data["note_list"].size() == 10000;
    });
    benchWait([&] { return pulled.has_value(); }, &longest);
    if (!*pulled) state.SkipWithError("pull failed");
  }
  state.counters["longest_turn_ms"] = double(longest);
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_Pull20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ParseSseFrame(benchmark::State& state) {
  const QString frame = QStringLiteral("event: message\ndata: {\"action\":\"sync_notify\",\"data_type\":7}");
  for (auto _ : state) benchmark::DoNotOptimize(parseSseFrame(frame));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSseFrame);

void BM_ReminderBatches10000(benchmark::State& state) {
  QList<Json> rows;
  for (int i = 0; i < 10000; ++i)
    rows << Json{{"client_id", "event-" + std::to_string(i / 3)}, {"item_type", "event"}, {"trigger_time", i}};
  for (auto _ : state) benchmark::DoNotOptimize(buildReminderBatches(rows));
}
BENCHMARK(BM_ReminderBatches10000)->Unit(benchmark::kMillisecond);

// The comparison a renewal makes for each of 2,000 client ids.
void BM_RenewalDiff2000(benchmark::State& state) {
  QList<Json> desired;
  for (int i = 0; i < 2000; ++i)
    desired << Json{{"client_id", "e" + std::to_string(i)}, {"item_type", "event"}, {"title", "会议"},
                    {"trigger_time", 1'800'000'000'000 + i}};
  const auto wanted = ReminderReconciliationStore::group(desired);
  for (auto _ : state) {
    int differ = 0;
    for (const auto& [id, rows] : wanted)
      differ += !ReminderReconciliationStore::sameFutureSet(rows, rows, 1'700'000'000'000);
    benchmark::DoNotOptimize(differ);
  }
}
BENCHMARK(BM_RenewalDiff2000)->Unit(benchmark::kMillisecond);

// One reminder row per event, as a row source hands them over.
struct BenchWarmupRows final : ReminderRowSource {
  qint64 base = 0;
  QList<Json> eventRows(const CalendarEvent& event, qint64) const override {
    return {Json{{"client_id", json::toStd(event.id)}, {"item_type", "event"}, {"title", "会议"}, {"desc", ""},
                 {"location", ""}, {"timezone", "Asia/Shanghai"},
                 {"trigger_time", base + event.id.mid(1).toLongLong() * 60'000}}};
  }
  QList<qint64> todoFireTimes(const TodoItem&, qint64) const override { return {}; }
  QString todoZone(const TodoItem&) const override { return QStringLiteral("Asia/Shanghai"); }
  bool isOwnCloudEvent(const CalendarEvent&) const override { return true; }
};

// A cold start of the service's reminder set over the rows of 2,000 events:
// the requests the emulator sees under /1.0/reminders/ (the goal is at most 10).
void BM_ColdStart2000RowsRequests(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  qsizetype requests = 0;
  qsizetype rowsSent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<BenchSyncWorld>();
    auto rows = std::make_shared<BenchWarmupRows>();
    rows->base = w->engine.clock().nowMillis() + 3 * 86'400'000LL;
    auto& collector = w->engine.get<ReminderWarmupCollector>();
    collector.setRowSource(rows);
    QList<CalendarEvent> events;
    for (int i = 0; i < 2000; ++i) {
      CalendarEvent event;
      event.id = QStringLiteral("e") + QString::number(i);
      event.syncStatus = SyncStatus::synced;
      events << event;
    }
    state.ResumeTiming();
    for (const CalendarEvent& e : events) collector.addEvent(e);
    collector.markEventsDone();
    collector.markTodosDone();
    collector.markCoursesDone();
    benchWait([&] { return collector.windowAccepted(); });
    state.PauseTiming();
    requests = 0;
    rowsSent = 0;
    for (const EmuRequest& r : w->server.requests()) {
      if (!r.path.startsWith(QLatin1String("/1.0/reminders/"))) continue;
      ++requests;
      if (const auto body = r.json(); body && body->contains("reminders")) rowsSent += qsizetype(body->at("reminders").size());
    }
    w.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = double(requests);
  state.counters["rows_sent"] = double(rowsSent);
  if (rowsSent != 2000) state.SkipWithError("not every row reached the service");
  else if (requests > 10) state.SkipWithError("more than 10 requests");
}
BENCHMARK(BM_ColdStart2000RowsRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
