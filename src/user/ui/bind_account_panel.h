#pragma once

#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class QPushButton;

namespace account_ui {
class CodeCountdown;
class PanelField;
class PanelPrimaryButton;
}  // namespace account_ui

// Binds a phone number or an e-mail address to the signed-in account with a
// verification code, and sets the login password in the same step when the
// account needs one (from the start for a phone without a password, or once the
// service answers that a password is needed). Closes its dialog with true once
// bound.
class BindAccountPanel final : public OvWidget {
  Q_OBJECT

 public:
  enum class Kind { phone, email };
  BindAccountPanel(Engine& engine, Kind kind, bool inDialog = true, QWidget* parent = nullptr);

  void _sendCode();
  void _submit();

  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] bool needPassword() const { return _needPassword; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] account_ui::PanelField* accountField() const { return _accountController; }
  [[nodiscard]] account_ui::PanelField* codeField() const { return _codeController; }
  [[nodiscard]] account_ui::PanelField* passwordField() const { return _passwordController; }
  [[nodiscard]] account_ui::CodeCountdown& countdown() const { return *_countdown; }
  [[nodiscard]] QPushButton* sendCodeButton() const { return _sendCodeButton; }
  [[nodiscard]] QPushButton* primaryButton() const;

 private:
  [[nodiscard]] std::optional<QString> checkAccount(const QString& account) const;
  void setNeedPassword(bool need);
  void setBusy(bool busy);
  void refreshCodeButton();
  void toast(const QString& text, bool error = false);

  Kind _kind;
  bool _needPassword = false;
  bool _busy = false;
  account_ui::PanelField* _accountController;
  account_ui::PanelField* _codeController;
  account_ui::PanelField* _passwordController;
  account_ui::CodeCountdown* _countdown;
  account_ui::PanelPrimaryButton* _primary;
  QPushButton* _sendCodeButton = nullptr;
};

// The phone and e-mail binding panels in a dialog; `done(true)` once bound, none
// when closed.
void showBindPhone(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done = {});
void showBindEmail(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done = {});
