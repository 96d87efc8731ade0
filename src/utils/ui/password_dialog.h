#pragma once

#include <QWidget>
#include <QIcon>
#include <QTimer>

#include <functional>

class Engine;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class LocalAuthentication;

class OvButton;
class OvModalDialog;

// Asks for the account password before locked content opens, and, where the device
// can authenticate its user, offers the system prompt instead. The content of the
// app's dialog card (`show`); the answer is true once verified.
class PasswordDialog final : public QWidget {
  Q_OBJECT

 public:
  using Verify = std::function<void(const QString& password, std::function<void(bool)> done)>;

  PasswordDialog(Engine& engine, const QString& title, bool canUseBiometric, LocalAuthentication& auth, Verify verify,
                 QWidget* parent = nullptr);

  [[nodiscard]] bool verifying() const { return _verifying; }
  [[nodiscard]] bool biometricRunning() const { return _biometricRunning; }
  [[nodiscard]] QString errorText() const;
  [[nodiscard]] QString validationText() const;

  void submit();
  void triggerBiometric();

  // The card over `context`'s window, at most 400 wide: a click beside it does not
  // close it, Escape and 取消 answer false. `done` gets one answer.
  static OvModalDialog* show(Engine& engine, QWidget* context, const QString& title, bool canUseBiometric,
                             LocalAuthentication& auth, Verify verify, std::function<void(bool)> done);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateState();
  void finish(bool verified);
  void setError(const QString& text);
  // Turns the progress rings of the running verification or prompt.
  void showRings();

  LocalAuthentication& _auth;
  Verify _verify;
  bool _canUseBiometric;
  bool _verifying = false;
  bool _biometricRunning = false;
  bool _autoPromptDone = false;
  QString _error;

  QWidget* _errorPanel;
  QLabel* _errorLabel;
  QLineEdit* _field;
  QToolButton* _eye;
  QLabel* _validation;
  OvButton* _biometric = nullptr;
  OvButton* _cancel;
  OvButton* _confirm;
  QIcon _fingerprint;
  QColor _ringColor;
  QTimer _spin;
  int _ringAngle = 0;
};
