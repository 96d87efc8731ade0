#pragma once

#include "platform/local_authentication.h"

#include <QTimer>

#include <optional>
#include <utility>

// A scriptable stand-in for the system authentication (tests). Prompts wait until
// the test answers them with resolve(), unless `autoAnswer` is set.
class FakeLocalAuthentication final : public LocalAuthentication {
 public:
  bool biometricsUsable = false;
  bool deviceSupported = false;
  bool hasBiometricHardware = false;
  std::optional<bool> autoAnswer;
  int prompts = 0;
  QString lastReason;

  bool canCheckBiometrics() override { return biometricsUsable; }
  bool isDeviceSupported() override { return deviceSupported; }
  bool deviceSupportsBiometrics() override { return hasBiometricHardware; }

  void authenticate(QWidget*, const QString& reason, Done done) override {
    ++prompts;
    lastReason = reason;
    _pending = std::move(done);
    if (autoAnswer) resolve(*autoAnswer);
  }

  [[nodiscard]] bool hasPendingPrompt() const { return bool(_pending); }
  // Answers the open prompt on a later turn of the event loop, as a system prompt would.
  void resolve(bool passed, const QString& error = {}) {
    if (!_pending) return;
    QTimer::singleShot(0, [done = std::exchange(_pending, {}), passed, error] { done(passed, error); });
  }

 private:
  Done _pending;
};
