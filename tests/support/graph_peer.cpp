#include "support/graph_peer.h"

#include "time/date_time.h"
#include "time/utils_wall_clock.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString graphPeerText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

QString graphPeerDecode(QByteArray part) {
  part.replace('+', ' ');
  return QUrl::fromPercentEncoding(part);
}

Json graphPeerError(const char* code, const char* message) {
  return Json{{"error", {{"code", code}, {"message", message}}}};
}

std::optional<DateTime> graphPeerStart(const Json& event) {
  if (!event.contains("start") || !event["start"].is_object()) return std::nullopt;
  const QString text = graphPeerText(event["start"], "dateTime");
  return DateTime::parseIso8601(text.endsWith(QLatin1Char('Z')) ? text : text + QLatin1Char('Z'));
}

}  // namespace

GraphPeer::Stored::Stored(Json e, qint64 s)
    : event(std::move(e)), sequence(s), seriesMasterId(graphPeerText(event, "seriesMasterId").toStdString()) {}

GraphPeer::GraphPeer(MakerServices* shared) : ServiceFamily(shared) {
  services().route("GET", QStringLiteral("/common/oauth2/v2.0/authorize"),
                   [this](const EmuRequest& r, EmuReply& reply) { authorize(r, reply); });
  services().route("POST", QStringLiteral("/common/oauth2/v2.0/token"),
                   [this](const EmuRequest& r, EmuReply& reply) { token(r, reply); });
  services().route({}, QStringLiteral("/v1.0"), [this](const EmuRequest& r, EmuReply& reply) { graph(r, reply); });
  services().addControl(QStringLiteral("/graph"), [this](const EmuRequest& r, EmuReply& reply) { control(r, reply); });
  services().addFamily(QStringLiteral("graph"), [this] { return Json{{"calendars", _order.size()}, {"sequence", _sequence}}; });
}

QMap<QString, QString> GraphPeer::queryOf(const QByteArray& target) {
  QMap<QString, QString> out;
  const qsizetype q = target.indexOf('?');
  if (q < 0) return out;
  for (const QByteArray& pair : target.mid(q + 1).split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0) continue;
    out.insert(graphPeerDecode(pair.left(eq)), graphPeerDecode(pair.mid(eq + 1)));
  }
  return out;
}

QString GraphPeer::link(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

int GraphPeer::requestCount(const QString& pathPart) const {
  int n = 0;
  for (const EmuRequest& r : graphRequests())
    if (r.path.contains(pathPart)) ++n;
  return n;
}

QString GraphPeer::newAccess() {
  const QString token = QStringLiteral("EwB-access-%1").arg(++_serial);
  _accessTokens.insert(token);
  return token;
}

std::pair<QString, QString> GraphPeer::issueTokens() {
  const QString refresh = QStringLiteral("M.R3-refresh-%1").arg(++_serial);
  _refreshTokens.insert(refresh);
  _lastRefresh = refresh;
  return {newAccess(), refresh};
}

void GraphPeer::control(const EmuRequest& request, EmuReply& reply) {
  const QString what = request.path.mid(QStringLiteral("/_emu/graph").size());
  if (request.method != "POST") return reply.sendJson(405, Json{{"error", "POST only"}});
  const Json body = request.body.isEmpty() ? Json::object() : request.json().value_or(Json());
  if (!body.is_object()) return reply.sendJson(400, Json{{"error", "the body is not a JSON object"}});
  if (what == QLatin1String("/calendars")) {
    Calendar c;
    c.id = graphPeerText(body, "id");
    if (c.id.isEmpty()) return reply.sendJson(400, Json{{"error", "a calendar needs an \"id\""}});
    c.name = json::getString(body, "name", c.id);
    c.hexColor = json::getString(body, "hexColor", c.hexColor);
    c.canEdit = json::optBool(body, "canEdit");
    addCalendar(c);
    return reply.sendJson(200, Json{{"calendars", _order.size()}});
  }
  if (what == QLatin1String("/events")) {
    const QString calendarId = graphPeerText(body, "calendarId");
    const auto event = body.find("event");
    if (!_calendars.contains(calendarId) || event == body.end() || !event->is_object())
      return reply.sendJson(400, Json{{"error", "an event needs a known \"calendarId\" and an \"event\" object"}});
    return reply.sendJson(200, putEvent(calendarId, *event));
  }
  if (what == QLatin1String("/tokens/expire")) {
    expireAccessTokens();
    return reply.sendJson(200, Json{{"expired", true}});
  }
  if (what == QLatin1String("/tokens/issue")) {
    const auto [access, refresh] = issueTokens();
    return reply.sendJson(200, Json{{"access_token", json::toStd(access)}, {"refresh_token", json::toStd(refresh)}});
  }
  if (what == QLatin1String("/grants/revoke")) {
    revokeGrants();
    return reply.sendJson(200, Json{{"revoked", true}});
  }
  if (what == QLatin1String("/sign-in")) {
    mailbox = json::getString(body, "mailbox", mailbox);
    return reply.sendJson(200, Json{{"mailbox", json::toStd(mailbox)}});
  }
  reply.sendJson(404, Json{{"error", "no such control"}, {"path", json::toStd(request.path)}});
}

void GraphPeer::authorize(const EmuRequest& request, EmuReply& reply) {
  const QMap<QString, QString> q = queryOf(request.target);
  if (q.value(QStringLiteral("client_id")) != clientId ||
      q.value(QStringLiteral("redirect_uri")) != baseUrl() + QStringLiteral("/common/oauth2/nativeclient") ||
      q.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
    return reply.send(400, "invalid_request", "text/plain");
  const QString code = QStringLiteral("M.C5-code-%1").arg(++_serial);
  _codes.insert(code, q.value(QStringLiteral("code_challenge")));
  QUrlQuery back;
  back.addQueryItem(QStringLiteral("code"), code);
  back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(q.value(QStringLiteral("state")))));
  reply.redirect(302, q.value(QStringLiteral("redirect_uri")) + QLatin1Char('?') + back.toString(QUrl::FullyEncoded));
}

void GraphPeer::token(const EmuRequest& request, EmuReply& reply) {
  const QMap<QString, QString> form = queryOf("?" + request.body);
  const QString grant = form.value(QStringLiteral("grant_type"));
  _tokenRequests[grant] += 1;
  const auto refuse = [&reply](const char* code) {
    reply.sendJson(400, Json{{"error", code}, {"error_description", "AADSTS70000: refused"}});
  };
  if (form.value(QStringLiteral("client_id")) != clientId) return refuse("invalid_client");
  if (grant == QLatin1String("authorization_code")) {
    const QString code = form.value(QStringLiteral("code"));
    if (!_codes.contains(code)) return refuse("invalid_grant");
    const QString challenge = _codes.take(code);
    const QString verifier = form.value(QStringLiteral("code_verifier"));
    const QString made = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (made != challenge) return refuse("invalid_grant");
  } else if (grant == QLatin1String("refresh_token")) {
    const QString refresh = form.value(QStringLiteral("refresh_token"));
    if (!_refreshTokens.remove(refresh)) return refuse("invalid_grant");  // each refresh token serves once
  } else {
    return refuse("unsupported_grant_type");
  }
  const auto [access, refresh] = issueTokens();
  reply.sendJson(200, Json{{"token_type", "Bearer"}, {"scope", form.value(QStringLiteral("scope")).toStdString()},
                           {"expires_in", 3600}, {"access_token", access.toStdString()},
                           {"refresh_token", refresh.toStdString()}});
}

void GraphPeer::addCalendar(const Calendar& calendar) {
  if (!_calendars.contains(calendar.id)) _order << calendar.id;
  _calendars[calendar.id].calendar = calendar;
}

GraphPeer::CalendarState* GraphPeer::stateOf(const QString& calendarId) {
  const auto it = _calendars.find(calendarId);
  return it == _calendars.end() ? nullptr : &*it;
}

Json GraphPeer::putEvent(const QString& calendarId, Json event) {
  CalendarState& state = _calendars[calendarId];
  if (graphPeerText(event, "id").isEmpty()) event["id"] = QStringLiteral("AAMkAD-%1").arg(++_serial).toStdString();
  if (!event.contains("type")) event["type"] = event.contains("recurrence") ? "seriesMaster" : "singleInstance";
  event = stamp(std::move(event));
  state.events.insert(graphPeerText(event, "id"), Stored(event, _sequence));
  return event;
}

Json GraphPeer::stamp(Json event) {
  ++_sequence;
  event["changeKey"] = QStringLiteral("ck-%1").arg(_sequence).toStdString();
  event["@odata.etag"] = QStringLiteral("W/\"ck-%1\"").arg(_sequence).toStdString();
  return event;
}

void GraphPeer::removeEvent(const QString& calendarId, const QString& eventId) {
  CalendarState* state = stateOf(calendarId);
  if (!state || !state->events.contains(eventId)) return;
  Stored& s = state->events[eventId];
  s.removed = true;
  s.sequence = ++_sequence;
}

std::optional<Json> GraphPeer::event(const QString& calendarId, const QString& eventId) const {
  const auto it = _calendars.constFind(calendarId);
  if (it == _calendars.constEnd() || !it->events.contains(eventId) || it->events.value(eventId).removed) return std::nullopt;
  return it->events.value(eventId).event;
}

int GraphPeer::eventCount(const QString& calendarId) const {
  int n = 0;
  for (const Stored& s : _calendars.value(calendarId).events) n += s.removed ? 0 : 1;
  return n;
}

QList<Json> GraphPeer::events(const QString& calendarId) const {
  QList<Json> out;
  for (const Stored& s : _calendars.value(calendarId).events)
    if (!s.removed) out << s.event;
  return out;
}

void GraphPeer::graph(const EmuRequest& request, EmuReply& reply) {
  const QByteArray authorization = request.header("Authorization");
  if (refuseEveryToken || !authorization.startsWith("Bearer ") || !_accessTokens.contains(QString::fromUtf8(authorization.mid(7))))
    return reply.sendJson(401, graphPeerError("InvalidAuthenticationToken", "Access token has expired or is not yet valid."));
  if (answerScripted(request, reply)) return;
  if (request.method == "POST" && request.path == QLatin1String("/v1.0/$batch")) {
    const std::optional<Json> body = request.json();
    const Answer a = batch(body.value_or(Json()));
    return reply.sendJson(a.status, a.body, a.headers);
  }
  const Answer a = request.method == "GET" ? get(request.path, queryOf(request.target)) : write(request);
  if (a.status == 204) return reply.send(204, {}, "application/json");
  reply.sendJson(a.status, a.body, a.headers);
}

bool GraphPeer::answerScripted(const EmuRequest& request, EmuReply& reply) {
  for (int i = 0; i < _scripted.size(); ++i) {
    Scripted& s = _scripted[i];
    if (!request.path.contains(s.pathPart) || (!s.method.isEmpty() && s.method != request.method)) continue;
    const Scripted answer = s;
    if (--s.count <= 0) _scripted.removeAt(i);
    if (answer.apply) (void)(request.method == "GET" ? get(request.path, queryOf(request.target)) : write(request));
    if (answer.stall) reply.stall(false);
    else if (answer.cut) reply.cut(10, QByteArray(4096, ' '));
    else
      reply.sendJson(answer.status, answer.body.is_null() ? graphPeerError("ServiceUnavailable", "scripted") : answer.body,
                     answer.retryAfter.isEmpty() ? emu::Headers{} : emu::Headers{{"Retry-After", answer.retryAfter}});
    return true;
  }
  return false;
}

GraphPeer::Answer GraphPeer::write(const EmuRequest& request) {
  static const QRegularExpression eventsPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)/events(?:/([^/]+))?$"));
  static const QRegularExpression mePath(QStringLiteral("^/v1.0/me/events/([^/]+)$"));
  const Answer missing{404, graphPeerError("ErrorItemNotFound", "The specified object was not found in the store."), {}};
  const QRegularExpressionMatch m = eventsPath.match(request.path);
  CalendarState* state = m.hasMatch() ? stateOf(m.captured(1)) : nullptr;
  QString id = m.hasMatch() ? m.captured(2) : QString();
  if (request.method == "DELETE" && !state) {
    const QRegularExpressionMatch me = mePath.match(request.path);
    for (CalendarState& candidate : _calendars)
      if (me.hasMatch() && candidate.events.contains(me.captured(1)) && !candidate.events[me.captured(1)].removed) {
        state = &candidate;
        id = me.captured(1);
      }
    if (!state) return missing;
  }
  const std::optional<Json> body = request.json();
  if (!state || (request.method != "DELETE" && (!body || !body->is_object())))
    return {400, graphPeerError("BadRequest", "bad request"), {}};
  if (request.method == "POST" && id.isEmpty()) {
    const QString transaction = graphPeerText(*body, "transactionId");
    if (!transaction.isEmpty())
      for (const Stored& s : std::as_const(state->events))
        if (!s.removed && graphPeerText(s.event, "transactionId") == transaction) return {201, s.event, {}};
    Json event = *body;
    if (event.contains("start") && !event.contains("originalStartTimeZone")) event["originalStartTimeZone"] = event["start"].value("timeZone", Json("UTC"));
    if (event.contains("end") && !event.contains("originalEndTimeZone")) event["originalEndTimeZone"] = event["end"].value("timeZone", Json("UTC"));
    if (!event.contains("isOrganizer")) event["isOrganizer"] = true;
    return {201, putEvent(state->calendar.id, event), {}};
  }
  std::optional<Json> current;
  if (state->events.contains(id) && !state->events[id].removed) current = state->events[id].event;
  else current = occurrence(*state, id);
  if (!current) return missing;
  const QByteArray ifMatch = request.header("If-Match");
  if (!ifMatch.isEmpty() && ifMatch != graphPeerText(*current, "@odata.etag").toUtf8())
    return {412, graphPeerError("ErrorIrresolvableConflict", "The change key passed in the request does not match the current change key for the item."), {}};
  const QString type = graphPeerText(*current, "type");
  const QString masterId = graphPeerText(*current, "seriesMasterId");
  if (request.method == "PATCH") {
    Json merged = *current;
    for (const auto& [k, v] : body->items()) merged[k] = v;
    if (type == QLatin1String("occurrence")) merged["type"] = "exception";
    return {200, putEvent(state->calendar.id, merged), {}};
  }
  if (request.method != "DELETE") return {405, graphPeerError("MethodNotAllowed", "not emulated"), {}};
  if (type == QLatin1String("occurrence") || type == QLatin1String("exception")) {
    Json master = state->events[masterId].event;
    Json cancelled = master.value("cancelledOccurrences", Json::array());
    cancelled.push_back(graphPeerText(*current, "occurrenceId").toStdString());
    master["cancelledOccurrences"] = cancelled;
    putEvent(state->calendar.id, master);
  }
  if (state->events.contains(id)) removeEvent(state->calendar.id, id);
  if (type == QLatin1String("seriesMaster"))
    for (auto it = state->events.begin(); it != state->events.end(); ++it)
      if (graphPeerText(it->event, "seriesMasterId") == id) removeEvent(state->calendar.id, it.key());
  return {204, Json(), {}};
}

QList<Json> GraphPeer::occurrences(const CalendarState& state, const QString& masterId) const {
  QList<Json> out;
  if (!state.events.contains(masterId) || state.events.value(masterId).removed) return out;
  const Json master = state.events.value(masterId).event;
  if (!master.contains("recurrence") || !master["recurrence"].is_object()) return out;
  const Json pattern = master["recurrence"].value("pattern", Json::object());
  const Json range = master["recurrence"].value("range", Json::object());
  const QString zone = graphPeerText(master["start"], "timeZone");
  const auto wall = [](const Json& side) {
    QString text = graphPeerText(side, "dateTime");
    if (text.contains(QLatin1Char('.'))) text = text.left(text.indexOf(QLatin1Char('.')));
    return DateTime::parseIso8601(text);
  };
  const std::optional<DateTime> start = wall(master["start"]), end = wall(master["end"]);
  if (!start || !end) return out;
  const qint64 length = end->microsecondsSinceEpoch() - start->microsecondsSinceEpoch();
  const QString type = graphPeerText(pattern, "type");
  const int interval = std::max(1, pattern.value("interval", 1));
  QList<int> weekdays;  // 1 = Monday
  static const QStringList names{QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                 QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
                                 QStringLiteral("sunday")};
  for (const Json& d : pattern.value("daysOfWeek", Json::array()))
    weekdays << int(names.indexOf(QString::fromStdString(d.get<std::string>()))) + 1;
  const int count = graphPeerText(range, "type") == QLatin1String("numbered") ? range.value("numberOfOccurrences", 0) : 100000;
  const std::optional<DateTime> until = graphPeerText(range, "type") == QLatin1String("endDate")
                                            ? DateTime::parseIso8601(graphPeerText(range, "endDate"))
                                            : std::nullopt;
  QStringList cancelled;
  for (const Json& c : master.value("cancelledOccurrences", Json::array())) cancelled << QString::fromStdString(c.get<std::string>());
  int made = 0;
  for (int offset = 0; offset < 3660 && made < count; ++offset) {
    const DateTime day = start->addDays(offset);
    if (until && day.toIso8601().left(10) > until->toIso8601().left(10)) break;
    bool on = false;
    if (type == QLatin1String("daily")) on = offset % interval == 0;
    else if (type == QLatin1String("weekly"))
      on = (offset / 7) % interval == 0 && (weekdays.isEmpty() ? offset % 7 == 0 : weekdays.contains(day.weekday()));
    else if (type == QLatin1String("absoluteMonthly")) on = day.day() == pattern.value("dayOfMonth", start->day());
    if (!on) continue;
    ++made;
    const QString date = day.toIso8601().left(10);
    const QString occurrenceId = QStringLiteral("OID.%1.%2").arg(masterId, date);
    if (cancelled.contains(occurrenceId)) continue;
    const QString id = masterId + QStringLiteral("_occ_") + QString(date).remove(QLatin1Char('-'));
    if (state.events.contains(id)) {
      if (!state.events.value(id).removed) out << state.events.value(id).event;
      continue;
    }
    const DateTime instant = Utils::toUtcWithTimezone(day, zone);
    Json item = master;
    for (const char* key : {"recurrence", "cancelledOccurrences", "exceptionOccurrences", "singleValueExtendedProperties", "transactionId"})
      item.erase(key);
    item["id"] = id.toStdString();
    item["type"] = "occurrence";
    item["seriesMasterId"] = masterId.toStdString();
    item["occurrenceId"] = occurrenceId.toStdString();
    item["originalStart"] = instant.toUtc().toIso8601().toStdString();
    item["start"]["dateTime"] = day.toIso8601().left(19).toStdString();
    item["end"]["dateTime"] = day.addMicros(length).toIso8601().left(19).toStdString();
    item["changeKey"] = QStringLiteral("%1-%2").arg(graphPeerText(master, "changeKey"), date).toStdString();
    item["@odata.etag"] = QStringLiteral("W/\"%1-%2\"").arg(graphPeerText(master, "changeKey"), date).toStdString();
    out << item;
  }
  return out;
}

std::optional<Json> GraphPeer::occurrence(const CalendarState& state, const QString& occurrenceId) const {
  const qsizetype at = occurrenceId.lastIndexOf(QStringLiteral("_occ_"));
  if (at < 0) return std::nullopt;
  for (const Json& item : occurrences(state, occurrenceId.left(at)))
    if (graphPeerText(item, "id") == occurrenceId) return item;
  return std::nullopt;
}

GraphPeer::Answer GraphPeer::instances(CalendarState& state, const QString& masterId, const QMap<QString, QString>& query) {
  const std::optional<DateTime> from = DateTime::parseIso8601(query.value(QStringLiteral("startDateTime")));
  const std::optional<DateTime> to = DateTime::parseIso8601(query.value(QStringLiteral("endDateTime")));
  if (!from || !to) return {400, graphPeerError("ErrorInvalidParameter", "startDateTime and endDateTime are required"), {}};
  if (!state.events.contains(masterId) || state.events.value(masterId).removed)
    return {404, graphPeerError("ErrorItemNotFound", "The specified object was not found in the store."), {}};
  QList<Json> inWindow;
  for (const Json& item : occurrences(state, masterId)) {
    const std::optional<DateTime> original = DateTime::parseIso8601(graphPeerText(item, "originalStart"));
    if (original && *original >= *from && *original < *to) inWindow << item;
  }
  const int skip = query.value(QStringLiteral("$skip")).toInt();
  Json value = Json::array();
  for (int i = skip; i < inWindow.size() && i < skip + instancePageSize; ++i) value.push_back(inWindow[i]);
  Json page{{"value", value}};
  if (skip + instancePageSize < inWindow.size())
    page["@odata.nextLink"] =
        link(QStringLiteral("/v1.0/me/calendars/%1/events/%2/instances?startDateTime=%3&endDateTime=%4&$skip=%5")
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(state.calendar.id)), masterId,
                      query.value(QStringLiteral("startDateTime")), query.value(QStringLiteral("endDateTime")))
                 .arg(skip + instancePageSize))
            .toStdString();
  return {200, page, {}};
}

GraphPeer::Answer GraphPeer::get(const QString& path, const QMap<QString, QString>& query) {
  if (path == QLatin1String("/v1.0/me"))
    return {200, Json{{"mail", mailbox.toStdString()}, {"userPrincipalName", mailbox.toStdString()}}, {}};
  if (path == QLatin1String("/v1.0/me/calendars")) {
    const int skip = query.value(QStringLiteral("$skip")).toInt();
    Json value = Json::array();
    for (int i = skip; i < _order.size() && i < skip + calendarPageSize; ++i) {
      const Calendar& c = _calendars.value(_order[i]).calendar;
      Json item{{"id", c.id.toStdString()}, {"name", c.name.toStdString()}, {"changeKey", "cal-ck"},
                {"hexColor", c.hexColor.toStdString()}};
      if (c.canEdit) item["canEdit"] = *c.canEdit;
      value.push_back(item);
    }
    Json page{{"value", value}};
    if (skip + calendarPageSize < _order.size())
      page["@odata.nextLink"] = link(QStringLiteral("/v1.0/me/calendars?$select=id,name,changeKey,hexColor,canEdit&$skip=%1")
                                         .arg(skip + calendarPageSize))
                                    .toStdString();
    return {200, page, {}};
  }
  if (path.startsWith(QLatin1String("/v1.0/me/reminderView("))) {
    Json value = Json::array();
    for (const Json& r : std::as_const(reminders)) value.push_back(r);
    return {200, Json{{"value", value}}, {}};
  }
  static const QRegularExpression deltaPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)/calendarView/delta$"));
  if (const QRegularExpressionMatch m = deltaPath.match(path); m.hasMatch()) {
    CalendarState* state = stateOf(m.captured(1));
    if (!state) return {404, graphPeerError("ErrorItemNotFound", "no such calendar"), {}};
    return delta(*state, query);
  }
  static const QRegularExpression exceptionsPath(QStringLiteral("^/v1.0/me/events/([^/]+)/exceptionOccurrences$"));
  if (const QRegularExpressionMatch m = exceptionsPath.match(path); m.hasMatch()) {
    const int skip = query.value(QStringLiteral("$skip")).toInt();
    // The exceptions by address: a page copies only its own (a thousand pages of one each were a million copies).
    const std::string masterId = m.captured(1).toStdString();
    QList<const Json*> all;
    for (const CalendarState& state : std::as_const(_calendars))
      for (const Stored& s : state.events)
        if (!s.removed && s.seriesMasterId == masterId) all << &s.event;
    Json value = Json::array();
    for (int i = skip; i < all.size() && i < skip + exceptionPageSize; ++i) value.push_back(*all[i]);
    Json page{{"value", value}};
    if (skip + exceptionPageSize < all.size())
      page["@odata.nextLink"] =
          link(QStringLiteral("/v1.0/me/events/%1/exceptionOccurrences?$skip=%2").arg(m.captured(1)).arg(skip + exceptionPageSize))
              .toStdString();
    return {200, page, {}};
  }
  static const QRegularExpression instancesPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)/events/([^/]+)/instances$"));
  if (const QRegularExpressionMatch m = instancesPath.match(path); m.hasMatch()) {
    CalendarState* state = stateOf(m.captured(1));
    if (!state) return {404, graphPeerError("ErrorItemNotFound", "no such calendar"), {}};
    return instances(*state, m.captured(2), query);
  }
  static const QRegularExpression calendarPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)$"));
  if (const QRegularExpressionMatch m = calendarPath.match(path); m.hasMatch()) {
    CalendarState* state = stateOf(m.captured(1));
    if (!state) return {404, graphPeerError("ErrorItemNotFound", "no such calendar"), {}};
    return {200, Json{{"id", state->calendar.id.toStdString()}, {"name", state->calendar.name.toStdString()},
                      {"canEdit", state->calendar.canEdit.value_or(true)}}, {}};
  }
  static const QRegularExpression collectionPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)/events$"));
  if (const QRegularExpressionMatch m = collectionPath.match(path); m.hasMatch()) {
    CalendarState* state = stateOf(m.captured(1));
    if (!state) return {404, graphPeerError("ErrorItemNotFound", "no such calendar"), {}};
    static const QRegularExpression property(
        QStringLiteral("^singleValueExtendedProperties/Any\\(p:p/id eq '(.+)' and p/value eq '(.*)'\\)$"));
    const QRegularExpressionMatch f = property.match(query.value(QStringLiteral("$filter")));
    Json value = Json::array();
    for (const Stored& s : std::as_const(state->events)) {
      if (s.removed) continue;
      bool match = !f.hasMatch();
      for (const Json& p : s.event.value("singleValueExtendedProperties", Json::array()))
        match = match || (graphPeerText(p, "id") == f.captured(1) && graphPeerText(p, "value") == f.captured(2));
      if (match) value.push_back(s.event);
    }
    return {200, Json{{"value", value}}, {}};
  }
  static const QRegularExpression eventPath(QStringLiteral("^/v1.0/me/calendars/([^/]+)/events/([^/]+)$"));
  if (const QRegularExpressionMatch m = eventPath.match(path); m.hasMatch()) {
    CalendarState* state = stateOf(m.captured(1));
    if (!state) return {404, graphPeerError("ErrorItemNotFound", "no such calendar"), {}};
    return eventDetail(*state, m.captured(2), query);
  }
  return {404, graphPeerError("ResourceNotFound", "not emulated"), {}};
}

GraphPeer::Answer GraphPeer::eventDetail(CalendarState& state, const QString& eventId, const QMap<QString, QString>& query) {
  if (!state.events.contains(eventId) || state.events[eventId].removed) {
    if (const std::optional<Json> made = occurrence(state, eventId)) return {200, *made, {}};
    return {404, graphPeerError("ErrorItemNotFound", "The specified object was not found in the store."), {}};
  }
  Json event = state.events[eventId].event;
  if (query.value(QStringLiteral("$expand")) == QLatin1String("exceptionOccurrences") &&
      graphPeerText(event, "type") == QLatin1String("seriesMaster")) {
    const std::string masterId = eventId.toStdString();
    QList<const Json*> all;
    for (const Stored& s : std::as_const(state.events))
      if (!s.removed && s.seriesMasterId == masterId) all << &s.event;
    Json first = Json::array();
    for (int i = 0; i < all.size() && i < exceptionPageSize; ++i) first.push_back(*all[i]);
    event["exceptionOccurrences"] = first;
    if (all.size() > exceptionPageSize)
      event["exceptionOccurrences@odata.nextLink"] =
          link(QStringLiteral("/v1.0/me/events/%1/exceptionOccurrences?$skip=%2").arg(eventId).arg(exceptionPageSize))
              .toStdString();
  }
  return {200, event, {}};
}

GraphPeer::Answer GraphPeer::delta(CalendarState& state, const QMap<QString, QString>& query) {
  const QString token = query.value(QStringLiteral("$deltatoken"));
  const qint64 since = token.isEmpty() ? -1 : token.toLongLong();
  if (since >= 0 && since < _deltaValidFrom)
    return {410, graphPeerError("SyncStateNotFound", "The sync state generation is not valid."), {}};
  const std::optional<DateTime> windowStart = DateTime::parseIso8601(query.value(QStringLiteral("startDateTime")));
  const std::optional<DateTime> windowEnd = DateTime::parseIso8601(query.value(QStringLiteral("endDateTime")));
  QList<Json> items;
  for (const Stored& s : std::as_const(state.events)) {
    if (since >= 0 && s.sequence <= since) continue;
    const QString id = graphPeerText(s.event, "id");
    if (s.removed) {
      if (since >= 0) items << Json{{"@odata.type", "#microsoft.graph.event"}, {"id", id.toStdString()}, {"@removed", {{"reason", "deleted"}}}};
      continue;
    }
    const std::optional<DateTime> start = graphPeerStart(s.event);
    if (windowStart && windowEnd && start && (*start < *windowStart || *start >= *windowEnd)) continue;
    const QString type = graphPeerText(s.event, "type");
    if (type == QLatin1String("singleInstance") && idOnlySingles) {
      items << Json{{"id", id.toStdString()}, {"type", "singleInstance"}};
    } else {
      items << s.event;
    }
    if (type == QLatin1String("seriesMaster") && occurrencesInDelta)
      items << Json{{"id", id.toStdString() + "-occ"}, {"type", "occurrence"}, {"seriesMasterId", id.toStdString()}};
  }
  const int skip = query.value(QStringLiteral("$skiptoken")).toInt();
  Json value = Json::array();
  for (int i = skip; i < items.size() && i < skip + deltaPageSize; ++i) value.push_back(items[i]);
  const QString calendar = QString::fromLatin1(QUrl::toPercentEncoding(state.calendar.id));
  const QString window = QStringLiteral("&startDateTime=%1&endDateTime=%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(query.value(QStringLiteral("startDateTime")))),
                                  QString::fromLatin1(QUrl::toPercentEncoding(query.value(QStringLiteral("endDateTime")))));
  Json page{{"value", value}};
  const QString base = QStringLiteral("/v1.0/me/calendars/") + calendar + QStringLiteral("/calendarView/delta?");
  if (skip + deltaPageSize < items.size()) {
    page["@odata.nextLink"] =
        link(base + QStringLiteral("$skiptoken=%1").arg(skip + deltaPageSize) +
             (since >= 0 ? QStringLiteral("&$deltatoken=%1").arg(since) : QString()) + window)
            .toStdString();
  } else {
    page["@odata.deltaLink"] = link(base + QStringLiteral("$deltatoken=%1").arg(_sequence) + window).toStdString();
  }
  return {200, page, {}};
}

GraphPeer::Answer GraphPeer::batch(const Json& body) {
  if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array())
    return {400, graphPeerError("BadRequest", "Invalid batch payload."), {}};
  Json responses = Json::array();
  for (const Json& r : body["requests"]) {
    const QByteArray url = QByteArray::fromStdString(r.value("url", std::string()));
    const QString path = QStringLiteral("/v1.0") + QString::fromUtf8(QUrl::fromPercentEncoding(url.left(url.indexOf('?') < 0 ? url.size() : url.indexOf('?'))).toUtf8());
    const QString eventId = path.section(QLatin1Char('/'), -1);
    if (throttleInBatchOnce.remove(eventId)) {
      responses.push_back(Json{{"id", r["id"]}, {"status", 429}, {"headers", {{"Retry-After", "0"}}},
                               {"body", graphPeerError("TooManyRequests", "throttled")}});
      continue;
    }
    const Answer a = get(path, queryOf(url));
    responses.push_back(Json{{"id", r["id"]}, {"status", a.status}, {"headers", Json::object()}, {"body", a.body}});
  }
  return {200, Json{{"responses", responses}}, {}};
}
