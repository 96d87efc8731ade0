#include "sharing/calendar_share_service.h"

#include "build_settings.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "remote_config/remote_config_manager.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/calendar_share_entry.h"
#include "time/utils_wall_clock.h"
#include "todo/account/todo_account_manager.h"
#include "user/user_manager.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kShareFallbackColor = 0xFF3B82F6;

// A JSON value as text: texts as they stand, numbers and flags as written, null as "".
QString shareJsonText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

const Json& shareMember(const Json& object, const char* key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

QString shareEncoded(const QString& token) { return QString::fromLatin1(QUrl::toPercentEncoding(token)); }

// A transport failure passes to the caller as it is; the dialog words it itself.
CalendarShareError shareTransportError(const net::HttpResponse& response) {
  return {net::failureName(response.failure) + (response.errorText.isEmpty() ? QString() : QStringLiteral(": ") + response.errorText),
          std::nullopt, QStringLiteral("TransportError")};
}

bool shareTransportFailed(const net::HttpResponse& response) {
  return response.failure != net::Failure::none && response.failure != net::Failure::httpStatus &&
         response.failure != net::Failure::badJson;
}

CalendarShareError shareServiceError(const QString& message, std::optional<int> code = std::nullopt) {
  return {message, code, QStringLiteral("CalendarShareException")};
}

// A request about one share: "/1.0/share/<token>/<what>", without the session's
// token; the share's token stays out of the log lines.
net::HttpRequest shareTokenRequest(const QString& origin, const QByteArray& method, const QString& shareToken,
                                   const QString& what, qint64 maxBytes) {
  net::HttpRequest request;
  request.method = method;
  request.url = QUrl(origin + QStringLiteral("/1.0/share/") + shareEncoded(shareToken) + QLatin1Char('/') + what +
                     QStringLiteral("?scene=app_share_success"));
  request.deadlineMs = CalendarShareService::deadlineMs;
  request.maxBodyBytes = maxBytes;
  request.maskInLog = {shareToken};
  request.logTag = QStringLiteral("CalendarShare");
  return request;
}

QString shareOptionalText(const HeapOptional<QString>& value) { return value ? value->trimmed() : QString(); }

}  // namespace

// ---- values ----------------------------------------------------------------------------

Json CalendarSharePermissions::toJson() const {
  return Json{{"allow_save", allowSave}, {"allow_ics", allowIcs}, {"show_location", showLocation},
              {"show_notes", showNotes}, {"show_owner", showOwner}};
}

QString CalendarShareResult::fallbackWebUrl(const QString& webAddress) const {
  return webAddress + (webAddress.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
         QStringLiteral("token=") + shareEncoded(shareToken);
}

// ---- the service -----------------------------------------------------------------------

CalendarShareService::Config CalendarShareService::Config::fromBuild() {
  return {net::serviceOrigin(net::Service::share).origin, QStringLiteral(ORUVELIA_SHARE_WEB_ADDRESS)};
}

CalendarShareService::CalendarShareService(Engine& engine, Config config) : _engine(engine), _config(std::move(config)) {}

QString CalendarShareService::webAddress() const {
  const QString remote = _engine.get<RemoteConfigManager>().wxMiniProgramFallbackUrl().trimmed();
  return remote.isEmpty() ? _config.webAddress.trimmed() : remote;
}

QCoro::Task<CalendarShareOutcome<CalendarShareResult>> CalendarShareService::createEventShare(
    const QList<ItemPtr>& givenItems, int expireDays, const CalendarSharePermissions& givenPermissions,
    const QString& givenTitle) {
  using Outcome = CalendarShareOutcome<CalendarShareResult>;
  const QList<ItemPtr> items = givenItems;
  const CalendarSharePermissions permissions = givenPermissions;
  const QString title = givenTitle.trimmed();
  if (!configured()) co_return Outcome::failure(shareServiceError(QStringLiteral("分享服务未配置")));
  const std::optional<QString> token = _engine.get<UserManager>().token;
  if (!token || token->isEmpty()) co_return Outcome::failure(shareServiceError(QStringLiteral("请先登录账号")));
  const Json body = shareRequestBody(items, expireDays, permissions, title);
  const int count = int(body["snapshot"]["event_count"].get<int>());
  if (count == 0) co_return Outcome::failure(shareServiceError(QStringLiteral("暂无可分享的日程")));

  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(_config.origin + QStringLiteral("/1.0/share"));
  request.setHeader("Content-Type", "application/json");
  request.setHeader("Authorization", "Bearer " + token->toUtf8());
  request.body = json::dumpBytes(body);
  request.deadlineMs = deadlineMs;
  request.maxBodyBytes = maxJsonBytes;
  request.expectJson = true;
  request.logTag = QStringLiteral("CalendarShare");
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  if (shareTransportFailed(response)) co_return Outcome::failure(shareTransportError(response));
  const CalendarShareOutcome<Json> decoded = decodeJsonResponse(response, token);
  if (!decoded.ok()) co_return Outcome::failure(decoded.error);
  const Json& share = shareMember(*decoded.value, "share");
  if (!share.is_null() && !share.is_object())
    co_return Outcome::failure({QStringLiteral("\"share\" is not an object"), std::nullopt, QStringLiteral("FormatError")});
  const QString shareToken = shareJsonText(shareMember(share, "share_token")).trimmed();
  if (shareToken.isEmpty()) co_return Outcome::failure(shareServiceError(QStringLiteral("分享创建失败")));
  const Json& answeredTitle = shareMember(share, "title");
  co_return Outcome::success(
      {shareToken, (answeredTitle.is_null() ? title : shareJsonText(answeredTitle)).trimmed(), count});
}

QCoro::Task<CalendarShareOutcome<QString>> CalendarShareService::fetchUrlLink(const QString& givenToken) {
  using Outcome = CalendarShareOutcome<QString>;
  const QString shareToken = givenToken;
  if (!configured()) co_return Outcome::failure(shareServiceError(QStringLiteral("分享服务未配置")));
  net::HttpRequest request = shareTokenRequest(_config.origin, "POST", shareToken, QStringLiteral("url-link"), maxJsonBytes);
  request.setHeader("Content-Type", "application/json");
  request.expectJson = true;
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  if (shareTransportFailed(response)) co_return Outcome::failure(shareTransportError(response));
  const CalendarShareOutcome<Json> decoded = decodeJsonResponse(response);
  if (!decoded.ok()) co_return Outcome::failure(decoded.error);
  const QString link = shareJsonText(shareMember(*decoded.value, "url_link")).trimmed();
  if (link.isEmpty()) co_return Outcome::failure(shareServiceError(QStringLiteral("微信链接生成失败")));
  co_return Outcome::success(link);
}

QCoro::Task<CalendarShareOutcome<QByteArray>> CalendarShareService::fetchMiniProgramCode(const QString& givenToken) {
  using Outcome = CalendarShareOutcome<QByteArray>;
  const QString shareToken = givenToken;
  if (!configured()) co_return Outcome::failure(shareServiceError(QStringLiteral("分享服务未配置")));
  const net::HttpRequest request = shareTokenRequest(_config.origin, "GET", shareToken, QStringLiteral("wxacode"), maxImageBytes);
  QCoro::Task<net::HttpResponse> sent = _engine.get<net::HttpClient>().fetch(request);
  const net::HttpResponse response = co_await sent;
  if (shareTransportFailed(response)) co_return Outcome::failure(shareTransportError(response));
  if (response.status == 200 && response.header("content-type").toLower().contains("image/"))
    co_return Outcome::success(response.body);
  const CalendarShareOutcome<Json> decoded = decodeJsonResponse(response);
  if (!decoded.ok()) co_return Outcome::failure(decoded.error);
  co_return Outcome::failure(shareServiceError(QStringLiteral("小程序码生成失败")));
}

// ---- the wire --------------------------------------------------------------------------

int CalendarShareService::resultCode(const Json& body, int httpStatus) {
  const auto read = [](const Json& v) -> std::optional<int> {
    if (v.is_number_integer()) return int(v.get<qint64>());
    if (v.is_number()) return int(std::trunc(v.get<double>()));
    if (v.is_string()) {
      bool ok = false;
      const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok, 10);
      if (ok) return n;
    }
    return std::nullopt;
  };
  const Json& errcode = shareMember(body, "errcode");
  const std::optional<int> code = read(errcode.is_null() ? shareMember(body, "error") : errcode);
  if (code) return *code;
  return httpStatus == 200 ? 0 : httpStatus;
}

CalendarShareOutcome<Json> CalendarShareService::decodeJsonResponse(const net::HttpResponse& response,
                                                                    const std::optional<QString>& sentToken) {
  using Outcome = CalendarShareOutcome<Json>;
  std::optional<Json> body = response.json;
  if (!body && response.body.size() <= maxJsonBytes) body = json::parse(response.body);
  if (!body || !body->is_object()) return Outcome::failure(shareServiceError(QStringLiteral("服务响应解析失败")));
  const int code = resultCode(*body, response.status);
  const Json& errmsg = shareMember(*body, "errmsg");
  if (response.status == 401 || code == 401 || code == -11) {
    // Only the request that carried the session may end it, and only that session.
    auto& users = _engine.get<UserManager>();
    if (sentToken && !sentToken->isEmpty() && users.token == sentToken)
      users.markSessionExpired(errmsg.is_null() ? QStringLiteral("登录已过期") : shareJsonText(errmsg));
  }
  if (response.status >= 200 && response.status < 300 && code == 0) return Outcome::success(std::move(*body));
  const Json& message = shareMember(*body, "message");
  const QString text = !errmsg.is_null() ? shareJsonText(errmsg)
                       : !message.is_null() ? shareJsonText(message)
                                            : QStringLiteral("请求失败");
  return Outcome::failure(shareServiceError(text, code));
}

// ---- the snapshot ----------------------------------------------------------------------

Json CalendarShareService::shareRequestBody(const QList<ItemPtr>& items, int expireDays,
                                            const CalendarSharePermissions& permissions, const QString& title) const {
  Json events = Json::array();
  QStringList titles;
  for (const ItemPtr& item : items) {
    if (!item || !item->start || item->title.trimmed().isEmpty()) continue;
    Json shared = itemToShareJson(*item, permissions);
    if (events.size() < 3) {
      const QString t = json::getString(shared, "title");
      if (!t.isEmpty()) titles << t;
    }
    events.push_back(std::move(shared));
  }
  const qint64 expiresAt = expireDays > 0 ? _engine.clock().nowMicros() / 1000 + qint64(expireDays) * 86400000 : 0;
  const Json perms = permissions.toJson();
  return Json{{"share_type", "event"},
              {"title", title.trimmed().toStdString()},
              {"summary", titles.join(QStringLiteral("、")).toStdString()},
              {"source_name", "Oruvelia"},
              {"expires_at_ms", expiresAt},
              {"permissions", perms},
              {"privacy", perms},
              {"snapshot", Json{{"version", 2}, {"event_count", int(events.size())}, {"events", events}}}};
}

Json CalendarShareService::itemToShareJson(const CalendarItem& item, const CalendarSharePermissions& permissions) const {
  const auto* todo = dynamic_cast<const TodoItem*>(&item);
  const QString title = shareDisplayTitle(item);
  const qint64 startMs = shareDisplayStart(item).millisecondsSinceEpoch();
  const qint64 endMs = shareDisplayEnd(item).millisecondsSinceEpoch();
  QString id;
  if (item.id.contains(QLatin1String("__"))) id = item.id;
  else if (!item.remoteId.toString().trimmed().isEmpty()) id = item.remoteId.toString().trimmed();
  else if (!item.id.trimmed().isEmpty()) id = item.id.trimmed();
  else id = item.categoryId + QLatin1Char('_') + item.title.trimmed() + QLatin1Char('_') + QString::number(startMs);
  id = opaqueShareId(id);
  const std::string type = CalendarShareAnalytics::shareType(item).toStdString();
  // What the share page hides is not sent either: it would sit on the service
  // behind a bare token.
  const std::string location = permissions.showLocation ? shareOptionalText(item.location).toStdString() : std::string();
  const std::string description =
      permissions.showNotes ? item.description.value_or(QString()).trimmed().toStdString() : std::string();
  const std::string color = colorToHex(shareColorOf(item)).toStdString();
  Json raw = Json{{"id", id.toStdString()},
                  {"module_type", type},
                  {"title", title.toStdString()},
                  {"start_at_ms", startMs},
                  {"end_at_ms", endMs},
                  {"start_timezone", shareOptionalText(item.startTimezone).toStdString()},
                  {"end_timezone", shareOptionalText(item.endTimezone).toStdString()},
                  {"all_day", item.allDay},
                  {"location", location},
                  {"description", description},
                  {"rss_id", 0}};
  if (todo) {
    raw["priority"] = int(todo->priority);
    raw["is_completed"] = todo->isCompleted;
    raw["list_id"] = todo->listId.toStdString();
  }
  return Json{{"id", raw["id"]},
              {"module_type", type},
              {"title", raw["title"]},
              {"start_at_ms", startMs},
              {"end_at_ms", endMs},
              {"start_timezone", raw["start_timezone"]},
              {"end_timezone", raw["end_timezone"]},
              {"all_day", item.allDay},
              {"location", location},
              {"description", description},
              {"category_name", categoryNameForShare(item).toStdString()},
              {"category_color", color},
              {"color", color},
              {"raw", std::move(raw)}};
}

QString CalendarShareService::opaqueShareId(const QString& identity) {
  const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(32));
}

QString CalendarShareService::categoryNameForShare(const CalendarItem& item) const {
  if (const auto* todo = dynamic_cast<const TodoItem*>(&item)) {
    const auto list =
        _engine.get<TodoAccountManager>().getListByAccountAndListId(QStringLiteral("default_todo_account"), todo->listId);
    return list && !list->name.trimmed().isEmpty() ? list->name : QStringLiteral("待办");
  }
  switch (item.specialData ? item.specialData->type : SpecialEventType::none) {
    case SpecialEventType::anniversary: return QStringLiteral("纪念日");
    case SpecialEventType::birthday: return QStringLiteral("生日");
    case SpecialEventType::countdown: return QStringLiteral("倒数日");
    case SpecialEventType::none: break;
  }
  static const struct {
    const char* id;
    const char* name;
  } kBuiltIn[] = {{"default_category_holiday", "节日"},
                  {"default_category_solar_term", "节气"},
                  {"default_category_note", "便签"},
                  {"default_category_record", "追踪"},
                  {"default_category_course", "课程表"}};
  for (const auto& b : kBuiltIn)
    if (item.categoryId == QLatin1String(b.id)) return QString::fromUtf8(b.name);
  const auto category = calendarRegistry(_engine).getCategory(item.categoryId);
  return category ? category->name : QStringLiteral("日程");
}

std::optional<quint32> CalendarShareService::previewAccentOf(const CalendarItem& item) const {
  if (item.color) return *item.color;
  if (const auto category = calendarRegistry(_engine).getCategory(item.categoryId)) return category->color;
  return std::nullopt;
}

quint32 CalendarShareService::shareColorOf(const CalendarItem& item) const {
  if (item.color) return *item.color;
  if (const auto* todo = dynamic_cast<const TodoItem*>(&item))
    if (const auto list = _engine.get<TodoAccountManager>().getListByAccountAndListId(
            QStringLiteral("default_todo_account"), todo->listId))
      return list->color;
  if (const auto category = calendarRegistry(_engine).getCategory(item.categoryId)) return category->color;
  return kShareFallbackColor;
}

QString CalendarShareService::colorToHex(double red, double green, double blue) {
  const auto channel = [](double fraction) {
    const int v = std::clamp(int(std::round(fraction * 255.0)), 0, 255);  // std::round: halves away from zero
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
  };
  return QLatin1Char('#') + channel(red) + channel(green) + channel(blue);
}

QString CalendarShareService::colorToHex(quint32 argb) {
  return colorToHex(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
}

// ---- what the dialog shows -------------------------------------------------------------

QString CalendarShareService::defaultTitle(const QList<ItemPtr>& items) const {
  if (items.isEmpty() || !items.first()) return QStringLiteral("日程分享");
  const QString title = shareDisplayTitle(*items.first());
  return title.isEmpty() ? QStringLiteral("日程分享") : title;
}

QString CalendarShareService::shareDisplayTitle(const CalendarItem& item) const {
  const std::optional<int> year = item.start ? std::optional<int>(shareDisplayStart(item).year()) : std::nullopt;
  const QString dynamic = item.getDynamicTitle(year).trimmed();
  return dynamic.isEmpty() ? item.title.trimmed() : dynamic;
}

DateTime CalendarShareService::displayDateTime(const DateTime& value, bool allDay, const QString& definition,
                                               const QString& zone) const {
  if (allDay) return Utils::normalizeAllDayDate(value, zone);
  if (!zone.trimmed().isEmpty()) return Utils::toLocalWithTimezone(_engine, value, zone, definition);
  return value;
}

DateTime CalendarShareService::shareDisplayStart(const CalendarItem& item) const {
  if (!item.start) return DateTime::fromMillis(0, DateTimeKind::utc).toLocal();
  const QString zone = item.startTimezone ? *item.startTimezone : QString();
  return displayDateTime(*item.start, item.allDay, item.startTimezoneDefinition.value_or(QString()), zone);
}

DateTime CalendarShareService::shareDisplayEnd(const CalendarItem& item) const {
  const std::optional<DateTime> value = item.end ? std::optional<DateTime>(*item.end)
                                        : item.start ? std::optional<DateTime>(*item.start)
                                                     : std::nullopt;
  if (!value) return shareDisplayStart(item);
  const QString endZone = item.endTimezone ? *item.endTimezone : QString();
  const QString zone = endZone.trimmed().isEmpty() ? (item.startTimezone ? *item.startTimezone : QString()) : endZone;
  return displayDateTime(*value, item.allDay, item.timezoneDefinitionFor(zone).value_or(QString()), zone);
}
