#pragma once

#include "utils/json.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class Engine;

// Sign-in and binding through the messenger's QR page for web sites: the page's
// address, the test that recognises the redirect carrying the one-time code, and
// the exchange of that code at the account service. The screens live in user/ui/.
namespace messenger {

// The three settings the flow needs; without the app id or the redirect address
// there is no messenger sign-in and no binding.
struct MessengerSettings {
  QString appId;        // the app's id at the messenger's open platform
  QString qrOrigin;     // origin of the messenger's QR page (https, or this machine)
  QString redirectUri;  // where the messenger sends the code (the remote configuration's)

  [[nodiscard]] bool available() const { return !appId.isEmpty() && !qrOrigin.isEmpty() && !redirectUri.isEmpty(); }
  // The build's app id and QR origin (environment variables of the same names
  // override them) with `redirectUri` (the remote configuration's).
  [[nodiscard]] static MessengerSettings fromBuild(const QString& redirectUri);
};

// A fresh state for one dialog: 128 bits of the system's random source as 32
// lower-case hexadecimal digits. A constant state would let another site's
// redirect sign the user in to an account of its choosing.
[[nodiscard]] QString newState();

// The QR page: "<origin>/connect/qrconnect?appid=…&redirect_uri=…&response_type=code
// &scope=snsapi_login&state=…#wechat_redirect", the redirect address encoded as one
// URI component.
[[nodiscard]] QString qrPageAddress(const MessengerSettings& settings, const QString& state);

// What the dialog does with a navigation.
enum class RedirectVerdict {
  proceed,   // not a redirect for this dialog: the page loads it
  swallow,   // a redirect, but one is being exchanged or this code was: cancel it only
  exchange,  // cancel it and exchange `code`
};
struct RedirectDecision {
  RedirectVerdict verdict = RedirectVerdict::proceed;
  QString code;
  bool operator==(const RedirectDecision&) const = default;
};

// Whether an address is the redirect to `redirectUri` for this dialog: the same
// scheme, host and port, a path at or below the redirect's path (compared as
// parsed parts, so "…example.com.evil.net" is not "…example.com"), a non-empty
// `code` and exactly the expected `state`. A redirect arriving while `busy`, or
// with a code in `handled`, is swallowed. The redirect address is read once.
class RedirectMatcher final {
 public:
  RedirectMatcher(const QString& redirectUri, const QString& expectedState);
  [[nodiscard]] RedirectDecision decide(const QString& address, bool busy, const QSet<QString>& handled) const;

 private:
  bool _valid = false;
  int _port = -1;
  QStringList _segments;
  QString _prefix;  // scheme "://" host: a navigation not starting so is no redirect
  QString _state;
};
[[nodiscard]] RedirectDecision decideRedirect(const QString& address, const QString& redirectUri,
                                              const QString& expectedState, bool busy, const QSet<QString>& handled);

// The outcome of one code exchange, for the dialog to show.
struct ExchangeOutcome {
  bool ok = false;
  QString toast;           // what to tell the user (empty: already told)
  bool toastIsError = false;
  bool newAccount = false;  // a sign-in that created the account: offer to complete it
};

// Exchanges the codes of the messenger's redirects at the account service.
class MessengerLogin final : public QObject {
  Q_OBJECT

 public:
  explicit MessengerLogin(Engine& engine);

  static constexpr int exchangeTimeoutMs = 15000;
  int timeoutMs = exchangeTimeoutMs;  // a test's shorter wait

  // Sign-in (GET "/1.0/user/weixin/web/login") or binding (POST
  // "/1.0/user/weixin/web/bind" with the session's token) of `code`. A binding
  // goes ahead only while `bindUserId` is still the signed-in user.
  QCoro::Task<ExchangeOutcome> exchange(const QString& code, const QString& state, bool bindMode,
                                        std::optional<qint64> bindUserId = std::nullopt);

 private:
  Engine& _engine;
};

}  // namespace messenger
