#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>

// The redirect of an installed app's OAuth sign-in (RFC 8252): a listener on
// 127.0.0.1 and a free port that takes the browser's redirect, checks its
// `state`, answers the browser with a short page and hands the `code` on.
// PKCE (RFC 7636, S256) values are made here too.
class OAuthLoopback final : public QObject {
  Q_OBJECT

 public:
  struct Result {
    enum class Kind { code, denied, timeout, cancelled, listenFailed };
    Kind kind = Kind::cancelled;
    QString code;   // with Kind::code
    QString error;  // the provider's "error" with Kind::denied
  };

  explicit OAuthLoopback(QObject* parent = nullptr);
  ~OAuthLoopback() override;

  // Listens on 127.0.0.1; false when no port could be had.
  bool listen();
  // "http://127.0.0.1:<port>/" once listening.
  [[nodiscard]] QString redirectUri() const;
  // The state the redirect must carry (made by listen()).
  [[nodiscard]] const QString& state() const { return _state; }

  // `done` runs once: with the code, a refusal, after `timeoutMs`, or on
  // cancel(). A request with another state (a stale tab, a forged link) is
  // answered with a refusal page and logged, and the wait goes on.
  void waitForRedirect(int timeoutMs, std::function<void(Result)> done);
  void cancel();

  // A PKCE verifier of 64 unreserved characters and its S256 challenge.
  [[nodiscard]] static QString newCodeVerifier();
  [[nodiscard]] static QString codeChallengeS256(const QString& verifier);
  // base64url of `bytes` random bytes, without padding.
  [[nodiscard]] static QString randomToken(int bytes = 32);

 private:
  void onConnection();
  void handle(class QTcpSocket* socket);
  void finish(Result result);

  QTcpServer _server;
  QTimer _timeout;
  QString _state;
  std::function<void(Result)> _done;
};
