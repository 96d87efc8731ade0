#pragma once

#include "capture/recognition_services.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// The shared HTTP and token half of the OCR and speech clients: one token cache
// per service kind ("ocr" or "speech"), kept in memory only.
class RecognitionClient final : public QObject {
 public:
  struct HttpReply {
    int status = 0;      // 0 when no HTTP answer came
    QByteArray body;
    QString error;       // a transport failure or a time-out; empty with a status
  };
  struct Request {
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> postBody;  // none: GET
    int timeoutMs = 0;
  };
  struct TokenResult {
    std::optional<QString> token;  // none: the service gave no token
    QString error;                 // the fetch failed
  };

  // `failurePrefix` starts the error of a token reply that is not 200.
  RecognitionClient(Engine& engine, QString tokenType, QString failurePrefix, QObject* parent);

  RecognitionServices services;

  // The cached token while it has not expired, else a fresh one. Only a
  // non-empty token is cached. Answers on a later turn; nothing after `context`
  // is gone (null: the client itself).
  void accessToken(QObject* context, std::function<void(TokenResult)> done);

  // The flow behind accessToken, a coroutine on the GUI loop. `context` going
  // aborts it: the fetch in flight is aborted and the flow stops after its
  // await. `finished` runs exactly once on every way out, an abort included
  // (then with the error "canceled").
  QCoro::Task<> tokenFlow(QPointer<QObject> context, std::function<void(TokenResult)> finished);

  // One request with an overall deadline; answers on a later turn unless
  // `context` goes first (which also ends the request).
  void send(const Request& request, QObject* context, std::function<void(HttpReply)> done);

  // A private folder (0700) for the clients' temporary files:
  // $XDG_RUNTIME_DIR when set, else a temporary folder of this client.
  [[nodiscard]] QString privateTempDir();

  // A reply value as text: strings as they are, null as "", others as JSON.
  [[nodiscard]] static QString valueText(const Json& value);
  // The token lifetime of a reply's "expires_in": an integer as it is, a text of
  // digits parsed, anything else 30 days.
  [[nodiscard]] static qint64 lifetimeSeconds(const Json& reply);

 private:
  Engine& _engine;
  QString _tokenType;
  QString _failurePrefix;
  std::optional<QString> _accessToken;
  qint64 _tokenExpiresAtMs = 0;
  std::unique_ptr<QTemporaryDir> _fallbackTemp;
};
