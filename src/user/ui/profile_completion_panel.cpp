#include "user/ui/profile_completion_panel.h"

#include "common/ui/material_qicon.h"
#include "engine/engine.h"
#include "sync/error_codes.h"
#include "user/account_input_validator.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/messenger_accounts.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using account_ui::CodeCountdown;
using account_ui::PanelField;
using account_ui::PanelPrimaryButton;

namespace {

QString completionText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

ProfileCompletionPanel::ProfileCompletionPanel(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent),
      _account(new PanelField(engine, completionText("输入手机号"))),
      _code(new PanelField(engine, completionText("验证码"))),
      _password(new PanelField(engine, completionText("设置登录密码（至少6位）"), true)),
      _countdown(new CodeCountdown(this)),
      _phoneTab(new QPushButton(completionText("手机号"))),
      _emailTab(new QPushButton(completionText("邮箱"))),
      _submitButton(new PanelPrimaryButton(engine, completionText("立即绑定"))) {
  setObjectName(QStringLiteral("profileCompletionPanel"));
  _account->setObjectName(QStringLiteral("account"));
  _code->setObjectName(QStringLiteral("code"));
  _password->setObjectName(QStringLiteral("password"));
  _phoneTab->setObjectName(QStringLiteral("phoneTab"));
  _emailTab->setObjectName(QStringLiteral("emailTab"));
  _submitButton->setObjectName(QStringLiteral("submit"));
  _code->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // The messenger's tile: its mark in its green on a light tint of it.
  const QColor green(0x23, 0xAE, 0x5E);
  auto* tile = new QLabel(this);
  tile->setFixedSize(64, 64);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 18px; }").arg(colorops::css(colorops::at(green, 0.1))));
  tile->setPixmap(materialQIcon(QStringLiteral("chat_outlined"), 36, green).pixmap(36, 36));
  column->addWidget(tile, 0, Qt::AlignHCenter);
  auto* title = account_ui::panelLabel(engine, completionText("欢迎加入Oruvelia"), 20, 700, 1.0, this);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* hint = account_ui::panelLabel(engine, completionText("建议绑定手机号或邮箱并设置密码\n方便后续登录和找回账号"), 13, 400,
                                      0.6, this);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);
  column->addSpacing(6);
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(10);
  for (QPushButton* tab : {_phoneTab, _emailTab}) {
    tab->setParent(this);
    tabs->addWidget(tab, 1);
  }
  column->addLayout(tabs);
  connect(_phoneTab, &QPushButton::clicked, this, [this] { _switchMode(true); });
  connect(_emailTab, &QPushButton::clicked, this, [this] { _switchMode(false); });
  column->addWidget(_account);
  _sendCodeButton = account_ui::addCodeRow(engine, column, this, _code, [this] {
    Utils::playVibration();
    _sendCode();
  });
  column->addWidget(_password);
  column->addSpacing(4);
  column->addWidget(_submitButton);
  auto* later = account_ui::textButton(engine, completionText("稍后再说"), this);
  later->setObjectName(QStringLiteral("later"));
  column->addWidget(later);
  connect(later, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    account_ui::closePanel(this);
  });
  connect(_submitButton, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _submit();
  });
  connect(_countdown, &CodeCountdown::changed, this, &ProfileCompletionPanel::refresh);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &ProfileCompletionPanel::refresh);
  refresh();
}

void ProfileCompletionPanel::refresh() {
  account_ui::styleModeTab(engine(), _phoneTab, _phoneMode);
  account_ui::styleModeTab(engine(), _emailTab, !_phoneMode);
  _account->setPlaceholderText(_phoneMode ? completionText("输入手机号") : completionText("输入邮箱"));
  _account->setInputMethodHints(_phoneMode ? Qt::ImhDialableCharactersOnly : Qt::ImhEmailCharactersOnly);
  _sendCodeButton->setText(_countdown->buttonText());
  _sendCodeButton->setEnabled(!_busy && !_countdown->counting());
  _submitButton->setBusy(_busy);
}

void ProfileCompletionPanel::setBusy(bool busy) {
  _busy = busy;
  refresh();
}

void ProfileCompletionPanel::toast(const QString& text, bool error) { account_ui::panelToast(engine(), this, text, error); }

void ProfileCompletionPanel::_switchMode(bool phoneMode) {
  if (phoneMode == _phoneMode) return;
  Utils::playVibration();
  _phoneMode = phoneMode;
  _account->clear();
  _code->clear();
  _countdown->stop();  // the password stays
  refresh();
}

std::optional<QString> ProfileCompletionPanel::_validateAccount(const QString& account) const {
  return _phoneMode ? AccountInputValidator::validatePhone(account) : AccountInputValidator::validateEmail(account);
}

void ProfileCompletionPanel::_startCountdown() { _countdown->start(); }

void ProfileCompletionPanel::_sendCode() {
  const QString account = _account->text().trimmed();
  if (const auto message = _validateAccount(account)) return toast(*message);
  if (_countdown->counting() || _busy) return;
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QPointer<ProfileCompletionPanel> self(this);
  auto send = _phoneMode ? users.sendSmsCode(account, QStringLiteral("4")) : users.sendEmailCode(account, QStringLiteral("4"));
  std::move(send).then([self](const ApiResult& result) {
    if (!account_ui::panelShown(self)) return;
    if (result.success) {
      self->toast(completionText("验证码已发送"));
      self->_startCountdown();
    } else {
      self->toast(result.message.value_or(completionText("发送失败(") + QString::number(result.errCode) + u')'), true);
    }
    self->setBusy(false);
  });
}

void ProfileCompletionPanel::_submit() {
  const QString account = _account->text().trimmed();
  const QString code = _code->text().trimmed();
  const QString password = _password->text().trimmed();
  if (const auto message = _validateAccount(account)) return toast(*message);
  if (code.isEmpty()) return toast(completionText("请输入验证码"));
  if (password.size() < 6) return toast(completionText("请设置至少6位密码"));
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QPointer<ProfileCompletionPanel> self(this);
  QPointer<UserManager> session(&users);
  Engine* e = &engine();
  auto bind = _phoneMode ? users.bindPhone(code, password, account) : users.bindEmail(code, account, password);
  std::move(bind).then([self, session, e](const ApiResult& result) {
    if (!self || !session) return;
    if (!result.success) {
      self->toast(result.message.value_or(humanReadableError(result.errCode)), true);
      if (account_ui::panelShown(self)) self->setBusy(false);
      return;
    }
    self->toast(completionText("绑定成功"));
    session->fetchUserInfo(std::nullopt, true).then([self, e](const ApiResult&) {
      if (!account_ui::panelShown(self)) return;
      self->setBusy(false);
      account_ui::closePanel(self, QVariant(true));
    });
  });
}

void showProfileCompletionDialog(Engine& engine) {
  logLine(QStringLiteral("[WxComplete] showWxCompleteProfileDialog() called"));
  auto& accounts = engine.get<MessengerAccounts>();
  QPointer<QWidget> window = accounts.mainWindow ? accounts.mainWindow() : nullptr;
  logLine(QStringLiteral("[WxComplete] navigatorKey.currentContext = ") + (window ? window->objectName() : QStringLiteral("null")));
  if (!window) {
    logLine(QStringLiteral("[WxComplete] context is null, aborting"));
    return;
  }
  Engine* e = &engine;
  QTimer::singleShot(accounts.completionDelayMs, &accounts, [e] {
    auto& accounts = e->get<MessengerAccounts>();
    QWidget* window = accounts.mainWindow ? accounts.mainWindow() : nullptr;
    logLine(QStringLiteral("[WxComplete] context after delay = ") + (window ? window->objectName() : QStringLiteral("null")));
    if (!window) {
      logLine(QStringLiteral("[WxComplete] context after delay is null, aborting"));
      return;
    }
    logLine(QStringLiteral("[WxComplete] isMobile=false, showing complete-profile..."));
    account_ui::openPanelForResult(*e, window, new ProfileCompletionPanel(*e), {400, {40, 36, 40, 40}, {140, 80, 140, 80}, 28},
                                   {});
  });
}
