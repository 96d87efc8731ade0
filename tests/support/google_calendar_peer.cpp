#include "support/google_calendar_peer.h"

#include "time/date_time.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString googlePeerText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

QUrlQuery googlePeerForm(const QByteArray& body) {
  QUrlQuery form;
  for (const QByteArray& pair : body.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0) continue;
    QByteArray key = pair.left(eq), value = pair.mid(eq + 1);
    key.replace('+', ' ');
    value.replace('+', ' ');
    form.addQueryItem(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
  }
  return form;
}

QString googlePeerField(const QUrlQuery& form, const QString& key) { return form.queryItemValue(key, QUrl::FullyDecoded); }

}  // namespace

GoogleCalendarPeer::Stored::Stored(Json r, qint64 s)
    : resource(std::move(r)),
      sequence(s),
      iCalUid(googlePeerText(resource, "iCalUID").toStdString()),
      cancelled(googlePeerText(resource, "status") == QLatin1String("cancelled")) {}

GoogleCalendarPeer::GoogleCalendarPeer(MakerServices* shared) : ServiceFamily(shared) {
  services().route("GET", QStringLiteral("/o/oauth2/v2/auth"), [this](const EmuRequest& r, EmuReply& reply) {
    if (!answerScripted(r, reply)) authorize(r, reply);
  });
  services().route("POST", QStringLiteral("/token"), [this](const EmuRequest& r, EmuReply& reply) {
    if (!answerScripted(r, reply)) token(r, reply);
  });
  services().route({}, QStringLiteral("/calendar/v3"), [this](const EmuRequest& r, EmuReply& reply) {
    if (!answerScripted(r, reply)) api(r, reply);
  });
  services().addControl(QStringLiteral("/google"), [this](const EmuRequest& r, EmuReply& reply) { control(r, reply); });
  services().addFamily(QStringLiteral("google"), [this] {
    Json calendars = Json::array();
    for (const QString& id : std::as_const(_calendarOrder)) calendars.push_back(id.toStdString());
    return Json{{"calendars", calendars}, {"sequence", _sequence}};
  });
}

void GoogleCalendarPeer::control(const EmuRequest& request, EmuReply& reply) {
  const QString what = request.path.mid(QStringLiteral("/_emu/google").size());
  if (request.method != "POST") return reply.sendJson(405, Json{{"error", "POST only"}});
  const Json body = request.body.isEmpty() ? Json::object() : request.json().value_or(Json());
  if (!body.is_object()) return reply.sendJson(400, Json{{"error", "the body is not a JSON object"}});
  if (what == QLatin1String("/calendars")) {
    Calendar c;
    c.id = json::getString(body, "id");
    if (c.id.isEmpty()) return reply.sendJson(400, Json{{"error", "a calendar needs an \"id\""}});
    c.summary = json::getString(body, "summary", c.id);
    c.summaryOverride = json::getString(body, "summaryOverride");
    c.accessRole = json::getString(body, "accessRole", c.accessRole);
    c.backgroundColor = json::getString(body, "backgroundColor", c.backgroundColor);
    c.primary = json::optBool(body, "primary").value_or(false);
    if (const auto reminders = body.find("defaultReminders"); reminders != body.end() && reminders->is_array())
      for (const Json& r : *reminders) c.defaultReminders << r;
    addCalendar(c);
    return reply.sendJson(200, Json{{"calendars", _calendarOrder.size()}});
  }
  if (what == QLatin1String("/events")) {
    const QString calendarId = json::getString(body, "calendarId");
    const auto event = body.find("event");
    if (!_calendars.contains(calendarId) || event == body.end() || !event->is_object())
      return reply.sendJson(400, Json{{"error", "an event needs a known \"calendarId\" and an \"event\" object"}});
    return reply.sendJson(200, putEvent(calendarId, *event));
  }
  if (what == QLatin1String("/tokens/issue")) {
    const auto [access, refresh] = issueTokens(json::getString(body, "email", signInEmail));
    return reply.sendJson(200, Json{{"access_token", json::toStd(access)}, {"refresh_token", json::toStd(refresh)}});
  }
  if (what == QLatin1String("/tokens/expire")) {
    expireAccessTokens();
    return reply.sendJson(200, Json{{"expired", true}});
  }
  if (what == QLatin1String("/grants/revoke")) {
    revokeGrants();
    return reply.sendJson(200, Json{{"revoked", true}});
  }
  if (what == QLatin1String("/sign-in")) {
    signInEmail = json::getString(body, "email");
    return reply.sendJson(200, Json{{"email", json::toStd(signInEmail)}});
  }
  reply.sendJson(404, Json{{"error", "no such control"}, {"path", json::toStd(request.path)}});
}

void GoogleCalendarPeer::error(EmuReply& reply, int status, const QString& reason, const QString& message,
                               const emu::Headers& extra) {
  const Json body{{"error",
                   {{"errors", Json::array({Json{{"domain", "global"}, {"reason", reason.toStdString()},
                                                 {"message", message.toStdString()}}})},
                    {"code", status},
                    {"message", message.toStdString()}}}};
  reply.sendJson(status, body, extra);
}

bool GoogleCalendarPeer::answerScripted(const EmuRequest& request, EmuReply& reply) {
  for (int i = 0; i < _scripted.size(); ++i) {
    Scripted& s = _scripted[i];
    const bool path = s.exact ? request.path == s.pathPrefix : request.path.startsWith(s.pathPrefix);
    if (!path || (!s.method.isEmpty() && s.method != request.method)) continue;
    const Scripted answer = s;
    if (--s.count <= 0) _scripted.removeAt(i);
    if (answer.apply) {
      EmuReply unheard;
      api(request, unheard);
    }
    if (answer.stall) {
      reply.stall(false);
      return true;
    }
    if (answer.cut) {
      reply.cut(10, QByteArray(4096, ' '));
      return true;
    }
    emu::Headers extra;
    if (!answer.retryAfter.isEmpty()) extra.append({"Retry-After", answer.retryAfter});
    const QByteArray body =
        !answer.body.isEmpty()
            ? answer.body
            : json::dumpBytes(Json{{"error",
                                    {{"errors", Json::array({Json{{"domain", "global"}, {"reason", "backendError"}}})},
                                     {"code", answer.status},
                                     {"message", "scripted"}}}});
    if (answer.delayMs <= 0) {
      reply.send(answer.status, body, "application/json", extra);
    } else {
      QTimer::singleShot(answer.delayMs, this, [reply, answer, body, extra]() mutable {
        reply.send(answer.status, body, "application/json", extra);
      });
    }
    return true;
  }
  return false;
}

std::pair<QString, QString> GoogleCalendarPeer::issueTokens(const QString& email) {
  const QString refresh = QStringLiteral("1//refresh-%1").arg(++_serial);
  _refreshTokens.insert(refresh, email);
  return {newAccessToken(email), refresh};
}

void GoogleCalendarPeer::expireAccessTokens() { _accessTokens.clear(); }
void GoogleCalendarPeer::revokeGrants() { _refreshTokens.clear(); }
int GoogleCalendarPeer::tokenRequests(const QString& grantType) const { return _tokenRequests.value(grantType); }

QString GoogleCalendarPeer::newAccessToken(const QString& email) {
  const QString token = QStringLiteral("ya29.test-%1-%2").arg(++_serial).arg(email);
  _accessTokens.insert(token, email);
  return token;
}

void GoogleCalendarPeer::authorize(const EmuRequest& request, EmuReply& reply) {
  const QString redirect = request.queryValue(QStringLiteral("redirect_uri"));
  const QUrl target(redirect);
  if (request.queryValue(QStringLiteral("client_id")) != clientId || !target.isValid() ||
      target.host() != QLatin1String("127.0.0.1"))
    return reply.send(400, "invalid_request", "text/plain");
  lastCodeChallenge = request.queryValue(QStringLiteral("code_challenge"));
  lastState = request.queryValue(QStringLiteral("state"));
  QUrlQuery back;
  if (signInEmail.isEmpty()) {
    back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
  } else {
    const QString code = QStringLiteral("4/code-%1").arg(++_serial);
    _codes.insert(code, Grant{signInEmail, lastCodeChallenge, redirect});
    back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
  }
  back.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(lastState)));
  QUrl location = target;
  location.setQuery(back);
  reply.redirect(302, location.toString(QUrl::FullyEncoded));
}

void GoogleCalendarPeer::token(const EmuRequest& request, EmuReply& reply) {
  const QUrlQuery form = googlePeerForm(request.body);
  const QString grant = googlePeerField(form, QStringLiteral("grant_type"));
  _tokenRequests[grant] += 1;
  const auto refuse = [&reply](const char* code) { reply.sendJson(400, Json{{"error", code}}); };
  if (googlePeerField(form, QStringLiteral("client_id")) != clientId) return refuse("invalid_client");
  if (!clientSecret.isEmpty() && googlePeerField(form, QStringLiteral("client_secret")) != clientSecret)
    return refuse("invalid_client");
  if (grant == QLatin1String("authorization_code")) {
    const QString code = googlePeerField(form, QStringLiteral("code"));
    if (!_codes.contains(code)) return refuse("invalid_grant");
    const Grant g = _codes.take(code);  // a code serves once
    const QString verifier = googlePeerField(form, QStringLiteral("code_verifier"));
    const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (verifier.size() < 43 || challenge != g.challenge) return refuse("invalid_grant");
    if (googlePeerField(form, QStringLiteral("redirect_uri")) != g.redirectUri) return refuse("redirect_uri_mismatch");
    const auto [access, refresh] = issueTokens(g.email);
    return reply.sendJson(200, Json{{"access_token", access.toStdString()},
                                    {"expires_in", accessTokenLifetimeS},
                                    {"refresh_token", refresh.toStdString()},
                                    {"scope", "https://www.googleapis.com/auth/calendar.events"},
                                    {"token_type", "Bearer"}});
  }
  if (grant == QLatin1String("refresh_token")) {
    const QString refresh = googlePeerField(form, QStringLiteral("refresh_token"));
    if (!_refreshTokens.contains(refresh)) return refuse("invalid_grant");
    return reply.sendJson(200, Json{{"access_token", newAccessToken(_refreshTokens.value(refresh)).toStdString()},
                                    {"expires_in", accessTokenLifetimeS},
                                    {"token_type", "Bearer"}});
  }
  refuse("unsupported_grant_type");
}

void GoogleCalendarPeer::addCalendar(const Calendar& calendar) {
  if (!_calendars.contains(calendar.id)) _calendarOrder << calendar.id;
  _calendars[calendar.id].calendar = calendar;
}

GoogleCalendarPeer::Calendar* GoogleCalendarPeer::calendar(const QString& id) {
  const auto it = _calendars.find(id);
  return it == _calendars.end() ? nullptr : &it->calendar;
}

Json GoogleCalendarPeer::stamp(Json resource) {
  ++_sequence;
  resource["kind"] = "calendar#event";
  resource["etag"] = QStringLiteral("\"%1\"").arg(3000000000000000 + _sequence).toStdString();
  if (!resource.contains("status")) resource["status"] = "confirmed";
  if (!resource.contains("iCalUID")) resource["iCalUID"] = googlePeerText(resource, "id").toStdString() + "@google.com";
  return resource;
}

Json GoogleCalendarPeer::putEvent(const QString& calendarId, Json resource) {
  CalendarState& state = _calendars[calendarId];
  if (googlePeerText(resource, "id").isEmpty()) resource["id"] = QStringLiteral("ev%1").arg(++_serial).toStdString();
  resource = stamp(std::move(resource));
  state.events.insert(googlePeerText(resource, "id"), Stored(resource, _sequence));
  return resource;
}

void GoogleCalendarPeer::cancelEvent(const QString& calendarId, const QString& eventId) {
  CalendarState& state = _calendars[calendarId];
  if (!state.events.contains(eventId)) return;
  Json resource = state.events[eventId].resource;
  resource["status"] = "cancelled";
  resource = stamp(std::move(resource));
  state.events.insert(eventId, Stored(resource, _sequence));
}

std::optional<Json> GoogleCalendarPeer::event(const QString& calendarId, const QString& eventId) const {
  const auto c = _calendars.constFind(calendarId);
  if (c == _calendars.constEnd() || !c->events.contains(eventId)) return std::nullopt;
  return c->events.value(eventId).resource;
}

QList<Json> GoogleCalendarPeer::events(const QString& calendarId) const {
  QList<Json> out;
  for (const Stored& s : _calendars.value(calendarId).events) out << s.resource;
  return out;
}

void GoogleCalendarPeer::invalidateSyncTokens() { _syncTokensValidFrom = ++_sequence; }

QList<EmuRequest> GoogleCalendarPeer::apiRequests() const { return requestsUnder({QStringLiteral("/calendar/v3")}); }

void GoogleCalendarPeer::api(const EmuRequest& request, EmuReply& reply) {
  const QByteArray authorization = request.header("Authorization");
  const QString bearer = authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
  if (!_accessTokens.contains(bearer)) return error(reply, 401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
  const QString email = _accessTokens.value(bearer);
  const QString path = request.path;
  if (path == QLatin1String("/calendar/v3/users/me/calendarList/primary")) {
    return reply.sendJson(200, Json{{"kind", "calendar#calendarListEntry"}, {"id", email.toStdString()},
                                    {"summary", email.toStdString()}, {"primary", true}, {"accessRole", "owner"}});
  }
  static const QRegularExpression entryPath(QStringLiteral("^/calendar/v3/users/me/calendarList/([^/]+)$"));
  if (const QRegularExpressionMatch m = entryPath.match(path); m.hasMatch() && m.captured(1) != QLatin1String("primary")) {
    const auto it = _calendars.constFind(m.captured(1));
    if (it == _calendars.constEnd()) return error(reply, 404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    const Calendar& c = it->calendar;
    Json defaults = Json::array();
    for (const Json& r : c.defaultReminders) defaults.push_back(r);
    return reply.sendJson(200, Json{{"kind", "calendar#calendarListEntry"}, {"id", c.id.toStdString()},
                                    {"summary", c.summary.toStdString()}, {"accessRole", c.accessRole.toStdString()},
                                    {"defaultReminders", defaults}});
  }
  if (path == QLatin1String("/calendar/v3/users/me/calendarList")) {
    const int offset = request.queryValue(QStringLiteral("pageToken")).toInt();
    const int size = std::min(calendarPageSize, std::max(1, request.queryValue(QStringLiteral("maxResults")).toInt()));
    Json items = Json::array();
    for (int i = offset; i < _calendarOrder.size() && i < offset + size; ++i) {
      const Calendar& c = _calendars.value(_calendarOrder[i]).calendar;
      Json item{{"kind", "calendar#calendarListEntry"}, {"id", c.id.toStdString()}, {"summary", c.summary.toStdString()},
                {"accessRole", c.accessRole.toStdString()}, {"backgroundColor", c.backgroundColor.toStdString()}};
      if (!c.summaryOverride.isEmpty()) item["summaryOverride"] = c.summaryOverride.toStdString();
      if (c.deleted) item["deleted"] = true;
      if (c.primary) item["primary"] = true;
      items.push_back(item);
    }
    Json page{{"kind", "calendar#calendarList"}, {"items", items}};
    if (offset + size < _calendarOrder.size()) page["nextPageToken"] = QString::number(offset + size).toStdString();
    return reply.sendJson(200, page);
  }
  static const QRegularExpression eventsPath(QStringLiteral("^/calendar/v3/calendars/([^/]+)/events(?:/([^/]+))?$"));
  const QRegularExpressionMatch m = eventsPath.match(path);
  if (!m.hasMatch()) return error(reply, 404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  const auto it = _calendars.find(m.captured(1));
  if (it == _calendars.end()) return error(reply, 404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  if (m.captured(2).isEmpty()) return eventsCollection(*it, request, reply);
  oneEvent(*it, m.captured(2), request, reply);
}

void GoogleCalendarPeer::eventsCollection(CalendarState& state, const EmuRequest& request, EmuReply& reply) {
  if (request.method == "POST") {
    const std::optional<Json> body = request.json();
    if (!body || !body->is_object()) return error(reply, 400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    const QString id = googlePeerText(*body, "id");
    static const QRegularExpression validId(QStringLiteral("^[a-v0-9]{5,1024}$"));
    if (!id.isEmpty() && !validId.match(id).hasMatch())
      return error(reply, 400, QStringLiteral("invalid"), QStringLiteral("Invalid resource id value."));
    if (!id.isEmpty() && state.events.contains(id))
      return error(reply, 409, QStringLiteral("duplicate"), QStringLiteral("The requested identifier already exists."));
    return reply.sendJson(200, putEvent(state.calendar.id, *body));
  }
  if (request.method != "GET") return error(reply, 405, QStringLiteral("notAllowed"), QStringLiteral("Method Not Allowed"));
  const QString syncToken = request.queryValue(QStringLiteral("syncToken"));
  qint64 since = -1;
  if (!syncToken.isEmpty()) {
    since = syncToken.mid(5).toLongLong();
    if (!syncToken.startsWith(QLatin1String("sync-")) || since < _syncTokensValidFrom)
      return error(reply, 410, QStringLiteral("fullSyncRequired"), QStringLiteral("Sync token is no longer valid, a full sync is required."));
  }
  const bool showDeleted = request.queryValue(QStringLiteral("showDeleted")) == QLatin1String("true") || since >= 0;
  const std::string uid = request.queryValue(QStringLiteral("iCalUID")).toStdString();
  // The matching events by address: a page copies only its own.
  QList<const Json*> matching;
  for (const Stored& s : std::as_const(state.events)) {
    if (since >= 0 && s.sequence <= since) continue;
    if (!uid.empty() && s.iCalUid != uid) continue;
    if (!showDeleted && s.cancelled) continue;
    matching << &s.resource;
  }
  const int offset = request.queryValue(QStringLiteral("pageToken")).toInt();
  const int size = std::min(eventPageSize, std::max(1, request.queryValue(QStringLiteral("maxResults")).toInt()));
  Json items = Json::array();
  for (int i = offset; i < matching.size() && i < offset + size; ++i) items.push_back(*matching[i]);
  Json defaults = Json::array();
  for (const Json& r : std::as_const(state.calendar.defaultReminders)) defaults.push_back(r);
  Json page{{"kind", "calendar#events"}, {"summary", state.calendar.summary.toStdString()},
            {"defaultReminders", defaults}, {"items", items}};
  if (offset + size < matching.size()) page["nextPageToken"] = QString::number(offset + size).toStdString();
  else page["nextSyncToken"] = QStringLiteral("sync-%1").arg(_sequence).toStdString();
  reply.sendJson(200, page);
}

void GoogleCalendarPeer::oneEvent(CalendarState& state, const QString& eventId, const EmuRequest& request, EmuReply& reply) {
  auto it = state.events.find(eventId);
  if (it == state.events.end()) {
    const std::optional<Json> made = occurrence(state, eventId);
    if (!made) return error(reply, 404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
    if (request.method == "GET") return reply.sendJson(200, *made);
    it = state.events.insert(eventId, Stored(*made, 0));
  }
  const bool cancelled = googlePeerText(it->resource, "status") == QLatin1String("cancelled");
  const bool instance = it->resource.contains("recurringEventId");
  const QByteArray ifMatch = request.header("If-Match");
  const QByteArray etag = googlePeerText(it->resource, "etag").toUtf8();
  if (request.method == "GET") return reply.sendJson(200, it->resource);
  if (cancelled && (request.method == "DELETE" || (request.method != "GET" && !instance)))
    return error(reply, 410, QStringLiteral("deleted"), QStringLiteral("Resource has been deleted"));
  if (!ifMatch.isEmpty() && ifMatch != etag) {
    if (it->sequence == 0) state.events.erase(it);  // an occurrence only asked after
    return error(reply, 412, QStringLiteral("conditionNotMet"), QStringLiteral("Precondition Failed"));
  }
  if (request.method == "PATCH") {
    const std::optional<Json> body = request.json();
    if (!body || !body->is_object()) return error(reply, 400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    Json resource = it->resource;
    for (const auto& [k, v] : body->items()) resource[k] = v;
    resource["id"] = eventId.toStdString();
    return reply.sendJson(200, putEvent(state.calendar.id, resource));
  }
  if (request.method == "PUT") {
    const std::optional<Json> body = request.json();
    if (!body || !body->is_object()) return error(reply, 400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    Json resource = *body;
    resource["id"] = eventId.toStdString();
    for (const char* kept : {"iCalUID", "recurringEventId", "originalStartTime"})
      if (it->resource.contains(kept)) resource[kept] = it->resource[kept];
    return reply.sendJson(200, putEvent(state.calendar.id, resource));
  }
  if (request.method == "DELETE") {
    cancelEvent(state.calendar.id, eventId);
    return reply.send(204, {}, "application/json");
  }
  error(reply, 405, QStringLiteral("notAllowed"), QStringLiteral("Method Not Allowed"));
}

std::optional<Json> GoogleCalendarPeer::occurrence(const CalendarState& state, const QString& instanceId) const {
  static const QRegularExpression shape(QStringLiteral("^(.+)_(\\d{8})(?:T(\\d{6})Z)?$"));
  const QRegularExpressionMatch m = shape.match(instanceId);
  if (!m.hasMatch() || !state.events.contains(m.captured(1))) return std::nullopt;
  const Json& master = state.events.value(m.captured(1)).resource;
  if (googlePeerText(master, "status") == QLatin1String("cancelled") || !master.contains("recurrence")) return std::nullopt;
  const QString digits = m.captured(2);
  const bool allDay = master["start"].contains("date");
  if (allDay != m.captured(3).isEmpty()) return std::nullopt;
  const QString compact = digits + (allDay ? QString() : QLatin1Char('T') + m.captured(3) + QLatin1Char('Z'));
  for (const Json& line : master["recurrence"]) {
    const QString text = QString::fromStdString(line.get<std::string>());
    if (text.startsWith(QLatin1String("EXDATE")) && text.mid(text.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(',')).contains(compact))
      return std::nullopt;
  }
  Json instance = master;
  instance.erase("recurrence");
  instance["id"] = instanceId.toStdString();
  instance["recurringEventId"] = m.captured(1).toStdString();
  const QString day = digits.left(4) + QLatin1Char('-') + digits.mid(4, 2) + QLatin1Char('-') + digits.mid(6, 2);
  if (allDay) {
    const auto start = DateTime::parseIso8601(googlePeerText(master["start"], "date"));
    const auto end = DateTime::parseIso8601(googlePeerText(master["end"], "date"));
    const auto original = DateTime::parseIso8601(day);
    if (!start || !end || !original || *original < *start) return std::nullopt;
    const qint64 length = (end->microsecondsSinceEpoch() - start->microsecondsSinceEpoch()) / 86'400'000'000LL;
    instance["originalStartTime"] = Json{{"date", day.toStdString()}};
    instance["start"] = Json{{"date", day.toStdString()}};
    instance["end"] = Json{{"date", original->addDays(length).toIso8601().left(10).toStdString()}};
  } else {
    const QString clock = m.captured(3);
    const QString text = day + QLatin1Char('T') + clock.left(2) + QLatin1Char(':') + clock.mid(2, 2) + QLatin1Char(':') +
                         clock.mid(4, 2) + QLatin1Char('Z');
    const auto original = DateTime::parseIso8601(text);
    const auto start = DateTime::parseIso8601(googlePeerText(master["start"], "dateTime"));
    const auto end = DateTime::parseIso8601(googlePeerText(master["end"], "dateTime"));
    if (!start || !end || !original || *original < *start) return std::nullopt;
    const qint64 length = end->microsecondsSinceEpoch() - start->microsecondsSinceEpoch();
    Json originalStart = Json::object();
    originalStart["dateTime"] = original->toUtc().toIso8601().toStdString();
    if (master["start"].contains("timeZone")) originalStart["timeZone"] = master["start"]["timeZone"];
    instance["originalStartTime"] = originalStart;
    instance["start"]["dateTime"] = original->toUtc().toIso8601().toStdString();
    instance["end"]["dateTime"] = original->toUtc().addMicros(length).toIso8601().toStdString();
  }
  // The same version for as long as the series is unchanged.
  instance["etag"] = QStringLiteral("\"%1-%2\"").arg(state.events.value(m.captured(1)).sequence).arg(compact).toStdString();
  return instance;
}
