#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "net/http_client.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Engine;
class OAuthLoopback;

// Google sign-in for an installed app on this desktop (RFC 8252): the system
// browser opens Google's consent page, the redirect comes back to a listener
// on 127.0.0.1, and the code is exchanged with its PKCE (S256) verifier. The
// refresh token goes to the credential store under the account's e-mail
// (which is the id of its "primary" calendar-list entry); access tokens stay
// in memory. A restart restores an account silently from its stored refresh
// token. Without the app's client id (a build setting) or Google's origins,
// nothing is offered and every call says it is not configured.
class GoogleSignIn final : public QObject {
  Q_OBJECT

 public:
  struct Error {
    enum class Code {
      notConfigured,  // no client id or no origin in this build
      cancelled,      // the user closed or refused the consent page
      interrupted,    // the browser did not come back in time, or could not be opened
      userMismatch,   // the redirect did not belong to this sign-in (its state)
      revoked,        // the stored refresh token was refused (invalid_grant)
      network,        // no answer from Google
      other,          // any other refusal
    };
    Code code = Code::other;
    QString detail;  // for logs; never a secret
  };
  template <class T>
  struct Outcome {
    std::optional<T> value;
    std::optional<Error> error;
    [[nodiscard]] bool ok() const { return !error.has_value(); }
  };
  struct Account {
    QString email;  // lower-case
    bool operator==(const Account&) const = default;
  };

  static constexpr int redirectTimeoutMs = 5 * 60 * 1000;

  explicit GoogleSignIn(Engine& engine);
  ~GoogleSignIn() override;

  [[nodiscard]] bool configured() const;
  // The scopes every authorisation asks for, in order.
  [[nodiscard]] static QStringList scopes();

  // The interactive sign-in: browser, consent, code exchange, the account's
  // e-mail. With `expected`, the tokens of another account are dropped, not
  // stored: the answer names that account and the caller refuses it.
  [[nodiscard]] QCoro::Task<Outcome<Account>> signIn(std::optional<QString> expected = std::nullopt);
  // Ends a sign-in waiting for the browser (as a closed page would).
  void cancelSignIn();
  // The account whose refresh token is stored for `email`, or none.
  [[nodiscard]] QCoro::Task<Outcome<std::optional<Account>>> restore(const QString& email);
  // A current access token for the account, without any screen: the cached
  // one while it lasts, else a refresh.
  [[nodiscard]] QCoro::Task<Outcome<QString>> accessToken(const QString& email);
  // Forgets the cached access token; true while a refresh token is known, so
  // the caller may ask once more.
  bool dropAccessToken(const QString& email);

  // Opens the consent page; tests replace it with a scripted browser.
  std::function<bool(const QUrl&)> openBrowser;

 private:
  struct Tokens {
    QString access;
    qint64 expiresAtMs = 0;  // on the engine's clock
    QString refresh;
  };
  [[nodiscard]] static QString storeKey(const QString& email);
  [[nodiscard]] QCoro::Task<Outcome<Tokens>> tokenRequest(QList<std::pair<QString, QString>> fields, QString refreshSent);
  [[nodiscard]] QCoro::Task<Outcome<QString>> primaryCalendarId(QString accessToken);
  [[nodiscard]] QCoro::Task<std::optional<QString>> readRefreshToken(QString email);
  // One JSON exchange with Google's sign-in side, 30 s at most.
  [[nodiscard]] QCoro::Task<net::HttpResponse> exchange(net::HttpRequest request);

  Engine& _engine;
  QHash<QString, Tokens> _tokens;  // by lower-case e-mail
  QPointer<OAuthLoopback> _loopback;
};
