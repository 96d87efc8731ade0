#include "support/maker_services/sync.h"

#include "engine/clock.h"
#include "utils/json_text_writer.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// The service's answer: its code and message, then `body`'s members in their
// order. A member named in `readyTexts` is written as that JSON text instead (a
// pull's lists, tens of thousands of rows written as text row by row).
void syncEmuReply(EmuReply& reply, const Json& body, int errcode = 0, const QString& errmsg = {},
                  const QHash<QString, std::string>& readyTexts = {}, const emu::Headers& extra = {}) {
  JsonTextWriter out;
  out.beginObject().member("errcode", errcode).key("errmsg").value(Json(errmsg));
  for (auto it = body.begin(); it != body.end(); ++it) {
    out.key(it.key());
    const auto text = readyTexts.constFind(QString::fromStdString(it.key()));
    if (text != readyTexts.cend()) out.rawValue(*text);
    else out.value(it.value());
  }
  out.endObject();
  const std::string& text = out.text();
  reply.send(200, QByteArray(text.data(), qsizetype(text.size())), "application/json", extra);
}

SyncServiceEmulator::Fault syncEmuTakeFault(QList<SyncServiceEmulator::Fault>& faults) {
  return faults.isEmpty() ? SyncServiceEmulator::Fault::none : faults.takeFirst();
}

QString syncEmuText(const Json& item, const char* key) {
  if (!item.is_object() || !item.contains(key)) return {};
  const Json& v = item.at(key);
  if (v.is_string()) return json::toQ(v.get<std::string>());
  if (v.is_null()) return {};
  return json::toQ(v.dump());
}

struct SyncEmuType {
  int number;
  const char* snake;
};
constexpr SyncEmuType kSyncEmuTypes[] = {
    {1, "event"}, {2, "todo"},     {4, "category"}, {5, "record"},           {6, "arrange"}, {7, "note"},
    {9, "todo_list"}, {10, "todo_tag"}, {11, "record_category"}, {12, "course"}, {13, "cycle"}, {14, "note_group"},
};

const QStringList kSyncEmuPaths{QStringLiteral("/1.0/sync"),
                                QStringLiteral("/1.0/reminders/report"),
                                QStringLiteral("/1.0/reminders/replace_all"),
                                QStringLiteral("/1.0/reminders/cancel_batch"),
                                QStringLiteral("/1.0/reminders/cancel_all"),
                                QStringLiteral("/1.0/user/sse")};

}  // namespace

SyncServiceEmulator::SyncServiceEmulator(MakerServices* shared)
    : ServiceFamily(shared), clock(std::make_shared<SystemClock>()) {
  for (const QString& path : kSyncEmuPaths)
    services().route({}, path, [this](const EmuRequest& request, EmuReply& reply) { answer(request, reply); });
  QObject::connect(&_comments, &QTimer::timeout, &services(), [this] {
    if (sseSilent) return;
    for (const Stream& s : std::as_const(_streams)) writeFrame(s.reply, ": keep-alive\n\n");
  });
  services().addControl(QStringLiteral("/sync/sse"), [this](const EmuRequest& request, EmuReply& reply) {
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST {\"silent\"?: bool, \"close\"?: bool}"}});
    if (body->contains("silent") && body->at("silent").is_boolean()) sseSilent = body->at("silent").get<bool>();
    if (body->value("close", false)) closeStreams();
    reply.sendJson(200, Json{{"silent", sseSilent}, {"open", openStreams()}});
  });
  services().addControl(QStringLiteral("/sync/options"), [this](const EmuRequest& request, EmuReply& reply) {
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST {\"client_id_dedupe\"?: bool}"}});
    if (body->contains("client_id_dedupe") && body->at("client_id_dedupe").is_boolean())
      clientIdDedupe = body->at("client_id_dedupe").get<bool>();
    reply.sendJson(200, Json{{"client_id_dedupe", clientIdDedupe}});
  });
  services().addControl(QStringLiteral("/sync/rows"), [this](const EmuRequest& request, EmuReply& reply) {
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object() || !body->value("rows", Json()).is_array())
      return reply.sendJson(400, Json{{"error", "POST {user, data_type, rows: [...]}"}});
    const qint64 user = json::optInt(*body, "user").value_or(7);
    const int dataType = int(json::optInt(*body, "data_type").value_or(1));
    Json ids = Json::array();
    for (const Json& item : body->at("rows")) {
      const Json data = item.value("data", Json(""));
      Row& row = seedRow(user, dataType, data.is_string() ? json::toQ(data.get<std::string>()) : QString(),
                         int(json::optInt(item, "is_delete").value_or(0)), json::optInt(item, "id").value_or(0));
      if (!data.is_string()) row.pulledData = data;
      row.userData = json::getString(item, "user_data");
      ids.push_back(row.id);
    }
    reply.sendJson(200, Json{{"ids", ids}});
  });
  services().addFamily(QStringLiteral("sync"), [this] {
    Json out{{"server_time", serverTime}, {"rows", Json::object()}, {"reminders", Json::object()}};
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
      Json list = Json::array();
      for (const Row& r : *it)
        list.push_back(Json{{"id", r.id},
                            {"data_type", r.dataType},
                            {"client_id", json::toStd(r.clientId)},
                            {"user_data", json::toStd(r.userData)},
                            {"data", json::toStd(r.data)},
                            {"is_delete", r.isDelete},
                            {"reminders", r.reminders},
                            {"changed_fields", r.changedFields},
                            {"update_time", r.updateTime}});
      out["rows"][std::to_string(it.key())] = list;
    }
    for (auto it = reminders.cbegin(); it != reminders.cend(); ++it) out["reminders"][std::to_string(it.key())] = *it;
    out["server_reminders"] = Json::object();
    for (auto it = serverReminders.cbegin(); it != serverReminders.cend(); ++it)
      out["server_reminders"][std::to_string(it.key())] = *it;
    return out;
  }, [this] {
    rows.clear();
    reminders.clear();
    serverReminders.clear();
    _held.clear();
    closeStreams();
    serverTime = 1000;
  });
}

SyncServiceEmulator::Row& SyncServiceEmulator::seedRow(qint64 user, int dataType, const QString& data, int isDelete,
                                                      qint64 id) {
  QList<Row>& list = rows[user];
  qint64 next = 0;
  for (const Row& r : std::as_const(list)) next = std::max(next, r.id);
  Row row;
  row.id = id > 0 ? id : next + 1;
  row.dataType = dataType;
  row.data = data;
  row.isDelete = isDelete;
  row.updateTime = ++serverTime;
  list.append(row);
  return list.last();
}

SyncServiceEmulator::Row& SyncServiceEmulator::seedDelete(qint64 user, int dataType, qint64 id,
                                                         const std::optional<QString>& data) {
  QList<Row>& list = rows[user];
  for (Row& r : list)
    if (r.id == id && r.dataType == dataType) {
      r.isDelete = 1;
      if (data) r.data = *data;
      r.updateTime = ++serverTime;
      return r;
    }
  return seedRow(user, dataType, data.value_or(QString()), 1, id);
}

QList<EmuRequest> SyncServiceEmulator::requests() const { return requestsUnder(kSyncEmuPaths); }

void SyncServiceEmulator::answer(const EmuRequest& request, EmuReply& reply) {
  if (onRequest) onRequest(request);
  const QByteArray auth = request.header("Authorization");
  const QString token = auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
  const std::optional<qint64> known =
      users.contains(token) ? std::optional<qint64>(users.value(token)) : services().userOfToken(token.toUtf8());
  if (!known) return reply.send(401, R"({"errcode":401,"errmsg":"unauthorized"})");
  const qint64 user = *known;
  if (request.path == QLatin1String("/1.0/sync/batch_pull") && request.method == "GET") return pull(user, request, reply);
  if (request.path == QLatin1String("/1.0/sync/push") && request.method == "POST") return push(user, request, reply);
  if (request.path == QLatin1String("/1.0/reminders/report") && request.method == "POST") return report(user, request, reply);
  if (request.path == QLatin1String("/1.0/user/sse/connect") && request.method == "GET") return sse(user, request, reply);
  if (request.path.startsWith(QLatin1String("/1.0/reminders/")) && request.method == "POST")
    return reminderSet(user, request, reply);
  reply.send(404, R"({"errcode":404,"errmsg":"not found"})");
}

bool SyncServiceEmulator::answerFault(Fault fault, const QString& busyText, EmuReply& reply) const {
  switch (fault) {
    case Fault::status500: reply.send(500, "{}"); return true;
    case Fault::cutConnection: reply.cut(6, "{\"errc" + QByteArray(4090, ' ')); return true;
    case Fault::errorCode: syncEmuReply(reply, Json::object(), faultCode, busyText, {}, dateHeader()); return true;
    case Fault::noErrcode: reply.sendJson(200, Json{{"errmsg", "no code"}}); return true;
    case Fault::nonObjectBody: reply.send(200, "[1,2]"); return true;
    default: return false;
  }
}

qint64 SyncServiceEmulator::upsert(qint64 user, const Json& item, int dataType) {
  const QString clientId = syncEmuText(item, "client_id").isEmpty() ? syncEmuText(item, "user_data")
                                                                     : syncEmuText(item, "client_id");
  const qint64 id = item.is_object() && item.contains("id") && item.at("id").is_number_integer()
                        ? item.at("id").get<qint64>()
                        : 0;
  QList<Row>& list = rows[user];
  Row* row = nullptr;
  // The last row that matches: the list is searched from its end.
  for (auto it = list.rbegin(); it != list.rend() && !row; ++it)
    if (it->dataType == dataType &&
        ((id > 0 && it->id == id) || (clientIdDedupe && !clientId.isEmpty() && it->clientId == clientId)))
      row = &*it;
  if (!row) {
    qint64 next = 1;
    for (const auto& userRows : rows)
      for (const Row& r : userRows) next = std::max(next, r.id + 1);
    list.append(Row{next, dataType, clientId, {}, {}, 0, Json(), Json(), 0});
    row = &list.last();
  }
  row->clientId = clientId;
  row->userData = syncEmuText(item, "user_data");
  row->data = item.is_object() && item.contains("data") && item.at("data").is_string()
                  ? json::toQ(item.at("data").get<std::string>())
                  : QString();
  row->isDelete = item.is_object() ? item.value("is_delete", 0) : 0;
  row->reminders = item.is_object() && item.contains("reminders") ? item.at("reminders") : Json();
  row->changedFields = item.is_object() && item.contains("changed_fields") ? item.at("changed_fields") : Json();
  row->updateTime = ++serverTime;
  return row->id;
}

Json SyncServiceEmulator::payloadOf(qint64 user, const QString& key) const {
  for (const Row& r : rowsOf(user))
    if (r.userData == key) return json::parse(r.data).value_or(Json());
  return Json();
}

const QList<SyncServiceEmulator::Row>& SyncServiceEmulator::rowsOf(qint64 user) const {
  static const QList<Row> none;
  const auto it = rows.constFind(user);
  return it == rows.cend() ? none : *it;
}

const SyncServiceEmulator::Row* SyncServiceEmulator::rowOf(qint64 user, int dataType, const QString& clientId) const {
  const auto it = rows.constFind(user);
  if (it == rows.cend()) return nullptr;
  for (const Row& r : *it)
    if (r.dataType == dataType && r.clientId == clientId) return &r;
  return nullptr;
}

void SyncServiceEmulator::pull(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const Fault fault = syncEmuTakeFault(pullFaults);
  if (answerFault(fault, QStringLiteral("服务繁忙"), reply)) return;
  // The lists are written row by row as text (a first pull brings tens of
  // thousands of rows); `body` keeps each one's place as a null.
  Json body = Json::object();
  QHash<QString, std::string> listTexts;
  // A client that asked for the deletions of lists and tags once, and was told
  // the version they follow, is sent them from then on without asking again.
  const QString client = QString::number(user) + u':' + QString::fromUtf8(request.header("X-Device-Id"));
  const bool asksTombstones = request.queryValue(QStringLiteral("todo_catalog_tombstones")) == QLatin1String("1");
  const bool takesTombstones = asksTombstones || tombstoneClients.contains(client);
  if (asksTombstones && capabilityKeys) tombstoneClients.insert(client);
  for (const SyncEmuType& type : kSyncEmuTypes) {
    const QString param = QString::fromLatin1(type.snake) + QStringLiteral("_last_server_time");
    if (!request.query.hasQueryItem(param)) continue;
    const Fault typeFault = typePullFaults.value(type.number, fault);
    bool ok = false;
    const qint64 cursor = request.queryValue(param).toLongLong(&ok);
    if (!ok) return syncEmuReply(reply, Json::object(), -1, QStringLiteral("参数错误"), {}, dateHeader());
    if (typeFault == Fault::listMissing) continue;
    JsonTextWriter list;
    list.beginArray();
    for (const Row& r : rowsOf(user)) {
      if (r.dataType != type.number || r.updateTime <= cursor) continue;
      // Deleted lists and tags travel only to a client that takes them.
      if (r.isDelete && (type.number == 9 || type.number == 10) && !takesTombstones) continue;
      list.beginObject();
      if (!r.omitId) r.pulledId.is_null() ? list.member("id", r.id) : list.member("id", r.pulledId);
      if (!r.omitUpdateTime) list.member("update_time", r.updateTime);
      list.member("data_type", r.dataType);
      list.member("client_id", r.clientId.toStdString());
      list.member("user_data", (fault == Fault::wrongUserData ? r.userData + QStringLiteral("x") : r.userData).toStdString());
      if (fault == Fault::isDelete2) list.member("is_delete", 2);
      else r.pulledIsDelete.is_null() ? list.member("is_delete", r.isDelete) : list.member("is_delete", r.pulledIsDelete);
      QString data = r.data;
      if (fault == Fault::schemaVersion2)
        data.replace(QStringLiteral("\"schema_version\":1"), QStringLiteral("\"schema_version\":2"));
      r.pulledData.is_null() ? list.member("data", data.toStdString()) : list.member("data", r.pulledData);
      if (!r.reminders.is_null()) list.member("reminders", r.reminders);
      if (!r.changedFields.is_null()) list.member("changed_fields", r.changedFields);
      list.endObject();
    }
    list.endArray();
    const std::string snake = type.snake;
    if (typeFault == Fault::listNotList) {
      body[snake + "_list"] = Json::object();
    } else {
      body[snake + "_list"] = nullptr;
      listTexts.insert(QString::fromStdString(snake + "_list"), list.take());
    }
    body[snake + "_last_server_time"] = typeFault == Fault::cursorText          ? Json("later")
                                        : typeFault == Fault::cursorNegative    ? Json(-1)
                                        : typeFault == Fault::cursorNumericText ? Json(std::to_string(serverTime))
                                                                                : Json(serverTime);
  }
  if (capabilityKeys) {
    body["todo_catalog_tombstones_version"] = 1;
    body["note_group_schema_version"] = 1;
  }
  if (noteGroupProtocol && request.query.hasQueryItem(QStringLiteral("note_group_last_server_time")) &&
      listTexts.contains(QStringLiteral("note_group_list"))) {
    // The default group's row travels on its own, the other rows in the list.
    Json list = Json::array();
    for (Json& row : json::parse(listTexts.take(QStringLiteral("note_group_list"))).value_or(Json::array())) {
      if (row.value("client_id", Json()) == "defaults" || row.value("user_data", Json()) == "defaults")
        body["note_group_defaults"] = row;
      else
        list.push_back(std::move(row));
    }
    body["note_group_list"] = list;
    body["note_group_schema_version"] = 2;
    body["note_group_membership_mode"] = "note";
    body["note_group_color_supported"] = true;
    body["note_group_default_color_supported"] = noteGroupDefaultColor;
    body["note_group_default_name_supported"] = noteGroupDefaultName;
  }
  syncEmuReply(reply, body, 0, {}, listTexts, dateHeader());
}

void SyncServiceEmulator::push(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const Fault fault = syncEmuTakeFault(pushFaults);
  if (fault == Fault::hold) {
    _held.append(Held{user, request, reply});
    return;
  }
  if (answerFault(fault, QStringLiteral("服务繁忙"), reply)) return;
  bool typeOk = false;
  const int dataType = request.queryValue(QStringLiteral("data_type")).toInt(&typeOk);
  if (!typeOk || std::none_of(std::begin(kSyncEmuTypes), std::end(kSyncEmuTypes),
                              [&](const SyncEmuType& t) { return t.number == dataType; }))
    return syncEmuReply(reply, Json::object(), -19, QStringLiteral("数据类型错误"), {}, dateHeader());
  const auto parsed = request.json();
  if (!parsed || !parsed->is_object() || !parsed->contains("data") || !parsed->at("data").is_array() ||
      parsed->at("data").empty())
    return syncEmuReply(reply, Json::object(), -20, QStringLiteral("数据格式错误"), {}, dateHeader());
  const qint64 cursor = request.queryValue(QStringLiteral("last_server_time")).toLongLong();
  if (needPullGuard) {
    qint64 newest = 0;
    for (const Row& r : rowsOf(user))
      if (r.dataType == dataType) newest = std::max(newest, r.updateTime);
    if (cursor < newest)
      return syncEmuReply(reply, Json::object(), -21, QStringLiteral("请先拉取最新数据"), {}, dateHeader());
  }
  Json ids = Json::array();
  Json clientIds = Json::array();
  for (const Json& item : parsed->at("data")) {
    ids.push_back(upsert(user, item, dataType));
    clientIds.push_back(syncEmuText(item, "client_id"));
  }
  if (fault == Fault::cutAfterStore) return reply.cut(6, "{\"errc" + QByteArray(4090, ' '));
  if (fault == Fault::idZero) ids[0] = 0;
  if (fault == Fault::shortIds) ids = Json::array();
  if (fault == Fault::repeatIds)
    for (auto& id : ids) id = ids[0];
  if (fault == Fault::reorderedClientIds) std::reverse(clientIds.begin(), clientIds.end());
  // The user's other devices hear of it on their realtime channel.
  sendSse(user, QByteArray("data: {\"action\":\"sync_notify\",\"data_type\":") + QByteArray::number(dataType) + "}\n\n",
          QString::fromUtf8(request.header("X-Device-Id")));
  Json body = Json::object();
  body["synced_id_list"] = ids;
  body["client_id_list"] = clientIds;
  body["last_server_time"] = serverTime;
  addNoteGroupKeys(user, dataType, fault, body);
  syncEmuReply(reply, body, 0, {}, {}, dateHeader());
}

emu::Headers SyncServiceEmulator::dateHeader() const {
  if (!clock) return {};
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(clock->nowMillis(), Qt::UTC);
  return {{"Date", QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()}};
}

void SyncServiceEmulator::addNoteGroupKeys(qint64 user, int dataType, Fault fault, Json& body) const {
  constexpr int noteType = 7;
  constexpr int groupType = 14;
  if (!noteGroupProtocol || (dataType != noteType && dataType != groupType)) return;
  body["note_group_schema_version"] = 2;
  body["note_group_membership_mode"] = "note";
  body["note_group_color_supported"] = true;
  body["note_group_default_color_supported"] = noteGroupDefaultColor;
  body["note_group_default_name_supported"] = noteGroupDefaultName;
  if (dataType == noteType) {
    if (fault == Fault::noBindings) return;
    Json bindings = Json::array();
    for (const Row& r : rowsOf(user)) {
      if (r.dataType != noteType || r.isDelete) continue;
      const Json note = json::parse(r.data).value_or(Json::object());
      bindings.push_back(Json{{"id", r.id}, {"groupUuid", json::toStd(syncEmuText(note, "groupUuid"))}});
    }
    body["note_group_bindings"] = bindings;
    return;
  }
  Json changes = Json::array();
  for (const Row& r : rowsOf(user)) {
    if (r.dataType != groupType) continue;
    const Json row{{"id", r.id},          {"update_time", r.updateTime}, {"data_type", r.dataType},
                   {"client_id", json::toStd(r.clientId)}, {"user_data", json::toStd(r.userData)},
                   {"is_delete", r.isDelete}, {"data", json::toStd(r.data)}};
    if (r.clientId == QLatin1String("defaults"))
      body["note_group_defaults"] = row;
    else
      changes.push_back(row);
  }
  body["note_group_changes"] = changes;
}

int SyncServiceEmulator::release() {
  const QList<Held> held = std::exchange(_held, {});
  for (Held h : held) {
    pushFaults.prepend(Fault::none);  // answered as if never held
    push(h.user, h.request, h.reply);
  }
  return int(held.size());
}

void SyncServiceEmulator::sse(qint64 user, const EmuRequest& request, EmuReply& reply) {
  if (!sseAnswers.isEmpty()) {
    const SseAnswer scripted = sseAnswers.takeFirst();
    emu::Headers extra;
    if (!scripted.retryAfter.isEmpty()) extra.append({"Retry-After", scripted.retryAfter});
    return reply.send(scripted.status, R"({"errcode":429,"errmsg":"too many connections"})", "application/json", extra);
  }
  reply.sse({}, true);
  _streams.append(Stream{user, request.queryValue(QStringLiteral("device_id")), reply});
  writeFrame(reply, "event: message\ndata: {\"action\":\"connected\"}\n\n");
  if (sseCommentMs > 0 && !_comments.isActive()) _comments.start(sseCommentMs);
}

void SyncServiceEmulator::writeFrame(EmuReply reply, const QByteArray& frame) {
  if (sseSplitAt <= 0 || sseSplitAt >= frame.size()) {
    reply.write(frame);
    return;
  }
  reply.write(frame.left(sseSplitAt));
  QTimer::singleShot(20, &services(), [reply, rest = frame.mid(sseSplitAt)]() mutable { reply.write(rest); });
}

int SyncServiceEmulator::openStreams() {
  _streams.removeIf([](const Stream& s) { return !s.reply.isOpen(); });
  return int(_streams.size());
}

void SyncServiceEmulator::sendSse(qint64 user, const QByteArray& frame, const QString& exceptDevice) {
  if (sseSilent) return;
  for (const Stream& s : std::as_const(_streams))
    if (s.user == user && (exceptDevice.isEmpty() || s.deviceId != exceptDevice)) writeFrame(s.reply, frame);
}

void SyncServiceEmulator::closeStreams() {
  for (Stream& s : _streams) s.reply.closeOpen();
  _streams.clear();
}
