#pragma once

#include "net/http_client.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace net {

// "Basic base64(user:password)".
[[nodiscard]] QByteArray basicAuthorization(const QString& user, const QString& password);

// A Digest challenge from a WWW-Authenticate header (RFC 7616).
struct DigestChallenge {
  QString realm;
  QString nonce;
  QString opaque;
  QString algorithm = QStringLiteral("MD5");  // MD5, MD5-sess, SHA-256, SHA-256-sess
  bool qopAuth = false;                         // the server offers qop=auth
  bool stale = false;
};

// The Digest challenge of a header (one header may list several schemes); nullopt
// when it has none, or only an algorithm or qop this client does not speak.
[[nodiscard]] std::optional<DigestChallenge> parseDigestChallenge(const QByteArray& wwwAuthenticate);
// True when the header offers Basic.
[[nodiscard]] bool offersBasic(const QByteArray& wwwAuthenticate);

// The Authorization value answering `challenge` for one request. `nonceCount`
// counts the requests made under this nonce (from 1); `clientNonce` is random per request.
[[nodiscard]] QByteArray digestAuthorization(const DigestChallenge& challenge, const QByteArray& method,
                                             const QString& uri, const QString& user, const QString& password,
                                             int nonceCount, const QByteArray& clientNonce);

}  // namespace net

namespace net {

enum class AuthScheme { basic, digest };

// A user's name and password for one server, and how they go out.
struct HttpCredentials {
  QString user;
  QString password;
  AuthScheme scheme = AuthScheme::basic;
  // The client nonce of a Digest answer; random when empty (tests seed it).
  std::function<QByteArray()> clientNonce;
};

// 16 random bytes as 32 hex digits.
[[nodiscard]] QByteArray randomClientNonce();

// The request target a Digest answer names: the path (never empty) and query, encoded.
[[nodiscard]] QString digestUri(const QUrl& url);

// Sends one request with credentials. Basic goes with the first request. Digest
// sends it without any, and when the answer is a 401 with a Digest challenge
// (qop "auth" preferred; MD5 or SHA-256) sends it once more, body and all, with
// the answer to that challenge; every other answer is given as it came. No nonce
// is remembered between calls.
[[nodiscard]] QCoro::Task<HttpResponse> fetchAuthenticated(HttpClient& client, const HttpRequest& request,
                                                           const HttpCredentials& credentials);

}  // namespace net
