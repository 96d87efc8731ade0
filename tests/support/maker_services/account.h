#pragma once

#include "support/maker_services/maker_services.h"

#include <optional>

// The maker's account service ("/1.0/user/…") as far as the settings screens talk
// to it: the user's remote settings and the official-account follow check, behind
// a bearer token. A wrong token answers 401; `stall` never answers; `delayMs`
// answers late; `refuse` answers with a service error.
class AccountServiceEmulator final : public emu::ServiceFamily {
 public:
  explicit AccountServiceEmulator(MakerServices* shared = nullptr, QByteArray token = "tk-valid");

  [[nodiscard]] QList<EmuRequest> requests() const { return requestsUnder({QStringLiteral("/1.0/user")}); }
  // The bodies of the settings saves, in order.
  [[nodiscard]] QList<Json> settingsBodies() const;

  QByteArray token;
  Json settings;             // the stored remote settings
  Json notificationTargets;  // what the service can reach
  bool subscribed = false;   // whether the user follows the official account
  bool stall = false;
  int delayMs = 0;
  std::optional<QString> refuse;  // the service's message for a refused save

 private:
  void answer(const EmuRequest& request, EmuReply& reply);
};
