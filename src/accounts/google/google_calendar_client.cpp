#include "accounts/google/google_calendar_client.h"

#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_event_mapper.h"
#include "engine/engine.h"
#include "net/backoff.h"
#include "net/coro.h"
#include "net/http_date.h"
#include "net/service_origins.h"
#include "utils/log.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

namespace {

constexpr qint64 kGoogleMaxBodyBytes = 64ll << 20;  // a page of 2,500 events with long descriptions

bool googleRetriedFailure(net::Failure failure) {
  return failure == net::Failure::network || failure == net::Failure::tls || failure == net::Failure::timeout ||
         failure == net::Failure::cut;
}

QUrlQuery googleQuery(const QList<std::pair<QString, QString>>& items) {
  QUrlQuery query;
  for (const auto& [key, value] : items) query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  return query;
}

QString googleMember(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

}  // namespace

GoogleCalendarClient::GoogleCalendarClient(Engine& engine) : _engine(engine) {}

QUrl GoogleCalendarClient::apiUrl(const QString& path) {
  QUrl url(net::serviceOrigin(net::Service::google).origin);
  url.setPath(path, QUrl::DecodedMode);
  return url;
}

QUrl GoogleCalendarClient::_eventsUri(const QString& calendarId, const std::optional<QString>& eventId) {
  QString path = QStringLiteral("/calendar/v3/calendars/") + calendarId + QStringLiteral("/events");
  if (eventId) path += QLatin1Char('/') + *eventId;
  return apiUrl(path);
}

GoogleResult<QString> GoogleCalendarClient::calendarIdForCategory(const QString& categoryIdIn) {
  // A local calendar id carries its account in front: "<account id>|<server id>".
  const QString categoryId = categoryIdIn.contains(QLatin1Char('|')) ? categoryIdIn.section(QLatin1Char('|'), -1)
                                                                     : categoryIdIn;
  if (categoryId.startsWith(QLatin1String("google:")) && categoryId.size() > 7)
    return QUrl::fromPercentEncoding(categoryId.mid(7).toUtf8());
  static const QRegularExpression legacy(QStringLiteral("^/caldav/v2/(.+)/events/?$"));
  if (const QRegularExpressionMatch m = legacy.match(categoryId); m.hasMatch())
    return QUrl::fromPercentEncoding(m.captured(1).toUtf8());
  return GoogleError::format(QStringLiteral("无效的 Google 日历分类 ID"));
}

QString GoogleCalendarClient::categoryIdForCalendar(const QString& calendarId) {
  return QStringLiteral("google:") + QString::fromLatin1(QUrl::toPercentEncoding(calendarId, "!*'()"));
}

QString GoogleCalendarClient::clientEventId(const QString& categoryId, const QString& eventId) {
  static const QUuid kUrlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  const QUuid id = QUuid::createUuidV5(kUrlNamespace, categoryId + QLatin1Char('/') + eventId);
  return QStringLiteral("c") + QString::fromLatin1(id.toByteArray(QUuid::Id128)).toLower();
}

std::optional<QString> GoogleCalendarClient::_errorReason(const net::HttpResponse& response) {
  const std::optional<Json> body = response.json ? response.json : json::parse(response.body);
  if (!body || !body->is_object() || !body->contains("error") || !(*body)["error"].is_object()) return std::nullopt;
  const Json& error = (*body)["error"];
  if (error.contains("errors") && error["errors"].is_array())
    for (const Json& e : error["errors"])
      if (e.is_object() && e.contains("reason") && e["reason"].is_string()) return googleMember(e, "reason");
  if (error.contains("reason") && error["reason"].is_string()) return googleMember(error, "reason");
  if (error.contains("status") && error["status"].is_string()) return googleMember(error, "status");
  return std::nullopt;
}

std::chrono::milliseconds GoogleCalendarClient::_retryDelay(const net::HttpResponse& response, int attempt,
                                                            const DateTime& now) {
  // A date already past asks for nothing: the back-off below applies.
  if (const std::optional<std::chrono::milliseconds> asked = net::retryAfter(response, now);
      asked && (asked->count() > 0 || response.header("retry-after").trimmed() == "0"))
    return *asked;
  std::uniform_int_distribution<int> jitter(0, 499);
  return std::chrono::milliseconds((1ll << attempt) * 1000 + jitter(_random));
}

GoogleResult<Json> GoogleCalendarClient::_object(net::HttpResponse response, const QString& operation,
                                                 const QList<int>& accepted) {
  if (!accepted.contains(response.status))
    return GoogleError::refused({response.status, operation, _errorReason(response)});
  if (response.body.trimmed().isEmpty()) return Json::object();
  std::optional<Json> body = response.json ? std::move(response.json) : json::parse(response.body);
  if (!body || !body->is_object()) return GoogleError::format(operation + QStringLiteral(" 返回了无效数据"));
  return std::move(*body);
}

QCoro::Task<GoogleResult<net::HttpResponse>> GoogleCalendarClient::_send(QString email, QByteArray method, QUrl uri,
                                                                        SendOptions options) {
  if (!net::serviceOrigin(net::Service::google).configured())
    co_return GoogleError::state(QStringLiteral("未配置 Google 日历服务地址"));
  const QDeadlineTimer deadline(requestDeadlineMs);
  const auto aborted = [&options] { return options.shouldAbort && options.shouldAbort(); };
  for (int attempt = 0;; ++attempt) {
    if (aborted()) co_return GoogleError::state(QStringLiteral("账号已变化，移动已停止"));
    if (deadline.hasExpired()) co_return GoogleError::timeout(QStringLiteral("Google 日历请求超过两分钟"));
    QCoro::Task<GoogleResult<QString>> tokenTask = _engine.get<GoogleCalendarAuth>().accessTokenFor(email);
    const GoogleResult<QString> token = co_await tokenTask;
    if (!token.ok()) co_return *token.error;
    if (aborted()) co_return GoogleError::state(QStringLiteral("账号已变化，移动已停止"));

    net::HttpRequest request;
    request.method = method;
    request.url = uri;
    request.setHeader("Authorization", "Bearer " + token.value->toUtf8());
    request.setHeader("Accept", "application/json");
    if (options.body) {
      request.setHeader("Content-Type", "application/json; charset=utf-8");
      request.body = json::dumpBytes(*options.body);
    }
    for (const net::HttpHeader& h : std::as_const(options.extraHeaders)) request.setHeader(h.name, h.value);
    request.followRedirects = options.followRedirects;
    request.deadlineMs = int(std::min<qint64>(attemptTimeoutMs, std::max<qint64>(1, deadline.remainingTime())));
    request.maxBodyBytes = kGoogleMaxBodyBytes;
    request.expectJson = true;
    QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
    const net::HttpResponse response = co_await sent;

    // A body cut off, timed out or stopped at the cap is no answer, whatever its
    // head said. A read is tried again; a write may have been applied, so its
    // caller decides (a create finds its copy by the id it chose).
    const bool incomplete = response.status != 0 && (response.failure == net::Failure::cut ||
                                                     response.failure == net::Failure::timeout ||
                                                     response.failure == net::Failure::tooLarge);
    if (response.status == 0 || incomplete) {
      if (!googleRetriedFailure(response.failure) || attempt + 1 >= maxAttempts || (incomplete && method != "GET"))
        co_return GoogleError::network(response.errorText.isEmpty() ? net::failureName(response.failure)
                                                                    : response.errorText);
      net::Answer<bool> wait = _engine.get<net::HttpClient>().pause(std::chrono::milliseconds((1ll << attempt) * 1000));
      co_await wait;
      continue;
    }
    if (response.status == 401 && attempt == 0 && _engine.get<GoogleCalendarAuth>().invalidateAccessToken(email))
      continue;
    const std::optional<QString> reason = response.status == 403 ? _errorReason(response) : std::nullopt;
    const bool retried = response.status == 429 || response.status >= 500 ||
                         (response.status == 403 && (reason == QStringLiteral("rateLimitExceeded") ||
                                                     reason == QStringLiteral("userRateLimitExceeded")));
    if (!retried || attempt + 1 >= maxAttempts) co_return response;
    const std::chrono::milliseconds wait = _retryDelay(response, attempt, DateTime::now(_engine.clock()));
    logLine(QStringLiteral("[GoogleCalendar] status=%1 reason=%2 retryAfterMs=%3 attempt=%4")
                .arg(response.status)
                .arg(reason.value_or(QStringLiteral("null")))
                .arg(wait.count())
                .arg(attempt + 1));
    if (wait.count() > deadline.remainingTime()) co_return response;
    net::Answer<bool> pause = _engine.get<net::HttpClient>().pause(wait);
    co_await pause;
  }
}

QCoro::Task<GoogleResult<Json>> GoogleCalendarClient::getObject(QString email, QUrl uri, QString operation) {
  QCoro::Task<GoogleResult<net::HttpResponse>> sending = _send(email, "GET", uri, {});
  GoogleResult<net::HttpResponse> sent = co_await sending;
  if (!sent.ok()) co_return *sent.error;
  co_return _object(std::move(*sent.value), operation);
}

QCoro::Task<GoogleResult<QList<DisplayNameItem>>> GoogleCalendarClient::listCalendars(
    QString email, std::optional<CalendarAccount> account) {
  QList<DisplayNameItem> out;
  QSet<QString> seenPages;
  QString pageToken;
  QSet<QString> knownIds;
  if (account)
    for (const CalendarCategory& c : std::as_const(account->calendars))
      knownIds.insert(c.id.contains(QLatin1Char('|')) ? c.id.section(QLatin1Char('|'), -1) : c.id);
  static const QRegularExpression sixDigits(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  do {
    if (!pageToken.isEmpty()) {
      if (seenPages.contains(pageToken)) co_return GoogleError::format(QStringLiteral("Google 日历列表分页重复"));
      seenPages.insert(pageToken);
    }
    QUrl uri = apiUrl(QStringLiteral("/calendar/v3/users/me/calendarList"));
    QList<std::pair<QString, QString>> query{{QStringLiteral("maxResults"), QStringLiteral("250")}};
    if (!pageToken.isEmpty()) query.append({QStringLiteral("pageToken"), pageToken});
    uri.setQuery(googleQuery(query));
    QCoro::Task<GoogleResult<Json>> reading = getObject(email, uri, QStringLiteral("读取 Google 日历列表"));
    const GoogleResult<Json> page = co_await reading;
    if (!page.ok()) co_return *page.error;
    if (page.value->contains("items") && (*page.value)["items"].is_array()) {
      for (const Json& item : (*page.value)["items"]) {
        if (!item.is_object()) continue;
        const QString id = googleMember(item, "id");
        if (id.isEmpty() || json::optBool(item, "deleted") == true) continue;
        DisplayNameItem entry;
        const QString override = googleMember(item, "summaryOverride").trimmed();
        const QString summary = googleMember(item, "summary").trimmed();
        entry.displayName = !override.isEmpty() ? override : !summary.isEmpty() ? summary : id;
        const QString legacy =
            QStringLiteral("/caldav/v2/") + QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()")) + QStringLiteral("/events");
        entry.href = knownIds.contains(legacy) ? legacy : categoryIdForCalendar(id);
        const QString role = googleMember(item, "accessRole");
        entry.isWritable = role == QLatin1String("owner") || role == QLatin1String("writer");
        const QString background = googleMember(item, "backgroundColor");
        if (sixDigits.match(background).hasMatch()) {
          entry.colorHex = background;
          entry.color = 0xFF000000u | background.mid(1).toUInt(nullptr, 16);
        }
        out << entry;
      }
    }
    pageToken = googleMember(*page.value, "nextPageToken");
  } while (!pageToken.isEmpty());
  co_return out;
}

QCoro::Task<GoogleResult<GoogleEventsPage>> GoogleCalendarClient::listEvents(QString email, QString categoryId,
                                                                           std::optional<QString> syncTokenIn) {
  const GoogleResult<QString> calendarId = calendarIdForCategory(categoryId);
  if (!calendarId.ok()) co_return *calendarId.error;
  std::optional<QString> syncToken = syncTokenIn && !syncTokenIn->isEmpty() ? syncTokenIn : std::nullopt;
  bool repeatedFull = false;
  for (;;) {
    GoogleEventsPage result;
    QSet<QString> seenPages;
    QString pageToken;
    QString nextSyncToken;
    bool restart = false;
    do {
      if (!pageToken.isEmpty()) {
        if (seenPages.contains(pageToken)) co_return GoogleError::format(QStringLiteral("Google 日程分页重复"));
        seenPages.insert(pageToken);
      }
      QUrl uri = _eventsUri(*calendarId.value);
      QList<std::pair<QString, QString>> query{{QStringLiteral("maxResults"), QStringLiteral("2500")},
                                               {QStringLiteral("singleEvents"), QStringLiteral("false")},
                                               {QStringLiteral("showDeleted"), QStringLiteral("true")}};
      if (syncToken) query.append({QStringLiteral("syncToken"), *syncToken});
      if (!pageToken.isEmpty()) query.append({QStringLiteral("pageToken"), pageToken});
      uri.setQuery(googleQuery(query));
      QCoro::Task<GoogleResult<net::HttpResponse>> sending = _send(email, "GET", uri, {});
      GoogleResult<net::HttpResponse> sent = co_await sending;
      if (!sent.ok()) co_return *sent.error;
      if (sent.value->status == 410 && syncToken) {
        // The token expired: what was collected goes, and the calendar is listed whole.
        syncToken.reset();
        restart = true;
        break;
      }
      GoogleResult<Json> page = _object(std::move(*sent.value), QStringLiteral("读取 Google 日程"));
      if (!page.ok()) co_return *page.error;
      if (page.value->contains("defaultReminders"))
        result.defaultReminders = GoogleEventMapper::remindersFromApi((*page.value)["defaultReminders"]);
      // Moved, not copied: a page holds up to 2,500 items.
      if (page.value->contains("items") && (*page.value)["items"].is_array())
        for (Json& item : (*page.value)["items"])
          if (item.is_object()) result.items << std::move(item);
      if (const QString token = googleMember(*page.value, "nextSyncToken"); !token.isEmpty()) nextSyncToken = token;
      pageToken = googleMember(*page.value, "nextPageToken");
    } while (!pageToken.isEmpty());
    if (restart) continue;
    if (syncToken && !repeatedFull) {
      // A change set is handed on only when it touches no series and deletes nothing.
      const bool needsFull = std::any_of(result.items.cbegin(), result.items.cend(), [](const Json& item) {
        return item.contains("recurringEventId") || item.contains("recurrence") ||
               googleMember(item, "status") == QLatin1String("cancelled");
      });
      if (needsFull) {
        syncToken.reset();
        repeatedFull = true;
        continue;
      }
    }
    if (nextSyncToken.isEmpty()) co_return GoogleError::format(QStringLiteral("Google 日程响应缺少增量同步游标"));
    result.nextSyncToken = nextSyncToken;
    result.isFullListing = !syncToken.has_value();
    co_return result;
  }
}

QCoro::Task<GoogleResult<Json>> GoogleCalendarClient::insertEvent(QString email, QString categoryId, CalendarEvent event) {
  const GoogleResult<QString> calendarId = calendarIdForCategory(categoryId);
  if (!calendarId.ok()) co_return *calendarId.error;
  const QString serverCategory = categoryId.contains(QLatin1Char('|')) ? categoryId.section(QLatin1Char('|'), -1) : categoryId;
  const QString id = clientEventId(serverCategory, event.id);
  Json body;
  try {
    body = GoogleEventMapper::toApi(event);
  } catch (const GoogleFormatError& e) {
    co_return GoogleError::format(e.message());
  }
  body["id"] = id.toStdString();
  SendOptions options;
  options.body = body;
  QCoro::Task<GoogleResult<net::HttpResponse>> posting = _send(email, "POST", _eventsUri(*calendarId.value), options);
  const GoogleResult<net::HttpResponse> posted = co_await posting;
  if (!posted.ok()) {
    if (posted.error->kind != GoogleError::Kind::network && posted.error->kind != GoogleError::Kind::timeout)
      co_return *posted.error;
    // The reply was lost (a socket error or a time-out): whether the event exists is read back by its id.
    QCoro::Task<GoogleResult<Json>> confirming =
        getObject(email, _eventsUri(*calendarId.value, id), QStringLiteral("确认 Google 日程创建结果"));
    co_return co_await confirming;
  }
  if (posted.value->status == 409) {
    QCoro::Task<GoogleResult<Json>> reading =
        getObject(email, _eventsUri(*calendarId.value, id), QStringLiteral("读取已创建的 Google 日程"));
    co_return co_await reading;
  }
  co_return _object(*posted.value, QStringLiteral("创建 Google 日程"), {200, 201});
}

QCoro::Task<GoogleResult<Json>> GoogleCalendarClient::updateEvent(QString email, QString categoryId, CalendarEvent event) {
  if (event.remoteId.isEmpty()) co_return GoogleError::format(QStringLiteral("Google 日程缺少远端 ID"));
  const GoogleResult<QString> calendarId = calendarIdForCategory(categoryId);
  if (!calendarId.ok()) co_return *calendarId.error;
  const QUrl uri = _eventsUri(*calendarId.value, event.remoteId);
  QCoro::Task<GoogleResult<Json>> reading = getObject(email, uri, QStringLiteral("读取待修改的 Google 日程"));
  const GoogleResult<Json> current = co_await reading;
  if (!current.ok()) co_return *current.error;
  Json fields;
  try {
    fields = GoogleEventMapper::toApi(event);
  } catch (const GoogleFormatError& e) {
    co_return GoogleError::format(e.message());
  }
  Json resource = *current.value;
  if (!event.recurrenceId().isEmpty()) {
    if (event.recurrence)
      co_return GoogleError::state(QStringLiteral("暂不支持为 Google 循环例外日程设置独立重复规则"));
    fields.erase("recurrence");
  } else {
    const std::optional<QString> stored = event.googleSyncedRecurrenceFingerprint();
    const bool serverSeries = resource.contains("recurrence") && resource["recurrence"].is_array() &&
                              !resource["recurrence"].empty();
    if (!stored && serverSeries) co_return GoogleError::state(QStringLiteral("请先刷新该 Google 日历，再修改重复日程"));
    const bool edited = stored ? *stored != GoogleEventMapper::recurrenceFingerprint(event) : event.recurrence.has_value();
    if (edited) {
      if (!GoogleEventMapper::canRewriteRecurrence(resource))
        co_return GoogleError::state(
            QStringLiteral("此 Google 日程包含暂不支持的重复规则，请在 Google 日历中修改重复设置"));
      if (!event.recurrence) resource.erase("recurrence");
    } else {
      fields.erase("recurrence");
    }
  }
  for (auto it = fields.begin(); it != fields.end(); ++it) resource[it.key()] = it.value();
  SendOptions options;
  options.body = resource;
  if (!event.etag().isEmpty()) options.extraHeaders.append({"If-Match", event.etag().toUtf8()});
  QCoro::Task<GoogleResult<net::HttpResponse>> putting = _send(email, "PUT", uri, options);
  const GoogleResult<net::HttpResponse> put = co_await putting;
  if (!put.ok()) co_return *put.error;
  co_return _object(*put.value, QStringLiteral("更新 Google 日程"));
}

QCoro::Task<GoogleResult<bool>> GoogleCalendarClient::deleteEvent(QString email, QString categoryId, CalendarEvent event) {
  if (event.remoteId.isEmpty()) co_return true;
  const GoogleResult<QString> calendarId = calendarIdForCategory(categoryId);
  if (!calendarId.ok()) co_return *calendarId.error;
  const QUrl uri = _eventsUri(*calendarId.value, event.remoteId);
  if (!event.recurrenceId().isEmpty()) {
    // One occurrence of a series is cancelled, not deleted.
    QCoro::Task<GoogleResult<net::HttpResponse>> getting = _send(email, "GET", uri, {});
    const GoogleResult<net::HttpResponse> got = co_await getting;
    if (!got.ok()) co_return *got.error;
    if (got.value->status == 404 || got.value->status == 410) co_return true;
    GoogleResult<Json> resource = _object(*got.value, QStringLiteral("读取待取消的 Google 循环实例"));
    if (!resource.ok()) co_return *resource.error;
    if (googleMember(*resource.value, "status") == QLatin1String("cancelled")) co_return true;
    (*resource.value)["status"] = "cancelled";
    const QString etag = !googleMember(*resource.value, "etag").isEmpty() ? googleMember(*resource.value, "etag")
                                                                          : event.etag();
    SendOptions options;
    options.body = *resource.value;
    if (!etag.isEmpty()) options.extraHeaders.append({"If-Match", etag.toUtf8()});
    QCoro::Task<GoogleResult<net::HttpResponse>> putting = _send(email, "PUT", uri, options);
    const GoogleResult<net::HttpResponse> put = co_await putting;
    if (!put.ok()) co_return *put.error;
    const GoogleResult<Json> cancelled = _object(*put.value, QStringLiteral("取消 Google 循环实例"));
    if (!cancelled.ok()) co_return *cancelled.error;
    co_return true;
  }
  SendOptions options;
  if (!event.etag().isEmpty()) options.extraHeaders.append({"If-Match", event.etag().toUtf8()});
  QCoro::Task<GoogleResult<net::HttpResponse>> deleting = _send(email, "DELETE", uri, options);
  const GoogleResult<net::HttpResponse> deleted = co_await deleting;
  if (!deleted.ok()) co_return *deleted.error;
  const int status = deleted.value->status;
  if (status == 204 || status == 404 || status == 410) co_return true;
  co_return GoogleError::refused({status, QStringLiteral("删除 Google 日程"), _errorReason(*deleted.value)});
}

QCoro::Task<GoogleResult<net::HttpResponse>> GoogleCalendarClient::transferRequest(QString email, QByteArray method,
                                                                                  QUrl uri, std::optional<Json> body,
                                                                                  std::optional<QString> etag,
                                                                                  std::function<bool()> shouldAbort) {
  const QUrl origin(net::serviceOrigin(net::Service::google).origin);
  if (uri.scheme() != QLatin1String("https") || !origin.isValid() || !net::sameOrigin(uri, origin) ||
      !uri.path().startsWith(QLatin1String("/calendar/v3/")))
    co_return GoogleError::state(QStringLiteral("无效的 Google 日历请求地址"));
  SendOptions options;
  options.body = std::move(body);
  if (etag && !etag->isEmpty()) options.extraHeaders.append({"If-Match", etag->toUtf8()});
  options.followRedirects = false;
  options.shouldAbort = std::move(shouldAbort);
  QCoro::Task<GoogleResult<net::HttpResponse>> sending = _send(email, method, uri, options);
  co_return co_await sending;
}
