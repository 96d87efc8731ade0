#pragma once

#include "common/ui/ov_widget.h"

#include <optional>

class QPushButton;

namespace account_ui {
class CodeCountdown;
class PanelField;
class PanelPrimaryButton;
}  // namespace account_ui

// The invitation after a messenger sign-in that created the account: bind a
// phone number or an e-mail address with a code and set a password in one step,
// or put it aside with "稍后再说". It binds to the signed-in account; it never
// creates or merges accounts.
class ProfileCompletionPanel final : public OvWidget {
  Q_OBJECT

 public:
  explicit ProfileCompletionPanel(Engine& engine, QWidget* parent = nullptr);

  void _switchMode(bool phoneMode);
  void _sendCode();
  void _submit();
  void _startCountdown();

  [[nodiscard]] bool phoneMode() const { return _phoneMode; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] account_ui::PanelField* accountField() const { return _account; }
  [[nodiscard]] account_ui::PanelField* codeField() const { return _code; }
  [[nodiscard]] account_ui::PanelField* passwordField() const { return _password; }
  [[nodiscard]] account_ui::CodeCountdown& countdown() const { return *_countdown; }
  [[nodiscard]] QPushButton* sendCodeButton() const { return _sendCodeButton; }

 private:
  [[nodiscard]] std::optional<QString> _validateAccount(const QString& account) const;
  void setBusy(bool busy);
  void refresh();
  void toast(const QString& text, bool error = false);

  bool _phoneMode = true;
  bool _busy = false;
  account_ui::PanelField* _account;
  account_ui::PanelField* _code;
  account_ui::PanelField* _password;
  account_ui::CodeCountdown* _countdown;
  QPushButton* _phoneTab;
  QPushButton* _emailTab;
  account_ui::PanelPrimaryButton* _submitButton;
  QPushButton* _sendCodeButton = nullptr;
};

// Waits MessengerAccounts::completionDelayMs (the QR and sign-in dialogs close
// meanwhile), then opens the panel over the main window; returns at once.
void showProfileCompletionDialog(Engine& engine);
