// The settings' hotkeys on a real X server (Xvfb): what start-up grabs, and what it
// leaves to other programs.
#include "settings_fixture.h"

#include "platform/keyboard_simulator.h"
#include "platform/x11_system_hotkeys.h"
#include "support/x11_test_client.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

namespace {

HotKey combo(char letter, QList<HotKeyModifier> modifiers) {
  return HotKey::make(PhysicalKey::keyboard(hid::letter(letter)), std::move(modifiers));
}

struct X11HotkeyFixture : SettingsFixture {
  Xvfb x;
  bool startX() {
    if (!x.start()) return false;
    auto facility = std::make_unique<X11SystemHotkeys>(x.display);
    if (!facility->isConnected()) return false;
    hotkeys().setSystemHotkeys(std::move(facility));
    return true;
  }
  bool initNow() { return startUp(); }
};

TEST(HotkeysOnX11, StartUpGrabsControlAltAndLeavesControlShiftVToOtherPrograms) {
  X11HotkeyFixture f;
  ASSERT_TRUE(f.startX()) << "Xvfb is needed (scripts/setup installs it)";
  X11TestClient terminal(f.x.display);  // another program with the keyboard focus
  ASSERT_TRUE(terminal.isConnected());
  X11KeyboardSimulator keyboard(f.x.display);
  ASSERT_TRUE(keyboard.isConnected());
  int voicePresses = 0;
  f.hotkeys().openAiVoiceInputCallback = [&](GlobalHotkeys::Done done) {
    ++voicePresses;
    done();
  };
  ASSERT_TRUE(f.initNow());
  for (int i = 0; i < kAppHotkeyCount; ++i)
    EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey(i)).state, HotkeyStatus::State::registered) << i;

  // Terminal paste still reaches the terminal, untouched.
  const quint16 controlShift = X11TestClient::controlMask | X11TestClient::shiftMask;
  ASSERT_TRUE(keyboard.press(combo('V', {HotKeyModifier::control, HotKeyModifier::shift})).ok);
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& p : terminal.presses())
      if (p.keycode == terminal.keycodeOf('v') && (p.state & 0xFF) == controlShift) return true;
    return false;
  }, 3000));
  EXPECT_EQ(voicePresses, 0);

  // Control+Alt+V is the app's: its handler runs and the terminal never sees it.
  ASSERT_TRUE(keyboard.press(combo('V', {HotKeyModifier::control, HotKeyModifier::alt})).ok);
  ASSERT_TRUE(waitUntil([&] { return voicePresses == 1; }, 3000));
  drainEvents(100);
  for (const auto& p : terminal.presses())
    EXPECT_FALSE(p.keycode == terminal.keycodeOf('v') && (p.state & X11TestClient::altMask)) << p.state;

  ASSERT_TRUE(f.exitNow());
  EXPECT_EQ(f.hotkeys().hotkeyStatus(AppHotkey::voiceInput).state, HotkeyStatus::State::off);
}

TEST(HotkeysOnX11, ACombinationAnotherProgramHoldsIsShownAsRefused) {
  X11HotkeyFixture f;
  ASSERT_TRUE(f.startX()) << "Xvfb is needed (scripts/setup installs it)";
  X11SystemHotkeys other(f.x.display);  // another program grabbed Control+Alt+E first
  ASSERT_TRUE(other.registerHotKey(combo('E', {HotKeyModifier::control, HotKeyModifier::alt}), [] {}).ok);
  ASSERT_TRUE(f.initNow());
  const HotkeyStatus text = f.hotkeys().hotkeyStatus(AppHotkey::textSelection);
  EXPECT_EQ(text.state, HotkeyStatus::State::failed);
  EXPECT_TRUE(text.error.contains("已被其他程序占用")) << text.error.toStdString();
  for (AppHotkey registered : {AppHotkey::showMainWindow, AppHotkey::openPopupCalendar, AppHotkey::screenCapture,
                               AppHotkey::voiceInput})
    EXPECT_EQ(f.hotkeys().hotkeyStatus(registered).state, HotkeyStatus::State::registered) << int(registered);
}

}  // namespace
