#pragma once

#include "support/local_http_server.h"
#include "utils/json.h"

#include <QString>

#include <memory>

// The maker's account service as far as the settings screens talk to it: the user's
// remote settings and the official-account follow check, behind a bearer token.
// A wrong token answers 401; `stall` never answers; `delayMs` answers late;
// `refuse` answers with a service error.
class AccountServiceFake final {
 public:
  explicit AccountServiceFake(QByteArray token = "tk-valid");

  [[nodiscard]] QString baseUrl() const { return _server->baseUrl(); }
  [[nodiscard]] const QList<LocalHttpServer::Request>& requests() const { return _server->requests; }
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
  LocalHttpServer::Response answer(const LocalHttpServer::Request& request);
  std::unique_ptr<LocalHttpServer> _server;
};
