#include "host/popup_window.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "host/main_window.h"
#include "platform/app_activation.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
constexpr int kCornerRadius = 10;
const QString kPanelName = QStringLiteral("oruveliaPopupPanel");
const Qt::WindowFlags kPopupFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// A thin edge stands in for the shadow that a desktop without a compositor cannot
// draw. Painted by a child over the content rather than by a style sheet on the
// window: a style sheet would give every widget inside a palette of its own, and
// the popup's controls would stop following the theme's palette.
class PopupEdge final : public QWidget {
 public:
  explicit PopupEdge(QWidget* window) : QWidget(window) {
    setObjectName(kPanelName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 56), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
  }
};

QScreen* screenOf(QWidget* window) {
  if (window && window->screen()) return window->screen();
  return QGuiApplication::primaryScreen();
}
}  // namespace

PopupWindowController::PopupWindowController(MainWindow& mainWindow, qint64 releaseDelayMs) : _mainWindow(mainWindow) {
  _releaseTimer.setSingleShot(true);
  _releaseTimer.setInterval(int(releaseDelayMs));
  connect(&_releaseTimer, &QTimer::timeout, this, [this] {
    // Only the same window, still hidden: a show meanwhile stopped the timer.
    if (_popupWindow && !_popupWindow->isVisible()) destroyPopup();
  });
}

PopupWindowController::~PopupWindowController() = default;

QWidget* PopupWindowController::popupWindow() const { return _popupWindow; }
Engine* PopupWindowController::popupEngine() const { return _popupController; }

void PopupWindowController::serve(Engine& engine, QWidget* window, MethodChannel& channel) {
  QPointer<Engine> controller = &engine;
  QPointer<QWidget> boundWindow = window;
  QPointer<MethodChannel> channelRef = &channel;
  channel.setMethodCallHandler([this, controller, boundWindow, channelRef](const QString& method, const Json& args, Reply reply) {
    QWidget* w = boundWindow;
    if (!controller || !w || !channelRef) {
      reply(CallResult::failure(QStringLiteral("NO_WINDOW"), QStringLiteral("window not found")));
      return;
    }
    if (method == QLatin1String("showWithoutActivation")) {
      show(*controller, w, *channelRef);
      reply(CallResult::success());
    } else if (method == QLatin1String("hidePopup")) {
      hidePopup();
      reply(CallResult::success());
    } else if (method == QLatin1String("isPopupVisible")) {
      _releaseTimer.stop();
      reply(CallResult::success(w->isVisible()));
    } else if (method == QLatin1String("getScreenVisibleHeight")) {
      reply(CallResult::success(visibleHeight(w)));
    } else if (method == QLatin1String("getScreenVisibleFrame")) {
      reply(CallResult::success(visibleFrame(w)));
    } else if (method == QLatin1String("setPinned")) {
      if (json::optBool(args, "pinned").value_or(false))
        stopMonitoring();
      else
        startMonitoring();
      reply(CallResult::success());
    } else if (method == QLatin1String("destroyPopupEngine")) {
      reply(CallResult::success());
      // Not inside the call: the channel that carries it goes with the engine.
      QTimer::singleShot(0, this, [this] { destroyPopup(); });
    } else {
      reply(CallResult::notImplemented());
    }
  });
}

void PopupWindowController::show(Engine& engine, QWidget* window, MethodChannel& channel) {
  if (_popupWindow && _popupWindow != window) _popupWindow->removeEventFilter(this);
  _popupController = &engine;
  _popupWindow = window;
  _popupControlChannel = &channel;
  _releaseTimer.stop();
  style(window);
  _popupIsShowing = true;
  AppActivation* activation = _mainWindow.services().activation;
  if (activation && _mainWindow.mainWindowIsOpen && _mainWindow.showDockIcon)
    activation->setActivationPolicy(AppActivation::Policy::regular);
  window->show();
  window->raise();
  if (activation) activation->activate(window->windowHandle());
}

void PopupWindowController::style(QWidget* window) {
  if ((window->windowFlags() & kPopupFlags) != kPopupFlags) window->setWindowFlags(window->windowFlags() | kPopupFlags);
  window->installEventFilter(this);
  QWidget* edge = window->findChild<QWidget*>(kPanelName, Qt::FindDirectChildrenOnly);
  if (!edge) edge = new PopupEdge(window);
  edge->setGeometry(window->rect());
  edge->raise();
  edge->show();
  QPainterPath path;
  path.addRoundedRect(QRectF(window->rect()), kCornerRadius, kCornerRadius);
  window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool PopupWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _popupWindow) {
    switch (event->type()) {
      case QEvent::WindowActivate:
        windowDidBecomeKey();
        break;
      case QEvent::WindowDeactivate:
        windowDidResignKey();
        break;
      case QEvent::Resize:
        style(_popupWindow);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void PopupWindowController::windowDidBecomeKey() {
  _popupIsShowing = true;
  AppActivation* activation = _mainWindow.services().activation;
  if (!activation) return;
  if (_mainWindow.showDockIcon) {
    if (_mainWindow.mainWindowIsOpen || _mainWindow.hasPresentedMainWindow)
      activation->setActivationPolicy(AppActivation::Policy::regular);
  } else {
    activation->setActivationPolicy(AppActivation::Policy::accessory);
    activation->activate(_popupWindow ? _popupWindow->windowHandle() : nullptr);
  }
}

void PopupWindowController::windowDidResignKey() {
  _popupIsShowing = false;
  if (!_monitoring || !_popupWindow || !_popupWindow->isVisible()) return;
  // Only a turn to another application hides it, as a click there would: the
  // app's own windows taking the keyboard leave it, and so does a pointer
  // still over it. Looked at once the activation has settled.
  QPointer<PopupWindowController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->_monitoring || !self->_popupWindow || !self->_popupWindow->isVisible()) return;
    if (QWidget* active = QApplication::activeWindow(); active && active != self->_popupWindow) return;
    if (self->_popupWindow->frameGeometry().contains(QCursor::pos())) return;
    self->hidePopup();
  });
}

void PopupWindowController::startMonitoring() { _monitoring = true; }

void PopupWindowController::hidePopup() {
  if (!_popupWindow) return;
  stopMonitoring();
  _popupIsShowing = false;
  _popupWindow->hide();
  if (_popupControlChannel) _popupControlChannel->invokeMethod(QStringLiteral("popupHidden"));
  _releaseTimer.start();
}

void PopupWindowController::destroyPopup() {
  _releaseTimer.stop();
  if (!_popupWindow) return;
  QPointer<Engine> engine = _popupController;
  stopMonitoring();
  _popupIsShowing = false;
  _popupWindow->removeEventFilter(this);
  _popupWindow->hide();
  if (_popupControlChannel) _popupControlChannel->setMethodCallHandler(nullptr);
  _popupControlChannel = nullptr;
  QPointer<QWidget> window = _popupWindow;
  _popupWindow = nullptr;
  _popupController = nullptr;
  if (engine) {
    // Only the popup's own "home_widget" channel: note editors keep theirs.
    _mainWindow.detachHomeWidgetChannel(*engine);
    if (_mainWindow.services().releaseWindow) {
      _mainWindow.services().releaseWindow(*engine);
      return;
    }
  }
  if (window) window->close();
}

bool PopupWindowController::isPopupVisible() const { return _popupWindow && _popupWindow->isVisible(); }

double PopupWindowController::visibleHeight(QWidget* window) {
  QScreen* screen = screenOf(window);
  return screen ? double(screen->availableGeometry().height()) : 900.0;
}

Json PopupWindowController::visibleFrame(QWidget* window) {
  QScreen* screen = screenOf(window);
  const QRect frame = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
  // Qt measures from the top of the primary screen already: "screenY" is the
  // top of the usable area.
  return Json{
      {"height", double(frame.height())},
      {"screenX", double(frame.x())},
      {"screenWidth", double(frame.width())},
      {"screenY", double(frame.y())},
  };
}
