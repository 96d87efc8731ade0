#pragma once

#include "platform/local_authentication.h"
#include "platform/pam_authenticator.h"

#include <optional>

// Linux has no biometric service; the device check asks for the current user's
// login password in a small prompt and verifies it with PAM on a worker thread.
class PamLocalAuthentication final : public LocalAuthentication {
 public:
  explicit PamLocalAuthentication(PamAuthenticator pam = PamAuthenticator()) : _pam(std::move(pam)) {}

  bool canCheckBiometrics() override { return false; }
  bool deviceSupportsBiometrics() override { return false; }
  bool isDeviceSupported() override;
  void authenticate(QWidget* parent, const QString& reason, Done done) override;

 private:
  PamAuthenticator _pam;
  std::optional<bool> _available;
};
