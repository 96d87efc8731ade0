#include "user/ui/verify_code_dialog.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "sync/error_codes.h"
#include "user/ui/account_panel_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QString verifyText(const char* text) { return QString::fromUtf8(text); }
}  // namespace

VerifyCodePanel::VerifyCodePanel(Engine& engine, Send send, const QString& hint, const QString& title, QWidget* parent)
    : OvWidget(engine, parent), _sendCode(std::move(send)) {
  setObjectName(QStringLiteral("verifyCodePanel"));
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* titleLabel = account_ui::panelLabel(engine, title, 17, 700, 1.0, this);
  titleLabel->setObjectName(QStringLiteral("panelTitle"));
  column->addWidget(titleLabel);
  column->addSpacing(14);
  if (!hint.isEmpty()) {
    auto* hintLabel = account_ui::panelLabel(engine, hint, 12.5, 400, 0.6, this);
    hintLabel->setObjectName(QStringLiteral("verifyHint"));
    column->addWidget(hintLabel);
    column->addSpacing(10);
  }
  _countdown = new account_ui::CodeCountdown(this);
  _code = new account_ui::PanelField(engine, verifyText("输入验证码"), false, this);
  _code->setInputMethodHints(Qt::ImhDigitsOnly);
  _send = account_ui::addCodeRow(engine, column, this, _code, [this] { sendCode(); });
  connect(_countdown, &account_ui::CodeCountdown::changed, this, &VerifyCodePanel::refreshSendButton);
  column->addSpacing(20);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancelButton = new OvButton(engine, OvButton::Kind::text, verifyText("取消"), this);
  auto* confirmButton = new OvButton(engine, OvButton::Kind::filled, verifyText("确认"), this);
  cancelButton->setObjectName(QStringLiteral("verifyCancel"));
  confirmButton->setObjectName(QStringLiteral("verifyConfirm"));
  connect(cancelButton, &QPushButton::clicked, this, &VerifyCodePanel::cancel);
  connect(confirmButton, &QPushButton::clicked, this, &VerifyCodePanel::confirm);
  connect(_code, &QLineEdit::returnPressed, this, &VerifyCodePanel::confirm);
  actions->addWidget(cancelButton);
  actions->addWidget(confirmButton);
  column->addLayout(actions);
  refreshSendButton();
}

void VerifyCodePanel::refreshSendButton() {
  if (_countdown->counting()) _send->setText(_countdown->buttonText());
  else _send->setText(_sending ? verifyText("发送中...") : verifyText("发送验证码"));
  _send->setEnabled(!_sending && !_countdown->counting());
}

void VerifyCodePanel::sendCode() {
  if (_sending || _countdown->counting()) return;
  _sending = true;
  refreshSendButton();
  QPointer<VerifyCodePanel> self(this);
  Engine* engine = &this->engine();
  OvModalDialog* dialog = OvModalDialog::of(this);
  QPointer<QWidget> below(dialog ? dialog->parentWidget() : nullptr);
  _sendCode().then([self, engine, below](const ApiResult& result) {
    const QString told = result.success ? verifyText("验证码已发送") : result.message.value_or(humanReadableError(result.errCode));
    if (!self) {
      // The dialog went meanwhile: the toast alone, no countdown.
      if (below) account_ui::panelToast(*engine, below, told, !result.success);
      return;
    }
    if (result.success) {
      account_ui::panelToast(*engine, self, told);
      if (account_ui::panelShown(self)) self->_countdown->start();
    } else {
      account_ui::panelToast(*engine, self, told, true);
    }
    self->_sending = false;
    self->refreshSendButton();
  });
}

void VerifyCodePanel::confirm() {
  const QString code = _code->text().trimmed();
  if (code.isEmpty()) return account_ui::panelToast(engine(), this, verifyText("请输入验证码"));
  if (code.size() != 6) return account_ui::panelToast(engine(), this, verifyText("验证码应为6位"));
  _countdown->stop();
  account_ui::closePanel(this, QVariant(code));
}

void VerifyCodePanel::cancel() {
  _countdown->stop();
  account_ui::closePanel(this);
}

void showVerifyCodeDialog(Engine& engine, QWidget* context, VerifyCodePanel::Send send, const QString& hint,
                          const QString& title, std::function<void(std::optional<QString>)> done) {
  auto* panel = new VerifyCodePanel(engine, std::move(send), hint, title);
  QPointer<VerifyCodePanel> held(panel);
  account_ui::PanelDialogLook look = account_ui::compactPanelLook();
  look.contentWidth = 360;
  account_ui::openPanelDialog(engine, context, panel, look, [held, done = std::move(done)](std::optional<QVariant> r) {
    if (held) held->countdown().stop();  // dismissed by a click outside or Escape
    if (done) done(r && r->typeId() == QMetaType::QString ? std::optional(r->toString()) : std::nullopt);
  });
  panel->codeField()->setFocus();
}
