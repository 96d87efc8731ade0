#pragma once

#include "support/maker_services/maker_services.h"

#include <QTimer>

#include <functional>

// The emulator with every path answered by one function: for the tests of a
// client of any server (a feed, an image host, a web page) that script each
// answer themselves. `requests` keeps what came, in order.
class ScriptedServer final {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool hold = false;  // never answer: the connection stays open (a stalled peer)
    int delayMs = 0;    // answer this much later (a slow peer)
    bool cut = false;   // answer the head and part of the body, then close (a cut connection)
  };

  explicit ScriptedServer(std::function<Response(const EmuRequest&)> respond) : _respond(std::move(respond)) {
    _services.route({}, QStringLiteral("/"), [this](const EmuRequest& request, EmuReply& reply) {
      requests.append(request);
      answer(_respond(request), reply, &_services);
    });
  }

  // Gives `response` through `reply` (one request a connection); a delayed
  // answer is dropped when `context` goes.
  static void answer(const Response& response, EmuReply& reply, QObject* context) {
    if (response.hold) return reply.stall(false);
    if (response.cut) return reply.cut(6, "{\"errc" + QByteArray(4090, ' '));
    reply.closeAfterwards();
    if (response.delayMs <= 0) return reply.send(response.status, response.body, response.contentType);
    QTimer::singleShot(response.delayMs, context, [reply, response]() mutable {
      reply.send(response.status, response.body, response.contentType);
    });
  }

  [[nodiscard]] QString baseUrl() const { return _services.origin(); }
  [[nodiscard]] MakerServices& services() { return _services; }
  QList<EmuRequest> requests;

 private:
  MakerServices _services;
  std::function<Response(const EmuRequest&)> _respond;
};
