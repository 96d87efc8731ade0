#include "app/ui/my_app.h"
#include "app/theme/ui/theme_palette.h"

#include "app/app_startup.h"
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "app/main_process_tray.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/consent_page.h"
#include "app/ui/first_paint_watch.h"
#include "app/ui/home_page.h"
#include "app/ui/shell_window.h"
#include "app/ui/splash_screen.h"
#include "app/ui/widget_window_control.h"
#include "calendar/event/event_manager.h"
#include "ics/ics_file_import_service.h"
#include "reminders/notifications/notification_manager.h"
#include "calendar/event/ui/ics_import_widget_screen.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_loading_overlay.h"
#include "desktop/ui/first_use_prompts.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "platform/ui/system_tray_icon_tray.h"
#include "reminders/continuous_reminder.h"
#include "reminders/ui/continuous_reminder_overlay.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// A picture drawn at an opacity: the splash's last frame while it fades out.
class FadingPicture final : public QWidget {
 public:
  FadingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), _picture(std::move(picture)) {}
  void setOpacity(double opacity) {
    _opacity = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (qFuzzyIsNull(_opacity)) return;
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(0, 0, _picture);
  }

 private:
  QPixmap _picture;
  double _opacity = 1;
};

}  // namespace

MyApp::MyApp(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  setObjectName(QStringLiteral("MyApp"));
  followThemePalette(engine, this);
  // A screen smaller than the window's minimum gets a smaller window: what its
  // pages need more than it offers scrolls.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("app_scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("app_body"));
  _stack = new QStackedLayout(_body);
  _stack->setContentsMargins(0, 0, 0, 0);
  _scroll->setWidget(_body);
  outer->addWidget(_scroll);
  styleOvScrollBars(engine, _scroll);
  _stack->setStackingMode(QStackedLayout::StackAll);
  connect(&state(), &RootAppState::homePageRequested, this, &MyApp::showHomePage);
}

MyApp::~MyApp() {
  if (_windowControl) _engine.get<AppStartup>().setWindowControl(nullptr);
  delete _windowControl;
}

RootAppState& MyApp::state() const { return _engine.get<RootAppState>(); }

bool MyApp::closeHides() const { return _trayAvailable && _engine.get<SettingsManager>().enableTrayIcon(); }

void MyApp::start() {
  _engine.get<ShellWindow>().root = this;
  QWidget* win = window();
  win->installEventFilter(this);
  _windowControl = new WidgetWindowControl(win);
  auto& startup = _engine.get<AppStartup>();
  auto& themes = _engine.get<ThemeProvider>();
  startup.setWindowControl(_windowControl);
  _engine.get<MainWindowMessages>().install();
  // The other windows find the main window by this id.
  auto& settings = _engine.get<SettingsManager>();
  if (settings.set(Setting::mainWindowId, _engine.windowId())) settings.saveKeys({"mainWindowId"});

  const bool loginLaunch = settings.launchAtStartup() && settings.enableTrayIcon() && startup.autostartFlag &&
                           startup.autostartFlag();
  _windowControl->setBackgroundColor(AppStartup::windowBackground(themes.isDark()));
  // The splash shows at once; the start-up later sizes and focuses the window.
  if (!loginLaunch) win->show();

  QPointer<MyApp> self(this);
  auto& tray = _engine.get<MainProcessTray>();
  connect(&tray, &MainProcessTray::availabilityChanged, this, [this](bool on) { setTrayAvailable(on); });
  auto& requests = _engine.get<ExternalOpenRequests>();

  // The alarm covers the main window's content while a continuous reminder rings.
  if (_engine.isMain()) _alarm = new ContinuousReminderOverlay(_engine, this);
  QTimer::singleShot(0, this, [&requests] { requests.afterFirstFrame(); });
  state().start();
  AppSplashWrapper::Options options;
  options.initialization = [&startup](std::function<void()> settled) {
    startup.appInit([settled](const QString&) { settled(); });
  };
  options.onReady = [self] {
    if (self) self->state().onSplashReady();
  };
  // The splash waits out its minimum time after the start-up is done: time
  // enough to build the home page behind it.
  connect(&startup, &AppStartup::initFinished, this, [self] {
    QTimer::singleShot(0, self, [self] {
      if (self) self->prepareHomePage();
    });
  });
  _splash = new AppSplashWrapper(_engine, std::move(options), this);
  _splash->setObjectName(QStringLiteral("splash"));
  _stack->addWidget(_splash);
  _stack->setCurrentWidget(_splash);
  traceFirstPaint(_splash, QStringLiteral("splash on screen"));
  installMenuShortcuts();
  QTimer::singleShot(0, this, [self] {
    if (self) self->showConsentIfNeeded();
  });
  // Alerts raised before the window existed (a store opened early) are shown
  // once it is up; later ones as they come.
  auto& alerts = _engine.get<DataAlerts>();
  connect(&alerts, &DataAlerts::alertRaised, this, &MyApp::showDataAlert);
  if (!alerts.raised().isEmpty()) {
    const QString early = alerts.raised().join(QLatin1Char('\n'));
    QTimer::singleShot(0, this, [self, early] {
      if (self) self->showDataAlert(early);
    });
  }
}

void MyApp::showDataAlert(const QString& message) {
  if (_dataAlert && _dataAlertText) {
    _dataAlertText->setText(_dataAlertText->text() + QLatin1Char('\n') + message);
    return;
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(20);
  auto* text = new QLabel(message, content);
  text->setObjectName(QStringLiteral("data_alert_text"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path to copy
  const auto& themes = _engine.get<ThemeProvider>();
  text->setFont(themes.font(14));
  QPalette ink = text->palette();
  ink.setColor(QPalette::WindowText, colorops::at(themes.scheme().onSurface, 0.82));
  text->setPalette(ink);
  column->addWidget(text);
  auto* ok = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("知道了"));
  ok->setObjectName(QStringLiteral("data_alert_ok"));
  column->addWidget(ok, 0, Qt::AlignRight);
  CommonDialog::ShowOptions options;
  options.width = 460;
  QPointer<MyApp> self(this);
  _dataAlert = CommonDialog::show(_engine, this, content, options, [self](std::optional<QVariant>) {
    if (!self) return;
    // A later alert opens a dialog of its own, not this closing one.
    self->_dataAlert.clear();
    self->_dataAlertText.clear();
    self->_engine.get<DataAlerts>().markRead();
  });
  _dataAlertText = text;
  if (!_dataAlert) return;
  _dataAlert->setObjectName(QStringLiteral("data_alert_dialog"));
  _dataAlert->setDismissible(false);  // read, not clicked away
  connect(ok, &QPushButton::clicked, _dataAlert, [self] {
    if (self && self->_dataAlert) self->_dataAlert->closeWith(std::nullopt);
  });
}

void MyApp::showConsentIfNeeded() {
  if (state().policiesAccepted() || _consentScheduled) return;
  _consentScheduled = true;
  QPointer<MyApp> self(this);
  auto* page = new ConsentPage(
      _engine,
      [self] {
        if (!self) return;
        self->state().acceptPolicies();
        if (self->_consent) self->_consent->closeWith(QVariant(true));
      },
      [self] {
        if (self) self->state().declinePolicies();
      });
  page->setObjectName(QStringLiteral("consent_page"));
  _consent = new OvModalDialog(_engine, this, page, {});
  _consent->setObjectName(QStringLiteral("consent_dialog"));
  _consent->setDismissible(false);
  _consent->setCardBounds(QMargins(24, 24, 24, 24), QSize(480, 560));
  _consent->setCardShadow(page->cardShadow());
  _consent->open();
}

void MyApp::prepareHomePage() {
  if (_home || _preparedHome || !_splash || _splash->readyCalled()) return;
  _preparedHome = HomePage::prepare(_engine, _body);
  _preparedHome->setGeometry(_body->rect());
  // Drawing it once loads what its first frame needs (the months in view, the
  // glyphs of its fonts); the picture itself is not kept.
  if (!window()->isVisible()) return;
  QPixmap frame(_preparedHome->size() * devicePixelRatioF());
  frame.setDevicePixelRatio(devicePixelRatioF());
  _preparedHome->render(&frame);
}

void MyApp::showHomePage() {
  if (_home) return;
  if (_preparedHome) {
    _home = _preparedHome;
    _home->start();
  } else {
    _home = new HomePage(_engine, _body);
  }
  _stack->addWidget(_home);
  traceFirstPaint(_home, QStringLiteral("home page on screen, events: %1").arg(_engine.get<EventManager>().eventCount()));
  QWidget* splash = _splash;
  const bool animate = _engine.get<ThemeProvider>().animationsEnabled() && splash && splash->isVisible();
  if (!animate) {
    _stack->setCurrentWidget(_home);
    if (splash) {
      _stack->removeWidget(splash);
      splash->deleteLater();
    }
    traceFirstPaint(_home, QStringLiteral("home page alone on screen"));
    return;
  }
  // Cross-fade: the home page under the splash's picture, which fades out over
  // 260 ms. The splash is drawn into that picture once and goes at once: an
  // opacity effect on the splash itself would draw it into a fresh picture at
  // every frame of the fade, two of them alive at a time.
  _home->show();
  const qreal dpr = splash->devicePixelRatioF();
  QPixmap frame(splash->size() * dpr);
  frame.setDevicePixelRatio(dpr);
  frame.fill(Qt::transparent);
  splash->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
  auto* picture = new FadingPicture(std::move(frame), this);
  picture->setObjectName(QStringLiteral("splash_fading"));
  _stack->addWidget(picture);
  _stack->setCurrentWidget(picture);
  _stack->removeWidget(splash);
  splash->deleteLater();
  auto* fade = new QVariantAnimation(picture);
  fade->setDuration(260);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->setEasingCurve(QEasingCurve::InCubic);
  connect(fade, &QVariantAnimation::valueChanged, picture, [picture](const QVariant& v) { picture->setOpacity(v.toDouble()); });
  QPointer<MyApp> self(this);
  QPointer<QWidget> gone(picture);
  connect(fade, &QVariantAnimation::finished, this, [self, gone] {
    if (!self) return;
    if (self->_home) self->_stack->setCurrentWidget(self->_home);
    if (gone) {
      self->_stack->removeWidget(gone);
      gone->deleteLater();
    }
    traceFirstPaint(self->_home, QStringLiteral("home page alone on screen"));
    self->state().setSplashFading(false);
  });
  state().setSplashFading(true);
  fade->start();
}

void MyApp::installMenuShortcuts() {
  // The menu's commands ("操作"): without the home page their hooks are empty.
  auto add = [this](const QKeySequence& keys, std::function<void()> run) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(run));
  };
  auto& hooks = _engine.get<HomePageHooks>();
  add(QKeySequence(Qt::CTRL | Qt::Key_N), [&hooks] {
    if (hooks.openCreateEventCallback) hooks.openCreateEventCallback();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_T), [&hooks] {
    if (hooks.openCreateTodoCallback) hooks.openCreateTodoCallback();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_Comma), [&hooks] {
    if (hooks.openSettingsDialogCallback) hooks.openSettingsDialogCallback();
  });
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { _engine.get<AppStartup>().exitApp(); });
  // The window menu: the window manager's title bar minimises and maximises on
  // Linux; full screen is the desktop's usual F11.
  add(QKeySequence(Qt::Key_F11), [this] {
    if (_windowControl) _windowControl->toggleFullScreen();
  });
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::Close) {
    auto& startup = _engine.get<AppStartup>();
    if (startup.exiting()) return false;
    // While an alarm rings the window stays: closing would silence it unseen.
    if (_alarm && !_alarm->sessions().isEmpty()) {
      event->ignore();
      _engine.get<ContinuousReminderService>().refreshOverlay();
      return true;
    }
    // With a status item the window's own close hides it; without one there
    // is no way back to a hidden window, so closing quits.
    if (closeHides()) return false;
    event->ignore();
    startup.exitApp();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
