#include "support/maker_services/share.h"

#include "common/export/site_qr_code.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {



// Whether the keys of `body` that the service reads come in its order.
bool shareKeysInOrder(const Json& body) {
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected{"share_type", "title",       "summary",  "source_name",
                                          "expires_at_ms", "permissions", "privacy", "snapshot"};
  return keys == expected;
}

QByteArray shareCodePng(const QByteArray& text) {
  const QrCodeModules code = QrCodeModules::encode(text);
  const int scale = 6, quiet = 4;
  const int side = (code.width + 2 * quiet) * scale;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    for (int r = 0; r < code.width; ++r)
      for (int c = 0; c < code.width; ++c)
        if (code.isDark(r, c)) p.fillRect((c + quiet) * scale, (r + quiet) * scale, scale, scale, Qt::black);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray shareEmuError(int code, const char* message) {
  return json::dumpBytes(Json{{"errcode", code}, {"errmsg", message}});
}

}  // namespace

ShareServiceEmulator::ShareServiceEmulator(MakerServices* shared, TokenCheck tokenValid)
    : ServiceFamily(shared), _tokenValid(std::move(tokenValid)) {
  services().route({}, QStringLiteral("/1.0/share"), [this](const EmuRequest& r, EmuReply& out) { answer(r, out); });
  services().addFamily(
      QStringLiteral("share"),
      [this] {
        Json list = Json::array();
        for (const Share& s : shares) list.push_back(Json{{"share_token", s.token.toStdString()}, {"body", s.body}});
        return Json{{"shares", list}};
      },
      [this] {
        shares.clear();
        createReplies.clear();
        linkReplies.clear();
        codeReplies.clear();
      });
}

QString ShareServiceEmulator::codeText(const QString& token) const {
  return QStringLiteral("https://mp.example.com/share/landing?token=") + token;
}

QString ShareServiceEmulator::linkOf(const QString& token) const {
  return QStringLiteral("https://wxaurl.example.com/t/") + token;
}

const ShareServiceEmulator::Share* ShareServiceEmulator::find(const QString& token) const {
  for (const Share& s : shares)
    if (s.token == token) return &s;
  return nullptr;
}

void ShareServiceEmulator::answer(const EmuRequest& request, EmuReply& reply) {
  if (request.path == QLatin1String("/1.0/share")) {
    if (request.method != "POST") return reply.send(405, shareEmuError(405, "method not allowed"));
    if (!createReplies.isEmpty()) return ScriptedServer::answer(createReplies.takeFirst(), reply, &services());
    return create(request, reply);
  }
  // "/1.0/share/<token>/url-link" or "/1.0/share/<token>/wxacode"; the path is decoded.
  const QString rest = request.path.mid(QStringLiteral("/1.0/share/").size());
  const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
  const QString token = slash > 0 ? rest.left(slash) : QString();
  const QString what = slash > 0 ? rest.mid(slash + 1) : QString();
  if (what == u"url-link" && request.method == "POST") {
    if (!linkReplies.isEmpty()) return ScriptedServer::answer(linkReplies.takeFirst(), reply, &services());
    if (!find(token)) return reply.send(404, shareEmuError(404, "分享不存在"));
    return reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", "ok"}, {"url_link", linkOf(token).toStdString()}});
  }
  if (what == u"wxacode" && request.method == "GET") {
    if (!codeReplies.isEmpty()) return ScriptedServer::answer(codeReplies.takeFirst(), reply, &services());
    if (!find(token)) return reply.send(200, shareEmuError(404, "分享不存在"));
    return reply.send(200, shareCodePng(codeText(token).toUtf8()), "image/png");
  }
  reply.send(404, shareEmuError(404, "not found"));
}

void ShareServiceEmulator::create(const EmuRequest& request, EmuReply& reply) {
  const QByteArray auth = request.header("Authorization");
  const QByteArray presented = auth.startsWith("Bearer ") ? auth.mid(7) : QByteArray();
  if (presented.isEmpty() || (_tokenValid && !_tokenValid(presented)))
    return reply.send(401, shareEmuError(401, "登录已过期"));
  const std::optional<Json> body = request.json();
  if (!body || !body->is_object()) return reply.send(400, shareEmuError(400, "bad body"));
  if (!shareKeysInOrder(*body)) return reply.send(400, shareEmuError(400, "body keys out of order"));
  const Json& events = (*body)["snapshot"]["events"];
  if (!events.is_array() || events.empty()) return reply.send(200, shareEmuError(1001, "暂无可分享的日程"));
  const QString token = nextToken.isEmpty() ? QStringLiteral("shr%1Zq").arg(++_serial) : nextToken;
  nextToken.clear();
  shares.append({token, *body});
  reply.sendJson(200, Json{{"errcode", 0},
                           {"errmsg", "ok"},
                           {"share", Json{{"share_token", token.toStdString()}, {"title", (*body)["title"]}}}});
}
