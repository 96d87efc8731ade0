#include "user/ui/bind_account_panel.h"

#include "engine/engine.h"
#include "sync/error_codes.h"
#include "user/account_input_validator.h"
#include "user/ui/account_panel_kit.h"
#include "user/user_manager.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using account_ui::CodeCountdown;
using account_ui::PanelField;
using account_ui::PanelPrimaryButton;

namespace {

QString bindText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

BindAccountPanel::BindAccountPanel(Engine& engine, Kind kind, bool inDialog, QWidget* parent)
    : OvWidget(engine, parent),
      _kind(kind),
      _accountController(new PanelField(engine, kind == Kind::phone ? bindText("输入手机号") : bindText("输入邮箱"))),
      _codeController(new PanelField(engine, bindText("验证码"))),
      _passwordController(new PanelField(engine, bindText("设置登录密码（至少6位）"), true)),
      _countdown(new CodeCountdown(this)),
      _primary(new PanelPrimaryButton(engine, bindText("确认绑定"))) {
  const bool phone = kind == Kind::phone;
  setObjectName(phone ? QStringLiteral("bindPhonePanel") : QStringLiteral("bindEmailPanel"));
  _accountController->setObjectName(QStringLiteral("account"));
  _codeController->setObjectName(QStringLiteral("code"));
  _passwordController->setObjectName(QStringLiteral("password"));
  _primary->setObjectName(QStringLiteral("confirm"));
  _accountController->setInputMethodHints(phone ? Qt::ImhDialableCharactersOnly : Qt::ImhEmailCharactersOnly);
  _codeController->setInputMethodHints(Qt::ImhDigitsOnly);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (inDialog) {
    account_ui::addDialogHeader(engine, column, this, phone ? bindText("绑定手机号") : bindText("绑定邮箱"),
                                phone ? bindText("绑定手机号可用于快捷登录与账号找回") : bindText("用于登录与找回账号"), true);
    column->addSpacing(4);
  } else {
    column->addSpacing(8);
  }
  column->addWidget(_accountController);
  _sendCodeButton = account_ui::addCodeRow(engine, column, this, _codeController, [this] {
    Utils::playVibration();
    _sendCode();
  });
  column->addWidget(_passwordController);
  column->addSpacing(4);
  column->addWidget(_primary);
  connect(_primary, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _submit();
  });
  connect(_countdown, &CodeCountdown::changed, this, &BindAccountPanel::refreshCodeButton);
  const auto& users = engine.get<UserManager>();
  setNeedPassword(phone && users.currentUser && !users.currentUser->hasPassword);
  refreshCodeButton();
}

QPushButton* BindAccountPanel::primaryButton() const { return _primary; }

std::optional<QString> BindAccountPanel::checkAccount(const QString& account) const {
  return _kind == Kind::phone ? AccountInputValidator::validatePhone(account) : AccountInputValidator::validateEmail(account);
}

void BindAccountPanel::setNeedPassword(bool need) {
  _needPassword = need;
  _passwordController->setVisible(need);
  _primary->setText(need ? bindText("设置密码并绑定") : bindText("确认绑定"));
}

void BindAccountPanel::setBusy(bool busy) {
  _busy = busy;
  _primary->setBusy(busy);
  _passwordController->setEnabled(!busy);
  refreshCodeButton();
}

void BindAccountPanel::refreshCodeButton() {
  _sendCodeButton->setText(_countdown->buttonText());
  _sendCodeButton->setEnabled(!_busy && !_countdown->counting());
}

void BindAccountPanel::toast(const QString& text, bool error) { account_ui::panelToast(engine(), this, text, error); }

void BindAccountPanel::_sendCode() {
  const QString account = _accountController->text().trimmed();
  if (const auto message = checkAccount(account)) return toast(*message);
  if (_countdown->counting() || _busy) return;
  setBusy(true);
  auto& users = engine().get<UserManager>();
  const bool phone = _kind == Kind::phone;
  QPointer<BindAccountPanel> self(this);
  auto send = phone ? users.sendSmsCode(account, QStringLiteral("4")) : users.sendEmailCode(account, QStringLiteral("4"));
  std::move(send).then([self, phone](const ApiResult& result) {
    if (!account_ui::panelShown(self)) return;
    if (result.success) {
      self->toast(bindText("验证码已发送"));
      self->_countdown->start();
    } else {
      const QString refused = phone ? bindText("发送失败(") + QString::number(result.errCode) + u')'
                                    : humanReadableError(result.errCode);
      self->toast(result.message.value_or(refused), true);
    }
    self->setBusy(false);
  });
}

void BindAccountPanel::_submit() {
  const QString account = _accountController->text().trimmed();
  const QString code = _codeController->text().trimmed();
  if (const auto message = checkAccount(account)) return toast(*message);
  if (code.isEmpty()) return toast(bindText("请输入验证码"));
  const QString password = _passwordController->text().trimmed();
  if (_needPassword && password.size() < 6) return toast(bindText("请设置至少6位密码"));
  setBusy(true);
  auto& users = engine().get<UserManager>();
  const std::optional<QString> sent = _needPassword ? std::optional(password) : std::nullopt;
  QPointer<BindAccountPanel> self(this);
  Engine* e = &engine();
  auto bind = _kind == Kind::phone ? users.bindPhone(code, sent, account) : users.bindEmail(code, account, sent);
  std::move(bind).then([self, e](const ApiResult& result) {
    if (!self) return;
    if (result.success) {
      self->setBusy(false);
      if (account_ui::panelShown(self)) account_ui::closePanel(self, QVariant(true));
      account_ui::panelToast(*e, self, bindText("绑定成功"));
      return;
    }
    const bool shown = account_ui::panelShown(self);
    if (shown && result.errCode == errCodeNeedSetPassword && !self->_needPassword) self->setNeedPassword(true);
    self->toast(result.message.value_or(humanReadableError(result.errCode)), true);
    if (shown) self->setBusy(false);
  });
}

void showBindPhone(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done) {
  account_ui::openPanelForResult(engine, context, new BindAccountPanel(engine, BindAccountPanel::Kind::phone),
                                 account_ui::compactPanelLook(), std::move(done));
}

void showBindEmail(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done) {
  account_ui::openPanelForResult(engine, context, new BindAccountPanel(engine, BindAccountPanel::Kind::email),
                                 account_ui::compactPanelLook(), std::move(done));
}
