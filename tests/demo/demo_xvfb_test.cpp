// The demo account once in a real X window (the "demo_xvfb" test; skipped
// offscreen): signed in, the calendar's current week shows the sample set.

#include "app/home_page_hooks.h"
#include "app/running_app.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/calendar_page.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

template <class T>
T* demoXvfbOpen() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
  return nullptr;
}

}  // namespace

TEST(DemoXvfb, SignedInTheCurrentWeekShowsTheSampleSet) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  RunningApp f;
  f.clock->setMicros(DateTime::local(2026, 3, 16, 10, 30).microsecondsSinceEpoch());  // a Monday
  f.engine.get<UserManager>().setConfig({QString(), QStringLiteral("Demo2026ab"), QStringLiteral("demo@oruvelia.invalid")});
  // The first-use prompts were seen before.
  f.store->setBool(QStringLiteral("macMenuBarTipShown"), true);
  f.store->setBool(QStringLiteral("macIcsDefaultAppPromptDisabled"), true);
  ASSERT_TRUE(f.startHome());
  f.window.resize(1200, 760);
  f.window.move(0, 0);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  const ApiResult signedIn = awaitTask(
      f.engine.get<UserManager>().loginWithDemoAccount(QStringLiteral("demo@oruvelia.invalid"), QStringLiteral("Demo2026ab")),
      60000);
  ASSERT_TRUE(signedIn.success) << signedIn.message.value_or(QString()).toStdString();
  EXPECT_EQ(f.engine.get<EventManager>().eventCount(), 90);
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("calendar"));
  CalendarPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = demoXvfbOpen<CalendarPage>()) != nullptr; }));
  page->selectView(CalendarView::week);
  page->navigateTo(DateTime::local(2026, 3, 16));
  drainEvents(1500);
  const QImage onScreen = f.window.screen()->grabWindow(f.window.winId()).toImage();
  ASSERT_FALSE(onScreen.isNull());
  saveScreenshot(onScreen, QStringLiteral("demo_current_week_xvfb"));
  // The week's showcase and supporting events are in the calendar's range query.
  const auto items = f.engine.get<EventManager>().getEventsInRange(DateTime::local(2026, 3, 16), DateTime::local(2026, 3, 23));
  EXPECT_GE(items.size(), 20);
}
