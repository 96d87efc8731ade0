#include "wiring/popup_install.h"

#include "wiring/analytics_install.h"
#include "wiring/remote_config_install.h"
#include "remote_config/remote_config_manager.h"

#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "desktop/almanac_popup_state.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "wiring/almanac_install.h"
#include "wiring/arrange_install.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/date_tools_install.h"
#include "wiring/record_install.h"
#include "wiring/todo_install.h"
#include "wiring/weather_install.h"

#include <QPointer>

namespace {

void installMainSide(Engine& engine) {
  auto& messages = engine.get<MainWindowMessages>();
  auto& todos = engine.get<TodoManager>();
  messages.sources.todos = [&todos] {
    Json list = Json::array();
    for (const auto& todo : todos.getAllTodos()) list.push_back(todo->toJson());
    return list;
  };
  messages.sources.todoRevision = [&todos] { return todos.changeCounter.value(); };
  auto& accounts = engine.get<CalendarAccountManager>();
  messages.sources.categories = [&accounts] { return accounts.exportPopupSnapshot(); };
  auto& user = engine.get<UserManager>();
  messages.sources.user = [&user] { return user.exportPopupSnapshot(); };

  // The weather card's requests: after the window came forward, the home
  // page's hook; answered once it has finished.
  auto& hooks = engine.get<HomePageHooks>();
  auto forward = [&messages](HomePageHooks::AsyncAction HomePageHooks::*hook, HomePageHooks& h) {
    return [&messages, &h, hook](const Json&, Reply reply) {
      messages.later(MainWindowMessages::detailDelayMs, [&h, hook, reply] {
        if (!(h.*hook)) return reply(CallResult::success(true));
        (h.*hook)([reply] { reply(CallResult::success(true)); });
      });
    };
  };
  messages.setHandler(QStringLiteral("weatherLogin"), forward(&HomePageHooks::weatherLoginCallback, hooks));
  messages.setHandler(QStringLiteral("weatherRequestLocation"),
                      forward(&HomePageHooks::weatherRequestLocationCallback, hooks));
  // The popup writes no preferences: its pin is stored here.
  messages.setHandler(QStringLiteral("setPopupPinned"), [&engine](const Json& args, Reply reply) {
    const auto pinned = json::optBool(args, "pinned");
    if (!pinned) return reply(CallResult::failure(QStringLiteral("pinned must be a bool")));
    auto& settings = engine.get<SettingsManager>();
    settings.set(Setting::popupPinned, *pinned);
    settings.saveKeysReporting({"popupPinned"}, [reply](bool ok) {
      reply(ok ? CallResult::success(true) : CallResult::failure(QStringLiteral("popupPinned not stored")));
    });
  });
}

void installPopupSide(Engine& popup) {
  installRecordIcons(popup);
  auto& state = popup.get<AlmanacPopupState>();
  QPointer<AlmanacPopupState> guard(&state);
  auto& events = popup.get<EventManager>();
  // The copies the snapshot fills answer the range queries as the main
  // window's stores do: the calendars decide what is shown, and dated to-dos
  // join the events.
  installCalendarAccountPorts(popup);
  // The grids' shift badges and quick shift menu read the plans' copies.
  installArrange(popup);
  installTodoStorePort(popup);
  auto todoSource = std::make_shared<TodoCalendarSource>(popup.get<TodoManager>());
  todoSource->connectTo(events);
  events.addItemSource(todoSource);
  events.saveProxy = [guard](const CalendarEvent& event, bool isUpdate) {
    if (guard) guard->sendEventToMain(event, isUpdate);
  };
  events.deleteProxy = [guard](const QString& id) {
    if (guard) guard->sendEventDeleteToMain(id);
  };
  events.transferProxy = [guard](const Json& request, std::function<void(Json)> reply) {
    if (!guard) return reply(Json{{"error", "主窗口尚未就绪，请稍后重试"}});
    guard->sendEventTransferToMain(request, std::move(reply));
  };
  state.onEventTransferNotice = [&popup](const Json& notice) { popup.get<EventTransferManager>().acceptProxyNotice(notice); };
  auto mainId = [guard] { return guard ? guard->mainWindowId() : QString(); };
  installTodoPopupProxies(popup, popup.get<TodoManager>(), mainId, [guard] {
    if (guard) guard->refreshData();
  });
  installAlmanacPopupProxies(popup, mainId);
  installDateCalcPage(popup);
  auto storedMainId = [guard] { return guard ? guard->storedMainWindowId() : QString(); };
  installWeatherPopupProxies(popup, mainId, storedMainId, [guard] {
    if (guard) guard->refreshData();
  });
  // The popup's own holiday edits go to the main window, which owns the file.
  popup.get<HolidayManager>().onHolidayChanged = [guard](const Json& change) {
    if (guard) guard->sendHolidayChangedToMain(change);
  };
  popup.get<BuiltInEventReminderManager>().onRemindersChanged = [guard] {
    if (guard) guard->sendBuiltInReminderChangedToMain();
  };
}

}  // namespace

void installPopupWindow(Engine& engine) {
  if (engine.isMain())
    installMainSide(engine);
  else if (engine.kind() == EngineKind::almanacPopup)
    installPopupSide(engine);
  if (engine.kind() == EngineKind::almanacPopup) {
    installAnalytics(engine);
    installRemoteConfig(engine);
    // The popup's own copy: the main window's cache first, then a refresh it does not wait for.
    auto& config = engine.get<RemoteConfigManager>();
    config.restoreFromCache();
    config.refreshFromServer();
  }
}
