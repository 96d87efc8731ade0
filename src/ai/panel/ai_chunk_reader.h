#pragma once

#include "ai/service/ai_error.h"
#include "ai/service/ai_stream.h"
#include "net/coro.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Reads an AIStream from a coroutine, one piece per await: a chunk, the error,
// or the end. Each await resumes on a later turn of the event loop, so the
// stream's own delivery never runs the reader's code inside it.
//   AiChunkReader reader(service.chat(…), this);
//   for (;;) { auto next = reader.next(); const auto piece = co_await next; … }
class AiChunkReader final {
 public:
  struct Piece {
    QString chunk;
    std::optional<AiError> error;
    bool end = false;
  };

  AiChunkReader(AIStream* stream, QObject* context) : _stream(stream) {
    const std::shared_ptr<State> state = _state;
    stream->listen(context, {[state](const QString& chunk) { state->push({chunk, std::nullopt, false}); },
                             [state](const AiError& error) { state->push({{}, error, false}); },
                             [state] { state->push({{}, std::nullopt, true}); }});
  }

  [[nodiscard]] net::Answer<Piece> next() {
    return net::Answer<Piece>([state = _state](std::function<void(Piece)> answer) {
      if (!state->queue.isEmpty()) return answer(state->queue.takeFirst());
      state->waiter = std::move(answer);
    });
  }

  // Stops listening; what still arrives is dropped.
  void cancel() {
    if (_stream) _stream->cancelSubscription();
  }

 private:
  struct State {
    QList<Piece> queue;
    std::function<void(Piece)> waiter;
    void push(Piece piece) {
      if (waiter) return std::exchange(waiter, {})(std::move(piece));
      queue.append(std::move(piece));
    }
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
  QPointer<AIStream> _stream;
};
