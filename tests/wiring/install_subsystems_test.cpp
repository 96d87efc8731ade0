// The assembled main window: every subsystem installed on the real root view.

#include "wiring/install_subsystems.h"

#include "port_service_ports.h"

#include "entry_editor/schedule_highlight_controller.h"
#include "app/app_startup.h"
#include "almanac/almanac_tool_port.h"
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "arrange/calendar_arrange_badge.h"
#include "course/ui/course_calendar_details.h"
#include "course/ui/course_file_port.h"
#include "course/course_manager.h"
#include "course/timetable_settings_model.h"
#include "course/ui/course_editor_page.h"
#include "course/ui/course_page.h"
#include "app/main_process_tray.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "app/shell_test_support.h"
#include "app/ui/desktop_rail_button.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "home_widgets/ui/almanac_paper.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_page.h"
#include "app/ui/shell_pages.h"
#include "app/ui/tools_popover.h"
#include "accounts/ui/select_account_list_widget.h"
#include "arrange/arrange_store_ports.h"
#include "calendar/add_calendar_action.h"
#include "calendar/create_schedule_port.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_sync_ports.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/notifications/reminder_sources.h"
#include "calendar/event/event_transfer_service.h"
#include "calendar/record_icon_port.h"
#include "calendar/month_view/calendar_text_metrics.h"
#include "calendar/schedule_audit_port.h"
#include "date_tools/ui/schedule_audit_page.h"
#include "almanac/ui/cards/date_detail_card_popup.h"
#include "overview/ui/overview_page.h"
#include "date_tools/ui/date_calc_page.h"
#include "date_tools/ui/date_calc_controls.h"
#include "date_tools/ui/train_ticket_calendar_page.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "calendar/search/note_search_source.h"
#include "automation/calendar_server_dispatcher.h"
#include "automation/local_automation_server.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "calendar/ui/calendar_page.h"
#include "entry_editor/ui/create_schedule.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "todo/event_item_actions.h"
#include "todo/todo_filter.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "calendar/ui/upcoming_page.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_anchored_popover.h"
#include "app/theme/theme_provider.h"
#include "home_widgets/widget_manager.h"
#include "record/record_manager.h"
#include "settings/desktop_switches.h"
#include "settings/global_hotkeys.h"
#include "settings/notification_settings_opener.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"

#include "weather/ui/weather_app_widget.h"
#include "almanac/almanac_card_manager.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "almanac/ui/cards/upcoming_events_page.h"
#include "common/ui/ov_navigator.h"
#include "settings/cloud_sync_status_port.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/auth_dialog.h"
#include "user/user_manager.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMainWindow>
#include <QSet>
#include <QPainter>
#include <QTest>

#include <set>

namespace {

// The main window as the host assembles it: the subsystems installed, then the
// root view started over an engine whose policies are accepted.
struct AssembledApp : ShellFixture {
  explicit AssembledApp(Json stored = Json::object()) : ShellFixture(accepted(std::move(stored))) {
    installSubsystems(engine);
    engine.get<LocalAutomationServer>().options.socketPath = dir.path() + QStringLiteral("/run/automation.sock");
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
    EXPECT_TRUE(waitUntil([&] { return app->homePage() && app->state().homeReady(); }, 20000));
    // The start-up fits the window to the test screen (800 x 600); the tests here
    // look at a window of a desktop's size.
    window.setMinimumSize(0, 0);
    window.resize(1280, 800);
    // The services that start after the splash (notifications after 1 s) are up.
    EXPECT_TRUE(waitUntil([&] { return engine.get<EventStorePorts>().notifications != nullptr; }, 20000));
  }
  static Json accepted(Json stored) {
    stored["policiesAccepted"] = true;
    return stored;
  }
  QMainWindow window;
  MyApp* app = nullptr;
};

QSet<QString> waitingNames() {
  QSet<QString> names;
  for (const WaitingPort& p : waitingPorts()) names.insert(QString::fromUtf8(p.port));
  return names;
}

// The ids of the tools on the waiting list ("ShellScreens::tools[cycle]").
QStringList waitingTools() {
  QStringList ids;
  for (const QString& name : waitingNames())
    if (name.startsWith(QLatin1String("ShellScreens::tools[")))
      ids << name.mid(int(qstrlen("ShellScreens::tools[")), name.size() - int(qstrlen("ShellScreens::tools[")) - 1);
  ids.sort();
  return ids;
}

// Every port and public hook of the engine's services, and whether it is set.
QList<std::pair<QString, bool>> portsAndHooks(Engine& e) {
  QList<std::pair<QString, bool>> all;
#define PORT(Service, member) all.append({QStringLiteral(#Service "::" #member), bool(e.get<Service>().member)})
#define NESTED(Service, part, member) \
  all.append({QStringLiteral(#Service "::" #part "." #member), bool(e.get<Service>().part.member)})
  PORT(AppStartup, autostartFlag);
  PORT(AppStartup, quitProcess);
  PORT(AppStartup, clearAiSessionFiles);
  PORT(AppStartup, destroyTray);
  PORT(AppStartup, setTodoStartupMode);
  PORT(AppStartup, themeIsDark);
  PORT(AlmanacToolPort, isInstalled);
  PORT(AlmanacToolPort, dateCalcPage);
  PORT(BuiltInEventReminderManager, onRemindersChanged);
  PORT(CalendarAccountScreens, categoryList);
  PORT(CalendarAccountScreens, editAccount);
  PORT(CalendarAccountScreens, newCategoryForm);
  PORT(CalendarAccountScreens, pickIcsFile);
  PORT(CalendarAccountScreens, newEmptyCalendar);
  PORT(CalendarAccountScreens, reauthorizeAccount);
  PORT(CalendarAccountScreens, selectAccountList);
  PORT(CalendarAccountScreens, subscriptionForm);
  PORT(CalendarArrangeSource, provider);
  PORT(CalendarEntryOpener, openCycleDay);
  PORT(CalendarEntryOpener, openLesson);
  PORT(CalendarEntryOpener, openSpecialDay);
  PORT(CalendarEntryOpener, showPopupTodoInfo);
  PORT(CalendarShareEntry, serviceConfigured);
  PORT(CalendarShareEntry, showShareDialog);
  PORT(CalendarShareEntry, startShareSelection);
  PORT(CalendarTextMetrics, measure);
  PORT(CalendarVirtualEntries, deleteNote);
  PORT(CalendarVirtualEntries, deleteRecord);
  PORT(CalendarVirtualEntries, editNote);
  PORT(CalendarVirtualEntries, editRecord);
  PORT(CalendarVirtualEntries, isNoteLocked);
  PORT(CalendarVirtualEntries, isRecordLocked);
  PORT(CalendarVirtualEntries, noteExists);
  PORT(CalendarVirtualEntries, recordExists);
  PORT(CalendarVirtualEntries, setNoteDate);
  PORT(CalendarVirtualEntries, setRecordDate);
  // Every port of the port services, as their headers declare them.
  ORUVELIA_PORT_SERVICE_PORTS(PORT, NESTED)
#define SHEET_TAB(tab) \
  all.append({QStringLiteral("CreateScheduleEditors::tabs[" #tab "]"), e.get<CreateScheduleEditors>().has(CreateScheduleTab::tab)})
  SHEET_TAB(todo);
  SHEET_TAB(birthday);
  SHEET_TAB(anniversary);
  SHEET_TAB(countdown);
  SHEET_TAB(record);
  PORT(CreateSchedulePort, open);
  PORT(EventImportPort, open);
  PORT(EventManager, deleteProxy);
  PORT(EventManager, milestoneProvider);
  PORT(EventManager, milestoneRemover);
  PORT(EventManager, saveProxy);
  PORT(EventManager, transferProxy);
  PORT(EventManager, workStateProvider);
  PORT(ExternalOpenRequests, showImport);
  PORT(ExternalOpenRequests, showMainWindow);
  PORT(HomePageHooks, openSettingsDialogCallback);
  PORT(HomePageHooks, sliderHeaderOpenSettingsCallback);
  PORT(HomePageHooks, openTrayClockSettingsCallback);
  PORT(HomePageHooks, openUserActionCallback);
  PORT(HomePageHooks, weatherLoginCallback);
  PORT(HomePageHooks, weatherRequestLocationCallback);
  PORT(HomePageHooks, showEventDetailCallback);
  PORT(HomePageHooks, showTodoDetailCallback);
  PORT(HomePageHooks, switchTabCallback);
  PORT(HomePageHooks, shareSelectionCallback);
  PORT(HomePageHooks, shareEntrySelectionCallback);
  PORT(HomePageHooks, openCalculatedDateCallback);
  PORT(HomePageHooks, openCalendarDateCallback);
  PORT(HomePageHooks, openAlmanacToolCallback);
  PORT(HomePageHooks, openArrangeToolCallback);
  PORT(HomePageHooks, openCreateFromLinkCallback);
  PORT(HomePageHooks, openToolPageCallback);
  PORT(HomePageHooks, openDeepLinkCallback);
  PORT(HomePageHooks, openCreateEventCallback);
  PORT(HomePageHooks, openCreateTodoCallback);
  PORT(HomePageHooks, flushExternalOpenRequestsCallback);
  PORT(HomePageHooks, trayPositionProvider);
  NESTED(MainWindowMessages, sources, todos);
  NESTED(MainWindowMessages, sources, arranges);
  NESTED(MainWindowMessages, sources, categories);
  NESTED(MainWindowMessages, sources, user);
  NESTED(MainWindowMessages, sources, weather);
  NESTED(MainWindowMessages, sources, cardConfigs);
  NESTED(MainWindowMessages, sources, todoRevision);
  NESTED(MainWindowMessages, sources, weatherRevision);
  NESTED(MainWindowMessages, sources, setArrangeCustomDate);
  PORT(NotificationManager, isLoggingOut);
  PORT(NotificationSettingsOpener, open);
  PORT(NotificationManager, forgetLocalCycleReminder);
  NESTED(NotificationManager, routing, rootReady);
  NESTED(NotificationManager, routing, showMainWindow);
  NESTED(NotificationManager, routing, showEvent);
  NESTED(NotificationManager, routing, showTodo);
  NESTED(NotificationManager, routing, openCyclePage);
  NESTED(NotificationManager, routing, openCourseEvent);
  NESTED(NotificationManager, routing, openSpecialEditor);
  PORT(RecordIconPort, resolve);
  PORT(RootAppState, endProcessNow);
  PORT(RootAppState, setupTray);
  PORT(RootAppState, showStartupPrompts);
  NESTED(RootAppState, services, remoteConfigRefresh);
  NESTED(RootAppState, services, statistics);
  NESTED(RootAppState, services, notifications);
  NESTED(RootAppState, services, syncRuntime);
  PORT(ScheduleAuditPort, show);
  PORT(HomePageHooks, createCourseCallback);
  PORT(CourseScreenSlots, openCourseEditor);
  PORT(CourseScreenSlots, openLessonAdjustment);
  PORT(SettingsManager, cancelAllLocalNotifications);
  PORT(DesktopSwitches, trayToggleHandler);
  PORT(GlobalHotkeys, openAiPopoverCallback);
  PORT(GlobalHotkeys, openMainWindowCallback);
  PORT(GlobalHotkeys, openPopupCalendarCallback);
  PORT(GlobalHotkeys, openAiVoiceInputCallback);
  PORT(ShellScreens, accountPage);
  PORT(ShellScreens, accountPopover);
  PORT(ShellScreens, calendarSearch);
  PORT(ShellScreens, settingsPage);
  PORT(ShellScreens, signIn);
  PORT(ShellScreens, syncStatusButton);
  PORT(TodoManager, deleteProxy);
  PORT(TodoManager, saveProxy);
  PORT(TodoManager, workStateProvider);
  PORT(WidgetManager, eventsInRangeProvider);
  PORT(WidgetManager, allEventsProvider);
  PORT(WidgetManager, mainTodosProvider);
  PORT(WidgetManager, isLoggingOut);
  PORT(WidgetManager, courseReady);
  PORT(CloudSyncStatusPort, globalSyncStatus);
  PORT(CloudSyncStatusPort, syncAllManual);
  PORT(CloudSyncStatusPort, startCycleStore);
  PORT(CloudSyncStatusPort, cycleSyncAvailable);
  PORT(CloudSyncStatusPort, cycleSyncProblem);
  PORT(UserManager, signInPanel);
  PORT(UserManager, showSignInMessage);
#undef PORT
#undef NESTED
  auto& screens = e.get<ShellScreens>();
  for (int tab = 0; tab < HomeTabs::count; ++tab)
    all.append({QStringLiteral("ShellScreens::tabPages[%1]").arg(HomeTabs::tabIdForIndex(tab).value_or(QString())),
                screens.tabPages.contains(tab)});
  // The tools: the installed ones and the ones waiting.
  QStringList tools;
  for (const ShellScreens::Tool& tool : screens.tools) tools << tool.id;
  for (const QString& id : waitingTools()) tools << id;
  tools.removeDuplicates();
  for (const QString& id : tools) all.append({"ShellScreens::tools[" + id + "]", screens.tool(id) != nullptr});
  return all;
}

TEST(AssembledApp, EveryPortAndHookIsInstalledOrWaitsForItsSubsystem) {
  AssembledApp f;
  const QSet<QString> waiting = waitingNames();
  QSet<QString> listed;
  for (const auto& [name, installed] : portsAndHooks(f.engine)) {
    listed.insert(name);
    if (waiting.contains(name))
      EXPECT_FALSE(installed) << name.toStdString() << " is installed: take it off the waiting list";
    else
      EXPECT_TRUE(installed) << name.toStdString() << " is neither installed nor on the waiting list";
  }
  for (const QString& name : waiting) EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " is no port";
  EXPECT_EQ(waiting.size(), qsizetype(waitingPorts().size())) << "a port is on the waiting list twice";
}

// What waits stays out of sight: the popover offers the installed tools only,
// and an id of a tool nobody installed opens nothing.
TEST(AssembledApp, ToolsOfSubsystemsNotBuiltAreNotOffered) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  home.openToolsPopover();
  auto* popover = OvAnchoredPopover::openOn(&home);
  ASSERT_NE(popover, nullptr);
  QStringList labels;
  for (auto* cell : popover->findChildren<ToolCell*>()) labels << cell->entry().label;
  // In the popover's own order, whatever order the subsystems installed them in.
  EXPECT_EQ(labels, (QStringList{QStringLiteral("课程表"), QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日"),
                                 QStringLiteral("近期事件"), QStringLiteral("节日"), QStringLiteral("节气"), QStringLiteral("节假日"),
                                 QStringLiteral("排班日历"), QStringLiteral("生理周期"), QStringLiteral("抢票日历"),
                                 QStringLiteral("天气预报"), QStringLiteral("老黄历"), QStringLiteral("择吉日"),
                                 QStringLiteral("日期计算"), QStringLiteral("关联账号")}));
  // Each entry's icon and accent.
  const QHash<QString, std::pair<QString, QRgb>> looks = {
      {QStringLiteral("课程表"), {QStringLiteral("school_outlined"), 0xFF673AB7}},
      {QStringLiteral("生日"), {QStringLiteral("cake_outlined"), 0xFF448AFF}},
      {QStringLiteral("纪念日"), {QStringLiteral("favorite_border"), 0xFFFF5722}},
      {QStringLiteral("倒数日"), {QStringLiteral("timer_filled"), 0xFF009688}},
      {QStringLiteral("近期事件"), {QStringLiteral("event_note_outlined"), 0xFF3F51B5}},
      {QStringLiteral("节日"), {QStringLiteral("celebration"), 0xFFF44336}},
      {QStringLiteral("节气"), {QStringLiteral("spa"), 0xFF4CAF50}},
      {QStringLiteral("节假日"), {QStringLiteral("event_available"), 0xFFFFC107}},
      {QStringLiteral("排班日历"), {QStringLiteral("work_history_outlined"), 0xFF9C27B0}},
      {QStringLiteral("生理周期"), {QStringLiteral("water_drop_outlined"), 0xFFFF4081}},
      {QStringLiteral("抢票日历"), {QStringLiteral("confirmation_number_outlined"), 0xFFD93330}},
      {QStringLiteral("天气预报"), {QStringLiteral("wb_sunny_outlined"), 0xFF03A9F4}},
      {QStringLiteral("老黄历"), {QStringLiteral("book_outlined"), 0xFFAD1457}},
      {QStringLiteral("择吉日"), {QStringLiteral("calendar_month_filled"), 0xFFFF9800}},
      {QStringLiteral("日期计算"), {QStringLiteral("calculate"), 0xFF2196F3}},
      {QStringLiteral("关联账号"), {QStringLiteral("manage_accounts"), 0xFF43A047}}};
  for (auto* cell : popover->findChildren<ToolCell*>()) {
    const auto look = looks.value(cell->entry().label);
    EXPECT_EQ(cell->entry().icon, look.first) << cell->entry().label.toStdString();
    EXPECT_EQ(cell->entry().accent.rgba(), look.second) << cell->entry().label.toStdString();
  }
  popover->close();
  drainEvents(50);
  // The tools still waiting for their subsystem, and an id nobody installed.
  QStringList notInstalled = waitingTools();
  notInstalled << QStringLiteral("no_such_tool");
  for (const QString& id : std::as_const(notInstalled)) {
    f.engine.get<HomePageHooks>().openToolPageCallback(id);
    drainEvents(50);
    EXPECT_EQ(f.window.findChild<QWidget*>(QStringLiteral("tool_dialog")), nullptr) << id.toStdString();
  }
  // An installed one opens its page.
  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("festival"));
  QWidget* dialog = nullptr;
  EXPECT_TRUE(waitUntil([&] { return (dialog = f.window.findChild<QWidget*>(QStringLiteral("tool_dialog"))) != nullptr; }));
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->findChild<UpcomingPage*>(), nullptr);
  EXPECT_EQ(dialog->findChild<EmptyTitledPage*>(), nullptr);
  // The calendar tab is the calendar's page, and the settings open.
  EXPECT_NE(qobject_cast<CalendarPage*>(home.page(HomeTabs::calendar)), nullptr);
  EXPECT_TRUE(home.railButton(QStringLiteral("settings"))->isVisible());
  home.openSettingsDialog();
  EXPECT_TRUE(home.settingsDialogOpen());
}

// The date tools open from the tools in the assembled app, and a calculated date
// reaches the main calendar through the home page.
TEST(AssembledApp, DateToolsOpenAndShowADateInTheCalendar) {
  AssembledApp f;
  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("date_calc"));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.window.findChild<QWidget*>(QStringLiteral("tool_dialog"))) != nullptr; }));
  auto* page = dialog->findChild<DateCalcPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget()->size(), QSize(520, 560));
  std::optional<DateTime> shown;
  auto& hooks = f.engine.get<HomePageHooks>();
  const auto original = hooks.openCalendarDateCallback;
  hooks.openCalendarDateCallback = [&](const DateTime& day) { shown = day; };
  openCalculatedDate(f.engine, page, DateTime::utc(2030, 5, 6));
  EXPECT_EQ(shown, DateTime::local(2030, 5, 6));
  hooks.openCalendarDateCallback = original;
  delete dialog;
  drainEvents(50);

  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("train_ticket"));
  ASSERT_TRUE(waitUntil([&] { return f.window.findChild<TrainTicketCalendarPage*>() != nullptr; }));
  auto* ticket = f.window.findChild<TrainTicketCalendarPage*>();
  EXPECT_EQ(ticket->parentWidget()->width(), 640);
}

// Subsystems plug their automation methods and window messages in: the to-dos'
// methods answer once the to-dos are installed, and not before.
TEST(AssembledApp, ToDoAutomationMethodsAndMessagesComeWithTheToDos) {
  auto ask = [](Engine& engine, const char* method) {
    std::optional<Json> reply;
    engine.get<CalendarServerDispatcher>().dispatch(Json(method), Json::object(), [&](Json r) { reply = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
    return reply.value_or(Json());
  };
  ShellFixture bare;
  EXPECT_EQ(ask(bare.engine, "list_todo_priorities"), CalendarServerDispatcher::unknownMethod());
  // The calendar's own methods are plugged in the same way.
  EXPECT_EQ(ask(bare.engine, "list_event_calendars"), CalendarServerDispatcher::unknownMethod());
  EXPECT_FALSE(bare.engine.get<MainWindowMessages>().hasHandler(QStringLiteral("showTodoDetail")));
  EXPECT_TRUE(bare.engine.get<MainWindowMessages>().hasHandler(QStringLiteral("getPopupData")));  // the shell's own

  AssembledApp f;
  EXPECT_EQ(ask(f.engine, "list_todo_priorities").value("success", false), true);
  EXPECT_EQ(ask(f.engine, "list_event_calendars").value("success", false), true);
  for (const char* method : {"showTodoDetail", "createTodoFromPopup", "updateTodoFromPopup", "deleteTodoFromPopup",
                             "showEventDetail", "createEventFromPopup", "refreshMainData", "refreshHolidayData",
                             "switchTab", "getPopupData"})
    EXPECT_TRUE(f.engine.get<MainWindowMessages>().hasHandler(QString::fromLatin1(method))) << method;
}

// The records load at start-up into both files and join the calendar: a new
// record shows in a range query, and the calendar's entry actions reach it.
TEST(AssembledApp, RecordsLoadAtStartUpAndJoinTheCalendar) {
  AssembledApp f;
  auto& records = f.engine.get<RecordManager>();
  ASSERT_TRUE(waitUntil([&] { return records.isInitialized(); }, 20000));
  EXPECT_TRUE(QFile::exists(f.dir.path() + QStringLiteral("/records.db")));
  EXPECT_TRUE(QFile::exists(f.dir.path() + QStringLiteral("/record_categories.db")));
  RecordItem r;
  r.name = QStringLiteral("体重");
  r.value = QStringLiteral("65.5");
  r.unit = QStringLiteral("kg");
  r.year = 2025, r.month = 3, r.day = 9, r.hour = 7, r.minute = 30;
  std::optional<RecordItem> stored;
  records.create(r, [&](std::optional<RecordItem> s, const QString&) { stored = s; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  const QString id = QStringLiteral("record_") + QString::number(stored->id);
  const auto idsOn = [&](int day) {
    QStringList ids;
    for (const auto& item : f.engine.get<EventManager>().getEventsInRange(DateTime::local(2025, 3, day),
                                                                         DateTime::local(2025, 3, day, 23, 59)))
      ids << item->id;
    return ids;
  };
  EXPECT_TRUE(waitUntil([&] { return idsOn(9).contains(id); }));
  // The record methods of the automation server answer from the same store.
  std::optional<Json> listed;
  f.engine.get<CalendarServerDispatcher>().dispatch(Json("list_records"), Json::object(),
                                                    [&](Json r) { listed = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
  ASSERT_EQ((*listed)["records"].size(), 1u) << listed->dump();
  EXPECT_EQ((*listed)["records"][0]["latest_value"], "65.5");
  auto& entries = f.engine.get<CalendarVirtualEntries>();
  EXPECT_TRUE(entries.recordExists(stored->id));
  EXPECT_FALSE(entries.isRecordLocked(stored->id));
  std::optional<bool> moved;
  entries.setRecordDate(stored->id, DateTime::local(2025, 3, 12), [&](bool ok) { moved = ok; });
  ASSERT_TRUE(waitUntil([&] { return moved.has_value(); }));
  EXPECT_TRUE(*moved);
  EXPECT_EQ(records.getRecord(stored->id)->hour, 7);  // the clock time stays
  EXPECT_TRUE(waitUntil([&] { return idsOn(12).contains(id) && !idsOn(9).contains(id); }));
  std::optional<bool> deleted;
  entries.deleteRecord(stored->id, [&](bool ok) { deleted = ok; });
  ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
  EXPECT_FALSE(entries.recordExists(stored->id));
  EXPECT_TRUE(waitUntil([&] { return !idsOn(12).contains(id); }));
}

// The automation server follows its switch once the stores have loaded.
TEST(AssembledApp, TheAutomationServerFollowsItsSwitch) {
  AssembledApp f(Json{{"enableCliTools", true}});
  auto& server = f.engine.get<LocalAutomationServer>();
  EXPECT_TRUE(waitUntil([&] { return server.state() == LocalAutomationServer::State::running; }, 20000));
  auto& settings = f.engine.get<SettingsManager>();
  settings.set(Setting::enableCliTools, false);
  settings.notifyChanged();
  EXPECT_TRUE(waitUntil([&] { return server.state() == LocalAutomationServer::State::off; }, 20000));

  AssembledApp off;
  drainEvents(200);
  EXPECT_EQ(off.engine.get<LocalAutomationServer>().state(), LocalAutomationServer::State::off);
}

}  // namespace

// The popover's weather entry pushes the weather page over the home page's
// workspace; the id "weather" (a widget link, the popup's card) opens it in a
// 720 × 640 tool dialog. The assembled app has no weather service set, so the
// page says so (not "sign in").
TEST(AssembledApp, TheWeatherToolOpensTheWeatherPage) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("weather"));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.window.findChild<QWidget*>(QStringLiteral("tool_dialog"))) != nullptr; }));
  auto* host = dialog->findChild<DialogNavHost*>();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->size(), QSize(720, 640));
  auto* inDialog = dialog->findChild<WeatherAppWidget*>();
  ASSERT_NE(inDialog, nullptr);
  EXPECT_EQ(inDialog->stateTitle(), QStringLiteral("天气服务未配置"));
  drainEvents(50);
  saveScreenshot(host->grab(), QStringLiteral("weather_tool_dialog"));
  home.dismissWidgetDialogs();
  drainEvents(50);

  home.openToolsPopover();
  auto* popover = OvAnchoredPopover::openOn(&home);
  ASSERT_NE(popover, nullptr);
  ToolCell* weather = nullptr;
  for (auto* cell : popover->findChildren<ToolCell*>())
    if (cell->entry().label == QStringLiteral("天气预报")) weather = cell;
  ASSERT_NE(weather, nullptr);
  weather->click();
  drainEvents(50);
  EXPECT_EQ(f.window.findChild<QWidget*>(QStringLiteral("tool_dialog")), nullptr);
  WeatherAppWidget* page = nullptr;
  for (auto* w : home.findChildren<WeatherAppWidget*>())
    if (!OvModalDialog::of(w)) page = w;
  ASSERT_NE(page, nullptr);
  auto* navigator = OvNavigator::of(page);
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->top(), page);
}

// "关联账号" from the popover is the common dialog titled "添加第三方账号" over a
// 520-high chooser; the id "linked_accounts" opens the chooser in a 420 × 600 tool dialog.
TEST(AssembledApp, TheLinkedAccountsToolOpensFromThePopoverAndById) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  home.openToolsPopover();
  auto* popover = OvAnchoredPopover::openOn(&home);
  ASSERT_NE(popover, nullptr);
  ToolCell* linked = nullptr;
  for (auto* cell : popover->findChildren<ToolCell*>())
    if (cell->entry().label == QStringLiteral("关联账号")) linked = cell;
  ASSERT_NE(linked, nullptr);
  linked->click();
  QWidget* body = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (body = f.window.findChild<QWidget*>(QStringLiteral("linked_accounts_body"))) != nullptr; }));
  EXPECT_EQ(body->height(), 520);
  EXPECT_NE(body->findChild<SelectAccountListWidget*>(), nullptr);
  OvModalDialog* dialog = OvModalDialog::of(body);
  ASSERT_NE(dialog, nullptr);
  QStringList texts;
  for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("添加第三方账号"))) << texts.join(u'|').toStdString();
  EXPECT_EQ(f.window.findChild<QWidget*>(QStringLiteral("tool_dialog")), nullptr);
  home.dismissWidgetDialogs();
  drainEvents(50);

  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("linked_accounts"));
  QWidget* tool = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tool = f.window.findChild<QWidget*>(QStringLiteral("tool_dialog"))) != nullptr; }));
  auto* host = tool->findChild<DialogNavHost*>();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->size(), QSize(420, 600));
  EXPECT_NE(host->findChild<SelectAccountListWidget*>(), nullptr);
  // Its page under the title bar "添加第三方账号".
  auto* titled = host->findChild<TitledToolPage*>();
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(titled->title(), QStringLiteral("添加第三方账号"));
  EXPECT_GE(titled->findChild<SelectAccountListWidget*>()->geometry().top(), 50);
  drainEvents(50);
  saveScreenshot(host->grab(), QStringLiteral("linked_accounts_tool_dialog"));
}

// The timetable tab in the assembled app: its tool opens the tab, and a "course"
// create link opens the new-course editor there once a term exists.
TEST(AssembledApp, TheTimetableTabCreatesACourseFromALink) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  f.engine.get<HomePageHooks>().openToolPageCallback(QStringLiteral("course"));
  drainEvents(50);
  EXPECT_EQ(home.selectedTab(), HomeTabs::course);
  auto* page = home.findChild<CoursePage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("course_empty_welcome")), nullptr);

  TimetableEntity term = courseNewTimetable(QDate(2026, 9, 1), QStringLiteral("Asia/Shanghai"), QStringLiteral("t"));
  term.name = QStringLiteral("秋季");
  bool saved = false;
  f.engine.get<CourseManager>().saveTimetable(term, {}, [&](auto t, const QString&) { saved = t.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  home.selectTab(HomeTabs::overview);
  f.engine.get<HomePageHooks>().openCreateFromLinkCallback(QStringLiteral("course"));
  EXPECT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->findChild<CourseEditorPage*>()) return true;
    return false;
  }));
  EXPECT_EQ(home.selectedTab(), HomeTabs::course);
}
namespace {

// A note's reminder opens the note's own editor over the home page; entries of other
// kinds are left to the event popover.
TEST(AssembledApp, ANoteReminderOpensTheNotesEditor) {
  AssembledApp f;
  auto& virtuals = f.engine.get<CalendarVirtualEntries>();
  QList<qint64> opened;
  virtuals.noteExists = [](qint64 id) { return id == 7; };
  virtuals.editNote = [&](QWidget* context, qint64 id, std::function<void()>) {
    EXPECT_EQ(context, f.app->homePage());
    opened << id;
  };
  auto& routing = f.engine.get<NotificationManager>().routing;
  ASSERT_TRUE(routing.openSpecialEditor);
  EXPECT_TRUE(routing.openSpecialEditor(QStringLiteral("default_category_note"), QStringLiteral("note_7")));
  EXPECT_EQ(opened, QList<qint64>{7});
  // A note that is gone is told, and counts as handled.
  EXPECT_TRUE(routing.openSpecialEditor(QStringLiteral("default_category_note"), QStringLiteral("note_8")));
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("找不到便签"));
  EXPECT_FALSE(routing.openSpecialEditor(QStringLiteral("default_category_none"), QStringLiteral("abc")));
  EXPECT_EQ(opened, QList<qint64>{7});
}

}  // namespace

namespace {

// The almanac's tools open in dialogs of their own sizes; the card configuration
// loads at start-up and the popup's list is stored by this window.
TEST(AssembledApp, TheAlmanacToolsAndCardConfigurationWork) {
  AssembledApp f(Json{{"almanac_card_configs", R"([{"type":"tools","enabled":false,"order":0}])"}});
  auto& cards = f.engine.get<AlmanacCardManager>();
  EXPECT_TRUE(waitUntil([&] { return cards.changeCounter.value() >= 1; }));
  EXPECT_EQ(cards.getAllCards().first().type, AlmanacCardType::tools);
  EXPECT_FALSE(cards.getAllCards().first().enabled);

  struct Case {
    const char* id;
    QSize size;
  };
  for (const Case& c : {Case{"almanac", {520, 620}}, Case{"auspicious", {520, 560}}, Case{"auspicious_day", {520, 560}},
                        Case{"upcoming_events", {480, 580}}}) {
    SCOPED_TRACE(c.id);
    f.engine.get<HomePageHooks>().openToolPageCallback(QString::fromLatin1(c.id));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = f.window.findChild<QWidget*>(QStringLiteral("tool_dialog"))) != nullptr; }));
    auto* host = dialog->findChild<DialogNavHost*>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size(), c.size);
    if (QLatin1String(c.id) == QLatin1String("almanac"))
      EXPECT_NE(dialog->findChild<AlmanacDetailPage*>(), nullptr);
    else if (QLatin1String(c.id) == QLatin1String("upcoming_events"))
      EXPECT_NE(dialog->findChild<UpcomingEventsPage*>(), nullptr);
    else
      EXPECT_NE(dialog->findChild<AuspiciousDayPage*>(), nullptr);
    EXPECT_EQ(dialog->findChild<EmptyTitledPage*>(), nullptr);
    f.app->homePage()->dismissWidgetDialogs();
    drainEvents(50);
  }

  // The popup's card editor result: applied and stored by the main window.
  std::optional<CallResult> answer;
  QObject context;
  Json configs = Json::array({Json{{"type", "weather"}, {"enabled", false}, {"order", 0}}});
  f.engine.get<MainWindowMessages>().handle("refreshCardConfigs", Json{{"configs", configs}},
                                            Reply(&context, [&](const CallResult& r) { answer = r; }));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok());
  EXPECT_EQ(cards.getAllCards().first().type, AlmanacCardType::weather);
  EXPECT_TRUE(f.engine.preferences().getString("almanac_card_configs")->contains(R"("type":"weather","enabled":false)"));
  EXPECT_EQ(f.engine.get<MainWindowMessages>().getPopupData()["cardConfigs"], cards.exportSnapshot());
}

}  // namespace

namespace {

// The dashboard's almanac card in the assembled app: an activity capsule opens
// the good days of that activity in a dialog.
TEST(AssembledApp, TheAlmanacCardOpensAnActivitysGoodDays) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  home.selectTab(HomeTabs::overview);
  OverviewPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = home.findChild<OverviewPage*>()) && !page->dashboard().loading(); }));
  page->dashboard().save({OverviewItem{OverviewKind::almanac, OverviewSize::large}});
  OverviewWidgetCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = page->board()->card(QStringLiteral("almanac.large"))) && card->almanacPaper(); }));
  AlmanacPaper* paper = card->almanacPaper();
  ASSERT_TRUE(waitUntil([&] { return !paper->layoutResult().packings.suitable.isEmpty(); }));
  const QString activity = paper->layoutResult().packings.suitable.first().first();
  QAbstractButton* capsule = nullptr;
  for (auto* b : paper->findChildren<QAbstractButton*>())
    if (!b->isHidden() && b->accessibleName() == activity) capsule = b;
  ASSERT_NE(capsule, nullptr) << activity.toStdString();
  capsule->click();
  QWidget* dialog = nullptr;
  // In the dashboard's own feature dialog.
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.window.findChild<QWidget*>(QStringLiteral("overview-feature"))) != nullptr; }));
  EXPECT_NE(dialog->findChild<AuspiciousDayDetailPage*>(), nullptr);
}

}  // namespace

TEST(AssembledApp, TheScheduleCheckOpensFromTheCalendarToolbar) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  home.selectTab(HomeTabs::calendar);
  ASSERT_TRUE(waitUntil([&] { return f.engine.get<CalendarPageKey>().page != nullptr; }));
  f.engine.get<CalendarPageKey>().page->openScheduleAudit();
  ScheduleAuditPage* audit = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* page = top->findChild<ScheduleAuditPage*>(); page && top->isVisible()) audit = page;
    return audit && audit->runsFinished() > 0;
  }));
  EXPECT_FALSE(audit->isLoading());
  EXPECT_EQ(audit->size(), QSize(800, 660));
  QPointer<ScheduleAuditPage> watched(audit);
  audit->close();
  EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST(AssembledApp, TheProgressCardOpensTheDateCard) {
  AssembledApp f;
  HomePage& home = *f.app->homePage();
  home.selectTab(HomeTabs::overview);
  OverviewPage* overview = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (overview = home.findChild<OverviewPage*>()) != nullptr; }));
  overview->openItem(OverviewItem{OverviewKind::progress, OverviewSize::small});
  EXPECT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->findChild<DateDetailCardPopup*>()) return true;
    return false;
  }));
}

namespace {

// A birthday clicked in a calendar view opens its card, not the popover, and
// the card's delete takes the whole birthday, never one year of it.
TEST(AssembledApp, ASpecialDayOpensItsCardAndItsDeleteTakesTheWholeDay) {
  AssembledApp f;
  auto& events = f.engine.get<EventManager>();
  CalendarEventFields fields;
  fields.id = QStringLiteral("bday");
  fields.title = QStringLiteral("小红");
  fields.categoryId = QStringLiteral("default_category_birthday");
  fields.start = fields.end = DateTime::local(1995, 6, 1);
  fields.allDay = true;
  fields.recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData birthday(SpecialEventType::birthday);
  birthday.originYear = 1995;
  fields.specialData = birthday;
  bool added = false;
  events.addEvent(std::make_shared<CalendarEvent>(std::move(fields)), [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  QWidget* page = f.app->homePage();
  // This year's occurrence, as a view hands it over.
  const auto items = events.getAllItemsInRange(DateTime::local(2026, 6, 1), DateTime::local(2026, 6, 1, 23, 59));
  const auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i->id.startsWith("bday"); });
  ASSERT_NE(it, items.end());
  EXPECT_NE((*it)->id, QStringLiteral("bday"));
  bool changed = false;
  OvModalDialog* dialog =
      ShowPopupEventInfo(f.engine, page, EventConverter::toEvent(f.engine, **it), events, nullptr, [&] { changed = true; });
  ASSERT_NE(dialog, nullptr);
  auto* card = dialog->findChild<SpecialEventCardDialog*>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->titleText(), QStringLiteral("小红"));
  EXPECT_EQ(dialog->findChild<PopupEventInfo*>(), nullptr);
  card->deleteWithConfirmation();
  DeleteConfirmDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* candidate : page->window()->findChildren<DeleteConfirmDialog*>())
      if (candidate->isVisible()) confirm = candidate;
    return confirm != nullptr;
  }));
  confirm->deleteButton()->click();
  EXPECT_TRUE(waitUntil([&] { return events.storedEvent(QStringLiteral("bday")) == nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return changed; }));
}

}  // namespace

namespace {

template <class T>
T* shownTopLevelChild() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (T* found : top->findChildren<T*>())
        if (found->isVisible()) return found;
  return nullptr;
}

// A widget's create links: a special day's open the sheet at that kind's tab;
// a to-do's opens the to-do editor preset by the to-do tab's filter.
TEST(AssembledApp, CreateLinksOpenTheirKindsCreation) {
  AssembledApp f;
  auto& hooks = f.engine.get<HomePageHooks>();
  const struct {
    const char* kind;
    int tab;
  } cases[] = {{"birthday", 2}, {"remember", 3}, {"countdown", 4}, {"event", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    hooks.openCreateFromLinkCallback(QString::fromLatin1(c.kind));
    CreateScheduleTabContainer* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = shownTopLevelChild<CreateScheduleTabContainer>()) != nullptr; }));
    EXPECT_EQ(sheet->currentIndex(), c.tab);
    OvModalDialog::of(sheet)->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return shownTopLevelChild<CreateScheduleTabContainer>() == nullptr; }));
  }

  auto& todos = f.engine.get<TodoManager>();
  todos.filterNotifier.setValue(TodoFilter(QStringLiteral("all"), QStringLiteral("work"), {QStringLiteral("t1")},
                                           TagMatchMode::any));
  hooks.openCreateFromLinkCallback(QStringLiteral("todo"));
  CreateTodoWidget* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = shownTopLevelChild<CreateTodoWidget>()) != nullptr; }));
  EXPECT_EQ(editor->state()._todoListId, QStringLiteral("work"));
  EXPECT_EQ(editor->state()._todoTagIds, QStringList{QStringLiteral("t1")});
  EXPECT_FALSE(editor->state()._isAllDay);
  OvModalDialog::of(editor)->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return shownTopLevelChild<CreateTodoWidget>() == nullptr; }));

  todos.filterNotifier.setValue(TodoFilter(QStringLiteral("today"), std::nullopt, {}, TagMatchMode::any));
  hooks.openCreateFromLinkCallback(QStringLiteral("todo"));
  ASSERT_TRUE(waitUntil([&] { return (editor = shownTopLevelChild<CreateTodoWidget>()) != nullptr; }));
  EXPECT_TRUE(editor->state()._isAllDay);
  EXPECT_TRUE(editor->state()._startTime.has_value());
}

// The ways in (the rail's user entry, the settings, ensureLogin) open the sign-in
// dialog over the main window; the popup's weather request is answered once it
// has closed.
TEST(AssembledApp, TheWaysInOpenTheSignInDialog) {
  AssembledApp f;
  const auto shownEntry = [&f]() -> UnifiedEntry* {
    for (UnifiedEntry* e : f.window.findChildren<UnifiedEntry*>())
      if (account_ui::panelShown(e) && e->isVisible()) return e;
    return nullptr;
  };
  EXPECT_TRUE(f.engine.get<UserManager>().canSignIn());
  bool closed = false;
  f.engine.get<ShellScreens>().signIn(f.app->homePage(), [&] { closed = true; });
  UnifiedEntry* entry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (entry = shownEntry()) != nullptr; }));
  EXPECT_FALSE(closed);
  account_ui::closePanel(entry);
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  bool answered = false;
  f.engine.get<HomePageHooks>().weatherLoginCallback([&] { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return (entry = shownEntry()) != nullptr; }));
  EXPECT_FALSE(answered);
  account_ui::closePanel(entry);
  EXPECT_TRUE(waitUntil([&] { return answered; }));
}

// The assistant's panel beside the rail's entry is a card on the page's background
// colour (not the surface's), raised by a soft shadow in a transparent margin that
// leaves the card itself 480 wide where it stood, beside the entry.
TEST(AssembledApp, TheAssistantPanelIsACardOnTheBackgroundRaisedByASoftShadow) {
  AssembledApp f;
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  HomePage& home = *f.app->homePage();
  QWidget* entry = home.railButton(QStringLiteral("ai"));
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
  OvAnchoredPopover* popover = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (popover = OvAnchoredPopover::openOn(&home)) && popover->isVisible(); }));
  drainEvents(100);
  const ColorScheme& s = f.engine.get<ThemeProvider>().scheme();
  ASSERT_NE(s.background.rgb(), s.surface.rgb()) << "the scheme tells the two apart";
  const QRect card = popover->cardRect();
  ASSERT_GT(card.left(), 0) << "a margin for the shadow";
  EXPECT_EQ(card.width(), 480);
  EXPECT_EQ(popover->content()->geometry(), card);
  // The card's left edge stands 8 beside the entry, as it did with no margin.
  EXPECT_EQ(popover->mapToGlobal(card.topLeft()).x(), entry->mapToGlobal(QPoint(entry->width() + 8, 0)).x());

  // Grabbed over a plain barrier reaching well beyond the window.
  const QColor plain(0xF0, 0xF0, 0xF0);
  QImage image(popover->size() + QSize(200, 200), QImage::Format_ARGB32);
  image.fill(plain);
  {
    QPainter p(&image);
    p.drawPixmap(100, 100, popover->grab());
  }
  saveScreenshot(QPixmap::fromImage(image), QStringLiteral("ai/panel_card_and_shadow"));
  const QPoint origin = card.topLeft() + QPoint(100, 100);
  // The fill beside the content: a pixel by the card's left edge, below its corner.
  const QColor fill = image.pixelColor(origin + QPoint(6, card.height() / 2));
  EXPECT_LE(std::abs(fill.red() - s.background.red()) + std::abs(fill.green() - s.background.green()) +
                std::abs(fill.blue() - s.background.blue()),
            6)
      << fill.name().toStdString() << " is not " << s.background.name().toStdString();
  const int below = origin.y() + card.height() + 4;
  const int middle = origin.x() + card.width() / 2;
  const QColor shaded = image.pixelColor(middle, below);
  const QColor away = image.pixelColor(middle, image.height() - 2);
  EXPECT_EQ(away, plain);
  EXPECT_LT(qGray(shaded.rgb()), qGray(away.rgb()) - 3) << shaded.name().toStdString();

  // A press in the shadow's margin is a press beside the card: the panel closes.
  const QPoint inMargin(card.center().x(), card.bottom() + 4);
  QTest::mousePress(popover, Qt::LeftButton, {}, inMargin);
  EXPECT_TRUE(waitUntil([&] { return OvAnchoredPopover::openOn(&home) == nullptr; }));
}

}  // namespace
