#include "platform/keyboard_simulator.h"

#include "platform/x11_keys.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

class NoKeyboardSimulator final : public KeyboardSimulator {
 public:
  explicit NoKeyboardSimulator(QString reason) : _reason(std::move(reason)) {}
  SystemHotkeys::Result press(const HotKey&) override { return {false, _reason}; }

 private:
  QString _reason;
};

quint32 modifierKeysym(HotKeyModifier m) {
  switch (m) {
    case HotKeyModifier::shift: return 0xFFE1;     // Shift_L
    case HotKeyModifier::control: return 0xFFE3;   // Control_L
    case HotKeyModifier::alt: return 0xFFE9;       // Alt_L
    case HotKeyModifier::meta: return 0xFFEB;      // Super_L
    case HotKeyModifier::capsLock: return 0xFFE5;  // Caps_Lock
    case HotKeyModifier::fn: return 0;
  }
  return 0;
}

}  // namespace

std::unique_ptr<KeyboardSimulator> KeyboardSimulator::create() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    auto x11 = std::make_unique<X11KeyboardSimulator>(qEnvironmentVariable("DISPLAY"));
    if (x11->isConnected()) return x11;
  }
  return std::make_unique<NoKeyboardSimulator>(QStringLiteral("no keyboard simulation on this desktop"));
}

X11KeyboardSimulator::X11KeyboardSimulator(const QString& display) {
  const QByteArray name = display.toLocal8Bit();
  xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  _connection = c;
}

X11KeyboardSimulator::~X11KeyboardSimulator() {
  if (_connection) xcb_disconnect(_connection);
}

SystemHotkeys::Result X11KeyboardSimulator::press(const HotKey& combination) {
  if (!_connection) return {false, QStringLiteral("no X connection")};
  const auto usage = combination.key.resolvedUsageCode();
  const auto sym = usage ? x11::keysymForUsage(*usage) : std::nullopt;
  const auto key = sym ? x11::keycodeForKeysym(_connection, *sym) : std::nullopt;
  if (!key) return {false, QStringLiteral("no key code for ") + combination.describe()};
  QList<quint8> modifiers;
  for (auto m : combination.modifiers) {
    const auto code = modifierKeysym(m) ? x11::keycodeForKeysym(_connection, modifierKeysym(m)) : std::nullopt;
    if (!code) return {false, QStringLiteral("no key code for modifier ") + hotKeyModifierName(m)};
    modifiers << *code;
  }
  const xcb_window_t none = XCB_NONE;
  for (quint8 m : modifiers) xcb_test_fake_input(_connection, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, none, 0, 0, 0);
  xcb_test_fake_input(_connection, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, none, 0, 0, 0);
  xcb_test_fake_input(_connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, none, 0, 0, 0);
  for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
    xcb_test_fake_input(_connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, none, 0, 0, 0);
  xcb_flush(_connection);
  return {};
}
