#include "support/sync_test_transport.h"

#include "engine/engine.h"
#include "user/user_manager.h"
#include "utils/time_zone_database.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
const QString cycleListProblem =
    QStringLiteral("云同步响应缺少或包含无效的 cycle_list / cycle_last_server_time，原游标已保留");
const QString changedText = QStringLiteral("同步账号或设置已变更");

void later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }
}  // namespace

HttpCycleSyncTransport::HttpCycleSyncTransport(Engine& engine, QString baseUrl)
    : _engine(engine), _baseUrl(std::move(baseUrl)), _network(new QNetworkAccessManager) {}

HttpCycleSyncTransport::~HttpCycleSyncTransport() { _network->deleteLater(); }

void HttpCycleSyncTransport::send(const QByteArray& method, const QString& pathAndQuery, const QString& token,
                                  const QByteArray& body, std::function<void(int, Json)> done) {
  QNetworkRequest request(QUrl(_baseUrl + pathAndQuery));
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = method == "GET" ? _network->get(request) : _network->post(request, body);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
    reply->deleteLater();
    // A failure below HTTP (refused, cut, timed out) counts as no answer.
    const bool noAnswer = reply->error() > QNetworkReply::NoError && reply->error() < QNetworkReply::ProxyConnectionRefusedError;
    const int status = noAnswer ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    done(status, json::parse(reply->readAll()).value_or(Json()));
  });
}

void HttpCycleSyncTransport::batchPull(qint64 cycleCursor, IsCurrent requestIsCurrent,
                                       std::function<void(CyclePullResult)> done) {
  const auto& token = _engine.get<UserManager>().token;
  auto fail = [done](const QString& text) {
    later([done, text] { done(CyclePullResult{false, text, Json::object(), {}}); });
  };
  if (!token || token->isEmpty()) return fail(QStringLiteral("请先登录并开启账号云同步"));
  if (!requestIsCurrent()) return fail(changedText);
  send("GET", QStringLiteral("/1.0/sync/batch_pull?cycle_last_server_time=") + QString::number(cycleCursor), *token,
       {}, [requestIsCurrent, done](int status, Json reply) {
         CyclePullResult result;
         if (!requestIsCurrent()) result.error = changedText;
         else if (status == 0) result.error = QStringLiteral("网络连接失败");
         else if (status != 200) result.error = QStringLiteral("云同步请求失败（HTTP %1）").arg(status);
         else if (!reply.is_object() || reply.value("errcode", -1) != 0)
           result.error = reply.is_object() ? json::toQ(reply.value("errmsg", std::string())) : QString();
         else {
           result.success = true;
           result.data = reply.contains("data") && reply.at("data").is_object() ? reply.at("data") : Json::object();
           const bool hasList = result.data.contains("cycle_list") && !result.data.at("cycle_list").is_null();
           const bool listOk = !hasList || result.data.at("cycle_list").is_array();
           const bool hasCursor = result.data.contains("cycle_last_server_time");
           const bool cursorOk = hasCursor ? result.data.at("cycle_last_server_time").is_number_integer() &&
                                                 result.data.at("cycle_last_server_time").get<qint64>() >= 0
                                           : !hasList;
           if (!listOk || !cursorOk) {
             result.problems.insert(13, cycleListProblem);
             result.data.erase("cycle_list");
             result.data.erase("cycle_last_server_time");
           }
         }
         done(result);
       });
}

void HttpCycleSyncTransport::pushBatch(int dataType, const QList<Json>& items, qint64 lastServerTime,
                                       IsCurrent requestIsCurrent, std::function<void(CyclePushResult)> done) {
  const auto& token = _engine.get<UserManager>().token;
  if (!token || token->isEmpty() || !requestIsCurrent()) {
    return later([done] { done(CyclePushResult{false, 401, changedText, {}, std::nullopt}); });
  }
  Json body = Json::object();
  body["data"] = Json::array();
  for (const Json& item : items) body["data"].push_back(item);
  const QString path = QStringLiteral("/1.0/sync/push?data_type=%1&last_server_time=%2&is_delete=0")
                           .arg(dataType)
                           .arg(lastServerTime);
  send("POST", path, *token, json::dumpBytes(body), [requestIsCurrent, done](int status, Json reply) {
    CyclePushResult result;
    if (!requestIsCurrent()) {
      result.errorCode = 401;
      result.error = changedText;
    } else if (status != 200) {
      result.errorCode = status;
      result.error = status == 0 ? QStringLiteral("网络连接失败") : QStringLiteral("云同步请求失败（HTTP %1）").arg(status);
    } else if (!reply.is_object()) {
      result.errorCode = -1;
    } else {
      result.errorCode = reply.value("errcode", -1);
      result.error = json::toQ(reply.value("errmsg", std::string()));
      result.success = result.errorCode == 0;
      const Json data = reply.contains("data") && reply.at("data").is_object() ? reply.at("data") : Json::object();
      if (data.contains("synced_id_list") && data.at("synced_id_list").is_array())
        for (const Json& id : data.at("synced_id_list"))
          if (id.is_number_integer()) result.syncedIds << id.get<qint64>();
      if (data.contains("last_server_time") && data.at("last_server_time").is_number_integer())
        result.lastServerTime = data.at("last_server_time").get<qint64>();
    }
    done(result);
  });
}

void HttpCycleSyncTransport::reportCycleReminders(const Json& request, const QString& token, bool localRouteEnabled,
                                                  IsCurrent current, std::function<void(bool, bool)> done) {
  if (deviceId.isEmpty() || !current()) return later([done] { done(false, false); });
  Json body = Json::object();
  body["reminders"] = request.contains("reminders") ? request.at("reminders") : Json::array();
  body["local_route_enabled"] = localRouteEnabled;
  body["timezone"] = TimeZoneDatabase::deviceZoneId();
  body["device_id"] = deviceId;
  for (const auto& [key, value] : request.items()) body[key] = value;
  body["scope"] = "cycle";
  body["local_route_enabled"] = localRouteEnabled;
  const qsizetype sent = body["reminders"].is_array() ? qsizetype(body["reminders"].size()) : 0;
  send("POST", QStringLiteral("/1.0/reminders/report"), token, json::dumpBytes(body), [sent, done](int status, Json reply) {
    const int code = reply.is_object() ? reply.value("errcode", -1) : -1;
    const Json data = reply.is_object() && reply.contains("data") && reply.at("data").is_object() ? reply.at("data")
                                                                                                  : Json::object();
    const bool accepted = status == 200 && code == 0 && data.value("reminder_scope", std::string()) == "cycle" &&
                          data.value("inserted", qint64(-1)) == sent;
    done(accepted, code == 409);
  });
}

// --- staging ---

void MemoryCycleSyncStaging::getMetaInt(const QString& key, std::function<void(std::optional<qint64>, QString)> done) {
  const std::optional<qint64> value = meta.contains(key) ? std::optional(meta.value(key)) : std::nullopt;
  later([done, value] { done(value, QString()); });
}

void MemoryCycleSyncStaging::setMetaInt(const QString& key, qint64 value, Done done) {
  meta.insert(key, value);
  later([done] { done(QString()); });
}

void MemoryCycleSyncStaging::stagePullRows(const QString& userId, int dataType, const QList<Json>& rows,
                                           std::function<void(QList<Json>, QString)> done) {
  if (failStagingCalls > 0) {
    --failStagingCalls;
    return later([done] { done({}, QStringLiteral("disk I/O error")); });
  }
  auto identity = [](const Json& row) {
    return row.is_object() && row.contains("id") ? json::toQ(row.at("id").dump()) : QString();
  };
  auto time = [](const Json& row) {
    return row.is_object() && row.contains("update_time") && row.at("update_time").is_number_integer()
               ? row.at("update_time").get<qint64>()
               : 0;
  };
  QList<Json> out;
  for (const Json& row : rows) {
    const auto key = std::make_tuple(userId, dataType, identity(row));
    if (staged.contains(key) && time(staged.value(key)) > time(row)) out << row;  // older than what waits
    else staged.insert(key, row);
  }
  for (auto it = staged.cbegin(); it != staged.cend(); ++it)
    if (std::get<0>(it.key()) == userId && std::get<1>(it.key()) == dataType) out << it.value();
  later([done, out] { done(out, QString()); });
}

void MemoryCycleSyncStaging::acknowledgePullRow(const QString& userId, int dataType, const Json& row, Done done) {
  const QString id = row.is_object() && row.contains("id") ? json::toQ(row.at("id").dump()) : QString();
  const auto key = std::make_tuple(userId, dataType, id);
  if (staged.value(key) == row) staged.remove(key);
  later([done] { done(QString()); });
}
