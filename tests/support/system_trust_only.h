#pragma once

#include <QSslConfiguration>

#include "support/environment_scope.h"

// For one test, TLS trusts only the system's CAs: the test CA that every test
// program trusts (Qt's default configuration, ORUVELIA_EXTRA_CA_FILE) is out,
// so the test servers look like a self-hosted server with a private CA. A
// client must make its first request while this lives.
class SystemTrustOnly final {
 public:
  SystemTrustOnly() {
    QSslConfiguration systemOnly = _saved;
    systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(systemOnly);
    _environment.unset("ORUVELIA_EXTRA_CA_FILE");
  }
  ~SystemTrustOnly() { QSslConfiguration::setDefaultConfiguration(_saved); }
  SystemTrustOnly(const SystemTrustOnly&) = delete;
  SystemTrustOnly& operator=(const SystemTrustOnly&) = delete;

 private:
  QSslConfiguration _saved = QSslConfiguration::defaultConfiguration();
  EnvironmentScope _environment;
};
