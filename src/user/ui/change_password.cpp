#include "user/ui/change_password.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "user/account_input_validator.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/bind_account_panel.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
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

QString pwdText(const char* text) { return QString::fromUtf8(text); }

QString pwdTabLabel(PwdMode mode) {
  switch (mode) {
    case PwdMode::loggedIn: return pwdText("原密码");
    case PwdMode::phoneReset: return pwdText("手机找回");
    case PwdMode::emailReset: return pwdText("邮箱找回");
  }
  return {};
}

// The modes a signed-in user's record offers, in their fixed order.
QList<PwdMode> pwdModesOf(const UserInfo& user) {
  QList<PwdMode> modes;
  if (user.hasPassword) modes << PwdMode::loggedIn;
  if (!user.phone.isEmpty()) modes << PwdMode::phoneReset;
  if (!user.email.isEmpty()) modes << PwdMode::emailReset;
  return modes;
}

// The window under every dialog that stands over it.
QWidget* pwdMainWindowOf(QWidget* widget) {
  QWidget* w = widget ? widget->window() : nullptr;
  while (auto* dialog = qobject_cast<OvModalDialog*>(w)) w = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  return w;
}

}  // namespace

ChangePasswordPanel::ChangePasswordPanel(Engine& engine, const QString& title, PwdMode initialMode, bool inDialog,
                                         QWidget* parent)
    : OvWidget(engine, parent),
      _title(title),
      _inDialog(inDialog),
      _oldPasswordController(new PanelField(engine, pwdText("原密码"), true)),
      _newPasswordController(new PanelField(engine, pwdText("设置新密码"), true)),
      _accountController(new PanelField(engine, pwdText("手机号"))),
      _codeController(new PanelField(engine, pwdText("验证码"))),
      _countdown(new CodeCountdown(this)) {
  setObjectName(QStringLiteral("changePasswordPanel"));
  _oldPasswordController->setObjectName(QStringLiteral("oldPassword"));
  _newPasswordController->setObjectName(QStringLiteral("newPassword"));
  _accountController->setObjectName(QStringLiteral("account"));
  _codeController->setObjectName(QStringLiteral("code"));
  _codeController->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(6);
  if (inDialog) {
    _subtitleLabel = account_ui::addDialogHeader(engine, outer, this, title, {}, false);
  } else {
    _subtitleLabel = account_ui::panelLabel(engine, {}, 12.5, 400, 0.6, this);
    _subtitleLabel->setObjectName(QStringLiteral("panelSubtitle"));
    outer->addWidget(_subtitleLabel);
  }
  outer->addSpacing(10);
  _content = new QWidget(this);
  _body = new QVBoxLayout(_content);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(12);
  outer->addWidget(_content);
  connect(_countdown, &CodeCountdown::changed, this, &ChangePasswordPanel::refreshCodeButton);
  initModes(initialMode);
  rebuild();
}

void ChangePasswordPanel::initModes(PwdMode initialMode) {
  const auto& users = engine().get<UserManager>();
  _availableModes = users.currentUser ? pwdModesOf(*users.currentUser) : QList<PwdMode>{PwdMode::phoneReset, PwdMode::emailReset};
  _mode = _availableModes.contains(initialMode) ? initialMode
          : _availableModes.isEmpty()           ? PwdMode::phoneReset
                                                : _availableModes.first();
  _prefillAccount();
}

QString ChangePasswordPanel::_subtitle() const {
  const auto& users = engine().get<UserManager>();
  if (!users.currentUser) return pwdText("通过手机号或邮箱重置登录密码");
  return users.currentUser->hasPassword ? pwdText("修改或重置登录密码") : pwdText("设置登录密码，方便后续登录");
}

QString ChangePasswordPanel::subtitleText() const { return _subtitleLabel->text(); }

QStringList ChangePasswordPanel::tabLabels() const {
  QStringList out;
  for (QPushButton* tab : _tabs) out << tab->text();
  return out;
}

void ChangePasswordPanel::_prefillAccount() {
  const auto& users = engine().get<UserManager>();
  const QString phone = users.currentUser ? users.currentUser->phone : QString();
  const QString email = users.currentUser ? users.currentUser->email : QString();
  if (_mode == PwdMode::phoneReset && !phone.isEmpty()) _accountController->setText(phone);
  else if (_mode == PwdMode::emailReset && !email.isEmpty()) _accountController->setText(email);
  else _accountController->clear();
}

void ChangePasswordPanel::_rebuildModes() {
  const auto& users = engine().get<UserManager>();
  _availableModes = users.currentUser ? pwdModesOf(*users.currentUser) : QList<PwdMode>{};
  if (!_availableModes.isEmpty() && !_availableModes.contains(_mode)) _mode = _availableModes.first();
  _prefillAccount();
  rebuild();
}

void ChangePasswordPanel::_switchMode(PwdMode mode) {
  if (mode == _mode) return;
  Utils::playVibration();
  _mode = mode;
  _codeController->clear();
  _countdown->stop();
  _prefillAccount();
  rebuild();
}

void ChangePasswordPanel::rebuild() {
  Engine& e = engine();
  _subtitleLabel->setText(_subtitle());
  // Everything but the kept fields goes; the fields are put back where the mode wants them.
  for (QWidget* keep : {static_cast<QWidget*>(_oldPasswordController), static_cast<QWidget*>(_newPasswordController),
                        static_cast<QWidget*>(_accountController), static_cast<QWidget*>(_codeController)}) {
    keep->hide();
    keep->setParent(this);
  }
  while (QLayoutItem* item = _body->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget(); w && w != _codeController) w->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  _tabs.clear();
  _sendCodeButton = nullptr;
  _confirm = nullptr;

  if (_availableModes.size() >= 2) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const PwdMode mode : std::as_const(_availableModes)) {
      auto* tab = new QPushButton(pwdTabLabel(mode), _content);
      tab->setObjectName(QStringLiteral("modeTab"));
      account_ui::styleModeTab(e, tab, mode == _mode);
      connect(tab, &QPushButton::clicked, this, [this, mode] { _switchMode(mode); });
      row->addWidget(tab, 1);
      _tabs << tab;
    }
    _body->addLayout(row);
  }
  if (_availableModes.isEmpty()) {
    auto* note = account_ui::panelLabel(e, pwdText("需要先绑定手机号或邮箱才能设置密码"), 13, 400, 0.75, _content);
    note->setObjectName(QStringLiteral("needBinding"));
    note->setAlignment(Qt::AlignCenter);
    _body->addWidget(note);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const ColorScheme& s = scheme();
    auto* phone = new OvButton(e, OvButton::Kind::tonal, pwdText("绑定手机号"), _content);
    phone->setObjectName(QStringLiteral("bindPhone"));
    phone->setIcon(materialQIcon(QStringLiteral("phone_iphone"), 18, s.primary));
    auto* mail = new OvButton(e, OvButton::Kind::tonal, pwdText("绑定邮箱"), _content);
    mail->setObjectName(QStringLiteral("bindEmail"));
    mail->setIcon(materialQIcon(QStringLiteral("mail"), 18, s.primary));
    connect(phone, &QPushButton::clicked, this, &ChangePasswordPanel::bindPhoneFromEmptyState);
    connect(mail, &QPushButton::clicked, this, &ChangePasswordPanel::bindEmailFromEmptyState);
    row->addWidget(phone, 1);
    row->addWidget(mail, 1);
    _body->addLayout(row);
    return;
  }
  if (_mode == PwdMode::loggedIn) {
    _body->addWidget(_oldPasswordController);
    _oldPasswordController->show();
  } else {
    const bool phone = _mode == PwdMode::phoneReset;
    _accountController->setPlaceholderText(phone ? pwdText("手机号") : pwdText("邮箱"));
    _accountController->setInputMethodHints(phone ? Qt::ImhDialableCharactersOnly : Qt::ImhEmailCharactersOnly);
    _body->addWidget(_accountController);
    _accountController->show();
    _sendCodeButton = account_ui::addCodeRow(e, _body, _content, _codeController, [this] {
      Utils::playVibration();
      _sendCode();
    });
  }
  _body->addWidget(_newPasswordController);
  _newPasswordController->show();
  _confirm = new PanelPrimaryButton(e, pwdText("确认"), _content);
  _confirm->setObjectName(QStringLiteral("confirm"));
  connect(_confirm, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _submit();
  });
  _body->addSpacing(4);
  _body->addWidget(_confirm);
  setBusy(_busy);
}

void ChangePasswordPanel::refreshCodeButton() {
  if (!_sendCodeButton) return;
  _sendCodeButton->setText(_countdown->buttonText());
  _sendCodeButton->setEnabled(!_countdown->counting() && !_busy);
}

void ChangePasswordPanel::setBusy(bool busy) {
  _busy = busy;
  if (_confirm) _confirm->setBusy(busy);
  refreshCodeButton();
}

void ChangePasswordPanel::toast(const QString& text, bool error) { account_ui::panelToast(engine(), this, text, error); }

std::optional<QString> ChangePasswordPanel::_validateRecoveryAccount(const QString& account) const {
  switch (_mode) {
    case PwdMode::emailReset: return AccountInputValidator::validateEmail(account);
    case PwdMode::phoneReset: return AccountInputValidator::validatePhone(account);
    case PwdMode::loggedIn: break;
  }
  return std::nullopt;
}

void ChangePasswordPanel::_sendCode() {
  const QString account = _accountController->text().trimmed();
  if (const auto message = _validateRecoveryAccount(account)) return toast(*message);
  if (_countdown->counting() || _busy) return;
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QPointer<ChangePasswordPanel> self(this);
  auto send = _mode == PwdMode::phoneReset ? users.sendSmsCode(account, QStringLiteral("3"))
                                           : users.sendEmailCode(account, QStringLiteral("3"));
  std::move(send).then([self](const ApiResult& result) {
    if (!account_ui::panelShown(self)) return;
    if (result.success) {
      self->toast(pwdText("验证码已发送"));
      self->_countdown->start();
    } else {
      self->toast(result.message.value_or(pwdText("发送失败(") + QString::number(result.errCode) + u')'), true);
    }
    self->setBusy(false);
  });
}

void ChangePasswordPanel::_submit() {
  const QString newPassword = _newPasswordController->text().trimmed();
  if (newPassword.size() < 6) return toast(pwdText("请设置至少6位新密码"));
  const QString account = _accountController->text().trimmed();
  const QString code = _codeController->text().trimmed();
  const QString oldPassword = _oldPasswordController->text().trimmed();
  if (_mode == PwdMode::loggedIn) {
    if (oldPassword.isEmpty()) return toast(pwdText("请输入原密码"));
  } else {
    if (const auto message = _validateRecoveryAccount(account)) return toast(*message);
    if (code.isEmpty()) return toast(pwdText("请输入验证码"));
  }
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QCoro::Task<ApiResult> change = _mode == PwdMode::loggedIn ? users.updatePasswordByOldTask(newPassword, oldPassword)
                                  : _mode == PwdMode::phoneReset ? users.resetPasswordByPhone(code, newPassword, account)
                                                                 : users.resetPasswordByEmail(code, account, newPassword);
  QPointer<ChangePasswordPanel> self(this);
  QPointer<UserManager> session(&users);
  Engine* e = &engine();
  std::move(change).then([self, session, e](const ApiResult& result) {
    if (!session) return;
    if (!result.success) {
      if (!self) return;
      self->toast(result.message.value_or(pwdText("修改失败(") + QString::number(result.errCode) + u')'), true);
      if (account_ui::panelShown(self)) self->setBusy(false);
      return;
    }
    QString token;
    if (result.data.is_object())
      if (const auto it = result.data.find("token"); it != result.data.end() && !it->is_null())
        token = it->is_string() ? json::toQ(it->get<std::string>()) : json::toQ(it->dump());
    if (!token.isEmpty()) {
      session->setToken(token);
      session->fetchUserInfo().then([self, e](const ApiResult&) {
        if (account_ui::panelShown(self)) account_ui::closePanel(self, QVariant(true));
        if (self) account_ui::panelToast(*e, self, pwdText("修改成功，已更新登录状态"));
      });
      return;
    }
    // The password changed without a new token: sign in again. The unsent changes stay.
    QPointer<QWidget> mainWindow = pwdMainWindowOf(self);
    session->logout().then([self, session, e, mainWindow](bool signedOut) {
      if (!session) return;
      if (!signedOut) session->markSessionExpired(pwdText("密码已修改，请重新登录；未上传的本地修改已保留"));
      const QString text = signedOut ? pwdText("修改成功，已退出，请重新登录") : pwdText("修改成功，请重新登录；未上传的本地修改已保留");
      if (account_ui::panelShown(self)) account_ui::closePanel(self, QVariant(true));
      // Told in the sign-in dialog that follows: a toast on the window would lie under it.
      QTimer::singleShot(120, session, [e, mainWindow, text] {
        if (mainWindow) AuthDialog::show(*e, mainWindow, {}, text);
      });
    });
  });
}

void ChangePasswordPanel::afterBinding(bool bound) {
  if (!bound || !account_ui::panelShown(this)) return;
  QPointer<ChangePasswordPanel> self(this);
  engine().get<UserManager>().fetchUserInfo(std::nullopt, true).then([self](const ApiResult&) {
    if (account_ui::panelShown(self)) self->_rebuildModes();
  });
}

void ChangePasswordPanel::bindPhoneFromEmptyState() {
  Utils::playVibration();
  QPointer<ChangePasswordPanel> self(this);
  showBindPhone(engine(), this, [self](std::optional<bool> bound) {
    if (self) self->afterBinding(bound == true);
  });
}

void ChangePasswordPanel::bindEmailFromEmptyState() {
  Utils::playVibration();
  QPointer<ChangePasswordPanel> self(this);
  showBindEmail(engine(), this, [self](std::optional<bool> bound) {
    if (self) self->afterBinding(bound == true);
  });
}

void showChangePassword(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done) {
  const auto& users = engine.get<UserManager>();
  const bool has = users.currentUser && users.currentUser->hasPassword;
  account_ui::openPanelForResult(engine, context,
                                 new ChangePasswordPanel(engine, has ? pwdText("修改密码") : pwdText("设置密码"), PwdMode::loggedIn),
                                 account_ui::compactPanelLook(), std::move(done));
}

void showForgotPassword(Engine& engine, QWidget* context, std::function<void(std::optional<bool>)> done) {
  account_ui::openPanelForResult(engine, context, new ChangePasswordPanel(engine, pwdText("找回密码"), PwdMode::phoneReset),
                                 account_ui::compactPanelLook(), std::move(done));
}
