#include "wiring/shell_install.h"

#include "ai/entry/ai_floating_button.h"
#include "app/app_links.h"
#include "app/app_startup.h"
#include "app/external_open_requests.h"
#include "app/home_page_hooks.h"
#include "app/main_process_tray.h"
#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/home_page.h"
#include "app/ui/shell_window.h"
#include "arrange/arrange_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/ui/ics_import_widget_screen.h"
#include "calendar/ui/event_item_ui.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_loading_overlay.h"
#include "desktop/ui/first_use_prompts.h"
#include "engine/engine.h"
#include "ics/ics_file_import_service.h"
#include "platform/ui/system_tray_icon_tray.h"
#include "reminders/notifications/notification_manager.h"
#include "remote_config/remote_config_manager.h"
#include "settings/desktop_switches.h"
#include "settings/global_hotkeys.h"
#include "settings/notification_settings_opener.h"
#include "settings/settings_manager.h"
#include "settings/ui/settings_page.h"

namespace {

HomePage* shownHomePage(Engine& engine) {
  return qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data());
}

// The widget a dialog of the main window opens over: the home page when shown,
// else the root view (none before the root view starts).
QWidget* shellDialogContext(Engine& engine) {
  if (HomePage* home = shownHomePage(engine)) return home;
  return engine.get<ShellWindow>().root;
}

// Menus, other windows, links and hotkeys reach the home page through its hooks;
// while no home page is shown they do nothing.
void setHomePageHooks(Engine& engine) {
  auto& hooks = engine.get<HomePageHooks>();
  // Runs `run` on the shown home page.
  auto onHome = [&engine](auto run) {
    return [&engine, run](auto&&... args) {
      if (HomePage* home = shownHomePage(engine)) run(*home, args...);
    };
  };
  hooks.switchTabCallback = onHome([](HomePage& home, const QString& id) { home.switchTab(id); });
  hooks.openSettingsDialogCallback = onHome([](HomePage& home) { home.openSettingsDialog(); });
  hooks.sliderHeaderOpenSettingsCallback = hooks.openSettingsDialogCallback;
  hooks.openTrayClockSettingsCallback = onHome([](HomePage& home) { home.openSettingsDialogAtTrayClockTab(); });
  hooks.openToolPageCallback = onHome([](HomePage& home, const QString& id) { home.openToolPage(id); });
  hooks.openCalendarDateCallback = onHome([](HomePage& home, const DateTime&) { home.selectTab(HomeTabs::calendar); });
  hooks.openCalculatedDateCallback = onHome([](HomePage& home, const DateTime& date) { home.openCalculatedDate(date); });
  hooks.openAlmanacToolCallback = onHome([](HomePage& home, const DateTime& date, bool auspicious) {
    home.openToolPage(auspicious ? QStringLiteral("auspicious_day") : QStringLiteral("almanac"), date);
  });
  // The shift calendar of the enabled plan, whatever plan the link named; without
  // one, the shift tool.
  hooks.openArrangeToolCallback = [&engine](std::optional<int>, const DateTime& date) {
    HomePage* home = shownHomePage(engine);
    if (!home) return;
    if (const ArrangeItem* plan = engine.get<ArrangeManager>().getEnableItem())
      home->openToolPage(QStringLiteral("arrange_calendar"), date, int(plan->id));
    else
      home->openToolPage(QStringLiteral("arrange"), date);
  };
  hooks.openCreateEventCallback = onHome([](HomePage& home) { home.openCreateEvent(); });
  hooks.openCreateTodoCallback = onHome([](HomePage& home) { home.openCreateTodo(); });
  hooks.openCreateFromLinkCallback = onHome([](HomePage& home, const QString& kind) { home.openCreateFromLink(kind); });
  hooks.openDeepLinkCallback = [&engine](const QString& link) {
    return shownHomePage(engine) && AppLinks::handleAdDeepLink(engine, link);
  };
  hooks.showEventDetailCallback = onHome([](HomePage& home, const QString& id, int year, int month, int day) {
    home.showEventDetail(id, year, month, day);
  });
  hooks.shareSelectionCallback = onHome([](HomePage& home) { home.openToolPage(QStringLiteral("calendar_share")); });
  hooks.shareEntrySelectionCallback = hooks.shareSelectionCallback;
  // The links to the reminder settings open the settings at "声音与提醒".
  engine.get<NotificationSettingsOpener>().open = [&engine](std::function<void()> closed) {
    HomePage* home = shownHomePage(engine);
    if (!home) {
      if (closed) closed();
      return;
    }
    const bool ai = engine.get<RemoteConfigManager>().aiEnabled();
    home->openSettingsDialog(int(SettingsPage::sectionNames(ai).indexOf(QStringLiteral("声音与提醒"))), std::move(closed));
  };

  // The global hotkeys.
  auto& hotkeys = engine.get<GlobalHotkeys>();
  hotkeys.openMainWindowCallback = [&engine](GlobalHotkeys::Done done) {
    if (HomePage* home = shownHomePage(engine)) home->toggleMainWindow();
    if (done) done();
  };
  hotkeys.openAiPopoverCallback = [&engine](const QString& text, const QList<Json>& images, GlobalHotkeys::Done done) {
    if (shownHomePage(engine)) engine.get<AiFloatingButton>().showAIPopover(text, images);
    if (done) done();
  };
  hotkeys.openAiVoiceInputCallback = [&engine](GlobalHotkeys::Done done) {
    if (shownHomePage(engine)) engine.get<AiFloatingButton>().showVoiceInput();
    if (done) done();
  };
}

}  // namespace

void installShell(Engine& engine) {
  auto& startup = engine.get<AppStartup>();
  auto& state = engine.get<RootAppState>();
  auto& themes = engine.get<ThemeProvider>();
  startup.themeIsDark = [&themes] { return themes.isDark(); };
  setHomePageHooks(engine);

  // The status item: put up after the splash (or at once after a login launch),
  // taken away on exit and when its setting is switched off.
  auto& tray = engine.get<MainProcessTray>();
  engine.get<TrayManager>().setItemFactory([] { return createDesktopTrayItem(); });
  engine.get<HomePageHooks>().trayPositionProvider = [&tray] { return tray.trayPosition(); };
  state.setupTray = [&tray] { tray.setup(); };
  startup.destroyTray = [&tray] { tray.teardown(); };
  startup.setStep(AppStartup::loginItemTray, [&tray](StartupDone done) {
    tray.setupForLoginLaunch();
    done(tray.isUp() ? QString() : QStringLiteral("没有可用的系统托盘"));
  });
  // The popup-calendar hotkey toggles the popup like a click on the item.
  engine.get<GlobalHotkeys>().openPopupCalendarCallback = [&tray](GlobalHotkeys::Done done) {
    tray.togglePopup(QStringLiteral("openPopupCalendarCallback error: "));
    if (done) done();
  };
  engine.get<DesktopSwitches>().trayToggleHandler = [&tray](bool enabled, DesktopSwitches::Done done) {
    if (enabled)
      tray.setup();
    else
      tray.teardown();
    if (done) done();
  };

  // Files and links opened from outside wait for the home page, which flushes them.
  auto& requests = engine.get<ExternalOpenRequests>();
  requests.install();
  engine.get<IcsFileImportService>().setOpenHandler(
      [&engine, &requests](const IcsFileImportRequest& request, std::function<void()> done) {
        requests.enqueueIcsFileImport(request);
        engine.get<IcsFileImportService>().clearNativePending(request);
        if (done) done();
      });
  engine.get<HomePageHooks>().flushExternalOpenRequestsCallback = [&requests] { requests.flush(); };
  requests.showMainWindow = [&tray] { tray.showMainWindow(); };
  requests.returnToHomePage = [&engine] {
    if (HomePage* home = shownHomePage(engine)) home->dismissWidgetDialogs();
  };
  requests.showImport = [&engine](const IcsFileImportRequest& request, std::function<void()> done) {
    QWidget* context = shellDialogContext(engine);
    if (!context) return false;
    auto screen = std::make_shared<IcsImportWidgetScreen>(engine, context);
    engine.get<IcsFileImportService>().showImportDialog(screen, request, std::move(done));
    return true;
  };

  // Notifications start after the splash; a tap opens its item's window.
  auto& notifications = engine.get<NotificationManager>();
  notifications.routing.rootReady = [&state] { return state.homeReady(); };
  notifications.routing.showMainWindow = [&tray] { tray.showMainWindow(); };
  notifications.routing.showEvent = [&engine](const std::shared_ptr<CalendarEvent>& event) {
    if (HomePage* home = shownHomePage(engine); home && event) home->openEntry(*event);
  };
  notifications.routing.showTodo = [&engine](const std::shared_ptr<TodoItem>& todo) {
    if (HomePage* home = shownHomePage(engine); home && todo) home->openEntry(*todo);
  };
  // A note's or a record's reminder opens that item's own editor over the home page.
  notifications.routing.openSpecialEditor = [&engine](const QString& category, const QString& id) {
    HomePage* home = shownHomePage(engine);
    if (!home) return false;
    const QPointer<HomePage> context(home);
    return EventItemActions::openRecordOrNote(engine, home, category, id, engine.get<EventManager>(), {},
                                              [&engine, context](const QString& message) {
                                                if (context) engine.get<AdaptiveOperationFeedback>().show(context, message);
                                              });
  };
  // Switching app notifications off clears everything that is scheduled.
  engine.get<SettingsManager>().cancelAllLocalNotifications = [&notifications](std::function<void(const QString&)> done) {
    notifications.cancelAllLocalNotifications([done] { done({}); });
  };
  state.services.notifications = [&notifications](StartupDone done) {
    notifications.init([&notifications, done] {
      notifications.scheduleStartupRebuild();
      done({});
    });
  };
  state.showStartupPrompts = [&engine, &requests, &tray] {
    if (QWidget* root = engine.get<ShellWindow>().root)
      showFirstUsePrompts(engine, root, [&requests] { return requests.icsImportPending(); },
                          [&tray] { return tray.isRegistered(); });
  };
}
