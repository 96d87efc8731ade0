#include "support/maker_services/feeds.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString kFeedsPrefix = QStringLiteral("/feeds");

// "<name>" of "/feeds/<name>.ics", empty for any other path.
QString feedNameOf(const QString& path) {
  if (!path.startsWith(kFeedsPrefix + QLatin1Char('/')) || !path.endsWith(QLatin1String(".ics"))) return {};
  const QString name = path.mid(kFeedsPrefix.size() + 1, path.size() - kFeedsPrefix.size() - 1 - 4);
  // A name, not a path: nothing outside the feeds folder is served.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) return {};
  return name;
}

}  // namespace

FeedsEmulator::FeedsEmulator(MakerServices* shared) : ServiceFamily(shared) {
  QDir(services().stateDir()).mkpath(QStringLiteral("feeds"));
  services().route("GET", kFeedsPrefix, [this](const EmuRequest& request, EmuReply& reply) { respond(request, reply); });
  services().addControl(QStringLiteral("/feeds"), [this](const EmuRequest& request, EmuReply& reply) {
    const QString name = request.path.mid(QStringLiteral("/_emu/feeds/").size());
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
      return reply.sendJson(400, Json{{"error", "a feed name is needed"}});
    if (request.method == "DELETE") {
      clearScript(name);
      return reply.sendJson(200, Json::object());
    }
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST a JSON object"}});
    Script s;
    s.status = int(json::optInt(*body, "status").value_or(200));
    s.charset = json::getString(*body, "charset", QStringLiteral("utf-8")).toUtf8();
    if (const auto text = json::optString(*body, "body")) s.body = text->toUtf8();
    s.stall = json::optBool(*body, "stall").value_or(false);
    s.cut = json::optBool(*body, "cut").value_or(false);
    script(name, s);
    reply.sendJson(200, Json::object());
  });
  services().addFamily(
      QStringLiteral("feeds"),
      [this] {
        Json scripted = Json::array();
        for (auto it = _scripts.cbegin(); it != _scripts.cend(); ++it) scripted.push_back(json::toStd(it.key()));
        return Json{{"scripted", scripted}};
      },
      [this] { _scripts.clear(); });
}

QString FeedsEmulator::fileOf(const QString& name) const {
  return QDir(services().stateDir()).filePath(QStringLiteral("feeds/") + name + QStringLiteral(".ics"));
}

QString FeedsEmulator::feedUrl(const QString& name) const {
  return baseUrl() + kFeedsPrefix + QLatin1Char('/') + name + QStringLiteral(".ics");
}

void FeedsEmulator::setFeed(const QString& name, const QByteArray& icsText) const {
  QSaveFile file(fileOf(name));
  if (file.open(QIODevice::WriteOnly)) {
    file.write(icsText);
    (void)file.commit();
  }
}

int FeedsEmulator::requestCount(const QString& name) const {
  return int(requestsUnder({kFeedsPrefix + QLatin1Char('/') + name + QStringLiteral(".ics")}).size());
}

void FeedsEmulator::respond(const EmuRequest& request, EmuReply& reply) {
  const QString name = feedNameOf(request.path);
  const Script s = _scripts.value(name);
  if (s.stall) return reply.stall(false);
  QByteArray body;
  if (s.body) {
    body = *s.body;
  } else {
    QFile file(fileOf(name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) return reply.send(404, "Not Found", "text/plain");
    body = file.readAll();
  }
  QByteArray contentType = s.contentType;
  if (!s.charset.isEmpty()) contentType += "; charset=" + s.charset;
  reply.closeAfterwards();
  if (s.cut) {
    // Two chunks of the first half, then the connection drops: half a feed.
    const qsizetype half = body.size() / 2;
    return reply.chunked(s.status, {{body.left(half / 2)}, {body.mid(half / 2, half - half / 2)}}, contentType,
                         emu::Ending::cut);
  }
  reply.send(s.status, body, contentType);
}
