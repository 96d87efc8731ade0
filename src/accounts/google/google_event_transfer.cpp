#include "accounts/google/google_event_transfer.h"

#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "accounts/transfer/cloud_transfer.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "utils/log.h"
#include "net/service_origins.h"
#include "time/utils_wall_clock.h"

#include <QSet>

namespace {

// The private extended property that marks a Google copy as a move's own.
constexpr const char* kGoogleTransferMarker = "ovTransfer";

// The original day of a Google instance in the master's start zone.
std::optional<QString> cloudGoogleOriginalDay(const Json& item, const CalendarEvent& master) {
  const Json& original = cloudMember(item, "originalStartTime");
  if (!original.is_object()) return std::nullopt;
  if (cloudPresent(original, "date")) {
    const auto d = DateTime::parseIso8601(cloudText(original, "date"));
    if (!d) return std::nullopt;
    return transferDay(*d);
  }
  const auto instant = DateTime::parseIso8601(cloudText(original, "dateTime"));
  if (!instant) return std::nullopt;
  if (master.allDay) return transferDay(*instant);
  return transferDay(Utils::toTimezoneWallClock(*instant, master.startTimezone.value_or(QString()),
                                                master.startTimezoneDefinition.value_or(QString())));
}

// The calendar's defaults in place of "useDefault": the copy keeps what the user saw.
void cloudResolveDefaults(Json& object, const QList<Json>& defaults) {
  const Json& reminders = cloudMember(object, "reminders");
  if (!reminders.is_object() || !cloudTrue(reminders, "useDefault")) return;
  Json overrides = Json::array();
  for (const Json& d : defaults) overrides.push_back(d);
  object["reminders"] = Json{{"useDefault", false}, {"overrides", overrides}};
}

Json cloudDefaultReminders() { return Json{{"useDefault", false}, {"overrides", Json::array()}}; }

// The Google body of an event; it never falls back to the calendar's default reminders.
Json cloudGoogleBody(const CalendarEvent& event) {
  Json body;
  try {
    body = GoogleEventMapper::toApi(event);
  } catch (const GoogleFormatError& e) {
    transferFormatError(e.message());
  }
  if (!body.contains("reminders")) body["reminders"] = cloudDefaultReminders();
  return body;
}

QUrl cloudGoogleUrl(const QStringList& segments, const QList<std::pair<QString, QString>>& query) {
  QString path;
  for (const QString& s : segments) path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
  QUrl url(net::serviceOrigin(net::Service::google).origin);
  url.setPath(path, QUrl::TolerantMode);
  if (!query.isEmpty()) {
    QString q;
    for (const auto& [k, v] : query) {
      if (!q.isEmpty()) q += u'&';
      q += QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
    }
    url.setQuery(q, QUrl::TolerantMode);
  }
  return url;
}

}  // namespace

// --- addresses ---

QString GoogleEventTransfer::_calendarId() const {
  const GoogleResult<QString> id = GoogleCalendarClient::calendarIdForCategory(category.id);
  if (!id.ok()) transferFormatError(id.error->toString());
  return *id.value;
}

QUrl GoogleEventTransfer::_events(const QList<std::pair<QString, QString>>& query) const {
  return cloudGoogleUrl({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                         _calendarId(), QStringLiteral("events")},
                        query);
}

QUrl GoogleEventTransfer::_event(const QString& id, const QStringList& more,
                                   const QList<std::pair<QString, QString>>& query) const {
  return cloudGoogleUrl(QStringList{QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                                    _calendarId(), QStringLiteral("events"), id} +
                            more,
                        query);
}

QUrl GoogleEventTransfer::_calendarEntry() const {
  return cloudGoogleUrl({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("users"), QStringLiteral("me"),
                         QStringLiteral("calendarList"), _calendarId()},
                        {});
}

QString GoogleEventTransfer::copyId(const QString& key) { return QStringLiteral("c") + QString(key).remove(u'-'); }

QString GoogleEventTransfer::instanceId(const QString& seriesId, const CalendarEvent& master, const QString& day) {
  return seriesId + u'_' + (master.allDay ? QString(day).remove(u'-') : compactUtc(originalStart(master, day)));
}

// --- checks ---

void GoogleEventTransfer::_personal(const Json& object) {
  cloudRefuseShared(object, cloudMember(object, "organizer").is_object() && cloudFalse(object["organizer"], "self"));
  if (cloudPresent(object, "eventType") && cloudText(object, "eventType") != QLatin1String("default"))
    transferStateError(QStringLiteral("该平台的特殊类型日程暂不支持迁移"));
  if ((cloudPresent(object, "visibility") && cloudText(object, "visibility") != QLatin1String("default")) ||
      cloudText(object, "transparency") == QLatin1String("transparent"))
    transferStateError(QStringLiteral("此日程包含当前无法完整保留的隐私或忙闲设置，原日程已保留"));
}

// --- rights ---

QCoro::Task<> GoogleEventTransfer::requireAccess(bool, bool) {
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _calendarEntry());
  const Json entry = _object(co_await getting);
  const bool allowed = cloudText(entry, "accessRole") == QLatin1String("owner") ||
                       cloudText(entry, "accessRole") == QLatin1String("writer");
  if (!allowed) transferStateError(QStringLiteral("日历当前为只读，无法移动日程"));
}

// --- reading ---

QCoro::Task<std::optional<TransferSeries>> GoogleEventTransfer::read(const CalendarEvent& eventIn, bool allowMissing) {
  const CalendarEvent event = eventIn;
  if (event.remoteId.isEmpty()) transferStateError(QStringLiteral("请等待源日程完成同步后再移动"));
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(event.remoteId));
  net::HttpResponse response = co_await getting;
  // Google answers a deleted event's id with the event, cancelled: it is gone.
  if (response.status == 200) {
    const std::optional<Json> body = json::parse(response.body);
    if (body && body->is_object() && cloudText(*body, "status") == QLatin1String("cancelled") &&
        !cloudPresent(*body, "recurringEventId"))
      response.status = 410;
  }
  if (allowMissing && (response.status == 404 || response.status == 410)) co_return std::nullopt;
  const Json object = _object(response);
  _personal(object);
  const QString type = cloudText(object, "type");
  if (cloudPresent(object, "recurringEventId") || type == QLatin1String("occurrence") || type == QLatin1String("exception"))
    transferStateError(QStringLiteral("请选择整个重复系列后移动"));
  QCoro::Task<TransferSeries> reading = _readSeries(object);
  co_return co_await reading;
}

QCoro::Task<QList<Json>> GoogleEventTransfer::_defaults() {
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _calendarEntry());
  const Json entry = _object(co_await getting);
  QList<Json> defaults;
  const Json& list = cloudMember(entry, "defaultReminders");
  if (!list.is_null() && !list.is_array()) throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError"));
  if (list.is_array())
    for (const Json& d : list) {
      if (!d.is_object()) throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError"));
      defaults << d;
    }
  co_return defaults;
}

QCoro::Task<TransferSeries> GoogleEventTransfer::_readSeries(const Json& objectIn) {
  Json object = objectIn;
  const QString unfit = QStringLiteral("该重复规则暂不能完整转换，原日程已保留");
  std::optional<CalendarEvent> mapped = GoogleEventMapper::fromApi(object, category.id);
  if (!mapped) transferFormatError(QStringLiteral("Google 主日程内容不完整"));
  QStringList rules, exdates;
  const Json& lines = cloudMember(object, "recurrence");
  if (lines.is_array())
    for (const Json& l : lines) {
      const QString line = l.is_string() ? json::toQ(l.get<std::string>()) : QString();
      if (line.startsWith(QLatin1String("RRULE:"))) rules << line;
      else if (line.startsWith(QLatin1String("EXDATE"))) exdates << line;
      else transferStateError(unfit);
    }
  if (rules.size() > 1) transferStateError(unfit);
  if (rules.size() == 1) {
    const CalendarEvent& m = *mapped;
    if (!m.recurrence ||
        canonicalTransferRule(rules.first(), m) !=
            canonicalTransferRule(m.recurrence->toIcsString(m.allDay, std::optional<QString>(m.startTimezoneDefinition),
                                                            std::optional<QString>(m.startTimezone)),
                                  m))
      transferStateError(unfit);
  }
  QCoro::Task<QList<Json>> reading = _defaults();
  const QList<Json> defaults = co_await reading;
  cloudResolveDefaults(object, defaults);
  mapped = GoogleEventMapper::fromApi(object, category.id);
  if (!mapped) transferFormatError(QStringLiteral("Google 主日程内容不完整"));
  CalendarEvent master = *mapped;
  master.exDates = QList<DateTime>();
  for (const QString& line : exdates) {
    const std::optional<QString> value = propertyValue(line);
    if (!value) transferFormatError(QStringLiteral("Google 排除日期不完整"));
    for (const QString& piece : value->split(u','))
      cloudExclude(master, icsExceptionDay(line, QStringLiteral("EXDATE"), piece.trimmed(), master, {}));
  }
  Json defaultsJson = Json::array();
  for (const Json& d : defaults) defaultsJson.push_back(d);
  TransferSeries series{master, {}, Json{{"master", cloudMember(object, "etag")}, {"defaults", defaultsJson}}};
  if (!master.recurrence) co_return series;
  const QString uid = cloudText(object, "iCalUID");
  if (uid.isEmpty()) transferFormatError(QStringLiteral("Google 重复系列缺少 UID"));
  const QString masterId = cloudText(object, "id");
  QSet<QString> tokens;
  QString token;
  do {
    QList<std::pair<QString, QString>> query{{QStringLiteral("singleEvents"), QStringLiteral("false")},
                                             {QStringLiteral("showDeleted"), QStringLiteral("true")},
                                             {QStringLiteral("maxResults"), QStringLiteral("2500")},
                                             {QStringLiteral("iCalUID"), uid}};
    if (!token.isEmpty()) query.append({QStringLiteral("pageToken"), token});
    QCoro::Task<net::HttpResponse> listing = _requestJson("GET", _events(query));
    const Json page = _object(co_await listing);
    const Json& items = cloudMember(page, "items");
    if (!items.is_array()) transferFormatError(QStringLiteral("Google 例外列表不完整"));
    for (const Json& itemIn : items) {
      if (!itemIn.is_object()) throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError"));
      Json item = itemIn;
      if (cloudText(item, "recurringEventId") != masterId) continue;
      const std::optional<QString> day = cloudGoogleOriginalDay(item, series.master);
      if (!day) transferFormatError(QStringLiteral("重复实例缺少原始日期"));
      const QString id = cloudText(item, "id");
      series.versions[json::toStd(id)] =
          cloudPresent(item, "etag") ? item["etag"]
                                     : Json(json::toStd((cloudPresent(item, "status") ? cloudText(item, "status")
                                                                                      : QStringLiteral("null")) +
                                                        u':' + *day));
      cloudExclude(series.master, *day);
      if (cloudText(item, "status") == QLatin1String("cancelled")) continue;
      _personal(item);
      cloudResolveDefaults(item, defaults);
      const std::optional<CalendarEvent> exception = GoogleEventMapper::fromApi(item, category.id);
      if (!exception) transferFormatError(QStringLiteral("Google 例外内容不完整"));
      if (series.hasException(*day)) transferFormatError(QStringLiteral("Google 例外原始日期重复"));
      series.setException(*day, *exception);
    }
    token = cloudText(page, "nextPageToken");
    if (!token.isEmpty()) {
      if (tokens.contains(token) || tokens.size() >= 1000) transferFormatError(QStringLiteral("Google 例外分页异常"));
      tokens.insert(token);
    }
  } while (!token.isEmpty());
  co_return series;
}

// --- the copy ---

Json GoogleEventTransfer::_masterBody(const TransferSeries& series, const QString& key) {
  CalendarEvent copy = transferDetached(series.master);
  QList<DateTime> cancelled;
  if (copy.exDates)
    for (const DateTime& d : *copy.exDates)
      if (!series.hasException(transferDay(d))) cancelled << originalWall(copy, transferDay(d));
  copy.exDates = cancelled;
  if (cancelled.isEmpty()) copy.exDates.reset();
  Json body = cloudGoogleBody(copy);
  body["id"] = json::toStd(copyId(key));
  body["extendedProperties"] = Json{{"private", Json{{kGoogleTransferMarker, json::toStd(key)}}}};
  return body;
}

TransferSeries GoogleEventTransfer::_roundTrip(const TransferSeries& series) const {
  TransferSeries out;
  Json body = _masterBody(series, QStringLiteral("00000000-0000-4000-8000-000000000000"));
  body["etag"] = "\"preflight\"";
  const auto master = GoogleEventMapper::fromApi(body, category.id);
  if (!master) transferFormatError(QStringLiteral("Google 主日程内容不完整"));
  out.master = *master;
  out.master.exDates = QList<DateTime>();
  for (const Json& l : cloudMember(body, "recurrence")) {
    const QString line = json::toQ(l.get<std::string>());
    if (!line.startsWith(QLatin1String("EXDATE"))) continue;
    for (const QString& piece : propertyValue(line).value_or(QString()).split(u',', Qt::SkipEmptyParts))
      cloudExclude(out.master, icsExceptionDay(line, QStringLiteral("EXDATE"), piece.trimmed(), out.master, {}));
  }
  for (const auto& [day, exception] : series.exceptions) {
    Json patch = cloudGoogleBody(cloudWithoutRule(exception));
    patch["id"] = "preflight";
    const auto e = GoogleEventMapper::fromApi(patch, category.id);
    if (!e) transferFormatError(QStringLiteral("目标实例内容不完整"));
    out.setException(day, *e);
    cloudExclude(out.master, day);
  }
  return out;
}

QCoro::Task<TransferSeries> GoogleEventTransfer::_createCopy(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  QString key = json::toQ(state.value("key", std::string()));
  QString copyEventId = copyId(key);
  // A deleted event keeps its id on Google and reads back cancelled: missing.
  const auto getCopy = [this](QString id) -> QCoro::Task<net::HttpResponse> {
    QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
    net::HttpResponse response = co_await getting;
    if (response.status == 200) {
      const std::optional<Json> body = json::parse(response.body);
      if (body && body->is_object() && cloudText(*body, "status") == QLatin1String("cancelled")) response.status = 404;
    }
    co_return response;
  };
  QCoro::Task<net::HttpResponse> first = getCopy(copyEventId);
  net::HttpResponse response = co_await first;
  if (response.status == 404 && state.value("created", false) != true) {
    refuseUnverifiable(series, _roundTrip(series));
    const Json body = _masterBody(series, key);
    QCoro::Task<> saving = save();
    co_await saving;
    if (checkpoint) checkpoint(QStringLiteral("before_create"));
    QCoro::Task<net::HttpResponse> posting = _requestJson("POST", _events(), body);
    response = co_await posting;
    if (checkpoint) checkpoint(QStringLiteral("after_create"));
    if (response.status == 409) {
      QCoro::Task<net::HttpResponse> again = _requestJson("GET", _event(copyEventId));
      response = co_await again;
      const std::optional<Json> held = response.status == 200 ? json::parse(response.body) : std::nullopt;
      if (held && held->is_object() && cloudText(*held, "status") == QLatin1String("cancelled")) {
        // The id belongs to a copy made before (its answer lost) and deleted
        // since: Google keeps the id, so the copy is made again under a new
        // key. (A copy not read yet, as after a lag, is no deleted one.)
        logLine(QStringLiteral("[EventTransfer] provider=google copy_deleted recreate=1"));
        key = newTransferKey();
        copyEventId = copyId(key);
        state["key"] = json::toStd(key);
        QCoro::Task<> rekeyed = save();
        co_await rekeyed;
        QCoro::Task<net::HttpResponse> reposting = _requestJson("POST", _events(), _masterBody(series, key));
        response = co_await reposting;
      }
    }
  }
  const Json copy = _object(response, kCloudCreated);
  _personal(copy);
  const Json& properties = cloudMember(copy, "extendedProperties");
  if (!properties.is_object() || !cloudMember(properties, "private").is_object() ||
      cloudText(properties["private"], kGoogleTransferMarker) != key)
    transferStateError(QStringLiteral("目标迁移副本身份不匹配，原日程未删除"));
  state["id"] = json::toStd(copyEventId);
  state["created"] = true;
  QCoro::Task<> confirmed = save();
  co_await confirmed;

  Json done = state.value("done", Json::object());
  if (!done.is_object()) done = Json::object();
  for (const auto& [day, exception] : series.exceptions) {
    if (done.value(json::toStd(day), false) == true) continue;
    const QUrl address = _event(instanceId(copyEventId, series.master, day));
    QCoro::Task<net::HttpResponse> getting = _requestJson("GET", address);
    const Json instance = _object(co_await getting);
    _personal(instance);
    const std::optional<CalendarEvent> current = GoogleEventMapper::fromApi(instance, category.id);
    if (!current) transferFormatError(QStringLiteral("目标实例内容不完整"));
    const QString etag = cloudText(instance, "etag");
    QCoro::Task<bool> guarding = _guardOccurrence(state, day, etag, &exception, *current, save);
    if (!co_await guarding) {
      Json patch = cloudGoogleBody(cloudWithoutRule(exception));
      QCoro::Task<net::HttpResponse> patching = _requestJson("PATCH", address, patch, etag);
      (void)_object(co_await patching);
    }
    done[json::toStd(day)] = true;
    state["done"] = done;
    QCoro::Task<> marking = save();
    co_await marking;
  }

  QCoro::Task<TransferSeries> storing = _storeVerified(series, copyEventId, state, save);
  co_return co_await storing;
}

// --- taking a copy back ---

QCoro::Task<> GoogleEventTransfer::discardCopy(const QString& keyIn, const Json& stateIn) {
  const QString key = keyIn;
  const QString id = copyId(key);
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
  const net::HttpResponse response = co_await getting;
  if (response.status == 404 || response.status == 410) co_return;
  const Json copy = _object(response);
  const Json& properties = cloudMember(copy, "extendedProperties");
  if (cloudText(copy, "status") == QLatin1String("cancelled") || !properties.is_object() ||
      cloudText(cloudMember(properties, "private"), kGoogleTransferMarker) != key)
    co_return;  // gone, or someone else's event under that id
  QCoro::Task<> deleting = _deleteCopy(_event(id), cloudText(copy, "etag"));
  co_await deleting;
}
