#include "support/maker_services/update.h"

UpdateServiceEmulator::UpdateServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  services().route("GET", QStringLiteral("/1.0/update/check"), [this](const EmuRequest& r, EmuReply& out) {
    checks.append(r);
    const QByteArray body = status != 200 ? QByteArray(R"({"errcode":500,"errmsg":"unavailable"})")
                                          : json::dumpBytes(Json{{"errcode", errcode}, {"errmsg", "ok"}, {"data", data}});
    sendLater(out, delayMs, status, body, "application/json");
  });
  services().addFamily(QStringLiteral("update"), [this] {
    return Json{{"data", data}, {"errcode", errcode}, {"status", status}, {"checks", checks.size()}};
  });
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
