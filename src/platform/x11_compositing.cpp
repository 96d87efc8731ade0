#include "platform/x11_compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// How long an answer stands before the display is asked again.
constexpr qint64 kCompositingRecheckMs = 1000;
}  // namespace

quint32 x11::internAtom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
  return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

bool X11Compositing::isActive() {
  if (_override) return *_override;
  if (!_askedAt.isValid() || _askedAt.hasExpired(kCompositingRecheckMs)) {
    _active = askDisplay();
    _askedAt.start();
  }
  return _active;
}

bool X11Compositing::askDisplay() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  auto* x11app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11app ? x11app->connection() : nullptr;
  if (!c) return true;
  if (_selection == XCB_ATOM_NONE) {
    // The screen Qt opened: the one DISPLAY names (":0.1" is screen 1).
    int screen = 0;
    int number = 0;
    char* host = nullptr;
    const QByteArray display = qgetenv("DISPLAY");
    if (!xcb_parse_display(display.isEmpty() ? nullptr : display.constData(), &host, &number, &screen)) screen = 0;
    std::free(host);
    _selection = x11::internAtom(c, QByteArray("_NET_WM_CM_S" + QByteArray::number(screen)).constData());
    if (_selection == XCB_ATOM_NONE) return true;
  }
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, _selection), nullptr), &std::free);
  // No answer at all: keep the look a compositor gives rather than guess black corners.
  return !owner || owner->owner != XCB_NONE;
}
