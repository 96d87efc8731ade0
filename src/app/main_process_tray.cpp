#include "app/main_process_tray.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/main_window_control.h"
#include "calendar/event/event_manager.h"
#include "days_matter/tray_clock_countdowns.h"
#include "engine/engine.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "reminders/continuous_reminder.h"
#include "settings/settings_manager.h"
#include "settings/tray_clock_manager.h"
#include "time/date_time.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

// The clock (and with it the status item's manager) is made first, so both
// outlive this object.
MainProcessTray::MainProcessTray(Engine& engine) : _engine(engine) { (void)_engine.get<TrayClockManager>(); }

void MainProcessTray::setup() { putUp(true); }
void MainProcessTray::setupForLoginLaunch() { putUp(false); }

TrayItem* MainProcessTray::item() const { return _engine.get<TrayManager>().item(); }

void MainProcessTray::putUp(bool full) {
  teardown();
  auto& tray = _engine.get<TrayManager>();
  auto& clock = _engine.get<TrayClockManager>();
  // The icon puts the item up.
  clock.applyIcon();
  if (!tray.ownsItem()) {
    Q_EMIT availabilityChanged(false);
    return;
  }
  tray.setToolTip();
  // The clock's countdowns follow the main event store.
  clock.setCountdownSource(&_engine.get<CalendarCountdowns>());
  clock.startTimer();
  _menu = {};
  auto add = [this](const QString& key, const QString& label) {
    _menu.items << TrayMenuItem{_ids.next(), key, QStringLiteral("normal"), label, false};
  };
  auto separator = [this] { _menu.items << TrayMenuItem{_ids.next(), {}, QStringLiteral("separator"), {}, true}; };
  add(QStringLiteral("show"), QStringLiteral("显示主界面"));
  separator();
  if (full) {
    add(QStringLiteral("create_event"), QStringLiteral("新建日程"));
    add(QStringLiteral("create_todo"), QStringLiteral("新建待办"));
    separator();
    add(QStringLiteral("settings"), QStringLiteral("软件设置"));
    add(QStringLiteral("tray_clock_settings"), QStringLiteral("菜单栏时钟"));
    separator();
  }
  add(QStringLiteral("exit"), QStringLiteral("退出"));
  tray.setContextMenu(_menu);
  _full = full;
  tray.addListener(this);
  Q_EMIT availabilityChanged(true);
}

MainProcessTray::~MainProcessTray() {
  _engine.get<TrayManager>().removeListener(this);
  _engine.get<TrayClockManager>().stopTimer();
}

void MainProcessTray::teardown() {
  auto& tray = _engine.get<TrayManager>();
  tray.removeListener(this);
  _engine.get<TrayClockManager>().stopTimer();
  tray.destroy();
}

std::optional<QPointF> MainProcessTray::trayPosition() const {
  const auto r = _engine.get<TrayManager>().getBounds();
  if (!r) return std::nullopt;
  return QPointF(r->center().x(), r->bottom());
}

void MainProcessTray::onTrayIconMouseDown() {
  // The reduced menu of a login launch has no popup.
  if (_full) togglePopup();
}

void MainProcessTray::togglePopup(const QString& failurePrefix) {
  if (_clickBusy) return;
  _clickBusy = true;
  WindowMessenger* messenger = _engine.messenger();
  const auto anchor = trayPosition();
  const QStringList popups = messenger ? messenger->windowIdsOfKind(QStringLiteral("almanac_popup")) : QStringList();
  if (!messenger) {
    _clickBusy = false;
    return;
  }
  if (popups.isEmpty()) {
    WindowLaunchArgs args;
    args.type = QStringLiteral("almanac_popup");
    if (anchor) {
      args.x = anchor->x();
      args.y = anchor->y();
    }
    args.showOnReady = true;
    if (!messenger->createWindow(args.toJson(), true)) logLine(failurePrefix + QStringLiteral("no window facility"));
    _clickBusy = false;
    return;
  }
  Json position{{"trayX", anchor ? Json(anchor->x()) : Json(nullptr)}, {"trayY", anchor ? Json(anchor->y()) : Json(nullptr)}};
  QPointer<MainProcessTray> self(this);
  _engine.sendWindowMessage(popups.first(), QStringLiteral("toggleVisibility"), position,
                            [self, failurePrefix](const CallResult& result) {
                              if (!result.ok()) logLine(failurePrefix + result.error);
                              if (self) self->_clickBusy = false;
                            });
}

QString MainProcessTray::showMainWindow(bool propagateFailure) {
  if (MainWindowControl* window = _engine.get<AppStartup>().windowControl()) {
    if (window->isMinimized()) window->restore();
    if (!window->isVisible()) window->show();
    window->show();
    window->focus();
    if (propagateFailure && (!window->isVisible() || window->isMinimized()))
      return QStringLiteral("主窗口暂时无法显示，请重试");
  }
  if (WindowMessenger* messenger = _engine.messenger())
    for (const QString& id : messenger->windowIdsOfKind(QStringLiteral("almanac_popup")))
      _engine.sendWindowMessage(id, QStringLiteral("hidePopup"), nullptr, [](const CallResult& r) {
        if (!r.ok()) logLine(QStringLiteral("hidePopupWindow error: ") + r.error);
      });
  // An alarm-style reminder that is up comes back over the window now in front.
  _engine.get<ContinuousReminderService>().refreshOverlay();
  return {};
}

void MainProcessTray::after(int ms, const std::function<void()>& run) {
  QPointer<MainProcessTray> self(this);
  QTimer::singleShot(ms, this, [self, run] {
    if (self) run();
  });
}

void MainProcessTray::onTrayMenuItemClick(const TrayMenuItem& item) {
  const QString key = item.key;
  auto& hooks = _engine.get<HomePageHooks>();
  if (key == QLatin1String("show")) {
    showMainWindow();
  } else if (key == QLatin1String("create_event")) {
    showMainWindow();
    after(250, [&hooks] {
      if (hooks.openCreateEventCallback) hooks.openCreateEventCallback();
    });
  } else if (key == QLatin1String("create_todo")) {
    showMainWindow();
    after(250, [&hooks] {
      if (hooks.openCreateTodoCallback) hooks.openCreateTodoCallback();
    });
  } else if (key == QLatin1String("settings")) {
    showMainWindow();
    if (hooks.openSettingsDialogCallback) hooks.openSettingsDialogCallback();
  } else if (key == QLatin1String("tray_clock_settings")) {
    showMainWindow();
    if (hooks.openTrayClockSettingsCallback) hooks.openTrayClockSettingsCallback();
  } else if (key == QLatin1String("exit")) {
    _engine.get<AppStartup>().exitApp();
  }
}
