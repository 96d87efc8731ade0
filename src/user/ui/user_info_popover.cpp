#include "user/ui/user_info_popover.h"

#include "app/theme/ui/image_theme_material.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "user/account_rows.h"
#include "user/ui/account_flows.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/account_widgets.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/user_header_card.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"
#include "utils/color_ops.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using account_rows::RowAction;

namespace {

QString popoverText(const char* text) { return QString::fromUtf8(text); }

constexpr int kPopoverWidth = 320;
constexpr int kPopoverArrow = 10;

// The popover's card: rounded, with an arrow on its left edge pointing at the
// anchor's middle (none in the centred dialog).
class UserPopoverCard final : public OvWidget {
 public:
  UserPopoverCard(Engine& engine, QWidget* anchor) : OvWidget(engine), _anchor(anchor) {
    setObjectName(QStringLiteral("userPopoverCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(anchor ? kPopoverArrow : 0, 0, 0, 0);
    setFixedWidth(kPopoverWidth + (anchor ? kPopoverArrow : 0));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const double left = _anchor ? kPopoverArrow : 0;
    QPainterPath shape;
    // 18 beside its entry, 20 as the centred dialog.
    const double radius = _anchor ? 18 : 20;
    shape.addRoundedRect(QRectF(left + 0.5, 0.5, width() - left - 1, height() - 1), radius, radius);
    if (_anchor) {
      const double y = std::clamp(double(mapFromGlobal(_anchor->mapToGlobal(QPoint(0, _anchor->height() / 2))).y()), 24.0,
                                  height() - 24.0);
      QPainterPath arrow;
      arrow.moveTo(left + 1, y - 9);
      arrow.lineTo(1, y);
      arrow.lineTo(left + 1, y + 9);
      arrow.closeSubpath();
      shape = shape.united(arrow);
    }
    p.setPen(QPen(colorops::at(s.outlineVariant, 0.6), 1));
    p.setBrush(ImageThemeMaterial::chromeSurface(this, OvPanelColors::embeddedWorkspace(s)));
    p.drawPath(shape);
  }

 private:
  QPointer<QWidget> _anchor;
};

void openPopoverIn(Engine& engine, QWidget* context, QWidget* anchor, std::function<void()> changed) {
  auto* card = new UserPopoverCard(engine, anchor);
  auto* popover = new UserInfoPopover(engine, std::move(changed), card);
  card->layout()->addWidget(popover);
  auto* dialog = new OvModalDialog(engine, context, card, {});
  dialog->setObjectName(QStringLiteral("userInfoPopover"));
  dialog->setBarrierColor(colorops::at(QColor(Qt::black), 0.20));
  // The centred dialog keeps 60 px beside it and 80 px above and below.
  dialog->setCardBounds(anchor ? QMargins(12, 16, 12, 16) : QMargins(60, 80, 60, 80),
                        QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->open();
  if (anchor) dialog->setCardAnchor(anchor->mapToGlobal(QPoint(anchor->width() - 4, -24)));
}

}  // namespace

// ---- detail list -----------------------------------------------------------------

UserDetailList::UserDetailList(Engine& engine, QWidget* screen, std::function<void()> changed,
                               std::function<void()> nickNameAction, std::function<void()> birthdayAction,
                               std::optional<DateInfo> birthday, QWidget* parent)
    : OvWidget(engine, parent), _screen(screen), _changed(std::move(changed)), _nickNameAction(std::move(nickNameAction)),
      _birthdayAction(std::move(birthdayAction)) {
  setObjectName(QStringLiteral("userDetailList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto& user = engine.get<UserManager>().currentUser;
  if (!user) return;
  const QList<account_rows::Row> rows =
      account_rows::detailListRows(*user, birthday, engine.get<RemoteConfigManager>().checkinEnabled());
  for (int card = 0; card <= 3; ++card) {
    QList<account_rows::Row> cardRows;
    for (const account_rows::Row& r : rows)
      if (r.card == card) cardRows << r;
    if (cardRows.isEmpty()) continue;
    auto* section = new AccountSectionCard(engine, cardRows, AccountSectionCard::Look::popover, 50,
                                           [this](RowAction kind) { onRow(int(kind)); }, this);
    _cards << section;
    column->addWidget(section);
  }
}

AccountSectionCard* UserDetailList::cardOf(const QString& label) const {
  for (AccountSectionCard* card : _cards)
    if (card->buttonOf(label) || card->valueOf(label)) return card;
  return nullptr;
}

void UserDetailList::onRow(int kindValue) {
  auto& users = engine().get<UserManager>();
  if (!users.currentUser || !_screen) return;
  const UserInfo record = *users.currentUser;
  QWidget* screen = _screen;
  Engine& engine = this->engine();
  const QPointer<QWidget> heldScreen(screen);
  const auto changed = _changed;
  // The list may be rebuilt while a flow runs: the refresh belongs to the screen.
  const auto refresh = [&engine, heldScreen, changed] {
    engine.get<UserManager>().fetchUserInfo().then([heldScreen, changed](const ApiResult&) {
      if (account_ui::panelShown(heldScreen) && changed) changed();
    });
  };
  switch (RowAction(kindValue)) {
    case RowAction::nickName:
      if (_nickNameAction) _nickNameAction();
      return;
    case RowAction::birthday:
      if (_birthdayAction) _birthdayAction();
      return;
    case RowAction::checkin:
      if (const auto& show = engine.get<UserSessionPorts>().screens.showCheckinDialog) show(screen);
      return;
    case RowAction::phone: return account_flows::phoneOrEmail(engine, screen, record, true, refresh);
    case RowAction::email: return account_flows::phoneOrEmail(engine, screen, record, false, refresh);
    case RowAction::weixin:
      return account_flows::weixin(engine, screen, record, !record.weixinId.trimmed().isEmpty(), refresh);
    case RowAction::password: return account_flows::password(engine, screen, refresh);
    case RowAction::none: return;
  }
}

// ---- popover ---------------------------------------------------------------------

UserInfoPopover::UserInfoPopover(Engine& engine, std::function<void()> changed, QWidget* parent)
    : OvWidget(engine, parent), _changed(std::move(changed)) {
  setObjectName(QStringLiteral("userInfoPopoverBody"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _scroll = account_ui::transparentScrollArea(engine, this);
  _column->addWidget(_scroll, 1);
  auto& users = engine.get<UserManager>();
  engine.get<MessengerAccounts>().addAccountListener(this, [this] {
    rebuild();
    if (_changed) _changed();
  });
  connect(&users.birthdayVersion, &ChangeCounter::changed, this, &UserInfoPopover::_loadBirthday);
  connect(&users.authStateVersion, &ChangeCounter::changed, this, [this] {
    QTimer::singleShot(0, this, &UserInfoPopover::rebuild);
  });
  connect(&engine.get<RemoteConfigManager>(), &RemoteConfigManager::changed, this, &UserInfoPopover::rebuild);
  _birthday = users.getBirthdayDateInfo();
  rebuild();
}

UserInfoPopover::~UserInfoPopover() { engine().get<MessengerAccounts>().removeAccountListener(this); }

QSize UserInfoPopover::sizeHint() const {
  const QSize content = _body ? _body->sizeHint() : QSize(kPopoverWidth, 120);
  return {kPopoverWidth, content.height()};
}

void UserInfoPopover::_loadBirthday() {
  _birthday = engine().get<UserManager>().getBirthdayDateInfo();
  rebuild();
}

void UserInfoPopover::close() { account_ui::closePanel(this); }

void UserInfoPopover::_doSetNickName() {
  QPointer<UserInfoPopover> self(this);
  account_flows::setNickName(engine(), this, account_flows::Screen::popover, [self] {
    if (!self) return;
    self->rebuild();
    if (self->_changed) self->_changed();
  });
}

void UserInfoPopover::_doSetBirthday() {
  QPointer<UserInfoPopover> self(this);
  account_flows::setBirthday(engine(), this, account_flows::Screen::popover, _birthday, [self](std::optional<DateInfo> b) {
    if (!self) return;
    self->_birthday = b;
    self->rebuild();
  });
}

void UserInfoPopover::rebuild() {
  auto& users = engine().get<UserManager>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 14);
  column->setSpacing(10);
  _signedInView = users.isLoggedIn();
  if (!_signedInView) {
    auto* signIn = new OvButton(engine(), OvButton::Kind::text, popoverText("登录 / 注册"), body);
    signIn->setObjectName(QStringLiteral("popoverSignIn"));
    connect(signIn, &QPushButton::clicked, this, [this] {
      QWidget* host = account_flows::hostWindow(this);
      const auto changed = _changed;
      Engine& engine = this->engine();
      close();
      AuthDialog::show(engine, host, [changed] {
        if (changed) changed();
      });
    });
    column->addSpacing(24);
    column->addWidget(signIn, 0, Qt::AlignCenter);
    column->addSpacing(24);
  } else {
    column->addWidget(new UserHeaderCard(engine(), {}, {}, QMargins(16, 16, 16, 16), 60, body));
    QPointer<UserInfoPopover> self(this);
    _list = new UserDetailList(
        engine(), this,
        [self] {
          if (!self) return;
          self->rebuild();
          if (self->_changed) self->_changed();
        },
        [self] {
          if (self) self->_doSetNickName();
        },
        [self] {
          if (self) self->_doSetBirthday();
        },
        _birthday, body);
    column->addWidget(_list);
    column->addWidget(new LogoutErrorMessage(engine(), body));
    column->addWidget(logoutButton(engine(), body, [self] {
      if (!self) return;
      // Closed first; the opener hears of it after.
      const auto changed = self->_changed;
      self->close();
      if (changed) changed();
    }));
    auto* footer = account_ui::panelLabel(engine(), popoverText("Oruvelia · 掌控每一天"), 11.5, 400, 0.45, body);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
  }
  // The old body goes on a later turn: a rebuild may start from one of its buttons.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _scroll->setWidget(body);
  _body = body;
  updateGeometry();
}

void openUserInfoPopover(Engine& engine, QWidget* anchor, std::function<void()> changed) {
  openPopoverIn(engine, anchor, anchor, std::move(changed));
}

void openUserInfoPopoverCentered(Engine& engine, QWidget* context, std::function<void()> changed) {
  openPopoverIn(engine, context, nullptr, std::move(changed));
}
