#include "calendar/ui/event_item_ui.h"

#include "calendar/create_schedule_port.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_edit_page.h"
#include "calendar/month_view/event.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "reminders/notifications/notification_manager.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "user/ui/auth_helper.h"
#include "utils/log.h"

#include <QPointer>

EntryPrompts entryPromptsFor(Engine& engine, QWidget* context) {
  EntryPrompts p;
  QPointer<QWidget> ctx(context);
  Engine* e = &engine;
  p.askScope = [ctx](const QString& label, const QString& verb, std::function<void(std::optional<SeriesScope>)> answer) {
    if (!ctx) return answer(std::nullopt);
    RecurrenceEditHelper::showScopeDialog(ctx, label, std::move(answer), verb);
  };
  p.confirm = [e, ctx](const QString& title, const QString& message, std::function<void(bool)> answer) {
    if (!ctx) return answer(false);
    CommonDialog::confirmDelete(*e, ctx, message, title, std::move(answer));
  };
  p.toast = [e, ctx](const QString& message) {
    if (ctx) e->get<AdaptiveOperationFeedback>().show(ctx, message);
  };
  return p;
}

namespace EventItemActions {

namespace eiu_detail {

// Runs `open` at once for an unlocked item, else after the user authenticated
// (the app password when signed in, else the system's check); a failed or
// cancelled check, or a screen that has gone, opens nothing.
void afterUnlock(Engine& engine, QWidget* context, bool locked, const QString& reason, const QString& title,
                 std::function<void()> open) {
  if (!locked) return open();
  QPointer<QWidget> screen(context);
  AuthHelper::authenticate(engine, context, reason, title, [screen, open = std::move(open)](bool passed) {
    if (passed && screen) open();
  });
}

}  // namespace eiu_detail

using namespace eiu_detail;

bool openRecordOrNote(Engine& engine, QWidget* context, const QString& category, const QString& entryId,
                      EventManager& eventStore, std::function<void()> changed,
                      const std::function<void(const QString&)>& toast) {
  auto& virtuals = engine.get<CalendarVirtualEntries>();
  if (category == QLatin1String("default_category_record")) {
    const auto id = parseVirtualItemLocalId(entryId, QStringLiteral("record_"));
    if (!id || !virtuals.recordExists || !virtuals.editRecord || !virtuals.recordExists(*id)) {
      if (toast) toast(QStringLiteral("找不到追踪记录"));
      return true;
    }
    const bool locked = virtuals.isRecordLocked && virtuals.isRecordLocked(*id);
    afterUnlock(engine, context, locked, QStringLiteral("验证后打开追踪记录"), QStringLiteral("解锁追踪记录"),
                [e = &engine, context, id, changed] {
                  auto& virtuals = e->get<CalendarVirtualEntries>();
                  if (!virtuals.editRecord) return;
                  virtuals.editRecord(context, *id, [changed](bool saved) {
                    if (saved && changed) changed();
                  });
                });
    return true;
  }
  if (category == QLatin1String("default_category_note")) {
    const auto id = parseVirtualItemLocalId(entryId, QStringLiteral("note_"));
    if (!id || !virtuals.noteExists || !virtuals.editNote || !virtuals.noteExists(*id)) {
      if (toast) toast(QStringLiteral("找不到便签"));
      return true;
    }
    const bool locked = virtuals.isNoteLocked && virtuals.isNoteLocked(*id);
    afterUnlock(engine, context, locked, QStringLiteral("验证后打开笔记"), QStringLiteral("解锁笔记"),
                [e = &engine, context, id, changed] {
                  auto& virtuals = e->get<CalendarVirtualEntries>();
                  if (!virtuals.editNote) return;
                  virtuals.editNote(context, *id, [changed] {
                    if (changed) changed();
                  });
                });
    return true;
  }
  return false;
}

void editEntry(const Context& ctx) {
  Engine& engine = *ctx.engine;
  const Event& e = ctx.event;
  logLine(QStringLiteral("CreateSchedule eventId:") + e.id);
  std::shared_ptr<CalendarEvent> converted;
  if (e.eventType == EventType::event) {
    converted = EventConverter::toCalendarEvent(engine, *ctx.events, e);
    if (converted->categoryId == QLatin1String("default_category_solar_term")) {
      if (ctx.prompts.toast) ctx.prompts.toast(QStringLiteral("节气不支持编辑"));
      return;
    }
  }
  if (ctx.close) ctx.close();
  QWidget* context = ctx.context;
  // Editors open as sheets in the popup window, whose store forwards saves.
  const ShowStyle style = ctx.events->saveProxy ? ShowStyle::bottom : ShowStyle::dialog;
  auto changed = ctx.onChanged;
  // The menu (no popover to close) hears of the editor's close; the popover has gone.
  const bool fromMenu = !ctx.close;
  if (e.eventType == EventType::todo) {
    if (!ctx.todos) return;
    CreateScheduleOptions o;
    o.style = style;
    o.initTodo = TodoEventConverter::toEditableTodoItem(engine, *ctx.todos, e);
    if (fromMenu) o.onClosed = changed;
    engine.get<CreateSchedulePort>().show(context, std::move(o));
    return;
  }
  const QString category = converted->categoryId;
  auto toast = ctx.prompts.toast;
  if (openRecordOrNote(engine, context, category, e.id, *ctx.events, changed, toast)) return;
  if (category == QLatin1String("default_category_holiday")) {
    const auto id = holidayIdOf(e.id);
    // The menu tells of an id it cannot read; the popover's edit just does nothing.
    if (!id) {
      if (fromMenu && toast) toast(QStringLiteral("找不到节日数据"));
      return;
    }
    const auto holiday = engine.get<HolidayManager>().getHoliday(*id);
    if (!holiday) {
      if (toast) toast(QStringLiteral("找不到节日数据"));
      return;
    }
    // From the calendar the editor is a dialog 480 wide.
    if (context)
      HolidayEditPage::open(engine, context, holiday, true, [fromMenu, changed](bool) {
        if (fromMenu && changed) changed();
      }, 480);
    return;
  }
  CreateScheduleOptions o;
  o.style = style;
  o.initEvent = EventConverter::toEditableCalendarEvent(engine, *ctx.events, e);
  o.showSpecialTabs = converted->specialData && converted->specialData->type != SpecialEventType::none;
  o.onClosed = changed;
  engine.get<CreateSchedulePort>().show(context, std::move(o));
}

}  // namespace EventItemActions

namespace EventItemActions {

bool isSubscriptionReminderEditableCategory(Engine& engine, const QString& categoryId) {
  if (categoryId.isEmpty()) return false;
  const auto category = calendarRegistry(engine).getCategory(categoryId);
  return category && category->accountId == QLatin1String("subscription_account") && !category->isWritable &&
         !category->isSystem;
}

void showSubscriptionEventReminderEditor(Engine& engine, QWidget* context, const Event& entry, EventManager& events,
                                         std::function<void()> onChanged) {
  if (entry.eventType != EventType::event) return;
  auto& toasts = engine.get<AdaptiveOperationFeedback>();
  const auto converted = EventConverter::toCalendarEvent(engine, events, entry);
  if (!converted || !isSubscriptionReminderEditableCategory(engine, converted->categoryId))
    return toasts.show(context, QStringLiteral("仅支持修改订阅日程提醒"));
  const auto series = events.parseSeriesInstance(*converted);
  if (!series.master) return toasts.show(context, QStringLiteral("找不到订阅日程"));
  if (series.isInstance && series.master->recurrence) toasts.show(context, QStringLiteral("将修改整个系列的提醒"));
  const std::shared_ptr<const CalendarEvent> master = series.master;
  Engine* e = &engine;
  QPointer<EventManager> store(&events);
  QPointer<QWidget> ctx(context);
  ReminderPicker::showMulti(
      engine, context, master->reminders,
      [e, store, ctx, master, onChanged](QList<EventReminder> chosen) {
        if (!store) return;
        auto changed = std::make_shared<CalendarEvent>(*master);
        changed->reminders = chosen;
        changed->setHasLocalReminderOverride(true);
        store->updateEvent(changed, [e, ctx, onChanged](const QString& error) {
          if (!error.isEmpty()) return e->get<AdaptiveOperationFeedback>().error(ctx, error);
          if (onChanged) onChanged();
          e->get<AdaptiveOperationFeedback>().show(ctx, QStringLiteral("提醒已更新"));
        });
      },
      master->allDay ? ReminderPickerType::fullDay : ReminderPickerType::day);
}

void showBuiltInEventReminderEditor(Engine& engine, QWidget* context, const CalendarEvent& event,
                                    std::function<void()> onChanged) {
  const BuiltInEventReminderTarget target{event.categoryId, event.id, event.title};
  auto& manager = engine.get<BuiltInEventReminderManager>();
  if (!manager.isSupportedTarget(target))
    return engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("该日程不支持单独设置提醒"));
  manager.reload();
  if (!context || !context->isVisible()) return;
  Engine* e = &engine;
  QPointer<QWidget> ctx(context);
  ReminderPicker::showMulti(
      engine, context, manager.remindersForTarget(target),
      [e, ctx, target, onChanged](QList<EventReminder> chosen) {
        const QString error = e->get<BuiltInEventReminderManager>().setRemindersForTarget(target, chosen);
        if (!error.isEmpty()) return e->get<AdaptiveOperationFeedback>().error(ctx, error);
        auto told = [e, ctx, onChanged, off = chosen.isEmpty()] {
          if (onChanged) onChanged();
          e->get<AdaptiveOperationFeedback>().show(
              ctx, off ? QStringLiteral("提醒已关闭") : QStringLiteral("提醒已更新，将按每年实际日期通知"));
        };
        // The main window schedules; a popup's store forwards the change itself.
        if (e->isMain())
          return e->get<NotificationManager>().rebuildLocalNotifications([told](const QString&) { told(); });
        told();
      },
      ReminderPickerType::fullDay);
}

}  // namespace EventItemActions
