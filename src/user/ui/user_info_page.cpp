#include "user/ui/user_info_page.h"

#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "sync/error_codes.h"
#include "user/account_rows.h"
#include "user/ui/account_flows.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/account_security_guard.h"
#include "user/ui/account_widgets.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/user_header_card.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"
#include "utils/color_ops.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using account_rows::RowAction;

namespace {
QString pageText(const char* text) { return QString::fromUtf8(text); }
}  // namespace

UserInfoPage::UserInfoPage(Engine& engine, std::function<void()> changed, QWidget* parent)
    : OvWidget(engine, parent), _changed(std::move(changed)) {
  setObjectName(QStringLiteral("userInfoPage"));
  _holder = new QVBoxLayout(this);
  _holder->setContentsMargins(0, 0, 0, 0);
  auto& users = engine.get<UserManager>();
  engine.get<MessengerAccounts>().addAccountListener(this, [this] { _refreshUser(); });
  connect(&users.birthdayVersion, &ChangeCounter::changed, this, &UserInfoPage::_loadBirthday);
  // A sign-in, sign-out or expiry elsewhere shows at once.
  connect(&users.authStateVersion, &ChangeCounter::changed, this, [this] {
    QTimer::singleShot(0, this, &UserInfoPage::rebuild);
  });
  connect(&engine.get<RemoteConfigManager>(), &RemoteConfigManager::changed, this, &UserInfoPage::rebuild);
  _birthday = users.getBirthdayDateInfo();
  rebuild();
}

UserInfoPage::~UserInfoPage() { engine().get<MessengerAccounts>().removeAccountListener(this); }

void UserInfoPage::_loadBirthday() {
  _birthday = engine().get<UserManager>().getBirthdayDateInfo();
  rebuild();
}

void UserInfoPage::_refreshUser() {
  auto& users = engine().get<UserManager>();
  if (!users.isLoggedIn()) return;
  QPointer<UserInfoPage> self(this);
  users.fetchUserInfo(std::nullopt, true).then([self](const ApiResult&) {
    if (!account_ui::panelShown(self)) return;
    self->rebuild();
    if (self->_changed) self->_changed();
  });
}

AccountSectionCard* UserInfoPage::cardOf(const QString& label) const {
  for (AccountSectionCard* card : _cards)
    if (card->buttonOf(label) || card->valueOf(label)) return card;
  return nullptr;
}

void UserInfoPage::closeSelf() { account_ui::closePanel(this); }

void UserInfoPage::paintEvent(QPaintEvent*) {
  // The page background and the title bar, inside the dialog's rounded corners.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.setClipPath(shape);
  p.fillRect(rect(), OvPanelColors::mobilePageBackground(s));
  if (_titleBar && _signedInView) p.fillRect(QRect(0, 0, width(), _titleBar->geometry().bottom() + 1), OvPanelColors::mobileHeaderPanel(s));
}

void UserInfoPage::rebuild() {
  auto& users = engine().get<UserManager>();
  const ColorScheme& s = scheme();
  _cards.clear();
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _signedInView = users.currentUser.has_value();
  if (!users.currentUser) {
    auto* signIn = new account_ui::PanelPrimaryButton(engine(), pageText("登录 / 注册"), body);
    signIn->setObjectName(QStringLiteral("pageSignIn"));
    signIn->setFixedWidth(220);
    connect(signIn, &QPushButton::clicked, this, [this] {
      QPointer<UserInfoPage> self(this);
      const auto changed = _changed;
      AuthDialog::show(engine(), this, [self, changed] {
        if (self) self->rebuild();
        if (changed) changed();
      });
    });
    auto* close = account_ui::closeButton(engine(), body);
    connect(close, &QPushButton::clicked, this, &UserInfoPage::closeSelf);
    column->addWidget(close, 0, Qt::AlignRight);
    column->addStretch(1);
    column->addWidget(signIn, 0, Qt::AlignCenter);
    column->addStretch(1);
  } else {
    // The title bar in the header colour, then the scrolling column.
    auto* bar = new QWidget(body);
    bar->setObjectName(QStringLiteral("pageTitleBar"));
    _titleBar = bar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 12, 14, 12);
    auto* title = account_ui::panelLabel(engine(), pageText("账号信息"), 17, 700, 1.0, bar);
    title->setObjectName(QStringLiteral("pageTitle"));
    barRow->addWidget(title, 1);
    auto* close = account_ui::closeButton(engine(), bar);
    connect(close, &QPushButton::clicked, this, &UserInfoPage::closeSelf);
    barRow->addWidget(close);
    column->addWidget(bar);

    auto* scroll = account_ui::transparentScrollArea(engine(), body);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 20);
    list->setSpacing(12);
    list->addWidget(new UserHeaderCard(engine(), {}, {}, QMargins(16, 16, 16, 16), 60, content));
    const QList<account_rows::Row> rows =
        account_rows::pageRows(*users.currentUser, _birthday, engine().get<RemoteConfigManager>().checkinEnabled());
    for (int card = 0; card <= 2; ++card) {
      QList<account_rows::Row> cardRows;
      for (const account_rows::Row& r : rows)
        if (r.card == card) cardRows << r;
      auto* section = new AccountSectionCard(engine(), cardRows, AccountSectionCard::Look::page, 56,
                                             [this](RowAction kind) { onRow(int(kind)); }, content);
      _cards << section;
      list->addWidget(section);
    }
    list->addSpacing(8);
    list->addWidget(new LogoutErrorMessage(engine(), content));
    QPointer<UserInfoPage> self(this);
    list->addWidget(logoutButton(engine(), content, [self] {
      if (!self) return;
      if (self->_changed) self->_changed();
      self->closeSelf();
    }));
    auto* remove = new OvButton(engine(), OvButton::Kind::text, pageText("删除账号"), content);
    remove->setObjectName(QStringLiteral("deleteAccount"));
    remove->setColors(std::nullopt, s.error);
    connect(remove, &QPushButton::clicked, this, &UserInfoPage::_startDeleteAccountFlow);
    list->addWidget(remove, 0, Qt::AlignCenter);
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
  }
  account_ui::replaceBody(_body, body, _holder);
}

void UserInfoPage::onRow(int kindValue) {
  const auto kind = RowAction(kindValue);
  auto& users = engine().get<UserManager>();
  if (!users.currentUser) return;
  const UserInfo record = *users.currentUser;
  QPointer<UserInfoPage> self(this);
  const auto refresh = [self] {
    if (self) self->_refreshUser();
  };
  switch (kind) {
    case RowAction::nickName:
      return account_flows::setNickName(engine(), this, account_flows::Screen::page, [self] {
        if (!self) return;
        self->rebuild();
        if (self->_changed) self->_changed();
      });
    case RowAction::birthday:
      return account_flows::setBirthday(engine(), this, account_flows::Screen::page, _birthday,
                                        [self](std::optional<DateInfo> birthday) {
                                          if (!self) return;
                                          self->_birthday = birthday;
                                          self->rebuild();
                                        });
    case RowAction::checkin:
      if (const auto& show = engine().get<UserSessionPorts>().screens.showCheckinDialog) show(this);
      return;
    case RowAction::phone: return account_flows::phoneOrEmail(engine(), this, record, true, refresh);
    case RowAction::email: return account_flows::phoneOrEmail(engine(), this, record, false, refresh);
    // A binding or unbinding tells the account listeners, which refresh the page.
    case RowAction::weixin: return account_flows::weixin(engine(), this, record, !record.weixinId.isEmpty(), {});
    case RowAction::password: return account_flows::password(engine(), this, refresh);
    case RowAction::none: return;
  }
}

// ---- deletion --------------------------------------------------------------------

void UserInfoPage::_startDeleteAccountFlow() {
  QPointer<UserInfoPage> self(this);
  account_guard::ensureLoginPasswordForAction(engine(), this, pageText(account_guard::kDeleteMessage),
                                              pageText(account_guard::kDeleteTitle), [self](bool ok) {
                                                if (ok && account_ui::panelShown(self)) self->_showDeleteAccountDialog();
                                              });
}

AccountDeletionForm::AccountDeletionForm(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("accountDeletionForm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(account_ui::panelLabel(engine, pageText("此操作不可恢复，将永久删除账号及其所有数据。"), 14, 400, 0.82, this));
  _password = new account_ui::PanelField(engine, pageText("请输入当前密码"), true, this);
  _password->setObjectName(QStringLiteral("deletePassword"));
  column->addWidget(_password);
  _dataLoss = new QCheckBox(pageText("我已明确删除账号后我的全部数据将删除"), this);
  _confirm = new QCheckBox(pageText("我确认要删除账号"), this);
  _dataLoss->setObjectName(QStringLiteral("dataLossBox"));
  _confirm->setObjectName(QStringLiteral("confirmBox"));
  for (QCheckBox* box : {_dataLoss, _confirm}) {
    box->setFont(uiFont(13));
    box->setCursor(Qt::PointingHandCursor);
    column->addWidget(box);
    connect(box, &QCheckBox::toggled, this, &AccountDeletionForm::changed);
  }
  connect(_password, &QLineEdit::textChanged, this, &AccountDeletionForm::changed);
  connect(_password, &QLineEdit::returnPressed, this, [this] {
    if (canDelete()) Q_EMIT submitted();
  });
}

bool AccountDeletionForm::canDelete() const {
  return _password->text().trimmed().size() >= 6 && _dataLoss->isChecked() && _confirm->isChecked();
}

void UserInfoPage::_showDeleteAccountDialog() {
  auto* card = new OvDialogCard(engine());
  card->setObjectName(QStringLiteral("accountDeletionCard"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 22, 20, 18);
  auto* form = new AccountDeletionForm(engine());
  auto* content = new DeleteConfirmDialog(engine(), pageText("删除账号"), form, card);
  layout->addWidget(content);
  card->setFixedWidth(400);
  OvButton* confirm = content->deleteButton();
  confirm->setText(pageText("确认删除"));
  confirm->setObjectName(QStringLiteral("confirmDelete"));
  confirm->setEnabled(false);
  connect(form, &AccountDeletionForm::changed, confirm, [form, confirm] { confirm->setEnabled(form->canDelete()); });
  connect(form, &AccountDeletionForm::submitted, confirm, [confirm] { confirm->click(); });
  QPointer<UserInfoPage> self(this);
  QPointer<AccountDeletionForm> held(form);
  auto* dialog = new OvModalDialog(engine(), this, card, [self, held](std::optional<QVariant> r) {
    if (!r || !r->toBool() || !held) return;
    const QString password = held->passwordField()->text().trimmed();
    if (self) self->doDelete(password);
  });
  dialog->setObjectName(QStringLiteral("accountDeletionDialog"));
  dialog->setDismissible(false);
  dialog->open();
  form->passwordField()->setFocus();
}

void UserInfoPage::doDelete(const QString& password) {
  QPointer<UserInfoPage> self(this);
  QPointer<QWidget> host(account_flows::hostWindow(this));
  Engine& engine = this->engine();
  QPointer<OvLoadingOverlay> busy = new OvLoadingOverlay(engine, this, pageText("删除中..."));
  busy->show();
  const auto changed = _changed;
  engine.get<UserManager>().deleteAccount(password).then([&engine, self, host, busy, changed](const ApiResult& result) {
    if (busy) busy->deleteLater();
    if (result.success) {
      engine.get<AdaptiveOperationFeedback>().success(host, pageText("账号已删除"));
      if (account_ui::panelShown(self)) {
        self->closeSelf();
        if (changed) changed();
      }
      return;
    }
    const auto report = [&engine, self, host, result] {
      account_flows::toast(engine, self, host,
                           result.message && !result.message->isEmpty() ? *result.message
                                                                        : pageText("删除失败(%1)").arg(result.errCode),
                           true);
    };
    if (result.errCode != errCodeNeedSetPassword || !account_ui::panelShown(self)) return report();
    // The service says there is no password: back through the guard when the record agrees.
    engine.get<UserManager>().fetchUserInfo(std::nullopt, true).then([&engine, self, report](const ApiResult&) {
      if (!account_ui::panelShown(self)) return;
      const auto& user = engine.get<UserManager>().currentUser;
      if (!user || user->hasPassword) return report();
      account_guard::ensureLoginPasswordForAction(engine, self, pageText(account_guard::kDeleteMessage),
                                                  pageText(account_guard::kDeleteTitle), [self](bool ok) {
                                                    if (ok && account_ui::panelShown(self)) self->_showDeleteAccountDialog();
                                                  });
    });
  });
}

void showAccountPage(Engine& engine, QWidget* context, std::function<void()> changedOrClosed) {
  auto* page = new UserInfoPage(engine, changedOrClosed);
  account_ui::openPageBoxDialog(engine, context, page, QSize(440, 560), 20, [changedOrClosed](std::optional<QVariant>) {
    if (changedOrClosed) changedOrClosed();
  })->setObjectName(QStringLiteral("accountPageDialog"));
}
