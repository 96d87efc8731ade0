#include "wiring/calendar_accounts_install.h"

#include "app/app_startup.h"
#include "app/root_app_state.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/ui/account_category_list_widget.h"
#include "accounts/ui/new_category_widget.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "settings/notification_settings_opener.h"
#include "accounts/sync/category_sync_processor.h"
#include "accounts/sync/other_accounts_refresh.h"
#include "sync/engine/sync_processor.h"
#include "sync/engine/sync_runner.h"
#include "engine/engine.h"

#include <QObject>
#include <QPointer>

namespace {

QCoro::Task<bool> refreshedNothing() { co_return false; }
QCoro::Task<> pulledNothing() { co_return; }

}  // namespace

void installCategorySyncProcessors(Engine& engine) {
  const auto push = std::make_shared<CategorySyncProcessor>(engine);
  engine.get<SyncQueueManager>().setProcessor(
      SyncEntityType::category,
      syncKindProcessor(push, &CategorySyncProcessor::pushCategory, SyncOutcome::failure(QStringLiteral("分类为空"))));
}

void installOtherAccountsRefresh(Engine& engine) {
  QPointer<OtherAccountsRefresh> others(&engine.get<OtherAccountsRefresh>());
  auto& steps = engine.get<SyncRunner>().syncAllSteps;
  steps.refreshSystemCalendars = [others](QString reason) {
    return others ? others->refreshSystemCalendars(std::move(reason)) : refreshedNothing();
  };
  steps.pullOtherAccounts = [others] { return others ? others->pullOtherAccounts() : pulledNothing(); };
  steps.pullingOtherAccounts = [others] { return others && others->pullingOtherAccounts(); };
  engine.get<CalendarAccountRefresh>().scheduledRefresh = [others] {
    if (others) others->refreshExternalAccountsOnSchedule();
  };
}

void installCalendarAccountPorts(Engine& engine) {
  auto& ports = engine.get<EventStorePorts>();
  ports.registry = [&engine]() -> CalendarRegistry* { return &engine.get<CalendarAccountManager>(); };
  if (!ports.calendars) ports.calendars = std::make_shared<AccountCalendarDirectory>(engine.get<CalendarAccountManager>());
  auto& screens = engine.get<CalendarAccountScreens>();
  screens.categoryList = [&engine](EventManager& events, QWidget* parent) -> QWidget* {
    return new AccountCategoryListWidget(engine, events, parent);
  };
  // The calendar form of the add-calendar menu.
  screens.newCategoryForm = [&engine](QWidget* context, AddCalendarAction action, std::function<void()> saved) {
    NewCategoryWidget::Options options;
    options.action = action;
    options.eventManager = &engine.get<EventManager>();
    options.showCancel = true;
    options.onOpenReminderSettings = [&engine] {
      if (const auto& open = engine.get<NotificationSettingsOpener>().open) open({});
    };
    NewCategoryWidget::show(engine, context, options, [saved](const CalendarCategory&, const QList<CalendarEvent>&) {
      if (saved) saved();
    });
  };
  screens.newEmptyCalendar = [&engine](QWidget* window) { showNewEmptyCalendarDialog(engine, window); };
  screens.subscriptionForm = [&engine](std::function<void()> openReminderSettings, std::function<void()> saved) {
    return makeSubscriptionForm(engine, engine.get<EventManager>(), std::move(openReminderSettings), std::move(saved));
  };
}

void installCalendarAccounts(Engine& engine) {
  installCalendarAccountPorts(engine);
  if (!engine.isMain()) return;
  installCategorySyncProcessors(engine);
  auto& refresh = engine.get<CalendarAccountRefresh>();
  auto& startup = engine.get<AppStartup>();
  auto& root = engine.get<RootAppState>();
  // No request goes out before the policies are accepted, nor before the
  // accounts and the event store have loaded.
  auto maybeStart = [&refresh, &startup, &root] {
    if (startup.finished() && root.policiesAccepted()) refresh.start();
  };
  QObject::connect(&startup, &AppStartup::initFinished, &refresh, [maybeStart](const QString& error) {
    if (error.isEmpty()) maybeStart();
  });
  QObject::connect(&root, &RootAppState::policiesAcceptedChanged, &refresh, maybeStart);
}
