#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include "support/maker_services/maker_services.h"

#include <functional>

// The maker's AI service: every request under
// "/1.0/tavuri/ai/<action>" is recorded and answered by a script (status,
// body pieces written one by one with chunked transfer coding, each after its
// delay, and how the reply ends: whole, cut off, or never). Scripts are taken
// in order from `nextReplies`, else made by `respond`, else `defaultReply`.
class AiServiceEmulator final : public QObject, public emu::ServiceFamily {
 public:
  struct Request {
    QByteArray method;
    QString path;
    QString action;  // the last segment of the path
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Json json;  // the body decoded; null when it is not JSON
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
  };

  using Piece = emu::Piece;
  using Ending = emu::Ending;

  struct Reply {
    int status = 200;
    QByteArray contentType = "text/event-stream; charset=utf-8";
    QList<Piece> pieces;
    Ending ending = Ending::complete;
    int headerDelayMs = 0;  // before the status line
  };

  // Scripts.
  // One "data: <payload>" event per payload, each ended by `separator`.
  [[nodiscard]] static Reply events(const QList<QByteArray>& payloads, const QByteArray& separator = "\n\n",
                                    int dripMs = 0);
  // The streamed answer of a chat-style model: one delta event per text, then "[DONE]".
  [[nodiscard]] static Reply deltas(const QStringList& texts, int dripMs = 0);
  // A whole body at once.
  [[nodiscard]] static Reply plain(const QByteArray& body, int status = 200,
                                   const QByteArray& contentType = "application/json");
  // A body of raw pieces as given.
  [[nodiscard]] static Reply raw(const QList<QByteArray>& pieces, int dripMs = 0);
  // Reads the request and never answers.
  [[nodiscard]] static Reply silent();
  // The delta event of one text, as a model streams it.
  [[nodiscard]] static QByteArray deltaPayload(const QString& text);

  explicit AiServiceEmulator(MakerServices* shared = nullptr);

  QList<Reply> nextReplies;
  std::function<Reply(const Request&)> respond;
  Reply defaultReply = plain("{}");
  // When not empty, a request without "Authorization: Bearer <one of these>" gets 401.
  QSet<QString> acceptedTokens;
  QList<Request> requests;
  // Called with each request as it arrives, before it is answered.
  std::function<void(const Request&)> onRequest;
  // Connections to the emulator that are still open (a silent or slow reply).
  [[nodiscard]] int openConnections() const { return services().openConnections(); }

 private:
  void handle(const EmuRequest& request, EmuReply& reply);
};
