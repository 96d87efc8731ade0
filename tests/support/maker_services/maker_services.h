#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

// The emulator of the maker's services that every test (and the program
// oruvelia-service-emulator) talks to: one HTTPS server on 127.0.0.1 with the
// test certificate (tests/data/tls/), an HTTP/1.1 reader (Content-Length and
// chunked request bodies, keep-alive, `Connection: close`) and handlers routed
// by method and path prefix. A handler answers through an EmuReply: a plain,
// chunked, close-delimited or gzip-encoded body, an SSE stream, timed partial
// writes, a stall, a cut, a redirect, or an endless body made as the socket
// drains. Every request is kept (requests()) and logged, masked, as one JSON line
// per request in <stateDir>/requests.jsonl.

namespace emu {

struct Header {
  QByteArray name;
  QByteArray value;
};
using Headers = QList<Header>;

struct EmuRequest {
  QByteArray method;
  QByteArray target;  // as sent: the path and query
  QString path;       // decoded, without the query
  QUrlQuery query;
  Headers headers;
  QByteArray body;  // de-chunked
  int connection = 0;  // the connection's serial number (1, 2, …): shows keep-alive reuse

  [[nodiscard]] QByteArray header(QByteArrayView name) const;  // empty when absent
  [[nodiscard]] std::optional<Json> json() const;               // nullopt when the body is not JSON
  [[nodiscard]] QString queryValue(const QString& key) const;
};

// A piece of an answer written on its own, `delayMs` after the piece before it
// (after the head for the first one).
struct Piece {
  QByteArray bytes;
  int delayMs = 0;
};

// How a chunked answer ends.
enum class Ending {
  complete,  // the last chunk
  cut,       // the connection drops after the pieces, the body unfinished
  silence,   // nothing more is ever sent; the connection stays open
};

// A failure scripted for the requests to a path (by prefix, as routes match).
struct Fault {
  QByteArray method;  // empty: any
  QString path;
  int status = 0;                 // answer this status with {"errcode", "errmsg"} instead
  std::optional<qint64> errcode;  // answer 200 (or `status`) with this errcode instead
  QString errmsg = QStringLiteral("scripted fault");
  int delayMs = 0;                // answer this much later
  qint64 cutAfter = -1;           // close after this many body bytes of the answer
  int count = 0;                  // the next N requests; 0: every one until cleared
  QByteArray retryAfter;          // a Retry-After header on the scripted status (empty: none)

  [[nodiscard]] static std::optional<Fault> fromJson(const Json& value, QString* error);
  [[nodiscard]] Json toJson() const;
};

class Connection;
struct ReplyState;

// How a handler answers. Answer once; a later call is ignored. To answer later,
// keep a copy (copies share one answer) and call one of these when ready; a
// handler that returns with no answer and no copy kept gets a 500.
class EmuReply {
 public:
  EmuReply();

  // A body with Content-Length. `extra` headers go after Content-Type.
  void send(int status, const QByteArray& body = {}, const QByteArray& contentType = "application/json",
            const Headers& extra = {});
  void sendJson(int status, const Json& value, const Headers& extra = {});
  // Transfer-Encoding: chunked, one chunk per piece, written with its delay.
  void chunked(int status, const QList<Piece>& pieces, const QByteArray& contentType = "application/json",
               Ending ending = Ending::complete);
  // No length: the body ends when the connection closes.
  void closeDelimited(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
  // Content-Encoding: gzip with the compressed length.
  void gzip(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
  // Content-Length announced for all pieces, each written with its delay (a slow peer).
  void partial(int status, const QList<Piece>& pieces, const QByteArray& contentType = "application/json");
  // text/event-stream, close-delimited: each piece raw as it stands (events,
  // comments, or a UTF-8 character split across two pieces); then closed, or
  // left open when `keepOpen`.
  void sse(const QList<Piece>& pieces, bool keepOpen = false);
  // The head (a 200 announcing `bodyBytes` of JSON) and `bodyFirst` of its bytes
  // when `headFirst`, else nothing at all; then silence, the connection left open.
  void stall(bool headFirst, qint64 bodyFirst = 0, qint64 bodyBytes = 4096);
  // A 200 announcing `body` whole, of which `afterBytes` are written, then closed.
  void cut(qint64 afterBytes, const QByteArray& body = QByteArray(4096, 'x'));
  // A body of `totalBytes` ('x'), made `chunkBytes` at a time only as the socket
  // drains, so memory stays flat whatever the size. With `announceLength` it has
  // a Content-Length; without, it is close-delimited.
  void endless(qint64 totalBytes, int chunkBytes = 64 * 1024, bool announceLength = true,
               const QByteArray& contentType = "application/octet-stream");
  void redirect(int status, const QString& location);

  // Closes the connection after this answer (no keep-alive), as some servers do.
  void closeAfterwards();

  // More bytes of an answer left open (an SSE stream with `keepOpen`), written
  // after what it holds: false when its connection has gone.
  bool write(const QByteArray& bytes);
  // Ends such an open answer: the connection closes.
  void closeOpen();
  [[nodiscard]] bool isOpen() const;

  [[nodiscard]] bool answered() const;
  [[nodiscard]] const EmuRequest& request() const;

 private:
  friend class Connection;
  friend class MakerServices;
  std::shared_ptr<ReplyState> _state;
};

class MakerServices final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString stateDir;  // empty: a temporary folder, removed with the emulator
    quint16 port = 0;  // 0: a free one
  };

  MakerServices();
  explicit MakerServices(Options options);
  ~MakerServices() override;

  [[nodiscard]] bool isListening() const;
  [[nodiscard]] QString origin() const;  // "https://127.0.0.1:<port>"
  [[nodiscard]] quint16 port() const;
  [[nodiscard]] QString stateDir() const;
  [[nodiscard]] QString requestLogFile() const;  // <stateDir>/requests.jsonl
  [[nodiscard]] static QString caFile();         // the test CA (tests/data/tls/ca.pem)

  using Handler = std::function<void(const EmuRequest&, EmuReply&)>;
  // Routes requests whose path starts with `pathPrefix` (at a "/" or the end) and
  // whose method is `method` (empty: any) to `handler`; the longest prefix wins,
  // a route with a method before one without. Unrouted paths get a 404
  // {"error": "not emulated", "path": …}.
  void route(const QByteArray& method, const QString& pathPrefix, Handler handler);

  // Every request seen, in order (the control side's own excepted).
  [[nodiscard]] QList<EmuRequest> requests() const;
  void clearRequests();

  // The control side, also reachable over HTTP under /_emu/:
  //   POST   /_emu/faults   a Fault as JSON {"path", "method", "status", "errcode",
  //                        "errmsg", "delayMs", "cutAfter", "count", "retryAfter"} → {"faults": n}
  //   GET    /_emu/faults   the faults still scripted
  //   DELETE /_emu/faults   clears them
  //   GET    /_emu/state/<family>  that family's stored state as JSON
  //   POST   /_emu/reset    clears faults, requests and every family's state
  void addFault(Fault fault);
  void clearFaults();
  [[nodiscard]] QList<Fault> faults() const { return _faults; }
  // A family's stored state (what /_emu/state/<family> shows) and how to empty it.
  void addFamily(const QString& family, std::function<Json()> state, std::function<void()> reset = {});
  [[nodiscard]] Json state(const QString& family) const;  // null when no such family
  // A family's own control endpoint, "/_emu/<path>" (path without "/_emu"),
  // and the paths under it.
  void addControl(const QString& path, Handler handler);
  // More fields for the log line of the requests under a path prefix.
  void addLogDetail(const QString& pathPrefix, std::function<Json(const EmuRequest&)> detail);
  void reset();
  // The bearer tokens every family accepts, each naming its user: one store,
  // filled by the account service's sign-ins and refreshes (and by tests).
  QMap<QByteArray, qint64> tokens;
  [[nodiscard]] std::optional<qint64> userOfToken(const QByteArray& token) const {
    const auto it = tokens.constFind(token);
    return token.isEmpty() || it == tokens.constEnd() ? std::nullopt : std::optional<qint64>(*it);
  }
  [[nodiscard]] int connectionCount() const;  // connections accepted so far
  [[nodiscard]] int openConnections() const;  // connections still open
  // The most bytes one connection ever held unsent (the flow control's bound).
  [[nodiscard]] qint64 peakQueuedBytes() const;

 Q_SIGNALS:
  void requestSeen(const emu::EmuRequest& request);

 private:
  friend class Connection;
  void dispatch(Connection* connection, EmuRequest request);
  void answer(const EmuRequest& request, EmuReply& reply);
  void control(const EmuRequest& request, EmuReply& reply);
  std::optional<Fault> takeFault(const EmuRequest& request);
  void logAnswer(const EmuRequest& request, int status);
  [[nodiscard]] const Handler* handlerFor(const EmuRequest& request) const;

  struct Route {
    QByteArray method;
    QString prefix;
    Handler handler;
  };

  QSslServer _server;
  std::unique_ptr<QTemporaryDir> _tempDir;
  QString _stateDir;
  QFile _log;  // requests.jsonl, open from the first request on
  QList<Route> _routes;
  QList<EmuRequest> _requests;
  QList<Fault> _faults;
  struct Family {
    QString name;
    std::function<Json()> state;
    std::function<void()> reset;
  };
  QList<Family> _families;
  QList<QPair<QString, Handler>> _controls;
  QList<QPair<QString, std::function<Json(const EmuRequest&)>>> _logDetails;
  int _connections = 0;
  int _open = 0;
  qint64 _peakQueued = 0;
};

// A family of the maker's services (account, sync, AI…) on an emulator: on the
// one given, else on one of its own.
class ServiceFamily {
 public:
  ServiceFamily(const ServiceFamily&) = delete;
  ServiceFamily& operator=(const ServiceFamily&) = delete;

  [[nodiscard]] MakerServices& services() const { return *_services; }
  [[nodiscard]] QString baseUrl() const { return _services->origin(); }

 protected:
  explicit ServiceFamily(MakerServices* shared)
      : _own(shared ? nullptr : std::make_unique<MakerServices>()), _services(shared ? shared : _own.get()) {}
  ~ServiceFamily() = default;

  // The requests of this family (its path prefixes), in order.
  [[nodiscard]] QList<EmuRequest> requestsUnder(const QStringList& prefixes) const;
  // Answers `status` with `body` after `delayMs` (at once when 0).
  void sendLater(EmuReply& reply, int delayMs, int status, const QByteArray& body,
                 const QByteArray& contentType = "application/json") const;

 private:
  std::unique_ptr<MakerServices> _own;
  MakerServices* _services;
};

// The answer of a family whose endpoints are not emulated yet:
// 404 {"error": "not emulated", "family", "path"}.
void answerNotEmulated(const QString& family, const EmuRequest& request, EmuReply& reply);
// Routes `prefixes` to that answer.
void installNotEmulated(MakerServices& services, const QString& family, const QStringList& prefixes);

}  // namespace emu

using emu::EmuReply;
using emu::EmuRequest;
using emu::MakerServices;
