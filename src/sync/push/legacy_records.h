#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/special_event_data.h"
#include "todo/list/todo_list_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <optional>

class CalendarEvent;
class CalendarItem;
class Engine;
class EventReminder;
class TodoItem;
class TodoTagManager;

// The flat record form in which the sync service takes and gives events and
// to-dos: snake_case keys, dates split into fields, repeat rules and
// reminders as small codes, and the app's own model in `ext_data`. Built
// from the items, their calendar, lists and tags; nothing is changed.

// Year, month and day of a record's date fields (lunar or solar).
struct LegacyDateParts {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const LegacyDateParts&) const = default;
};
struct LegacyRepeatEnd {
  int year = 0;
  int month = 0;
  int day = 0;
  bool leapMonth = false;
  bool operator==(const LegacyRepeatEnd&) const = default;
};

[[nodiscard]] Json convertEventToLegacyFormat(Engine& engine, const CalendarEvent& event);
// `tags` resolves tag ids to the cloud's ids and names; without it the ids go as they are.
[[nodiscard]] Json convertTodoToLegacyFormat(Engine& engine, const TodoItem& todo, const TodoTagManager* tags);

// The eleven repeat keys, written into `record` in their order.
void addRecurrenceFields(Json& record, const std::optional<EventRecurrence>& recurrence,
                         const std::optional<DateTime>& start, const std::optional<SpecialEventData>& data);

// A lunar item's special data with the lunar month and day of its start
// filled in when it lacks them; else the item's own.
[[nodiscard]] std::optional<SpecialEventData> specialDataWithLegacyLunarDate(const CalendarItem& item);
[[nodiscard]] std::optional<LegacyDateParts> legacyDatePartsForItem(const std::optional<DateTime>& date,
                                                                    const std::optional<SpecialEventData>& data,
                                                                    bool useDefinedLunarDate = false);
[[nodiscard]] int legacyYearForItem(const DateTime& date, const std::optional<SpecialEventData>& data);
[[nodiscard]] bool isUnknownYearSpecialEvent(const std::optional<SpecialEventData>& data);
[[nodiscard]] LegacyRepeatEnd legacyRepeatEndDateParts(const DateTime& until,
                                                       const std::optional<SpecialEventData>& data);

// The reminder's code, 1 to 13, or 0 when it has none. The countdown codes
// count seconds from the start on either side of it.
[[nodiscard]] int convertReminderToLegacyType(const EventReminder& reminder, bool countdownContext = false);

// "1" when the to-do has a reminder, then "1" when it is completed ("0" otherwise).
[[nodiscard]] QString buildTodoUserData(const TodoItem& todo);

// The to-do list with that id, or whose cloud id (its id without one) it is.
[[nodiscard]] std::optional<TodoListItem> findTodoListById(Engine& engine, const QString& id);
