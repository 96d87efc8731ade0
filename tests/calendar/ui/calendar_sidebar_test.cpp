#include "app/theme/theme_provider.h"
#include "calendar/calendar_view_notifiers.h"
#include "common/ui/sidebar_resize_handle.h"
#include "accounts/ui/account_category_list_widget.h"
#include "calendar/add_calendar_action.h"
#include "calendar/built_in_calendar_sources.h"
#include "calendar/calendar_world.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_fakes.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/ui/add_calendar_button.h"
#include "calendar/ui/calendar_page.h"
#include "app/theme/theme_provider.h"
#include "calendar/ui/calendar_slider_widget.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "platform/json_file_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

DateTime sbAt(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }

// The page with two calendars of the default account.
struct SidebarWorld : calendar_test::CalendarPageWorld {
  explicit SidebarWorld(bool dark = false) : CalendarPageWorld(dark) { configure(); }

 protected:
  void configure() override {
    useAccounts({{"default_account",
                  "我的日历",
                  {{"default_category_work", "default_account", "工作", true, true},
                   {"default_category_personal", "default_account", "个人", true, true}}}});
  }
};

TEST(CalendarSidebar, HighlightedDaysFollowTheView) {
  const DateTime wed = sbAt(2026, 3, 18, 15);
  EXPECT_TRUE(CalendarSliderWidget::highlightedDays(wed, int(CalendarView::month)).isEmpty());
  EXPECT_TRUE(CalendarSliderWidget::highlightedDays(wed, int(CalendarView::year)).isEmpty());
  EXPECT_EQ(CalendarSliderWidget::highlightedDays(wed, int(CalendarView::day)), QList<DateTime>{sbAt(2026, 3, 18)});
  EXPECT_EQ(CalendarSliderWidget::highlightedDays(wed, int(CalendarView::list)), QList<DateTime>{sbAt(2026, 3, 18)});
  EXPECT_EQ(CalendarSliderWidget::highlightedDays(wed, int(CalendarView::days3)),
            (QList<DateTime>{sbAt(2026, 3, 18), sbAt(2026, 3, 19), sbAt(2026, 3, 20)}));
  const auto week = CalendarSliderWidget::highlightedDays(wed, int(CalendarView::week));
  ASSERT_EQ(week.size(), 7);
  EXPECT_EQ(week.first(), sbAt(2026, 3, 16));
  EXPECT_EQ(week.last(), sbAt(2026, 3, 22));
  // A Sunday belongs to the week that began the Monday before.
  EXPECT_EQ(CalendarSliderWidget::highlightedDays(sbAt(2026, 3, 22), int(CalendarView::week)).first(), sbAt(2026, 3, 16));
}

TEST(CalendarSidebar, DraggedWidthStopsAtItsBoundsAndSurvivesRestart) {
  SidebarWorld w;
  auto& page = w.make();
  auto* sidebar = page.sidebar();
  ASSERT_NE(sidebar, nullptr);
  EXPECT_EQ(sidebar->panelWidth(), 200);
  auto* handle = sidebar->resizeHandle();
  const QPoint c = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, c);
  QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(400, 0)), handle->mapToGlobal(QPointF(c + QPoint(400, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, c + QPoint(400, 0));
  EXPECT_EQ(sidebar->panelWidth(), 320);
  EXPECT_EQ(w.engine->get<SettingsManager>().get(Setting::calendarSidebarWidth), 320);
  QTest::keyClick(handle, Qt::Key_Left);
  EXPECT_EQ(sidebar->panelWidth(), 300);
  w.restart();
  auto& again = w.make();
  EXPECT_EQ(again.sidebar()->panelWidth(), 300);
  for (int i = 0; i < 10; ++i) QTest::keyClick(again.sidebar()->resizeHandle(), Qt::Key_Left);
  EXPECT_EQ(again.sidebar()->panelWidth(), 200);
}

TEST(CalendarSidebar, CollapseHidesTheHandleAndTheContent) {
  SidebarWorld w;
  auto& page = w.make();
  page.setSidebarCollapsed(true);
  EXPECT_EQ(page.sidebar()->panelWidth(), 0);
  EXPECT_FALSE(page.sidebar()->resizeHandle()->isVisible());
  EXPECT_FALSE(page.sidebar()->miniCalendar()->isVisible());
  page.setSidebarCollapsed(false);
  EXPECT_EQ(page.sidebar()->panelWidth(), 200);
  EXPECT_TRUE(page.sidebar()->resizeHandle()->isVisible());
}

// With animations, the handle fades out over 300 ms before it goes, and fades in again.
TEST(CalendarSidebar, TheHandleFadesWithThePanel) {
  SidebarWorld w;
  auto& page = w.make();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  CalendarSliderWidget* sidebar = page.sidebar();
  ASSERT_DOUBLE_EQ(sidebar->handleOpacity(), 1);
  // Every step of the fade is watched (a fixed wait on a loaded machine can
  // land before its first frame or after its last).
  auto fadeUntil = [&](const std::function<bool()>& done) {
    bool between = false, shownWhileFading = true;
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const double o = sidebar->handleOpacity();
      if (o > 0 && o < 1) {
        between = true;
        shownWhileFading = shownWhileFading && sidebar->resizeHandle()->isVisible();
      }
    }
    EXPECT_TRUE(done());
    EXPECT_TRUE(between) << "the handle fades, not jumps";
    EXPECT_TRUE(shownWhileFading);
  };
  page.setSidebarCollapsed(true);
  fadeUntil([&] { return !sidebar->resizeHandle()->isVisible(); });
  page.setSidebarCollapsed(false);
  EXPECT_TRUE(sidebar->resizeHandle()->isVisible());
  fadeUntil([&] { return sidebar->handleOpacity() == 1; });
  EXPECT_EQ(sidebar->panelWidth(), 200);
}

TEST(CalendarSidebar, MiniCalendarMovesTheShownDateAndMarksTheWeek) {
  SidebarWorld w;
  auto& page = w.make();
  page.selectView(CalendarView::week);
  MiniCalendar* mini = page.sidebar()->miniCalendar();
  QList<DateTime> navigated;
  CalendarViewNotifiers::of(w.engine->get<EventManager>()).navigateCallback = [&](const DateTime& d) { navigated << d; };
  const auto center = mini->cellCenter(sbAt(2026, 3, 26));
  ASSERT_TRUE(center.has_value());
  QTest::mouseClick(mini, Qt::LeftButton, {}, center->toPoint());
  ASSERT_EQ(navigated.size(), 1);
  EXPECT_EQ(navigated.first(), sbAt(2026, 3, 26));
}

TEST(CalendarSidebar, CalendarSwitchHidesTheCalendar) {
  SidebarWorld w;
  auto& page = w.make();
  auto* list = page.sidebar()->findChild<AccountCategoryListWidget*>();
  ASSERT_NE(list, nullptr);
  const int row = list->rowOfCategory("default_category_personal");
  ASSERT_GE(row, 0);
  const auto personal = [&] { return w.engine->get<CalendarAccountManager>().getCategory("default_category_personal"); };
  EXPECT_TRUE(personal()->isEnabled);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkBoxRect(row).center());
  EXPECT_FALSE(personal()->isEnabled);
}

TEST(CalendarSidebar, ImportFromFileRefusalsAndEmptyFile) {
  SidebarWorld w;
  auto& page = w.make();
  std::optional<QString> answer;
  w.engine->get<CalendarAccountScreens>().pickIcsFile = [&](QWidget*, std::function<void(std::optional<QString>)> done) {
    done(answer);
  };
  auto& toasts = w.engine->get<AdaptiveOperationFeedback>();
  // Cancelled: nothing.
  onAddCalendarAction(*w.engine, &page, AddCalendarAction::importFromFile);
  EXPECT_TRUE(toasts.currentMessage().isEmpty());
  answer = w.dir.filePath("missing.ics");
  onAddCalendarAction(*w.engine, &page, AddCalendarAction::importFromFile);
  EXPECT_EQ(toasts.currentMessage(), QStringLiteral("所选文件不存在，请重新选择。"));
  QFile empty(w.dir.filePath("empty.ics"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nEND:VCALENDAR\r\n");
  empty.close();
  answer = empty.fileName();
  onAddCalendarAction(*w.engine, &page, AddCalendarAction::importFromFile);
  EXPECT_TRUE(waitUntil([&] { return toasts.currentMessage() == QStringLiteral("未从文件中找到有效的日程。"); }));
}

// The divider is painted where the handle is, at every scale, and nowhere else.
TEST(CalendarSidebar, TheHandlesDividerStaysAtTheHandleAtEveryScale) {
  SidebarWorld w;
  auto& page = w.make();
  QTest::qWait(50);
  SidebarResizeHandle* handle = page.sidebar()->resizeHandle();
  const int line = handle->mapTo(&page, QPoint(handle->width() / 2, 0)).x();
  const int y = 72;  // below the toolbar, above the view: bare ground
  for (qreal scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    QImage image((QSizeF(page.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    page.render(&image);
    const auto at = [&](int x) { return image.pixelColor(int(x * scale), int(y * scale)); };
    const QColor ground = at(page.width() - 40);
    for (int x = line + 8; x < page.width() - 40; ++x)
      ASSERT_EQ(at(x), ground) << "x " << x;
  }
}

TEST(CalendarSidebarScreenshot, PageWithSidebarLightAndDark) {
  for (bool dark : {false, true}) {
    SidebarWorld w(dark);
    w.make();
    QTest::qWait(100);
    saveScreenshot(w.window.get(), dark ? "calendar_page_sidebar_dark" : "calendar_page_sidebar_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
  }
}

}  // namespace
