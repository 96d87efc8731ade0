#include "support/maker_services/telemetry.h"

#include <QTimer>

namespace {

const QByteArray kTelemetryOk = R"({"errcode":0,"errmsg":"ok"})";

}  // namespace

TelemetryServiceEmulator::TelemetryServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  services().route("POST", QStringLiteral("/1.0/report/event"),
                   [this](const EmuRequest& r, EmuReply& reply) { answerEvents(r, reply); });
  services().route("GET", QStringLiteral("/1.0/report/action"),
                   [this](const EmuRequest& r, EmuReply& reply) { answerAction(r, reply); });
  services().addFamily(
      QStringLiteral("telemetry"),
      [this] {
        return Json{{"batches", batches.size()},
                    {"unique_events", uniqueEvents().size()},
                    {"duplicate_batches", duplicateBatches},
                    {"resend_mismatches", resendMismatches},
                    {"actions", actionNumbers().size()}};
      },
      [this] {
        batches.clear();
        firstBodies.clear();
        _acknowledged.clear();
        duplicateBatches = resendMismatches = 0;
        refusals.clear();
        actions.clear();
      });
}

const QStringList& TelemetryServiceEmulator::envelopeKeys() {
  static const QStringList keys{
      QStringLiteral("app_id"),      QStringLiteral("device_id"),   QStringLiteral("user_id"),
      QStringLiteral("platform"),    QStringLiteral("app_version"), QStringLiteral("channel"),
      QStringLiteral("os_name"),     QStringLiteral("os_version"),  QStringLiteral("device_model"),
      QStringLiteral("device_brand"), QStringLiteral("cpu_arch"),   QStringLiteral("screen_size"),
      QStringLiteral("batch_id"),    QStringLiteral("events")};
  return keys;
}

void TelemetryServiceEmulator::answerFault(Fault fault, EmuReply& reply) {
  switch (fault) {
    case Fault::empty204: return reply.send(204, {});
    case Fault::errcode1: return reply.send(200, R"({"errcode":1,"errmsg":"refused"})");
    case Fault::status500: return reply.send(500, R"({"errcode":500,"errmsg":"internal"})");
    case Fault::stall: return sendLater(reply, 16000, 200, kTelemetryOk);
    case Fault::resetAfterRead: return reply.cut(0, kTelemetryOk);
    case Fault::none: break;
  }
}

void TelemetryServiceEmulator::answerEvents(const EmuRequest& request, EmuReply& reply) {
  if (request.header("X-Report-Token") != token) {
    refusals << QStringLiteral("token");
    return reply.send(401, R"({"errcode":401,"errmsg":"bad report token"})");
  }
  const std::optional<Json> body = request.json();
  QString problem;
  if (!body || !body->is_object()) problem = QStringLiteral("not a JSON object");
  else {
    QStringList keys;
    for (auto it = body->begin(); it != body->end(); ++it) keys << QString::fromStdString(it.key());
    if (keys != envelopeKeys()) problem = QStringLiteral("envelope order: ") + keys.join(QLatin1Char(','));
    else if (!body->at("events").is_array() || body->at("events").size() > 50 || body->at("events").empty())
      problem = QStringLiteral("event count");
    else if (request.body.size() > 98304)
      problem = QStringLiteral("batch bytes");
    else if (json::getString(*body, "device_id").isEmpty())
      problem = QStringLiteral("device id");
  }
  if (!problem.isEmpty()) {
    refusals << problem;
    return reply.send(400, R"({"errcode":400,"errmsg":"bad batch"})");
  }
  const QString id = json::getString(*body, "batch_id");
  if (firstBodies.contains(id)) {
    ++duplicateBatches;
    if (firstBodies.value(id) != request.body) ++resendMismatches;
  } else {
    firstBodies.insert(id, request.body);
  }
  const Fault fault = nextEventFaults.isEmpty() ? eventFault : nextEventFaults.takeFirst();
  batches.append({id, request.body, int(body->at("events").size())});
  if (fault != Fault::none) return answerFault(fault, reply);
  if (!_acknowledged.contains(id)) _acknowledged << id;
  reply.send(200, kTelemetryOk);
}

void TelemetryServiceEmulator::answerAction(const EmuRequest& request, EmuReply& reply) {
  if (request.header("X-Report-Token") != token) return reply.send(401, R"({"errcode":401,"errmsg":"bad report token"})");
  actions.append(request);
  if (actionFault != Fault::none) return answerFault(actionFault, reply);
  reply.send(200, kTelemetryOk);
}

QList<Json> TelemetryServiceEmulator::uniqueEvents() const {
  QList<Json> out;
  for (const QString& id : _acknowledged) {
    const auto body = json::parse(firstBodies.value(id));
    if (!body) continue;
    for (const Json& e : body->at("events")) out << e;
  }
  return out;
}

QList<int> TelemetryServiceEmulator::actionNumbers() const {
  QList<int> out;
  for (const EmuRequest& r : actions) out << r.queryValue(QStringLiteral("action")).toInt();
  return out;
}
