#include "accounts/google/google_sign_in.h"

#include "build_settings.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "platform/credentials.h"
#include "platform/oauth_loopback.h"
#include "utils/log.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace {

QString googleClientId() {
  return qEnvironmentVariableIsSet("ORUVELIA_GOOGLE_CLIENT_ID") ? qEnvironmentVariable("ORUVELIA_GOOGLE_CLIENT_ID")
                                                                 : QStringLiteral(ORUVELIA_GOOGLE_CLIENT_ID);
}

QString googleClientSecret() {
  return qEnvironmentVariableIsSet("ORUVELIA_GOOGLE_CLIENT_SECRET") ? qEnvironmentVariable("ORUVELIA_GOOGLE_CLIENT_SECRET")
                                                                     : QStringLiteral(ORUVELIA_GOOGLE_CLIENT_SECRET);
}

QByteArray googleForm(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [key, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

using SignInError = GoogleSignIn::Error;

SignInError googleSignInError(SignInError::Code code, QString detail) { return SignInError{code, std::move(detail)}; }

}  // namespace

GoogleSignIn::GoogleSignIn(Engine& engine) : _engine(engine) {
  openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

GoogleSignIn::~GoogleSignIn() = default;

bool GoogleSignIn::configured() const {
  return !googleClientId().isEmpty() && net::serviceOrigin(net::Service::googleOAuth).configured() &&
         net::serviceOrigin(net::Service::google).configured();
}

QStringList GoogleSignIn::scopes() {
  return {QStringLiteral("https://www.googleapis.com/auth/calendar.events"),
          QStringLiteral("https://www.googleapis.com/auth/calendar.calendarlist.readonly")};
}

QString GoogleSignIn::storeKey(const QString& email) { return QStringLiteral("google/") + email.trimmed().toLower(); }

void GoogleSignIn::cancelSignIn() {
  if (_loopback) _loopback->cancel();
}

QCoro::Task<GoogleSignIn::Outcome<GoogleSignIn::Account>> GoogleSignIn::signIn(std::optional<QString> expected) {
  using Result = Outcome<Account>;
  if (!configured()) co_return Result{{}, googleSignInError(Error::Code::notConfigured, QStringLiteral("not configured"))};
  const QPointer<GoogleSignIn> self(this);
  auto* loopback = new OAuthLoopback(this);
  _loopback = loopback;
  const net::ScopeExit gone([loopback = QPointer<OAuthLoopback>(loopback)] {
    if (loopback) loopback->deleteLater();
  });
  if (!loopback->listen())
    co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("no loopback port"))};
  const QString verifier = OAuthLoopback::newCodeVerifier();
  const QString redirect = loopback->redirectUri();
  QUrl consent(net::serviceOrigin(net::Service::googleOAuth).origin + QStringLiteral("/o/oauth2/v2/auth"));
  QUrlQuery query;
  const auto add = [&query](const QString& key, const QString& value) {
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  };
  add(QStringLiteral("client_id"), googleClientId());
  add(QStringLiteral("redirect_uri"), redirect);
  add(QStringLiteral("response_type"), QStringLiteral("code"));
  add(QStringLiteral("scope"), scopes().join(QLatin1Char(' ')));
  add(QStringLiteral("code_challenge"), OAuthLoopback::codeChallengeS256(verifier));
  add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  add(QStringLiteral("state"), loopback->state());
  add(QStringLiteral("access_type"), QStringLiteral("offline"));
  add(QStringLiteral("prompt"), QStringLiteral("consent"));
  consent.setQuery(query);
  logLine(QStringLiteral("[GoogleSignIn] opening the consent page"));

  net::Await<OAuthLoopback::Result> redirected([loopback](std::function<void(OAuthLoopback::Result)> answer) {
    loopback->waitForRedirect(redirectTimeoutMs, std::move(answer));
  });
  if (!openBrowser || !openBrowser(consent)) loopback->cancel();
  const OAuthLoopback::Result back = co_await redirected;
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  switch (back.kind) {
    case OAuthLoopback::Result::Kind::code: break;
    case OAuthLoopback::Result::Kind::denied:
      co_return Result{{}, googleSignInError(Error::Code::cancelled, back.error)};
    case OAuthLoopback::Result::Kind::cancelled:
      co_return Result{{}, googleSignInError(Error::Code::cancelled, QStringLiteral("cancelled"))};
    case OAuthLoopback::Result::Kind::timeout:
    case OAuthLoopback::Result::Kind::listenFailed:
      co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("no redirect"))};
  }
  QList<std::pair<QString, QString>> fields = {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                               {QStringLiteral("code"), back.code},
                                               {QStringLiteral("redirect_uri"), redirect},
                                               {QStringLiteral("client_id"), googleClientId()},
                                               {QStringLiteral("code_verifier"), verifier}};
  if (!googleClientSecret().isEmpty()) fields.append({QStringLiteral("client_secret"), googleClientSecret()});
  const Outcome<Tokens> exchanged = co_await tokenRequest(fields, QString());
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  if (!exchanged.ok()) co_return Result{{}, exchanged.error};
  if (exchanged.value->refresh.isEmpty())
    co_return Result{{}, googleSignInError(Error::Code::other, QStringLiteral("no refresh token"))};
  const Outcome<QString> email = co_await primaryCalendarId(exchanged.value->access);
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  if (!email.ok()) co_return Result{{}, email.error};
  const QString key = email.value->trimmed().toLower();
  if (expected && !expected->trimmed().isEmpty() && key != expected->trimmed().toLower()) {
    logLine(QStringLiteral("[GoogleSignIn] another account signed in: its tokens are not kept"));
    co_return Result{Account{key}, {}};
  }
  net::Await<CredentialWrite> stored([this, key, refresh = exchanged.value->refresh](auto answer) {
    _engine.get<Credentials>().write(storeKey(key), refresh, nullptr, answer);
  });
  const CredentialWrite written = co_await stored;
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  if (!written.ok) logLine(QStringLiteral("[GoogleSignIn] the refresh token could not be stored: ") + written.error);
  _tokens.insert(key, *exchanged.value);
  logLine(QStringLiteral("[GoogleSignIn] signed in"));
  co_return Result{Account{key}, {}};
}

QCoro::Task<std::optional<QString>> GoogleSignIn::readRefreshToken(QString email) {
  const QString key = email.trimmed().toLower();
  if (const auto it = _tokens.constFind(key); it != _tokens.constEnd() && !it->refresh.isEmpty()) co_return it->refresh;
  net::Await<CredentialRead> read([this, key](auto answer) {
    _engine.get<Credentials>().read(storeKey(key), nullptr, answer);
  });
  const CredentialRead found = co_await read;
  if (found.status != CredentialRead::Status::found || found.secret.isEmpty()) co_return std::nullopt;
  _tokens[key].refresh = found.secret;
  co_return found.secret;
}

QCoro::Task<GoogleSignIn::Outcome<std::optional<GoogleSignIn::Account>>> GoogleSignIn::restore(const QString& emailIn) {
  using Result = Outcome<std::optional<Account>>;
  const QString email = emailIn.trimmed().toLower();
  if (!configured()) co_return Result{{}, googleSignInError(Error::Code::notConfigured, QStringLiteral("not configured"))};
  if (email.isEmpty()) co_return Result{std::optional<Account>(), {}};
  const std::optional<QString> refresh = co_await readRefreshToken(email);
  if (!refresh) co_return Result{std::optional<Account>(), {}};
  co_return Result{std::optional<Account>(Account{email}), {}};
}

bool GoogleSignIn::dropAccessToken(const QString& emailIn) {
  const auto it = _tokens.find(emailIn.trimmed().toLower());
  if (it == _tokens.end()) return false;
  it->access.clear();
  it->expiresAtMs = 0;
  return !it->refresh.isEmpty();
}

QCoro::Task<GoogleSignIn::Outcome<QString>> GoogleSignIn::accessToken(const QString& emailIn) {
  using Result = Outcome<QString>;
  const QString email = emailIn.trimmed().toLower();
  if (!configured()) co_return Result{{}, googleSignInError(Error::Code::notConfigured, QStringLiteral("not configured"))};
  const QPointer<GoogleSignIn> self(this);
  // A token that has a minute left is used; an older one is renewed first.
  if (const auto it = _tokens.constFind(email);
      it != _tokens.constEnd() && !it->access.isEmpty() && it->expiresAtMs - 60'000 > _engine.clock().nowMillis())
    co_return Result{it->access, {}};
  const std::optional<QString> refresh = co_await readRefreshToken(email);
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  if (!refresh) co_return Result{QString(), {}};  // nothing to renew with: no authorisation
  QList<std::pair<QString, QString>> fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                               {QStringLiteral("refresh_token"), *refresh},
                                               {QStringLiteral("client_id"), googleClientId()}};
  if (!googleClientSecret().isEmpty()) fields.append({QStringLiteral("client_secret"), googleClientSecret()});
  const Outcome<Tokens> renewed = co_await tokenRequest(fields, *refresh);
  if (!self) co_return Result{{}, googleSignInError(Error::Code::interrupted, QStringLiteral("gone"))};
  if (!renewed.ok()) {
    if (renewed.error->code == Error::Code::revoked) {
      // The grant is gone for good: forget it, so the account asks to be authorised again.
      _tokens.remove(email);
      _engine.get<Credentials>().remove(storeKey(email), nullptr, [](CredentialWrite) {});
      co_return Result{QString(), {}};
    }
    co_return Result{{}, renewed.error};
  }
  Tokens tokens = *renewed.value;
  if (tokens.refresh != *refresh) {
    _engine.get<Credentials>().write(storeKey(email), tokens.refresh, nullptr, [](CredentialWrite w) {
      if (!w.ok) logLine(QStringLiteral("[GoogleSignIn] the renewed refresh token could not be stored: ") + w.error);
    });
  }
  _tokens.insert(email, tokens);
  co_return Result{tokens.access, {}};
}

QCoro::Task<net::HttpResponse> GoogleSignIn::exchange(net::HttpRequest request) {
  request.setHeader("Accept", "application/json");
  request.deadlineMs = 30000;
  request.maxBodyBytes = 256 * 1024;
  request.expectJson = true;
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  co_return co_await sent;
}

QCoro::Task<GoogleSignIn::Outcome<GoogleSignIn::Tokens>> GoogleSignIn::tokenRequest(
    QList<std::pair<QString, QString>> fields, QString refreshSent) {
  using Result = Outcome<Tokens>;
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(net::serviceOrigin(net::Service::googleOAuth).origin + QStringLiteral("/token"));
  request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  request.body = googleForm(fields);
  QCoro::Task<net::HttpResponse> sent = exchange(request);
  const net::HttpResponse response = co_await sent;
  if (response.status == 0)
    co_return Result{{}, googleSignInError(Error::Code::network, net::failureName(response.failure))};
  const Json body = response.json ? *response.json : json::parse(response.body).value_or(Json());
  if (response.status != 200) {
    const QString error = body.is_object() ? json::getString(body, "error") : QString();
    const Error::Code code = error == QLatin1String("invalid_grant") ? Error::Code::revoked : Error::Code::other;
    logLine(QStringLiteral("[GoogleSignIn] token request refused: status=%1 error=%2").arg(response.status).arg(error));
    co_return Result{{}, googleSignInError(code, error)};
  }
  Tokens tokens;
  tokens.access = json::getString(body, "access_token");
  tokens.refresh = json::getString(body, "refresh_token");
  if (tokens.refresh.isEmpty()) tokens.refresh = refreshSent;  // a refresh keeps the token it sent
  tokens.expiresAtMs = _engine.clock().nowMillis() + json::optInt(body, "expires_in").value_or(3600) * 1000;
  if (tokens.access.isEmpty())
    co_return Result{{}, googleSignInError(Error::Code::other, QStringLiteral("no access token"))};
  co_return Result{tokens, {}};
}

QCoro::Task<GoogleSignIn::Outcome<QString>> GoogleSignIn::primaryCalendarId(QString accessToken) {
  using Result = Outcome<QString>;
  net::HttpRequest request;
  request.url = QUrl(net::serviceOrigin(net::Service::google).origin +
                     QStringLiteral("/calendar/v3/users/me/calendarList/primary"));
  request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
  QCoro::Task<net::HttpResponse> sent = exchange(request);
  const net::HttpResponse response = co_await sent;
  if (response.status == 0)
    co_return Result{{}, googleSignInError(Error::Code::network, net::failureName(response.failure))};
  const QString id = response.json ? json::getString(*response.json, "id") : QString();
  if (response.status != 200 || id.isEmpty())
    co_return Result{{}, googleSignInError(Error::Code::other, QStringLiteral("primary calendar %1").arg(response.status))};
  co_return Result{id, {}};
}
