#pragma once

#include "entry_editor/ui/create_schedule.h"
#include "running_app.h"
#include "support/event_loop.h"
#include "time/date_time.h"

#include <QApplication>
#include <QDate>
#include <QTest>

#include <functional>

// The assembled app, its window active, driven by keys alone: every key goes to
// the widget that has the keyboard focus, as the window system sends it.
struct KeyboardApp : RunningApp {
  // A user who has seen the first-use prompts: they would take the focus at start.
  KeyboardApp()
      : RunningApp(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true}, {"macIcsDefaultAppPromptDisabled", true}}) {}
  bool up() {
    if (!startHome()) return false;
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window) && waitUntil([&] { return app->homePage() != nullptr; });
  }
  static QWidget* focus() { return QApplication::focusWidget(); }
  // Today where the test runs: the fixture's clock in the device zone (at +14 its
  // noon UTC is already the next day, at -11 still the same).
  [[nodiscard]] QDate today() const {
    const DateTime now = DateTime::now(*clock);
    return QDate(now.year(), now.month(), now.day());
  }
  // What the window manager does when a window opens or its dialog closes: the
  // window comes forward with the keyboard (the offscreen platform has none).
  static bool activate(QWidget* w) {
    w->window()->activateWindow();
    return QTest::qWaitForWindowActive(w->window());
  }
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = focus() ? focus() : QApplication::activeWindow();
    QTest::keyClick(target ? target : &window, Qt::Key(key), mods);
  }
  void type(const QString& text) {
    QWidget* target = focus();
    ASSERT_NE(target, nullptr) << "typing with no focus";
    QTest::keyClicks(target, text);
  }
  // Tab (or Shift+Tab) until `reached` holds for the focused widget; false after
  // `limit` presses.
  bool tabUntil(const std::function<bool(QWidget*)>& reached, bool back = false, int limit = 150) {
    for (int i = 0; i < limit; ++i) {
      if (focus() && reached(focus())) return true;
      press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return focus() && reached(focus());
  }
  static std::function<bool(QWidget*)> named(const QString& objectName) {
    return [objectName](QWidget* w) { return w->objectName() == objectName; };
  }
  // The open creation sheet, or null.
  CreateScheduleTabContainer* sheet() {
    for (auto* s : window.findChildren<CreateScheduleTabContainer*>())
      if (s->isVisible()) return s;
    return nullptr;
  }
};
