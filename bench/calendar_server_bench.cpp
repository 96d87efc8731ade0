// Automation server figures: socket round trips and the heavier methods.

#include "calendar/event/event_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "automation/local_automation_server.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/month_list_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void pumpUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  Fixture() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    bool loaded = false;
    engine->get<EventManager>().loadFromDatabase(false, [&](const QString&) { loaded = true; });
    pumpUntil([&] { return loaded; });
  }
  Json call(const char* method, const Json& params) {
    std::optional<Json> reply;
    engine->get<CalendarServerDispatcher>().dispatch(method, params, [&](Json r) { reply = std::move(r); });
    pumpUntil([&] { return reply.has_value(); });
    return *reply;
  }
};

QByteArray exchange(const QByteArray& path, const QByteArray& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return {};
  }
  [[maybe_unused]] auto n = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  QByteArray reply;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) reply.append(buffer, qsizetype(got));
  ::close(fd);
  return reply;
}

// One request from a client thread to the reply, the app's loop serving it.
void BM_RoundTrip(benchmark::State& state) {
  Fixture f;
  auto& server = f.engine->get<LocalAutomationServer>();
  server.options.socketPath = f.dir.path() + "/run/calendar_server.sock";
  f.engine->get<SettingsManager>().set(Setting::enableCliTools, true);
  server.startIpcIsolate();
  pumpUntil([&] { return server.state() != LocalAutomationServer::State::starting; });
  if (server.state() != LocalAutomationServer::State::running) {
    state.SkipWithError("the server did not start");
    return;
  }
  const QByteArray path = server.options.socketPath.toLocal8Bit();
  const QByteArray request = R"({"method":"get_work_state","params":{"date":"2025-10-01"}})";
  std::vector<double> millis;
  for (auto _ : state) {
    std::atomic<bool> done = false;
    QElapsedTimer timer;
    timer.start();
    std::thread client([&] {
      benchmark::DoNotOptimize(exchange(path, request));
      done = true;
    });
    pumpUntil([&] { return done.load(); });
    client.join();
    millis.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(millis.begin(), millis.end());
  state.counters["p50_ms"] = millis[millis.size() / 2];
  state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
  server.shutdownIpcIsolate();
}
BENCHMARK(BM_RoundTrip)->Iterations(500)->Unit(benchmark::kMillisecond);

// One month of a store of 10 000 events, a tenth of them repeating (the store
// of the end-to-end figure of tavuri-cli).
void BM_ListEventsMonth(benchmark::State& state) {
  Fixture f;
  f.engine->get<EventManager>().loadFromList(monthListStore());
  const Json params{{"start", "2025-06-01"}, {"end", "2025-06-30"}};
  for (auto _ : state) benchmark::DoNotOptimize(f.call("list_events", params));
}
BENCHMARK(BM_ListEventsMonth)->Unit(benchmark::kMillisecond);

// 1 000 events in one request, answered once events.db holds them.
void BM_BatchCreateEvents(benchmark::State& state) {
  Json list = Json::array();
  for (int i = 0; i < 1000; ++i)
    list.push_back(Json{{"title", "批量 " + std::to_string(i)}, {"start", "2026-04-10T09:00:00"}, {"end", "2026-04-10T10:00:00"}});
  const Json params{{"events", list}};
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<Fixture>();
    state.ResumeTiming();
    const Json reply = f->call("batch_create_events", params);
    if (reply.value("count", 0) != 1000) state.SkipWithError("batch failed");
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BatchCreateEvents)->Iterations(3)->Unit(benchmark::kMillisecond);

// Work days over the whole of years 1 to 9999.
void BM_CountWorkdaysAllYears(benchmark::State& state) {
  Fixture f;
  const Json params{{"start", "0001-01-01"}, {"end", "9999-12-31"}};
  for (auto _ : state) benchmark::DoNotOptimize(f.call("count_workdays", params));
}
BENCHMARK(BM_CountWorkdaysAllYears)->Unit(benchmark::kMillisecond);

}  // namespace
