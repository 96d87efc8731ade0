#pragma once

#include "net/http_client.h"
#include "support/caldav/scripted_dav_server.h"

#include <QRegularExpression>
#include <QUrl>

#include <functional>

// An https server in front of a real CalDAV server: it passes each request on
// as it came (the client's own Authorization included) and spoils the answer
// as the test says, the way a server or a proxy on the way may: the answer of
// a request the server applied lost, the ETag header left out, a status of its
// own instead of the server's, or the privileges a calendar grants narrowed to
// reading and writing content.
class FaultingDavProxy final {
 public:
  struct Fault {
    bool drop = false;                // passed on and applied, then the connection closes without the answer
    bool hideEtag = false;            // the answer without its ETag header
    int status = 0;                   // not passed on: answered with this status and `body`
    QByteArray body;                  // XML, with `status`
    QByteArray location;              // the Location header, with `status`
    QByteArray retryAfter;            // the Retry-After header, with `status`
    bool narrowPrivileges = false;    // every privilege set answered holds read and write-content only
  };
  // The fault of each request; none when unset.
  std::function<Fault(const ScriptedDavServer::Request&)> fault;

  explicit FaultingDavProxy(QUrl upstream)
      : _upstream(std::move(upstream)),
        _server([this](const ScriptedDavServer::Request& r, ScriptedDavServer::Reply reply) { handle(r, reply); },
                ScriptedDavServer::Transport::tls) {}

  [[nodiscard]] QString baseUrl() const { return _server.baseUrl(); }
  // Every request that reached the proxy, in order; `clear` forgets them.
  [[nodiscard]] const QList<ScriptedDavServer::Request>& requests() const { return _server.requests; }
  void clear() { _server.requests.clear(); }
  // How many requests of `method` reached the proxy for a path ending in `suffix`.
  [[nodiscard]] int count(const QByteArray& method, const QString& suffix = {}) const {
    int n = 0;
    for (const ScriptedDavServer::Request& r : _server.requests)
      if (r.method == method && QString::fromUtf8(r.path).endsWith(suffix)) ++n;
    return n;
  }

 private:
  static QList<QPair<QByteArray, QByteArray>> faultHeaders(const Fault& f) {
    QList<QPair<QByteArray, QByteArray>> out;
    if (!f.location.isEmpty()) out.append({"Location", f.location});
    if (!f.retryAfter.isEmpty()) out.append({"Retry-After", f.retryAfter});
    return out;
  }
  void handle(const ScriptedDavServer::Request& r, const ScriptedDavServer::Reply& reply) {
    const Fault f = fault ? fault(r) : Fault{};
    if (f.status)
      return reply({.status = f.status,
                    .body = f.body,
                    .headers = faultHeaders(f),
                    .contentType = f.body.isEmpty() ? QByteArray("text/plain") : QByteArray("application/xml; charset=utf-8")});
    net::HttpRequest forward;
    forward.method = r.method;
    forward.url = QUrl(_upstream.toString(QUrl::StripTrailingSlash) + QString::fromUtf8(r.path));
    for (const auto& h : r.headers) {
      const QByteArray name = h.first.toLower();
      if (name == "host" || name == "content-length" || name == "connection" || name == "accept-encoding") continue;
      forward.setHeader(h.first, h.second);
    }
    forward.body = r.body;
    forward.maxBodyBytes = qint64(64) << 20;
    _client.send(forward, nullptr, [reply, f](net::HttpResponse answer) {
      if (f.drop) return reply({.refuse = true});
      ScriptedDavServer::Response out;
      out.status = answer.status ? answer.status : 502;
      out.body = f.narrowPrivileges ? narrowed(answer.body) : answer.body;
      out.contentType = answer.header("content-type");
      for (const QByteArray& name : {QByteArray("ETag"), QByteArray("Location"), QByteArray("DAV")})
        if (!answer.header(name).isEmpty() && !(f.hideEtag && name == "ETag")) out.headers.append({name, answer.header(name)});
      reply(out);
    });
  }
  // The body with each privilege set replaced by one of read and write-content, in the set's own prefix.
  static QByteArray narrowed(const QByteArray& body) {
    static const QRegularExpression set(QStringLiteral("<(\\w+:|)current-user-privilege-set\\b[^>]*>.*?</\\1current-user-privilege-set>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(body)
        .replace(set, QStringLiteral("<\\1current-user-privilege-set><\\1privilege><\\1read/></\\1privilege>"
                                     "<\\1privilege><\\1write-content/></\\1privilege></\\1current-user-privilege-set>"))
        .toUtf8();
  }

  QUrl _upstream;
  net::HttpClient _client;
  ScriptedDavServer _server;
};
