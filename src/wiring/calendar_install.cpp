#include "wiring/calendar_install.h"

#include "calendar/sync/event_sync_processor.h"
#include "sync/engine/sync_processor.h"

#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "calendar/event/account_category_list_notifier.h"
#include "calendar/add_calendar_action.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/create_schedule_port.h"
#include "calendar/search/ui/calendar_event_search_page.h"
#include "automation/event_automation_methods.h"
#include "calendar/ui/calendar_page.h"
#include "entry_editor/ui/create_schedule.h"
#include "calendar/ui/upcoming_page.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "todo/todo_manager.h"
#include "calendar/ui/event_import_dialog.h"
#include "utils/log.h"

namespace {

// The calendar's queries follow the stores whose changes reach every day.
void followStoreChanges(Engine& engine) {
  auto& events = engine.get<EventManager>();
  QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, &events, [&events](const StoreChange& change) {
    switch (change.store) {
      // The holiday list, the shown calendars and the settings that shape the
      // queries reach every day.
      case StoreKind::holidays:
      case StoreKind::calendarAccounts:
      case StoreKind::settings: return events.queryInputsChanged();
      default: return;
    }
  });
}

void setCalendarMessages(Engine& engine) {
  auto& messages = engine.get<MainWindowMessages>();
  auto& events = engine.get<EventManager>();
  auto answerTrue = [](Reply& reply) { reply(CallResult::success(true)); };
  messages.setHandler(QStringLiteral("refreshMainData"), [&engine, &events, answerTrue](const Json&, Reply reply) {
    // The to-dos, then the events, read again from their files; each store
    // tells its views and filters once it has read.
    engine.get<TodoManager>().loadFromDatabase(false, [&events](const QString& error) {
      if (!error.isEmpty()) return logLine(QStringLiteral("refreshMainData error: ") + error);
      events.loadFromDatabase(false, [](const QString& error) {
        if (!error.isEmpty()) logLine(QStringLiteral("refreshMainData error: ") + error);
      });
    });
    answerTrue(reply);
  });
  // The popup's edits are answered once the store has written them: a write
  // the file refused is the popup's failure, never its success.
  auto answerWhenStored = [](Reply reply) {
    return [reply](const QString& error) {
      reply(error.isEmpty() ? CallResult::success(true) : CallResult::failure(error));
    };
  };
  auto save = [&events, answerWhenStored](bool create) {
    return [&events, answerWhenStored, create](const Json& args, Reply reply) {
      const auto it = args.find("event");
      if (it == args.end() || !it->is_object()) {
        reply(CallResult::failure(QStringLiteral("event must be a map")));
        return;
      }
      auto event = std::make_shared<CalendarEvent>(CalendarEvent::fromJson(*it));
      if (create)
        events.addEvent(event, answerWhenStored(std::move(reply)));
      else
        events.updateEvent(event, answerWhenStored(std::move(reply)));
    };
  };
  messages.setHandler(QStringLiteral("createEventFromPopup"), save(true));
  messages.setHandler(QStringLiteral("updateEventFromPopup"), save(false));
  messages.setHandler(QStringLiteral("deleteEventFromPopup"), [&events, answerTrue, answerWhenStored](const Json& args, Reply reply) {
    const QString id = json::getString(args, "id");
    if (id.isEmpty()) return answerTrue(reply);
    events.deleteEvent(id, answerWhenStored(std::move(reply)));
  });
  // The popup's holiday change comes with the change: only this window's file
  // takes it, and the popup hears of a refusal.
  messages.setHandler(QStringLiteral("refreshHolidayData"), [&engine, answerTrue](const Json& args, Reply reply) {
    auto& holidays = engine.get<HolidayManager>();
    const HolidayResult result = args.is_object() && args.contains("action") ? holidays.applyChange(args) : holidays.reload();
    engine.get<RootAppState>().bumpPopupDataRevision();
    if (!result.ok) return reply(CallResult::failure(result.error));
    answerTrue(reply);
  });
  messages.setHandler(QStringLiteral("refreshBuiltInReminderData"), [&engine, &events, answerTrue](const Json& args, Reply reply) {
    // The popup's change comes with its data: only this window stores it.
    if (const auto stored = json::optString(args, "reminders"))
      engine.get<BuiltInEventReminderManager>().replaceStored(*stored);
    engine.get<RootAppState>().bumpPopupDataRevision();
    events.queryInputsChanged();
    answerTrue(reply);
  });
  messages.setHandler(QStringLiteral("showEventDetail"), [&engine, &messages, answerTrue](const Json& args, Reply reply) {
    const auto id = json::optString(args, "eventId");
    const auto y = json::optInt(args, "year"), m = json::optInt(args, "month"), d = json::optInt(args, "day");
    if (id && y && m && d)
      messages.later(MainWindowMessages::detailDelayMs, [&engine, id = *id, y = *y, m = *m, d = *d] {
        auto& hooks = engine.get<HomePageHooks>();
        if (hooks.showEventDetailCallback) hooks.showEventDetailCallback(id, int(y), int(m), int(d));
      });
    answerTrue(reply);
  });
}

// The calendar tab, its search, its creation sheet and the calendar's tools.
void setCalendarScreens(Engine& engine) {
  auto& screens = engine.get<ShellScreens>();
  screens.tabPages.insert(HomeTabs::calendar, [&engine]() -> QWidget* {
    CalendarPageOptions options;
    // The round new-event button hides while the page selects events to share.
    options.onShareSelectionModeChanged = [&engine](bool on) {
      if (auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data()))
        home->handleCalendarShareSelectionModeChanged(on);
    };
    auto* page = new CalendarPage(engine, engine.get<EventManager>(), std::move(options));
    engine.get<CalendarPageKey>().page = page;
    return page;
  });
  engine.get<CreateSchedulePort>().open = [&engine](QWidget* context, CreateScheduleOptions options) {
    CreateSchedule::open(engine, context, std::move(options));
  };
  // Opened and dropped .ics files preview and store through the import dialog.
  engine.get<EventImportPort>().open = [&engine](QWidget* context, const QList<CalendarEvent>& events,
                                                 std::function<void()> closed) {
    EventImportDialog::showForFile(engine, context, events, std::move(closed));
  };
  screens.calendarSearch = [&engine](QWidget* context, std::function<void()>) {
    CalendarEventSearchPage::show(engine, context);
  };
  // The upcoming page, on the tab of the tool that opens it.
  const struct {
    const char* id;
    const char* icon;
    const char* label;
    QRgb accent;
    int tab;
  } upcoming[] = {{"festival", "celebration", "节日", 0xFFF44336u, 0},
                  {"solar_terms", "spa", "节气", 0xFF4CAF50u, 1},
                  {"statutory_holidays", "event_available", "节假日", 0xFFFFC107u, 2}};
  for (const auto& u : upcoming) {
    const QString label = QString::fromUtf8(u.label);
    screens.tools.append({.id = QString::fromLatin1(u.id),
                          .icon = QString::fromLatin1(u.icon),
                          .label = label,
                          .accent = QColor::fromRgba(u.accent),
                          .title = label,
                          .page = [&engine, tab = u.tab](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
                            return new UpcomingPage(engine, tab);
                          }});
  }
}

}  // namespace

void installEventSyncProcessors(Engine& engine) {
  const auto push = std::make_shared<EventSyncProcessor>(engine);
  engine.get<SyncQueueManager>().setProcessor(
      SyncEntityType::event,
      syncKindProcessor(push, &EventSyncProcessor::pushEvent, SyncOutcome::failure(QStringLiteral("事件为空"))));
}

void installCalendar(Engine& engine) {
  // Only the main window's engine pushes events and writes them back.
  if (engine.isMain()) installEventSyncProcessors(engine);
  followStoreChanges(engine);
  installAccountListFollower(engine);
  setCalendarMessages(engine);
  setCalendarScreens(engine);
  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<EventAutomationMethods>(engine));
}

void installAccountListFollower(Engine& engine) {
  auto& lists = engine.get<AccountCategoryListNotifier>();
  QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, &lists.changes, [&lists](const StoreChange& change) {
    if (change.store == StoreKind::calendarAccounts) lists.update();
  });
}
