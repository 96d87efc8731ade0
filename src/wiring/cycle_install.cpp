#include "wiring/cycle_install.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/popup_event_list.h"
#include "cycle/cycle_calendar_source.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_period_reminder.h"
#include "cycle/cycle_reminder_reporter.h"
#include "cycle/ui/cycle_page.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/notifications/reminder_sources.h"
#include "user/user_manager.h"

#include <QPointer>

void installCycle(Engine& engine) {
  // Only the main window's engine keeps cycle data.
  if (!engine.isMain()) return;
  auto& cycle = engine.get<CycleManager>();
  auto& events = engine.get<EventManager>();
  // The server-reminder report reads the manager's rows and asks it to sync on a conflict.
  auto& reporter = engine.get<CycleReminderReporter>();
  QPointer<CycleManager> self(&cycle);
  reporter.rowsBuilder = [self]() -> std::optional<Json> { return self ? self->cloudReminderRows() : std::nullopt; };
  reporter.localRouteEnabled = [self]() -> std::optional<bool> {
    return self ? std::optional(self->localRouteEnabled()) : std::nullopt;
  };
  reporter.onConflict = [self] {
    if (self) self->sync();
  };
  // Until the cloud sync's server-reminder upkeep drives it: the report is
  // checked once a minute, and an account that signs out has its reminders
  // withdrawn. Both send nothing while the sync transport is not installed.
  reporter.startMinuteCheck();
  auto& user = engine.get<UserManager>();
  reporter.sessionChanged();
  QObject::connect(&user.authStateVersion, &ChangeCounter::changed, &reporter,
                   [&reporter] { reporter.sessionChanged(); });
  events.addItemSource(std::make_shared<CycleCalendarSource>(cycle));
  // The projection follows the rows (committed, pulled, read for an account),
  // which reach every later day, not the reminder's replan, which reaches none.
  QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, &events, [&events](const StoreChange& change) {
    if (change.store == StoreKind::cycle && change.whole) events.refreshPrivateProjection();
  });
  engine.get<ReminderSources>().add(cycleReminderSource(std::make_shared<CycleManagerReminderSource>(cycle, engine.get<CyclePeriodReminder>())));
  engine.get<AppStartup>().setStep(QStringLiteral("CycleManager"), [&cycle](StartupDone done) {
    cycle.init([&cycle, done] { done(cycle.loadError().value_or(QString())); });
  });
  engine.get<ShellScreens>().tools.append(
      {.id = QStringLiteral("cycle"),
       .icon = QStringLiteral("water_drop_outlined"),
       .label = QStringLiteral("生理周期"),
       .accent = QColor(0xFFFF4081u),
       .title = QStringLiteral("生理周期"),
       .dialogSize = QSize(560, 760),
       .page = [&engine](const std::optional<DateTime>& date, std::optional<int>) -> QWidget* {
         return new CyclePage(engine, date ? std::optional(cycleDateOnly(*date)) : std::nullopt);
       }});
  // A cycle entry of the calendar and a tapped cycle reminder open the page.
  auto openPage = [&engine](std::optional<DateTime> date) {
    if (auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data()))
      home->openToolPage(QStringLiteral("cycle"), date);
  };
  engine.get<CalendarEntryOpener>().openCycleDay = [openPage](QWidget*, const QString&, std::optional<DateTime> date) {
    openPage(date);
  };
  engine.get<NotificationManager>().routing.openCyclePage = [openPage] { openPage(std::nullopt); };
  engine.get<NotificationManager>().forgetLocalCycleReminder = [&engine](std::function<void(const QString&)> done) {
    engine.get<CycleManager>().forgetLocalReminder(std::move(done));
  };
}
