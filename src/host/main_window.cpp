#include "host/main_window.h"

#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/app_delegate.h"
#include "host/ics_file_drop_view.h"
#include "host/popup_window.h"
#include "host/reminder_runtime.h"
#include "platform/app_activation.h"
#include "platform/default_handler_registry.h"
#include "platform/desktop_entry.h"
#include "platform/login_item.h"
#include "settings/settings_manager.h"
#include "platform/widget_data_store.h"
#include "utils/log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using Policy = AppActivation::Policy;

constexpr std::size_t kMaxCancelIds = 200;

// The reply of a handler that does not know the method.
void notImplemented(const Reply& reply) { reply(CallResult::notImplemented()); }

}  // namespace

MainWindow::MainWindow(Engine& mainEngine, AppDelegate& delegate, Services services)
    : _mainEngine(mainEngine), _delegate(delegate), _services(std::move(services)) {
  _popup = std::make_unique<PopupWindowController>(*this, _services.popupReleaseDelayMs);
  _delegate.setMainWindow(this);
  setAcceptDrops(true);
}

MainWindow::~MainWindow() {
  _popup.reset();
  _channels.clear();
}

void MainWindow::awakeFromNib(QWidget* content) {
  if (_awake) return;
  _awake = true;
  // The drop view holds the engine's root and takes dropped .ics files.
  _dropView = new IcsFileDropView(this);
  QPointer<MainWindow> self = this;
  _dropView->onIcsFileDrop = [self](const QList<QUrl>& urls) { return self && self->acceptIcsFileDrop(urls); };
  if (content) _dropView->layout()->addWidget(content);
  setCentralWidget(_dropView);
  // Every tooltip of the window in the app's look, also those set as plain tooltips.
  _mainEngine.get<OvPlainTooltips>().adopt(this);
  setMinimumSize(900, 620);
  if (_services.activation) {
    // The task-bar entry follows the policy once the window exists.
    if (auto* activation = dynamic_cast<DesktopAppActivation*>(_services.activation)) {
      winId();
      activation->setMainWindow(windowHandle());
    }
  }
  openMainChannels();
}

MethodChannel& MainWindow::openChannel(Engine& engine, const QString& name) {
  auto channel = std::make_unique<MethodChannel>(name);
  MethodChannel::link(engine.channel(name), *channel);
  MethodChannel& ref = *channel;
  _channels.push_back(std::move(channel));
  return ref;
}

void MainWindow::openMainChannels() {
  Engine& engine = _mainEngine;

  if (ReminderRuntime* runtime = _services.reminders) {
    runtime->desktopWindow = this;
    runtime->bringWindowForward = [this] { makeKeyAndOrderFront(); };
    reminderIsRinging = [runtime] { return runtime->isRinging(); };
    presentDesktopReminder = [runtime] { runtime->presentDesktopReminder(); };
    runtime->registerChannel(openChannel(engine, QStringLiteral("tavuri/reminder")));
  }

  openChannel(engine, QStringLiteral("tavuri/notification_batch"))
      .setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
        if (method != QLatin1String("cancel")) return notImplemented(reply);
        const Json* ids = args.is_object() && args.contains("ids") ? &args.at("ids") : nullptr;
        const bool valid = ids && ids->is_array() && ids->size() <= kMaxCancelIds &&
                           std::all_of(ids->begin(), ids->end(), [](const Json& id) { return id.is_string(); });
        if (!valid) {
          reply(CallResult::failure(QStringLiteral("invalid_arguments"), QStringLiteral("Expected at most 200 notification IDs")));
          return;
        }
        if (_services.removeNotifications && !ids->empty()) _services.removeNotifications(json::toStringList(*ids));
        reply(CallResult::success());
      });

  openChannel(engine, QStringLiteral("launch_at_startup"))
      .setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
        if (method == QLatin1String("launchAtStartupIsEnabled")) {
          reply(CallResult::success(_services.loginItem && _services.loginItem->isEnabled()));
        } else if (method == QLatin1String("launchAtStartupSetEnabled")) {
          const auto enabled = json::optBool(args, "setEnabledValue");
          if (!enabled || !_services.loginItem) return reply(CallResult::success());
          _services.loginItem->setEnabled(*enabled, [reply](const QString& error) {
            if (!error.isEmpty()) logLine(QStringLiteral("launch at startup change failed: ") + error);
            reply(CallResult::success());
          });
        } else if (method == QLatin1String("isLaunchedAsLoginItem")) {
          reply(CallResult::success(_delegate.isLaunchedAsLoginItem()));
        } else {
          notImplemented(reply);
        }
      });

  decideDockIconAtStart();

  openChannel(engine, QStringLiteral("tavuri/window_control"))
      .setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
        if (method != QLatin1String("setDockIconVisible")) return notImplemented(reply);
        setDockIconVisible(json::optBool(args, "visible").value_or(true));
        reply(CallResult::success());
      });

  // The window-management facility of the main engine.
  openChannel(engine, QStringLiteral("window_manager"))
      .setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
        if (method == QLatin1String("show") || method == QLatin1String("focus")) {
          makeKeyAndOrderFront();
        } else if (method == QLatin1String("hide")) {
          orderOut();
        } else if (method == QLatin1String("isVisible")) {
          return reply(CallResult::success(isVisible()));
        } else {
          return notImplemented(reply);
        }
        reply(CallResult::success());
      });

  openChannel(engine, QStringLiteral("tavuri/file_association"))
      .setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
        if (method == QLatin1String("isDefaultIcsHandler"))
          reply(CallResult::success(isCurrentAppDefaultIcsHandler()));
        else if (method == QLatin1String("setDefaultIcsHandler"))
          reply(CallResult::success(setCurrentAppAsDefaultIcsHandler()));
        else
          notImplemented(reply);
      });

  registerHomeWidgetChannel(engine);

  MethodChannel& widgetOpen = openChannel(engine, QStringLiteral("tavuri/widget_open"));
  widgetOpenChannel = &widgetOpen;
  widgetOpen.setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
    if (method != QLatin1String("widgetOpenChannelReady")) return notImplemented(reply);
    widgetOpenChannelReady = true;
    flushPendingWidgetOpenUrls();
    reply(CallResult::success());
  });

  MethodChannel& icsFile = openChannel(engine, QStringLiteral("tavuri/ics_file"));
  icsFileImportChannel = &icsFile;
  icsFile.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
    if (method == QLatin1String("takePendingIcsFile")) {
      reply(CallResult::success(_delegate.takePendingIcsFileImport()));
    } else if (method == QLatin1String("clearPendingIcsFile")) {
      _delegate.clearPendingIcsFileImport(json::optString(args, "path").value_or(QString()));
      reply(CallResult::success());
    } else {
      notImplemented(reply);
    }
  });

  openChannel(engine, QStringLiteral("tavuri/popup_lifecycle"))
      .setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
        if (method == QLatin1String("destroyPopup")) {
          _popup->destroyPopup();
          reply(CallResult::success());
        } else if (method == QLatin1String("isPopupVisible")) {
          reply(CallResult::success(_popup->isPopupVisible()));
        } else if (method == QLatin1String("syncPrefs")) {
          if (_services.syncPreferences) _services.syncPreferences();
          reply(CallResult::success());
        } else {
          notImplemented(reply);
        }
      });
}

void MainWindow::equipFurtherWindow(Engine& engine, QWidget* window) {
  registerHomeWidgetChannel(engine);
  if (!homeWidgetChannels.empty()) popupHomeWidgetChannels.push_back(homeWidgetChannels.back());
  // The host's ends of a further window go with its engine.
  auto* control = new MethodChannel(QStringLiteral("tavuri/popup_window_control"), &engine);
  MethodChannel::link(engine.channel(control->name()), *control);
  _popup->serve(engine, window, *control);
}

void MainWindow::registerHomeWidgetChannel(Engine& engine) {
  MethodChannel* channel = nullptr;
  if (&engine == &_mainEngine) {
    channel = &openChannel(engine, QStringLiteral("home_widget"));
  } else {
    channel = new MethodChannel(QStringLiteral("home_widget"), &engine);
    MethodChannel::link(engine.channel(channel->name()), *channel);
  }
  homeWidgetChannels.push_back(channel);
  QPointer<MainWindow> self = this;
  channel->setMethodCallHandler([self](const QString& method, Json args, Reply reply) {
    if (method == QLatin1String("setAppGroupId")) {
      const auto groupId = json::optString(args, "groupId");
      if (!groupId) return reply(CallResult::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("groupId missing")));
      if (self) self->homeWidgetGroupId = *groupId;
      reply(CallResult::success(true));
    } else if (method == QLatin1String("saveWidgetData")) {
      // Nothing written is never "saved": without a group or a store the answer is false.
      if (!self || !self->homeWidgetGroupId || !self->_services.widgetData) return reply(CallResult::success(false));
      const auto key = json::optString(args, "id");
      if (!key) return reply(CallResult::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("id missing")));
      // A document of megabytes: moved, not copied.
      self->_services.widgetData->saveBridgeCall(*self->homeWidgetGroupId, *key, std::move(args),
                                                 [reply](bool ok) { reply(CallResult::success(ok)); });
    } else if (method == QLatin1String("widgetDataKeys")) {
      // The keys the group's file holds, so the app can drop what it no longer writes.
      if (!self || !self->homeWidgetGroupId || !self->_services.widgetData) return reply(CallResult::success(nullptr));
      self->_services.widgetData->keys(*self->homeWidgetGroupId, [reply](std::optional<QStringList> keys) {
        reply(CallResult::success(keys ? json::fromStringList(*keys) : Json(nullptr)));
      });
    } else if (method == QLatin1String("updateWidget")) {
      QString kind;
      if (auto ios = json::optString(args, "ios"))
        kind = *ios;
      else if (auto name = json::optString(args, "name"))
        kind = *name;
      // No widget host on Linux: readers watch the store's folder; the request is logged.
      logLine(QStringLiteral("updateWidget ") + logEscaped(kind));
      if (self) Q_EMIT self->widgetReloadRequested(kind);
      reply(CallResult::success(true));
    } else {
      notImplemented(reply);
    }
  });
}

void MainWindow::detachHomeWidgetChannel(Engine& engine) {
  auto isEngines = [&](const QPointer<MethodChannel>& channel) {
    if (!channel) return true;  // gone with its engine
    if (channel->parent() != &engine) return false;
    channel->setMethodCallHandler(nullptr);
    return true;
  };
  std::erase_if(popupHomeWidgetChannels, isEngines);
  std::erase_if(homeWidgetChannels, isEngines);
}

// ---- ordering -------------------------------------------------------------

void MainWindow::setOpen(bool open) {
  if (mainWindowIsOpen == open) return;
  mainWindowIsOpen = open;
  logLine(QStringLiteral("[MainWindow] mainWindowIsOpen = ") + (open ? "true" : "false"));
  Q_EMIT mainWindowIsOpenChanged(open);
}

void MainWindow::orderFront() {
  // A plain request to come forward does not push the window over the popup.
  if (_popup->popupIsShowing() && !_isInExplicitShow) return;
  setOpen(true);
  show();
  if (_services.activation) _services.activation->mainWindowShown();
}

void MainWindow::makeKeyAndOrderFront() {
  AppActivation* activation = _services.activation;
  if (showDockIcon && activation) activation->setActivationPolicy(Policy::regular);
  setOpen(true);
  hasPresentedMainWindow = true;
  _isInExplicitShow = true;
  if (isMinimized()) showNormal();
  orderFront();
  raise();
  _isInExplicitShow = false;
  if (!activation) return;
  activation->activate(windowHandle());
  if (!showDockIcon) {
    activation->setActivationPolicy(Policy::accessory);
    activation->activate(windowHandle());
  }
}

void MainWindow::orderOut() {
  if (reminderIsRinging && reminderIsRinging()) {
    if (presentDesktopReminder) presentDesktopReminder();
    return;
  }
  if (!_isFinishingDeferredOrderOut && deferOrderOutUntilLeavingFullScreenIfNeeded()) return;
  hide();
  setOpen(false);
  if (!showDockIcon && _services.activation) _services.activation->setActivationPolicy(Policy::accessory);
}

bool MainWindow::deferOrderOutUntilLeavingFullScreenIfNeeded() {
  if (!isFullScreen()) return false;
  setOpen(false);
  if (_pendingOrderOutAfterFullScreenExit) return true;  // already waiting; no second toggle
  _pendingOrderOutAfterFullScreenExit = true;
  showNormal();
  return true;
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !_pendingOrderOutAfterFullScreenExit || isFullScreen()) return;
  // Left full screen: the hide that waited for it runs now, still refused while a reminder rings.
  QTimer::singleShot(0, this, [this] {
    if (!_pendingOrderOutAfterFullScreenExit || isFullScreen()) return;
    _pendingOrderOutAfterFullScreenExit = false;
    _isFinishingDeferredOrderOut = true;
    orderOut();
    _isFinishingDeferredOrderOut = false;
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (reminderIsRinging && reminderIsRinging()) {
    event->ignore();
    if (presentDesktopReminder) presentDesktopReminder();
    return;
  }
  setOpen(false);
  event->accept();  // hides the window; the process stays
  if (!showDockIcon && _services.activation) _services.activation->setActivationPolicy(Policy::accessory);
  const auto windows = QApplication::topLevelWidgets();
  const bool lastWindow = std::none_of(windows.begin(), windows.end(), [this](QWidget* w) { return w != this && w->isVisible(); });
  if (lastWindow) (void)_delegate.applicationShouldTerminateAfterLastWindowClosed();
}

void MainWindow::reopen() {
  if (showDockIcon && _services.activation) _services.activation->setActivationPolicy(Policy::regular);
  const bool wasVisible = isVisible();
  makeKeyAndOrderFront();
  if (!wasVisible && _services.activation) _services.activation->activate(windowHandle());
}

void MainWindow::showForExternalOpen() {
  if (showDockIcon && _services.activation) _services.activation->setActivationPolicy(Policy::regular);
  if (isMinimized()) showNormal();
  makeKeyAndOrderFront();
  if (_services.activation) _services.activation->activate(windowHandle());
}

// ---- dock icon --------------------------------------------------------------

void MainWindow::decideDockIconAtStart() {
  showDockIcon = _mainEngine.get<SettingsManager>().showDockIcon();
  if (!_services.activation) return;
  if (!showDockIcon)
    _services.activation->setActivationPolicy(Policy::accessory);
  else if (!_delegate.isLaunchedAsLoginItem())
    _services.activation->setActivationPolicy(Policy::regular);
}

void MainWindow::setDockIconVisible(bool visible) {
  showDockIcon = visible;
  if (!_services.activation) return;
  if (!visible) {
    _services.activation->setActivationPolicy(Policy::accessory);
    if (mainWindowIsOpen) _services.activation->activate(windowHandle());
  } else {
    _services.activation->setActivationPolicy(Policy::regular);
  }
}

// ---- default ICS handler ---------------------------------------------------

bool MainWindow::isCurrentAppDefaultIcsHandler() const {
  if (!_services.defaultHandlers) return false;
  // "text/calendar" must be ours; its alias may be unset, but not another app's.
  const QStringList& types = desktop_entry::icsContentTypes;
  for (qsizetype i = 0; i < types.size(); ++i) {
    const QString handler = _services.defaultHandlers->defaultHandler(types[i]);
    if (handler.isEmpty() && i > 0) continue;
    if (handler != desktop_entry::id) return false;
  }
  return true;
}

bool MainWindow::setCurrentAppAsDefaultIcsHandler() {
  if (!_services.defaultHandlers) return false;
  if (_services.registerDesktopEntry) {
    const QString error = _services.registerDesktopEntry();
    if (!error.isEmpty()) logLine(QStringLiteral("LaunchServices app registration failed before default handler update: ") + error);
  }
  QString error;
  // One write for every type: the answer is true only when all are ours.
  if (!_services.defaultHandlers->setDefaultHandler(desktop_entry::icsContentTypes, desktop_entry::id, &error)) {
    for (const QString& type : desktop_entry::icsContentTypes)
      logLine(QStringLiteral("Set default ICS handler failed for ") + type + QStringLiteral(": ") + error);
  }
  return isCurrentAppDefaultIcsHandler();
}

// ---- external opens ---------------------------------------------------------

void MainWindow::queueOrDispatchWidgetOpenUrl(const QString& link) {
  if (link.isEmpty()) return;
  if (widgetOpenChannelReady && widgetOpenChannel) {
    logLine(QStringLiteral("[MainWindow] openWidgetUrl: ") + logLink(link));
    widgetOpenChannel->invokeMethod(QStringLiteral("openWidgetUrl"), json::toStd(link));
  } else {
    logLine(QStringLiteral("[MainWindow] 链接等待应用就绪: ") + logLink(link));
    _delegate.pendingWidgetOpenUrls << link;
  }
}

void MainWindow::flushPendingWidgetOpenUrls() {
  if (!widgetOpenChannelReady || !widgetOpenChannel) return;
  const QStringList links = std::exchange(_delegate.pendingWidgetOpenUrls, {});
  for (const QString& link : links) {
    logLine(QStringLiteral("[MainWindow] openWidgetUrl: ") + logLink(link));
    widgetOpenChannel->invokeMethod(QStringLiteral("openWidgetUrl"), json::toStd(link));
  }
}

bool MainWindow::acceptIcsFileDrop(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return false;
  QPointer<MainWindow> self = this;
  return _delegate.enqueueIcsFileImports(urls, [self](bool queued) {
    if (queued && self) self->showForExternalOpen();
  });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (IcsFileDropView::icsFileUrls(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (IcsFileDropView::icsFileUrls(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (acceptIcsFileDrop(IcsFileDropView::icsFileUrls(event->mimeData()))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}
