#include "user/user_manager.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "platform/credentials.h"
#include "engine/preferences_store.h"
#include "sync/error_codes.h"
#include "utils/json.h"
#include "utils/log.h"
#include "build_settings.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kSessionTokenPreference = QStringLiteral("auth_token");  // older versions kept the token here, in clear
const QString kSessionDemoPreference = QStringLiteral("auth_demo_session");
const QString kSessionUserInfoPreference = QStringLiteral("auth_user_info");
// The sign-in names of the account whose unsent changes the machine keeps, as
// digests: a sign-in as another account is refused before it is sent.
const QString kRetainedSignInPreference = QStringLiteral("retained_account_sign_in_v1");

// One sign-in name in the form two spellings of it share: an address
// trimmed and lower-cased, a number by its last eleven digits (without
// country code or spaces). Empty when there is nothing to compare: a number
// shown masked is no number.
QString signInNameForm(const char* key, const QString& value) {
  const QString trimmed = value.trimmed();
  if (qstrcmp(key, "email") == 0) return trimmed.toLower();
  if (trimmed.contains(u'*')) return {};
  QString digits;
  for (const QChar c : trimmed)
    if (c.isDigit()) digits += c;
  return digits.size() < 5 ? QString() : digits.right(11);
}

// The digest stored for a sign-in name, salted with the account's id.
QString signInNameDigest(qint64 accountId, const char* key, const QString& value) {
  const QString form = signInNameForm(key, value);
  if (form.isEmpty()) return {};
  const QByteArray text = QByteArray::number(accountId) + ':' + key + ':' + form.toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// The kept account as the account page names it (its nickname, else its
// number, else its address), the number and address masked: the record that
// keeps it holds no sign-in name in the clear.
QString retainedAccountLabel(const UserInfo& user) {
  if (const QString nick = user.nickName.trimmed(); !nick.isEmpty()) return nick;
  if (const QString phone = user.phone.trimmed(); !phone.isEmpty())
    return phone.size() > 7 ? phone.left(3) + QStringLiteral("****") + phone.right(4) : QStringLiteral("****");
  if (const QString email = user.email.trimmed(); !email.isEmpty()) {
    const qsizetype at = email.indexOf(u'@');
    return at > 0 ? email.left(1) + QStringLiteral("***") + email.mid(at) : QStringLiteral("***");
  }
  return {};
}

// The refusal names the kept account, so the user knows which one to sign in
// with: by its name when the record of it has one, else by its id.
QString keptAccountRefusal(qint64 accountId, const QString& name) {
  return QString::fromUtf8("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换其他账号") +
         (name.isEmpty() ? QStringLiteral("（原账号 ID：%1）").arg(accountId) : QStringLiteral("（原账号：%1）").arg(name));
}

QString sessionText(const char* text) { return QString::fromUtf8(text); }

const QString& sessionStaleReplyText() {
  static const QString text = sessionText("登录状态已变化，忽略旧响应");
  return text;
}

// Waits for a preference write; true when it was stored.
QCoro::Task<bool> sessionAwaitPreference(const std::function<void(PreferencesStore::Done)>& start) {
  net::Answer<bool> stored([start](std::function<void(bool)> done) { start(std::move(done)); });
  co_return co_await stored;
}

// The object a reply holds under `key`; null when absent or not an object.
const Json* sessionReplyObject(const Json& reply, const char* key) {
  if (!reply.is_object()) return nullptr;
  const auto it = reply.find(key);
  return it != reply.end() && it->is_object() ? &*it : nullptr;
}

// A reply's text under `key`: a string as it is, a number by its digits; none otherwise.
std::optional<QString> sessionReplyText(const Json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return json::toQ(it->get<std::string>());
  if (it->is_number()) return json::toQ(it->dump());
  return std::nullopt;
}

// The service's code under "errcode" (or "error"): an integer, another number by
// its integer part, digit text by its value; none when there is no usable one.
std::optional<qint64> sessionReplyCode(const Json& reply) {
  const Json* value = nullptr;
  for (const char* key : {"errcode", "error"}) {
    const auto it = reply.find(key);
    if (it != reply.end() && !it->is_null()) {
      value = &*it;
      break;
    }
  }
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<qint64>();
  if (value->is_number()) return qint64(value->get<double>());
  const QString text = value->is_string() ? json::toQ(value->get<std::string>()) : json::toQ(value->dump());
  bool ok = false;
  const qint64 code = text.trimmed().toLongLong(&ok);
  return ok ? std::optional(code) : std::nullopt;
}

}  // namespace

UserManager::Config UserManager::Config::fromBuild() {
  // As every service setting: the environment variable of the same name, when
  // set, stands in for the build's value.
  const auto setting = [](const char* name, const QString& built) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : built;
  };
  return {net::serviceOrigin(net::Service::account).origin,
          setting("ORUVELIA_DEMO_ACCOUNT_PASSWORD", QStringLiteral(ORUVELIA_DEMO_ACCOUNT_PASSWORD)),
          setting("ORUVELIA_DEMO_ACCOUNT_IDENTIFIER", QStringLiteral(ORUVELIA_DEMO_ACCOUNT_IDENTIFIER))};
}

bool UserManager::storedSessionIsDemo() const {
  return _engine.preferences().getBool(kSessionDemoPreference).value_or(false);
}

UserManager::UserManager(Engine& engine, Config config) : _engine(engine), _config(std::move(config)) {}

UserManager::~UserManager() = default;

UserSessionPorts& UserManager::_ports() const { return _engine.get<UserSessionPorts>(); }

bool UserManager::hasLegacyStoredToken() const {
  return !_engine.preferences().getString(kSessionTokenPreference).value_or(QString()).isEmpty();
}

QString UserManager::md5Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString UserManager::apiUrl(const QString& path) const {
  QString base = _config.apiBaseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString tail = path;
  while (tail.startsWith(QLatin1Char('/'))) tail.remove(0, 1);
  return base + QStringLiteral("/1.0/") + tail;
}

QString UserManager::_tryDecodeBase64(const QString& nickName) {
  if (nickName.isEmpty() || nickName.size() % 4 != 0) return nickName;
  for (const QChar c : nickName) {
    const char16_t u = c.unicode();
    const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
                          u == '/' || u == '=';
    if (!alphabet) return nickName;
  }
  const auto decoded = QByteArray::fromBase64Encoding(
      nickName.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return nickName;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(*decoded);
  if (utf8.hasError() || text.trimmed().isEmpty()) return nickName;
  for (const QChar c : text)
    if (c.unicode() < 32 || c == QChar::ReplacementCharacter) return nickName;
  return text;
}

// ---- the service client ----------------------------------------------------------

QCoro::Task<ApiResult> UserManager::_get(const QString& path, const Query& query, bool auth) {
  QCoro::Task<ApiResult> exchange = _exchange("GET", path, query, nullptr, auth);
  co_return co_await exchange;
}

QCoro::Task<ApiResult> UserManager::_post(const QString& path, const Json& body, bool auth) {
  QCoro::Task<ApiResult> exchange = _exchange("POST", path, {}, body.is_null() ? Json::object() : body, auth);
  co_return co_await exchange;
}

bool UserManager::_isAuthFailureCode(int code) {
  return code == errCodeTokenExpired || code == errCodeUnauthorized || code == 401;
}

ApiResult UserManager::_parseResponse(int status, const std::optional<Json>& reply, const QString& error) const {
  if (!reply || !reply->is_object()) {
    if (status == 401) return ApiResult::failure(humanReadableError(401), 401);
    return ApiResult::failure(sessionText("解析失败:") + (error.isEmpty() ? QStringLiteral("not a JSON object") : error));
  }
  const bool answered = status >= 200 && status < 300;
  qint64 code = 401;
  if (status != 401) {
    code = sessionReplyCode(*reply).value_or(answered ? 0 : status);
    // A refusal never reads as success because its body says 0.
    if (code == 0 && !answered) code = status;
  }
  std::optional<QString> message = sessionReplyText(*reply, "errmsg");
  if (!message) message = sessionReplyText(*reply, "message");
  return {code == 0, int(code), message, *reply};
}

QCoro::Task<ApiResult> UserManager::_exchange(const QByteArray& method_, const QString& path_, const Query& query_,
                                              const Json& body_, bool auth) {
  const QByteArray method = method_;
  const QString path = path_;
  const Query query = query_;
  const Json body = body_;
  QPointer<UserManager> self(this);
  if (_config.apiBaseUrl.isEmpty()) co_return ApiResult::failure(sessionText("未配置账号服务"));
  // A further window holds only a placeholder for the token: it never calls the service.
  if (!_engine.isMain()) co_return ApiResult::failure(sessionText("账号服务只在主窗口中使用"));
  const quint64 generation = _sessionGeneration;
  for (int attempt = 0;; ++attempt) {
    const std::optional<QString> sentToken = token;
    net::HttpRequest request;
    request.method = method;
    QUrl url(apiUrl(path));
    if (!query.isEmpty()) {
      QUrlQuery items(url);
      for (const auto& [key, value] : query) items.addQueryItem(key, value);
      url.setQuery(items);
    }
    request.url = url;
    request.setHeader("Content-Type", "application/json");
    if (auth && sentToken && !sentToken->isEmpty()) request.setHeader("Authorization", "Bearer " + sentToken->toUtf8());
    if (method == "POST") request.body = json::dumpBytes(body);
    request.deadlineMs = requestTimeoutMs;
    request.maxBodyBytes = maxReplyBytes;
    request.expectJson = true;
    QCoro::Task<net::HttpResponse> fetch = _engine.get<net::HttpClient>().fetch(request, this);
    const net::HttpResponse response = co_await fetch;
    if (!self) co_return ApiResult::failure(sessionStaleReplyText());
    if (response.failure == net::Failure::timeout) co_return ApiResult::failure(sessionText("请求超时，请稍后重试"));
    if (response.failure != net::Failure::none && response.failure != net::Failure::httpStatus &&
        response.failure != net::Failure::badJson)
      co_return ApiResult::failure(sessionText("网络连接失败，请稍后重试"));
    // A sign-in, sign-out or expiry meanwhile: the answer belongs to a session that has gone.
    if (auth && _sessionGeneration != generation) co_return ApiResult::failure(sessionStaleReplyText());
    QString parseError = response.errorText;
    if (!response.json && response.failure == net::Failure::httpStatus) (void)json::parse(response.body, &parseError);
    ApiResult result = _parseResponse(response.status, response.json, parseError);
    if (auth && (response.status == 401 || _isAuthFailureCode(result.errCode))) {
      const int code = response.status == 401 ? 401 : result.errCode;
      // Sent with a token a refresh has replaced since: once more with the new one.
      if (attempt == 0 && token && !token->isEmpty() && token != sentToken) continue;
      markSessionExpired(humanReadableError(code));
    }
    co_return result;
  }
}

// ---- storage ---------------------------------------------------------------------

QCoro::Task<QString> UserManager::_persistToken(const std::optional<QString>& value_) {
  const std::optional<QString> value = value_;
  QPointer<UserManager> self(this);
  // A new token is in use at once; a token is forgotten only once the store
  // no longer holds it, so a refused removal leaves the session whole.
  const bool removing = !value || value->isEmpty();
  const std::optional<QString> before = token;
  if (!removing) token = value;
  auto& credentials = _engine.get<Credentials>();
  net::Answer<CredentialWrite> write([this, &credentials, value](std::function<void(CredentialWrite)> done) {
    if (value && !value->isEmpty()) credentials.write(tokenKey, *value, this, std::move(done));
    else credentials.remove(tokenKey, this, std::move(done));
  });
  const CredentialWrite written = co_await write;
  if (!self) co_return QString();
  // A sign-in meanwhile brought a token of its own: that one stays.
  if (removing && written.ok && token == before) token.reset();
  // Whatever the store did, the clear-text copy of older versions goes.
  if (_engine.preferences().getString(kSessionTokenPreference)) _engine.preferences().remove(kSessionTokenPreference);
  if (!written.ok) logLine(QStringLiteral("[UserManager] 登录凭据未能保存: ") + written.error);
  co_return written.ok ? QString() : (written.error.isEmpty() ? QStringLiteral("credential store refused") : written.error);
}

QCoro::Task<bool> UserManager::_persistUserInfo(const std::optional<UserInfo>& user_) {
  const std::optional<UserInfo> user = user_;
  auto& prefs = _engine.preferences();
  QCoro::Task<bool> stored = sessionAwaitPreference([&prefs, user](PreferencesStore::Done done) {
    if (user) prefs.setString(kSessionUserInfoPreference, json::dump(user->toStoredJson()), std::move(done));
    else prefs.remove(kSessionUserInfoPreference, std::move(done));
  });
  co_return co_await stored;
}

QCoro::Task<bool> UserManager::_persistDemoSession(bool demo) {
  auto& prefs = _engine.preferences();
  QCoro::Task<bool> stored = sessionAwaitPreference(
      [&prefs, demo](PreferencesStore::Done done) { prefs.setBool(kSessionDemoPreference, demo, std::move(done)); });
  co_return co_await stored;
}

QCoro::Task<bool> UserManager::_persistSession(const std::optional<QString>& value_, bool demo) {
  const std::optional<QString> value = value_;
  QPointer<UserManager> self(this);
  QCoro::Task<QString> tokenStored = _persistToken(value);
  co_await tokenStored;
  if (!self) co_return false;
  QCoro::Task<bool> recordStored = _persistUserInfo(currentUser);
  co_await recordStored;
  if (!self) co_return false;
  QCoro::Task<bool> demoStored = _persistDemoSession(demo);
  co_await demoStored;
  co_return !self.isNull();
}

QCoro::Task<QString> UserManager::_clearPersistedSessionState() {
  QPointer<UserManager> self(this);
  auto& prefs = _engine.preferences();
  // The token first: while the store still holds it, the user record stays,
  // so a sign-out the store refused can be tried again from where it was.
  QCoro::Task<QString> tokenGone = _persistToken(std::nullopt);
  const QString tokenError = co_await tokenGone;
  if (!self || !tokenError.isEmpty()) co_return tokenError;
  QCoro::Task<bool> record = _persistUserInfo(std::nullopt);
  co_await record;
  if (!self) co_return QString();
  QCoro::Task<bool> demo = _persistDemoSession(false);
  co_await demo;
  if (!self) co_return QString();
  QCoro::Task<bool> birthday = sessionAwaitPreference([&prefs](PreferencesStore::Done done) {
    prefs.remove(QString::fromLatin1(kBirthdayIsoKey));
    prefs.remove(QString::fromLatin1(kBirthdayInfoKey), std::move(done));
  });
  co_await birthday;
  if (!self) co_return QString();
  birthdayVersion.increment();
  co_return tokenError;
}

// ---- state -----------------------------------------------------------------------

void UserManager::_clearAuthIssueState() {
  isSessionExpired = false;
  pendingAuthIssueMessage.reset();
}

void UserManager::_clearRemoteReminderStatus() {
  _lastRemoteStatusRefreshAtMs.reset();
  if (!remoteReminderStatus) return;
  remoteReminderStatus.reset();
  Q_EMIT remoteReminderStatusChanged();
}

void UserManager::_applySignedOutState() {
  isDemoSession = false;
  _clearAuthIssueState();
  token.reset();
  currentUser.reset();
  userSettings.reset();
  notificationTargets.reset();
  _clearRemoteReminderStatus();
  ++_sessionGeneration;
}

void UserManager::_refreshGlobalViews() {
  if (const auto& refresh = _ports().local.refreshGlobalViews) refresh();
}

void UserManager::_setLoggingOut(bool value) {
  if (_loggingOut == value) return;
  _loggingOut = value;
  Q_EMIT loggingOutChanged(value);
}

void UserManager::_setLogoutError(std::optional<QString> value) {
  if (_logoutError == value) return;
  _logoutError = std::move(value);
  Q_EMIT logoutErrorChanged();
}

void UserManager::_applyRemoteSettings() {
  if (userSettings) Q_EMIT remoteSettingsArrived(*userSettings);
}

UserInfo UserManager::_demoUser() const {
  return UserInfo::demo(_config.demoIdentifier, _engine.clock().nowMillis() / 1000);
}

Json UserManager::_clientContext() const {
  const auto& context = _ports().telemetry.clientContext;
  Json fields = context ? context() : Json::object();
  return fields.is_object() ? fields : Json::object();
}

QCoro::Task<SessionStepAnswer> UserManager::_step(const std::function<void(SessionStepDone)>& call_) {
  const std::function<void(SessionStepDone)> call = call_;
  if (!call) co_return SessionStepAnswer{};
  net::Answer<SessionStepAnswer> answer([call](SessionStepDone done) { call(std::move(done)); });
  co_return co_await answer;
}

QCoro::Task<std::optional<qint64>> UserManager::_retainedAccount() {
  const auto port = _ports().sync.retainedAccount;
  if (!port) co_return std::nullopt;
  net::Answer<std::optional<qint64>> answer([port](std::function<void(std::optional<qint64>)> done) { port(std::move(done)); });
  co_return co_await answer;
}

std::optional<QString> UserManager::consumePendingAuthIssueMessage() {
  std::optional<QString> message = std::move(pendingAuthIssueMessage);
  pendingAuthIssueMessage.reset();
  return message;
}

// ---- start-up and expiry ---------------------------------------------------------

QCoro::Task<> UserManager::init() {
  QPointer<UserManager> self(this);
  _clearAuthIssueState();
  auto& prefs = _engine.preferences();
  auto& credentials = _engine.get<Credentials>();
  net::Answer<CredentialRead> read(
      [this, &credentials](std::function<void(CredentialRead)> done) { credentials.read(tokenKey, this, std::move(done)); });
  const CredentialRead stored = co_await read;
  if (!self) co_return;
  token.reset();
  if (stored.status == CredentialRead::Status::found && !stored.secret.isEmpty()) token = stored.secret;
  if (stored.status == CredentialRead::Status::failed)
    logLine(QStringLiteral("[UserManager] 登录凭据读取失败: ") + stored.error);
  const std::optional<QString> legacy = prefs.getString(kSessionTokenPreference);
  if (!token && legacy && !legacy->isEmpty()) {
    // Once: the clear-text token of older versions moves into the credential store.
    QCoro::Task<QString> moved = _persistToken(*legacy);
    const QString error = co_await moved;
    if (!self) co_return;
    if (!error.isEmpty()) prefs.setString(kSessionTokenPreference, *legacy);  // not lost while the store refuses
  } else if (legacy) {
    prefs.remove(kSessionTokenPreference);
  }
  isDemoSession = prefs.getBool(kSessionDemoPreference).value_or(false);
  if (const auto text = prefs.getString(kSessionUserInfoPreference); text && !text->isEmpty()) {
    if (const auto map = json::parse(*text); map && map->is_object()) {
      if (auto user = UserInfo::fromJson(*map)) {
        const QString decoded = _tryDecodeBase64(user->nickName);
        if (!decoded.trimmed().isEmpty()) user->nickName = decoded;
        currentUser = std::move(*user);
      }
    }
  }
  if (isDemoSession) {
    token.reset();
    currentUser = _demoUser();
    QCoro::Task<SessionStepAnswer> seeded = _step(_ports().demoData.ensureDemoCourseTables);
    const SessionStepAnswer seeding = co_await seeded;
    if (!self) co_return;
    if (!seeding.error.isEmpty()) logLine(sessionText("演示课程表补种失败: ") + seeding.error);
    QCoro::Task<bool> record = _persistUserInfo(currentUser);
    co_await record;
    if (!self) co_return;
    notifyAuthStateChanged();
    co_return;
  }
  if (token || currentUser) notifyAuthStateChanged();
  if (token) _refreshUserInfoAfterStartup(_sessionGeneration);  // not awaited: start-up goes on
}

QCoro::Task<> UserManager::_refreshUserInfoAfterStartup(quint64 generation) {
  QPointer<UserManager> self(this);
  QCoro::Task<ApiResult> refresh = fetchUserInfo(generation, true);
  const ApiResult result = co_await refresh;
  if (!self) co_return;
  if (!result.success) {
    logLine(QStringLiteral("UserManager.init: silent refresh failed, keep local data/session, errCode=") +
            QString::number(result.errCode) + QStringLiteral(", msg=") + result.message.value_or(QString()));
    co_return;
  }
  QTimer::singleShot(3000, this, [this] {
    if (const auto& syncAll = _ports().sync.syncAll; syncAll && isCloudSyncEnabled()) syncAll([](SessionStepAnswer) {});
  });
  if (const auto& checkin = _ports().checkin.init) checkin();
}

void UserManager::markSessionExpired(const std::optional<QString>& message) {
  if (isDemoSession) return;
  if ((!token || token->isEmpty()) && !currentUser) return;
  const QString text =
      message && !message->trimmed().isEmpty() ? *message : humanReadableError(401);
  const bool wasExpired = isSessionExpired;
  const bool changed = pendingAuthIssueMessage != text;
  isSessionExpired = true;
  pendingAuthIssueMessage = text;
  isDemoSession = false;
  token.reset();
  _clearRemoteReminderStatus();
  ++_sessionGeneration;
  notifyAuthStateChanged();
  _refreshGlobalViews();
  if (!wasExpired || changed) authIssueVersion.increment();
  if (!_authInvalidationPauseRunning) {
    _authInvalidationPauseRunning = true;
    _runAuthInvalidationPause();
  }
}

QCoro::Task<> UserManager::_runAuthInvalidationPause() {
  QPointer<UserManager> self(this);
  net::ScopeExit done([self] {
    if (self) self->_authInvalidationPauseRunning = false;
  });
  const auto stillExpired = [this] { return isSessionExpired && !token && !isDemoSession; };
  if (stillExpired()) {
    QCoro::Task<QString> tokenGone = _persistToken(std::nullopt);
    co_await tokenGone;
    if (!self) co_return;
    QCoro::Task<bool> demo = _persistDemoSession(false);
    co_await demo;
    if (!self) co_return;
  }
  if (const auto& reset = _ports().reminders.reset) reset();
  if (const auto& clear = _ports().checkin.clear) clear();
  if (stillExpired()) {
    if (const auto& pause = _ports().sync.pauseCloudSyncForAuthInvalidation) pause();
  }
}

void UserManager::handleRemoteReminderStatus(const RemoteReminderStatus& status) {
  if (!currentUser || isSessionExpired || isDemoSession || !token) return;
  if (remoteReminderStatus != status) {
    remoteReminderStatus = status;
    Q_EMIT remoteReminderStatusChanged();
  }
  if (status.enabled || _remoteStatusRefreshRunning) return;
  const qint64 now = _engine.clock().nowMillis();
  if (_lastRemoteStatusRefreshAtMs && now - *_lastRemoteStatusRefreshAtMs < 60'000) return;
  if (token->isEmpty()) return;
  _lastRemoteStatusRefreshAtMs = now;
  _remoteStatusRefreshRunning = true;
  QPointer<UserManager> self(this);
  fetchUserInfo(_sessionGeneration, true).then([self](const ApiResult&) {
    if (self) self->_remoteStatusRefreshRunning = false;
  });
}

// ---- sign-in and sign-up ---------------------------------------------------------

QCoro::Task<ApiResult> UserManager::_signIn(const QString& path_, const Json& fields_) {
  const QString path = path_;
  const Json fields = fields_;
  // Refused before it is sent: a sign-out that ends before the reply comes back
  // must not let a sign-in started during it through.
  if (_loggingOut) co_return ApiResult::failure(sessionText("正在退出账号，请稍后重新登录"));
  QPointer<UserManager> self(this);
  // Refused before it is sent when it cannot be the account whose changes
  // the machine keeps; the reply's account is checked again all the same.
  QCoro::Task<std::optional<qint64>> retainedRead = _retainedAccount();
  const std::optional<qint64> retained = co_await retainedRead;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (retained && !_mayBeRetainedAccount(*retained, path, fields))
    co_return ApiResult::failure(keptAccountRefusal(*retained, _retainedAccountName(*retained)));
  Json body = fields;
  body.update(_clientContext());
  QCoro::Task<ApiResult> post = _post(path, body);
  const ApiResult reply = co_await post;
  if (!self || !reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  QCoro::Task<ApiResult> consume = _consumeLogin(reply.data);
  co_return co_await consume;
}

QString UserManager::_retainedAccountName(qint64 retained) const {
  const auto stored = json::parse(_engine.preferences().getString(kRetainedSignInPreference).value_or(QString()));
  if (!stored || !stored->is_object() || json::optInt(*stored, "id") != retained) return {};
  return json::getString(*stored, "name");
}

bool UserManager::_mayBeRetainedAccount(qint64 retained, const QString& path, const Json& fields) const {
  // A sign-up makes a new account, never the kept one.
  if (path.contains(QLatin1String("/signup/"))) return false;
  const auto stored = json::parse(_engine.preferences().getString(kRetainedSignInPreference).value_or(QString()));
  if (!stored || !stored->is_object() || json::optInt(*stored, "id") != retained) return true;
  for (const char* key : {"phone", "email"}) {
    const QString given = json::getString(fields, key);
    const QString kept = json::getString(*stored, key);
    if (given.isEmpty() || kept.isEmpty()) continue;
    const QString digest = signInNameDigest(retained, key, given);
    if (!digest.isEmpty() && digest != kept) return false;
  }
  return true;
}

void UserManager::_rememberRetainedSignIn(const std::optional<UserInfo>& user) {
  auto& prefs = _engine.preferences();
  if (!user) return prefs.remove(kRetainedSignInPreference);
  const Json names{{"id", user->id},
                   {"phone", json::toStd(signInNameDigest(user->id, "phone", user->phone))},
                   {"email", json::toStd(signInNameDigest(user->id, "email", user->email))},
                   {"name", json::toStd(retainedAccountLabel(*user))}};
  prefs.setString(kRetainedSignInPreference, json::dump(names));
}

QCoro::Task<ApiResult> UserManager::_passwordLogin(const QString& path, const char* key, const QString& account,
                                                   const QString& password) {
  QPointer<UserManager> self(this);
  QCoro::Task<ApiResult> signIn =
      _signIn(path, Json{{key, json::toStd(account)}, {"password", json::toStd(md5Hex(password))}});
  ApiResult result = co_await signIn;
  if (self && result.success && currentUser)
    if (const auto& report = _ports().telemetry.reportLogin) report(QString::number(currentUser->id));
  co_return result;
}

QCoro::Task<ApiResult> UserManager::loginWithPhonePassword(const QString& phone, const QString& password) {
  QCoro::Task<ApiResult> login = _passwordLogin(QStringLiteral("/user/login/phone"), "phone", phone, password);
  co_return co_await login;
}

QCoro::Task<ApiResult> UserManager::loginWithEmailPassword(const QString& email, const QString& password) {
  QCoro::Task<ApiResult> login = _passwordLogin(QStringLiteral("/user/login/email"), "email", email, password);
  co_return co_await login;
}

QCoro::Task<ApiResult> UserManager::signupPhone(const QString& code, const QString& password, const QString& phone) {
  QCoro::Task<ApiResult> signUp = _signIn(
      QStringLiteral("/user/signup/phone"),
      Json{{"phone", json::toStd(phone)}, {"code", json::toStd(code)}, {"password", json::toStd(md5Hex(password))}});
  co_return co_await signUp;
}

QCoro::Task<ApiResult> UserManager::signupEmail(const QString& code, const QString& email, const QString& password) {
  QCoro::Task<ApiResult> signUp = _signIn(QStringLiteral("/user/signup/email"), Json{{"email", json::toStd(email)},
                                                                                    {"password", json::toStd(md5Hex(password))},
                                                                                    {"code", json::toStd(code)},
                                                                                    {"nick_name", ""}});
  co_return co_await signUp;
}

QCoro::Task<ApiResult> UserManager::_sendCode(const QString& path_, const char* key, const QString& target_,
                                              const QString& from_, int action) {
  const QString path = path_, target = target_, from = from_;
  QPointer<UserManager> self(this);
  QCoro::Task<ApiResult> post = _post(path, Json{{key, json::toStd(target)}, {"from", json::toStd(from)}});
  const ApiResult reply = co_await post;
  if (!self) co_return reply;
  logLine(QStringLiteral("[UserManager] %1: %2=%3 from=%4 success=%5 code=%6")
              .arg(path, QString::fromLatin1(key), target, from, reply.success ? QStringLiteral("true") : QStringLiteral("false"))
              .arg(reply.errCode));
  if (!reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  if (const auto& report = _ports().telemetry.reportAction) report(action);
  co_return ApiResult::ok();
}

QCoro::Task<ApiResult> UserManager::sendSmsCode(const QString& phone, const QString& from) {
  QCoro::Task<ApiResult> send = _sendCode(QStringLiteral("/user/sms_code"), "phone", phone, from, 9);
  co_return co_await send;
}

QCoro::Task<ApiResult> UserManager::sendEmailCode(const QString& email, const QString& from) {
  QCoro::Task<ApiResult> send = _sendCode(QStringLiteral("/user/email_code"), "email", email, from, 11);
  co_return co_await send;
}

QCoro::Task<bool> UserManager::_checkExists(const QString& path_, const char* key, const QString& value_) {
  const QString path = path_, value = value_;
  QCoro::Task<ApiResult> get = _get(path, {{QString::fromLatin1(key), value}});
  const ApiResult reply = co_await get;
  // The service answers success while the number or address is free.
  co_return !reply.success && reply.errCode != 0;
}

QCoro::Task<bool> UserManager::checkPhoneExists(const QString& phone_) {
  const QString phone = phone_;
  QPointer<UserManager> self(this);
  QCoro::Task<bool> check = _checkExists(QStringLiteral("/user/check/phone"), "phone", phone);
  const bool exists = co_await check;
  if (self) logLine(QStringLiteral("[UserManager] checkPhoneExists: exists=") + (exists ? u"true" : u"false"));
  co_return exists;
}

QCoro::Task<bool> UserManager::checkEmailExists(const QString& email) {
  QCoro::Task<bool> check = _checkExists(QStringLiteral("/user/check/email"), "email", email);
  co_return co_await check;
}

QCoro::Task<ApiResult> UserManager::_consumeLogin(const Json& reply_) {
  const Json reply = reply_;
  QPointer<UserManager> self(this);
  const std::optional<QString> newToken = sessionReplyText(reply, "token");
  std::optional<UserInfo> user;
  if (!reply.contains("user_info") || reply["user_info"].is_null()) user = UserInfo::fromJson(Json::object());
  else user = UserInfo::fromJson(reply["user_info"]);
  if (!user) co_return ApiResult::failure(sessionText("解析失败:user_info"));
  const QString decoded = _tryDecodeBase64(user->nickName);
  if (!decoded.trimmed().isEmpty()) user->nickName = decoded;

  QCoro::Task<std::optional<qint64>> retainedRead = _retainedAccount();
  std::optional<qint64> retained = co_await retainedRead;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  const auto refusal = [&]() -> std::optional<ApiResult> {
    if (_loggingOut) return ApiResult::failure(sessionText("正在退出账号，请稍后重新登录"));
    if (retained && *retained != user->id)
      return ApiResult::failure(keptAccountRefusal(*retained, _retainedAccountName(*retained)));
    return std::nullopt;
  };
  if (auto refused = refusal()) co_return *refused;
  // Another account's record is still here (signed in, or expired): it signs out
  // the ordinary way first, so its data is kept or cleaned up, never inherited.
  if (currentUser && currentUser->id != user->id) {
    QCoro::Task<bool> signOut = logout();
    const bool signedOut = co_await signOut;
    if (!self) co_return ApiResult::failure(sessionStaleReplyText());
    if (!signedOut) co_return ApiResult::failure(_logoutError.value_or(sessionText("正在退出账号，请稍后重新登录")));
    QCoro::Task<std::optional<qint64>> again = _retainedAccount();
    retained = co_await again;
    if (!self) co_return ApiResult::failure(sessionStaleReplyText());
    if (auto refused = refusal()) co_return *refused;
  }

  _clearRemoteReminderStatus();
  ++_sessionGeneration;
  currentUser = *user;
  isDemoSession = false;
  _clearAuthIssueState();
  // Stored before the answer: a restart right after a sign-in finds the session.
  QCoro::Task<bool> stored = _persistSession(newToken, false);
  if (!co_await stored) co_return ApiResult::failure(sessionStaleReplyText());
  if (const Json* targets = sessionReplyObject(reply, "notification_targets"))
    notificationTargets = UserNotificationTargets::fromJson(*targets);
  notifyAuthStateChanged();
  _refreshGlobalViews();

  auto& ports = _ports();
  if (ports.sync.syncAll)
    ports.sync.syncAll([self](SessionStepAnswer answer) {
      if (self && answer.error.isEmpty()) self->_refreshGlobalViews();
    });
  if (ports.sync.reevaluateSse) ports.sync.reevaluateSse();
  if (ports.checkin.init) ports.checkin.init();
  co_return ApiResult::ok(currentUser->toJson());
}

QCoro::Task<std::optional<UserInfo>> UserManager::applyWeixinLogin(const QString& token_, const Json& userInfo_) {
  const QString weixinToken = token_;
  const Json userInfo = userInfo_;
  QPointer<UserManager> self(this);
  QCoro::Task<ApiResult> consume = _consumeLogin(Json{{"token", json::toStd(weixinToken)}, {"user_info", userInfo}});
  const ApiResult result = co_await consume;
  if (!self) co_return std::nullopt;
  if (!result.success || !currentUser) {
    if (const auto& toast = _ports().feedback.toast)
      toast(result.message.value_or(sessionText("登录未完成，请重试")), true);
    co_return std::nullopt;
  }
  if (const auto& report = _ports().telemetry.reportLogin) report(QString::number(currentUser->id));
  co_return currentUser;
}

bool UserManager::isDemoIdentifier(const QString& identifier) const {
  return !_config.demoPassword.isEmpty() && !_config.demoIdentifier.isEmpty() &&
         identifier.trimmed().toLower() == _config.demoIdentifier.trimmed().toLower();
}

QCoro::Task<ApiResult> UserManager::loginWithDemoAccount(const QString& identifier_, const QString& password_) {
  const QString identifier = identifier_, password = password_;
  QPointer<UserManager> self(this);
  const bool matches = isDemoIdentifier(identifier) && password == _config.demoPassword;
  if (!matches) co_return ApiResult::failure(sessionText("演示账号或密码错误"));
  QCoro::Task<std::optional<qint64>> retainedRead = _retainedAccount();
  const std::optional<qint64> retained = co_await retainedRead;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (_loggingOut) co_return ApiResult::failure(sessionText("正在退出账号，请稍后重新登录"));
  if (retained)
    co_return ApiResult::failure(sessionText("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换演示账号"));

  const bool wasDemo = isDemoSession;
  const std::optional<QString> previousToken = token;
  const std::optional<UserInfo> previousUser = currentUser;
  const std::optional<UserRemoteSettings> previousSettings = userSettings;
  isDemoSession = true;
  token.reset();
  currentUser = _demoUser();
  UserRemoteSettings demoSettings;
  demoSettings.appNotify = 1;
  userSettings = demoSettings;

  QCoro::Task<SessionStepAnswer> activate = _step(_ports().demoData.activateDemoAccount);
  SessionStepAnswer step = co_await activate;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (step.error.isEmpty()) {
    QCoro::Task<SessionStepAnswer> clear = _step(_ports().sync.clearQueue);
    step = co_await clear;
    if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  }
  if (!step.error.isEmpty()) {
    isDemoSession = wasDemo;
    token = previousToken;
    currentUser = previousUser;
    userSettings = previousSettings;
    co_return ApiResult::failure(sessionText("演示数据初始化失败: ") + step.error);
  }
  ++_sessionGeneration;
  QCoro::Task<bool> stored = _persistSession(std::nullopt, true);
  if (!co_await stored) co_return ApiResult::failure(sessionStaleReplyText());
  _clearAuthIssueState();
  notifyAuthStateChanged();
  _refreshGlobalViews();
  co_return ApiResult::ok(currentUser->toJson());
}

// ---- sign-out --------------------------------------------------------------------

QCoro::Task<bool> UserManager::logout(bool discardPendingChanges) {
  if (_loggingOut) co_return false;
  QPointer<UserManager> self(this);
  const bool wasDemo = isDemoSession;
  const std::optional<QString> tokenAtStart = token;
  const std::optional<qint64> userId = currentUser ? std::optional(currentUser->id) : std::nullopt;
  const std::optional<QString> userIdText = userId ? std::optional(QString::number(*userId)) : std::nullopt;
  _setLogoutError(std::nullopt);
  _setLoggingOut(true);
  UserSessionPorts& ports = _ports();
  if (ports.local.suspendNotificationScheduling) ports.local.suspendNotificationScheduling();
  if (ports.local.setWidgetRefreshDeferred) ports.local.setWidgetRefreshDeferred(true);
  if (ports.feedback.showOverlay) ports.feedback.showOverlay(sessionText("正在退出账号..."));
  // Whatever way the sign-out ends, the overlay goes and the app runs on.
  net::ScopeExit finish([self, &ports] {
    if (!self) return;
    if (!self->_logoutError && ports.local.discardPendingWidgetUpdates) ports.local.discardPendingWidgetUpdates();
    if (ports.feedback.hideOverlay) ports.feedback.hideOverlay();
    self->_setLoggingOut(false);
    if (ports.local.setWidgetRefreshDeferred) ports.local.setWidgetRefreshDeferred(false);
    if (ports.local.scheduleNotificationRebuild) ports.local.scheduleNotificationRebuild();
    if (self->_logoutError) {
      if (ports.feedback.toast) ports.feedback.toast(*self->_logoutError, true);
      if (ports.sync.reevaluateSse) ports.sync.reevaluateSse();
    }
  });

  QString failure;
  const auto failed = [&failure](const SessionStepAnswer& answer) {
    if (!answer.error.isEmpty()) failure = answer.error;
    return !failure.isEmpty();
  };
  do {
    const bool keepWork = !wasDemo && !discardPendingChanges;
    if (keepWork) {
      QCoro::Task<SessionStepAnswer> saved = _step(ports.local.saveNoteEditors);
      if (failed(co_await saved) || !self) break;
      if (userId && ports.local.repairNoteDrafts) ports.local.repairNoteDrafts(*userId);
    }
    bool kept = false;
    if (keepWork && ports.sync.retainLocalChangesForLogout) {
      const auto port = ports.sync.retainLocalChangesForLogout;
      QCoro::Task<SessionStepAnswer> retain = _step([port, userIdText](SessionStepDone d) { port(userIdText, std::move(d)); });
      const SessionStepAnswer answer = co_await retain;
      if (failed(answer) || !self) break;
      kept = answer.value;
      // The kept account's sign-in names, for refusing another before it is sent.
      if (kept) _rememberRetainedSignIn(currentUser);
    }
    QCoro::Task<SessionStepAnswer> cycle = _step(ports.local.forgetCycleReminder);
    if (failed(co_await cycle) || !self) break;

    if (ports.reminders.reset) ports.reminders.reset();
    if (ports.checkin.clear) ports.checkin.clear();
    if (wasDemo) {
      QCoro::Task<SessionStepAnswer> demo = _step(ports.demoData.clearDemoLocalData);
      if (failed(co_await demo) || !self) break;
    } else {
      // The notifications and the sync engine's clean-up run side by side.
      const auto cancel = ports.local.cancelAllLocalNotifications;
      const auto cleanup = ports.sync.handleLogoutCleanup;
      net::Answer<SessionStepAnswer> both([cancel, cleanup, kept](SessionStepDone done) {
        struct Join {
          int left = 2;
          SessionStepAnswer cleanup;
          SessionStepDone done;
        };
        auto join = std::make_shared<Join>();
        join->done = std::move(done);
        const auto arrive = [join] {
          if (--join->left == 0) join->done(join->cleanup);
        };
        if (cancel)
          cancel([arrive](SessionStepAnswer a) {
            if (!a.error.isEmpty()) logLine(sessionText("logout 取消本地通知异常: ") + a.error);
            arrive();
          });
        else
          arrive();
        if (cleanup)
          cleanup(kept, [join, arrive](SessionStepAnswer a) {
            join->cleanup = std::move(a);
            arrive();
          });
        else
          arrive();
      });
      if (failed(co_await both) || !self) break;
    }
    QCoro::Task<SessionStepAnswer> widgets = _step(ports.local.clearWidgetUserData);
    if (failed(co_await widgets) || !self) break;
    QCoro::Task<SessionStepAnswer> refresh = _step(ports.local.triggerWidgetRefresh);
    if (failed(co_await refresh) || !self) break;
    QCoro::Task<QString> cleared = _clearPersistedSessionState();
    failure = co_await cleared;
    if (!failure.isEmpty() || !self) break;
    if (!kept) _rememberRetainedSignIn(std::nullopt);
    if (!kept && ports.sync.clearRetainedAccount) {
      const auto clear = ports.sync.clearRetainedAccount;
      net::Answer<bool> unmarked([clear](std::function<void(bool)> done) { clear([done] { done(true); }); });
      co_await unmarked;
      if (!self) break;
    }
    _applySignedOutState();
    notifyAuthStateChanged();
    _refreshGlobalViews();
    QTimer::singleShot(120, this, [this] { _refreshGlobalViews(); });
    if (!wasDemo && ports.reminders.cancelAllReminders)
      ports.reminders.cancelAllReminders(tokenAtStart.value_or(QString()), userIdText.value_or(QString()),
                                         [](SessionStepAnswer a) {
                                           if (!a.error.isEmpty()) logLine(sessionText("logout 取消远端提醒异常: ") + a.error);
                                         });
  } while (false);
  if (!self) co_return false;
  if (!failure.isEmpty()) {
    logLine(sessionText("退出账号未完成：") + failure);
    _setLogoutError(sessionText("退出账号未完成：") + failure + sessionText("。请重试，若仍失败请联系支持。"));
    co_return false;
  }
  co_return true;
}

// ---- profile and settings --------------------------------------------------------

QCoro::Task<ApiResult> UserManager::fetchUserInfo(std::optional<quint64> expectedGeneration, bool silent,
                                                  bool suppressNotify) {
  QPointer<UserManager> self(this);
  if (isDemoSession && currentUser) co_return ApiResult::ok(currentUser->toJson());
  if (!token || token->isEmpty()) co_return ApiResult::failure(sessionText("未登录"));
  const quint64 generation = expectedGeneration.value_or(_sessionGeneration);
  QCoro::Task<ApiResult> get = _get(QStringLiteral("user/info"), {{QStringLiteral("refresh_token"), QStringLiteral("1")}}, true);
  const ApiResult reply = co_await get;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (!reply.success)
    co_return ApiResult{false, reply.errCode, silent ? std::nullopt : reply.message, nullptr};
  if (expectedGeneration && _sessionGeneration != generation) co_return ApiResult::failure(sessionStaleReplyText());
  const Json& data = reply.data;
  const std::optional<UserInfo> user =
      UserInfo::fromJson(sessionReplyObject(data, "user_info") ? data["user_info"] : Json::object());
  if (!user) co_return ApiResult::failure(sessionText("解析失败:user_info"));
  _clearAuthIssueState();
  // A rotated token is stored first, so requests that start afterwards carry it.
  if (const auto rotated = sessionReplyText(data, "token"); rotated && !rotated->isEmpty() && rotated != token) {
    QCoro::Task<QString> stored = _persistToken(*rotated);
    co_await stored;
    if (!self) co_return ApiResult::failure(sessionStaleReplyText());
    if (_sessionGeneration != generation) co_return ApiResult::failure(sessionStaleReplyText());
  }
  UserInfo record = *user;
  const QString decoded = _tryDecodeBase64(record.nickName);
  if (!decoded.trimmed().isEmpty()) record.nickName = decoded;
  currentUser = record;
  _persistUserInfo(currentUser);  // not awaited
  if (!suppressNotify) notifyAuthStateChanged();
  if (const Json* targets = sessionReplyObject(data, "notification_targets"))
    notificationTargets = UserNotificationTargets::fromJson(*targets);
  else
    notificationTargets.reset();
  if (const Json* settings = sessionReplyObject(data, "settings")) {
    userSettings = UserRemoteSettings::fromJson(*settings);
    _applyRemoteSettings();
    if (const auto birthday = userSettings->birthdayDate()) {
      auto& prefs = _engine.preferences();
      const QString iso = birthday->toIso8601();
      QCoro::Task<bool> stored = sessionAwaitPreference(
          [&prefs, iso](PreferencesStore::Done d) { prefs.setString(QString::fromLatin1(kBirthdayIsoKey), iso, std::move(d)); });
      co_await stored;
      if (!self) co_return ApiResult::failure(sessionStaleReplyText());
      birthdayVersion.increment();
    }
  }
  if (const auto& reevaluate = _ports().sync.reevaluateSse) reevaluate();
  co_return ApiResult::ok(currentUser->toJson());
}

Json UserManager::SettingsUpdate::toJson() const {
  Json body = Json::object();
  const auto flag = [](bool v) { return v ? 1 : 0; };
  if (emailNotify) body["email_notify"] = flag(*emailNotify);
  if (weixinNotify) body["weixin_notify"] = flag(*weixinNotify);
  if (appNotify) body["app_notify"] = flag(*appNotify);
  if (birthday) body["birthday"] = birthday->toStdString();
  if (birthdayIsLunar) body["birthday_is_lunar"] = flag(*birthdayIsLunar);
  if (weixinCreateEventCategoryRemoteId) body["weixin_create_event_category_remote_id"] = *weixinCreateEventCategoryRemoteId;
  if (weixinCreateTodoListRemoteId) body["weixin_create_todo_list_remote_id"] = *weixinCreateTodoListRemoteId;
  if (weixinCreateTodoListName) body["weixin_create_todo_list_name"] = weixinCreateTodoListName->toStdString();
  if (weixinCreateTodoPriority) body["weixin_create_todo_priority"] = *weixinCreateTodoPriority;
  return body;
}

void UserManager::answerLater(std::function<void(const ApiResult&)> done, ApiResult result) {
  QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] {
    if (done) done(result);
  });
}

void UserManager::answerWhenDone(QCoro::Task<ApiResult>&& task, std::function<void(const ApiResult&)> done) {
  QPointer<UserManager> self(this);
  std::move(task).then([self, done = std::move(done)](const ApiResult& result) {
    if (self) self->answerLater(done, result);
  });
}

void UserManager::updateUserSettings(const SettingsUpdate& update, std::function<void(const ApiResult&)> done) {
  answerWhenDone(updateUserSettingsTask(update), std::move(done));
}

QCoro::Task<ApiResult> UserManager::updateUserSettingsTask(const SettingsUpdate& update) {
  const Json body = update.toJson();
  QPointer<UserManager> self(this);
  if (isDemoSession && currentUser) {
    // The demo account has no service: the values are kept here alone; SMS never changes.
    Json merged = userSettings ? userSettings->toJson() : Json{{"app_notify", 1}};
    for (auto it = body.begin(); it != body.end(); ++it) merged[it.key()] = it.value();
    userSettings = UserRemoteSettings::fromJson(merged);
    _applyRemoteSettings();
    co_return ApiResult::ok(userSettings->toJson());
  }
  if (!isLoggedIn()) co_return ApiResult::failure(sessionText("未登录"));
  if (body.empty()) co_return ApiResult::failure(sessionText("无可更新字段"));
  QCoro::Task<ApiResult> post = _post(QStringLiteral("/user/update/settings"), body, true);
  const ApiResult result = co_await post;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (!result.success) co_return result;
  const Json& data = result.data;
  if (const auto t = data.find("notification_targets"); t != data.end() && !t->is_null()) {
    if (t->is_object()) notificationTargets = UserNotificationTargets::fromJson(*t);
    else logLine(QStringLiteral("解析 notificationTargets 失败: ") + json::toQ(t->dump()));
  }
  const auto settings = data.find("settings");
  if (settings == data.end() || settings->is_null()) co_return ApiResult::failure(sessionText("返回缺少 settings"));
  if (!settings->is_object())
    co_return ApiResult::failure(sessionText("解析返回设置失败:") + QStringLiteral("settings 不是对象"));
  userSettings = UserRemoteSettings::fromJson(*settings);
  _applyRemoteSettings();
  co_return ApiResult::ok(userSettings->toJson());
}

void UserManager::checkWeixinMpSubscribe(std::function<void(bool)> done) {
  if (!token || token->isEmpty()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  QPointer<UserManager> self(this);
  _post(QStringLiteral("user/weixin/mp/check_subscribe"), Json::object(), true)
      .then([self, done = std::move(done)](const ApiResult& result) {
        if (!self) return;
        if (result.success)
          if (const Json* targets = sessionReplyObject(result.data, "notification_targets"))
            self->notificationTargets = UserNotificationTargets::fromJson(*targets);
        const bool followed = result.success && self->notificationTargets && self->notificationTargets->weixinMpSubscribed;
        QTimer::singleShot(0, self, [done, followed] { done(followed); });
      });
}

// ---- bindings and password -------------------------------------------------------

QCoro::Task<ApiResult> UserManager::_bind(const QString& path_, const char* key, const QString& value_,
                                          const QString& code_, const std::optional<QString>& password_) {
  const QString path = path_, value = value_, code = code_;
  const std::optional<QString> password = password_;
  QPointer<UserManager> self(this);
  Json body{{key, json::toStd(value)}, {"code", json::toStd(code)}};
  if (password) body["password"] = json::toStd(md5Hex(*password));
  QCoro::Task<ApiResult> post = _post(path, body, true);
  const ApiResult reply = co_await post;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (QLatin1String(key) == QLatin1String("email"))
    logLine(QStringLiteral("[UserManager] bindEmail: email=%1 success=%2 code=%3")
                .arg(value, reply.success ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(reply.errCode));
  if (!reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  // The binding answers with the account as the service now has it: when that
  // cannot be read, the user hears why (the panel shows the refresh's failure).
  QCoro::Task<ApiResult> refresh = fetchUserInfo();
  const ApiResult refreshed = co_await refresh;
  if (!self) co_return ApiResult::ok();
  if (!refreshed.success) co_return ApiResult{false, refreshed.errCode, refreshed.message, nullptr};
  co_return ApiResult::ok(currentUser ? currentUser->toJson() : Json(nullptr));
}

QCoro::Task<ApiResult> UserManager::bindPhone(const QString& code, const std::optional<QString>& password,
                                              const QString& phone) {
  QCoro::Task<ApiResult> bind = _bind(QStringLiteral("/user/bind/phone"), "phone", phone, code, password);
  co_return co_await bind;
}

QCoro::Task<ApiResult> UserManager::bindEmail(const QString& code, const QString& email,
                                              const std::optional<QString>& password) {
  QCoro::Task<ApiResult> bind = _bind(QStringLiteral("/user/bind/email"), "email", email, code, password);
  co_return co_await bind;
}

QCoro::Task<ApiResult> UserManager::_unbind(const QString& path_, const Json& body_, const char* what) {
  const QString path = path_;
  const Json body = body_;
  QPointer<UserManager> self(this);
  QCoro::Task<ApiResult> post = _post(path, body, true);
  const ApiResult reply = co_await post;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  logLine(QStringLiteral("[UserManager] %1: success=%2 code=%3")
              .arg(QLatin1String(what), reply.success ? QStringLiteral("true") : QStringLiteral("false"))
              .arg(reply.errCode));
  if (!reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  // The method is gone on the service: a refresh that fails only leaves the record older.
  QCoro::Task<ApiResult> refresh = fetchUserInfo();
  const ApiResult refreshed = co_await refresh;
  if (!self) co_return ApiResult::ok();
  if (!refreshed.success)
    logLine(QStringLiteral("[UserManager] %1 refresh failed: code=").arg(QLatin1String(what)) +
            QString::number(refreshed.errCode) + QStringLiteral(" msg=") + refreshed.message.value_or(QString()));
  co_return ApiResult::ok(currentUser ? currentUser->toJson() : Json(nullptr));
}

QCoro::Task<ApiResult> UserManager::unbindPhone(const QString& code) {
  QCoro::Task<ApiResult> unbind = _unbind(QStringLiteral("/user/unbind/phone"), Json{{"code", json::toStd(code)}}, "unbindPhone");
  co_return co_await unbind;
}

QCoro::Task<ApiResult> UserManager::unbindEmail(const QString& code) {
  QCoro::Task<ApiResult> unbind = _unbind(QStringLiteral("/user/unbind/email"), Json{{"code", json::toStd(code)}}, "unbindEmail");
  co_return co_await unbind;
}

QCoro::Task<ApiResult> UserManager::unbindWeixin() {
  if (!isLoggedIn()) co_return ApiResult::failure(sessionText("未登录"));
  QCoro::Task<ApiResult> unbind = _unbind(QStringLiteral("/user/weixin/unbind"), Json::object(), "unbindWeixin");
  co_return co_await unbind;
}

QCoro::Task<ApiResult> UserManager::updateNickName(const QString& nickName_) {
  const QString nickName = nickName_;
  QPointer<UserManager> self(this);
  if (!currentUser) co_return ApiResult::failure(sessionText("未登录"));
  QCoro::Task<ApiResult> post = _post(QStringLiteral("/user/update/nickname"), Json{{"nick_name", json::toStd(nickName)}}, true);
  const ApiResult reply = co_await post;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (!reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  if (currentUser) currentUser->nickName = nickName;
  co_return ApiResult::ok();
}

QCoro::Task<ApiResult> UserManager::deleteAccount(const QString& password_) {
  const QString password = password_;
  QPointer<UserManager> self(this);
  if (isDemoSession) co_return ApiResult::failure(sessionText("演示账号不支持删除"));
  if (!currentUser || isSessionExpired || !token || token->isEmpty()) co_return ApiResult::failure(sessionText("未登录"));
  QCoro::Task<ApiResult> post = _post(QStringLiteral("/user/delete"), Json{{"password", json::toStd(md5Hex(password))}}, true);
  const ApiResult reply = co_await post;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (!reply.success) co_return ApiResult{false, reply.errCode, reply.message, nullptr};
  QCoro::Task<bool> signOut = logout(true);
  const bool signedOut = co_await signOut;
  if (!self) co_return ApiResult::failure(sessionStaleReplyText());
  if (signedOut) co_return ApiResult::ok();
  // Gone on the service but still signed in here: the token is dropped so nothing
  // acts for the deleted account, and the user hears why the sign-out stopped.
  const QString why = _logoutError.value_or(sessionText("退出账号未完成"));
  markSessionExpired(why);
  co_return ApiResult::failure(why);
}

void UserManager::updatePasswordByOld(const QString& newPassword, const QString& oldPassword,
                                      std::function<void(const ApiResult&)> done) {
  answerWhenDone(updatePasswordByOldTask(newPassword, oldPassword), std::move(done));
}

QCoro::Task<ApiResult> UserManager::updatePasswordByOldTask(const QString& newPassword_, const QString& oldPassword_) {
  const QString newPassword = newPassword_, oldPassword = oldPassword_;
  QPointer<UserManager> self(this);
  if (isDemoSession) {
    const bool right = !_config.demoPassword.isEmpty() && oldPassword == _config.demoPassword && newPassword == oldPassword;
    co_return right ? ApiResult::ok(Json::object()) : ApiResult::failure(sessionText("演示账号不支持修改密码"));
  }
  if (!token || token->isEmpty()) co_return ApiResult::failure(humanReadableError(401), 401);
  const quint64 generation = _sessionGeneration;
  QCoro::Task<ApiResult> post = _post(
      QStringLiteral("/user/update/password"),
      Json{{"type", "password"}, {"old_password", json::toStd(md5Hex(oldPassword))}, {"password", json::toStd(md5Hex(newPassword))}},
      true);
  const ApiResult result = co_await post;
  if (!self) co_return result;
  // The service may hand over a new token: the session takes it, or its next call is refused.
  if (result.success && _sessionGeneration == generation)
    if (const auto rotated = sessionReplyText(result.data, "token"); rotated && !rotated->isEmpty()) setToken(*rotated);
  co_return result;
}

QCoro::Task<ApiResult> UserManager::resetPasswordByPhone(const QString& code, const QString& password,
                                                         const QString& phone) {
  QCoro::Task<ApiResult> post = _post(QStringLiteral("/user/update/password"),
                                      Json{{"type", "phone"}, {"account", json::toStd(phone)}, {"code", json::toStd(code)},
                                           {"password", json::toStd(md5Hex(password))}});
  co_return co_await post;
}

QCoro::Task<ApiResult> UserManager::resetPasswordByEmail(const QString& code, const QString& email,
                                                         const QString& password) {
  QCoro::Task<ApiResult> post = _post(QStringLiteral("/user/update/password"),
                                      Json{{"type", "email"}, {"account", json::toStd(email)}, {"code", json::toStd(code)},
                                           {"password", json::toStd(md5Hex(password))}});
  co_return co_await post;
}

void UserManager::setToken(const QString& newToken) {
  _clearAuthIssueState();
  _persistToken(newToken);  // in memory at once; stored without waiting
}

// ---- birthday --------------------------------------------------------------------

std::optional<DateTime> UserManager::cachedBirthday() const {
  if (!userSettings) return std::nullopt;
  return userSettings->birthdayDate();
}

std::optional<DateTime> UserManager::getBirthday() const {
  if (const auto remote = cachedBirthday()) return remote;
  const auto text = _engine.preferences().getString(QString::fromLatin1(kBirthdayIsoKey));
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text->trimmed());
  if (!parsed) return std::nullopt;
  const DateTime local = parsed->toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

std::optional<DateInfo> UserManager::getBirthdayDateInfo() const {
  auto& prefs = _engine.preferences();
  if (const auto text = prefs.getString(QString::fromLatin1(kBirthdayInfoKey))) {
    if (const auto map = json::parse(*text); map && map->is_object()) {
      const auto year = json::optInt(*map, "year");
      const auto month = json::optInt(*map, "month");
      const auto day = json::optInt(*map, "day");
      if (year && month && day)
        return DateInfo{int(*year), int(*month), int(*day), json::optBool(*map, "isLunar") == true,
                        json::optBool(*map, "isLeapMonth") == true};
    }
  }
  const auto text = prefs.getString(QString::fromLatin1(kBirthdayIsoKey));
  if (!text) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text->trimmed());
  if (!parsed) return std::nullopt;
  const DateTime local = parsed->toLocal();
  return DateInfo{local.year(), local.month(), local.day(), false, false};
}

std::optional<DateTime> UserManager::_dateInfoToSolar(const DateInfo& info) {
  if (!info.isLunar) {
    if (info.year < 1 || info.month < 1 || info.month > 12 || info.day < 1 ||
        info.day > DateTime::daysInMonth(info.year, info.month))
      return std::nullopt;
    return DateTime::local(info.year, info.month, info.day);
  }
  const auto solar = lunar_date::toSolar(info);
  if (!solar || solar->year < 1) return std::nullopt;
  return DateTime::local(solar->year, solar->month, solar->day);
}

void UserManager::setBirthday(const std::optional<DateInfo>& info, std::function<void(bool ok)> done) {
  QPointer<UserManager> self(this);
  setBirthdayTask(info).then([self, done = std::move(done)](bool ok) {
    if (self && done) done(ok);
  });
}

QCoro::Task<bool> UserManager::setBirthdayTask(const std::optional<DateInfo>& info_) {
  const std::optional<DateInfo> info = info_;
  QPointer<UserManager> self(this);
  auto& prefs = _engine.preferences();
  const QString isoKey = QString::fromLatin1(kBirthdayIsoKey);
  const QString infoKey = QString::fromLatin1(kBirthdayInfoKey);
  const auto signedIn = [this] { return currentUser && !isSessionExpired && (isDemoSession || (token && !token->isEmpty())); };
  bool ok = true;
  if (!info) {
    QCoro::Task<bool> removed = sessionAwaitPreference([&prefs, isoKey, infoKey](PreferencesStore::Done d) {
      prefs.remove(isoKey);
      prefs.remove(infoKey, std::move(d));
    });
    ok = co_await removed;
    if (!self) co_return false;
    if (signedIn()) {
      QCoro::Task<ApiResult> update = updateUserSettingsTask({.birthday = QString(), .birthdayIsLunar = false});
      co_await update;
      if (!self) co_return false;
    }
  } else {
    const std::optional<DateTime> solar = _dateInfoToSolar(*info);
    if (solar) {
      const QString iso = solar->toIso8601();
      QCoro::Task<bool> stored =
          sessionAwaitPreference([&prefs, isoKey, iso](PreferencesStore::Done d) { prefs.setString(isoKey, iso, std::move(d)); });
      ok = co_await stored;
      if (!self) co_return false;
    }
    const Json picked{{"year", info->year}, {"month", info->month}, {"day", info->day}, {"isLunar", info->isLunar},
                      {"isLeapMonth", info->isLeapMonth}};
    QCoro::Task<bool> stored = sessionAwaitPreference(
        [&prefs, infoKey, text = json::dump(picked)](PreferencesStore::Done d) { prefs.setString(infoKey, text, std::move(d)); });
    ok = co_await stored && ok;
    if (!self) co_return false;
    if (solar && signedIn()) {
      const QString day = QStringLiteral("%1-%2-%3")
                              .arg(solar->year(), 4, 10, QLatin1Char('0'))
                              .arg(solar->month(), 2, 10, QLatin1Char('0'))
                              .arg(solar->day(), 2, 10, QLatin1Char('0'));
      QCoro::Task<ApiResult> update = updateUserSettingsTask({.birthday = day, .birthdayIsLunar = info->isLunar});
      co_await update;  // a refusal leaves the local birthday in place
      if (!self) co_return false;
    }
  }
  birthdayVersion.increment();
  co_return ok;
}

// ---- screens ---------------------------------------------------------------------

void UserManager::ensureLogin(QWidget* context, std::function<void(bool)> done) {
  if (isLoggedIn()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
    return;
  }
  const SignInPanel panel = signInPanel ? signInPanel() : SignInPanel{};
  if (!panel) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  // The message stays pending: the main window still shows it once.
  if (isSessionExpired && showSignInMessage)
    showSignInMessage(context, pendingAuthIssueMessage.value_or(humanReadableError(401)));
  QPointer<UserManager> self(this);
  panel(context, [self, done = std::move(done)] { done(self && self->isLoggedIn()); });
}

Json UserManager::exportPopupSnapshot() const {
  return Json{{"hasToken", token && !token->isEmpty()},
              {"isDemoSession", isDemoSession},
              {"isSessionExpired", isSessionExpired},
              {"currentUser", currentUser ? currentUser->toJson() : Json(nullptr)},
              {"userSettings", userSettings ? userSettings->toJson() : Json(nullptr)},
              {"notificationTargets", notificationTargets ? notificationTargets->toJson() : Json(nullptr)}};
}

void UserManager::applyPopupSnapshot(const Json& snapshot) {
  if (!snapshot.is_object()) return;
  const auto flag = [&](const char* key) { return json::optBool(snapshot, key) == true; };
  isDemoSession = flag("isDemoSession");
  isSessionExpired = flag("isSessionExpired");
  if (!isSessionExpired) pendingAuthIssueMessage.reset();
  token = flag("hasToken") || isDemoSession ? std::optional(QStringLiteral("__popup__")) : std::nullopt;
  currentUser.reset();
  if (const Json* user = sessionReplyObject(snapshot, "currentUser")) currentUser = UserInfo::fromJson(*user);
  if (isDemoSession) currentUser = _demoUser();
  userSettings.reset();
  notificationTargets.reset();
  if (const Json* settings = sessionReplyObject(snapshot, "userSettings")) userSettings = UserRemoteSettings::fromJson(*settings);
  if (const Json* targets = sessionReplyObject(snapshot, "notificationTargets"))
    notificationTargets = UserNotificationTargets::fromJson(*targets);
  ++_sessionGeneration;
  _applyRemoteSettings();
  notifyAuthStateChanged();
}
