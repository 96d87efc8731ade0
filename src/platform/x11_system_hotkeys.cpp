#include "platform/x11_system_hotkeys.h"

#include "platform/x11_keys.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Lock and NumLock must not keep a hotkey from firing, so each grab is made
// with every combination of the two.
constexpr quint16 kNumLock = XCB_MOD_MASK_2;
constexpr quint16 kIgnored[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};
constexpr quint16 kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
}  // namespace

X11SystemHotkeys::X11SystemHotkeys(const QString& display) {
  const QByteArray name = display.toLocal8Bit();
  xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  _connection = c;
  _root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  _notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &X11SystemHotkeys::readEvents);
}

X11SystemHotkeys::~X11SystemHotkeys() {
  if (!_connection) return;
  unregisterAll();
  xcb_flush(_connection);
  xcb_disconnect(_connection);
}

SystemHotkeys::Result X11SystemHotkeys::registerHotKey(const HotKey& hotKey, Handler handler) {
  if (!_connection) return {false, QStringLiteral("no X connection")};
  const auto usage = hotKey.key.resolvedUsageCode();
  const auto sym = usage ? x11::keysymForUsage(*usage) : std::nullopt;
  const auto code = sym ? x11::keycodeForKeysym(_connection, *sym) : std::nullopt;
  if (!code) return {false, QStringLiteral("no key code for ") + hotKey.describe()};
  const auto mask = x11::modifierMask(hotKey.modifiers);
  if (!mask) return {false, QStringLiteral("unsupported modifier in ") + hotKey.describe()};

  if (auto old = _grabs.find(hotKey.identifier); old != _grabs.end()) {
    ungrab(old.value());
    _grabs.erase(old);
  }
  for (quint16 extra : kIgnored) {
    auto cookie = xcb_grab_key_checked(_connection, 1, _root, quint16(*mask | extra), *code, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(_connection, cookie)) {
      const int errorCode = error->error_code;
      std::free(error);
      ungrab(Grab{*code, *mask, {}});
      return {false, errorCode == XCB_ACCESS ? QStringLiteral("%1 已被其他程序占用").arg(hotKey.describe())
                                             : QStringLiteral("X error %1").arg(errorCode)};
    }
  }
  _grabs.insert(hotKey.identifier, Grab{*code, *mask, std::move(handler)});
  return {};
}

SystemHotkeys::Result X11SystemHotkeys::unregisterHotKey(const HotKey& hotKey) {
  auto it = _grabs.find(hotKey.identifier);
  if (it == _grabs.end()) return {};
  ungrab(it.value());
  _grabs.erase(it);
  return {};
}

void X11SystemHotkeys::unregisterAll() {
  for (const Grab& grab : std::as_const(_grabs)) ungrab(grab);
  _grabs.clear();
}

void X11SystemHotkeys::ungrab(const Grab& grab) {
  if (!_connection) return;
  for (quint16 extra : kIgnored) xcb_ungrab_key(_connection, grab.keycode, _root, quint16(grab.modifiers | extra));
  xcb_flush(_connection);
}

void X11SystemHotkeys::readEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
    if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
      const quint16 state = press->state & kRelevant;
      Handler handler;
      for (const Grab& grab : std::as_const(_grabs))
        if (grab.keycode == press->detail && (grab.modifiers & kRelevant) == state) handler = grab.handler;
      std::free(event);
      if (handler) handler();  // after freeing: a handler may re-register
      continue;
    }
    std::free(event);
  }
}
