#pragma once

#include "ai/service/ai_error.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// Reads a streamed reply of the AI service: UTF-8 bytes as they arrive (a
// character may be split between two pieces), events separated by a blank line
// ("\n\n" or "\r\n\r\n"), "data:" lines joined, "[DONE]" at the end, and each
// payload's text taken out of the usual reply shapes.
class AIStreamDecoder final {
 public:
  struct Step {
    QStringList chunks;
    bool done = false;              // "[DONE]" came: the rest of the body is dropped
    std::optional<AiError> error;   // malformed UTF-8
  };

  // One piece of the body.
  [[nodiscard]] Step feed(QByteArrayView bytes);
  // The end of the body: a leftover event is read whole.
  [[nodiscard]] Step finish();

  // What a decoded payload gives: its text, nothing, or a failed lookup (the
  // payload text itself is then passed on).
  enum class Take { content, none, failed };
  [[nodiscard]] static Take extractContent(const Json& value, QString* content);
  // The same answer read straight from the payload's text, without a document,
  // for the usual payloads; none when only the full parse can tell.
  [[nodiscard]] static std::optional<Take> _quickExtract(QByteArrayView payload, QString* content);

 private:
  void handlePayload(QByteArrayView payload, Step& step);

  // The body is read as UTF-8 bytes, which is what the payloads are parsed
  // from: only what is handed on becomes text.
  QByteArray _pending;     // the start of a character whose other bytes are still to come
  QByteArray _buffer;      // whole characters not yet read as events, from `_eventStart`
  qsizetype _eventStart = 0;
  qsizetype _scanFrom = 0;  // where the search for the next separator goes on
  bool _started = false;   // a byte-order mark is skipped only at the start
  bool _invalid = false;   // malformed UTF-8 came: every later piece fails too
  bool _done = false;
};

// A single-listener stream of text chunks from the AI service: chunks, then at
// most one error, then the end, exactly once. What arrives before anyone
// listens is kept in order. The stream owns its transfer; it belongs to the
// engine that started it and goes once it has been closed and delivered.
class AIStream final : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(const QString& chunk)> onChunk;
    std::function<void(const AiError& error)> onError;
    std::function<void()> onDone;  // after the last chunk or the error
  };

  explicit AIStream(QObject* parent = nullptr);
  ~AIStream() override;

  // Starts delivery to the handlers, on later turns of the event loop, while
  // `context` lives. A stream has one listener; a second call is ignored.
  void listen(QObject* context, Handlers handlers);
  // Stops delivery. The transfer runs on to its end (only the token stops it);
  // what still arrives is dropped.
  void cancelSubscription();

  [[nodiscard]] bool isClosed() const { return _closed; }
  [[nodiscard]] bool isListening() const { return _listening; }

  // The producer's side: each does nothing once the stream is closed.
  void addChunk(const QString& chunk);
  void addError(const AiError& error);
  void close();

 private:
  using Event = std::variant<QString, AiError, std::monostate>;  // chunk, error, end
  void push(Event event);
  void scheduleDelivery();
  void deliver();
  void finishIfSpent();

  QList<Event> _queue;
  Handlers _handlers;
  QPointer<QObject> _context;
  bool _closed = false;
  bool _listening = false;
  bool _unsubscribed = false;
  bool _deliveryScheduled = false;
  bool _endDelivered = false;
};
