#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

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
