#pragma once

#include "calendar/recognition_services.h"
#include "support/local_http_server.h"

#include <QMap>

// The maker's token path, the OCR recognisers and the speech endpoint on
// 127.0.0.1: each path answers from its queue of scripted replies, else with a
// plain success.
class RecognitionEmulator final {
 public:
  using Response = LocalHttpServer::Response;

  RecognitionEmulator() : server([this](const LocalHttpServer::Request& r) { return respond(r); }) {}

  static constexpr const char* tokenPath = "/1.0/baidu/token";
  static constexpr const char* tablePath = "/rest/2.0/ocr/v1/table";
  static constexpr const char* generalPath = "/rest/2.0/ocr/v1/general";
  static constexpr const char* basicPath = "/rest/2.0/ocr/v1/general_basic";
  static constexpr const char* speechPath = "/server_api";

  void point(RecognitionServices& services) const {
    services.apiBaseUrl = services.ocrBaseUrl = services.speechBaseUrl = server.baseUrl();
  }
  void script(const char* path, Response response) { _scripted[QByteArray(path)].append(std::move(response)); }
  static Response json(const char* body, int status = 200) { return {status, QByteArray(body)}; }
  static Response held() { return {200, {}, "application/json", true}; }

  // The paths asked, in order, without their queries.
  [[nodiscard]] QList<QByteArray> paths() const {
    QList<QByteArray> out;
    for (const auto& r : server.requests) out.append(withoutQuery(r.path));
    return out;
  }
  [[nodiscard]] int count(const char* path) const { return int(paths().count(QByteArray(path))); }
  [[nodiscard]] const LocalHttpServer::Request* last(const char* path) const {
    for (qsizetype i = server.requests.size() - 1; i >= 0; --i)
      if (withoutQuery(server.requests[i].path) == path) return &server.requests[i];
    return nullptr;
  }
  static QByteArray withoutQuery(const QByteArray& path) {
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
  }

  LocalHttpServer server;

 private:
  Response respond(const LocalHttpServer::Request& r) {
    const QByteArray path = withoutQuery(r.path);
    if (auto it = _scripted.find(path); it != _scripted.end() && !it->isEmpty()) return it->takeFirst();
    if (path == tokenPath) return json(R"({"access_token":"tok/en+1","expires_in":2592000})");
    if (path == tablePath) return json(R"({"tables_result":[]})");
    if (path == generalPath) return json(R"({"words_result":[]})");
    if (path == basicPath) return json(R"({"words_result":[]})");
    if (path == speechPath) return json(R"({"err_no":0,"result":["ok"]})");
    return {404, "not found"};
  }

  QMap<QByteArray, QList<Response>> _scripted;
};
