#pragma once

#include "net/coro.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class QAbstractSocket;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace net {

// Why an exchange gave no usable answer. `httpStatus` is an answer with a status
// outside 2xx (its body is kept); every other kind had no complete answer.
enum class Failure {
  none,
  notConfigured,  // the service has no origin in this build
  badAddress,     // not an http(s) address, or plain http to a host off this machine
  timeout,        // the exchange's deadline passed
  tooLarge,       // the body passed the call's cap; the transfer was aborted
  redirect,       // a redirect the call does not follow (or to another origin)
  network,        // no answer: refused, unreachable, reset before the head
  tls,            // no answer: the secure connection was not set up (handshake, certificate)
  cut,            // the head came, the body was cut off
  cancelled,      // the caller aborted it
  httpStatus,     // an answer with a status outside 2xx
  badJson,        // the call expects JSON and the 2xx body is not JSON
};

[[nodiscard]] QString failureName(Failure failure);

struct HttpHeader {
  QByteArray name;
  QByteArray value;
  bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
  QByteArray method = "GET";  // any verb: PROPFIND, REPORT, MKCOL pass through
  QUrl url;
  QList<HttpHeader> headers;
  QByteArray body;
  QIODevice* bodyStream = nullptr;  // a streamed upload in place of `body`; the caller keeps it alive
  int deadlineMs = 30000;            // over the whole exchange, not only idle time
  qint64 maxBodyBytes = 4 << 20;     // decoded bytes; past it the reply is aborted
  bool followRedirects = false;      // same origin (or http to https on its host), at most five
  bool expectJson = false;           // decode the body (a worker does it above 128 KiB)
  bool allowPlainHttp = false;       // http to a host off this machine (a user's own server)
  // A streamed reply: each piece as it arrives; the body is then not kept. Such a
  // reply is read by the layer's own HTTP/1.1 reader, which tells a body cut
  // between two chunks from its end (Qt 6.4 does not); it follows no redirect.
  std::function<void(QByteArrayView piece)> onData;
  // With `onData`: once, as soon as the head of the answer has come (a stream
  // that answers 200 is open from here on, before its first byte of body).
  std::function<void(int status, const QList<HttpHeader>& headers)> onHead;
  // When set, the exchange ends with one log line under this tag (the address and
  // headers masked by the one rule: no token, password, code or cookie).
  QString logTag;
  // Capabilities carried in the address itself (a share's token in its path):
  // every log line shows them as "***", as the masking rule does for query values.
  QStringList maskInLog;

  void setHeader(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
  Failure failure = Failure::none;
  int status = 0;  // 0: no HTTP answer
  QList<HttpHeader> headers;
  QByteArray body;
  std::optional<Json> json;  // with `expectJson`: the decoded body, when it is JSON
  QString errorText;         // for logs: what went wrong, never a secret
  // With Failure::tls: the server's certificate chains to no CA this client
  // trusts (self-signed, or a private CA that is neither in the system's store
  // nor in ORUVELIA_EXTRA_CA_FILE), as opposed to a handshake that broke.
  bool untrustedCertificate = false;
  QUrl url;                  // where the answer came from (after allowed redirects)

  [[nodiscard]] bool ok() const { return failure == Failure::none; }
  [[nodiscard]] QByteArray header(QByteArrayView name) const;
  [[nodiscard]] QString bodyText() const;  // decoded by the charset the reply names, else UTF-8
};

// Bodies at most this large are decoded on the caller's thread; larger ones on a worker.
inline constexpr qsizetype kInlineJsonBytes = 128 * 1024;

class HttpCall;
class HttpResponseReader;

// The one HTTP client of an engine (engine.get<net::HttpClient>()): every request to
// a server goes through it. Keep-alive connections are shared by its calls.
class HttpClient final : public QObject {
  Q_OBJECT

 public:
  explicit HttpClient(Engine& engine);
  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  // Sends one request. `done` runs exactly once, on a later turn of the event
  // loop, unless `context` is gone by then (its going also aborts the exchange);
  // a call in flight when the client goes answers Failure::cancelled at once.
  // The returned call can be aborted. Once the client is closed a call answers
  // Failure::cancelled without being sent.
  HttpCall* send(HttpRequest request, QObject* context, std::function<void(HttpResponse)> done);

  // The same as a coroutine: co_await client.fetch(request). The request is copied
  // before the first suspension (the task starts at once), so a temporary is fine.
  // It always resumes: `context` going aborts the exchange, which then resumes
  // the flow with Failure::cancelled, and so does the client's going.
  [[nodiscard]] QCoro::Task<HttpResponse> fetch(const HttpRequest& request, QObject* context = nullptr);

  // The TLS settings every call uses: the system's CAs plus ORUVELIA_EXTRA_CA_FILE's.
  // Made on first use: making them loads the TLS library and reads the system's CAs,
  // which a launch that sends nothing never needs.
  [[nodiscard]] const QSslConfiguration& sslConfiguration() const;

  // With ORUVELIA_HTTP_LOG=1 in the environment every exchange is logged, with its
  // headers and the start of its bodies, all masked.
  [[nodiscard]] bool logsEveryExchange() const { return _logAll; }

  // Ends every exchange in flight now, each answering Failure::cancelled at once,
  // and refuses those asked for later: the engine's client closes as the engine
  // begins to go, so the flows awaiting it end while their engine is whole.
  void close();

  // A wait before asking this client again (a back-off after a refusal):
  // `net::Answer<bool> pause = client.pause(ms); co_await pause;`. The client's
  // close ends it at once, the flow abandoned (see net::Abandoned) while its
  // engine is whole, instead of resuming once the engine went; after the close
  // it ends on the next turn, and the flow's next exchange answers cancelled.
  [[nodiscard]] Answer<bool> pause(std::chrono::milliseconds ms);

 private:
  friend class HttpCall;
  static constexpr int kCloseRounds = 64;
  QNetworkAccessManager* network();

  QNetworkAccessManager* _network = nullptr;
  mutable std::optional<QSslConfiguration> _ssl;
  bool _logAll = false;
  bool _closed = false;
  QObject* _pauses = new QObject(this);  // the pauses' timers, gone with the close
};

// One exchange in flight. It belongs to its client and goes after its answer.
class HttpCall final : public QObject {
  Q_OBJECT

 public:
  // Ends the exchange now with Failure::cancelled (nothing once it has ended).
  void abort();
  [[nodiscard]] bool isFinished() const { return _finished; }

 Q_SIGNALS:
  void finished();

 private:
  friend class HttpClient;
  HttpCall(HttpClient* client, HttpRequest request, QObject* context, std::function<void(HttpResponse)> done);
  void start();
  void startReply();
  void onHead();
  void onReadyRead();
  void onReplyFinished();
  void startStream();
  void sendStreamRequest();
  void onStreamBytes();
  void onStreamClosed();
  void endStream();
  void fail(Failure failure, QString text);
  void noteSslErrors(const QList<QSslError>& errors);
  void complete();
  void deliver();
  void log() const;

  HttpClient* _client;
  HttpRequest _request;
  QPointer<QObject> _context;
  bool _hasContext;
  std::function<void(HttpResponse)> _done;
  QPointer<QNetworkReply> _reply;
  QPointer<QAbstractSocket> _socket;            // a streamed reply's own connection
  std::shared_ptr<HttpResponseReader> _reader;  // and its reader
  HttpResponse _response;
  qint64 _received = 0;
  qint64 _startedMs = 0;
  bool _finished = false;
  bool _delivered = false;
};

// The log line of an exchange (masked), as `logTag` and ORUVELIA_HTTP_LOG write it.
[[nodiscard]] QString describeExchange(const HttpRequest& request, const HttpResponse& response, qint64 elapsedMs,
                                       bool withDetails);

// True for https, and for http to this machine (localhost, 127.0.0.0/8, ::1).
[[nodiscard]] bool isSecureOrLoopback(const QUrl& url);
[[nodiscard]] bool isLoopbackHost(const QString& host);
// The same scheme, host and port.
[[nodiscard]] bool sameOrigin(const QUrl& a, const QUrl& b);
// A redirect a call that follows redirects may take: to the same origin, or from
// http to https on the same host (a feed or picture moved to TLS).
[[nodiscard]] bool redirectAllowed(const QUrl& from, const QUrl& to);
// A redirect a public download (no credentials sent) may take: to any host over
// http or https, never from https down to http.
[[nodiscard]] bool redirectAllowedToAnyHost(const QUrl& from, const QUrl& to);

}  // namespace net
