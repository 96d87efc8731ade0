#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/calendar_view_notifiers.h"
#include "sharing/calendar_share_entry.h"
#include "todo/tag/ui/todo_tag_menu.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/ui/event_item_ui.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "entry_editor/ui/entry_choice_forms.h"
#include "picker/tag_item.h"
#include "picker/ui/quick_date_picker.h"
#include "picker/ui/tag_picker.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/entry_date_change.h"
#include "todo/entry_move.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_completion.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/utils_app.h"

#include <QPointer>
#include <QTimer>

namespace context_menu_detail {

EventItemActions::Context actionContextOf(const CalendarItemContextMenu::Input& in) {
  EventItemActions::Context c;
  c.engine = in.engine;
  c.events = in.events;
  c.todos = in.todos;
  c.event = in.event;
  c.onChanged = in.onChanged;
  c.prompts = entryPromptsFor(*in.engine, in.context);
  c.context = in.context;
  c.toastWhenDeleted = true;
  return c;
}

// Every action but the one-entry menus starts with the haptic hook.
std::function<void()> tap(std::function<void()> f) {
  return [f = std::move(f)] {
    Utils::playVibration();
    f();
  };
}

void showCalendarChoice(const EventItemActions::Context& ctx, const QString& current) {
  const auto candidates = EntryMove::moveCandidates(*ctx.engine);
  if (candidates.isEmpty()) {
    if (ctx.prompts.toast) ctx.prompts.toast(QStringLiteral("没有可移动的日历分类"));
    return;
  }
  QList<ChoiceGroup> groups;
  for (const auto& account : candidates) {
    ChoiceGroup g{candidates.size() > 1 ? account.displayName : QString(), {}};
    for (const auto& c : account.calendars) g.rows << ChoiceRow{c.id, c.name, QColor::fromRgba(c.color)};
    groups << g;
  }
  if (!ctx.context) return;
  showEntryChoiceDialog(*ctx.engine, ctx.context, QStringLiteral("移动到日历分类"), groups, current,
                        [ctx, current](std::optional<QString> chosen) {
                          if (!chosen || *chosen == current) return;
                          EntryMove::moveCalendarEventToCategory(ctx, *chosen);
                        });
}

void showTodoListChoice(const EventItemActions::Context& ctx) {
  const QList<TodoListItem> lists = ctx.engine->get<TodoAccountManager>().getAllLists();
  if (lists.isEmpty()) {
    if (ctx.prompts.toast) ctx.prompts.toast(QStringLiteral("没有可移动的清单"));
    return;
  }
  const auto master = EntryMove::masterTodo(*ctx.todos, ctx.event.id);
  if (!master || !ctx.context) return;
  ChoiceGroup g;
  for (const TodoListItem& l : lists) g.rows << ChoiceRow{l.id, l.name, QColor::fromRgba(l.color)};
  showEntryChoiceDialog(*ctx.engine, ctx.context, QStringLiteral("移动到清单"), {g}, master->listId,
                        [ctx](std::optional<QString> chosen) {
                          if (chosen) EntryMove::moveTodoToList(ctx, *chosen);
                        });
}

void showEntryTagPicker(const EventItemActions::Context& ctx, const QStringList& selected) {
  if (!ctx.context) return;
  showTagOverlayMenu(*ctx.engine, ctx.context, [ctx](const QStringList& ids) { EntryMove::setTodoTags(ctx, ids, {}); },
                     selected, ctx.todos, ctx.engine->get<TodoTagManager>());
}

}  // namespace context_menu_detail

using namespace context_menu_detail;

CalendarItemContextMenu::Jumps CalendarItemContextMenu::recurrenceJumps(const Input& in) {
  Jumps out;
  std::shared_ptr<const CalendarItem> series;
  if (in.event.eventType == EventType::event) {
    const auto converted = EventConverter::toCalendarEvent(*in.engine, *in.events, in.event);
    series = in.events->parseSeriesInstance(*converted).master;
  } else if (in.todos) {
    const int cut = in.event.id.indexOf(QLatin1String("__"));
    series = in.todos->getTodoById(cut > 0 ? in.event.id.left(cut) : in.event.id);
  }
  if (!series || !series->recurrence || !series->start) return out;
  const DateTime& s = in.event.start;
  const DateTime reference = DateTime::local(s.year(), s.month(), s.day(), s.hour(), s.minute());
  // Around the clicked entry: a series years old still finds its neighbours.
  const DateTime from = reference.addDays(-730);
  const DateTime to = reference.addDays(1825);
  QList<DateTime> occurrences;
  if (!series->start->isBefore(from)) occurrences << *series->start;
  occurrences += series->generateOccurrencesSafely(to, from, in.events->workStateProvider ? in.events->workStateProvider()
                                                                                           : WorkStateLookup{});
  for (const DateTime& d : occurrences) {
    if (d.isBefore(reference)) out.previous = d;
    if (d.isAfter(reference) && !out.next) out.next = d;
  }
  out.seriesId = series->id;
  return out;
}

void CalendarItemContextMenu::jumpToOccurrence(Engine& engine, EventManager& events, const QString& seriesId,
                                               const DateTime& date) {
  CalendarViewNotifiers::of(events).navigateToDate(date);
  if (seriesId.isEmpty()) return;
  auto& highlight = engine.get<CalendarViewHighlight>();
  highlight.setGlobalHighlightedRecurrence(RecurrenceHighlight{seriesId, date});
  QPointer<CalendarViewHighlight> h(&highlight);
  QTimer::singleShot(highlight.highlightDurationMs, &highlight, [h, seriesId] {
    if (!h) return;
    const auto& current = h->globalHighlightedRecurrence();
    if (current && current->seriesId == seriesId) h->setGlobalHighlightedRecurrence(std::nullopt);
  });
}

QList<ContextMenuSection> CalendarItemContextMenu::buildEventSections(const Input& in) {
  QList<ContextMenuSection> sections;
  Engine& engine = *in.engine;
  const Event& e = in.event;
  // A lesson offers only its own view, which leads on to its course and its adjustment.
  if (e.id.startsWith(QLatin1String("course_occurrence:"))) {
    Input copy = in;
    sections.append(ContextMenuSection{{ContextMenuItem{OvIconSource(QStringLiteral("school_outlined")), std::nullopt,
                                                        QStringLiteral("查看课程"), tap([copy] {
                                                          const auto& opener = copy.engine->get<CalendarEntryOpener>();
                                                          if (opener.openLesson)
                                                            opener.openLesson(copy.context, copy.event.id, copy.onChanged);
                                                        })}}});
    return sections;
  }
  // A cycle entry opens the cycle page at the menu's day.
  if (e.id.startsWith(QLatin1String("private_cycle:"))) {
    Input copy = in;
    sections.append(ContextMenuSection{{ContextMenuItem{OvIcon::waterDrop, std::nullopt,
                                                        QStringLiteral("查看生理周期"), [copy] {
                                                          const auto& opener = copy.engine->get<CalendarEntryOpener>();
                                                          if (opener.openCycleDay)
                                                            opener.openCycleDay(copy.context, copy.event.id,
                                                                                DateTime::local(copy.year, copy.month, copy.day));
                                                        }}}});
    return sections;
  }
  std::shared_ptr<CalendarEvent> converted;
  std::shared_ptr<TodoItem> todo;
  if (e.eventType == EventType::event)
    converted = EventConverter::toCalendarEvent(engine, *in.events, e);
  else if (in.todos)
    todo = TodoEventConverter::toTodoItem(engine, *in.todos, e);
  const QString category = converted ? converted->categoryId : e.categoryId.value_or(QString());
  const bool readOnly = EventItemActions::isReadOnlyCategory(engine, category);

  // 1: the summary.
  {
    Input copy = in;
    sections.append(ContextMenuSection{{ContextMenuItem{OvIcon::info, std::nullopt, QStringLiteral("显示简介"),
                                                        tap([copy] {
                                                          const auto& opener = copy.engine->get<CalendarEntryOpener>();
                                                          if (copy.event.eventType == EventType::todo &&
                                                              opener.showPopupTodoInfo) {
                                                            opener.showPopupTodoInfo(copy.context, copy.event.id,
                                                                                     copy.onChanged);
                                                            return;
                                                          }
                                                          ShowPopupEventInfo(*copy.engine, copy.context, copy.event,
                                                                             *copy.events, copy.todos, copy.onChanged);
                                                        })}}});
  }
  // 2: share.
  {
    const CalendarShareEntry::ItemPtr item =
        todo ? CalendarShareEntry::ItemPtr(todo) : CalendarShareEntry::ItemPtr(converted);
    if (engine.get<CalendarShareEntry>().offered() && CalendarShareEntry::canShareItem(item.get())) {
      Engine* e = in.engine;
      QPointer<QWidget> context(in.context);
      sections.append(ContextMenuSection{{ContextMenuItem{OvIconSource(QStringLiteral("share_outlined")), std::nullopt, QStringLiteral("分享"),
                                                          tap([e, context, item] {
                                                            if (context) e->get<CalendarShareEntry>().shareSingleItem(context, item);
                                                          })}}});
    }
  }
  // 3: to-do actions.
  if (todo) {
    const EventItemActions::Context ctx = actionContextOf(in);
    const bool done = e.isCompleted;
    const bool starred = todo->star;
    const TodoPriority priority = todo->priority;
    ContextMenuSection s;
    s.items.append(ContextMenuItem{done ? OvIconSource(QStringLiteral("undo")) : OvIconSource(OvIcon::checkCircle),
                                   done ? std::nullopt : std::optional<QColor>(QColor(0xFF4CAF50)),
                                   done ? QStringLiteral("取消完成") : QStringLiteral("标记完成"), tap([ctx, todo, done] {
                                     TodoToggleOptions o;
                                     if (todo->isSeriesInstance()) o.occurrenceDate = ctx.event.start;
                                     o.onChanged = ctx.onChanged;
                                     toggleCompleted(*ctx.engine, *ctx.todos, *todo, o,
                                                     [ctx, done](bool changed, const QString& error) {
                                                       if (!changed || !error.isEmpty()) return;
                                                       if (ctx.prompts.toast)
                                                         ctx.prompts.toast(done ? QStringLiteral("已取消完成")
                                                                                : QStringLiteral("已标记完成"));
                                                       if (ctx.onChanged) ctx.onChanged();
                                                     });
                                   })});
    s.items.append(ContextMenuItem{OvIconSource(QStringLiteral("label")), QColor(0xFF009688), QStringLiteral("标签"),
                                   tap([ctx, todo] { showEntryTagPicker(ctx, todo->tagIds); })});
    s.items.append(ContextMenuItem{OvIcon::star, starred ? std::nullopt : std::optional<QColor>(QColor(0xFFFF9800)),
                                   starred ? QStringLiteral("取消星标") : QStringLiteral("星标"),
                                   tap([ctx] { EntryMove::toggleTodoStar(ctx); })});
    s.items.append(ContextMenuItem{priority == TodoPriority::none ? OvIcon::flagOutline : OvIcon::flag,
                                   QColor::fromRgba(TodoPriorityExt::color(priority)), QStringLiteral("优先级"),
                                   tap([ctx] {
                                     const auto master = EntryMove::masterTodo(*ctx.todos, ctx.event.id);
                                     if (!master || !ctx.context) return;
                                     showPriorityDialog(*ctx.engine, ctx.context, master->priority,
                                                        [ctx](std::optional<TodoPriority> p) {
                                                          if (p) EntryMove::setTodoPriority(ctx, *p);
                                                        });
                                   })});
    sections.append(s);
  }
  // 4: another calendar or list; not for special days and built-in entries.
  const bool virtualCategory = category == QLatin1String("default_category_holiday") ||
                               category == QLatin1String("default_category_solar_term") ||
                               category == QLatin1String("default_category_note") ||
                               category == QLatin1String("default_category_record");
  const auto special = converted && converted->specialData ? std::optional(converted->specialData->type)
                       : e.specialData ? std::optional(e.specialData->type)
                                       : std::nullopt;
  const bool specialDay = special && *special != SpecialEventType::none;
  if (!readOnly && !specialDay && (todo || (converted && !virtualCategory))) {
    const EventItemActions::Context ctx = actionContextOf(in);
    sections.append(ContextMenuSection{{ContextMenuItem{
        todo ? OvIconSource(QStringLiteral("folder_open")) : OvIconSource(OvIcon::calendar), std::nullopt, QStringLiteral("移动"),
        tap([ctx, isTodo = bool(todo), current = todo ? todo->listId : category] {
          if (isTodo) return showTodoListChoice(ctx);
          showCalendarChoice(ctx, current);
        })}}});
  }
  // 5: another day (not for holidays and solar terms, nor in a read-only calendar).
  const bool builtInDay = category == QLatin1String("default_category_holiday") ||
                          category == QLatin1String("default_category_solar_term");
  if (!builtInDay && !readOnly) {
    const EventItemActions::Context ctx = actionContextOf(in);
    const bool isTodo = e.eventType == EventType::todo;
    const DateTime initial = todo && todo->start ? *todo->start : converted && converted->start ? *converted->start : e.start;
    sections.append(ContextMenuSection{{ContextMenuItem{
        OvIconSource(QStringLiteral("edit_calendar_outlined")), std::nullopt, QStringLiteral("设置日期…"), tap([ctx, isTodo, initial] {
          showQuickDatePicker(
              *ctx.engine, ctx.context, initial,
              [ctx](std::optional<QuickDatePickerResult> r) {
                if (!r || !ctx.context || !ctx.context->isVisible()) return;
                if (r->cleared) return EntryDateChange::clearTodoDate(ctx);
                if (r->date) EntryDateChange::setEventLikeDate(ctx, *r->date);
              },
              isTodo);
        })}}});
  }
  // 6: jumps between the series' occurrences.
  {
    const Jumps jumps = recurrenceJumps(in);
    ContextMenuSection s;
    Engine* eng = in.engine;
    EventManager* events = in.events;
    if (jumps.next)
      s.items.append(ContextMenuItem{OvIcon::chevronRight, std::nullopt, QStringLiteral("前往下一个重复"),
                                     tap([eng, events, jumps] {
                                       jumpToOccurrence(*eng, *events, jumps.seriesId, *jumps.next);
                                     })});
    if (jumps.previous)
      s.items.append(ContextMenuItem{OvIcon::chevronLeft, std::nullopt, QStringLiteral("前往上一个重复"),
                                     tap([eng, events, jumps] {
                                       jumpToOccurrence(*eng, *events, jumps.seriesId, *jumps.previous);
                                     })});
    if (!s.items.isEmpty()) sections.append(s);
  }
  // 7: reminders of a holiday or solar term, or of a subscribed event.
  if (converted) {
    const BuiltInEventReminderTarget target{converted->categoryId, converted->id, converted->title};
    auto& builtIns = engine.get<BuiltInEventReminderManager>();
    Engine* eng = in.engine;
    QPointer<QWidget> context(in.context);
    const auto onChanged = in.onChanged;
    if (builtIns.isSupportedTarget(target)) {
      const bool none = builtIns.remindersForTarget(target).isEmpty();
      const CalendarEvent event = *converted;
      sections.append(ContextMenuSection{{ContextMenuItem{
          OvIconSource(QStringLiteral("notifications_outlined")), std::nullopt,
          none ? QStringLiteral("设置提醒") : QStringLiteral("编辑提醒"), tap([eng, context, event, onChanged] {
            if (context) EventItemActions::showBuiltInEventReminderEditor(*eng, context, event, onChanged);
          })}}});
    } else if (EventItemActions::isSubscriptionReminderEditableCategory(engine, converted->categoryId)) {
      EventManager* events = in.events;
      const Event entry = e;
      sections.append(ContextMenuSection{{ContextMenuItem{
          OvIconSource(QStringLiteral("notifications_outlined")), std::nullopt, QStringLiteral("编辑提醒"), tap([eng, context, events, entry, onChanged] {
            if (context) EventItemActions::showSubscriptionEventReminderEditor(*eng, context, entry, *events, onChanged);
          })}}});
    }
  }
  // 8: edit and delete.
  const bool solarTerm = category == QLatin1String("default_category_solar_term");
  if (!solarTerm && !readOnly) {
    const EventItemActions::Context ctx = actionContextOf(in);
    sections.append(ContextMenuSection{
        {ContextMenuItem{OvIcon::edit, std::nullopt, QStringLiteral("编辑"), tap([ctx] { EventItemActions::editEntry(ctx); })},
         ContextMenuItem{OvIcon::deleteOutline, std::nullopt, QStringLiteral("删除"),
                         tap([ctx] { EventItemActions::deleteEntry(ctx); }), true}}});
  }
  return sections;
}

bool CalendarItemContextMenu::deleteEvent(Engine& engine, QWidget* context, int year, int month, int day,
                                          const Event& event, EventManager& events, TodoManager* todos,
                                          std::function<void()> onChanged) {
  if (event.id.isEmpty() || !context) return false;
  const Input in{&engine, context, year, month, day, event, &events, todos, std::move(onChanged)};
  for (const ContextMenuSection& section : buildEventSections(in))
    for (const ContextMenuItem& item : section.items)
      if (item.destructive && item.onTap) {
        item.onTap();
        return true;
      }
  return false;
}

void CalendarItemContextMenu::showForEvent(Engine& engine, QWidget* context, QPoint globalPos, int year, int month,
                                           int day, const Event& event, EventManager& events, TodoManager* todos,
                                           std::function<void()> onChanged) {
  if (event.id.isEmpty() || !context) return;
  Input in{&engine, context, year, month, day, event, &events, todos, std::move(onChanged)};
  const auto sections = buildEventSections(in);
  if (sections.isEmpty() || !context->isVisible()) return;
  ContextMenuHelper::show(engine, context, globalPos, sections);
}
