#include "platform/keyboard_simulator.h"
#include "platform/x11_system_hotkeys.h"
#include "support/event_loop.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace {

HotKey ctrlShift(char letter) {
  return HotKey::make(PhysicalKey::keyboard(hid::letter(letter)), {HotKeyModifier::control, HotKeyModifier::shift});
}

TEST(X11SystemHotkeys, AGrabbedCombinationRunsItsHandlerUntilUnregistered) {
  Xvfb x;
  if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
  X11SystemHotkeys hotkeys(x.display);
  ASSERT_TRUE(hotkeys.isConnected());
  X11KeyboardSimulator keyboard(x.display);
  ASSERT_TRUE(keyboard.isConnected());

  int pressedS = 0, pressedV = 0;
  const HotKey s = ctrlShift('S');
  const HotKey v = ctrlShift('V');
  ASSERT_TRUE(hotkeys.registerHotKey(s, [&] { ++pressedS; }).ok);
  ASSERT_TRUE(hotkeys.registerHotKey(v, [&] { ++pressedV; }).ok);

  ASSERT_TRUE(keyboard.press(s).ok);
  ASSERT_TRUE(waitUntil([&] { return pressedS == 1; }, 3000));
  EXPECT_EQ(pressedV, 0);

  // The same key without its modifiers is not the hotkey.
  ASSERT_TRUE(keyboard.press(HotKey::make(PhysicalKey::keyboard(hid::letter('S')), {})).ok);
  ASSERT_TRUE(keyboard.press(v).ok);
  ASSERT_TRUE(waitUntil([&] { return pressedV == 1; }, 3000));
  EXPECT_EQ(pressedS, 1);

  // Another client cannot take a combination that is grabbed.
  X11SystemHotkeys other(x.display);
  const auto clash = other.registerHotKey(ctrlShift('V'), [] {});
  EXPECT_FALSE(clash.ok);
  EXPECT_FALSE(clash.error.isEmpty());

  ASSERT_TRUE(hotkeys.unregisterHotKey(s).ok);
  ASSERT_TRUE(keyboard.press(s).ok);
  ASSERT_TRUE(keyboard.press(v).ok);
  ASSERT_TRUE(waitUntil([&] { return pressedV == 2; }, 3000));
  EXPECT_EQ(pressedS, 1);
}

TEST(X11SystemHotkeys, UnknownKeysAndModifiersFailCleanly) {
  Xvfb x;
  if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
  X11SystemHotkeys hotkeys(x.display);
  EXPECT_FALSE(hotkeys.registerHotKey(HotKey::make(PhysicalKey{0x00070000 + 0x99, {}}, {}), [] {}).ok);
  EXPECT_FALSE(
      hotkeys.registerHotKey(HotKey::make(PhysicalKey::keyboard(hid::letter('A')), {HotKeyModifier::fn}), [] {}).ok);
}

TEST(HotKeyJson, StoredFormsRoundTripAndOldFormsRead) {
  const HotKey w = HotKey::make(PhysicalKey::keyboard(hid::letter('W')), {HotKeyModifier::control, HotKeyModifier::alt},
                                HotKeyScope::system, "id-1");
  EXPECT_EQ(w.toJson(), (Json{{"identifier", "id-1"},
                              {"key", {{"usageCode", 458778}}},
                              {"modifiers", {"control", "alt"}},
                              {"scope", "system"}}));
  EXPECT_EQ(HotKey::fromJson(w.toJson()).hotKey, w);

  const auto old = HotKey::fromJson(Json{{"keyCode", "keyE"}, {"modifiers", {"meta"}}, {"identifier", "x"}, {"scope", "inapp"}});
  ASSERT_TRUE(old.hotKey);
  EXPECT_EQ(old.hotKey->key.resolvedUsageCode(), 458760);
  EXPECT_EQ(old.hotKey->scope, HotKeyScope::inapp);

  const auto logical = HotKey::fromJson(Json{{"key", {{"keyId", 0x76}}}, {"modifiers", Json::array()}});
  ASSERT_TRUE(logical.hotKey);
  EXPECT_EQ(logical.hotKey->key.resolvedUsageCode(), 458777);  // 'v'
  EXPECT_EQ(logical.hotKey->identifier.size(), 36);

  for (const Json& bad : {Json{{"key", {{"usageCode", 5}}}}, Json{{"keyCode", "keyÜ"}}, Json("text"), Json::object()}) {
    const auto r = HotKey::fromJson(bad);
    EXPECT_FALSE(r.hotKey) << bad.dump();
    EXPECT_EQ(r.errorCode, "invalid_keyboard_key");
    EXPECT_EQ(r.errorMessage, "Invalid keyboard key");
  }
}

TEST(SystemHotkeysDesktop, OnlyAnX11SessionHasSystemHotkeys) {
  struct Case {
    const char* platform;
    const char* waylandDisplay;
    const char* sessionType;
    bool available;
  };
  const Case cases[] = {
      {"xcb", "", "x11", true},
      {"xcb", "", "", true},
      // XWayland: a grab would only see keys typed into X windows, so none at all.
      {"xcb", "wayland-0", "wayland", false},
      {"xcb", "", "wayland", false},
      {"wayland", "wayland-0", "wayland", false},
      {"wayland-egl", "wayland-1", "", false},
      {"offscreen", "", "", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    QProcessEnvironment env;
    if (*c.waylandDisplay) env.insert("WAYLAND_DISPLAY", c.waylandDisplay);
    if (*c.sessionType) env.insert("XDG_SESSION_TYPE", c.sessionType);
    const QString reason = SystemHotkeys::unavailableReasonFor(c.platform, env);
    EXPECT_EQ(reason.isEmpty(), c.available) << c.platform << " " << c.waylandDisplay << " " << c.sessionType;
    if (QString(c.platform).startsWith("wayland") || QString(c.sessionType) == "wayland") {
      EXPECT_TRUE(reason.contains("Wayland")) << reason.toStdString();
    }
  }
}

TEST(SystemHotkeysDesktop, WithoutSystemHotkeysEveryRegistrationFailsWithTheReason) {
  NoSystemHotkeys none(QStringLiteral("Wayland 桌面不向普通程序提供全局快捷键"));
  EXPECT_FALSE(none.isAvailable());
  const auto result = none.registerHotKey(ctrlShift('S'), [] {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, none.unavailableReason());
}

}  // namespace
