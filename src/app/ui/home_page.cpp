#include "app/ui/home_page.h"
#include "app/theme/ui/theme_palette.h"

#include "calendar/calendar_view_notifiers.h"
#include "calendar/create_schedule_port.h"
#include "entry_editor/ui/create_schedule.h"

#include "ai/entry/ai_floating_button.h"
#include "analytics/feature_tracking.h"
#include "app/app_links.h"
#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "app/ui/desktop_rail_button.h"
#include "app/ui/shell_pages.h"
#include "app/ui/tools_popover.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/event.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/app_foreground.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_avatar.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_tooltip.h"
#include "desktop/ui/desktop_page_stack.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "remote_config/remote_config_manager.h"
#include "remote_config/startup_popup_ad_manager.h"
#include "remote_config/ui/remote_popup_ad_dialog.h"
#include "remote_config/upgrade_manager.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "user/network_image_cache.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QAbstractButton>
#include <QBoxLayout>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <utility>

using colorops::at;

// ---- The rail ---------------------------------------------------------------------------

class HomeRail final : public QWidget {
 public:
  HomeRail(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
    setFixedWidth(64);
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  }
  // Where the divider runs (set by the layout).
  int dividerY = -1;

  [[nodiscard]] QColor iconColor() const {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    return at(s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary, 0.70);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    const QColor base = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
    p.fillRect(rect(), ImageThemeMaterial::desktopSidebarSurface(this, base, 0.76));
    if (dividerY >= 0) {
      p.setPen(QPen(at(iconColor(), 0.15), 0.5));
      p.drawLine(QPointF(14, dividerY + 0.5), QPointF(width() - 14, dividerY + 0.5));
    }
  }

 private:
  Engine& _engine;
};

namespace {

// The floating "新建日程" button: a 56 px circle in the primary colour.
class CreateFab final : public QAbstractButton {
 public:
  CreateFab(Engine& engine, QWidget* parent) : QAbstractButton(parent), _engine(engine) {
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("新建日程"));
    setObjectName(QStringLiteral("desktop_create_fab"));
    OvTooltip::install(engine, this, QStringLiteral("新建日程"));
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 3, -4, -5);
    // Elevation 4: a soft shadow under the circle.
    for (int i = 3; i >= 1; --i) {
      p.setPen(Qt::NoPen);
      p.setBrush(at(Qt::black, 0.05));
      p.drawEllipse(r.translated(0, i * 0.7).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6));
    }
    p.setBrush(isDown() ? colorops::mix(s.primary, Qt::black, 0.12) : s.primary);
    p.drawEllipse(r);
    // The ink every control on the primary colour takes (the filled buttons' own).
    paintMaterialIcon(p, QStringLiteral("add"), r, 26, s.onPrimary);
  }

 private:
  Engine& _engine;
};

// The avatar of the user entry: a 26 px circle with a person, and a green dot
// while signed in.
// The rail's user entry: the 26 px avatar and, while signed in, a green dot
// with a ring on its lower right corner.
void paintUserEntry(QPainter& p, const QRectF& box, Engine& engine) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const QRectF circle(box.center().x() - 13, box.center().y() - 13, 26, 26);
  paintUserAvatar(p, circle, s, 18.2, currentUserAvatar(engine));
  if (engine.get<UserManager>().isLoggedIn()) {
    // 10 across with its ring, 1 past the avatar's lower right on both sides.
    const QRectF dot(circle.right() - 10 + 1, circle.bottom() - 10 + 1, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(s.primaryContainer.isValid() ? s.primaryContainer : s.primary);
    p.drawEllipse(dot);
    p.setBrush(QColor(0xFF4CAF50u));
    p.drawEllipse(dot.adjusted(1.5, 1.5, -1.5, -1.5));
  }
}

bool isSignedIn(Engine& engine) { return engine.get<UserManager>().isLoggedIn(); }

}  // namespace

// ---- Construction ------------------------------------------------------------------------

HomePage::HomePage(Engine& engine, QWidget* parent) : HomePage(engine, parent, Unstarted{}) { start(); }

HomePage::HomePage(Engine& engine, QWidget* parent, Unstarted) : QWidget(parent), _engine(engine) {
  setObjectName(QStringLiteral("HomePage"));
  followThemePalette(engine, this);
  _selectedTab = std::clamp(engine.get<SettingsManager>().resolveHomeTab(), 0, HomeTabs::count - 1);
  logLine(QStringLiteral("HomePage build"));
  buildFrame();
  _startupPopupTimer.setSingleShot(true);
  _startupPopupTimer.setTimerType(Qt::PreciseTimer);
  connect(&_startupPopupTimer, &QTimer::timeout, this, &HomePage::maybeShowStartupPopupAd);
}

HomePage* HomePage::prepare(Engine& engine, QWidget* parent) { return new HomePage(engine, parent, Unstarted{}); }

void HomePage::start() {
  if (std::exchange(_started, true)) return;
  // The hooks reach this page from now on (see the shell's install function).
  _engine.get<HomePageHooks>().homePage = this;
  if (auto& hooks = _engine.get<HomePageHooks>(); hooks.flushExternalOpenRequestsCallback)
    hooks.flushExternalOpenRequestsCallback();
  logLine(QStringLiteral("HomePage initState"));
  connect(&_engine.get<RemoteConfigManager>(), &RemoteConfigManager::changed, this,
          &HomePage::scheduleStartupPopupAdCheck);
  QTimer::singleShot(0, this, &HomePage::scheduleStartupPopupAdCheck);  // after the first frame
  _engine.get<UpgradeManager>().scheduleStartupCheck(this);
  scheduleFeatureObservation();
  onAppForeground(this, [this] { scheduleFeatureObservation(); });
}

void HomePage::scheduleFeatureObservation() {
  if (std::exchange(_featureObservationScheduled, true)) return;
  QTimer::singleShot(0, this, [this] {
    _featureObservationScheduled = false;
    const auto id = HomeTabs::tabIdForIndex(_selectedTab);
    const auto feature = id ? FeatureTracking::featureForTab(*id) : std::nullopt;
    if (!feature) return;
    const bool inFront = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool visible = isVisible() && (!_navigator || !_navigator->canPop());
    const DateTime now = DateTime::now(_engine.clock());
    if (_featureObservation.observe(*feature, now.year(), now.month(), now.day(), visible, inFront))
      FeatureTracking::view(_engine, *feature, QStringLiteral("visible"), QStringLiteral("foreground"));
  });
}

// ---- Start-up promotion ------------------------------------------------------------------

std::optional<qint64> HomePage::signedInUserId() const {
  const auto& user = _engine.get<UserManager>();
  if (!isSignedIn(_engine) || !user.currentUser) return std::nullopt;
  return user.currentUser->id;
}

void HomePage::scheduleStartupPopupAdCheck() {
  _startupPopupTimer.stop();
  if (_startupPopupShownThisSession || _startupPopupShowing) return;
  const RemoteBannerAdConfig ad = _engine.get<RemoteConfigManager>().resolveStartupPopupAd(signedInUserId());
  if (!ad.enabled) return;
  if (ad.showDelaySeconds > 0) {
    _startupPopupTimer.start(ad.showDelaySeconds * 1000);
    return;
  }
  maybeShowStartupPopupAd();
}

void HomePage::maybeShowStartupPopupAd() {
  if (_startupPopupShownThisSession || _startupPopupShowing) return;
  // A data alert comes first: the promotion waits until the user has read it.
  if (auto& alerts = _engine.get<DataAlerts>(); alerts.unread()) {
    connect(&alerts, &DataAlerts::allRead, this, &HomePage::scheduleStartupPopupAdCheck, Qt::UniqueConnection);
    return;
  }
  // The configuration may have changed during the delay.
  const auto userId = signedInUserId();
  const RemoteBannerAdConfig ad = _engine.get<RemoteConfigManager>().resolveStartupPopupAd(userId);
  if (!ad.enabled) return;
  if (_engine.get<StartupPopupAdManager>().shouldShow(ad, _startupPopupShownThisSession, userId) !=
      StartupPopupAdDecision::eligible)
    return;
  _startupPopupShowing = true;
  QPointer<HomePage> self(this);
  showRemotePopupAdDialog(
      _engine, this, ad,
      [self](const QString& link) { return self && AppLinks::handleAdDeepLink(self->_engine, link); },
      [self, ad] {
        if (!self || self->_startupPopupShownThisSession) return;
        self->_startupPopupShownThisSession = true;
        self->_engine.get<StartupPopupAdManager>().markShown(ad);
      },
      [self] {
        if (self) self->_startupPopupShowing = false;
      });
}

HomePage::~HomePage() = default;

void HomePage::buildFrame() {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  _rail = new HomeRail(_engine, content);
  // The rail's column scrolls when the window is too short for it.
  auto* railOuter = new QVBoxLayout(_rail);
  railOuter->setContentsMargins(0, 0, 0, 0);
  auto* railScroll = new QScrollArea(_rail);
  railScroll->setObjectName(QStringLiteral("rail_scroll"));
  railScroll->setFrameShape(QFrame::NoFrame);
  railScroll->setWidgetResizable(true);
  railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // On a screen too short for the column, its thin scroll bar shows that it scrolls.
  railScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  styleOvScrollBars(_engine, railScroll);
  // No stop of its own for Tab: the focus goes from button to button and the column follows.
  railScroll->setFocusPolicy(Qt::NoFocus);
  // The rail paints its own ground: nothing of the scroll area may cover it.
  railScroll->setAutoFillBackground(false);
  railScroll->viewport()->setAutoFillBackground(false);
  auto* railColumn = new QWidget;
  railScroll->setWidget(railColumn);
  railColumn->setAutoFillBackground(false);  // after setWidget, which switches it on
  railOuter->addWidget(railScroll);
  auto* col = new QVBoxLayout(railColumn);
  col->setContentsMargins(12, 32, 12, 16);
  col->setSpacing(0);
  // While the bar shows, the buttons keep to the narrower column beside it.
  connect(railScroll->verticalScrollBar(), &QScrollBar::rangeChanged, railColumn, [col, railScroll](int, int max) {
    const int bar = max > 0 ? railScroll->verticalScrollBar()->sizeHint().width() : 0;
    const int side = std::max(0, 12 - (bar + 1) / 2);
    col->setContentsMargins(side, 32, side, 16);
  });
  auto icon = [this](const QString& name, const QString& key) {
    return [this, name, key](QPainter& p, const QRectF& r) {
      const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
      auto* button = _railButtons.value(key);
      const QColor c = button && button->isSelected() ? s.primary : _rail->iconColor();
      paintMaterialIcon(p, name, r, 21, c);
    };
  };
  auto add = [&](const QString& key, const QString& iconName, const QString& label, std::function<void()> tap) {
    auto* b = new DesktopRailButton(_engine, icon(iconName, key), std::move(tap), label, 40, _rail);
    b->setObjectName(key);
    _railButtons.insert(key, b);
    col->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };

  // The user entry: never selected, no tooltip; tapping signs in or opens the account.
  auto* user = new DesktopRailButton(
      _engine,
      [this](QPainter& p, const QRectF& r) { paintUserEntry(p, r, _engine); },
      [this] {
        auto& screens = _engine.get<ShellScreens>();
        QPointer<HomePage> self(this);
        const auto refresh = [self] {
          if (self) self->update();
        };
        if (!isSignedIn(_engine) && screens.signIn) screens.signIn(this, refresh);
        else if (isSignedIn(_engine) && screens.accountPopover)
          if (auto* entry = findChild<QWidget*>(QStringLiteral("user_entry"))) screens.accountPopover(entry, refresh);
      },
      {}, 40, _rail);
  user->setObjectName(QStringLiteral("user_entry"));
  // It has no tool tip: a screen reader reads who is signed in, or what a press offers.
  const auto nameEntry = [this, user] {
    const auto& who = _engine.get<UserManager>().currentUser;
    const QString name = who ? (who->nickName.isEmpty() ? who->phone : who->nickName) : QString();
    user->setAccessibleName(isSignedIn(_engine) && !name.isEmpty() ? name : QStringLiteral("登录 / 注册"));
  };
  nameEntry();
  // Redrawn on every change of the session, and when the avatar picture arrives.
  connect(&_engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, user, [user, nameEntry] {
    nameEntry();
    user->update();
  });
  connect(&_engine.get<NetworkImageCache>(), &NetworkImageCache::imageLoaded, user, [user] { user->update(); });
  col->addWidget(user, 0, Qt::AlignHCenter);
  col->addSpacing(12);
  const struct {
    int tab;
    const char* key;
    const char* icon;
    const char* label;
  } tabs[] = {{HomeTabs::overview, "tab_overview", "dashboard_outlined", "我的主页"},
              {HomeTabs::calendar, "tab_calendar", "calendar_today_outline", "日历"},
              {HomeTabs::todo, "tab_todo", "check_circle_outlined", "待办"},
              {HomeTabs::note, "tab_note", "sticky_note_2_outlined", "便签"},
              {HomeTabs::record, "tab_record", "history", "追踪"}};
  bool first = true;
  for (const auto& t : tabs) {
    if (!first) col->addSpacing(8);
    first = false;
    const int index = t.tab;
    add(QString::fromLatin1(t.key), QString::fromLatin1(t.icon), QString::fromUtf8(t.label),
        [this, index] { selectTab(index); });
  }
  col->addStretch(1);
  auto* divider = new QWidget(_rail);
  divider->setFixedHeight(1);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(divider);
  divider->installEventFilter(this);
  _railDivider = divider;
  connect(railScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (_rail && _railDivider) {
      _rail->dividerY = _railDivider->mapTo(_rail, QPoint(0, 0)).y();
      _rail->update();
    }
  });
  col->addSpacing(8);
  add(QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("搜索"),
      [this] { openDesktopSearchBox(); });
  col->addSpacing(8);
  auto* ai = add(QStringLiteral("ai"), QStringLiteral("auto_awesome_outlined"), QStringLiteral("小澜助手"), [this] {
    QPointer<HomePage> self(this);
    QTimer::singleShot(150, this, [self] {
      if (self) self->_engine.get<AiFloatingButton>().showAIPopover();
    });
  });
  auto* aiGap = new QWidget(_rail);
  aiGap->setFixedHeight(8);
  aiGap->setObjectName(QStringLiteral("ai_gap"));
  col->addWidget(aiGap);
  auto* tools =
      add(QStringLiteral("tools"), QStringLiteral("apps_outlined"), QStringLiteral("工具箱"), [this] { openToolsPopover(); });
  col->addSpacing(8);
  // The cloud-sync status, when cloud sync is installed.
  if (const auto& sync = _engine.get<ShellScreens>().syncStatusButton) {
    auto tap = std::make_shared<std::function<void()>>();
    auto* b = new DesktopRailButton(
        _engine, {},
        [tap] {
          if (*tap) (*tap)();
        },
        {}, 40, _rail);
    b->setObjectName(QStringLiteral("sync_status"));
    const ShellScreens::RailButton behaviour = sync(b, [b](bool selected) { b->setSelected(selected); });
    *tap = behaviour.tap;
    b->setIconPainter([this, b, paint = behaviour.paintIcon](QPainter& p, const QRectF& r) {
      const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
      if (paint) paint(p, r, b->isSelected() ? s.primary : _rail->iconColor());
    });
    _railButtons.insert(QStringLiteral("sync_status"), b);
    col->addWidget(b, 0, Qt::AlignHCenter);
    col->addSpacing(8);
  }
  auto* settings = add(QStringLiteral("settings"), QStringLiteral("settings_outlined"), QStringLiteral("设置"),
                       [this] { openSettingsDialog(); });
  // No entry for screens that no subsystem installed.
  const auto& installed = _engine.get<ShellScreens>();
  tools->setVisible(std::any_of(installed.tools.begin(), installed.tools.end(),
                                [](const ShellScreens::Tool& t) { return t.listed; }));
  settings->setVisible(bool(installed.settingsPage));
  row->addWidget(_rail);
  setAiEnabled(_engine.get<RemoteConfigManager>().aiEnabled());
  Q_UNUSED(ai);

  // Workspace: the page stack on the main panel colour.
  _workspace = new QWidget(content);
  _workspace->setObjectName(QStringLiteral("workspace"));
  _workspace->setAutoFillBackground(true);
  _workspace->installEventFilter(this);
  auto* ws = new QVBoxLayout(_workspace);
  ws->setContentsMargins(0, 0, 0, 0);
  _stack = new DesktopPageStack;
  // Full pages pushed from any tab cover the workspace; the rail stays.
  _navigator = new OvNavigator(_stack, _workspace);
  ws->addWidget(_navigator);
  // The tab shown first is made now, every other one when it is first opened.
  _stack->setIndex(_selectedTab);
  for (int i = 0; i < HomeTabs::count; ++i) {
    _stack->addPage([this, i]() -> QWidget* {
      QWidget* page = nullptr;
      const auto& screens = _engine.get<ShellScreens>();
      if (auto it = screens.tabPages.constFind(i); it != screens.tabPages.constEnd() && *it) page = (*it)();
      if (!page) page = new EmptyTitledPage(_engine, HomeTabs::tabTitle(i));
      page->setObjectName(QStringLiteral("page_") + HomeTabs::tabIdForIndex(i).value_or(QString()));
      return page;
    });
  }
  row->addWidget(_workspace, 1);

  _background = new ImageThemeBackground(_engine, content, true, std::nullopt, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_background);

  _fab = new CreateFab(_engine, _workspace);
  connect(_fab, &QAbstractButton::clicked, this, [this] { createCalendarEventDesktop(); });

  auto applyColors = [this] {
    QPalette pal = _workspace->palette();
    pal.setColor(QPalette::Window, ImageThemeMaterial::pageBackground(
                                       _workspace, OvPanelColors::desktopMainPanel(_engine.get<ThemeProvider>().scheme())));
    _workspace->setPalette(pal);
    _rail->update();
  };
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, applyColors);
  applyColors();

  // Keyboard: Ctrl+F searches; Ctrl+W hides the window (the app keeps running).
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(find, &QShortcut::activated, this, [this] { openDesktopSearchBox(); });
  auto* hide = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  connect(hide, &QShortcut::activated, this, [this] {
    if (QWidget* w = window()) w->hide();
  });
  updateRailSelection();
  updateFab();
}

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  if (handle == _pressWindow) return;
  if (_pressWindow) _pressWindow->removeEventFilter(this);
  _pressWindow = handle;
  if (handle) handle->installEventFilter(this);
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _pressWindow && _pressWindow) {
    // Every press on the workspace, whatever control it lands on, counts for the title strip.
    if (event->type() == QEvent::MouseButtonPress && _workspace && window()) {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint inWindow = me->position().toPoint();
      QWidget* under = window()->childAt(inWindow);
      if (under && (under == _workspace || _workspace->isAncestorOf(under)))
        onTitleBarPress(me->buttons(), _workspace->mapFrom(window(), inWindow).y(), QDateTime::currentMSecsSinceEpoch());
    }
    return QWidget::eventFilter(watched, event);
  }
  if (watched == _workspace) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      if (_fab) _fab->move(_workspace->width() - 20 - _fab->width() + 4, _workspace->height() - 20 - _fab->height() + 5);
      if (_fab) _fab->raise();
    }
  } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    auto* divider = qobject_cast<QWidget*>(watched);
    if (divider && _rail) {
      _rail->dividerY = divider->mapTo(_rail, QPoint(0, 0)).y();
      _rail->update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void HomePage::setAiEnabled(bool on) {
  if (auto* b = _railButtons.value(QStringLiteral("ai"))) b->setVisible(on);
  if (auto* gap = _rail ? _rail->findChild<QWidget*>(QStringLiteral("ai_gap")) : nullptr) gap->setVisible(on);
}

DesktopRailButton* HomePage::railButton(const QString& key) const { return _railButtons.value(key); }
QAbstractButton* HomePage::createFab() const { return _fab; }
QWidget* HomePage::page(int index) const { return _stack->page(index); }

// ---- Tabs --------------------------------------------------------------------------------

void HomePage::selectTab(int index) {
  index = std::clamp(index, 0, HomeTabs::count - 1);
  const bool changed = index != _selectedTab;
  _selectedTab = index;
  // A tab chosen on the rail is shown, not hidden under a pushed page.
  _navigator->popToRoot();
  _stack->setIndex(index);
  updateRailSelection();
  updateFab();
  cacheCurrentTab(index);
  scheduleFeatureObservation();
  if (changed) Q_EMIT tabChanged(index);
}

void HomePage::switchTab(const QString& tabId) {
  if (tabId.isEmpty()) return;
  selectTab(HomeTabs::indexForTabId(tabId).value_or(HomeTabs::overview));
}

void HomePage::cacheCurrentTab(int index) {
  auto& settings = _engine.get<SettingsManager>();
  settings.set(Setting::homeTabCache, index);
  if (auto id = HomeTabs::tabIdForIndex(index)) settings.set(Setting::lastDesktopTabId, *id);
  // Stored at once, not only with the debounced save: a quit right after a switch keeps it.
  settings.saveKeys({"home_tab_cache", "lastDesktopTabId"});
}

void HomePage::updateRailSelection() {
  const QHash<QString, int> tabs = {{QStringLiteral("tab_overview"), HomeTabs::overview},
                                    {QStringLiteral("tab_calendar"), HomeTabs::calendar},
                                    {QStringLiteral("tab_todo"), HomeTabs::todo},
                                    {QStringLiteral("tab_note"), HomeTabs::note},
                                    {QStringLiteral("tab_record"), HomeTabs::record}};
  for (auto it = tabs.begin(); it != tabs.end(); ++it)
    if (auto* b = _railButtons.value(it.key())) b->setSelected(it.value() == _selectedTab);
  if (auto* b = _railButtons.value(QStringLiteral("search"))) b->setSelected(desktopSearchActive());
}

void HomePage::updateFab() {
  if (!_fab) return;
  _fab->setVisible(_selectedTab == HomeTabs::calendar && !_calendarShareSelectionMode);
  _fab->raise();
}

void HomePage::handleCalendarShareSelectionModeChanged(bool on) {
  if (on == _calendarShareSelectionMode) return;
  _calendarShareSelectionMode = on;
  updateFab();
}

// ---- Title strip -----------------------------------------------------------------------

void HomePage::onTitleBarPress(Qt::MouseButtons buttons, double y, qint64 atMillis) {
  if (buttons != Qt::LeftButton || y > 32) return;
  if (!_lastTitleBarPress || atMillis - *_lastTitleBarPress > 300) {
    _lastTitleBarPress = atMillis;
    return;
  }
  _lastTitleBarPress.reset();
  toggleMaximize();
}

void HomePage::toggleMaximize() {
  QWidget* w = window();
  if (!w) return;
  if (w->isMaximized())
    w->showNormal();
  else
    w->showMaximized();
}

// ---- Search ------------------------------------------------------------------------------

QString HomePage::searchHint() const {
  switch (_selectedTab) {
    case HomeTabs::calendar: return QStringLiteral("搜索日程");
    case HomeTabs::todo: return QStringLiteral("搜索待办");
    case HomeTabs::note: return QStringLiteral("搜索全部便签");
    default: return QStringLiteral("搜索追踪");
  }
}

void HomePage::sendSearchToTarget(const QString& text) {
  if (_selectedTab == HomeTabs::calendar) {
    _engine.get<EventManager>().setSearchKeyword(text);
    return;
  }
  if (_selectedTab != HomeTabs::todo && _selectedTab != HomeTabs::note && _selectedTab != HomeTabs::record) return;
  if (auto* target = dynamic_cast<SearchKeywordTarget*>(page(_selectedTab))) target->updateSearchKeyword(text.trimmed());
}

void HomePage::setDesktopSearchText(const QString& text) {
  _searchText = text;
  logLine(QStringLiteral("Search active: ") + (desktopSearchActive() ? "true" : "false"));
  updateRailSelection();
  sendSearchToTarget(text);
}

void HomePage::submitDesktopSearch() {
  sendSearchToTarget(_searchText);
  if (_searchPopover) _searchPopover->close();
}

void HomePage::clearDesktopSearch() {
  if (_searchField) {
    const QSignalBlocker block(_searchField);
    _searchField->clear();
  }
  setDesktopSearchText(QString());
}

void HomePage::openDesktopSearchBox() {
  if (_selectedTab == HomeTabs::overview) {
    if (auto* target = dynamic_cast<QuickInputTarget*>(page(HomeTabs::overview))) target->focusQuickInput();
    return;
  }
  if (_selectedTab == HomeTabs::calendar) {
    if (auto& screens = _engine.get<ShellScreens>(); screens.calendarSearch) screens.calendarSearch(this, {});
    return;
  }
  auto* anchor = _railButtons.value(QStringLiteral("search"));
  if (!anchor || !anchor->isVisible()) return;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(4);
  auto* field = new QLineEdit(box);
  field->setObjectName(QStringLiteral("desktop_search_field"));
  field->setFrame(false);
  field->setPlaceholderText(searchHint());
  field->setText(_searchText);
  field->setFont(_engine.get<ThemeProvider>().font(13));
  // The colours go in the palette: a style sheet's colour would also set the
  // placeholder's, at half of it, whatever the palette says.
  field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  QPalette fp = field->palette();
  fp.setColor(QPalette::Text, s.onSurface);
  // (It reads on the pop-over's ground, made below.)
  const QColor ground = ImageThemeMaterial::chromeSurface(this, s.surfaceVariant.isValid() ? s.surfaceVariant : s.surface);
  fp.setColor(QPalette::PlaceholderText,
              OvPanelColors::placeholderText(s, ImageThemeMaterial::readingGround(this, ground)));
  field->setPalette(fp);
  auto* clear = new QToolButton(box);
  clear->setObjectName(QStringLiteral("desktop_search_clear"));
  clear->setFixedSize(18, 18);
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(2);
    QPainter p(&pm);
    paintMaterialIcon(p, QStringLiteral("close"), QRectF(0, 0, 18, 18), 18, s.outline);
    p.end();
    clear->setIcon(QIcon(pm));
    clear->setIconSize(QSize(18, 18));
  }
  // The clear mark and the empty gap share the 18 px slot and cross-fade over 180 ms.
  auto* fade = new QGraphicsOpacityEffect(clear);
  fade->setOpacity(_searchText.isEmpty() ? 0 : 1);
  clear->setGraphicsEffect(fade);
  clear->setEnabled(!_searchText.isEmpty());
  auto* fading = new QPropertyAnimation(fade, "opacity", clear);
  row->addWidget(field, 1);
  row->addWidget(clear);
  _searchField = field;
  connect(field, &QLineEdit::textChanged, this, [this, clear, fade, fading](const QString& text) {
    const bool shown = !text.isEmpty();
    if (clear->isEnabled() != shown) {
      clear->setEnabled(shown);
      clear->setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
      fading->stop();
      const int ms = _engine.get<ThemeProvider>().animationsEnabled() ? 180 : 0;
      if (ms == 0) {
        fade->setOpacity(shown ? 1 : 0);
      } else {
        fading->setDuration(ms);
        fading->setStartValue(fade->opacity());
        fading->setEndValue(shown ? 1.0 : 0.0);
        fading->start();
      }
    }
    setDesktopSearchText(text);
  });
  connect(field, &QLineEdit::returnPressed, this, [this] { submitDesktopSearch(); });
  connect(clear, &QToolButton::clicked, this, [this] { clearDesktopSearch(); });
  OvAnchoredPopover::Options options;
  options.background = ground;
  options.barrier = at(Qt::black, 0.04);
  options.radius = 12;
  options.width = 200;
  options.height = 42;
  options.transitionMs = 220;
  _searchPopover = new OvAnchoredPopover(_engine, anchor, box, options);
  _searchPopover->setObjectName(QStringLiteral("desktop_search_popover"));
  _searchPopover->popup();
  field->setFocus();
}

// ---- Tools -------------------------------------------------------------------------------

QWidget* HomePage::makeToolPage(const ShellScreens::Tool& tool, const std::optional<DateTime>& initialDate,
                                std::optional<int> planId) {
  if (tool.page)
    if (QWidget* page = tool.page(initialDate, planId))
      return tool.titleBar ? new TitledToolPage(_engine, tool.title, page) : page;
  return new EmptyTitledPage(_engine, tool.title);
}

void HomePage::showToolDialog(QWidget* page, int w, int h) {
  auto* host = new DialogNavHost(_engine, page, w, h);
  auto* dialog = new OvModalDialog(_engine, this, host, {});
  dialog->setObjectName(QStringLiteral("tool_dialog"));
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(w, h));
  dialog->open();
}

QList<ToolEntry> HomePage::toolEntries(QWidget* popoverContext) {
  QPointer<QWidget> ctx(popoverContext);
  auto closePopover = [ctx] {
    if (ctx) {
      if (auto* pop = OvAnchoredPopover::openOn(ctx)) pop->close();
    }
  };
  QList<const ShellScreens::Tool*> listed;
  for (const ShellScreens::Tool& tool : _engine.get<ShellScreens>().tools)
    if (tool.listed) listed << &tool;
  std::stable_sort(listed.begin(), listed.end(), [](const ShellScreens::Tool* a, const ShellScreens::Tool* b) {
    return toolsPopoverRank(a->id) < toolsPopoverRank(b->id);
  });
  QList<ToolEntry> entries;
  for (const ShellScreens::Tool* tool : listed) {
    entries.append({tool->icon, tool->label, tool->accent, [this, closePopover, id = tool->id] {
                      closePopover();
                      const ShellScreens::Tool* t = _engine.get<ShellScreens>().tool(id);
                      if (!t) return;
                      if (t->openFromPopover) {
                        t->openFromPopover();
                        return;
                      }
                      if (t->open) {
                        t->open();
                        return;
                      }
                      showToolDialog(makeToolPage(*t, std::nullopt, std::nullopt), t->dialogSize.width(),
                                     t->dialogSize.height());
                    }});
  }
  return entries;
}

void HomePage::startCalendarShareSelection() {
  selectTab(HomeTabs::calendar);
  // The calendar page is built with the tab; it takes the request a frame later.
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (CalendarPage* page = self->_engine.get<CalendarPageKey>().page) page->enterShareSelectionMode();
  });
}

void HomePage::openToolsPopover() {
  auto* anchor = _railButtons.value(QStringLiteral("tools"));
  if (!anchor || !anchor->isVisible()) return;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto* body = new ToolsPopoverBody(_engine, toolEntries(anchor));
  body->setObjectName(QStringLiteral("tools_popover_body"));
  OvAnchoredPopover::Options options;
  const QColor chrome = s.isDark() ? (s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface) : s.surface;
  options.background = ImageThemeMaterial::chromeSurface(this, chrome);
  options.barrier = at(Qt::black, s.isDark() ? 0.28 : 0.04);
  options.radius = 14;
  options.width = 304;
  options.height = toolsPopoverHeight(window() ? window()->height() : height());
  options.transitionMs = 200;
  if (!s.isDark()) {
    options.border = at(s.outlineVariant, 0.7);
    options.borderWidth = 0.8;
  }
  auto* popover = new OvAnchoredPopover(_engine, anchor, body, options);
  popover->setObjectName(QStringLiteral("tools_popover"));
  popover->popup();
}

void HomePage::dismissWidgetDialogs() {
  if (auto* pop = OvAnchoredPopover::openOn(this)) pop->close();
  if (QWidget* w = window()) {
    for (OvStyledMenu* menu : w->findChildren<OvStyledMenu*>(Qt::FindDirectChildrenOnly))
      if (menu->isVisible()) menu->dismiss();
    // Every dialog, sheet and popover over the window closes, from the top down, so
    // that what was asked for never opens above an older one. The walk stops at
    // an editor holding typed text (closing would lose it) and at a dialog that
    // may not be dismissed now (a forced update, a save in progress).
    QList<OvModalDialog*> open;
    for (OvModalDialog* d : w->findChildren<OvModalDialog*>(Qt::FindDirectChildrenOnly))
      if (d->isVisible()) open << d;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
      if (!(*it)->isDismissible() || (*it)->draftWouldBeLost()) break;
      (*it)->closeWith(std::nullopt);
    }
  }
  if (QWidget* w = window()) {
    w->raise();
    w->activateWindow();
  }
}

void HomePage::openToolPage(const QString& id, const std::optional<DateTime>& initialDate, std::optional<int> planId) {
  // "tools" is the pop-over of every tool (the dashboard's quick-entry card opens it).
  if (id == QLatin1String("tools")) {
    openToolsPopover();
    return;
  }
  const ShellScreens::Tool* tool = _engine.get<ShellScreens>().tool(id);
  if (!tool) return;  // no subsystem offers it
  FeatureTracking::view(_engine, id);
  dismissWidgetDialogs();
  if (tool->open) {
    tool->open();
    return;
  }
  selectTab(HomeTabs::overview);
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self, id, initialDate, planId] {
    if (!self) return;
    if (const ShellScreens::Tool* t = self->_engine.get<ShellScreens>().tool(id))
      self->showToolDialog(self->makeToolPage(*t, initialDate, planId), t->dialogSize.width(), t->dialogSize.height());
  });
}

void HomePage::openEntry(const CalendarItem& item) {
  dismissWidgetDialogs();
  auto& events = _engine.get<EventManager>();
  _engine.get<CalendarEntryOpener>().open(_engine, this, EventConverter::toEvent(_engine, item), events,
                                          &_engine.get<TodoManager>(), {});
}

// ---- Settings ----------------------------------------------------------------------------

void HomePage::openSettingsDialog(int initialIndex, std::function<void()> closed) {
  if (_settingsDialogOpen) {
    if (initialIndex == _settingsDialogIndex) {
      if (closed) _settingsDialogClosed.push_back(std::move(closed));
      return;
    }
    if (auto* d = qobject_cast<OvModalDialog*>(_settingsDialog.data())) d->closeWith(std::nullopt);
    _settingsDialogOpen = false;
    QPointer<HomePage> self(this);
    QMetaObject::invokeMethod(
        this, [self, initialIndex, closed = std::move(closed)]() mutable {
          if (self) self->openSettingsDialog(initialIndex, std::move(closed));
          else if (closed) closed();
        },
        Qt::QueuedConnection);
    return;
  }
  _settingsDialogOpen = true;
  _settingsDialogIndex = initialIndex;
  if (closed) _settingsDialogClosed.push_back(std::move(closed));
  const auto tellClosed = [this] {
    for (auto& done : std::exchange(_settingsDialogClosed, {})) done();
  };
  auto& screens = _engine.get<ShellScreens>();
  QWidget* page = screens.settingsPage ? screens.settingsPage(initialIndex) : nullptr;
  if (!page) {
    _settingsDialogOpen = false;
    tellClosed();
    return;
  }
  auto* host = new DialogNavHost(_engine, page, 640, 560);
  QPointer<HomePage> self(this);
  // A changed setting reaches the calendar's queries by itself.
  auto* dialog = new OvModalDialog(_engine, this, host, [self](std::optional<QVariant>) {
    if (!self) return;
    self->_settingsDialogOpen = false;
    for (auto& done : std::exchange(self->_settingsDialogClosed, {})) done();
  });
  dialog->setObjectName(QStringLiteral("settings_dialog"));
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(640, 560));
  _settingsDialog = dialog;
  dialog->open();
}

void HomePage::openSettingsDialogAtTrayClockTab() {
  openSettingsDialog(_engine.get<RemoteConfigManager>().aiEnabled() ? 9 : 8);
}

// ---- Creation ----------------------------------------------------------------------------


void HomePage::openCreateScheduleDesktop(int initTabIndex) {
  if (_createScheduleOpen) {
    // The open sheet closes (its own closing clears the flag) and a fresh one opens.
    if (QWidget* w = window())
      for (auto* sheet : w->findChildren<CreateScheduleTabContainer*>())
        if (auto* dialog = OvModalDialog::of(sheet); dialog && dialog->isVisible()) dialog->closeWith(std::nullopt);
    _createScheduleOpen = false;
    QPointer<HomePage> self(this);
    QMetaObject::invokeMethod(
        this, [self, initTabIndex] {
          if (self) self->openCreateScheduleDesktop(initTabIndex);
        },
        Qt::QueuedConnection);
    return;
  }
  _createScheduleOpen = true;
  const DateTime start = suggestedStart();
  QPointer<HomePage> self(this);
  auto closed = [self] {
    if (self) self->_createScheduleOpen = false;
  };
  CreateScheduleOptions options;
  options.initTabIndex = initTabIndex;
  options.initTime = start;
  options.showSpecialTabs = true;
  options.onClosed = closed;
  _engine.get<CreateSchedulePort>().show(this, std::move(options));
}

DateTime HomePage::suggestedStart() const {
  // On the day the calendar has selected (today until one is picked).
  return CreateSchedulePort::resolveSuggestedInitTime(_engine.get<MonthGridNotifiers>().selectedDay(),
                                                      DateTime::now(_engine.clock()));
}

void HomePage::createCalendarEventDesktop() {
  CreateScheduleOptions options;
  options.initTime = suggestedStart();
  options.showSpecialTabs = true;
  _engine.get<CreateSchedulePort>().show(this, std::move(options));
}

// ---- What the hooks open -----------------------------------------------------------------

void HomePage::openCalculatedDate(const DateTime& date) {
  switchTab(QStringLiteral("calendar"));
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self, date] {
    if (self) CalendarViewNotifiers::of(self->_engine.get<EventManager>()).navigateToDate(date);
  });
}

void HomePage::openCreateEvent() {
  selectTab(HomeTabs::overview);
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->openCreateScheduleDesktop(0);
  });
}

void HomePage::openCreateTodo() {
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->openCreateScheduleDesktop(1);
  });
}

void HomePage::openCreateFromLink(const QString& kind) {
  QPointer<HomePage> self(this);
  if (kind == QLatin1String("course")) {
    selectTab(HomeTabs::course);
    // After the tab's page has been made and shown.
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (const auto& create = self->_engine.get<HomePageHooks>().createCourseCallback) create();
    });
    return;
  }
  if (kind == QLatin1String("todo")) {
    selectTab(HomeTabs::todo);
    QTimer::singleShot(0, this, [self] {
      if (self) self->createTodo();
    });
    return;
  }
  std::optional<SpecialEventType> special;
  if (kind == QLatin1String("birthday")) special = SpecialEventType::birthday;
  if (kind == QLatin1String("remember")) special = SpecialEventType::anniversary;
  if (kind == QLatin1String("countdown")) special = SpecialEventType::countdown;
  selectTab(HomeTabs::overview);
  QTimer::singleShot(0, this, [self, special] {
    if (!self) return;
    if (!special) return self->createCalendarEventDesktop();
    // A new special day of that kind, in the sheet with the special-day tabs.
    CreateScheduleOptions options;
    options.showSpecialTabs = true;
    options.initSpecialType = special;
    self->_engine.get<CreateSchedulePort>().show(self, std::move(options));
  });
}

void HomePage::createTodo() {
  // The to-do tab's filter presets the new to-do: its list and tags, and
  // today (all-day) for the "today" view.
  auto& todos = _engine.get<TodoManager>();
  const TodoFilter& filter = todos.filterNotifier.value();
  CreateTodoWidgetState::Inputs in;
  in.todoManager = &todos;
  in.initListId = filter.listId();
  if (!filter.tagIds().isEmpty()) in.initTags = filter.tagIds();
  if (filter.id() == QLatin1String("today")) {
    in.initTime = DateTime::now(_engine.clock());
    in.initAllDay = true;
  }
  showTodoEditBottomSheet(_engine, this, new CreateTodoWidget(_engine, std::move(in)), {});
}

void HomePage::showEventDetail(const QString& eventId, int year, int month, int day) {
  dismissWidgetDialogs();
  auto& events = _engine.get<EventManager>();
  const DateTime date = DateTime::local(year, month, day);
  // The entry on that day: the event itself, or its occurrence there.
  const QString occurrencePrefix = eventId + QStringLiteral("__");
  for (const auto& item : events.getAllItemsInRange(date, date)) {
    if (item->id == eventId || item->id.startsWith(occurrencePrefix)) return openEntry(*item);
  }
  if (const auto event = events.getEvent(eventId)) return openEntry(*event);
  // An id that names nothing opens nothing, and says so.
  _engine.get<AdaptiveOperationFeedback>().show(this, QStringLiteral("找不到该日程"));
}

void HomePage::toggleMainWindow() {
  QWidget* w = window();
  if (w->isVisible() && w->isActiveWindow()) {
    w->hide();
    return;
  }
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  w->activateWindow();
}
