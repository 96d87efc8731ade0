#include "net/http_client.h"

#include "net/extra_ca.h"
#include "net/http_response_reader.h"

#include "engine/background.h"
#include "engine/engine.h"
#include "net/secret_mask.h"
#include "utils/log.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QStringDecoder>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace net {

namespace {

// Qt keeps at most this much of a reply that nobody has read yet.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr int kMaxRedirects = 5;

bool isConnectionError(QNetworkReply::NetworkError error) {
  // Qt numbers transport and proxy errors below 200 and protocol errors from 300;
  // the 200s and 400s are HTTP statuses it maps. One protocol error is a status
  // too: Qt reports an answer "400 Bad Request" (an OAuth refusal, a rejected
  // form) as an invalid operation, and that answer, body and all, is a reply.
  const int code = int(error);
  if (error == QNetworkReply::ProtocolInvalidOperationError) return false;
  return (code > 0 && code < 200) || (code >= 300 && code < 400);
}

QSslConfiguration makeSslConfiguration() {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.addCaCertificates(extraCaCertificates());
  return ssl;
}

}  // namespace

QList<QSslCertificate> extraCaCertificates() {
  const QString caFile = qEnvironmentVariable("ORUVELIA_EXTRA_CA_FILE");
  if (caFile.isEmpty()) return {};
  const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
  if (extra.isEmpty()) logLine(QStringLiteral("[HTTP] 额外的 CA 文件无法读取：") + logEscaped(caFile));
  return extra;
}

bool chainTrustedByExtraCa(const QList<QSslCertificate>& chain, const QString& host) {
  const QList<QSslCertificate> extra = extraCaCertificates();
  if (chain.isEmpty() || extra.isEmpty()) return false;
  // The chain up to the extra CA that issued its top: the verification checks
  // every signature and the host; the one error it may give is that this CA
  // is not among the system's.
  QList<QSslCertificate> full = chain;
  std::optional<QSslCertificate> root;
  for (const QSslCertificate& ca : extra)
    if (full.contains(ca) || full.last().issuerInfo(QSslCertificate::CommonName) == ca.subjectInfo(QSslCertificate::CommonName)) {
      if (!full.contains(ca)) full << ca;
      root = ca;
      break;
    }
  if (!root) return false;
  for (const QSslError& error : QSslCertificate::verify(full, host)) {
    const bool untrustedRoot = (error.error() == QSslError::SelfSignedCertificateInChain ||
                                error.error() == QSslError::SelfSignedCertificate ||
                                error.error() == QSslError::UnableToGetLocalIssuerCertificate) &&
                               error.certificate() == *root;
    if (!untrustedRoot) return false;
  }
  return true;
}

QString failureName(Failure failure) {
  switch (failure) {
    case Failure::none: return QStringLiteral("none");
    case Failure::notConfigured: return QStringLiteral("not configured");
    case Failure::badAddress: return QStringLiteral("bad address");
    case Failure::timeout: return QStringLiteral("timeout");
    case Failure::tooLarge: return QStringLiteral("too large");
    case Failure::redirect: return QStringLiteral("redirect");
    case Failure::network: return QStringLiteral("network");
    case Failure::tls: return QStringLiteral("tls");
    case Failure::cut: return QStringLiteral("cut");
    case Failure::cancelled: return QStringLiteral("cancelled");
    case Failure::httpStatus: return QStringLiteral("http status");
    case Failure::badJson: return QStringLiteral("bad json");
  }
  return {};
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (HttpHeader& h : headers) {
    if (h.name.compare(name, Qt::CaseInsensitive) == 0) {
      h.value = value;
      return;
    }
  }
  headers.append({name, value});
}

QByteArray HttpResponse::header(QByteArrayView name) const {
  for (const HttpHeader& h : headers)
    if (QByteArrayView(h.name).compare(name, Qt::CaseInsensitive) == 0) return h.value;
  return {};
}

QString HttpResponse::bodyText() const {
  const QByteArray type = header("Content-Type").toLower();
  const qsizetype at = type.indexOf("charset=");
  if (at >= 0) {
    QByteArray name = type.mid(at + 8);
    if (const qsizetype semi = name.indexOf(';'); semi >= 0) name.truncate(semi);
    QStringDecoder decoder(name.trimmed().replace('"', ""));
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromUtf8(body);
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool isSecureOrLoopback(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool redirectAllowed(const QUrl& from, const QUrl& to) {
  if (sameOrigin(from, to)) return true;
  const bool upgrade = from.scheme() == QLatin1String("http") && to.scheme() == QLatin1String("https");
  const bool defaultPorts = from.port(80) == 80 && to.port(443) == 443;
  return upgrade && defaultPorts && from.host().compare(to.host(), Qt::CaseInsensitive) == 0;
}

bool redirectAllowedToAnyHost(const QUrl& from, const QUrl& to) {
  const QString scheme = to.scheme();
  if (!to.isValid() || to.host().isEmpty()) return false;
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && from.scheme() == QLatin1String("http");
}

// --- HttpClient ---

HttpClient::HttpClient(Engine& engine) : HttpClient(static_cast<QObject*>(nullptr)) {
  _closed = engine.closing();
  connect(&engine, &Engine::aboutToClose, this, &HttpClient::close);
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), _logAll(qEnvironmentVariable("ORUVELIA_HTTP_LOG") == QLatin1String("1")) {}

// A call still in flight ends now, cancelled, and answers before the client goes:
// a flow awaiting it (fetch) then runs to its end instead of staying suspended
// for good, its frame never freed.
HttpClient::~HttpClient() { close(); }

Answer<bool> HttpClient::pause(std::chrono::milliseconds ms) {
  return Answer<bool>([this, ms](std::function<void(bool)> done) {
    if (!_pauses) return done(true);
    // The timer holds the answer: its going with the close drops it unanswered.
    auto* timer = new QTimer(_pauses);
    timer->setSingleShot(true);
    // As a single-shot call times it: to the millisecond below two seconds.
    timer->setTimerType(ms < std::chrono::seconds(2) ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, timer, [timer, done = std::move(done)] {
      done(true);
      timer->deleteLater();
    });
    timer->start(int(ms.count()));
  });
}

void HttpClient::close() {
  _closed = true;
  // The flows that wait to ask again unwind now.
  delete std::exchange(_pauses, nullptr);
  // A flow that a cancelled answer resumes may ask again: refused, and answered
  // in the next round, until no flow asks any more.
  for (int round = 0; round < kCloseRounds; ++round) {
    bool answered = false;
    for (HttpCall* call : findChildren<HttpCall*>(Qt::FindDirectChildrenOnly)) {
      if (call->_delivered) continue;
      call->fail(Failure::cancelled, QStringLiteral("the client closed"));
      call->deliver();
      answered = true;
    }
    if (!answered) return;
  }
}

const QSslConfiguration& HttpClient::sslConfiguration() const {
  if (!_ssl) _ssl = makeSslConfiguration();
  return *_ssl;
}

QNetworkAccessManager* HttpClient::network() {
  if (!_network) {
    _network = new QNetworkAccessManager(this);
    // Redirects are decided per call (HttpCall::start).
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  return _network;
}

HttpCall* HttpClient::send(HttpRequest request, QObject* context, std::function<void(HttpResponse)> done) {
  auto* call = new HttpCall(this, std::move(request), context, std::move(done));
  call->start();
  return call;
}

QCoro::Task<HttpResponse> HttpClient::fetch(const HttpRequest& request, QObject* context) {
  struct Awaiter {
    HttpClient* client;
    HttpRequest request;
    QPointer<QObject> context;
    bool hasContext;
    HttpResponse result;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      HttpCall* call = client->send(std::move(request), client, [this, handle](HttpResponse response) {
        result = std::move(response);
        handle.resume();
      });
      if (!hasContext) return;
      if (context) QObject::connect(context, &QObject::destroyed, call, &HttpCall::abort);
      else call->abort();  // gone before the exchange began
    }
    HttpResponse await_resume() { return std::move(result); }
  };
  // A named awaiter, not a temporary in the co_await: GCC 12 destroys such
  // temporaries twice.
  Awaiter awaiter{this, request, context, context != nullptr, {}};
  HttpResponse response = co_await awaiter;
  co_return response;
}

// --- HttpCall ---

HttpCall::HttpCall(HttpClient* client, HttpRequest request, QObject* context, std::function<void(HttpResponse)> done)
    : QObject(client),
      _client(client),
      _request(std::move(request)),
      _context(context),
      _hasContext(context != nullptr),
      _done(std::move(done)) {
  _response.url = _request.url;
  // Nobody is left to hear the answer: the exchange ends with its caller.
  if (context) connect(context, &QObject::destroyed, this, &HttpCall::abort);
}

void HttpCall::start() {
  _startedMs = QDateTime::currentMSecsSinceEpoch();
  if (_client->_closed) {
    fail(Failure::cancelled, QStringLiteral("the client closed"));
    return;
  }
  const QUrl& url = _request.url;
  const bool http = url.scheme() == QLatin1String("http");
  if (!url.isValid() || url.host().isEmpty() || (!http && url.scheme() != QLatin1String("https"))) {
    fail(Failure::badAddress, QStringLiteral("not an http(s) address"));
    return;
  }
  if (http && !_request.allowPlainHttp && !isLoopbackHost(url.host())) {
    fail(Failure::badAddress, QStringLiteral("plain http is only for this machine"));
    return;
  }

  if (_request.onData && !_request.bodyStream) {
    startStream();
  } else {
    startReply();
  }
  auto* deadline = new QTimer(this);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, this,
          [this] { fail(Failure::timeout, QStringLiteral("no complete answer within %1 ms").arg(_request.deadlineMs)); });
  deadline->start(_request.deadlineMs);
}

void HttpCall::startReply() {
  const QUrl& url = _request.url;
  QNetworkRequest request(url);
  for (const HttpHeader& h : _request.headers) request.setRawHeader(h.name, h.value);
  request.setSslConfiguration(_client->sslConfiguration());
  if (_request.followRedirects) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
  } else {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  }

  QNetworkAccessManager* network = _client->network();
  QNetworkReply* reply = nullptr;
  if (_request.method == "GET" && _request.body.isEmpty() && !_request.bodyStream) {
    reply = network->get(request);
  } else if (_request.method == "HEAD") {
    reply = network->head(request);
  } else if (_request.bodyStream) {
    reply = network->sendCustomRequest(request, _request.method, _request.bodyStream);
  } else {
    reply = network->sendCustomRequest(request, _request.method, _request.body);
  }
  _reply = reply;
  reply->setReadBufferSize(kReadBufferBytes);

  connect(reply, &QNetworkReply::sslErrors, this, &HttpCall::noteSslErrors);
  connect(reply, &QNetworkReply::metaDataChanged, this, &HttpCall::onHead);
  connect(reply, &QNetworkReply::readyRead, this, &HttpCall::onReadyRead);
  connect(reply, &QNetworkReply::finished, this, &HttpCall::onReplyFinished);
  connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
    if (redirectAllowed(_request.url, target)) {
      Q_EMIT _reply->redirectAllowed();
    } else {
      fail(Failure::redirect, QStringLiteral("redirect to another origin refused"));
    }
  });
}

void HttpCall::onHead() {
  if (_finished || !_reply) return;
  const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) _response.status = status.toInt();
  const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && length.toLongLong() > _request.maxBodyBytes) {
    fail(Failure::tooLarge, QStringLiteral("announced body of %1 bytes is over the cap").arg(length.toLongLong()));
    return;
  }
  // Room for an announced body at once: growing a large one step by step copied
  // it whole on the GUI thread each time it doubled.
  if (length.isValid() && !_request.onData) _response.body.reserve(qsizetype(length.toLongLong()));
}

void HttpCall::onReadyRead() {
  if (_finished || !_reply) return;
  const QByteArray piece = _reply->readAll();
  _received += piece.size();
  if (_received > _request.maxBodyBytes) {
    fail(Failure::tooLarge, QStringLiteral("body over the cap of %1 bytes").arg(_request.maxBodyBytes));
    return;
  }
  const bool success = _response.status >= 200 && _response.status < 300;
  if (_request.onData && success) {
    _request.onData(piece);
  } else {
    _response.body.append(piece);
  }
}

void HttpCall::onReplyFinished() {
  if (_finished || !_reply) return;
  onReadyRead();
  if (_finished) return;
  QNetworkReply* reply = _reply;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  _response.url = reply->url();
  for (const auto& pair : reply->rawHeaderPairs()) _response.headers.append({pair.first, pair.second});
  if (!status.isValid()) {
    fail(reply->error() == QNetworkReply::SslHandshakeFailedError ? Failure::tls : Failure::network, reply->errorString());
    return;
  }
  _response.status = status.toInt();
  if (_response.status >= 300 && _response.status < 400) {
    fail(Failure::redirect, QStringLiteral("redirect not followed (status %1)").arg(_response.status));
    return;
  }
  if (reply->error() != QNetworkReply::NoError && isConnectionError(reply->error())) {
    fail(Failure::cut, reply->errorString());
    return;
  }
  const bool success = _response.status >= 200 && _response.status < 300;
  if (!success) {
    _response.failure = Failure::httpStatus;
    _response.errorText = QStringLiteral("HTTP %1").arg(_response.status);
  }
  _finished = true;
  if (!_request.expectJson || _response.body.isEmpty()) {
    if (_request.expectJson && success) {
      _response.failure = Failure::badJson;
      _response.errorText = QStringLiteral("empty body");
    }
    complete();
    return;
  }
  const auto apply = [this, success](std::optional<Json> value, QString error) {
    _response.json = std::move(value);
    if (!_response.json && success) {
      _response.failure = Failure::badJson;
      _response.errorText = error;
    }
    complete();
  };
  if (_response.body.size() <= kInlineJsonBytes) {
    QString error;
    auto value = json::parse(_response.body, &error);
    apply(std::move(value), error);
    return;
  }
  // A large body is decoded on a worker, so the GUI loop never stalls on it.
  runInBackground(
      this,
      [body = _response.body]() {
        QString error;
        json::ParseLimits limits;
        limits.maxBytes = std::max<qsizetype>(limits.maxBytes, body.size());
        auto value = json::parse(body, &error, limits);
        return std::pair<std::optional<Json>, QString>(std::move(value), error);
      },
      [apply](std::pair<std::optional<Json>, QString> result) { apply(std::move(result.first), result.second); });
}

void HttpCall::startStream() {
  const QUrl& url = _request.url;
  const bool tls = url.scheme() == QLatin1String("https");
  _reader = std::make_shared<HttpResponseReader>(_request.method == "HEAD");
  QAbstractSocket* socket = nullptr;
  if (tls) {
    auto* ssl = new QSslSocket(this);
    QSslConfiguration configuration = _client->sslConfiguration();
    configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    ssl->setSslConfiguration(configuration);
    connect(ssl, &QSslSocket::encrypted, this, &HttpCall::sendStreamRequest);
    connect(ssl, &QSslSocket::sslErrors, this, &HttpCall::noteSslErrors);
    socket = ssl;
  } else {
    socket = new QTcpSocket(this);
    connect(socket, &QAbstractSocket::connected, this, &HttpCall::sendStreamRequest);
  }
  _socket = socket;
  connect(socket, &QIODevice::readyRead, this, &HttpCall::onStreamBytes);
  connect(socket, &QAbstractSocket::disconnected, this, &HttpCall::onStreamClosed);
  connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // the close decides: an end or a cut
    const bool tlsFailed = error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
                           error == QAbstractSocket::SslInvalidUserDataError;
    fail(_reader->headRead() ? Failure::cut : tlsFailed ? Failure::tls : Failure::network,
         _socket ? _socket->errorString() : QString());
  });
  const quint16 port = quint16(url.port(tls ? 443 : 80));
  if (auto* ssl = qobject_cast<QSslSocket*>(socket)) ssl->connectToHostEncrypted(url.host(), port);
  else socket->connectToHost(url.host(), port);
}

void HttpCall::sendStreamRequest() {
  if (_finished || !_socket) return;
  const QUrl& url = _request.url;
  const bool tls = url.scheme() == QLatin1String("https");
  QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() != -1 && url.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(url.port());
  QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  QByteArray head = _request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const HttpHeader& h : _request.headers) {
    // The framing and the connection are this reader's to say.
    static const QByteArrayView kOwn[] = {"Host", "Content-Length", "Transfer-Encoding", "Connection"};
    if (std::any_of(std::begin(kOwn), std::end(kOwn), [&h](QByteArrayView own) {
          return QByteArrayView(h.name).compare(own, Qt::CaseInsensitive) == 0;
        }))
      continue;
    head += h.name + ": " + h.value + "\r\n";
  }
  if (!_request.body.isEmpty() || (_request.method != "GET" && _request.method != "HEAD"))
    head += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  _socket->write(head + _request.body);
}

void HttpCall::onStreamBytes() {
  if (_finished || !_socket) return;
  const HttpResponseReader::Step step = _reader->feed(_socket->readAll());
  if (!step.error.isEmpty()) {
    fail(step.status || _response.status ? Failure::cut : Failure::network, step.error);
    return;
  }
  if (step.status) {
    _response.status = *step.status;
    _response.headers = step.headers;
    if (_response.status >= 300 && _response.status < 400) {
      fail(Failure::redirect, QStringLiteral("redirect not followed (status %1)").arg(_response.status));
      return;
    }
    bool known = false;
    const qint64 length = _response.header("Content-Length").toLongLong(&known);
    if (known && length > _request.maxBodyBytes) {
      fail(Failure::tooLarge, QStringLiteral("announced body of %1 bytes is over the cap").arg(length));
      return;
    }
    if (_request.onHead) {
      _request.onHead(_response.status, _response.headers);
      if (_finished) return;  // the listener aborted it
    }
  }
  if (!step.body.isEmpty()) {
    _received += step.body.size();
    if (_received > _request.maxBodyBytes) {
      fail(Failure::tooLarge, QStringLiteral("body over the cap of %1 bytes").arg(_request.maxBodyBytes));
      return;
    }
    if (_response.status >= 200 && _response.status < 300) {
      _request.onData(step.body);
      if (_finished) return;  // the listener aborted it
    } else {
      _response.body.append(step.body);
    }
  }
  if (step.done) endStream();
}

void HttpCall::onStreamClosed() {
  if (_finished || !_socket) return;
  onStreamBytes();
  if (_finished) return;
  if (_reader->closed()) {
    endStream();  // a body without framing ends with its connection
  } else if (_reader->headRead()) {
    fail(Failure::cut, QStringLiteral("the connection closed before the end of the body"));
  } else {
    fail(Failure::network, QStringLiteral("the connection closed before an answer"));
  }
}

void HttpCall::endStream() {
  if (_response.status < 200 || _response.status >= 300) {
    _response.failure = Failure::httpStatus;
    _response.errorText = QStringLiteral("HTTP %1").arg(_response.status);
  }
  _finished = true;
  complete();
}

void HttpCall::abort() { fail(Failure::cancelled, QStringLiteral("aborted")); }

void HttpCall::fail(Failure failure, QString text) {
  if (_finished) return;
  _finished = true;
  _response.failure = failure;
  _response.errorText = std::move(text);
  if (failure != Failure::tls) _response.untrustedCertificate = false;
  if (failure != Failure::httpStatus && failure != Failure::redirect) _response.body.clear();
  complete();
}

// The errors are not ignored (the handshake fails on them); they only tell an
// unknown issuer apart from a broken connection.
void HttpCall::noteSslErrors(const QList<QSslError>& errors) {
  for (const QSslError& e : errors)
    switch (e.error()) {
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToVerifyFirstCertificate:
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::CertificateUntrusted: _response.untrustedCertificate = true; break;
      default: break;
    }
}

void HttpCall::complete() {
  if (_reply) {
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
  }
  if (_socket) {
    QAbstractSocket* socket = _socket;
    _socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  // Always on a later turn, also for a call refused before it started.
  QTimer::singleShot(0, this, &HttpCall::deliver);
}

void HttpCall::deliver() {
  if (_delivered) return;
  _delivered = true;
  log();
  auto done = std::move(_done);
  if (done && (!_hasContext || _context)) done(std::move(_response));
  Q_EMIT finished();
  deleteLater();
}

void HttpCall::log() const {
  const bool all = _client->_logAll;
  if (_request.logTag.isEmpty() && !all) return;
  logLine(describeExchange(_request, _response, QDateTime::currentMSecsSinceEpoch() - _startedMs, all));
}

namespace {

QString maskedAddress(const HttpRequest& request) {
  QString address = maskedUrl(request.url);
  for (const QString& secret : request.maskInLog) {
    if (secret.isEmpty()) continue;
    address.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
    address.replace(secret, QStringLiteral("***"));
  }
  return address;
}

}  // namespace

QString describeExchange(const HttpRequest& request, const HttpResponse& response, qint64 elapsedMs,
                         bool withDetails) {
  // Masked whole, then cut: a cut first could split a secret past the rule's reach.
  constexpr qsizetype kBodyShown = 512;
  QString line = QLatin1Char('[') + (request.logTag.isEmpty() ? QStringLiteral("HTTP") : request.logTag) +
                 QStringLiteral("] ") + QString::fromLatin1(request.method) + QLatin1Char(' ') +
                 maskedAddress(request) + QStringLiteral(" -> ");
  line += response.status ? QString::number(response.status) : QStringLiteral("no answer");
  if (response.failure != Failure::none && response.failure != Failure::httpStatus)
    line += QStringLiteral(" (") + failureName(response.failure) + QStringLiteral(": ") +
            maskedText(response.errorText) + QLatin1Char(')');
  line += QStringLiteral(", %1 ms").arg(elapsedMs);
  QStringList lines{logEscaped(line)};
  if (withDetails) {
    // Each detail escaped on its own line, so a peer's text can never forge one.
    const auto add = [&lines](const char* arrow, const QString& text) {
      lines.append(QLatin1String(arrow) + logEscaped(text));
    };
    for (const HttpHeader& h : request.headers)
      add("  > ", QString::fromLatin1(h.name) + QStringLiteral(": ") + QString::fromUtf8(maskedHeaderValue(h.name, h.value)));
    if (!request.body.isEmpty()) add("  > ", maskedText(QString::fromUtf8(request.body)).left(kBodyShown));
    for (const HttpHeader& h : response.headers)
      add("  < ", QString::fromLatin1(h.name) + QStringLiteral(": ") + QString::fromUtf8(maskedHeaderValue(h.name, h.value)));
    if (!response.body.isEmpty()) add("  < ", maskedText(QString::fromUtf8(response.body)).left(kBodyShown));
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace net
