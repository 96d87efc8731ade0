#include "support/maker_services/ai.h"

#include <QTimer>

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
  services().addFamily(QStringLiteral("ai"), [this] { return Json{{"requests", requests.size()}, {"scripted", nextReplies.size()}}; },
                       [this] {
                         nextReplies.clear();
                         requests.clear();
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
  if (!acceptedTokens.isEmpty()) {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") || !acceptedTokens.contains(QString::fromUtf8(authorization.mid(7))))
      reply = plain(R"({"error":"unauthorized"})", 401);
  }
  if (reply.pieces.isEmpty()) {
    if (!nextReplies.isEmpty()) reply = nextReplies.takeFirst();
    else if (respond) reply = respond(request);
    else reply = defaultReply;
  }
  emuReply.closeAfterwards();  // one request a connection, as the service does
  if (reply.headerDelayMs < 0) return emuReply.stall(false);  // silence from the start
  const auto send = [reply](EmuReply& out) { out.chunked(reply.status, reply.pieces, reply.contentType, reply.ending); };
  if (reply.headerDelayMs == 0) return send(emuReply);
  QTimer::singleShot(reply.headerDelayMs, this, [send, emuReply]() mutable { send(emuReply); });
}
