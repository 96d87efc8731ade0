#pragma once

#include "calendar/event/event_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "automation/local_automation_server.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "wiring/calendar_install.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace server_test {

// A client as a script would write it: connect, write the chunks (pausing
// between them), half-close unless told not to, read to the end. Blocking; run
// it off the main thread, which serves the requests.
inline QByteArray exchange(const QString& path, QList<QByteArray> chunks, int pauseMs = 0, bool halfClose = true,
                           int readTimeoutMs = 15000) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray p = path.toLocal8Bit();
  std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return QByteArray("<connect failed>");
  }
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    if (i > 0 && pauseMs > 0) ::usleep(useconds_t(pauseMs) * 1000);
    // A large chunk can go out in parts, and a signal can cut a send short.
    for (qsizetype sent = 0; sent < chunks[i].size();) {
      const ssize_t n = ::send(fd, chunks[i].constData() + sent, size_t(chunks[i].size() - sent), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += n;
    }
  }
  if (halfClose) ::shutdown(fd, SHUT_WR);
  QByteArray reply;
  char buffer[4096];
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, readTimeoutMs) <= 0) {
      reply += "<read timed out>";
      break;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reply += "<read failed: " + QByteArray(std::strerror(errno)) + '>';
    if (n <= 0) break;
    reply.append(buffer, qsizetype(n));
  }
  ::close(fd);
  return reply;
}

// Runs the exchange on a thread while this thread's loop serves it.
inline QByteArray exchangeServed(const QString& path, QList<QByteArray> chunks, int pauseMs = 0, bool halfClose = true) {
  auto future = std::async(std::launch::async, exchange, path, std::move(chunks), pauseMs, halfClose, 15000);
  waitUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
  return future.get();
}

// `clients` clients at once, each writing `writesEach` records ("压力0" to
// "压力2") through the socket one after another, while this thread's loop
// turns (serving the requests, or reading a running app's output); the count
// of writes answered with success, or -1 when they did not end in time.
inline int writeRecordsAtOnce(const QString& socket, int clients, int writesEach) {
  std::vector<std::future<int>> runs;
  for (int c = 0; c < clients; ++c)
    runs.push_back(std::async(std::launch::async, [socket, c, writesEach] {
      int answered = 0;
      for (int k = 0; k < writesEach; ++k) {
        const Json request{{"method", "create_record"},
                           {"params", {{"name", "压力" + std::to_string(c % 3)}, {"value", std::to_string(k)}, {"unit", "次"}}}};
        const auto reply = json::parse(exchange(socket, {QByteArray::fromStdString(request.dump())}));
        if (reply && reply->value("success", false)) ++answered;
      }
      return answered;
    }));
  const bool ended = waitUntil(
      [&] {
        return std::all_of(runs.begin(), runs.end(), [](const std::future<int>& r) {
          return r.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
      },
      180000);
  if (!ended) return -1;
  int answered = 0;
  for (auto& r : runs) answered += r.get();
  return answered;
}

// A main engine over a temporary data directory with its events loaded and
// automation switched on, serving a socket inside the directory.
struct ServerFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2026, 3, 10, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  QString socket;

  explicit ServerFixture(int readTimeoutMs = 30000, bool serve = true) { open(readTimeoutMs, serve); }
  // A later start over the same folder: a new engine, events loaded, served.
  void restart(int readTimeoutMs = 30000, bool serve = true) {
    engine.reset();
    open(readTimeoutMs, serve);
  }
  void open(int readTimeoutMs, bool serve) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    installCalendar(*engine);  // the event methods join the dispatcher as in the app
    installCalendarAccountPorts(*engine);
    bool loaded = false;
    store().loadFromDatabase(false, [&](const QString&) { loaded = true; });
    waitUntil([&] { return loaded; });
    socket = dir.path() + "/run/calendar_server.sock";
    server().options.socketPath = socket;
    server().options.readTimeoutMs = readTimeoutMs;
    if (serve) {
      engine->get<SettingsManager>().set(Setting::enableCliTools, true);
      server().startIpcIsolate();
      waitUntil([&] { return server().state() != LocalAutomationServer::State::starting; });
    }
  }
  EventManager& store() { return engine->get<EventManager>(); }
  LocalAutomationServer& server() { return engine->get<LocalAutomationServer>(); }

  // One request through the dispatcher, waiting for its reply.
  Json call(const Json& method, const Json& params = Json::object()) {
    std::optional<Json> reply;
    engine->get<CalendarServerDispatcher>().dispatch(method, params, [&](Json r) { reply = std::move(r); });
    waitUntil([&] { return reply.has_value(); });
    return reply.value_or(Json("<no reply>"));
  }
  // One request over the socket, as compact text.
  QByteArray send(const QByteArray& request) { return exchangeServed(socket, {request}); }
};

}  // namespace server_test
