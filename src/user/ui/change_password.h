#pragma once

#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace account_ui {
class CodeCountdown;
class PanelField;
class PanelPrimaryButton;
}  // namespace account_ui

// The ways the password panel sets the password, in this order.
enum class PwdMode { loggedIn, phoneReset, emailReset };

// Changes the password with the old one, or sets a new one with a code sent to a
// phone number or an e-mail address. A signed-in user without a password, phone
// or e-mail is offered to bind one first. Closes its dialog with true after a
// completed change.
class ChangePasswordPanel final : public OvWidget {
  Q_OBJECT

 public:
  ChangePasswordPanel(Engine& engine, const QString& title, PwdMode initialMode, bool inDialog = true,
                      QWidget* parent = nullptr);

  // Text of the header's second line: it follows the signed-in user, not the mode.
  [[nodiscard]] QString _subtitle() const;
  void _rebuildModes();
  void _switchMode(PwdMode mode);
  [[nodiscard]] std::optional<QString> _validateRecoveryAccount(const QString& account) const;
  void _sendCode();
  void _submit();
  // The binding buttons of the empty state.
  void bindPhoneFromEmptyState();
  void bindEmailFromEmptyState();

  [[nodiscard]] PwdMode mode() const { return _mode; }
  [[nodiscard]] const QList<PwdMode>& availableModes() const { return _availableModes; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] QStringList tabLabels() const;
  [[nodiscard]] account_ui::PanelField* oldPasswordField() const { return _oldPasswordController; }
  [[nodiscard]] account_ui::PanelField* newPasswordField() const { return _newPasswordController; }
  [[nodiscard]] account_ui::PanelField* accountField() const { return _accountController; }
  [[nodiscard]] account_ui::PanelField* codeField() const { return _codeController; }
  [[nodiscard]] account_ui::CodeCountdown& countdown() const { return *_countdown; }
  [[nodiscard]] QPushButton* sendCodeButton() const { return _sendCodeButton; }
  [[nodiscard]] QString subtitleText() const;
  [[nodiscard]] QString titleText() const { return _title; }

 private:
  void initModes(PwdMode initialMode);
  void _prefillAccount();
  void rebuild();
  void refreshCodeButton();
  void setBusy(bool busy);
  void toast(const QString& text, bool error = false);
  void afterBinding(bool bound);

  QString _title;
  bool _inDialog;
  PwdMode _mode = PwdMode::phoneReset;
  QList<PwdMode> _availableModes;
  account_ui::PanelField* _oldPasswordController;
  account_ui::PanelField* _newPasswordController;
  account_ui::PanelField* _accountController;
  account_ui::PanelField* _codeController;
  account_ui::CodeCountdown* _countdown;
  bool _busy = false;
  QVBoxLayout* _body = nullptr;
  QWidget* _content = nullptr;
  QLabel* _subtitleLabel = nullptr;
  QPushButton* _sendCodeButton = nullptr;
  account_ui::PanelPrimaryButton* _confirm = nullptr;
  QList<QPushButton*> _tabs;
};

// The password panel for the signed-in user: "修改密码" when the account has a
// password, else "设置密码", starting with the old password. `done(true)` after a
// completed change, none when closed.
void showChangePassword(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done = {});
// The same panel as "找回密码", starting with the reset by phone.
void showForgotPassword(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done = {});
