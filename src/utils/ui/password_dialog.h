#pragma once

#include <QDialog>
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

// Asks for the account password before locked content opens, and, where the device
// can authenticate its user, offers the system prompt instead. Accepted = verified.
class PasswordDialog final : public QDialog {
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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateState();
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
  QPushButton* _biometric = nullptr;
  QPushButton* _cancel;
  QPushButton* _confirm;
  QIcon _fingerprint;
  QColor _ringColor;
  QTimer _spin;
  int _ringAngle = 0;
};
