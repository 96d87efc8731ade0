#pragma once

#include "automation/automation_socket_path.h"
#include "utils/json.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QThreadPool;

// The automation socket, served on a worker thread of its own. It accepts
// connections of the same user only, reads one request per connection up to
// the client's half-close, hands it over to the main loop and writes back the
// one reply it receives, then closes. It holds no app data: requests and
// replies cross threads as plain values.
//
// Made on the owning thread, moved to the worker thread; start() and stop()
// run there. postReply may be called from any thread.
class CalendarServerWorker final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString socketPath;
    int readTimeoutMs = 30000;
    // A client that does not read its reply in this time is dropped.
    int writeTimeoutMs = 10000;
    qsizetype maxRequestBytes = kAutomationMaxMessageBytes;
    // With this many open, a new client takes the place of the oldest one
    // that is sending or reading slowly: clients that stall never keep others
    // waiting. Connections whose request the app is working on stay.
    int maxConnections = 64;
    // A request longer than this is decoded on a pool thread, so that reading
    // and decoding it never holds up the other clients; shorter ones are
    // decoded at once. The pool: this one (it must outlive the worker), else
    // the worker's own.
    qsizetype inlineDecodeBytes = 64 * 1024;
    QThreadPool* decodePool = nullptr;
  };
  // A request that reads as a JSON object, on the worker thread: its "method"
  // as decoded (null when absent) and its "params" (an empty object when
  // absent or null). Its reply comes back through postReply.
  using Forward = std::function<void(quint64 connection, Json method, Json params)>;
  // On the worker thread once start() ends: empty when serving, else why not.
  using Started = std::function<void(const QString& error)>;

  CalendarServerWorker(Options options, Forward forward, Started started);
  ~CalendarServerWorker() override;

  void start();
  // Fails the replies still awaited, closes every connection and the socket.
  void stop();
  // The reply of a forwarded request; dropped when its connection is gone.
  void postReply(quint64 connection, Json reply);

 private:
  struct Connection;
  [[nodiscard]] QString listen();
  void acceptPending();
  void readFrom(quint64 id);
  void requestComplete(Connection& c);
  struct Decoded;
  [[nodiscard]] static Decoded decode(const QByteArray& text, qsizetype maxBytes);
  void decoded(Connection& c, Decoded request);
  void timedOut(quint64 id);
  // Closes the oldest connection paced by its client; false when none is.
  bool evictOldestStalled();
  void fail(Connection& c, const QString& error);
  void deliver(quint64 id, const Json& reply);
  void send(Connection& c, QByteArray bytes);
  void flush(quint64 id);
  void close(quint64 id);

  Options _options;
  Forward _forward;
  Started _started;
  int _listenFd = -1;
  QSocketNotifier* _listenNotifier = nullptr;
  quint64 _nextId = 1;
  std::map<quint64, std::unique_ptr<Connection>> _connections;
  std::unique_ptr<QThreadPool> _ownDecodePool;
};
