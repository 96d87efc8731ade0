#include "accounts/google/google_calendar_auth.h"

#include "engine/engine.h"
#include "net/coro.h"

GoogleCalendarAuth::GoogleCalendarAuth(Engine& engine) : _engine(engine) {}

bool GoogleCalendarAuth::configured() const { return _engine.get<GoogleSignIn>().configured(); }

GoogleError GoogleCalendarAuth::fromSignIn(const GoogleSignIn::Error& error) {
  using Code = GoogleSignIn::Error::Code;
  switch (error.code) {
    case Code::notConfigured: return GoogleError::state(QStringLiteral("未配置 Google 登录，暂不能连接 Google 日历"));
    case Code::cancelled: return GoogleError::signIn(GoogleError::SignInCode::cancelled, error.detail);
    case Code::interrupted: return GoogleError::signIn(GoogleError::SignInCode::interrupted, error.detail);
    case Code::userMismatch: return GoogleError::signIn(GoogleError::SignInCode::mismatch, error.detail);
    case Code::network: return GoogleError::network(error.detail);
    case Code::revoked:
    case Code::other: break;
  }
  return GoogleError::signIn(GoogleError::SignInCode::other, error.detail);
}

QCoro::Task<GoogleResult<bool>> GoogleCalendarAuth::initialize() {
  // The facility needs no start-up of its own; only its configuration is checked.
  if (!configured()) co_return fromSignIn({GoogleSignIn::Error::Code::notConfigured, {}});
  co_return true;
}

QCoro::Task<GoogleResult<QString>> GoogleCalendarAuth::connect(std::optional<QString> expectedEmail) {
  if (_connecting) co_return GoogleError::state(QStringLiteral("Google 账号授权正在进行"));
  _connecting = true;
  bool* connecting = &_connecting;
  const net::ScopeExit done([connecting] { *connecting = false; });
  QCoro::Task<GoogleResult<bool>> init = initialize();
  const GoogleResult<bool> ready = co_await init;
  if (!ready.ok()) co_return *ready.error;
  std::optional<QString> expected;
  if (expectedEmail) expected = expectedEmail->trimmed().toLower();
  auto& facility = _engine.get<GoogleSignIn>();
  if (expected && !expected->isEmpty()) {
    std::optional<QString> candidate = _account;
    if (!candidate) {
      QCoro::Task<GoogleSignIn::Outcome<std::optional<GoogleSignIn::Account>>> restoring = facility.restore(*expected);
      const auto restored = co_await restoring;
      if (!restored.ok()) co_return fromSignIn(*restored.error);
      if (*restored.value) candidate = (*restored.value)->email;
    }
    if (candidate && candidate->toLower() == *expected) {
      // The authorisation of the scopes: a current token proves it still holds.
      QCoro::Task<GoogleSignIn::Outcome<QString>> authorizing = facility.accessToken(*expected);
      const auto token = co_await authorizing;
      if (token.ok() && !token.value->isEmpty()) {
        _account = *expected;
        co_return *expected;
      }
      if (!token.ok() && token.error->code != GoogleSignIn::Error::Code::revoked) co_return fromSignIn(*token.error);
    }
  }
  QCoro::Task<GoogleSignIn::Outcome<GoogleSignIn::Account>> signingIn = facility.signIn(expected);
  const auto signedIn = co_await signingIn;
  if (!signedIn.ok()) co_return fromSignIn(*signedIn.error);
  const QString email = signedIn.value->email.toLower();
  if (expected && !expected->isEmpty() && email != *expected)
    co_return GoogleError::state(QStringLiteral("请选择原来的 Google 账号"));
  _account = email;
  co_return email;
}

QCoro::Task<GoogleResult<QString>> GoogleCalendarAuth::accessTokenFor(QString emailIn) {
  QCoro::Task<GoogleResult<bool>> init = initialize();
  const GoogleResult<bool> ready = co_await init;
  if (!ready.ok()) co_return *ready.error;
  const QString email = emailIn.trimmed().toLower();
  auto& facility = _engine.get<GoogleSignIn>();
  std::optional<QString> account = _account;
  if (!account) {
    QCoro::Task<GoogleSignIn::Outcome<std::optional<GoogleSignIn::Account>>> restoring = facility.restore(email);
    const auto restored = co_await restoring;
    if (!restored.ok()) co_return fromSignIn(*restored.error);
    if (*restored.value) account = (*restored.value)->email;
  }
  if (!account) co_return GoogleError::state(QStringLiteral("本机未恢复 Google 登录状态，请在该账号菜单中重新授权"));
  if (account->toLower() != email)
    co_return GoogleError::state(QStringLiteral("本机 Google 账号与已关联日历不一致，请重新授权并选择原账号"));
  _account = *account;
  QCoro::Task<GoogleSignIn::Outcome<QString>> authorizing = facility.accessToken(email);
  const auto token = co_await authorizing;
  if (!token.ok()) co_return fromSignIn(*token.error);
  if (token.value->isEmpty())
    co_return GoogleError::state(QStringLiteral("Google 日历权限需要重新确认，请在该账号菜单中重新授权"));
  co_return *token.value;
}

bool GoogleCalendarAuth::invalidateAccessToken(const QString& email) {
  return _engine.get<GoogleSignIn>().dropAccessToken(email);
}

QString GoogleCalendarAuth::errorMessage(const GoogleError& error) {
  switch (error.kind) {
    case GoogleError::Kind::state: return error.message;
    case GoogleError::Kind::api: return error.api ? error.api->userMessage() : error.message;
    case GoogleError::Kind::signIn:
      switch (error.signInCode) {
        case GoogleError::SignInCode::cancelled: return QStringLiteral("Google 登录已取消");
        case GoogleError::SignInCode::interrupted: return QStringLiteral("暂时无法恢复 Google 登录状态，请稍后重试");
        case GoogleError::SignInCode::mismatch: return QStringLiteral("Google 登录账号与已关联日历不一致，请重新授权");
        case GoogleError::SignInCode::other: return QStringLiteral("Google 登录失败，请检查账号或授权配置后重试");
      }
      break;
    case GoogleError::Kind::network:
    case GoogleError::Kind::timeout: return QStringLiteral("连接 Google 时网络中断，请检查网络后重试");
    case GoogleError::Kind::format: break;
  }
  if (error.message.contains(QLatin1String("Connection error making token request")) ||
      error.message.contains(QStringLiteral("网络连接已中断")))
    return QStringLiteral("连接 Google 时网络中断，请检查网络后重试");
  return QStringLiteral("连接 Google 失败，请稍后重试");
}
