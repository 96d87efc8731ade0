#pragma once

#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace account_ui {
class CodeCountdown;
class PanelField;
class PanelPrimaryButton;
}  // namespace account_ui

// The steps of the sign-in panel, in order.
enum class AuthStage { input, login, register_ };

// One panel for signing in and signing up by phone number or e-mail address:
// the account first; then the password of an existing account, or a code-based
// sign-up for a new one. The demo account's identifier goes straight to the
// password. It changes no session itself: every call is UserManager's. A sign-in
// or sign-up that succeeds closes the dialog the panel stands in.
class UnifiedEntry final : public OvWidget {
  Q_OBJECT

 public:
  explicit UnifiedEntry(Engine& engine, QWidget* parent = nullptr);
  ~UnifiedEntry() override;

  // The message for a trimmed account, or empty when it may go on.
  [[nodiscard]] QString validateIdentifier(const QString& account) const;

  void onNext();
  void doLogin();
  void doRegister();
  void sendRegisterCode();
  void backToInput(bool clearPassword);
  void setAgreed(bool agreed);

  [[nodiscard]] AuthStage stage() const { return _stage; }
  [[nodiscard]] bool isPhone() const { return _isPhone; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool agreed() const { return _agreed; }
  [[nodiscard]] account_ui::PanelField* accountField() const { return _accountController; }
  [[nodiscard]] account_ui::PanelField* passwordField() const { return _passwordController; }
  [[nodiscard]] account_ui::PanelField* codeField() const { return _codeController; }
  [[nodiscard]] account_ui::CodeCountdown& countdown() const { return *_countdown; }
  [[nodiscard]] QPushButton* sendCodeButton() const { return _sendCode; }
  // The messenger's sign-in button, shown under the first step when it is set up.
  [[nodiscard]] QAbstractButton* messengerButton() const { return _messenger; }
  // Whether the stage change's fade and slide still run.
  [[nodiscard]] bool animating() const;

 Q_SIGNALS:
  void stageChanged(AuthStage stage);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildInput();
  QWidget* buildLogin();
  QWidget* buildRegister();
  QWidget* accountChip(QWidget* parent);
  QWidget* agreementRow(bool signUp, QWidget* parent);
  void setStage(AuthStage stage);
  void setBusy(bool busy);
  void placeStage(double progress);
  void refreshCodeButton();
  void openDoc(const QString& path, const QString& title);
  void startMessengerLogin();
  void toast(const QString& text, bool error = false);

  AuthStage _stage = AuthStage::input;
  bool _isPhone = false;
  bool _busy = false;
  bool _agreed = false;
  account_ui::PanelField* _accountController;
  account_ui::PanelField* _passwordController;
  account_ui::PanelField* _codeController;
  account_ui::CodeCountdown* _countdown;
  QWidget* _stages[3] = {};
  QList<account_ui::PanelPrimaryButton*> _primaryButtons;
  QList<QAbstractButton*> _agreementChecks;
  QList<QLabel*> _chips;
  QPushButton* _sendCode = nullptr;
  QAbstractButton* _messenger = nullptr;
  QVariantAnimation* _change;
  int _fromHeight = 0;
};

// The branded frame of the panel: logo, name, slogan, then the panel.
class AuthPanel final : public OvWidget {
  Q_OBJECT

 public:
  explicit AuthPanel(Engine& engine, QWidget* parent = nullptr);
  [[nodiscard]] UnifiedEntry* entry() const { return _entry; }

 private:
  UnifiedEntry* _entry;
};

namespace AuthDialog {
// The sign-in dialog over `context`'s window (the window is never narrower than
// the phone layout); `closed` runs once it has gone, however it went. Callers
// then read UserManager::isLoggedIn.
// `notice`, when given, shows over the open dialog, where the user looks (a result that sent
// the user here, such as a changed password).
void show(Engine& engine, QWidget* context, std::function<void()> closed = {}, const QString& notice = {});
}  // namespace AuthDialog
