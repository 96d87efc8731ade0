#include "platform/app_activation.h"

#include "platform/x11_compositing.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

void setSkipTaskbar(QWindow* window, bool skip) {
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!native || !native->connection()) return;
  xcb_connection_t* c = native->connection();
  const xcb_atom_t state = x11::internAtom(c, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = x11::internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;
  // The window manager owns the state of a mapped window: ask it (EWMH).
  xcb_client_message_event_t event = {};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(window->winId());
  event.type = state;
  event.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.data.data32[1] = skipTaskbar;
  event.data.data32[3] = 1;  // a normal application asks
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

void DesktopAppActivation::setMainWindow(QWindow* mainWindow) {
  _mainWindow = mainWindow;
  apply();
}

void DesktopAppActivation::setActivationPolicy(Policy policy) {
  if (_policy == policy) return;
  _policy = policy;
  apply();
}

void DesktopAppActivation::mainWindowShown() { apply(); }

void DesktopAppActivation::apply() {
  if (_mainWindow && _mainWindow->isVisible()) setSkipTaskbar(_mainWindow, _policy == Policy::accessory);
}

void DesktopAppActivation::activate(QWindow* window) {
  if (!window || !window->isVisible()) return;
  window->raise();
  window->requestActivate();
}
