#include "calendar/ui/calendar_item_context_menu.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/event_item_ui.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "todo/todo_completion.h"
#include "todo/todo_item.h"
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
  return c;
}

// Every action but the one-entry menus starts with the haptic hook.
std::function<void()> tap(std::function<void()> f) {
  return [f = std::move(f)] {
    Utils::playVibration();
    f();
  };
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
  events.navigateToDate(date);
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
  std::shared_ptr<CalendarEvent> converted;
  std::shared_ptr<TodoItem> todo;
  if (e.eventType == EventType::event)
    converted = EventConverter::toCalendarEvent(engine, *in.events, e);
  else if (in.todos)
    todo = EventConverter::toTodoItem(engine, *in.todos, e);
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
  // 3: to-do actions.
  if (todo) {
    Input copy = in;
    const bool done = e.isCompleted;
    const bool starred = todo->star;
    ContextMenuSection s;
    s.items.append(ContextMenuItem{done ? OvIcon::checkCircle : OvIcon::check, std::nullopt,
                                   done ? QStringLiteral("取消完成") : QStringLiteral("标记完成"), tap([copy, todo] {
                                     TodoToggleOptions o;
                                     if (todo->isSeriesInstance()) o.occurrenceDate = copy.event.start;
                                     o.onChanged = copy.onChanged;
                                     o.events = copy.events;
                                     toggleCompleted(*copy.engine, *copy.todos, *todo, o, [](bool, const QString&) {});
                                   })});
    s.items.append(ContextMenuItem{OvIcon::star, std::nullopt,
                                   starred ? QStringLiteral("取消星标") : QStringLiteral("星标"), tap([copy, starred] {
                                     const int cut = copy.event.id.indexOf(QLatin1String("__"));
                                     auto t = copy.todos->getTodoById(cut > 0 ? copy.event.id.left(cut) : copy.event.id);
                                     if (!t) return;
                                     TodoItem changed = *t;
                                     changed.star = !starred;
                                     copy.todos->updateTodo(changed);
                                     if (changed.start)
                                       copy.events->refreshRange(*changed.start, changed.end.value_or(*changed.start));
                                     if (copy.onChanged) copy.onChanged();
                                   })});
    sections.append(s);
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

void CalendarItemContextMenu::showForEvent(Engine& engine, QWidget* context, QPoint globalPos, int year, int month,
                                           int day, const Event& event, EventManager& events, TodoManager* todos,
                                           std::function<void()> onChanged) {
  if (event.id.isEmpty() || !context) return;
  Input in{&engine, context, year, month, day, event, &events, todos, std::move(onChanged)};
  const auto sections = buildEventSections(in);
  if (sections.isEmpty() || !context->isVisible()) return;
  ContextMenuHelper::show(engine, context, globalPos, sections);
}
