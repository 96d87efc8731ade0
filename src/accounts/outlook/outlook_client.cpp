#include "accounts/outlook/outlook_client.h"

#include "build_settings.h"
#include "accounts/calendar_account_manager.h"
#include "engine/engine.h"
#include "net/backoff.h"
#include "net/coro.h"
#include "net/service_origins.h"
#include "note/utils/gumbo_fragment.h"
#include "platform/oauth_loopback.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>
#include <memory>
#include <utility>

namespace {

QString outlookClientId() {
  return qEnvironmentVariableIsSet("ORUVELIA_OUTLOOK_CLIENT_ID") ? qEnvironmentVariable("ORUVELIA_OUTLOOK_CLIENT_ID")
                                                                  : QStringLiteral(ORUVELIA_OUTLOOK_CLIENT_ID);
}

QString identityOrigin() { return net::serviceOrigin(net::Service::microsoftLogin).origin; }
QString graphOrigin() { return net::serviceOrigin(net::Service::graph).origin; }

// Form fields: letters, digits and -._~ stay, a space is "+", every other byte %XX.
QByteArray outlookFormValue(const QString& value) {
  QByteArray out;
  for (const char c : value.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' ||
        u == '~')
      out += c;
    else if (u == ' ')
      out += '+';
    else
      out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
  }
  return out;
}

QByteArray outlookForm(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [key, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += outlookFormValue(key) + '=' + outlookFormValue(value);
  }
  return body;
}

QString outlookLogFields(const QList<std::pair<QString, QString>>& fields) {
  QMap<QString, QString> map;
  for (const auto& [k, v] : fields) map.insert(k, v);
  QStringList parts;
  const QMap<QString, QString> masked = OutlookClient::_sanitizeMapForLog(map);
  for (const auto& [k, v] : fields) parts << k + QLatin1Char('=') + masked.value(k);
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

std::optional<Json> outlookObject(const net::HttpResponse& response) {
  std::optional<Json> body = response.json ? response.json : json::parse(response.body);
  if (!body || !body->is_object()) return std::nullopt;
  return body;
}

QString outlookMember(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

net::HttpHeader outlookBearer(const QString& token) { return {"Authorization", "Bearer " + token.toUtf8()}; }

}  // namespace

OutlookClient::OutlookClient(Engine& engine) : _engine(engine) {}
OutlookClient::~OutlookClient() = default;

bool OutlookClient::configured() const {
  return !outlookClientId().isEmpty() && !identityOrigin().isEmpty() && !graphOrigin().isEmpty();
}

QString OutlookClient::scope() {
  return QStringLiteral("offline_access User.Read Calendars.ReadWrite Calendars.Read Calendars.Read.Shared");
}

QString OutlookClient::redirectUri() const { return identityOrigin() + QStringLiteral("/common/oauth2/nativeclient"); }

// --- sign-in ---

OutlookClient::AuthAttempt OutlookClient::newAuthAttempt() const {
  AuthAttempt attempt;
  attempt.state = OAuthLoopback::randomToken();
  attempt.verifier = OAuthLoopback::newCodeVerifier();
  const QString text = identityOrigin() + QStringLiteral("/common/oauth2/v2.0/authorize?client_id=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(outlookClientId())) +
                       QStringLiteral("&response_type=code&redirect_uri=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(redirectUri(), ":/")) + QStringLiteral("&scope=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(scope(), ":/")) + QStringLiteral("&state=") +
                       attempt.state + QStringLiteral("&code_challenge=") +
                       OAuthLoopback::codeChallengeS256(attempt.verifier) +
                       QStringLiteral("&code_challenge_method=S256");
  attempt.url = QUrl(text, QUrl::StrictMode);
  return attempt;
}

std::optional<QString> OutlookClient::authCodeFromNavigation(const QUrl& target, const QString& state) const {
  logLine(QStringLiteral("[OutlookClient] openAuth: requestUrl = ") + _summarizeUriForLog(target.toString()));
  if (!target.toString(QUrl::FullyEncoded).startsWith(redirectUri())) return std::nullopt;
  const QUrlQuery query(target);
  if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
    // Not the answer to this sign-in (a stale or forged redirect): no code is taken from it.
    logLine(QStringLiteral("[OutlookClient] openAuth: redirect with another state refused"));
    return QString();
  }
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  logLine(QStringLiteral("[OutlookClient] openAuth: authCode received"));
  return code;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> OutlookClient::openAuth() {
  using Answer = std::optional<std::pair<QString, QString>>;
  if (!authPage || !configured()) co_return std::nullopt;
  const AuthAttempt attempt = newAuthAttempt();
  net::Await<Answer> closed([this, attempt](std::function<void(Answer)> answer) {
    // The page asks about every navigation, also while it closes after the
    // redirect: the sign-in is answered once, by the first redirect or the close,
    // and a later redirect is only cancelled.
    auto answered = std::make_shared<bool>(false);
    const auto answerOnce = [answered, answer](Answer value) {
      if (!std::exchange(*answered, true)) answer(std::move(value));
    };
    authPage(
        attempt.url,
        [this, attempt, answered, answerOnce](const QUrl& target) {
          if (*answered) return target.toString(QUrl::FullyEncoded).startsWith(redirectUri());
          const std::optional<QString> code = authCodeFromNavigation(target, attempt.state);
          if (!code) return false;
          answerOnce(std::pair<QString, QString>(*code, attempt.verifier));
          return true;
        },
        [answerOnce] { answerOnce(std::nullopt); });
  });
  co_return co_await closed;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> OutlookClient::tokenPost(QList<std::pair<QString, QString>> fields,
                                                                                QString name, QString statusLabel) {
  logLine(QStringLiteral("[OutlookClient] %1: postFields = ").arg(name) + outlookLogFields(fields));
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(identityOrigin() + QStringLiteral("/common/oauth2/v2.0/token"));
  request.setHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  request.body = outlookForm(fields);
  request.deadlineMs = tokenTimeoutMs;
  request.expectJson = true;
  ++_tokenRequests;
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  logLine(QStringLiteral("[OutlookClient] %1: %2 = ").arg(name, statusLabel) + QString::number(response.status));
  if (response.status == 200 || response.status == 201) {
    if (const std::optional<Json> body = outlookObject(response)) {
      const QString access = outlookMember(*body, "access_token");
      const QString refresh = outlookMember(*body, "refresh_token");
      logLine(QStringLiteral("[OutlookClient] %1: tokens received access=%2 refresh=%3")
                  .arg(name, access.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
                       refresh.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
      co_return std::pair<QString, QString>(access, refresh);
    }
  } else if (response.status == 0) {
    logLine(QStringLiteral("[OutlookClient] %1: exception = ").arg(name) + net::failureName(response.failure) +
            QLatin1Char('\n') + response.errorText);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<OutlookTokenPair>> OutlookClient::requestToken(QString code, QString verifier) {
  if (code.isEmpty()) {
    logLine(QStringLiteral("[OutlookClient] requestToken: authCode is empty"));
    co_return std::nullopt;
  }
  const QList<std::pair<QString, QString>> fields = {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                     {QStringLiteral("code"), code},
                                                     {QStringLiteral("redirect_uri"), redirectUri()},
                                                     {QStringLiteral("client_id"), outlookClientId()},
                                                     {QStringLiteral("scope"), scope()},
                                                     {QStringLiteral("code_verifier"), verifier}};
  QCoro::Task<std::optional<std::pair<QString, QString>>> posting =
      tokenPost(fields, QStringLiteral("requestToken"), QStringLiteral("statusCode"));
  const std::optional<std::pair<QString, QString>> tokens = co_await posting;
  if (tokens && !tokens->first.isEmpty() && !tokens->second.isEmpty()) co_return OutlookTokenPair{tokens->first, tokens->second};
  logLine(QStringLiteral("[OutlookClient] requestToken: return null"));
  co_return std::nullopt;
}

QCoro::Task<std::optional<OutlookTokenPair>> OutlookClient::refreshToken(QString accessToken, QString refresh) {
  using Answer = std::optional<OutlookTokenPair>;
  if (accessToken.isEmpty() || refresh.isEmpty()) {
    logLine(QStringLiteral("[OutlookClient] refreshToken: accessToken or refreshToken is empty"));
    co_return std::nullopt;
  }
  if (const std::shared_ptr<Refresh> running = _inFlightTokenRefreshes.value(refresh)) {
    net::Await<Answer> shared([running](std::function<void(Answer)> answer) { running->waiting.push_back(answer); });
    co_return co_await shared;
  }
  auto entry = std::make_shared<Refresh>();
  _inFlightTokenRefreshes.insert(refresh, entry);
  QCoro::Task<Answer> once = _refreshTokenOnce(refresh);
  const Answer pair = co_await once;
  if (_inFlightTokenRefreshes.value(refresh) == entry) _inFlightTokenRefreshes.remove(refresh);
  for (auto& answer : std::exchange(entry->waiting, {})) answer(pair);
  co_return pair;
}

QCoro::Task<std::optional<OutlookTokenPair>> OutlookClient::_refreshTokenOnce(QString refresh) {
  const QList<std::pair<QString, QString>> fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                     {QStringLiteral("refresh_token"), refresh},
                                                     {QStringLiteral("client_id"), outlookClientId()},
                                                     {QStringLiteral("scope"), scope()}};
  QCoro::Task<std::optional<std::pair<QString, QString>>> posting =
      tokenPost(fields, QStringLiteral("refreshToken"), QStringLiteral("response.statusCode"));
  const std::optional<std::pair<QString, QString>> tokens = co_await posting;
  // A refresh that names no new refresh token keeps the one it sent.
  if (tokens && !tokens->first.isEmpty()) co_return OutlookTokenPair{tokens->first, tokens->second.isEmpty() ? refresh : tokens->second};
  co_return std::nullopt;
}

QString OutlookClient::accessToken(const CalendarAccount& account) const {
  if (const auto it = _latestTokens.constFind(account.id); it != _latestTokens.constEnd()) return it->accessToken;
  return account.accessToken.value_or(QString());
}

QString OutlookClient::refreshTokenOf(const CalendarAccount& account) const {
  if (const auto it = _latestTokens.constFind(account.id); it != _latestTokens.constEnd()) return it->refreshToken;
  return account.refreshToken.value_or(QString());
}

void OutlookClient::storeTokens(const QString& accountId, const OutlookTokenPair& pair) {
  _latestTokens.insert(accountId, pair);
}

QCoro::Task<bool> OutlookClient::_refreshAccountAfterUnauthorized(std::shared_ptr<const CalendarAccount> account,
                                                                  QString refusedToken) {
  const QString current = accessToken(*account);
  if (!current.isEmpty() && current != refusedToken) co_return true;  // refreshed meanwhile
  const QString refresh = refreshTokenOf(*account);
  if (refresh.isEmpty()) co_return false;
  QCoro::Task<std::optional<OutlookTokenPair>> refreshing = refreshToken(refusedToken, refresh);
  const std::optional<OutlookTokenPair> pair = co_await refreshing;
  if (!pair) co_return false;
  storeTokens(account->id, *pair);
  auto& registry = _engine.get<CalendarAccountManager>();
  if (registry.containsAccount(account->id)) {
    CalendarAccount changed = *registry.getAccount(account->id);
    changed.accessToken = pair->accessToken;
    changed.refreshToken = pair->refreshToken;
    net::Await<QString> saved([&registry, changed](std::function<void(QString)> answer) {
      registry.updateAccount(changed, [answer](const QString& e) { answer(e); });
    });
    const QString error = co_await saved;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("[OutlookClient] the refreshed tokens could not be saved: ") + error);
      co_return false;
    }
  }
  co_return !pair->accessToken.isEmpty();
}

QCoro::Task<std::optional<QString>> OutlookClient::mailboxOf(QString token) {
  net::HttpRequest request;
  request.url = _graphUri({QStringLiteral("v1.0"), QStringLiteral("me")});
  request.headers = {outlookBearer(token)};
  request.deadlineMs = tokenTimeoutMs;
  request.expectJson = true;
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  if (response.status != 200) co_return std::nullopt;
  const std::optional<Json> me = outlookObject(response);
  if (!me) co_return std::nullopt;
  QString mail = outlookMember(*me, "mail");
  if (mail.isEmpty()) mail = outlookMember(*me, "userPrincipalName");
  if (mail.isEmpty()) co_return std::nullopt;
  co_return mail;
}

QCoro::Task<OutlookReauthorization> OutlookClient::reauthorize(std::shared_ptr<const CalendarAccount> account) {
  QCoro::Task<std::optional<std::pair<QString, QString>>> opening = openAuth();
  const std::optional<std::pair<QString, QString>> code = co_await opening;
  if (!code || code->first.isEmpty())
    co_return OutlookReauthorization{OutlookReauthorization::Outcome::cancelled, {}, QStringLiteral("Outlook授权取消")};
  QCoro::Task<OutlookReauthorization> signing = reauthorizeWithCode(account, code->first, code->second);
  co_return co_await signing;
}

QCoro::Task<OutlookReauthorization> OutlookClient::reauthorizeWithCode(std::shared_ptr<const CalendarAccount> account,
                                                                        QString code, QString verifier) {
  using Outcome = OutlookReauthorization::Outcome;
  QCoro::Task<std::optional<OutlookTokenPair>> exchanging = requestToken(code, verifier);
  const std::optional<OutlookTokenPair> pair = co_await exchanging;
  if (!pair || pair->accessToken.isEmpty() || pair->refreshToken.isEmpty())
    co_return OutlookReauthorization{Outcome::noTokens, {}, QStringLiteral("Outlook授权失败")};
  QCoro::Task<std::optional<QString>> reading = mailboxOf(pair->accessToken);
  const std::optional<QString> mailbox = co_await reading;
  const QString stored = account->email.value_or(QString()).trimmed();
  if (!stored.isEmpty() && (!mailbox || mailbox->trimmed().compare(stored, Qt::CaseInsensitive) != 0))
    co_return OutlookReauthorization{Outcome::otherMailbox, {}, QStringLiteral("请使用原来的 Outlook 账号授权")};
  CalendarAccount changed = *account;
  changed.accessToken = pair->accessToken;
  changed.refreshToken = pair->refreshToken;
  // An account stored before its mailbox was known learns it now.
  if (stored.isEmpty() && mailbox && !mailbox->trimmed().isEmpty()) changed.email = mailbox->trimmed();
  storeTokens(account->id, *pair);
  auto& registry = _engine.get<CalendarAccountManager>();
  if (registry.containsAccount(account->id)) {
    net::Await<QString> saved([&registry, changed](std::function<void(QString)> answer) {
      registry.updateAccount(changed, [answer](const QString& e) { answer(e); });
    });
    const QString error = co_await saved;
    if (!error.isEmpty()) co_return OutlookReauthorization{Outcome::notStored, {}, error};
  }
  co_return OutlookReauthorization{Outcome::done, changed, {}};
}

// --- URLs and logs ---

QUrl OutlookClient::_graphUri(const QStringList& segments, const QList<std::pair<QString, QString>>& query) {
  QString path;
  for (const QString& s : segments) path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
  QUrl url(graphOrigin());
  url.setPath(path, QUrl::TolerantMode);
  if (!query.isEmpty()) {
    QByteArray q;
    for (const auto& [k, v] : query) {
      if (!q.isEmpty()) q += '&';
      q += outlookFormValue(k) + '=' + outlookFormValue(v);
    }
    url.setQuery(QString::fromLatin1(q), QUrl::TolerantMode);
  }
  return url;
}

QUrl OutlookClient::_calendarEventsUri(const QString& calendarId, const QString& eventId,
                                       const QList<std::pair<QString, QString>>& query) {
  QStringList segments = {QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"), calendarId,
                          QStringLiteral("events")};
  if (!eventId.isEmpty()) segments << eventId;
  return _graphUri(segments, query);
}

QUrl OutlookClient::_meEventUri(const QString& eventId) {
  return _graphUri({QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("events"), eventId});
}

QString OutlookClient::_maskSecretForLog(const QString& value) {
  if (value.isEmpty()) return QStringLiteral("<empty>");
  if (value.size() <= 10) return QStringLiteral("***");
  return value.left(4) + QStringLiteral("***") + value.right(4);
}

QMap<QString, QString> OutlookClient::_sanitizeMapForLog(const QMap<QString, QString>& fields) {
  QMap<QString, QString> out = fields;
  for (const char* key : {"code", "refresh_token", "access_token"})
    if (out.contains(QLatin1String(key))) out[QLatin1String(key)] = _maskSecretForLog(out.value(QLatin1String(key)));
  // The verifier and the state prove the sign-in with nothing else: no part of them is logged.
  for (const char* key : {"code_verifier", "state"})
    if (out.contains(QLatin1String(key))) out[QLatin1String(key)] = QStringLiteral("***");
  return out;
}

QString OutlookClient::_summarizeUriForLog(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return QStringLiteral("<invalid-url>");
  return url.scheme() + QStringLiteral("://") + url.host() + url.path();
}

// --- requests ---

std::chrono::milliseconds OutlookClient::_graphRetryDelay(const QList<net::HttpHeader>& headers, int retries) {
  QByteArray value;
  bool found = false;
  for (const net::HttpHeader& h : headers)
    if (h.name == "retry-after") value = h.value, found = true;
  if (!found)
    for (const net::HttpHeader& h : headers)
      if (h.name.compare("Retry-After", Qt::CaseInsensitive) == 0) value = h.value, found = true;
  bool whole = false;
  const qint64 seconds = value.trimmed().toLongLong(&whole);
  if (found && whole && seconds >= 0) return std::chrono::seconds(std::min<qint64>(seconds, net::kMaxRetryAfter.count()));
  const qint64 backoff = std::clamp<qint64>(qint64(1) << std::min(retries, 10), 1, 16);
  return std::chrono::seconds(backoff);
}

QCoro::Task<net::HttpResponse> OutlookClient::_retrySend(net::HttpRequest request) {
  const QDeadlineTimer within(request.deadlineMs);
  for (int resend = 0;; ++resend) {
    request.deadlineMs = int(std::max<qint64>(1, within.remainingTime()));
    QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
    net::HttpResponse response = co_await sent;
    if (response.status != 503 || resend >= 3) co_return response;
    // Fixed steps of 500 ms × 1.5ⁿ: a Retry-After is the back-off's above this layer.
    const qint64 waitMs = qint64(500 * std::pow(1.5, resend));
    if (waitMs >= within.remainingTime()) co_return response;
    logLine(QStringLiteral("[OutlookClient] status=503 retryAfterMs=%1 attempt=%2").arg(waitMs).arg(resend + 1));
    net::Answer<bool> pause = _engine.get<net::HttpClient>().pause(std::chrono::milliseconds(waitMs));
    co_await pause;
  }
}

QCoro::Task<net::HttpResponse> OutlookClient::_getGraphWithBackoff(QUrl url, QList<net::HttpHeader> headers,
                                                                   QDeadlineTimer deadline, bool* deadlinePassed) {
  if (deadlinePassed) *deadlinePassed = false;
  for (int retries = 0;; ++retries) {
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0) {
      if (deadlinePassed) *deadlinePassed = true;
      net::HttpResponse late;
      late.failure = net::Failure::timeout;
      late.errorText = QStringLiteral("Outlook Graph request deadline exceeded");
      co_return late;
    }
    net::HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.deadlineMs = int(std::min<qint64>(30'000, remaining));
    request.maxBodyBytes = 64ll << 20;
    request.expectJson = true;
    QCoro::Task<net::HttpResponse> sending = _retrySend(request);
    net::HttpResponse response = co_await sending;
    if ((response.status != 429 && response.status != 503) || retries >= 5) co_return response;
    const std::chrono::milliseconds delay = _graphRetryDelay(response.headers, retries);
    logLine(QStringLiteral("[OutlookClient] Graph status=%1, retryAfterMs=%2, attempt=%3")
                .arg(response.status)
                .arg(delay.count())
                .arg(retries + 1));
    if (delay.count() > deadline.remainingTime()) co_return response;
    net::Answer<bool> pause = _engine.get<net::HttpClient>().pause(delay);
    co_await pause;
  }
}

QList<net::HttpHeader> OutlookClient::readingHeaders(const QString& token) const {
  return {outlookBearer(token), {"Prefer", "outlook.body-content-type=\"text\""}, {"Content-Type", "application/json"}};
}

QCoro::Task<std::optional<Json>> OutlookClient::fetchEventDetail(std::shared_ptr<const CalendarAccount> account,
                                                                 QString calendarId, QString eventId,
                                                                 QDeadlineTimer deadline) {
  QCoro::Task<net::HttpResponse> getting =
      _getGraphWithBackoff(_calendarEventsUri(calendarId, eventId), readingHeaders(accessToken(*account)), deadline, nullptr);
  const net::HttpResponse response = co_await getting;
  if (response.status != 200) co_return std::nullopt;
  std::optional<Json> body = outlookObject(response);
  if (!body) co_return std::nullopt;
  _normalizeEventPayload(*body);
  co_return body;
}

QString OutlookClient::seriesFieldList() {
  return QStringLiteral(
      "id,subject,body,location,start,end,originalStartTimeZone,originalEndTimeZone,isAllDay,isReminderOn,"
      "reminderMinutesBeforeStart,recurrence,changeKey,categories,seriesMasterId,type,createdDateTime,"
      "lastModifiedDateTime,originalStart,cancelledOccurrences,exceptionOccurrences,occurrenceId");
}

QCoro::Task<std::optional<OutlookClient::DetailBatch>> OutlookClient::_fetchGraphDetailBatches(
    QString calendarId, QStringList ids, QList<net::HttpHeader> headers, QDeadlineTimer deadline, bool masters) {
  DetailBatch result;
  const QString base = graphOrigin() + QStringLiteral("/v1.0");
  for (qsizetype from = 0; from < ids.size(); from += 10) {
    QStringList pending = ids.mid(from, 10);
    for (int attempt = 0; attempt < 6 && !pending.isEmpty(); ++attempt) {
      const qint64 remaining = deadline.remainingTime();
      if (remaining <= 0) co_return std::nullopt;
      Json requests = Json::array();
      for (int n = 0; n < pending.size(); ++n) {
        QList<std::pair<QString, QString>> query;
        if (masters)
          query = {{QStringLiteral("$select"), seriesFieldList()}, {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")}};
        const QString url = _calendarEventsUri(calendarId, pending[n], query).toString(QUrl::FullyEncoded).mid(base.size());
        requests.push_back(Json{{"id", std::to_string(n + 1)},
                                {"method", "GET"},
                                {"url", url.toStdString()},
                                {"headers", {{"Prefer", "outlook.body-content-type=\"text\""}}}});
      }
      net::HttpRequest request;
      request.method = "POST";
      request.url = QUrl(graphOrigin() + QStringLiteral("/v1.0/$batch"));
      request.headers = headers;
      request.body = json::dumpBytes(Json{{"requests", requests}});
      request.deadlineMs = int(std::min<qint64>(30'000, remaining));
      request.maxBodyBytes = 64ll << 20;
      request.expectJson = true;
      QCoro::Task<net::HttpResponse> sending = _retrySend(request);
      const net::HttpResponse response = co_await sending;
      if (response.status == 200) {
        const std::optional<Json> body = outlookObject(response);
        if (!body || !body->contains("responses") || !(*body)["responses"].is_array()) co_return std::nullopt;
        QHash<QString, Json> byId;
        for (const Json& r : (*body)["responses"])
          if (r.is_object() && r.contains("id"))
            byId.insert(r["id"].is_string() ? QString::fromStdString(r["id"].get<std::string>())
                                            : QString::fromStdString(r["id"].dump()),
                        r);
        QStringList kept;
        std::chrono::milliseconds wait{0};
        for (int n = 0; n < pending.size(); ++n) {
          const auto it = byId.constFind(QString::number(n + 1));
          if (it == byId.constEnd()) co_return std::nullopt;
          const int status = it->contains("status") && (*it)["status"].is_number() ? (*it)["status"].get<int>() : 0;
          if (status == 200 && it->contains("body") && (*it)["body"].is_object()) {
            result.details.insert(pending[n], (*it)["body"]);
          } else if (status == 404) {
            result.missing.insert(pending[n]);
          } else if (status == 429 || status == 503) {
            kept << pending[n];
            QList<net::HttpHeader> subHeaders;
            if (it->contains("headers") && (*it)["headers"].is_object())
              for (const auto& [k, v] : (*it)["headers"].items())
                subHeaders.append({QByteArray::fromStdString(k).toLower(),
                                   v.is_string() ? QByteArray::fromStdString(v.get<std::string>()) : QByteArray::fromStdString(v.dump())});
            wait = std::max(wait, _graphRetryDelay(subHeaders, attempt));
          } else {
            logLine(QStringLiteral("[OutlookClient] Graph batch detail status=") + QString::number(status));
            co_return std::nullopt;
          }
        }
        if (!kept.isEmpty()) {
          logLine(QStringLiteral("[OutlookClient] Graph batch throttled=%1 retryAfterMs=%2").arg(kept.size()).arg(wait.count()));
          if (wait.count() > deadline.remainingTime()) co_return std::nullopt;
          net::Answer<bool> pause = _engine.get<net::HttpClient>().pause(wait);
          co_await pause;
        }
        pending = kept;
      } else if (response.status == 429 || response.status == 503) {
        const std::chrono::milliseconds wait = _graphRetryDelay(response.headers, attempt);
        logLine(QStringLiteral("[OutlookClient] Graph batch status=%1 retryAfterMs=%2 pending=%3")
                    .arg(response.status)
                    .arg(wait.count())
                    .arg(pending.size()));
        if (wait.count() > deadline.remainingTime()) co_return std::nullopt;
        net::Answer<bool> pause = _engine.get<net::HttpClient>().pause(wait);
        co_await pause;
      } else {
        logLine(QStringLiteral("[OutlookClient] Graph batch status=") + QString::number(response.status));
        co_return std::nullopt;
      }
    }
    if (!pending.isEmpty()) co_return std::nullopt;
  }
  co_return result;
}

std::optional<QString> OutlookClient::_normalizeBodyContent(const Json& body) {
  if (!body.is_object() || !body.contains("content") || body["content"].is_null()) return std::nullopt;
  QString content = body["content"].is_string() ? QString::fromStdString(body["content"].get<std::string>())
                                                : QString::fromStdString(body["content"].dump());
  content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  static const QRegularExpression tag(QStringLiteral("<[A-Za-z!/][^>]*>"));
  static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>|</(div|p|li|tr|h[1-6])>"),
                                            QRegularExpression::CaseInsensitiveOption);
  const bool html = outlookMember(body, "contentType").toLower() == QLatin1String("html") || tag.match(content).hasMatch();
  if (html) {
    content.replace(lineBreak, QStringLiteral("\n"));
    const GumboFragment fragment(content);
    QString text;
    const std::function<void(const GumboNode*)> walk = [&](const GumboNode* n) {
      if (!n) return;
      // Style sheets, scripts and the head's title are no part of what the body says.
      const GumboTag t = GumboFragment::tag(n);
      if (t == GUMBO_TAG_STYLE || t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_TITLE || t == GUMBO_TAG_HEAD) return;
      if (GumboFragment::isText(n)) text += GumboFragment::text(n);
      if (GumboFragment::isElement(n))
        for (unsigned i = 0; i < n->v.element.children.length; ++i)
          walk(static_cast<const GumboNode*>(n->v.element.children.data[i]));
    };
    walk(fragment.root());
    content = text;
  }
  content.replace(QChar(0x00A0), QLatin1Char(' '));
  return content.trimmed();
}

void OutlookClient::_normalizeEventPayload(Json& event) {
  if (!event.is_object() || !event.contains("body") || !event["body"].is_object()) return;
  const std::optional<QString> text = _normalizeBodyContent(event["body"]);
  if (!text) return;
  event["body"]["content"] = text->toStdString();
  event["body"]["contentType"] = "text";
}

// --- calendars, writes, transfer ---

QCoro::Task<OutlookResult<QList<OutlookCalendarItem>>> OutlookClient::fetchCalendars(
    std::shared_ptr<const CalendarAccount> account, bool isRetry) {
  using Result = OutlookResult<QList<OutlookCalendarItem>>;
  const QString token = accessToken(*account);
  if (token.isEmpty() || refreshTokenOf(*account).isEmpty()) co_return Result{{}, QStringLiteral("Outlook 授权信息缺失，请重新授权")};
  QList<OutlookCalendarItem> items;
  QSet<QString> seen;
  QString next = graphOrigin() + QStringLiteral("/v1.0/me/calendars?$select=id,name,changeKey,hexColor,canEdit");
  while (!next.isEmpty()) {
    if (seen.contains(next)) co_return Result{{}, QStringLiteral("Outlook 日历列表分页重复")};
    seen.insert(next);
    net::HttpRequest request;
    request.url = QUrl(next, QUrl::TolerantMode);
    request.headers = {outlookBearer(token), {"Content-Type", "application/json"}};
    request.deadlineMs = 30'000;
    request.expectJson = true;
    QCoro::Task<net::HttpResponse> sending = _retrySend(request);
    const net::HttpResponse response = co_await sending;
    if (response.status == 401) {
      const QString now = accessToken(*account);
      if (!now.isEmpty() && now != token) {
        QCoro::Task<Result> again = fetchCalendars(account, isRetry);
        co_return co_await again;
      }
      if (isRetry) {
        logLine(QStringLiteral("[OutlookClient] fetchCalendars: 401 after token refresh, giving up"));
        co_return Result{{}, QStringLiteral("Outlook 授权仍被拒绝，请重新授权")};
      }
      QCoro::Task<bool> refreshing = _refreshAccountAfterUnauthorized(account, token);
      if (!co_await refreshing) co_return Result{{}, QStringLiteral("Outlook 授权更新失败，请检查网络或重新授权")};
      logLine(QStringLiteral("[OutlookClient] fetchCalendars: token refreshed"));
      QCoro::Task<Result> again = fetchCalendars(account, true);
      co_return co_await again;
    }
    if (response.status == 0) co_return Result{{}, response.errorText.isEmpty() ? net::failureName(response.failure) : response.errorText};
    if (response.status != 200 && response.status != 201)
      co_return Result{{}, QStringLiteral("读取 Outlook 日历列表失败 (%1)").arg(response.status)};
    const std::optional<Json> page = outlookObject(response);
    if (!page) co_return Result{{}, QStringLiteral("读取 Outlook 日历列表失败 (%1)").arg(response.status)};
    if (page->contains("value") && (*page)["value"].is_array()) {
      for (const Json& v : (*page)["value"]) {
        OutlookCalendarItem item;
        item.id = outlookMember(v, "id");
        item.name = outlookMember(v, "name");
        item.changeKey = outlookMember(v, "changeKey");
        item.canEdit = json::optBool(v, "canEdit").value_or(true);
        if (item.name.isEmpty()) continue;
        const QString hex = outlookMember(v, "hexColor");
        bool ok = false;
        const quint32 color = hex.isEmpty() ? 0 : QString(QStringLiteral("ff") + hex.mid(1)).toUInt(&ok, 16);
        item.color = ok && hex.size() == 7 ? color : 0xFF2196F3u;
        items << item;
        logLine(QStringLiteral("listCalendar:") + item.name + QStringLiteral(" color:") + QString::number(item.color) +
                QStringLiteral(" hexColor:") + hex + QStringLiteral(" calendarId:") + item.id +
                QStringLiteral(" changeKey:") + item.changeKey);
      }
    }
    next = outlookMember(*page, "@odata.nextLink");
  }
  co_return Result{items, {}};
}

QCoro::Task<std::pair<std::optional<net::HttpResponse>, std::optional<QString>>> OutlookClient::writeRequest(
    std::shared_ptr<const CalendarAccount> account, WriteCall call, bool isRetry) {
  using Answer = std::pair<std::optional<net::HttpResponse>, std::optional<QString>>;
  const QString token = accessToken(*account);
  if (token.isEmpty()) co_return Answer{std::nullopt, QStringLiteral("accessToken为空")};
  net::HttpRequest request;
  request.method = call.method;
  request.url = call.url;
  request.headers = {outlookBearer(token)};
  if (call.body) {
    request.setHeader("Content-Type", "application/json; charset=utf-8");
    request.body = json::dumpBytes(*call.body);
  }
  // A write has a bound of its own: a server that keeps silent must not hold the queue.
  request.deadlineMs = writeTimeoutMs;
  if (call.method != "DELETE")
    logLine(QStringLiteral("[OutlookClient] %1: url = ").arg(QLatin1String(call.name)) + call.url.toString());
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  if (response.status == 401) {
    const QString now = accessToken(*account);
    if (!now.isEmpty() && now != token) {
      QCoro::Task<Answer> again = writeRequest(account, call, isRetry);
      co_return co_await again;
    }
    if (isRetry) co_return Answer{std::nullopt, QStringLiteral("Outlook授权过期")};
    QCoro::Task<bool> refreshing = _refreshAccountAfterUnauthorized(account, token);
    if (!co_await refreshing) co_return Answer{std::nullopt, QStringLiteral("Outlook授权过期，刷新token失败")};
    QCoro::Task<Answer> again = writeRequest(account, call, true);
    co_return co_await again;
  }
  if (response.status == 0)
    co_return Answer{std::nullopt, QStringLiteral("网络异常: ") +
                                       (response.errorText.isEmpty() ? net::failureName(response.failure) : response.errorText)};
  if (call.method != "DELETE")
    logLine(QStringLiteral("[OutlookClient] %1: response.statusCode = ").arg(QLatin1String(call.name)) +
            QString::number(response.status));
  co_return Answer{response, std::nullopt};
}

QCoro::Task<OutlookWriteResult> OutlookClient::createEvent(std::shared_ptr<const CalendarAccount> account,
                                                           QString calendarId, Json event, bool isRetry) {
  QCoro::Task<std::pair<std::optional<net::HttpResponse>, std::optional<QString>>> writing =
      writeRequest(account, {"POST", _calendarEventsUri(calendarId), event, "createEvent"}, isRetry);
  const auto [response, error] = co_await writing;
  if (error) co_return OutlookWriteResult{std::nullopt, error};
  if (response->status == 200 || response->status == 201) {
    if (const std::optional<Json> body = outlookObject(*response)) co_return OutlookWriteResult{body, std::nullopt};
    co_return OutlookWriteResult{std::nullopt, QStringLiteral("网络异常: 无效的 JSON")};
  }
  co_return OutlookWriteResult{std::nullopt, QStringLiteral("Outlook接口错误: %1 ").arg(response->status) + response->bodyText()};
}

QCoro::Task<OutlookWriteResult> OutlookClient::updateEvent(std::shared_ptr<const CalendarAccount> account,
                                                           QString calendarId, QString eventId, Json event, bool isRetry) {
  QCoro::Task<std::pair<std::optional<net::HttpResponse>, std::optional<QString>>> writing =
      writeRequest(account, {"PATCH", _calendarEventsUri(calendarId, eventId), event, "updateEvent"}, isRetry);
  const auto [response, error] = co_await writing;
  if (error) co_return OutlookWriteResult{std::nullopt, error};
  if (response->status == 200 || response->status == 201) {
    if (const std::optional<Json> body = outlookObject(*response)) co_return OutlookWriteResult{body, std::nullopt};
    co_return OutlookWriteResult{std::nullopt, QStringLiteral("网络异常: 无效的 JSON")};
  }
  co_return OutlookWriteResult{std::nullopt, QStringLiteral("Outlook接口错误: %1 ").arg(response->status) + response->bodyText()};
}

QCoro::Task<OutlookDeleteResult> OutlookClient::deleteEvent(std::shared_ptr<const CalendarAccount> account, QString eventId,
                                                            bool isRetry) {
  QCoro::Task<std::pair<std::optional<net::HttpResponse>, std::optional<QString>>> writing =
      writeRequest(account, {"DELETE", _meEventUri(eventId), std::nullopt, "deleteEvent"}, isRetry);
  const auto [response, error] = co_await writing;
  if (error) co_return OutlookDeleteResult{false, error};
  // An event Graph no longer has is deleted as far as this client is concerned.
  if (response->status == 204 || response->status == 404 || response->status == 410) co_return OutlookDeleteResult{true, {}};
  co_return OutlookDeleteResult{false, QStringLiteral("Outlook接口错误: %1 ").arg(response->status) + response->bodyText()};
}

QCoro::Task<OutlookResult<net::HttpResponse>> OutlookClient::transferRequest(std::shared_ptr<const CalendarAccount> account,
                                                                            QByteArray method, QUrl url,
                                                                            std::optional<Json> body,
                                                                            std::optional<QString> ifMatch,
                                                                            std::function<bool()> shouldStop) {
  using Result = OutlookResult<net::HttpResponse>;
  const QUrl graph(graphOrigin());
  if (url.scheme() != QLatin1String("https") || !graph.isValid() || !net::sameOrigin(url, graph) ||
      !url.path().startsWith(QLatin1String("/v1.0/")))
    co_return Result{{}, QStringLiteral("无效的 Outlook 请求地址")};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (shouldStop && shouldStop()) co_return Result{{}, QStringLiteral("账号已变化，移动已停止")};
    const QString token = accessToken(*account);
    if (token.isEmpty()) co_return Result{{}, QStringLiteral("Outlook 授权已失效，请重新授权")};
    net::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {outlookBearer(token), {"Prefer", "outlook.body-content-type=\"text\""}};
    if (ifMatch && !ifMatch->isEmpty()) request.setHeader("If-Match", ifMatch->toUtf8());
    if (body) {
      request.setHeader("Content-Type", "application/json; charset=utf-8");
      request.body = json::dumpBytes(*body);
    } else {
      request.setHeader("Content-Type", "application/json");
    }
    request.deadlineMs = writeTimeoutMs;
    QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
    const net::HttpResponse response = co_await sent;
    // No answer (a time-out, a broken connection): the caller tells them apart by the failure.
    if (response.status == 0) co_return Result{response, {}};
    if (shouldStop && shouldStop()) co_return Result{{}, QStringLiteral("账号已变化，移动进度已保留")};
    if (response.status == 401 && attempt == 0) {
      QCoro::Task<bool> refreshing = _refreshAccountAfterUnauthorized(account, token);
      if (co_await refreshing) continue;
    }
    co_return Result{response, {}};
  }
  co_return Result{{}, QStringLiteral("Outlook 授权已失效，请重新授权")};
}
