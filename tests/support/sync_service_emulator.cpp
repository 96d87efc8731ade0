#include "support/sync_service_emulator.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

LocalHttpServer::Response syncReply(const Json& data, int errcode = 0, const QString& errmsg = {}) {
  Json body = Json::object();
  body["errcode"] = errcode;
  body["errmsg"] = errmsg;
  body["data"] = data;
  return {200, json::dumpBytes(body)};
}

SyncServiceEmulator::Fault takeFault(QList<SyncServiceEmulator::Fault>& faults) {
  return faults.isEmpty() ? SyncServiceEmulator::Fault::none : faults.takeFirst();
}

}  // namespace

SyncServiceEmulator::SyncServiceEmulator()
    : _server([this](const LocalHttpServer::Request& request) { return answer(request); }) {}

QList<LocalHttpServer::Request> SyncServiceEmulator::requestsTo(const QByteArray& pathStart) const {
  QList<LocalHttpServer::Request> out;
  for (const auto& r : _server.requests)
    if (r.path.startsWith(pathStart)) out << r;
  return out;
}

LocalHttpServer::Response SyncServiceEmulator::answer(const LocalHttpServer::Request& request) {
  if (onRequest) onRequest(request);
  const QUrl url(QString::fromUtf8(request.path));
  QMap<QString, QString> query;
  for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(k, v);
  const QByteArray auth = request.header("Authorization");
  const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
  if (!users.contains(token)) return {401, R"({"errcode":401,"errmsg":"unauthorized"})"};
  const qint64 user = users.value(token);
  if (url.path() == QLatin1String("/1.0/sync/batch_pull") && request.method == "GET") return pull(user, query);
  if (url.path() == QLatin1String("/1.0/sync/push") && request.method == "POST") return push(user, query, request.body);
  if (url.path() == QLatin1String("/1.0/reminders/report") && request.method == "POST") return report(user, request.body);
  return {404, R"({"errcode":404,"errmsg":"not found"})"};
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

LocalHttpServer::Response SyncServiceEmulator::pull(qint64 user, const QMap<QString, QString>& query) {
  const Fault fault = takeFault(pullFaults);
  if (fault == Fault::status500) return {500, "{}"};
  if (fault == Fault::cutConnection) return {.cut = true};
  if (fault == Fault::errorCode) return syncReply(Json::object(), faultCode, QStringLiteral("服务繁忙"));
  bool ok = false;
  const qint64 cursor = query.value(QStringLiteral("cycle_last_server_time")).toLongLong(&ok);
  if (!ok) return syncReply(Json::object(), -1, QStringLiteral("参数错误"));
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
  if (fault == Fault::listMissing) return syncReply(data);
  data["cycle_list"] = fault == Fault::listNotList ? Json::object() : list;
  data["cycle_last_server_time"] = fault == Fault::cursorText       ? Json("later")
                                   : fault == Fault::cursorNegative ? Json(-1)
                                                                    : Json(serverTime);
  return syncReply(data);
}

LocalHttpServer::Response SyncServiceEmulator::push(qint64 user, const QMap<QString, QString>& query,
                                                    const QByteArray& body) {
  const Fault fault = takeFault(pushFaults);
  if (fault == Fault::status500) return {500, "{}"};
  if (fault == Fault::cutConnection) return {.cut = true};
  if (fault == Fault::errorCode) return syncReply(Json::object(), faultCode, QStringLiteral("服务繁忙"));
  if (query.value(QStringLiteral("data_type")) != QLatin1String("13"))
    return syncReply(Json::object(), -19, QStringLiteral("数据类型错误"));
  const auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object() || !parsed->contains("data") || !parsed->at("data").is_array() ||
      parsed->at("data").empty())
    return syncReply(Json::object(), -20, QStringLiteral("数据格式错误"));
  const qint64 cursor = query.value(QStringLiteral("last_server_time")).toLongLong();
  qint64 newest = 0;
  for (const Row& r : rows.value(user)) newest = std::max(newest, r.updateTime);
  if (needPullGuard && cursor < newest) return syncReply(Json::object(), -21, QStringLiteral("请先拉取最新数据"));
  Json ids = Json::array();
  for (const Json& item : parsed->at("data")) ids.push_back(upsert(user, item));
  Json data = Json::object();
  data["synced_id_list"] = fault == Fault::idZero ? Json::array({0}) : fault == Fault::shortIds ? Json::array() : ids;
  data["last_server_time"] = serverTime;
  return syncReply(data);
}

LocalHttpServer::Response SyncServiceEmulator::report(qint64 user, const QByteArray& body) {
  const Fault fault = takeFault(reportFaults);
  if (fault == Fault::status500) return {500, "{}"};
  if (fault == Fault::cutConnection) return {.cut = true};
  if (fault == Fault::errorCode) return syncReply(Json::object(), faultCode, QStringLiteral("冲突"));
  const auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object() || parsed->value("scope", std::string()) != "cycle" ||
      !parsed->contains("reminders") || !parsed->at("reminders").is_array())
    return syncReply(Json::object(), -1, QStringLiteral("参数错误"));
  const bool withdraw = parsed->value("withdraw_only", false);
  reminders[user] = withdraw ? Json::array() : parsed->at("reminders");
  Json data = Json::object();
  data["reminder_scope"] = "cycle";
  data["inserted"] = reminders[user].size();
  return syncReply(data);
}
