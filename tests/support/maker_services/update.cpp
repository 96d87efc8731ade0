#include "support/maker_services/update.h"

UpdateServiceEmulator::UpdateServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  services().route("GET", QStringLiteral("/1.0/update/check"), [this](const EmuRequest& r, EmuReply& out) {
    checks.append(r);
    const QByteArray body = status != 200 ? QByteArray(R"({"errcode":500,"errmsg":"unavailable"})")
                                          : json::dumpBytes(Json{{"errcode", errcode}, {"errmsg", "ok"}, {"data", data}});
    sendLater(out, delayMs, status, body, "application/json");
  });
  services().addControl(QStringLiteral("/update"), [this](const EmuRequest& request, EmuReply& reply) {
    if (request.method == "DELETE") {
      reset();
      return reply.sendJson(200, Json::object());
    }
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST a JSON object"}});
    Json next = answer(0);
    for (const char* key : {"type", "new_version", "url", "logs", "is_review", "workstate"})
      if (body->contains(key)) next[key] = (*body)[key];
    if (!next["type"].is_number_integer()) return reply.sendJson(400, Json{{"error", "type is a whole number"}});
    data = std::move(next);
    errcode = body->value("errcode", Json(0));
    status = int(json::optInt(*body, "status").value_or(200));
    delayMs = int(json::optInt(*body, "delay_ms").value_or(0));
    reply.sendJson(200, Json{{"data", data}});
  });
  services().addFamily(
      QStringLiteral("update"),
      [this] { return Json{{"data", data}, {"errcode", errcode}, {"status", status}, {"checks", checks.size()}}; },
      [this] { reset(); });
}

void UpdateServiceEmulator::reset() {
  data = answer(0);
  errcode = 0;
  status = 200;
  delayMs = 0;
  checks.clear();
}

Json UpdateServiceEmulator::answer(int type, const QString& version, const QString& url) {
  return Json{{"new_version", version.toStdString()},
              {"type", type},
              {"url", url.toStdString()},
              {"package_url", ""},
              {"logs", "· 新的节假日安排\n· 修复若干问题"},
              {"is_review", 0},
              {"platform", 4}};
}
