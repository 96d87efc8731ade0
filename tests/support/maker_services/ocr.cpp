#include "support/maker_services/ocr.h"

#include "capture/recognition_services.h"

namespace {

const QStringList kPaths{QLatin1String(RecognitionEmulator::tokenPath), QLatin1String(RecognitionEmulator::tablePath),
                         QLatin1String(RecognitionEmulator::generalPath), QLatin1String(RecognitionEmulator::basicPath),
                         QLatin1String(RecognitionEmulator::speechPath)};

}  // namespace

RecognitionEmulator::RecognitionEmulator(MakerServices* shared) : ServiceFamily(shared) {
  for (const QString& path : kPaths)
    services().route({}, path, [this](const EmuRequest& request, EmuReply& reply) { respond(request, reply); });
}

void RecognitionEmulator::point(RecognitionServices& services) const {
  services.apiBaseUrl = services.ocrBaseUrl = services.speechBaseUrl = baseUrl();
}

QList<QByteArray> RecognitionEmulator::paths() const {
  QList<QByteArray> out;
  for (const EmuRequest& r : requestsUnder(kPaths)) out.append(r.path.toUtf8());
  return out;
}

std::optional<EmuRequest> RecognitionEmulator::last(const char* path) const {
  const QList<EmuRequest> asked = requestsUnder({QString::fromLatin1(path)});
  for (qsizetype i = asked.size() - 1; i >= 0; --i)
    if (asked[i].path == QLatin1String(path)) return asked[i];
  return std::nullopt;
}

void RecognitionEmulator::respond(const EmuRequest& request, EmuReply& reply) {
  Response response{404, "not found"};
  if (auto it = _scripted.find(request.path); it != _scripted.end() && !it->isEmpty()) response = it->takeFirst();
  else if (request.path == QLatin1String(tokenPath)) response = json(R"({"access_token":"tok/en+1","expires_in":2592000})");
  else if (request.path == QLatin1String(tablePath)) response = json(R"({"tables_result":[]})");
  else if (request.path == QLatin1String(generalPath) || request.path == QLatin1String(basicPath)) response = json(R"({"words_result":[]})");
  else if (request.path == QLatin1String(speechPath)) response = json(R"({"err_no":0,"result":["ok"]})");
  ScriptedServer::answer(response, reply, &services());
}
