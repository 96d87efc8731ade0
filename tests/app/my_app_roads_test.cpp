// Roads through the assembled app: what the app itself installs, no stand-ins
// but the operating system's file dialog.
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/add_calendar_button.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/popup_event_list.h"
#include "calendar/ui/popup_event_info.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_buttons.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "calendar/ui/event_import_dialog.h"
#include "common/ui/ov_segmented_control.h"
#include "running_app.h"
#include "todo/todo_manager.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString exportFile = QStringLiteral(TEST_DATA_DIR "/ics/open/team_offsite_export.ics");

template <typename T>
T* findOpen() {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (T* w : top->findChildren<T*>())
      if (w->isVisible()) return w;
  return nullptr;
}

// Waits for the import dialog, presses "导入" and waits until both events are stored.
void importThroughTheDialog(RunningApp& f) {
  EventImportWidget* body = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (body = findOpen<EventImportWidget>()) != nullptr; }, 10000));
  QTest::mouseClick(body->importButton(), Qt::LeftButton);
  auto& events = f.engine.get<EventManager>();
  auto stored = [&](const QString& title) {
    for (const auto& e : events.getAllEvents())
      if (e->title == title) return true;
    return false;
  };
  EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("季度规划会")) && stored(QStringLiteral("团建徒步")); }));
  EXPECT_TRUE(waitUntil([&] { return f.toast() == QStringLiteral("已成功导入 2 条日程"); }));
  EXPECT_TRUE(waitUntil([&] { return findOpen<EventImportWidget>() == nullptr; }));
}

TEST(MyAppRoads, AnIcsFileOpenedFromOutsideReachesTheImportDialogAndIsStored) {
  RunningApp f;
  ASSERT_TRUE(f.startHome());
  f.engine.get<ExternalOpenRequests>().enqueueIcsFileImport({exportFile, QStringLiteral("team.ics"), std::nullopt});
  importThroughTheDialog(f);
  EXPECT_NE(f.toast(), QStringLiteral("导入失败，发生未知错误。"));
}

TEST(MyAppRoads, TheSidebarsImportFromFileReachesTheImportDialogAndIsStored) {
  RunningApp f;
  ASSERT_TRUE(f.startHome());
  // The file dialog is the desktop's: answered here.
  f.engine.get<CalendarAccountScreens>().pickIcsFile = [](QWidget*, std::function<void(std::optional<QString>)> done) {
    done(exportFile);
  };
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("calendar"));
  AddCalendarButton* button = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (button = f.app->findChild<AddCalendarButton*>()) != nullptr; }));
  if (button->isVisible())
    QTest::mouseClick(button, Qt::LeftButton);
  else
    button->openMenu();  // the sidebar is folded away at this width
  ASSERT_TRUE(waitUntil([&] { return button->menu() != nullptr; }));
  button->menu()->choose(3);  // "通过文件导入", after "添加其他账号" and "通过网址订阅"
  importThroughTheDialog(f);
}

TEST(MyAppRoads, ANotificationTapOpensItsEventsPopover) {
  RunningApp f;
  ASSERT_TRUE(f.startHome());
  CalendarEventFields fields;
  fields.id = QStringLiteral("standup");
  fields.title = QStringLiteral("站会");
  fields.start = DateTime::local(2026, 3, 10, 21);
  fields.end = fields.start->addMinutes(15);
  bool added = false;
  f.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(fields), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  f.engine.get<NotificationManager>().openNotificationTarget(QStringLiteral("standup"));
  PopupEventInfo* popover = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (popover = findOpen<PopupEventInfo>()) != nullptr; }));
  EXPECT_TRUE(popover->timeText().contains(QStringLiteral("21:00"))) << popover->timeText().toStdString();
}

// On a short window the rail's column scrolls instead of squeezing its buttons.
TEST(MyAppRoads, TheRailScrollsOnAShortWindow) {
  RunningApp f;
  ASSERT_TRUE(f.startHome());
  f.window.setMinimumSize(0, 0);  // shorter than the start-up allows, as a tiled desktop may make it
  f.window.resize(1000, 360);
  auto* rail = f.app->findChild<QScrollArea*>(QStringLiteral("rail_scroll"));
  ASSERT_NE(rail, nullptr);
  ASSERT_TRUE(waitUntil([&] { return rail->verticalScrollBar()->maximum() > 0; }));
  rail->verticalScrollBar()->setValue(rail->verticalScrollBar()->maximum());
  auto* settings = f.app->findChild<QWidget*>(QStringLiteral("settings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(rail->viewport()->rect().contains(settings->mapTo(rail->viewport(), settings->rect().center())));
}

// The pictures a reviewer looks at: the month after navigation, the event and
// day popovers and the date picker, as the running app shows them.
void shot(QWidget* w, const QString& name) {
  saveScreenshot(w->grab(), name);
}

TEST(MyAppRoads, Screenshots) {
  RunningApp f;
  ASSERT_TRUE(f.startHome());
  CalendarEventFields fields;
  fields.id = QStringLiteral("review");
  fields.title = QStringLiteral("季度复盘");
  fields.location = QStringLiteral("三楼会议室");
  fields.description = QStringLiteral("带上数据");
  fields.start = DateTime::local(2026, 1, 28, 14);
  fields.end = fields.start->addMinutes(90);
  bool added = false;
  f.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(fields), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("calendar"));
  CalendarPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = findOpen<CalendarPage>()) != nullptr; }));
  // From the week of a late day to the month, then one month on and back.
  page->selectView(CalendarView::week);
  page->navigateTo(DateTime::local(2026, 1, 28));
  drainEvents(300);
  page->selectView(CalendarView::month);
  drainEvents(500);
  shot(&f.window, QStringLiteral("app_month_from_week"));
  page->onNext();
  drainEvents(500);
  page->onPrevious();
  drainEvents(500);
  shot(&f.window, QStringLiteral("app_month_after_next_previous"));

  auto* popover = ShowPopupEventInfo(f.engine, page, EventConverter::toEvent(f.engine, *f.engine.get<EventManager>().getEvent(QStringLiteral("review"))),
                                     f.engine.get<EventManager>(), &f.engine.get<TodoManager>());
  drainEvents(300);
  shot(popover, QStringLiteral("app_event_popover"));
  // "点击复制" on the description's icon copies the description.
  auto* copy = popover->findChild<QWidget*>(QStringLiteral("copy_description"));
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("带上数据"));
  popover->closeWith(std::nullopt);
  auto* day = ShowPopupEventList(f.engine, page, 28, f.engine.get<EventManager>(), 1, &f.engine.get<TodoManager>(), 2026);
  drainEvents(300);
  shot(day, QStringLiteral("app_day_popover"));
  day->closeWith(std::nullopt);

  auto* picker = CalendarPicker::show(f.engine, page, DateTime::local(2026, 1, 28), false, {}, [](const DateInfo&) {},
                                      PickerDateType::all);
  drainEvents(300);
  auto* body = picker->findChild<CalendarPicker*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->summaryLabel()->text(), QStringLiteral("已选：1月28日"));
  EXPECT_TRUE(body->todayButton()->isVisible());
  shot(picker, QStringLiteral("app_date_picker_solar"));
  QTest::mouseClick(body->calendarSwitch(), Qt::LeftButton, {},
                    QPoint(body->calendarSwitch()->width() * 3 / 4, body->calendarSwitch()->height() / 2));
  drainEvents(300);
  EXPECT_EQ(body->calendarSwitch()->selectedIndex(), 1);  // 农历 stays chosen
  EXPECT_EQ(body->summaryLabel()->text(), QStringLiteral("已选：2025年腊月初十"));
  shot(picker, QStringLiteral("app_date_picker_lunar"));
  picker->closeWith(std::nullopt);
}

}  // namespace
