#include "net/http_auth.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

namespace net {

namespace {

// The auth-params of a header: name=value or name="quoted", comma separated,
// after the scheme word. Returns the params of the first `scheme` found.
std::optional<QMap<QString, QString>> schemeParams(const QByteArray& header, QLatin1String scheme) {
  const QString text = QString::fromLatin1(header);
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && (text[i] == QLatin1Char(',') || text[i].isSpace())) ++i;
    qsizetype wordEnd = i;
    while (wordEnd < n && !text[wordEnd].isSpace() && text[wordEnd] != QLatin1Char(',') &&
           text[wordEnd] != QLatin1Char('='))
      ++wordEnd;
    const QString word = text.mid(i, wordEnd - i);
    i = wordEnd;
    if (i < n && text[i] == QLatin1Char('=')) {
      // a param of the scheme before: skip its value
      ++i;
      if (i < n && text[i] == QLatin1Char('"')) {
        ++i;
        while (i < n && text[i] != QLatin1Char('"')) i += text[i] == QLatin1Char('\\') ? 2 : 1;
        ++i;
      } else {
        while (i < n && text[i] != QLatin1Char(',')) ++i;
      }
      continue;
    }
    if (word.compare(scheme, Qt::CaseInsensitive) != 0) continue;
    QMap<QString, QString> params;
    while (i < n) {
      while (i < n && (text[i] == QLatin1Char(',') || text[i].isSpace())) ++i;
      qsizetype nameEnd = i;
      while (nameEnd < n && text[nameEnd] != QLatin1Char('=') && text[nameEnd] != QLatin1Char(',') &&
             !text[nameEnd].isSpace())
        ++nameEnd;
      if (nameEnd >= n || text[nameEnd] != QLatin1Char('=')) break;  // the next scheme begins
      const QString name = text.mid(i, nameEnd - i).toLower();
      i = nameEnd + 1;
      QString value;
      if (i < n && text[i] == QLatin1Char('"')) {
        ++i;
        while (i < n && text[i] != QLatin1Char('"')) {
          if (text[i] == QLatin1Char('\\') && i + 1 < n) ++i;
          value += text[i++];
        }
        ++i;
      } else {
        const qsizetype start = i;
        while (i < n && text[i] != QLatin1Char(',') && !text[i].isSpace()) ++i;
        value = text.mid(start, i - start);
      }
      params.insert(name, value);
    }
    return params;
  }
  return std::nullopt;
}

QByteArray hashHex(const QByteArray& data, bool sha256) {
  return QCryptographicHash::hash(data, sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
}

}  // namespace

QByteArray basicAuthorization(const QString& user, const QString& password) {
  return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool offersBasic(const QByteArray& wwwAuthenticate) {
  return schemeParams(wwwAuthenticate, QLatin1String("Basic")).has_value();
}

std::optional<DigestChallenge> parseDigestChallenge(const QByteArray& wwwAuthenticate) {
  const auto params = schemeParams(wwwAuthenticate, QLatin1String("Digest"));
  if (!params || !params->contains(QStringLiteral("nonce"))) return std::nullopt;
  DigestChallenge c;
  c.realm = params->value(QStringLiteral("realm"));
  c.nonce = params->value(QStringLiteral("nonce"));
  c.opaque = params->value(QStringLiteral("opaque"));
  c.algorithm = params->value(QStringLiteral("algorithm"), QStringLiteral("MD5"));
  c.stale = params->value(QStringLiteral("stale")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  if (params->contains(QStringLiteral("qop"))) {
    const QStringList qops = params->value(QStringLiteral("qop")).split(QLatin1Char(','));
    for (const QString& q : qops)
      if (q.trimmed() == QLatin1String("auth")) c.qopAuth = true;
    if (!c.qopAuth) return std::nullopt;  // only auth-int offered
  }
  static const QStringList known = {QStringLiteral("MD5"), QStringLiteral("MD5-SESS"), QStringLiteral("SHA-256"),
                                    QStringLiteral("SHA-256-SESS")};
  if (!known.contains(c.algorithm.toUpper())) return std::nullopt;
  return c;
}

QByteArray digestAuthorization(const DigestChallenge& challenge, const QByteArray& method, const QString& uri,
                               const QString& user, const QString& password, int nonceCount,
                               const QByteArray& clientNonce) {
  const QString algorithm = challenge.algorithm.toUpper();
  const bool sha256 = algorithm.startsWith(QLatin1String("SHA-256"));
  const bool sess = algorithm.endsWith(QLatin1String("-SESS"));
  const QByteArray nonce = challenge.nonce.toUtf8();
  QByteArray ha1 = hashHex(user.toUtf8() + ':' + challenge.realm.toUtf8() + ':' + password.toUtf8(), sha256);
  if (sess) ha1 = hashHex(ha1 + ':' + nonce + ':' + clientNonce, sha256);
  const QByteArray ha2 = hashHex(method + ':' + uri.toUtf8(), sha256);
  const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
  const QByteArray response = challenge.qopAuth
                                  ? hashHex(ha1 + ':' + nonce + ':' + nc + ':' + clientNonce + ":auth:" + ha2, sha256)
                                  : hashHex(ha1 + ':' + nonce + ':' + ha2, sha256);
  const auto quoted = [](const QString& s) -> QByteArray {
    QString escaped = s;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + escaped.toUtf8() + '"';
  };
  QByteArray out = "Digest username=" + quoted(user) + ", realm=" + quoted(challenge.realm) +
                   ", nonce=" + quoted(challenge.nonce) + ", uri=" + quoted(uri) +
                   ", algorithm=" + challenge.algorithm.toUtf8() + ", response=\"" + response + '"';
  if (challenge.qopAuth) out += ", qop=auth, nc=" + nc + ", cnonce=\"" + clientNonce + '"';
  if (!challenge.opaque.isEmpty()) out += ", opaque=" + quoted(challenge.opaque);
  return out;
}

}  // namespace net

namespace net {

QByteArray randomClientNonce() {
  QByteArray bytes(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
  return bytes.toHex();
}

QString digestUri(const QUrl& url) {
  QString uri = url.path(QUrl::FullyEncoded);
  if (uri.isEmpty()) uri = QStringLiteral("/");
  if (url.hasQuery()) uri += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
  return uri;
}

QCoro::Task<HttpResponse> fetchAuthenticated(HttpClient& client, const HttpRequest& requestIn,
                                             const HttpCredentials& credentialsIn) {
  HttpRequest request = requestIn;
  const HttpCredentials credentials = credentialsIn;
  if (credentials.scheme == AuthScheme::basic) {
    request.setHeader("Authorization", basicAuthorization(credentials.user, credentials.password));
    co_return co_await client.fetch(request);
  }
  HttpResponse first = co_await client.fetch(request);
  if (first.status != 401) co_return first;
  const std::optional<DigestChallenge> challenge = parseDigestChallenge(first.header("www-authenticate"));
  if (!challenge) co_return first;
  const QByteArray clientNonce = credentials.clientNonce ? credentials.clientNonce() : randomClientNonce();
  request.setHeader("Authorization", digestAuthorization(*challenge, request.method, digestUri(request.url),
                                                         credentials.user, credentials.password, 1, clientNonce));
  co_return co_await client.fetch(request);
}

}  // namespace net
