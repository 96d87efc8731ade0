// The status item's clock: its title in the clock's language, the countdowns
// following the event store, and today's date as the icon.
#include "app/app_startup.h"
#include "app/main_process_tray.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "reminders/continuous_reminder.h"
#include "settings/tray_clock_manager.h"
#include "shell_test_support.h"
#include "support/recording_tray_item.h"
#include "support/stdout_capture.h"
#include "engine/window_messenger.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

std::shared_ptr<CalendarEvent> birthday(const char* title, const DateTime& born, int originYear) {
  CalendarEventFields f;
  f.id = QString::fromUtf8(title);
  f.title = QString::fromUtf8(title);
  f.allDay = true;
  f.start = born;
  f.specialData = SpecialEventData(SpecialEventType::birthday);
  f.specialData->originYear = originYear;
  return std::make_shared<CalendarEvent>(f);
}

TEST(MainProcessTray, TheClockShowsItsFormatWithTheNearestBirthdayAndTodaysDateAsIcon) {
  ShellFixture f;
  // 20:00 on 10 March 2026 on the device's wall clock, in whatever zone.
  f.clock->setMicros(DateTime::local(2026, 3, 10, 20).microsecondsSinceEpoch());
  auto& clock = f.engine.get<TrayClockManager>();
  clock.titleFormat = QStringLiteral("M月d日|SRDS");
  auto& events = f.engine.get<EventManager>();
  events.addEvent(birthday("小明", DateTime::local(2019, 3, 15), 2019));
  RecordingTrayItem* item = nullptr;
  auto& tray = f.engine.get<MainProcessTray>();
  f.engine.get<TrayManager>().setItemFactory([&item]() -> std::unique_ptr<TrayItem> {
    auto made = std::make_unique<RecordingTrayItem>();
    item = made.get();
    return made;
  });
  tray.setup();
  ASSERT_NE(item, nullptr);
  ASSERT_FALSE(item->titles.isEmpty());
  EXPECT_EQ(item->titles.last(), QStringLiteral("3月10日|小明7岁生日(5天)"));
  // Put up with the icon, which the clock's start forces once more.
  ASSERT_EQ(item->icons.size(), 2);
  EXPECT_EQ(item->icons.first(), TrayManager::dateIcon(10));
  saveScreenshot(item->icons.first(), QStringLiteral("tray_date_icon"));

  // A nearer birthday shows from the next tick on; the icon is not sent again the same day.
  events.addEvent(birthday("阿姨", DateTime::local(1990, 3, 12), 0));
  EXPECT_TRUE(waitUntil([&] { return item->titles.last() == QStringLiteral("3月10日|阿姨生日(2天)"); }, 5000));
  EXPECT_EQ(item->icons.size(), 2);

  // Past midnight the icon shows the new day.
  f.clock->setMicros(DateTime::local(2026, 3, 11, 0, 0, 1).microsecondsSinceEpoch());
  EXPECT_TRUE(waitUntil([&] { return item->icons.size() == 3; }, 5000));
  EXPECT_EQ(item->icons.last(), TrayManager::dateIcon(11));
  EXPECT_TRUE(waitUntil([&] { return item->titles.last() == QStringLiteral("3月11日|阿姨生日(1天)"); }, 5000));

  // Only the icon: the logo when chosen, and an empty title.
  clock.showIconOnly = true;
  clock.iconMode = TrayClockIconMode::logo;
  EXPECT_TRUE(waitUntil([&] { return item->icons.size() == 4; }, 5000));
  EXPECT_NE(item->icons.last(), TrayManager::dateIcon(11));
  EXPECT_TRUE(waitUntil([&] { return item->titles.last().isEmpty(); }, 5000));
  tray.teardown();
}

}  // namespace

namespace {

// Bringing the main window forward also asks the alarm-style reminder overlay to
// come back over it.
TEST(MainProcessTray, ShowingTheMainWindowRefreshesTheReminderOverlay) {
  ShellFixture f;
  const qint64 before = f.engine.get<ContinuousReminderService>().overlayRefresh.value();
  f.engine.get<MainProcessTray>().showMainWindow();
  EXPECT_EQ(f.engine.get<ContinuousReminderService>().overlayRefresh.value(), before + 1);
}

// Asked to report failure, a main window that stays minimised is an error and
// the rest of the hand-over is left undone; otherwise the answer is empty.
TEST(MainProcessTray, AMainWindowThatStaysMinimisedIsReportedWhenAskedFor) {
  ShellFixture f;
  RecordingWindow window;
  f.engine.get<AppStartup>().setWindowControl(&window);
  auto& tray = f.engine.get<MainProcessTray>();
  auto& overlay = f.engine.get<ContinuousReminderService>().overlayRefresh;

  window.minimized = true;
  EXPECT_EQ(tray.showMainWindow(/*propagateFailure=*/true), QString());
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.minimized);

  window.minimized = true;
  window.staysMinimized = true;
  const qint64 before = overlay.value();
  EXPECT_EQ(tray.showMainWindow(/*propagateFailure=*/true), QStringLiteral("主窗口暂时无法显示，请重试"));
  EXPECT_EQ(overlay.value(), before) << "the hand-over stops at the failure";
  EXPECT_EQ(tray.showMainWindow(), QString()) << "without the flag nothing is reported";
  EXPECT_EQ(overlay.value(), before + 1);
  f.engine.get<AppStartup>().setWindowControl(nullptr);
}

// The popup window's refusal to toggle is logged after the caller's text: the
// status item's click and the popup-calendar hotkey each name themselves.
TEST(MainProcessTray, APopupThatRefusesToToggleIsLoggedForItsCaller) {
  QTemporaryDir dir;
  WindowMessenger messenger;
  auto clock = std::make_shared<ManualClock>(qint64(1773144000) * 1000000);
  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                              .preferences = std::make_shared<MemoryPreferencesStore>(), .clock = clock,
                              .messenger = &messenger});
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = QStringLiteral("popup"),
                               .dataDir = dir.path(), .preferences = std::make_shared<MemoryPreferencesStore>(),
                               .clock = clock, .messenger = &messenger});
  popup.setWindowMessageHandler([](const QString&, const QString& method, const Json&, Reply reply) {
    reply(CallResult::failure(method + QStringLiteral(" refused")));
  });
  auto& tray = main.get<MainProcessTray>();
  for (const QString& prefix : {QStringLiteral("ensurePopupProcess error: "), QStringLiteral("openPopupCalendarCallback error: ")}) {
    StdoutCapture out;
    if (prefix.startsWith(u'e'))
      tray.togglePopup();
    else
      tray.togglePopup(prefix);
    EXPECT_TRUE(waitUntil([&] { return out.text().contains(prefix + QStringLiteral("toggleVisibility refused")); }))
        << out.text().toStdString();
  }
}

}  // namespace
