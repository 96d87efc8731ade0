#pragma once

#include "calendar/month_view/event.h"
#include "home_widgets/schedule_widget_layout.h"
#include "home_widgets/widget_sources.h"
#include "todo/todo_schedule_presentation.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarEvent;
class CalendarManager;
class Engine;
class QObject;
class TodoItem;

// What the schedule document is made of: the window's items as records, each
// day's calendar facts, the listed to-dos and the coming special days. Each step
// is a function of its inputs; `createScheduleWidgetSnapshot` with an engine
// gathers them from the engine's stores and services.

// The id of the item an occurrence belongs to: "abc__2025-03-07" gives "abc";
// a milestone id ("…__milestone_…") stays whole.
[[nodiscard]] QString scheduleWidgetIdentity(const QString& id);

// One display item as a record, with its key, kind, colour and tap link.
[[nodiscard]] ScheduleWidgetEvent scheduleWidgetEventOf(const Event& event);

// {"lunar", "lunarFull", "label", "labels", "work"} of a day.
[[nodiscard]] Json scheduleWidgetDayInfo(const WidgetDayFacts& facts);

// The open to-dos as rows {"identity", "title", "priority", "color", "star",
// "date", "time", "kind", "completed", "url"}: urgent first, then starred, then
// by schedule, then as the to-do list's date order has them; deleted,
// completed and fully done series left out, and those that the document of
// `now`'s window would write on no day (scheduleWidgetWritableTodoRows). The
// to-dos may come in any order.
[[nodiscard]] QList<Json> scheduleWidgetTodoRows(Engine& engine, const QList<std::shared_ptr<TodoItem>>& todos,
                                                 const DateTime& now);

// The same rows made in steps, for tens of thousands of to-dos: each to-do's
// sort key (its local schedule date) is read on the loop (it reads the
// engine's zones), a few milliseconds' worth at a time; the sort and the rows
// follow on any thread. The to-dos are held until then, never changed (the
// store replaces a changed to-do). `customSort` is the to-do list's setting.
class ScheduleWidgetTodoListing {
 public:
  ScheduleWidgetTodoListing() = default;
  ScheduleWidgetTodoListing(QList<std::shared_ptr<TodoItem>> todos, bool customSort)
      : _todos(std::move(todos)), _customSort(customSort) {}
  // Takes the next to-dos until `budgetMs` have passed (all of them with a
  // negative budget); whether any are left.
  bool take(Engine& engine, qint64 budgetMs);
  [[nodiscard]] QList<Json> rows(const DateTime& now) &&;

 private:
  QList<std::shared_ptr<TodoItem>> _todos;
  bool _customSort = false;
  qsizetype _next = 0;
  std::vector<TodoSortKey> _listed;
};

// The coming birthdays (the next two of each), anniversaries with their
// milestones and countdowns as rows {"identity", "title", "date", "kind", "url"}.
[[nodiscard]] QList<Json> scheduleWidgetSpecialDayRows(const CalendarManager& calendar,
                                                       const QList<CalendarEvent>& allEvents, const DateTime& now);

// The document as the compact JSON text the widget key stores, written
// directly; `createScheduleWidgetSnapshot` parses the same text.
[[nodiscard]] std::string scheduleWidgetDocumentText(const QList<Event>& windowEvents, const DateTime& now,
                                                     const WidgetDayFactsLookup& days, const QList<Json>& todoRows,
                                                     const QList<Json>& specialDayRows, int weekStart);
[[nodiscard]] std::string scheduleWidgetDocumentText(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                                     const DateTime& now, const QList<CalendarEvent>& allEvents,
                                                     const QList<std::shared_ptr<TodoItem>>& todos,
                                                     const WidgetDayFactsLookup& days = {});

// What the engine's document is made of, its items as records.
struct ScheduleWidgetDocumentInputs {
  explicit ScheduleWidgetDocumentInputs(const DateTime& at) : records(at), now(at) {}

  ScheduleWidgetDocumentRecords records;
  QMap<QString, Json> dayInfo;
  QList<Json> specialDayRows;
  ScheduleWidgetTodoListing todos;
  DateTime now;
  int weekStart = 1;

  // The document's text in parts (see ScheduleWidgetDocumentRecords::parts), on any thread.
  [[nodiscard]] JsonTextParts parts() &&;
};

// Gathers the engine's document over turns of the event loop, each holding it
// a few milliseconds: the window's items are asked for a week at a time and
// each becomes a record as it comes, the query's own item let go at once.
// `ready` gets the inputs on the loop, unless `context` is gone by then. The
// special days are read when the gathering starts, the to-dos' dates a few
// milliseconds' worth per turn after the items.
void gatherScheduleWidgetDocument(Engine& engine, EventConverter::ItemLoader eventsInRange, const DateTime& now,
                                  const QList<CalendarEvent>& allEvents, const QList<std::shared_ptr<TodoItem>>& todos,
                                  WidgetDayFactsLookup days, QObject* context,
                                  std::function<void(std::shared_ptr<ScheduleWidgetDocumentInputs>)> ready);

// The document from gathered parts: `windowEvents` are the display items of the
// window of `now` in display order; `days` answers the calendar facts of each day.
[[nodiscard]] Json createScheduleWidgetSnapshot(const QList<Event>& windowEvents, const DateTime& now,
                                                const WidgetDayFactsLookup& days, const QList<Json>& todoRows,
                                                const QList<Json>& specialDayRows, int weekStart);

// The document of the engine: the items of the window from `eventsInRange`
// (see widgetEventsInRange), the open to-dos and all stored events; the week
// start from the settings. `days` defaults to a fresh widgetDayFactsLookup.
[[nodiscard]] Json createScheduleWidgetSnapshot(Engine& engine, const EventConverter::ItemLoader& eventsInRange,
                                                const DateTime& now, const QList<CalendarEvent>& allEvents,
                                                const QList<std::shared_ptr<TodoItem>>& todos,
                                                const WidgetDayFactsLookup& days = {});
