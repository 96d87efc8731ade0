#pragma once

#include "support/maker_services/scripted_server.h"

#include <QMap>

#include "capture/recognition_services.h"

// The maker's token path, the OCR recognisers and the speech endpoint: each path
// answers from its queue of scripted replies, else with a plain success.
class RecognitionEmulator final : public emu::ServiceFamily {
 public:
  using Response = ScriptedServer::Response;

  explicit RecognitionEmulator(MakerServices* shared = nullptr);

  static constexpr const char* tokenPath = "/1.0/baidu/token";
  static constexpr const char* tablePath = "/rest/2.0/ocr/v1/table";
  static constexpr const char* generalPath = "/rest/2.0/ocr/v1/general";
  static constexpr const char* basicPath = "/rest/2.0/ocr/v1/general_basic";
  static constexpr const char* speechPath = "/server_api";

  // Points the recognition services' three addresses at this emulator.
  void point(RecognitionServices& services) const;
  void script(const char* path, Response response) { _scripted[QString::fromLatin1(path)].append(std::move(response)); }
  static Response json(const char* body, int status = 200) { return {status, QByteArray(body)}; }
  static Response held() { return {.hold = true}; }

  // The paths asked, in order, without their queries.
  [[nodiscard]] QList<QByteArray> paths() const;
  [[nodiscard]] int count(const char* path) const { return int(paths().count(QByteArray(path))); }
  // The last request to a path (nullopt when none).
  [[nodiscard]] std::optional<EmuRequest> last(const char* path) const;

 private:
  void respond(const EmuRequest& request, EmuReply& reply);
  QMap<QString, QList<Response>> _scripted;
};
