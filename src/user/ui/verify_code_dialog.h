#pragma once

#include "common/ui/ov_widget.h"
#include "user/api_result.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace account_ui {
class CodeCountdown;
class PanelField;
}  // namespace account_ui

// Has a one-time code sent to a phone number or an address the account already
// has, and hands the typed code back: exactly six characters once trimmed (only
// the length is judged; the caller's request tells whether it is right).
class VerifyCodePanel final : public OvWidget {
  Q_OBJECT

 public:
  using Send = std::function<QCoro::Task<ApiResult>()>;
  VerifyCodePanel(Engine& engine, Send send, const QString& hint, const QString& title, QWidget* parent = nullptr);

  void sendCode();
  // "确认": the code, or a toast ("请输入验证码", "验证码应为6位") and the dialog stays.
  void confirm();
  void cancel();

  [[nodiscard]] account_ui::PanelField* codeField() const { return _code; }
  [[nodiscard]] QPushButton* sendButton() const { return _send; }
  [[nodiscard]] account_ui::CodeCountdown& countdown() const { return *_countdown; }
  [[nodiscard]] bool sending() const { return _sending; }

 private:
  void refreshSendButton();

  Send _sendCode;
  account_ui::PanelField* _code;
  QPushButton* _send;
  account_ui::CodeCountdown* _countdown;
  bool _sending = false;
};

// The dialog over `context`: `done(code)` on "确认", none when cancelled or dismissed.
// However it closes, its countdown stops.
void showVerifyCodeDialog(Engine& engine, QWidget* context, VerifyCodePanel::Send send, const QString& hint,
                          const QString& title, std::function<void(std::optional<QString>)> done);
