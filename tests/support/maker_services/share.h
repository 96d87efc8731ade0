#pragma once

#include "support/maker_services/maker_services.h"
#include "support/maker_services/scripted_server.h"

#include <functional>

// The maker's share service. POST "/1.0/share" with "Bearer <token>" (one the
// account service accepts) takes the snapshot, whose keys must come in the
// service's order, and answers {"errcode": 0, "share": {"share_token", "title"}};
// POST "/1.0/share/<token>/url-link" (no sign-in) answers {"url_link"}; GET
// "/1.0/share/<token>/wxacode" answers the share's code as a PNG QR image, or a
// JSON error for an unknown share. `createReplies`, `linkReplies` and
// `codeReplies` answer the next requests as they stand (a held reply is a stall).
// The stored shares and their bodies are readable under /_emu/state/share.
class ShareServiceEmulator final : public emu::ServiceFamily {
 public:
  using Response = ScriptedServer::Response;
  using TokenCheck = std::function<bool(const QByteArray& presented)>;

  explicit ShareServiceEmulator(MakerServices* shared = nullptr, TokenCheck tokenValid = {});

  struct Share {
    QString token;
    Json body;
  };
  QList<Share> shares;
  QList<Response> createReplies, linkReplies, codeReplies;
  // The token of the next share (a serial one when empty).
  QString nextToken;

  // The text the code of a share holds.
  [[nodiscard]] QString codeText(const QString& token) const;
  [[nodiscard]] QString linkOf(const QString& token) const;
  [[nodiscard]] QList<EmuRequest> requests() const { return requestsUnder({QStringLiteral("/1.0/share")}); }

 private:
  void answer(const EmuRequest& request, EmuReply& reply);
  void create(const EmuRequest& request, EmuReply& reply);
  [[nodiscard]] const Share* find(const QString& token) const;
  TokenCheck _tokenValid;
  int _serial = 0;
};
