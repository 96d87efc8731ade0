#include "support/maker_services/ai.h"

#include "net/secret_mask.h"

#include <QFile>
#include <QTimer>

const QStringList& AiServiceEmulator::actions() {
  static const QStringList names = {
      "intention", "check-weather-condition", "extract-todos", "parse-holiday-date-params", "parse-leave-params",
      "parse-auspicious-day-query", "parse-almanac-query", "parse-weather-query", "extract-reminder-params",
      "select-events", "extract-special-event", "extract-note", "extract-record", "update-params",
      "local-data-operation", "parse-course-operation", "recognize-course", "calculate-date", "days-between",
      "solar-to-lunar", "lunar-to-solar", "list-special-workdays", "count-workdays", "extract-schedule", "chat",
      "query-weather", "suggest-todo", "query-special-events", "generate-checklist", "query-schedule",
      "conflict-schedule", "summarize-schedule", "plan-schedule", "process-text", "analyze-record"};
  return names;
}

std::optional<AiServiceEmulator::Reply> AiServiceEmulator::replyFromJson(const Json& value, QString* error) {
  if (!value.is_object()) {
    *error = QStringLiteral("a reply script is an object");
    return std::nullopt;
  }
  Reply reply;
  reply.status = int(json::optInt(value, "status").value_or(200));
  reply.headerDelayMs = int(json::optInt(value, "headerDelayMs").value_or(0));
  const int drip = int(json::optInt(value, "dripMs").value_or(0));
  if (value.contains("body")) {
    reply.contentType = "application/json";
    reply.pieces.append({json::getString(value, "body").toUtf8(), 0});
  } else if (value.contains("events") && value["events"].is_array()) {
    const QByteArray separator = json::getString(value, "separator", QStringLiteral("\n\n")).toUtf8();
    for (const Json& event : value["events"]) {
      if (event.is_object() && event.contains("comment"))
        reply.pieces.append({": " + json::getString(event, "comment").toUtf8() + separator, drip});
      else
        reply.pieces.append({"data: " + (event.is_string() ? event.get<QString>() : json::dump(event)).toUtf8() + separator, drip});
    }
  } else if (value.contains("pieces") && value["pieces"].is_array()) {
    for (const Json& piece : value["pieces"]) {
      const QByteArray bytes = piece.contains("hex") ? QByteArray::fromHex(json::getString(piece, "hex").toLatin1())
                                                     : json::getString(piece, "text").toUtf8();
      reply.pieces.append({bytes, int(json::optInt(piece, "delayMs").value_or(drip))});
    }
  }
  if (value.contains("contentType")) reply.contentType = json::getString(value, "contentType").toUtf8();
  const QString ending = json::getString(value, "ending", QStringLiteral("complete"));
  if (ending == QLatin1String("cut")) reply.ending = Ending::cut;
  else if (ending == QLatin1String("silent")) reply.ending = Ending::silence;
  else if (ending == QLatin1String("close")) reply.closeDelimited = true;
  else if (ending != QLatin1String("complete")) {
    *error = QStringLiteral("\"ending\" is complete, cut, silent or close");
    return std::nullopt;
  }
  if (reply.status < 100 || reply.status > 599) {
    *error = QStringLiteral("a status is 100-599");
    return std::nullopt;
  }
  return reply;
}

void AiServiceEmulator::script(const QString& action, Reply reply) { _scripts[action].append(std::move(reply)); }

AiServiceEmulator::Reply AiServiceEmulator::stored(const QString& fileName, int pieceBytes) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/ai/replies/") + fileName);
  if (!file.open(QIODevice::ReadOnly)) qFatal("no reply file %s", qPrintable(fileName));
  const QByteArray bytes = file.readAll();
  if (fileName.endsWith(QLatin1String(".json"))) return plain(bytes.trimmed());
  if (pieceBytes <= 0) return raw({bytes});
  QList<QByteArray> pieces;
  for (qsizetype at = 0; at < bytes.size(); at += pieceBytes) pieces << bytes.mid(at, pieceBytes);
  return raw(pieces, 5);
}

// The default reply of an action: tests/data/ai/replies/<action>.json (a whole
// body) or <action>.sse (an event stream as written).
std::optional<AiServiceEmulator::Reply> AiServiceEmulator::storedDefault(const QString& action) const {
  const QString base = QStringLiteral(TEST_DATA_DIR "/ai/replies/") + action;
  for (const char* ext : {".json", ".sse"}) {
    QFile file(base + QLatin1String(ext));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    if (QByteArrayView(ext) == ".json") return plain(bytes.trimmed());
    return raw({bytes});
  }
  return std::nullopt;
}

QString AiServiceEmulator::contractProblem(const Request& request) const {
  if (request.method != "POST") return QStringLiteral("method: POST only");
  if (!actions().contains(request.action)) return QStringLiteral("action: unknown \"") + request.action + u'"';
  if (request.header("Content-Type") != "application/json")
    return QStringLiteral("Content-Type: \"application/json\" without a charset");
  if (request.header("X-App-Source") != "tavuri") return QStringLiteral("X-App-Source: \"tavuri\"");
  if (request.header("X-Tavuri-AI-Capabilities") != "courses-v1,local-data-v1")
    return QStringLiteral("X-Tavuri-AI-Capabilities: \"courses-v1,local-data-v1\"");
  const QByteArray authorization = request.header("Authorization");
  if (!authorization.isEmpty() && (!authorization.startsWith("Bearer ") || authorization.size() <= 7))
    return QStringLiteral("Authorization: \"Bearer <token>\" or none");
  if (!request.json.is_object()) return QStringLiteral("body: a JSON object");
  return {};
}

void AiServiceEmulator::control(const EmuRequest& request, EmuReply& reply) {
  if (request.method == "DELETE") {
    _scripts.clear();
    return reply.sendJson(200, Json{{"scripted", 0}});
  }
  const std::optional<Json> body = request.json();
  const QString action = body && body->is_object() ? json::getString(*body, "action") : QString();
  if (!actions().contains(action)) return reply.sendJson(400, Json{{"error", "\"action\": a known action"}});
  QString error;
  std::optional<Reply> scripted = replyFromJson(*body, &error);
  if (!scripted) return reply.sendJson(400, Json{{"error", json::toStd(error)}});
  script(action, std::move(*scripted));
  reply.sendJson(200, Json{{"scripted", _scripts.value(action).size()}});
}

QByteArray AiServiceEmulator::Request::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

AiServiceEmulator::Reply AiServiceEmulator::events(const QList<QByteArray>& payloads, const QByteArray& separator,
                                                   int dripMs) {
  Reply reply;
  for (const QByteArray& payload : payloads) reply.pieces.append({"data: " + payload + separator, dripMs});
  return reply;
}

QByteArray AiServiceEmulator::deltaPayload(const QString& text) {
  Json delta = Json::object();
  delta["choices"] = Json::array({Json{{"delta", Json{{"content", text}}}}});
  return json::dumpBytes(delta);
}

AiServiceEmulator::Reply AiServiceEmulator::deltas(const QStringList& texts, int dripMs) {
  QList<QByteArray> payloads;
  for (const QString& text : texts) payloads.append(deltaPayload(text));
  payloads.append("[DONE]");
  return events(payloads, "\n\n", dripMs);
}

AiServiceEmulator::Reply AiServiceEmulator::plain(const QByteArray& body, int status, const QByteArray& contentType) {
  Reply reply;
  reply.status = status;
  reply.contentType = contentType;
  reply.pieces.append({body, 0});
  return reply;
}

AiServiceEmulator::Reply AiServiceEmulator::raw(const QList<QByteArray>& pieces, int dripMs) {
  Reply reply;
  for (const QByteArray& piece : pieces) reply.pieces.append({piece, dripMs});
  return reply;
}

AiServiceEmulator::Reply AiServiceEmulator::silent() {
  Reply reply;
  reply.ending = Ending::silence;
  reply.headerDelayMs = -1;  // not even the status line
  return reply;
}

AiServiceEmulator::AiServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  services().route({}, QStringLiteral("/1.0/tavuri/ai"), [this](const EmuRequest& r, EmuReply& reply) { handle(r, reply); });
  services().addFamily(QStringLiteral("ai"), [this] {
    int scripted = int(nextReplies.size());
    for (const auto& queue : std::as_const(_scripts)) scripted += int(queue.size());
    return Json{{"requests", requests.size()}, {"scripted", scripted}};
  },
                       [this] {
                         nextReplies.clear();
                         _scripts.clear();
                         requests.clear();
                       });
  services().addControl(QStringLiteral("/ai/script"), [this](const EmuRequest& r, EmuReply& reply) { control(r, reply); });
  // The log keeps the body as sent; a bearer shows masked.
  services().addLogDetail(QStringLiteral("/1.0/tavuri/ai"), [](const EmuRequest& r) {
    Json detail{{"action", json::toStd(r.path.section(QLatin1Char('/'), -1))},
                {"body", json::toStd(QString::fromUtf8(r.body))}};
    const QByteArray authorization = r.header("Authorization");
    detail["authorization"] = authorization.isEmpty()
                                  ? Json()
                                  : Json(QString::fromUtf8(net::maskedHeaderValue("Authorization", authorization)));
    return detail;
  });
}

void AiServiceEmulator::handle(const EmuRequest& emuRequest, EmuReply& emuReply) {
  Request request;
  request.method = emuRequest.method;
  request.path = emuRequest.path;
  request.action = request.path.section(QLatin1Char('/'), -1);
  for (const emu::Header& h : emuRequest.headers) request.headers.append({h.name, h.value});
  request.body = emuRequest.body;
  if (auto value = emuRequest.json()) request.json = *value;
  requests.append(request);
  if (onRequest) onRequest(request);

  Reply reply;
  if (checkContract) {
    if (const QString problem = contractProblem(request); !problem.isEmpty())
      reply = plain(json::dumpBytes(Json{{"error", json::toStd(QStringLiteral("check failed: ") + problem)}}), 400);
  }
  if (reply.pieces.isEmpty() && !acceptedTokens.isEmpty()) {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") || !acceptedTokens.contains(QString::fromUtf8(authorization.mid(7))))
      reply = plain(R"({"error":"unauthorized"})", 401);
  }
  if (reply.pieces.isEmpty()) {
    if (auto queue = _scripts.find(request.action); queue != _scripts.end() && !queue->isEmpty()) reply = queue->takeFirst();
    else if (!nextReplies.isEmpty()) reply = nextReplies.takeFirst();
    else if (respond) reply = respond(request);
    else if (defaultReply) reply = *defaultReply;
    else if (auto stored = storedDefault(request.action)) reply = *stored;
    else reply = plain("{}");
  }
  emuReply.closeAfterwards();  // one request a connection, as the service does
  if (reply.headerDelayMs < 0) return emuReply.stall(false);  // silence from the start
  const auto send = [reply](EmuReply& out) {
    if (!reply.closeDelimited) return out.chunked(reply.status, reply.pieces, reply.contentType, reply.ending);
    QByteArray body;
    for (const Piece& p : reply.pieces) body += p.bytes;
    out.closeDelimited(reply.status, body, reply.contentType);
  };
  if (reply.headerDelayMs == 0) return send(emuReply);
  QTimer::singleShot(reply.headerDelayMs, this, [send, emuReply]() mutable { send(emuReply); });
}
