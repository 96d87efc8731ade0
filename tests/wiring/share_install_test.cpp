// Sharing as the wiring installs it in the assembled main window: every entry
// point ends in the share dialog, the share tools open the picker and the
// share centre, and an empty basket takes the user to the calendar's selection once.

#include "wiring/install_subsystems.h"
#include "wiring/share_install.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "app/shell_test_support.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "automation/local_automation_server.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/popup_event_info.h"
#include "common/ov_menu.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "sharing/ui/calendar_share_dialog.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/maker_services/share.h"
#include "todo/todo_manager.h"
#include "todo/ui/popup_todo_info.h"
#include "user/user_info.h"
#include "user/user_manager.h"

#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The emulator's origin as the share service's, set before the engine starts.
struct ShareOrigin {
  MakerServices services;
  ShareServiceEmulator share{&services};
  EnvironmentScope origin{"ORUVELIA_SHARE_API_BASE_URL", services.origin()};
};

struct SharingApp : ShareOrigin, ShellFixture {
  SharingApp() : ShellFixture(Json{{"policiesAccepted", true}}) {
    installSubsystems(engine);
    engine.get<LocalAutomationServer>().options.socketPath = dir.path() + QStringLiteral("/run/automation.sock");
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    window.show();
    app->start();
    EXPECT_TRUE(waitUntil([&] { return app->homePage() && app->state().homeReady(); }, 20000));
    auto& users = engine.get<UserManager>();
    users.token = QStringLiteral("tk-valid");
    users.currentUser = UserInfo{};
  }
  HomePage& home() { return *app->homePage(); }
  CalendarShareBasket& basket() { return engine.get<CalendarShareBasket>(); }
  CalendarShareDialog* dialog() { return window.findChild<CalendarShareDialog*>(); }
  bool dialogOpens() { return waitUntil([&] { return dialog() != nullptr; }); }
  void closeDialog() {
    if (auto* d = dialog()) d->closeDraftShare();
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
  }
  std::shared_ptr<CalendarEvent> storedEvent(const QString& id, const QString& title) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = QStringLiteral("default_category_none");
    e->start = DateTime::local(2026, 3, 10, 15);
    e->end = DateTime::local(2026, 3, 10, 16);
    std::optional<QString> added;
    engine.get<EventManager>().addEvent(e, [&](const QString& error) { added = error; });
    EXPECT_TRUE(waitUntil([&] { return added.has_value(); }));
    return e;
  }
  CalendarPage* calendarPage() { return qobject_cast<CalendarPage*>(home().page(HomeTabs::calendar)); }

  QMainWindow window;
  MyApp* app = nullptr;
};

TEST(SharingInstall, WithoutAServiceNothingIsOffered) {
  EXPECT_FALSE(shareToolAvailable(QStringLiteral("calendar_share")));
  EXPECT_FALSE(shareToolAvailable(QStringLiteral("share_manager")));
  EXPECT_TRUE(shareToolAvailable(QStringLiteral("weather")));
  ShellFixture f(Json{{"policiesAccepted", true}});
  installSubsystems(f.engine);
  EXPECT_FALSE(f.engine.get<CalendarShareEntry>().offered());
  EXPECT_EQ(f.engine.get<ShellScreens>().tool(QStringLiteral("calendar_share")), nullptr);
  EXPECT_EQ(f.engine.get<ShellScreens>().tool(QStringLiteral("share_manager")), nullptr);
}

TEST(SharingInstall, TheToolsOpenThePickerOrTheSelectionOnceAndTheShareCentre) {
  SharingApp a;
  EXPECT_TRUE(shareToolAvailable(QStringLiteral("calendar_share")));
  ASSERT_TRUE(a.engine.get<CalendarShareEntry>().offered());
  // An empty basket: the calendar's selection, once, and no dialog.
  a.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("calendar_share"));
  ASSERT_TRUE(waitUntil([&] { return a.calendarPage() && a.calendarPage()->shareSelectionMode(); }));
  drainEvents(100);
  EXPECT_EQ(a.dialog(), nullptr);
  // With an item the dialog opens; the selection's finish button too.
  a.basket().add(a.storedEvent("e1", "客户拜访"));
  a.calendarPage()->finishShareSelection();
  ASSERT_TRUE(a.dialogOpens());
  EXPECT_EQ(a.dialog()->selectableEvents().size(), 1);
  a.closeDialog();
  a.calendarPage()->openCalendarShare();  // the toolbar's "分享日程"
  ASSERT_TRUE(a.dialogOpens());
  a.closeDialog();
  a.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("calendar_share"));
  ASSERT_TRUE(a.dialogOpens());
  // "继续添加" goes back to the calendar's selection.
  a.dialog()->continueAdding();
  EXPECT_TRUE(waitUntil([&] { return a.dialog() == nullptr && a.calendarPage()->shareSelectionMode(); }));
  a.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("share_manager"));
  EXPECT_TRUE(waitUntil([&] { return a.window.findChild<QWidget*>(QStringLiteral("calendar_share_center")) != nullptr; }));
}

TEST(SharingInstall, TheItemMenuThePopoverAndTheToDoPopupShareTheirItem) {
  SharingApp a;
  auto stored = a.storedEvent("menu-1", "项目复盘");
  auto& events = a.engine.get<EventManager>();
  auto& todos = a.engine.get<TodoManager>();
  const Event entry = EventConverter::toEvent(a.engine, *stored);
  QWidget* context = &a.home();
  // The item menu's row 2.
  CalendarItemContextMenu::Input in;
  in.engine = &a.engine;
  in.context = context;
  in.event = entry;
  in.events = &events;
  in.todos = &todos;
  const auto sections = CalendarItemContextMenu::buildEventSections(in);
  ASSERT_GE(sections.size(), 2);
  ASSERT_EQ(sections[1].items.size(), 1);
  EXPECT_EQ(sections[1].items[0].label, "分享");
  sections[1].items[0].onTap();
  ASSERT_TRUE(a.dialogOpens());
  EXPECT_EQ(a.dialog()->selectableEvents().first()->id, "menu-1");
  a.closeDialog();
  a.basket().clear();
  // The event popover.
  OvModalDialog* popover = ShowPopupEventInfo(a.engine, context, entry, events, &todos, {});
  ASSERT_NE(popover, nullptr);
  auto* share = popover->findChild<OvAppBarActionButton*>(QStringLiteral("popup_share"));
  ASSERT_NE(share, nullptr);
  // The share button stands before the edit and delete buttons.
  QStringList order;
  for (auto* b : popover->findChild<QWidget*>(QStringLiteral("popup_event_header"))->findChildren<OvAppBarActionButton*>())
    order << b->objectName();
  EXPECT_EQ(order, (QStringList{"popup_share", "popup_edit", "popup_delete"}));
  QTest::mouseClick(share, Qt::LeftButton);
  ASSERT_TRUE(a.dialogOpens());
  a.closeDialog();
  a.basket().clear();
  // The to-do popup.
  TodoItemFields f;
  f.id = QStringLiteral("todo-1");
  f.title = QStringLiteral("交周报");
  f.start = DateTime::local(2026, 3, 11, 10);
  const TodoItem todo(f);
  OvModalDialog* popup = ShowPopupTodoInfo(a.engine, context, events, todo, todos, {});
  ASSERT_NE(popup, nullptr);
  auto* todoShare = popup->findChild<OvAppBarActionButton*>(QStringLiteral("popup_todo_share"));
  ASSERT_NE(todoShare, nullptr);
  QTest::mouseClick(todoShare, Qt::LeftButton);
  ASSERT_TRUE(a.dialogOpens());
  EXPECT_EQ(a.dialog()->selectableEvents().first()->id, "todo-1");
}

}  // namespace
