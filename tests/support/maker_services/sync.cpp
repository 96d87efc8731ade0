#include "support/maker_services/sync.h"

namespace {

void syncReply(EmuReply& reply, const Json& data, int errcode = 0, const QString& errmsg = {}) {
  Json body = Json::object();
  body["errcode"] = errcode;
  body["errmsg"] = errmsg;
  body["data"] = data;
  reply.sendJson(200, body);
}

SyncServiceEmulator::Fault takeFault(QList<SyncServiceEmulator::Fault>& faults) {
  return faults.isEmpty() ? SyncServiceEmulator::Fault::none : faults.takeFirst();
}

const QStringList kPaths{QStringLiteral("/1.0/sync"), QStringLiteral("/1.0/reminders/report")};

}  // namespace

SyncServiceEmulator::SyncServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  for (const QString& path : kPaths)
    services().route({}, path, [this](const EmuRequest& request, EmuReply& reply) { answer(request, reply); });
  services().addFamily(QStringLiteral("sync"), [this] {
    Json out{{"server_time", serverTime}, {"rows", Json::object()}, {"reminders", Json::object()}};
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
      Json list = Json::array();
      for (const Row& r : *it)
        list.push_back(Json{{"id", r.id}, {"user_data", json::toStd(r.userData)}, {"data", json::toStd(r.data)},
                            {"is_delete", r.isDelete}, {"update_time", r.updateTime}});
      out["rows"][std::to_string(it.key())] = list;
    }
    for (auto it = reminders.cbegin(); it != reminders.cend(); ++it) out["reminders"][std::to_string(it.key())] = *it;
    return out;
  }, [this] {
    rows.clear();
    reminders.clear();
    serverTime = 1000;
  });
}

QList<EmuRequest> SyncServiceEmulator::requests() const { return requestsUnder(kPaths); }

void SyncServiceEmulator::answer(const EmuRequest& request, EmuReply& reply) {
  if (onRequest) onRequest(request);
  const QByteArray auth = request.header("Authorization");
  const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
  if (!users.contains(token)) return reply.send(401, R"({"errcode":401,"errmsg":"unauthorized"})");
  const qint64 user = users.value(token);
  if (request.path == QLatin1String("/1.0/sync/batch_pull") && request.method == "GET") return pull(user, request, reply);
  if (request.path == QLatin1String("/1.0/sync/push") && request.method == "POST") return push(user, request, reply);
  if (request.path == QLatin1String("/1.0/reminders/report") && request.method == "POST") return report(user, request, reply);
  reply.send(404, R"({"errcode":404,"errmsg":"not found"})");
}

bool SyncServiceEmulator::answerFault(Fault fault, const QString& busyText, EmuReply& reply) const {
  switch (fault) {
    case Fault::status500: reply.send(500, "{}"); return true;
    case Fault::cutConnection: reply.cut(6, "{\"errc" + QByteArray(4090, ' ')); return true;
    case Fault::errorCode: syncReply(reply, Json::object(), faultCode, busyText); return true;
    default: return false;
  }
}

qint64 SyncServiceEmulator::upsert(qint64 user, const Json& item) {
  const QString key = item.contains("user_data") && item.at("user_data").is_string()
                          ? json::toQ(item.at("user_data").get<std::string>())
                          : QString();
  QList<Row>& list = rows[user];
  Row* row = nullptr;
  for (Row& r : list)
    if (r.userData == key) row = &r;
  if (!row) {
    qint64 next = 1;
    for (const auto& userRows : rows)
      for (const Row& r : userRows) next = std::max(next, r.id + 1);
    list.append(Row{next, key, {}, 0, 0});
    row = &list.last();
  }
  row->data = item.contains("data") && item.at("data").is_string() ? json::toQ(item.at("data").get<std::string>())
                                                                    : QString();
  row->isDelete = item.value("is_delete", 0);
  row->updateTime = ++serverTime;
  return row->id;
}

Json SyncServiceEmulator::payloadOf(qint64 user, const QString& key) const {
  for (const Row& r : rows.value(user))
    if (r.userData == key) return json::parse(r.data).value_or(Json());
  return Json();
}

void SyncServiceEmulator::pull(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const Fault fault = takeFault(pullFaults);
  if (answerFault(fault, QStringLiteral("服务繁忙"), reply)) return;
  bool ok = false;
  const qint64 cursor = request.queryValue(QStringLiteral("cycle_last_server_time")).toLongLong(&ok);
  if (!ok) return syncReply(reply, Json::object(), -1, QStringLiteral("参数错误"));
  Json list = Json::array();
  for (const Row& r : rows.value(user)) {
    if (r.updateTime <= cursor) continue;
    Json row = Json::object();
    row["id"] = r.id;
    row["update_time"] = r.updateTime;
    row["data_type"] = 13;
    row["user_data"] = fault == Fault::wrongUserData ? QString(r.userData + QStringLiteral("x")) : r.userData;
    row["is_delete"] = fault == Fault::isDelete2 ? 2 : r.isDelete;
    QString data = r.data;
    if (fault == Fault::schemaVersion2)
      data.replace(QStringLiteral("\"schema_version\":1"), QStringLiteral("\"schema_version\":2"));
    row["data"] = data;
    list.push_back(row);
  }
  Json data = Json::object();
  if (fault == Fault::listMissing) return syncReply(reply, data);
  data["cycle_list"] = fault == Fault::listNotList ? Json::object() : list;
  data["cycle_last_server_time"] = fault == Fault::cursorText       ? Json("later")
                                   : fault == Fault::cursorNegative ? Json(-1)
                                                                    : Json(serverTime);
  syncReply(reply, data);
}

void SyncServiceEmulator::push(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const Fault fault = takeFault(pushFaults);
  if (answerFault(fault, QStringLiteral("服务繁忙"), reply)) return;
  if (request.queryValue(QStringLiteral("data_type")) != QLatin1String("13"))
    return syncReply(reply, Json::object(), -19, QStringLiteral("数据类型错误"));
  const auto parsed = request.json();
  if (!parsed || !parsed->is_object() || !parsed->contains("data") || !parsed->at("data").is_array() ||
      parsed->at("data").empty())
    return syncReply(reply, Json::object(), -20, QStringLiteral("数据格式错误"));
  const qint64 cursor = request.queryValue(QStringLiteral("last_server_time")).toLongLong();
  qint64 newest = 0;
  for (const Row& r : rows.value(user)) newest = std::max(newest, r.updateTime);
  if (needPullGuard && cursor < newest) return syncReply(reply, Json::object(), -21, QStringLiteral("请先拉取最新数据"));
  Json ids = Json::array();
  for (const Json& item : parsed->at("data")) ids.push_back(upsert(user, item));
  Json data = Json::object();
  data["synced_id_list"] = fault == Fault::idZero ? Json::array({0}) : fault == Fault::shortIds ? Json::array() : ids;
  data["last_server_time"] = serverTime;
  syncReply(reply, data);
}
