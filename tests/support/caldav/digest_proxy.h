#pragma once

#include "net/http_client.h"
#include "support/caldav/scripted_dav_server.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

// A server that signs users in by HTTP Digest (RFC 7616, qop "auth", MD5 or
// SHA-256) and hands each accepted request to a Radicale that trusts the
// X-Remote-User header: the way a WPS server answers, with a real CalDAV server
// behind it. The answer is checked here, computed on its own from the RFC.
class DigestProxy final {
 public:
  DigestProxy(QUrl upstream, QString user, QString password, QByteArray algorithm)
      : _upstream(std::move(upstream)),
        _user(std::move(user)),
        _password(std::move(password)),
        _algorithm(std::move(algorithm)),
        _server([this](const ScriptedDavServer::Request& r, ScriptedDavServer::Reply reply) { handle(r, reply); }) {}

  [[nodiscard]] QString baseUrl() const { return _server.baseUrl(); }
  [[nodiscard]] QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(_server.port()); }
  int challenges = 0;  // 401s with a challenge
  int accepted = 0;    // answers that matched
  int refused = 0;     // answers that did not
  QList<ScriptedDavServer::Request>& requests() { return _server.requests; }

  // The response an answer must carry for `method`, from its own parameters.
  [[nodiscard]] static QByteArray expectedResponse(const QMap<QByteArray, QByteArray>& p, const QByteArray& method,
                                                   const QString& password) {
    const auto algo = p.value("algorithm").toUpper() == "SHA-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    const auto h = [algo](const QByteArray& s) { return QCryptographicHash::hash(s, algo).toHex(); };
    const QByteArray ha1 = h(p.value("username") + ':' + p.value("realm") + ':' + password.toUtf8());
    const QByteArray ha2 = h(method + ':' + p.value("uri"));
    return h(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") + ':' +
             ha2);
  }
  [[nodiscard]] static QMap<QByteArray, QByteArray> digestParams(const QByteArray& header) {
    QMap<QByteArray, QByteArray> p;
    static const QRegularExpression param(R"re((\w+)=(?:"([^"]*)"|([^,\s]*)))re");
    for (auto it = param.globalMatch(QString::fromUtf8(header.mid(7))); it.hasNext();) {
      const auto m = it.next();
      p.insert(m.captured(1).toUtf8(), (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toUtf8());
    }
    return p;
  }

 private:
  void handle(const ScriptedDavServer::Request& r, const ScriptedDavServer::Reply& reply) {
    const QByteArray auth = r.header("Authorization");
    if (!auth.startsWith("Digest ")) return challenge(reply);
    const auto p = digestParams(auth);
    const bool ok = _nonces.contains(p.value("nonce")) && p.value("username") == _user.toUtf8() &&
                    p.value("qop") == "auth" && p.value("algorithm").toUpper() == _algorithm && !p.value("cnonce").isEmpty() &&
                    p.value("uri") == r.path && p.value("response") == expectedResponse(p, r.method, _password);
    if (!ok) {
      ++refused;
      return challenge(reply);
    }
    ++accepted;
    net::HttpRequest forward;
    forward.method = r.method;
    forward.url = QUrl(_upstream.toString(QUrl::StripTrailingSlash) + QString::fromUtf8(r.path));
    for (const auto& h : r.headers) {
      const QByteArray name = h.first.toLower();
      if (name == "authorization" || name == "host" || name == "content-length" || name == "connection" ||
          name == "accept-encoding")
        continue;
      forward.setHeader(h.first, h.second);
    }
    forward.setHeader("X-Remote-User", _user.toUtf8());
    forward.body = r.body;
    forward.maxBodyBytes = qint64(64) << 20;
    _client.send(forward, nullptr, [reply](net::HttpResponse answer) {
      ScriptedDavServer::Response out;
      out.status = answer.status ? answer.status : 502;
      out.body = answer.body;
      out.contentType = answer.header("content-type");
      for (const QByteArray& name : {QByteArray("ETag"), QByteArray("Location"), QByteArray("DAV")})
        if (!answer.header(name).isEmpty()) out.headers.append({name, answer.header(name)});
      reply(out);
    });
  }
  void challenge(const ScriptedDavServer::Reply& reply) {
    ++challenges;
    const QByteArray nonce = QUuid::createUuid().toByteArray(QUuid::Id128);
    _nonces.insert(nonce);
    reply({401, "sign in", {{"WWW-Authenticate", "Digest realm=\"wps\", qop=\"auth-int,auth\", algorithm=" + _algorithm +
                                                      ", nonce=\"" + nonce + "\", opaque=\"5ccc069c\""}},
           "text/plain"});
  }

  QUrl _upstream;
  QString _user;
  QString _password;
  QByteArray _algorithm;
  QSet<QByteArray> _nonces;
  net::HttpClient _client;
  ScriptedDavServer _server;
};
