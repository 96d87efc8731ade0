#include "settings/ui/settings_phone_menu.h"

#include "settings/ui/home_widget_settings_widget.h"

#include "calendar/holiday/ui/holiday_manage_page.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"  // holiday_manage_page.h needs OvModalDialog complete
#include "common/ui/ov_navigator.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/ui/about_page.h"
#include "settings/ui/ai_settings_widget.h"
#include "settings/ui/appearance_settings_widget.h"
#include "settings/ui/basic_settings_widget.h"
#include "settings/ui/calendar_settings_widget.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/nav_tab_settings_page.h"
#include "settings/ui/note_settings_widget.h"
#include "settings/ui/notification_settings_widget.h"
#include "settings/ui/record_settings_widget.h"
#include "settings/ui/todo_settings_widget.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/ui/my_web_view.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace settings_phone_detail {

void setTextColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// A full phone page: a title bar with a back button over one settings body.
class PhonePage final : public OvWidget {
 public:
  PhonePage(Engine& engine, const QString& title, QWidget* body, bool headerColouredBody, QWidget* action = nullptr)
      : OvWidget(engine), _headerColouredBody(headerColouredBody) {
    setObjectName(QStringLiteral("settings_phone_page"));
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto* back = new QToolButton;
    back->setToolTip(QStringLiteral("返回"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setAutoRaise(true);
    back->setIcon(QIcon(ovIconPixmap(OvIcon::chevronLeft, 22, scheme().onSurface)));
    connect(back, &QToolButton::clicked, this, [this] {
      if (auto* nav = OvNavigator::of(this)) nav->pop();
    });
    row->addWidget(back);
    auto* label = new QLabel(title);
    label->setFont(uiFont(17, 600));
    setTextColor(label, scheme().onSurface);
    row->addWidget(label, 1);
    if (action) row->addWidget(action);
    column->addWidget(bar);
    column->addWidget(body, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ColorScheme& s = scheme();
    p.fillRect(rect(), _headerColouredBody ? OvPanelColors::mobileHeaderPanel(s) : OvPanelColors::mobilePageBackground(s));
    p.fillRect(QRect(0, 0, width(), 52), OvPanelColors::mobileHeaderPanel(s));
  }

 private:
  bool _headerColouredBody;
};

// One row of the compact landscape menu.
class CompactRow final : public QAbstractButton {
 public:
  CompactRow(OvWidget& owner, OvIconSource icon, const QString& title, bool selected)
      : _owner(owner), _icon(std::move(icon)), _selected(selected) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_selected) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 8, 8);
      QColor bg = s.primary;
      bg.setAlpha(31);
      p.fillPath(path, bg);
    }
    const QColor color = _selected ? s.primary : s.onSurface;
    paintOvIcon(p, _icon, QRectF(18, (height() - 18) / 2.0, 18, 18), color);
    p.setFont(_owner.uiFont(13.5, _selected ? 600 : 500));
    p.setPen(color);
    p.drawText(QRectF(rect()).adjusted(46, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  OvWidget& _owner;
  OvIconSource _icon;
  bool _selected;
};

// The account header: the user's name, or an invitation to sign in.
class AccountHeader final : public QAbstractButton {
 public:
  AccountHeader(OvWidget& owner, bool compact, bool canSignIn) : _owner(owner), _compact(compact), _canSignIn(canSignIn) {
    setObjectName(QStringLiteral("settings_account_header"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(compact ? 64 : 92);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    const auto& users = _owner.engine().get<UserManager>();
    const bool signedIn = users.isLoggedIn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double avatar = _compact ? 44 : 60;
    const double pad = _compact ? 12 : 16;
    if (!_compact) {
      QPainterPath card;
      card.addRoundedRect(QRectF(rect()), 18, 18);
      p.fillPath(card, OvPanelColors::mobileSectionCard(s));
    }
    const QRectF circle(pad, (height() - avatar) / 2.0, avatar, avatar);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, 0.12));
    p.drawEllipse(circle);
    const QString name = signedIn ? users.currentUser->nickName : QStringLiteral("未登录");
    p.setPen(s.primary);
    p.setFont(_owner.uiFont(avatar * 0.42, 600));
    p.drawText(circle, Qt::AlignCenter, name.left(1));
    const QRectF text(circle.right() + 12, 0, width() - circle.right() - 24, height());
    p.setPen(s.onSurface);
    p.setFont(_owner.uiFont(_compact ? 14 : 17, 600));
    p.drawText(text.adjusted(0, 0, 0, -height() / 2.0 + 2), Qt::AlignLeft | Qt::AlignBottom, name);
    p.setPen(s.onSurfaceVariant);
    p.setFont(_owner.uiFont(12));
    const QString line = signedIn ? QStringLiteral("查看个人信息") : _canSignIn ? QStringLiteral("点击登录") : QString();
    p.drawText(text.adjusted(0, height() / 2.0 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, line);
  }

 private:
  OvWidget& _owner;
  bool _compact;
  bool _canSignIn;
};

}  // namespace settings_phone_detail

namespace spd = settings_phone_detail;

SettingsPhoneMenu::SettingsPhoneMenu(Engine& engine, SettingsAccountHooks hooks, QWidget* parent)
    : OvWidget(engine, parent), _hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("settings_phone_menu"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

QWidget* makeSettingsPhonePage(Engine& engine, const QString& title, QWidget* body, bool headerColouredBody,
                               QWidget* action) {
  return new spd::PhonePage(engine, title, body, headerColouredBody, action);
}

QList<SettingsPhoneMenu::Entry> SettingsPhoneMenu::entries() const {
  Engine& e = engine();
  auto page = [&e](const QString& title, std::function<QWidget*()> body, bool headerColoured = false) {
    return [&e, title, body, headerColoured]() -> QWidget* {
      return new spd::PhonePage(e, title, body(), headerColoured);
    };
  };
  QList<Entry> out;
  out << Entry{QStringLiteral("settings_outlined"), QStringLiteral("软件设置"),
               page(QStringLiteral("基础设置"), [&e] { return new BasicSettingsWidget(e, true); })};
  out << Entry{QStringLiteral("sync"), QStringLiteral("云同步"),
               page(QStringLiteral("云同步"), [&e] { return new CloudSyncSettingsPage(e, false, true); })};
  out << Entry{QStringLiteral("palette_outlined"), QStringLiteral("外观设置"), page(QStringLiteral("外观设置"), [&e] { return new AppearanceSettingsWidget(e, true); })};
  out << Entry{QStringLiteral("calendar_month_outlined"), QStringLiteral("日历设置"), page(QStringLiteral("日历设置"), [&e] { return new CalendarSettingsWidget(e, true); })};
  out << Entry{QStringLiteral("check_circle_outlined"), QStringLiteral("待办设置"), page(QStringLiteral("待办设置"), [&e] { return new TodoSettingsWidget(e, true); })};
  out << Entry{QStringLiteral("sticky_note_2_outlined"), QStringLiteral("便签设置"), page(QStringLiteral("便签设置"), [&e] { return new NoteSettingsWidget(e, true); })};
  out << Entry{QStringLiteral("show_chart"), QStringLiteral("追踪设置"), page(QStringLiteral("追踪设置"), [&e] { return new RecordSettingsWidget(e, true); })};
  if (e.get<RemoteConfigManager>().aiEnabled())
    out << Entry{QStringLiteral("auto_awesome_outlined"), QStringLiteral("智能设置"), page(QStringLiteral("智能设置"), [&e] { return new AISettingsWidget(e, true); })};
  out << Entry{QStringLiteral("notifications_outlined"), QStringLiteral("声音与提醒"),
               page(QStringLiteral("声音与提醒"), [&e] { return new NotificationSettingsWidget(e, true); }, true)};
  out << Entry{QStringLiteral("apps_outlined"), QStringLiteral("桌面小组件"), [&e] { return HomeWidgetSettingsPage::create(e); }};
  out << Entry{QStringLiteral("view_column"), QStringLiteral("底部导航栏"), [&e]() -> QWidget* { return NavTabSettingsPage::asPage(e); }};
  out << Entry{QStringLiteral("celebration"), QStringLiteral("节日管理"), [&e] { return new HolidayManagePage(e); }};
  out << Entry{QStringLiteral("share_outlined"), QStringLiteral("关联与导入"), page(QStringLiteral("关联与导入"), [&e, linked = _hooks.linkedAccountsPage] { return new IntegrationImportPage(e, linked); })};
  if (!AboutPage::siteAddress().isEmpty())  // the help pages live on the site
    out << Entry{OvIcon::help, QStringLiteral("帮助与反馈"), [&e]() -> QWidget* {
                 auto* view = new MyWebView(e, MyWebView::Options{.url = QUrl(productSitePage(AboutPage::siteAddress(), QStringLiteral("faq.html"))),
                                                                  .title = QStringLiteral("帮助与反馈")});
                 QObject::connect(view, &MyWebView::closeRequested, view, [view] {
                   if (auto* nav = OvNavigator::of(view)) nav->pop();
                 });
                 return view;
               }};
  out << Entry{QStringLiteral("info_outlined"), QStringLiteral("关于软件"), page(QStringLiteral("关于软件"), [&e] { return new AboutPage(e); })};
  return out;
}

void SettingsPhoneMenu::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  followOrientation();
}

void SettingsPhoneMenu::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  followOrientation();
}

void SettingsPhoneMenu::followOrientation() {
  // Sizes before it is shown are a layout's first guesses, not the window's.
  if (!isVisible()) return;
  const bool landscape = width() > height();
  if (_built && landscape == _landscape) return;
  _landscape = landscape;
  rebuild();
}

void SettingsPhoneMenu::rebuild() {
  _built = true;
  if (_body) {
    layout()->removeWidget(_body);
    _body->deleteLater();
  }
  _body = new QWidget(this);
  layout()->addWidget(_body);
  _right = nullptr;
  _groupSizes.clear();
  const QList<Entry> list = entries();
  const ColorScheme& s = scheme();

  if (!_landscape) {
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QLabel(QStringLiteral("设置"));
    bar->setObjectName(QStringLiteral("settings_phone_title"));
    bar->setFixedHeight(52);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFont(uiFont(17, 600));
    spd::setTextColor(bar, s.onSurface);
    column->addWidget(bar);
    auto* content = new QWidget;
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(16, 12, 16, 32);
    items->setSpacing(12);
    items->addWidget(makeAccountHeader(false));
    QList<QList<QWidget*>> groups(3);
    for (int i = 0; i < list.size(); ++i) {
      const int group = list[i].title == u"关联与导入" ? 1 : list[i].title == u"帮助与反馈" || list[i].title == u"关于软件" ? 2 : 0;
      groups[group] << new SettingTile(engine(), list[i].icon, list[i].title, [this, i] { go(i); });
    }
    for (const auto& g : groups) {
      _groupSizes << int(g.size());
      items->addWidget(new SettingGroup(engine(), g));
    }
    items->addSpacing(80);
    items->addStretch(1);
    column->addWidget(makeSettingsScroll(engine(), content), 1);
    return;
  }

  auto* row = new QHBoxLayout(_body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* left = new QWidget;
  left->setObjectName(QStringLiteral("settings_phone_left"));
  left->setFixedWidth(220);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 8, 0, 8);
  leftColumn->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(8, 0, 12, 4);
  auto* back = new QToolButton;
  back->setToolTip(QStringLiteral("返回"));
  back->setAccessibleName(QStringLiteral("返回"));
  back->setAutoRaise(true);
  back->setIcon(QIcon(ovIconPixmap(OvIcon::chevronLeft, 22, s.onSurface)));
  connect(back, &QToolButton::clicked, this, [this] {
    // Closing may be declined; the navigator holding the settings decides.
    if (auto* nav = OvNavigator::of(this)) nav->pop();
  });
  head->addWidget(back);
  auto* title = new QLabel(QStringLiteral("设置"));
  title->setFont(uiFont(18, 700));
  spd::setTextColor(title, s.onSurface);
  head->addWidget(title, 1);
  leftColumn->addLayout(head);
  auto* menu = new QWidget;
  auto* menuColumn = new QVBoxLayout(menu);
  menuColumn->setContentsMargins(0, 0, 0, 0);
  menuColumn->setSpacing(0);
  menuColumn->addWidget(makeAccountHeader(true));
  auto* hairline = new QFrame;
  hairline->setFixedHeight(1);
  hairline->setStyleSheet(QStringLiteral("background: %1;").arg(colorops::at(s.outline, 0.2).name(QColor::HexArgb)));
  menuColumn->addWidget(hairline);
  for (int i = 0; i < list.size(); ++i) {
    auto* entry = new spd::CompactRow(*this, list[i].icon, list[i].title, i == _selectedMenuIndex);
    entry->setObjectName(QStringLiteral("settings_phone_row_%1").arg(i));
    connect(entry, &QAbstractButton::clicked, this, [this, i] { go(i); });
    menuColumn->addWidget(entry);
  }
  menuColumn->addStretch(1);
  leftColumn->addWidget(makeSettingsScroll(engine(), menu), 1);
  row->addWidget(left);
  row->addSpacing(1);  // the divider, painted
  auto* rightPane = new QWidget;
  _right = new QVBoxLayout(rightPane);
  _right->setContentsMargins(0, 0, 0, 0);
  row->addWidget(rightPane, 1);
  // The chosen entry's page, made anew with the menu.
  _selectedPage = _selectedMenuIndex >= 0 && _selectedMenuIndex < list.size() ? list[_selectedMenuIndex].page() : nullptr;
  showSelected(_selectedPage);

  // The first time it lies down, the first entry is chosen by itself, once.
  if (!_landscapeAutoSelected) {
    QPointer<SettingsPhoneMenu> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (!self || !self->_landscape || self->_landscapeAutoSelected) return;
          self->_landscapeAutoSelected = true;
          self->go(0);
        },
        Qt::QueuedConnection);
  }
}

void SettingsPhoneMenu::showSelected(QWidget* page) {
  if (!_right) return;
  if (!page) {
    auto* hint = new QLabel(QStringLiteral("请选择设置项"));
    hint->setObjectName(QStringLiteral("settings_phone_hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(uiFont(14));
    spd::setTextColor(hint, scheme().onSurfaceVariant);
    _right->addWidget(hint);
    return;
  }
  // Pages chosen here push further pages on a navigator of their own.
  auto* nav = new OvNavigator(page);
  _right->addWidget(nav);
}

void SettingsPhoneMenu::go(int i) {
  const QList<Entry> list = entries();
  if (i < 0 || i >= list.size()) return;
  Utils::playVibration();
  if (_landscape) {
    _selectedMenuIndex = i;
    rebuild();
    return;
  }
  if (auto* nav = OvNavigator::of(this)) nav->push(list[i].page());
}

void SettingsPhoneMenu::openAccount() {
  Utils::playVibration();
  QPointer<SettingsPhoneMenu> self(this);
  auto rebuildAfter = [self] {
    if (self) self->update();
  };
  if (engine().get<UserManager>().isLoggedIn()) {
    if (!_hooks.accountPage) return;
    if (_landscape) {
      _selectedMenuIndex = -1;
      rebuild();
    }
    _hooks.accountPage(this, rebuildAfter);
  } else if (_hooks.signIn) {
    _hooks.signIn(this, rebuildAfter);
  }
}

QWidget* SettingsPhoneMenu::makeAccountHeader(bool compact) {
  auto* header = new spd::AccountHeader(*this, compact, bool(_hooks.signIn));
  // Signing in needs the account screens; without them the header only shows.
  header->setEnabled(engine().get<UserManager>().isLoggedIn() ? bool(_hooks.accountPage) : bool(_hooks.signIn));
  connect(header, &QAbstractButton::clicked, this, [this] { openAccount(); });
  return header;
}

void SettingsPhoneMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  if (!_landscape) {
    p.fillRect(rect(), OvPanelColors::mobilePageBackground(s));
    p.fillRect(QRect(0, 0, width(), 52), OvPanelColors::mobileHeaderPanel(s));
    return;
  }
  p.fillRect(QRect(0, 0, 220, height()), OvPanelColors::mobileHeaderPanel(s));
  p.fillRect(QRect(221, 0, width() - 221, height()), OvPanelColors::mobilePageBackground(s));
  p.fillRect(QRect(220, 0, 1, height()), colorops::at(s.outline, 0.2));
}
