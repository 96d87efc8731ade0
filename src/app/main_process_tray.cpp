#include "app/main_process_tray.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/main_window_control.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "settings/settings_manager.h"
#include "settings/tray_clock_manager.h"
#include "utils/date_time.h"
#include "utils/log.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

MainProcessTray::MainProcessTray(Engine& engine) : _engine(engine) {
  _clockTimer.setInterval(1000);
  connect(&_clockTimer, &QTimer::timeout, this, &MainProcessTray::tick);
}


void MainProcessTray::setup() { putUp(true); }
void MainProcessTray::setupForLoginLaunch() { putUp(false); }

void MainProcessTray::putUp(bool full) {
  teardown();
  _item = itemFactory ? itemFactory() : nullptr;
  if (!_item) {
    Q_EMIT availabilityChanged(false);
    return;
  }
  _item->setToolTip(QStringLiteral("Oruvelia"));
  // The clock's countdowns follow the main event store.
  _engine.get<TrayClockManager>().setEventManager(&_engine.get<EventManager>());
  updateIcon(true);
  tick();
  _clockTimer.start();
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
  _item->setContextMenu(_menu);
  connect(_item.get(), &TrayItem::menuItemClicked, this, &MainProcessTray::onTrayMenuItemClick);
  if (full) connect(_item.get(), &TrayItem::mouseDown, this, &MainProcessTray::onTrayIconMouseDown);
  Q_EMIT availabilityChanged(true);
}

MainProcessTray::~MainProcessTray() {
  _clockTimer.stop();
  if (!_item) return;
  _item->disconnect(this);
  _item->destroy();
  _item.reset();
}

void MainProcessTray::teardown() {
  _clockTimer.stop();
  if (!_item) return;
  _item->disconnect(this);
  _item->destroy();
  // The click that ends the app ("退出") arrives through the item itself (the
  // desktop's menu call is still on its stack): the item goes on a later turn.
  _item.release()->deleteLater();
}

QString MainProcessTray::clockTitle(qint64 millis) const {
  const QString text = _engine.get<TrayClockManager>().title(DateTime::fromMillis(millis));
  // The desktop's label has one line.
  return text.split(u'\n').join(u' ');
}

QImage MainProcessTray::dateIcon(int day) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A leaf of a day calendar: a red band over a white page with the day's number.
  const QRectF page(4, 6, 56, 54);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFFFFFFFu));
  p.drawRoundedRect(page, 10, 10);
  QPainterPath band;
  band.addRoundedRect(page, 10, 10);
  p.setClipPath(band);
  p.fillRect(QRectF(page.left(), page.top(), page.width(), 14), QColor(0xFFE53935u));
  p.setClipping(false);
  p.setPen(QColor(0xFF212121u));
  QFont font;
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(page.left(), page.top() + 14, page.width(), page.height() - 14), Qt::AlignCenter, QString::number(day));
  return image;
}

void MainProcessTray::updateIcon(bool force) {
  if (!_item) return;
  const DateTime now = DateTime::fromMillis(_engine.clock().nowMillis());
  const auto mode = _engine.get<TrayClockManager>().iconToSend(now, force);
  if (!mode) return;
  _item->setIcon(*mode == TrayClockIconMode::date ? dateIcon(now.day())
                                                  : QImage(QStringLiteral(":/assets/images/logo_transparent.png")));
}

void MainProcessTray::tick() {
  if (!_item) return;
  updateIcon(false);
  _item->setTitle(clockTitle(_engine.clock().nowMillis()));
}

std::optional<QPointF> MainProcessTray::trayPosition() const {
  if (!_item) return std::nullopt;
  const auto r = _item->bounds();
  if (!r) return std::nullopt;
  return QPointF(r->x() + r->width() / 2.0, r->y() + r->height());
}

void MainProcessTray::onTrayIconMouseDown() {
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
    if (!messenger->createWindow(args.toJson(), true))
      logLine(QStringLiteral("ensurePopupProcess error: no window facility"));
    _clickBusy = false;
    return;
  }
  Json position{{"trayX", anchor ? Json(anchor->x()) : Json(nullptr)}, {"trayY", anchor ? Json(anchor->y()) : Json(nullptr)}};
  QPointer<MainProcessTray> self(this);
  _engine.sendWindowMessage(popups.first(), QStringLiteral("toggleVisibility"), position, [self](const CallResult&) {
    if (self) self->_clickBusy = false;
  });
}

void MainProcessTray::showMainWindow() {
  if (MainWindowControl* window = _engine.get<AppStartup>().windowControl()) {
    if (window->isMinimized()) window->restore();
    if (!window->isVisible()) window->show();
    window->show();
    window->focus();
  }
  if (WindowMessenger* messenger = _engine.messenger())
    for (const QString& id : messenger->windowIdsOfKind(QStringLiteral("almanac_popup")))
      _engine.sendWindowMessage(id, QStringLiteral("hidePopup"), nullptr, [](const CallResult& r) {
        if (!r.ok()) logLine(QStringLiteral("hidePopupWindow error: ") + r.error);
      });
}

void MainProcessTray::after(int ms, const std::function<void()>& run) {
  QPointer<MainProcessTray> self(this);
  QTimer::singleShot(ms, this, [self, run] {
    if (self) run();
  });
}

void MainProcessTray::onTrayMenuItemClick(int id) {
  const TrayMenuItem* item = _menu.byId(id);
  if (!item) return;
  const QString key = item->key;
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
