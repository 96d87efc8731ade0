#pragma once

#include <QString>

// Checks a password against the system's account database through PAM. Blocking
// (PAM delays failures on purpose): call it on a worker thread.
class PamAuthenticator final {
 public:
  // `service` names the PAM configuration; without /etc/pam.d/<service> PAM uses "other".
  explicit PamAuthenticator(QString service = QStringLiteral("oruvelia")) : _service(std::move(service)) {}

  // The login name of the user running the app, or empty when unknown.
  [[nodiscard]] static QString currentUserName();
  // PAM can be started for the current user.
  [[nodiscard]] bool isAvailable() const;
  // True when `password` is the login password of `user` and the account is usable.
  [[nodiscard]] bool checkPassword(const QString& user, const QString& password) const;

 private:
  QString _service;
};
