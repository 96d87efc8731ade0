#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include "support/maker_services/maker_services.h"

#include <functional>
#include <optional>

// The maker's AI service: every request under "/1.0/tavuri/ai/<action>" is
// checked against the client's contract (a known action; Content-Type
// "application/json" without a charset; "X-App-Source" and
// "X-Tavuri-AI-Capabilities" as the app sends them; a bearer or none; a JSON
// object body), answered 400 naming
// the failed check, recorded, logged (body verbatim, bearer masked) and
// answered by a script: status, body pieces written one by one with chunked
// transfer coding (each after its delay) or close-delimited, and how the reply
// ends (whole, cut off, or never). Scripts are taken from the action's own
// queue (`script`, or POST /_emu/ai/script), then `nextReplies`, then
// `respond`, then `defaultReply`, then the action's default reply in
// tests/data/ai/replies/, else "{}".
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
    int headerDelayMs = 0;      // before the status line; -1: never a status line
    bool closeDelimited = false;  // no length and no chunks: the body ends with the connection
  };

  // The wire names of the actions the app sends.
  [[nodiscard]] static const QStringList& actions();
  // A reply from its JSON form (what POST /_emu/ai/script takes):
  //   {"action", "status", "contentType", "headerDelayMs",
  //    "body": whole text | "events": [payload text, or {"comment": text}] with "separator" |
  //    "pieces": [{"text", "hex", "delayMs"}], "dripMs",
  //    "ending": "complete" | "cut" | "silent" | "close"}
  [[nodiscard]] static std::optional<Reply> replyFromJson(const Json& value, QString* error);
  // Queues a reply for the next request of one action.
  void script(const QString& action, Reply reply);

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
  // A reply file of tests/data/ai/replies/ by its name ("query-schedule.ids.sse"):
  // a .json body whole, a .sse stream as written; with `pieceBytes`, the body
  // in pieces of that many bytes (lines and characters cut anywhere).
  [[nodiscard]] static Reply stored(const QString& fileName, int pieceBytes = 0);
  // Reads the request and never answers.
  [[nodiscard]] static Reply silent();
  // The delta event of one text, as a model streams it.
  [[nodiscard]] static QByteArray deltaPayload(const QString& text);

  explicit AiServiceEmulator(MakerServices* shared = nullptr);

  QList<Reply> nextReplies;
  std::function<Reply(const Request&)> respond;
  // When set, it answers in place of the stored defaults.
  std::optional<Reply> defaultReply;
  // When not empty, a request without "Authorization: Bearer <one of these>" gets 401.
  QSet<QString> acceptedTokens;
  // Off for raw requests that are not the app's client.
  bool checkContract = true;
  QList<Request> requests;
  // Called with each request as it arrives, before it is answered.
  std::function<void(const Request&)> onRequest;
  // Connections to the emulator that are still open (a silent or slow reply).
  [[nodiscard]] int openConnections() const { return services().openConnections(); }

 private:
  void handle(const EmuRequest& request, EmuReply& reply);
  void control(const EmuRequest& request, EmuReply& reply);
  [[nodiscard]] QString contractProblem(const Request& request) const;
  [[nodiscard]] std::optional<Reply> storedDefault(const QString& action) const;
  QHash<QString, QList<Reply>> _scripts;
};
