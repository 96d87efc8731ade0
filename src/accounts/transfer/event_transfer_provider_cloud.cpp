// The Google Calendar and Microsoft Graph side of a move between accounts:
// rights, reading a series, the copy under the move's own identity and the
// source's deletion in the versions that were read.

#include "accounts/transfer/event_transfer_provider.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/google/google_event_mapper.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/outlook/outlook_event_mapping.h"
#include "accounts/transfer/transfer_content.h"
#include "utils/log.h"
#include "accounts/transfer/transfer_error.h"
#include "engine/engine.h"
#include "net/service_origins.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The single-value extended property that marks a Graph copy as a move's own.
const QString kGraphTransferProperty =
    QStringLiteral("String {c1e11611-bd32-43f0-89cd-95dd9352a100} Name TavurionTransfer");
// The private extended property that marks a Google copy as a move's own.
constexpr const char* kGoogleTransferMarker = "ovTransfer";
// The statuses a create is answered with.
const QList<int> kCloudCreated{200, 201};

bool cloudPresent(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && !object[key].is_null();
}

// A member's text form: a text as it stands, another value as JSON, absent or null empty.
QString cloudText(const Json& object, const char* key) {
  if (!cloudPresent(object, key)) return {};
  const Json& v = object[key];
  return v.is_string() ? json::toQ(v.get<std::string>()) : json::dump(v);
}

bool cloudTrue(const Json& object, const char* key) { return cloudPresent(object, key) && object[key] == true; }
bool cloudFalse(const Json& object, const char* key) { return cloudPresent(object, key) && object[key] == false; }

const Json& cloudMember(const Json& object, const char* key) {
  static const Json none;
  return cloudPresent(object, key) ? object[key] : none;
}

// The date a text ends in ("…2024-03-05"), or empty.
QString cloudTrailingDate(const QString& text) {
  static const QRegularExpression date(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})$"));
  const auto m = date.match(text);
  return m.hasMatch() ? m.captured(1) : QString();
}

DateTime cloudDayDate(const QString& day) {
  return DateTime::local(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
}

void cloudExclude(CalendarEvent& master, const QString& day) {
  if (!master.exDates) master.exDates = QList<DateTime>();
  for (const DateTime& d : *master.exDates)
    if (transferDay(d) == day) return;
  master.exDates->append(cloudDayDate(day));
}

bool cloudExcludes(const CalendarEvent& master, const QString& day) {
  if (!master.exDates) return false;
  for (const DateTime& d : *master.exDates)
    if (transferDay(d) == day) return true;
  return false;
}

// ISO-8601 in UTC with milliseconds: 2024-03-05T01:30:00.000Z.
QString cloudIsoMillis(const DateTime& time) {
  const DateTime u = time.toUtc();
  return QStringLiteral("%1-%2-%3T%4:%5:%6.000Z")
      .arg(u.year(), 4, 10, QLatin1Char('0'))
      .arg(u.month(), 2, 10, QLatin1Char('0'))
      .arg(u.day(), 2, 10, QLatin1Char('0'))
      .arg(u.hour(), 2, 10, QLatin1Char('0'))
      .arg(u.minute(), 2, 10, QLatin1Char('0'))
      .arg(u.second(), 2, 10, QLatin1Char('0'));
}

QString cloudZone(const Json& value, const QString& fallback) {
  const QString text = value.is_string() ? json::toQ(value.get<std::string>()) : QString();
  if (text.isEmpty()) return fallback;
  return Utils::canonicalizeTimezoneId(text).value_or(fallback);
}

std::optional<Weekday> cloudWeekday(const QString& name) {
  static const QStringList names{QStringLiteral("monday"),   QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                 QStringLiteral("thursday"), QStringLiteral("friday"),  QStringLiteral("saturday"),
                                 QStringLiteral("sunday")};
  const qsizetype i = names.indexOf(name.toLower());
  if (i < 0) return std::nullopt;
  return static_cast<Weekday>(i);
}

[[noreturn]] void cloudRuleUnfit() { transferStateError(QStringLiteral("此 Outlook 重复规则暂不能完整转换")); }

EventRecurrence cloudGraphRecurrence(const Json& recurrence) {
  const Json& pattern = recurrence["pattern"];
  const Json& range = recurrence["range"];
  const QString type = cloudText(pattern, "type");
  const QString lower = type.toLower();
  FrequencyType frequency;
  if (type == QLatin1String("daily")) frequency = FrequencyType::daily;
  else if (type == QLatin1String("weekly")) frequency = FrequencyType::weekly;
  else if (lower.contains(QLatin1String("monthly"))) frequency = FrequencyType::monthly;
  else if (lower.contains(QLatin1String("yearly"))) frequency = FrequencyType::yearly;
  else cloudRuleUnfit();
  QList<Weekday> days;
  const Json& names = cloudMember(pattern, "daysOfWeek");
  if (!names.is_null() && !names.is_array()) cloudRuleUnfit();
  if (names.is_array())
    for (const Json& n : names) {
      const auto day = cloudWeekday(n.is_string() ? json::toQ(n.get<std::string>()) : QString());
      if (!day) cloudRuleUnfit();
      days << *day;
    }
  EventRecurrence::Options o;
  if (!days.isEmpty()) o.byWeekdays = days;
  if (frequency == FrequencyType::monthly && lower.startsWith(QLatin1String("relative"))) {
    if (days.size() != 1) transferStateError(QStringLiteral("此 Outlook 组合周序规则暂不能完整转换"));
    static const QStringList indexes{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                                     QStringLiteral("fourth")};
    const QString index = cloudText(pattern, "index");
    int number = index == QLatin1String("last") ? -1 : int(indexes.indexOf(index)) + 1;
    if (number == 0) transferFormatError(QStringLiteral("无效的 Outlook 周序"));
    o.monthlyType = MonthlyType(MonthlyWeekday{number, days.first()});
  } else if (cloudMember(pattern, "dayOfMonth").is_number_integer() &&
             (frequency == FrequencyType::monthly || frequency == FrequencyType::yearly)) {
    o.monthlyType = MonthlyType(MonthlyDay(pattern["dayOfMonth"].get<int>()));
  }
  o.interval = cloudMember(pattern, "interval").is_number_integer() ? pattern["interval"].get<int>() : 1;
  const QString weekStart = cloudText(pattern, "firstDayOfWeek");
  if (!weekStart.isEmpty()) {
    const auto day = cloudWeekday(weekStart);
    if (!day) cloudRuleUnfit();
    o.weekStart = *day;
  }
  if (frequency == FrequencyType::yearly && cloudMember(pattern, "month").is_number_integer()) {
    const int month = pattern["month"].get<int>();
    if (month < 1 || month > 12) cloudRuleUnfit();
    o.byMonths = QList<Month>{static_cast<Month>(month - 1)};
  }
  const QString rangeType = cloudText(range, "type");
  if (rangeType == QLatin1String("endDate")) {
    const auto end = DateTime::parseIso8601(cloudText(range, "endDate"));
    if (!end) transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
    // The end date is the last day with occurrences.
    o.until = DateTime::local(end->year(), end->month(), end->day(), 23, 59, 59, 999);
  } else if (rangeType == QLatin1String("numbered")) {
    if (!cloudMember(range, "numberOfOccurrences").is_number_integer())
      transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
    o.count = range["numberOfOccurrences"].get<int>();
  }
  return EventRecurrence(frequency, o);
}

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

CalendarEvent cloudWithoutRule(const CalendarEvent& event) {
  CalendarEvent e = transferDetached(event);
  e.recurrence.reset();
  e.exDates.reset();
  return e;
}

}  // namespace

// --- addresses ---

QString EventTransferProvider::_googleCalendarId() const {
  const GoogleResult<QString> id = GoogleCalendarClient::calendarIdForCategory(category.id);
  if (!id.ok()) transferFormatError(id.error->toString());
  return *id.value;
}

namespace {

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

QUrl EventTransferProvider::_events(const QList<std::pair<QString, QString>>& query) const {
  if (account.type == CalendarAccountType::google)
    return cloudGoogleUrl({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                           _googleCalendarId(), QStringLiteral("events")},
                          query);
  return OutlookClient::_calendarEventsUri(CalendarAccountManager::remoteCalendarId(category), {}, query);
}

QUrl EventTransferProvider::_event(const QString& id, const QStringList& more,
                                   const QList<std::pair<QString, QString>>& query) const {
  if (account.type == CalendarAccountType::google)
    return cloudGoogleUrl(QStringList{QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                                      _googleCalendarId(), QStringLiteral("events"), id} +
                              more,
                          query);
  return OutlookClient::_graphUri(QStringList{QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"),
                                              CalendarAccountManager::remoteCalendarId(category),
                                              QStringLiteral("events"), id} +
                                      more,
                                  query);
}

QUrl EventTransferProvider::_calendarEntry() const {
  if (account.type == CalendarAccountType::google)
    return cloudGoogleUrl({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("users"), QStringLiteral("me"),
                           QStringLiteral("calendarList"), _googleCalendarId()},
                          {});
  return OutlookClient::_graphUri({QStringLiteral("v1.0"), QStringLiteral("me"), QStringLiteral("calendars"),
                                   CalendarAccountManager::remoteCalendarId(category)},
                                  {{QStringLiteral("$select"), QStringLiteral("canEdit")}});
}

QString EventTransferProvider::googleCopyId(const QString& key) { return QStringLiteral("c") + QString(key).remove(u'-'); }

QString EventTransferProvider::googleInstanceId(const QString& seriesId, const CalendarEvent& master, const QString& day) {
  return seriesId + u'_' + (master.allDay ? QString(day).remove(u'-') : compactUtc(originalStart(master, day)));
}

// --- replies and checks ---

Json EventTransferProvider::_object(const net::HttpResponse& response) {
  static const QList<int> ok{200};
  return _object(response, ok);
}

Json EventTransferProvider::_object(const net::HttpResponse& response, const QList<int>& ok) {
  if (!ok.contains(response.status))
    transferStateError(QStringLiteral("日历服务请求失败（") + QString::number(response.status) +
                       QStringLiteral("），原日程已保留"));
  const std::optional<Json> body = json::parse(response.body);
  if (!body || !body->is_object()) transferFormatError(QStringLiteral("日历服务返回了不完整的数据"));
  return *body;
}

void EventTransferProvider::_personal(const Json& object) const {
  const bool google = account.type == CalendarAccountType::google;
  const Json& attendees = cloudMember(object, "attendees");
  if (attendees.is_array() && !attendees.empty()) transferStateError(QStringLiteral("邀请或带参与人的日程暂不支持移动"));
  if (google ? (cloudMember(object, "organizer").is_object() && cloudFalse(object["organizer"], "self"))
             : cloudFalse(object, "isOrganizer"))
    transferStateError(QStringLiteral("邀请或带参与人的日程暂不支持移动"));
  const Json& attachments = cloudMember(object, "attachments");
  if (cloudTrue(object, "hasAttachments") || (attachments.is_array() && !attachments.empty()) ||
      cloudTrue(object, "isOnlineMeeting") || cloudPresent(object, "conferenceData"))
    transferStateError(QStringLiteral("包含附件或在线会议的日程暂不能完整迁移"));
  const QString privacy = QStringLiteral("此日程包含当前无法完整保留的隐私或忙闲设置，原日程已保留");
  if (google) {
    if (cloudPresent(object, "eventType") && cloudText(object, "eventType") != QLatin1String("default"))
      transferStateError(QStringLiteral("该平台的特殊类型日程暂不支持迁移"));
    if ((cloudPresent(object, "visibility") && cloudText(object, "visibility") != QLatin1String("default")) ||
        cloudText(object, "transparency") == QLatin1String("transparent"))
      transferStateError(privacy);
    return;
  }
  if ((cloudPresent(object, "sensitivity") && cloudText(object, "sensitivity") != QLatin1String("normal")) ||
      (cloudPresent(object, "showAs") && cloudText(object, "showAs") != QLatin1String("busy")))
    transferStateError(privacy);
}

QCoro::Task<bool> EventTransferProvider::_guardOccurrence(Json& state, const QString& dayIn, const QString& versionIn,
                                                          const CalendarEvent* desiredIn, const CalendarEvent& currentIn,
                                                          const Save& saveIn) {
  const QString day = dayIn;
  const QString version = versionIn;
  const std::optional<CalendarEvent> desired = desiredIn ? std::optional<CalendarEvent>(*desiredIn) : std::nullopt;
  const CalendarEvent current = currentIn;
  const Save save = saveIn;
  if (version.isEmpty()) transferStateError(QStringLiteral("无法确认目标实例版本，原系列已保留"));
  Json versions = state.value("instanceVersions", Json::object());
  if (!versions.is_object()) versions = Json::object();
  const std::string key = json::toStd(day);
  if (!versions.contains(key)) {
    versions[key] = json::toStd(version);
    state["instanceVersions"] = versions;
    QCoro::Task<> saving = save();
    co_await saving;
    co_return false;
  }
  const QString seen = versions[key].is_string() ? json::toQ(versions[key].get<std::string>()) : QString();
  if (transferEtagValue(seen) == transferEtagValue(version)) co_return false;
  if (desired) {
    try {
      verifyTransferCopy(TransferSeries{*desired, {}, Json::object()}, TransferSeries{current, {}, Json::object()});
      co_return true;
    } catch (const TransferError& e) {
      if (e.kind() != TransferError::Kind::state) throw;
    }
  }
  transferStateError(QStringLiteral("目标实例在重试前已变化，原系列未删除，请检查目标副本"));
}

// --- rights ---

QCoro::Task<> EventTransferProvider::_requireCloudAccess() {
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _calendarEntry());
  const Json entry = _object(co_await getting);
  const bool allowed = account.type == CalendarAccountType::google
                           ? (cloudText(entry, "accessRole") == QLatin1String("owner") ||
                              cloudText(entry, "accessRole") == QLatin1String("writer"))
                           : cloudTrue(entry, "canEdit");
  if (!allowed) transferStateError(QStringLiteral("日历当前为只读，无法移动日程"));
}

// --- reading ---

QCoro::Task<std::optional<TransferSeries>> EventTransferProvider::_readCloud(const CalendarEvent& eventIn, bool allowMissing) {
  const CalendarEvent event = eventIn;
  if (account.type != CalendarAccountType::google && account.type != CalendarAccountType::outlook)
    transferStateError(QStringLiteral("此账号当前不支持安全迁移日程"));
  if (event.remoteId.isEmpty()) transferStateError(QStringLiteral("请等待源日程完成同步后再移动"));
  const bool google = account.type == CalendarAccountType::google;
  QList<std::pair<QString, QString>> query;
  if (!google)
    query = {{QStringLiteral("$select"),
              QStringLiteral("id,subject,body,location,start,end,originalStartTimeZone,originalEndTimeZone,isAllDay,"
                             "isReminderOn,reminderMinutesBeforeStart,recurrence,changeKey,type,cancelledOccurrences,"
                             "exceptionOccurrences,attendees,organizer,isOrganizer,hasAttachments,isOnlineMeeting,"
                             "sensitivity,showAs")},
             {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")}};
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(event.remoteId, {}, query));
  net::HttpResponse response = co_await getting;
  // Google answers a deleted event's id with the event, cancelled: it is gone.
  if (google && response.status == 200) {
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
  if (!google && type != QLatin1String("singleInstance") && type != QLatin1String("seriesMaster"))
    transferFormatError(QStringLiteral("Outlook 未返回完整的主日程类型"));
  if (google) {
    QCoro::Task<TransferSeries> reading = _readGoogle(object);
    co_return co_await reading;
  }
  QCoro::Task<TransferSeries> reading = _readGraph(object);
  co_return co_await reading;
}

QCoro::Task<QList<Json>> EventTransferProvider::_googleDefaults() {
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

QCoro::Task<TransferSeries> EventTransferProvider::_readGoogle(const Json& objectIn) {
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
  QCoro::Task<QList<Json>> reading = _googleDefaults();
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

CalendarEvent EventTransferProvider::graphEvent(const Json& o, const QString& categoryId) {
  if (!cloudPresent(o, "id") || !cloudPresent(o, "changeKey") || !cloudMember(o, "start").is_object() ||
      !cloudMember(o, "end").is_object())
    transferFormatError(QStringLiteral("Outlook 日程内容不完整"));
  const bool allDay = cloudTrue(o, "isAllDay");
  const QString zs = cloudZone(cloudMember(o["start"], "timeZone"), QStringLiteral("UTC"));
  const QString ze = cloudZone(cloudMember(o["end"], "timeZone"), zs);
  const QString os = cloudZone(cloudMember(o, "originalStartTimeZone"), zs);
  const QString oe = cloudZone(cloudMember(o, "originalEndTimeZone"), ze);
  const Json& recurrence = cloudMember(o, "recurrence");
  if (recurrence.is_object() && cloudMember(recurrence, "range").is_object() &&
      cloudPresent(recurrence["range"], "recurrenceTimeZone") &&
      cloudZone(recurrence["range"]["recurrenceTimeZone"], QString()) != os)
    transferStateError(QStringLiteral("此系列的重复范围与日程时区不同，当前无法完整转换，原系列已保留"));
  const auto read = [](const Json& side, const QString& readingZone, const QString& originalZone) -> DateTime {
    bool unreadable = false;
    const auto wall = OutlookEventMapping::_parseOutlookDateTime(cloudText(side, "dateTime"), readingZone, &unreadable);
    if (!wall) transferFormatError(QStringLiteral("Outlook 日程时间不完整"));
    return Utils::toTimezoneWallClock(Utils::toUtcWithTimezone(*wall, readingZone), originalZone);
  };
  const DateTime start = read(o["start"], zs, os);
  const DateTime end = read(o["end"], ze, oe);
  CalendarEvent e;
  e.categoryId = categoryId;
  e.remoteId = cloudText(o, "id");
  e.setIcsUid(e.remoteId);
  e.setEtag(cloudText(o, "changeKey"));
  e.title = cloudText(o, "subject");
  if (cloudMember(o, "body").is_object() && cloudPresent(o["body"], "content")) e.description = cloudText(o["body"], "content");
  if (cloudMember(o, "location").is_object() && cloudPresent(o["location"], "displayName"))
    e.location = cloudText(o["location"], "displayName");
  e.allDay = allDay;
  if (allDay) {
    if (os != oe || !Utils::resolveTimezoneLocation(os, {}, start.year()))
      transferStateError(QStringLiteral("无法确认全天日程的原始时区，原日程已保留"));
    const auto midnight = [](const DateTime& t) { return t.hour() == 0 && t.minute() == 0 && t.second() == 0; };
    if (!midnight(start) || !midnight(end))
      transferStateError(QStringLiteral("全天日程未返回可确认的原始午夜时间，原日程已保留"));
    e.start = DateTime::local(start.year(), start.month(), start.day());
    e.end = DateTime::local(end.year(), end.month(), end.day()).addDays(-1);
  } else {
    e.start = start;
    e.end = end;
    e.startTimezone = os;
    e.endTimezone = oe;
  }
  e.reminders = QList<EventReminder>();
  if (cloudTrue(o, "isReminderOn")) {
    const qint64 minutes = json::optInt(o, "reminderMinutesBeforeStart").value_or(0);
    e.reminders->append(EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                                      ReminderAction::notification));
  }
  if (recurrence.is_null()) return e;
  if (!recurrence.is_object() || !cloudMember(recurrence, "pattern").is_object() ||
      !cloudMember(recurrence, "range").is_object())
    transferFormatError(QStringLiteral("Outlook 重复规则不完整"));
  e.recurrence = cloudGraphRecurrence(recurrence);
  return e;
}

QString EventTransferProvider::dateOfGraph(const Json& instance, const CalendarEvent& master) {
  const QString byId = cloudTrailingDate(cloudText(instance, "occurrenceId"));
  if (!byId.isEmpty()) return byId;
  Json original = cloudMember(instance, "originalStart");
  if (original.is_string()) {
    QString text = json::toQ(original.get<std::string>());
    if (const auto instant = DateTime::parseIso8601(text))
      return transferDay(Utils::toTimezoneWallClock(*instant, master.startTimezone.value_or(QString()),
                                                    master.startTimezoneDefinition.value_or(QString())));
  }
  transferFormatError(QStringLiteral("重复实例缺少原始日期"));
}

QCoro::Task<TransferSeries> EventTransferProvider::_readGraph(const Json& objectIn) {
  const Json object = objectIn;
  if (cloudPresent(object, "recurrence") && cloudText(object, "originalStartTimeZone").startsWith(QLatin1String("tzone://")))
    transferStateError(QStringLiteral("此重复系列使用无法完整转换的自定义时区，原系列已保留"));
  CalendarEvent master = graphEvent(object, category.id);
  QStringList cancelled;
  const Json& cancelledList = cloudMember(object, "cancelledOccurrences");
  if (cancelledList.is_array())
    for (const Json& c : cancelledList) cancelled << (c.is_string() ? json::toQ(c.get<std::string>()) : json::dump(c));
  std::sort(cancelled.begin(), cancelled.end());
  TransferSeries series{master, {}, Json{{"master", cloudMember(object, "changeKey")}, {"cancelled", json::fromStringList(cancelled)}}};
  if (cloudText(object, "type") != QLatin1String("seriesMaster")) co_return series;
  const Json& first = cloudMember(object, "exceptionOccurrences");
  if (!first.is_array()) transferFormatError(QStringLiteral("Outlook 例外列表不完整"));
  QList<Json> items(first.begin(), first.end());
  QSet<QString> links;
  QString link = cloudText(object, "exceptionOccurrences@odata.nextLink");
  while (!link.isEmpty()) {
    if (links.contains(link) || links.size() >= 1000) transferFormatError(QStringLiteral("Outlook 例外分页异常"));
    links.insert(link);
    QCoro::Task<net::HttpResponse> paging = _requestJson("GET", QUrl::fromEncoded(link.toUtf8()));
    const Json page = _object(co_await paging);
    const Json& value = cloudMember(page, "value");
    if (!value.is_array()) transferFormatError(QStringLiteral("Outlook 例外分页不完整"));
    for (const Json& item : value) items << item;
    link = cloudText(page, "@odata.nextLink");
  }
  for (const QString& c : std::as_const(cancelled)) {
    const QString day = cloudTrailingDate(c);
    if (day.isEmpty()) transferFormatError(QStringLiteral("无法解析取消实例的日期"));
    cloudExclude(series.master, day);
  }
  for (const Json& item : std::as_const(items)) {
    if (!item.is_object()) throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError"));
    const QString id = cloudText(item, "id");
    if (id.isEmpty()) transferFormatError(QStringLiteral("Outlook 例外缺少标识"));
    QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
    const Json full = _object(co_await getting);
    _personal(full);
    if (cloudText(full, "seriesMasterId") != cloudText(object, "id") || cloudText(full, "type") != QLatin1String("exception"))
      transferFormatError(QStringLiteral("Outlook 例外归属不一致"));
    const QString day = dateOfGraph(full, series.master);
    CalendarEvent exception = graphEvent(full, category.id);
    exception.setIcsUid(series.master.remoteId);
    const QString occurrence = cloudText(full, "occurrenceId");
    exception.setRecurrenceId(occurrence.isEmpty() ? day : occurrence);
    exception.setRecurrenceIdDate(cloudDayDate(day));
    if (series.hasException(day)) transferFormatError(QStringLiteral("Outlook 例外原始日期重复"));
    series.setException(day, exception);
    series.versions[json::toStd(id)] = cloudMember(full, "changeKey");
    cloudExclude(series.master, day);
  }
  co_return series;
}

// --- the copy ---

Json EventTransferProvider::graphBody(const CalendarEvent& event) const {
  const auto zone = _engine.get<TimeZoneHelper>().localZone();
  const QString localZone = zone ? zone->name() : QStringLiteral("UTC");
  Json body = CalendarEvent::calendarEvent2Outlook(event, localZone, DateTime::now(_engine.clock()));
  if (event.allDay && event.start) {
    const DateTime last = event.end.value_or(*event.start);
    const QString startZone = body.contains("start") ? cloudText(body["start"], "timeZone") : localZone;
    body["start"]["dateTime"] = json::toStd(transferDay(*event.start) + QStringLiteral("T00:00:00"));
    // An all-day event without an end covers its start day.
    if (!body.contains("end")) body["end"] = Json{{"timeZone", json::toStd(startZone)}};
    body["end"]["dateTime"] = json::toStd(transferDay(DateTime::local(last.year(), last.month(), last.day()).addDays(1)) +
                                          QStringLiteral("T00:00:00"));
  }
  body["sensitivity"] = "normal";
  body["showAs"] = "busy";
  return body;
}

Json EventTransferProvider::_googleMasterBody(const TransferSeries& series, const QString& key) {
  CalendarEvent copy = transferDetached(series.master);
  QList<DateTime> cancelled;
  if (copy.exDates)
    for (const DateTime& d : *copy.exDates)
      if (!series.hasException(transferDay(d))) cancelled << originalWall(copy, transferDay(d));
  copy.exDates = cancelled;
  if (cancelled.isEmpty()) copy.exDates.reset();
  Json body = cloudGoogleBody(copy);
  body["id"] = json::toStd(googleCopyId(key));
  body["extendedProperties"] = Json{{"private", Json{{kGoogleTransferMarker, json::toStd(key)}}}};
  return body;
}

TransferSeries EventTransferProvider::_cloudRoundTrip(const TransferSeries& series) const {
  TransferSeries out;
  if (account.type == CalendarAccountType::google) {
    Json body = _googleMasterBody(series, QStringLiteral("00000000-0000-4000-8000-000000000000"));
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
  const auto asStored = [this](const CalendarEvent& event) {
    Json body = graphBody(event);
    body["id"] = "preflight";
    body["changeKey"] = "preflight";
    if (body.contains("start")) body["originalStartTimeZone"] = body["start"].value("timeZone", Json(nullptr));
    if (body.contains("end")) body["originalEndTimeZone"] = body["end"].value("timeZone", Json(nullptr));
    return graphEvent(body, category.id);
  };
  CalendarEvent master = transferDetached(series.master);
  master.exDates.reset();
  out.master = asStored(master);
  if (series.master.exDates)
    for (const DateTime& d : *series.master.exDates) cloudExclude(out.master, transferDay(d));
  for (const auto& [day, exception] : series.exceptions) {
    out.setException(day, asStored(cloudWithoutRule(exception)));
    cloudExclude(out.master, day);
  }
  return out;
}

CalendarEvent EventTransferProvider::_copyAddress(const QString& copyId) const {
  CalendarEvent address;
  address.categoryId = category.id;
  address.remoteId = copyId;
  return address;
}

QCoro::Task<TransferSeries> EventTransferProvider::_storeVerified(const TransferSeries& seriesIn, const QString& copyIdIn,
                                                                  Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  QCoro::Task<std::optional<TransferSeries>> reading = read(_copyAddress(copyIdIn));
  const TransferSeries stored = *(co_await reading);
  verifyTransferCopy(series, stored);
  state["stored"] = stored.toJson();
  QCoro::Task<> saving = save();
  co_await saving;
  co_return stored;
}

QCoro::Task<TransferSeries> EventTransferProvider::_createGoogle(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  QString key = json::toQ(state.value("key", std::string()));
  QString copyId = googleCopyId(key);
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
  QCoro::Task<net::HttpResponse> first = getCopy(copyId);
  net::HttpResponse response = co_await first;
  if (response.status == 404 && state.value("created", false) != true) {
    refuseUnverifiable(series, _cloudRoundTrip(series));
    const Json body = _googleMasterBody(series, key);
    QCoro::Task<> saving = save();
    co_await saving;
    if (checkpoint) checkpoint(QStringLiteral("before_create"));
    QCoro::Task<net::HttpResponse> posting = _requestJson("POST", _events(), body);
    response = co_await posting;
    if (checkpoint) checkpoint(QStringLiteral("after_create"));
    if (response.status == 409) {
      QCoro::Task<net::HttpResponse> again = _requestJson("GET", _event(copyId));
      response = co_await again;
      const std::optional<Json> held = response.status == 200 ? json::parse(response.body) : std::nullopt;
      if (held && held->is_object() && cloudText(*held, "status") == QLatin1String("cancelled")) {
        // The id belongs to a copy made before (its answer lost) and deleted
        // since: Google keeps the id, so the copy is made again under a new
        // key. (A copy not read yet, as after a lag, is no deleted one.)
        logLine(QStringLiteral("[EventTransfer] provider=google copy_deleted recreate=1"));
        key = newTransferKey();
        copyId = googleCopyId(key);
        state["key"] = json::toStd(key);
        QCoro::Task<> rekeyed = save();
        co_await rekeyed;
        QCoro::Task<net::HttpResponse> reposting = _requestJson("POST", _events(), _googleMasterBody(series, key));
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
  state["id"] = json::toStd(copyId);
  state["created"] = true;
  QCoro::Task<> confirmed = save();
  co_await confirmed;

  Json done = state.value("done", Json::object());
  if (!done.is_object()) done = Json::object();
  for (const auto& [day, exception] : series.exceptions) {
    if (done.value(json::toStd(day), false) == true) continue;
    const QUrl address = _event(googleInstanceId(copyId, series.master, day));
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

  QCoro::Task<TransferSeries> storing = _storeVerified(series, copyId, state, save);
  co_return co_await storing;
}

QCoro::Task<QString> EventTransferProvider::_findGraphCopy(const QString& keyIn) {
  const QString key = keyIn;
  const QString filter = QStringLiteral("singleValueExtendedProperties/Any(p:p/id eq '") + kGraphTransferProperty +
                         QStringLiteral("' and p/value eq '") + key + QStringLiteral("')");
  QCoro::Task<net::HttpResponse> searching = _requestJson("GET", _events({{QStringLiteral("$filter"), filter}}));
  const Json found = _object(co_await searching);
  const Json& value = cloudMember(found, "value");
  if (!value.is_array() || value.size() > 1) transferStateError(QStringLiteral("无法唯一确认 Outlook 迁移副本"));
  co_return value.empty() ? QString() : cloudText(value[0], "id");
}

QCoro::Task<TransferSeries> EventTransferProvider::_createGraph(const TransferSeries& seriesIn, Json& state, const Save& saveIn) {
  const TransferSeries series = seriesIn;
  const Save save = saveIn;
  const QString key = json::toQ(state.value("key", std::string()));
  QString copyId = json::getString(state, "id");
  if (copyId.isEmpty()) {
    QCoro::Task<QString> searching = _findGraphCopy(key);
    copyId = co_await searching;
    if (copyId.isEmpty()) {
      refuseUnverifiable(series, _cloudRoundTrip(series));
      CalendarEvent master = transferDetached(series.master);
      master.exDates.reset();
      Json body = graphBody(master);
      body["transactionId"] = json::toStd(key);
      body["singleValueExtendedProperties"] =
          Json::array({Json{{"id", json::toStd(kGraphTransferProperty)}, {"value", json::toStd(key)}}});
      state["attempted"] = true;
      QCoro::Task<> saving = save();
      co_await saving;
      if (checkpoint) checkpoint(QStringLiteral("before_create"));
      QCoro::Task<net::HttpResponse> posting = _requestJson("POST", _events(), body);
      const net::HttpResponse posted = co_await posting;
      if (checkpoint) checkpoint(QStringLiteral("after_create"));
      copyId = cloudText(_object(posted, kCloudCreated), "id");
    }
    if (copyId.isEmpty()) transferFormatError(QStringLiteral("Outlook 未返回目标日程标识"));
    state["id"] = json::toStd(copyId);
    QCoro::Task<> saving = save();
    co_await saving;
  }

  const CalendarEvent addressOfCopy = _copyAddress(copyId);
  Json done = state.value("done", Json::object());
  if (!done.is_object()) done = Json::object();
  QStringList days;
  if (series.master.exDates)
    for (const DateTime& d : *series.master.exDates) days << transferDay(d);
  for (const auto& [day, exception] : series.exceptions) days << day;
  days.removeDuplicates();
  std::optional<TransferSeries> view;
  for (const QString& day : std::as_const(days)) {
    if (done.value(json::toStd(day), false) == true) continue;
    // The copy as it stands, read once a run and kept current from each reply.
    if (!view) {
      QCoro::Task<std::optional<TransferSeries>> reading = read(addressOfCopy);
      view = co_await reading;
    }
    const CalendarEvent* desired = series.exception(day);
    const CalendarEvent* existing = view->exception(day);
    const auto markDone = [&done, &state, &day] {
      done[json::toStd(day)] = true;
      state["done"] = done;
    };
    if (!existing && cloudExcludes(view->master, day)) {
      if (desired) transferStateError(QStringLiteral("目标实例已被取消，原日程未删除"));
      markDone();
      QCoro::Task<> saving = save();
      co_await saving;
      continue;
    }
    std::optional<Json> instance;
    if (existing) {
      QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(existing->remoteId));
      instance = _object(co_await getting);
    } else {
      const DateTime t = originalStart(series.master, day);
      QUrl page = _event(copyId, {QStringLiteral("instances")},
                         {{QStringLiteral("startDateTime"), cloudIsoMillis(t.addDays(-2))},
                          {QStringLiteral("endDateTime"), cloudIsoMillis(t.addDays(3))}});
      QSet<QString> pages;
      std::optional<QString> found;
      while (!found) {
        const QString text = QString::fromUtf8(page.toEncoded());
        if (pages.contains(text) || pages.size() >= 100) transferFormatError(QStringLiteral("Outlook 实例分页异常"));
        pages.insert(text);
        QCoro::Task<net::HttpResponse> listing = _requestJson("GET", page);
        const Json list = _object(co_await listing);
        const Json& value = cloudMember(list, "value");
        if (!value.is_array()) transferFormatError(QStringLiteral("Outlook 实例列表不完整"));
        for (const Json& item : value)
          if (dateOfGraph(item, series.master) == day) {
            found = cloudText(item, "id");
            break;
          }
        const QString next = cloudText(list, "@odata.nextLink");
        if (found || next.isEmpty()) break;
        page = QUrl::fromEncoded(next.toUtf8());
      }
      if (!found) transferStateError(QStringLiteral("无法确认目标重复实例，原系列已保留"));
      QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(*found));
      instance = _object(co_await getting);
    }
    _personal(*instance);
    const QUrl address = _event(cloudText(*instance, "id"));
    const QString version = cloudText(*instance, "@odata.etag");
    QCoro::Task<bool> guarding = _guardOccurrence(state, day, version, desired, graphEvent(*instance, category.id), save);
    if (!co_await guarding) {
      if (!desired) {
        QCoro::Task<net::HttpResponse> deleting = _requestJson("DELETE", address, std::nullopt, version);
        const int status = (co_await deleting).status;
        if (status != 200 && status != 204 && status != 404 && status != 410)
          transferStateError(QStringLiteral("目标取消实例未保存，原系列已保留"));
        cloudExclude(view->master, day);
      } else {
        Json patch = graphBody(cloudWithoutRule(*desired));
        patch.erase("recurrence");
        QCoro::Task<net::HttpResponse> patching = _requestJson("PATCH", address, patch, version);
        CalendarEvent changed = graphEvent(_object(co_await patching), category.id);
        changed.setIcsUid(copyId);
        view->setException(day, changed);
        cloudExclude(view->master, day);
      }
    }
    markDone();
    QCoro::Task<> saving = save();
    co_await saving;
  }

  QCoro::Task<TransferSeries> storing = _storeVerified(series, copyId, state, save);
  co_return co_await storing;
}

// --- taking a copy back ---

QCoro::Task<> EventTransferProvider::_discardCloudCopy(const QString& keyIn, const Json& stateIn) {
  const QString key = keyIn;
  const Json state = stateIn;
  QString id;
  if (account.type == CalendarAccountType::google) {
    id = googleCopyId(key);
  } else {
    id = json::getString(state, "id");
    if (id.isEmpty()) {
      QCoro::Task<QString> searching = _findGraphCopy(key);
      id = co_await searching;
    }
    if (id.isEmpty()) co_return;
  }
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(id));
  const net::HttpResponse response = co_await getting;
  if (response.status == 404 || response.status == 410) co_return;
  const Json copy = _object(response);
  QString version;
  if (account.type == CalendarAccountType::google) {
    const Json& properties = cloudMember(copy, "extendedProperties");
    if (cloudText(copy, "status") == QLatin1String("cancelled") || !properties.is_object() ||
        cloudText(cloudMember(properties, "private"), kGoogleTransferMarker) != key)
      co_return;  // gone, or someone else's event under that id
    version = cloudText(copy, "etag");
  } else {
    version = cloudText(copy, "@odata.etag");
  }
  QCoro::Task<net::HttpResponse> deleting = _requestJson("DELETE", _event(id), std::nullopt, version);
  const int status = (co_await deleting).status;
  if (status == 200 || status == 204 || status == 404 || status == 410) co_return;
  if (status == 412) transferStateError(QStringLiteral("目标副本已被修改，未放弃移动"));
  transferStateError(QStringLiteral("日历服务请求失败（") + QString::number(status) + QStringLiteral("），原日程已保留"));
}

// --- deleting the source ---

QUrl EventTransferProvider::_sourceAddress(const CalendarEvent& master) const {
  return account.type == CalendarAccountType::caldav ? _dav(master.remoteId) : _event(master.remoteId);
}

QCoro::Task<QString> EventTransferProvider::_sourceVersion(const TransferSeries& freshIn) {
  const TransferSeries fresh = freshIn;
  if (account.type != CalendarAccountType::outlook) co_return fresh.master.etag();
  QCoro::Task<net::HttpResponse> getting = _requestJson("GET", _event(fresh.master.remoteId));
  const Json object = _object(co_await getting);
  if (cloudText(object, "changeKey") != fresh.master.etag() || !cloudPresent(object, "@odata.etag"))
    transferStateError(QStringLiteral("源日程版本已变化，原日程未删除"));
  co_return cloudText(object, "@odata.etag");
}
