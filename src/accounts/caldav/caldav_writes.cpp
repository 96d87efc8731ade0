#include "accounts/caldav/caldav_client.h"

#include "accounts/caldav/caldav_request.h"
#include "accounts/caldav/caldav_xml.h"
#include "engine/engine.h"
#include "net/backoff.h"
#include "net/coro.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "utils/log.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

const QByteArray kDingTalkUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/75.0.3770.100 Safari/537.36";

constexpr int kMaxRepetitions = 5;

// Sends a write, again after a 503 (at most five times, waiting 500 ms × 1.5ⁿ
// before each, or the longer wait the server's Retry-After asks for), all
// within the settings' write limit: a wait that would outlast it ends the
// write with that answer, whose wait the queue then keeps.
QCoro::Task<net::HttpResponse> caldavSendWrite(Engine& engine, const net::HttpRequest& requestIn, const QString& userIn,
                                               const QString& passwordIn) {
  net::HttpRequest request = requestIn;
  const QString user = userIn, password = passwordIn;
  const auto& settings = engine.get<CalDavSettings>();
  const int limit = settings.writeTimeoutMs;
  const int firstWait = settings.retryFirstWaitMs;
  QElapsedTimer clock;
  clock.start();
  int n = 0;
  while (true) {
    request.deadlineMs = std::max(1, limit - int(clock.elapsed()));
    QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, request, user, password);
    const net::HttpResponse answer = co_await sent;
    const std::optional<std::chrono::milliseconds> asked = net::retryAfter(answer, DateTime::now(engine.clock()));
    const qint64 wait = std::max<qint64>(qint64(firstWait * std::pow(1.5, n)), asked ? asked->count() : 0);
    if (answer.status != 503 || n == kMaxRepetitions || clock.elapsed() + wait >= limit) co_return answer;
    if (asked) logLine(QStringLiteral("[CalDAV] 服务器繁忙（503），按 Retry-After 等待 %1 ms").arg(wait));
    net::Answer<bool> pause = engine.get<net::HttpClient>().pause(std::chrono::milliseconds(wait));
    co_await pause;
    ++n;
  }
}

// The status inside a multistatus answer to a write (a server that refuses a
// part of it); 0 when none is named.
int caldavInnerStatus(const QByteArray& body) {
  const std::optional<DavNode> doc = DavNode::parse(body);
  if (!doc) return 0;
  const DavNode* status = doc->find(u"status");
  if (!status) return 0;
  const QStringList words = status->trimmedText().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return words.size() >= 2 ? words[1].toInt() : 0;
}

// Why the server refused a request, as the user reads it: in words, with
// the status. The server's own text (often an HTML or XML page) goes to the
// log only, cut short.
QString caldavRefusal(int status, const QString& body) {
  if (!body.trimmed().isEmpty())
    logLine(QStringLiteral("[CalDAV] 服务器拒绝 status=") + QString::number(status) + QStringLiteral(" body=") +
            body.simplified().left(300));
  if (status == 507) return QStringLiteral("CalDAV服务器存储空间已满（507），请在服务器上腾出空间后重试");
  if (status == 403 || status == 405) return QStringLiteral("该日历为只读或服务器不支持写操作");
  QString words;
  if (status == 404 || status == 410) words = QStringLiteral("服务器上已没有这个日程");
  else if (status == 409) words = QStringLiteral("服务器拒绝了这次写入（与服务器上已有的内容冲突）");
  else if (status == 412) words = QStringLiteral("服务器上的日程已被修改");
  else if (status == 415 || status == 400 || status == 422) words = QStringLiteral("服务器不接受这个日程的内容");
  else if (status == 429) words = QStringLiteral("请求过于频繁，将稍后重试");
  else if (status >= 500) words = QStringLiteral("服务器暂时无法处理，将稍后重试");
  else words = QStringLiteral("服务器拒绝了这次写入");
  return QStringLiteral("CalDAV接口错误: ") + QString::number(status) + u' ' + words;
}

CalDavWriteResult caldavPutResult(Engine& engine, const net::HttpResponse& answer) {
  CalDavWriteResult result;
  result.statusCode = answer.status;
  result.retryAfter = net::retryAfter(answer, DateTime::now(engine.clock()));
  const int s = answer.status;
  if (s == 0) {
    result.error = QStringLiteral("网络异常: ") + answer.errorText;
  } else if (s >= 200 && s < 300 && s != 207) {
    result.etag = QString::fromUtf8(answer.header("etag")).trimmed();
  } else if (s == 401) {
    result.error = QStringLiteral("CalDAV认证失败（401）");
  } else if (s == 207) {
    // Not stored: a part of the answer refused it (a UID held by another resource).
    const int inner = caldavInnerStatus(answer.body);
    result.statusCode = inner != 0 ? inner : s;
    result.error = caldavRefusal(result.statusCode, answer.bodyText());
  } else {
    result.error = caldavRefusal(s, answer.bodyText());
  }
  // A 207 that names no part's status refused the write all the same.
  result.outcome = result.statusCode == 207 ? WriteOutcome::invalid : writeOutcomeOfStatus(result.statusCode);
  // An answer whose body was cut or timed out says nothing sure of the write.
  if (result.outcome == WriteOutcome::ok && answer.failure != net::Failure::none &&
      answer.failure != net::Failure::httpStatus) {
    result.outcome = WriteOutcome::retryLater;
    result.etag.clear();
    result.error = QStringLiteral("网络异常: ") + answer.errorText;
  }
  return result;
}

// One resource as the server holds it now (its body up to the transfer cap);
// none for an address that makes no request.
QCoro::Task<std::optional<net::HttpResponse>> caldavGet(Engine& engine, const QString& urlIn, const QString& userIn,
                                                        const QString& passwordIn) {
  const QString url = urlIn, user = userIn, password = passwordIn;
  std::optional<net::HttpRequest> request = caldav_request::build("GET", url, caldav_request::requestDeadline(engine));
  if (!request) co_return std::nullopt;
  request->maxBodyBytes = qint64(64) << 20;
  QCoro::Task<net::HttpResponse> sent = caldav_request::send(engine, *request, user, password);
  co_return co_await sent;
}

QCoro::Task<CalDavWriteResult> caldavPut(Engine& engine, const QString& logNameIn, const QString& icsIn,
                                         const QString& urlIn, const QString& userIn, const QString& passwordIn,
                                         bool create, const QString& etagIn) {
  const QString logName = logNameIn, ics = icsIn, url = urlIn, user = userIn, password = passwordIn, etag = etagIn;
  std::optional<net::HttpRequest> request = caldav_request::build("PUT", url, engine.get<CalDavSettings>().writeTimeoutMs);
  if (!request) co_return CalDavWriteResult{{}, QStringLiteral("网络异常: 无效的地址 ") + url, 0, WriteOutcome::invalid};
  const bool dingTalk = CalDavClient::_isDingTalkUrl(engine, url);
  request->setHeader("Content-Type", "text/calendar; charset=utf-8");
  if (dingTalk) request->setHeader("User-Agent", kDingTalkUserAgent);
  if (create && !dingTalk) request->setHeader("If-None-Match", "*");
  if (!create && !etag.isEmpty()) request->setHeader("If-Match", etag.toUtf8());
  if (!create && etag.isEmpty() && !dingTalk) {
    // No stored tag: the write is made against what the server holds now.
    QCoro::Task<std::optional<net::HttpResponse>> probing = caldavGet(engine, url, user, password);
    const std::optional<net::HttpResponse> probed = co_await probing;
    if (!probed) co_return CalDavWriteResult{{}, QStringLiteral("网络异常: 无效的地址 ") + url, 0, WriteOutcome::invalid};
    const net::HttpResponse& current = *probed;
    const QByteArray currentTag = current.header("etag").trimmed();
    if (current.status == 404 || current.status == 410) {
      request->setHeader("If-None-Match", "*");
    } else if (current.status == 200 && current.ok()) {
      // A server that gives no tags at all leaves the write unconditional.
      if (!currentTag.isEmpty()) request->setHeader("If-Match", currentTag);
    } else {
      CalDavWriteResult unread = caldavPutResult(engine, current);
      if (!unread.error) unread.error = caldavRefusal(current.status, QString());
      if (unread.outcome == WriteOutcome::ok) unread.outcome = WriteOutcome::retryLater;
      unread.etag.clear();
      logLine(logName + QStringLiteral(" uri:") + url + QStringLiteral(" 读取当前 etag 失败 statusCode:") +
              QString::number(current.status));
      co_return unread;
    }
  }
  request->body = ics.toUtf8();
  // Sizes and statuses only: the event's text is the user's.
  logLine(logName + QStringLiteral(" url:") + url + QStringLiteral(" bytes:") + QString::number(request->body.size()));
  QCoro::Task<net::HttpResponse> sent = caldavSendWrite(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  const CalDavWriteResult result = caldavPutResult(engine, answer);
  logLine(logName + QStringLiteral(" uri:") + url + QStringLiteral(" statusCode:") + QString::number(answer.status) +
          QStringLiteral(" etag:") + result.etag + QStringLiteral(" outcome:") + writeOutcomeName(result.outcome));
  co_return result;
}

}  // namespace

namespace CalDavClient {

QCoro::Task<CalDavWriteResult> requestCreateEvent(Engine& engine, const QString& ics, const QString& serverBase,
                                                  const QString& href, const QString& user, const QString& password) {
  QCoro::Task<CalDavWriteResult> put =
      caldavPut(engine, QStringLiteral("requestCreateEvent"), ics, serverBase + href, user, password, true, QString());
  co_return co_await put;
}

QCoro::Task<CalDavWriteResult> requestUpdateEvent(Engine& engine, const QString& ics, const QString& serverBase,
                                                  const QString& remoteId, const QString& user, const QString& password,
                                                  const QString& etag) {
  QCoro::Task<CalDavWriteResult> put = caldavPut(engine, QStringLiteral("requestUpdateEvent"), ics,
                                                 serverBase + resourceHrefForRemoteId(remoteId), user, password, false, etag);
  co_return co_await put;
}

QCoro::Task<CalDavDeleteResult> requestDeleteEvent(Engine& engine, const QString& serverBaseIn, const QString& remoteIdIn,
                                                   const QString& userIn, const QString& passwordIn,
                                                   const QString& etagIn) {
  const QString url = serverBaseIn + resourceHrefForRemoteId(remoteIdIn);
  const QString user = userIn, password = passwordIn, etag = etagIn;
  std::optional<net::HttpRequest> request =
      caldav_request::build("DELETE", url, engine.get<CalDavSettings>().writeTimeoutMs);
  if (!request) co_return CalDavDeleteResult{false, QStringLiteral("网络异常: 无效的地址 ") + url, 0, WriteOutcome::invalid};
  request->setHeader("Content-Type", "text/xml");
  if (!etag.isEmpty()) request->setHeader("If-Match", etag.toUtf8());
  QCoro::Task<net::HttpResponse> sent = caldavSendWrite(engine, *request, user, password);
  const net::HttpResponse answer = co_await sent;
  logLine(QStringLiteral("requestDeleteEvent: ") + url + QStringLiteral(" statusCode:") + QString::number(answer.status));
  CalDavDeleteResult result;
  result.statusCode = answer.status;
  result.retryAfter = net::retryAfter(answer, DateTime::now(engine.clock()));
  const int s = answer.status;
  if (s == 0) {
    result.error = QStringLiteral("网络异常: ") + answer.errorText;
  } else if ((s >= 200 && s < 300 && s != 207) || s == 404 || s == 410) {
    // A resource already gone is what a delete wants.
    result.deleted = true;
  } else {
    result.error = caldavRefusal(s, answer.bodyText());
  }
  result.outcome = result.deleted ? WriteOutcome::ok : writeOutcomeOfStatus(s == 207 ? 400 : s);
  co_return result;
}

QCoro::Task<CalDavResource> requestResource(Engine& engine, const QString& serverBaseIn, const QString& hrefIn,
                                            const QString& userIn, const QString& passwordIn) {
  const QString url = serverBaseIn + resourceHrefForRemoteId(hrefIn);
  QCoro::Task<std::optional<net::HttpResponse>> sent = caldavGet(engine, url, userIn, passwordIn);
  const std::optional<net::HttpResponse> got = co_await sent;
  if (!got) co_return CalDavResource{};
  const net::HttpResponse& answer = *got;
  logLine(QStringLiteral("requestResource: ") + url + QStringLiteral(" statusCode:") + QString::number(answer.status));
  CalDavResource out;
  // A cut body is no resource.
  if (answer.status == 200 && !answer.ok()) co_return out;
  out.statusCode = answer.status;
  if (answer.status == 200) {
    out.etag = QString::fromUtf8(answer.header("etag")).trimmed();
    out.data = answer.bodyText();
  }
  co_return out;
}

QCoro::Task<net::HttpResponse> transferRequest(const QByteArray& method, const QUrl& url,
                                               const std::optional<QByteArray>& body,
                                               const QList<net::HttpHeader>& headers, CalDavTransferSession& session,
                                               std::function<bool()> shouldAbort) {
  QCoro::Task<net::HttpResponse> sent = session.request(method, url, body, headers, std::move(shouldAbort));
  co_return co_await sent;
}

}  // namespace CalDavClient

CalDavTransferSession::CalDavTransferSession(Engine& engine, const CalendarAccount& account)
    : _engine(engine),
      _baseUri(QUrl(account.url.value_or(account.serverUrl.value_or(QString())))),
      _username(account.username.value_or(QString())),
      _password(account.password.value_or(QString())) {}

QCoro::Task<net::HttpResponse> CalDavTransferSession::request(const QByteArray& methodIn, const QUrl& urlIn,
                                                              const std::optional<QByteArray>& bodyIn,
                                                              const QList<net::HttpHeader>& headersIn,
                                                              std::function<bool()> shouldAbort) {
  const QByteArray method = methodIn;
  const QUrl url = urlIn;
  const std::optional<QByteArray> body = bodyIn;
  const QList<net::HttpHeader> headers = headersIn;
  const auto failed = [&url](net::Failure failure, const QString& message) {
    net::HttpResponse r;
    r.failure = failure;
    r.errorText = message;
    r.url = url;
    return r;
  };
  if (url.scheme() != QLatin1String("https") || !net::sameOrigin(url, _baseUri))
    co_return failed(net::Failure::badAddress, QStringLiteral("日程迁移需要同一账号的 HTTPS 日历服务"));
  const bool repeatable = method == "GET" || method == "PROPFIND";
  bool repeated = false;
  while (!_closed) {
    if (shouldAbort && shouldAbort()) break;
    net::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    if (body) request.body = *body;
    request.deadlineMs = _engine.get<CalDavSettings>().transferTimeoutMs;
    request.maxBodyBytes = qint64(64) << 20;
    QCoro::Task<net::HttpResponse> sent = caldav_request::send(_engine, request, _username, _password);
    net::HttpResponse answer = co_await sent;
    // A body cut off, timed out or stopped at the cap is no answer, whatever its head said.
    const bool whole = answer.failure != net::Failure::cut && answer.failure != net::Failure::timeout &&
                       answer.failure != net::Failure::tooLarge;
    if (answer.status != 0 && whole) {
      if (shouldAbort && shouldAbort())
        co_return failed(net::Failure::cancelled, QStringLiteral("账号已变化，移动进度已保留"));
      co_return answer;
    }
    const bool connectionFailure = answer.failure == net::Failure::network || answer.failure == net::Failure::tls ||
                                   answer.failure == net::Failure::cut;
    if (repeatable && !repeated && !_closed && !(shouldAbort && shouldAbort()) && connectionFailure) {
      logLine(QStringLiteral("[EventTransfer] provider=caldav method=") + QString::fromLatin1(method) +
              QStringLiteral(" retry=1 reason=") + net::failureName(answer.failure));
      repeated = true;
      continue;
    }
    if (answer.status != 0) co_return failed(answer.failure, answer.errorText);
    co_return answer;
  }
  co_return failed(net::Failure::cancelled, QStringLiteral("账号已变化，移动已停止"));
}
