#pragma once

#include <QString>

#include <functional>
#include <memory>

class Engine;
class QWidget;

// The system's user authentication: biometrics where the device has them, else the
// device's own check (on Linux: the login password of the current user through PAM).
class LocalAuthentication {
 public:
  using Done = std::function<void(bool passed, const QString& error)>;

  virtual ~LocalAuthentication() = default;
  // Biometrics are enrolled and usable right now.
  [[nodiscard]] virtual bool canCheckBiometrics() = 0;
  // The device can authenticate its user at all.
  [[nodiscard]] virtual bool isDeviceSupported() = 0;
  // The device has biometric hardware.
  [[nodiscard]] virtual bool deviceSupportsBiometrics() = 0;
  // Shows the system prompt with `reason`; `done` runs later on the GUI thread with
  // whether the user passed, or with an error text when the prompt itself failed.
  virtual void authenticate(QWidget* parent, const QString& reason, Done done) = 0;
};

// The system's authentication for this platform (PAM on Linux).
[[nodiscard]] std::shared_ptr<LocalAuthentication> makeSystemLocalAuthentication();

// The engine's handle on the authentication service, made on first use; tests put
// their own implementation in.
class LocalAuthenticationService final {
 public:
  explicit LocalAuthenticationService(Engine&) {}
  [[nodiscard]] LocalAuthentication& backend() {
    if (!_backend) _backend = makeSystemLocalAuthentication();
    return *_backend;
  }
  void setBackend(std::shared_ptr<LocalAuthentication> backend) { _backend = std::move(backend); }

 private:
  std::shared_ptr<LocalAuthentication> _backend;
};
