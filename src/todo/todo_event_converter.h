#pragma once

#include "calendar/month_view/event.h"

#include <memory>

class CalendarItem;
class Engine;
class EventManager;
class TodoItem;
class TodoManager;

// The to-dos behind the calendar's entries: the to-do store's side of
// EventConverter.
class TodoEventConverter final {
 public:
  // The stored to-do with the view-model's edits (times back into its own
  // zones), or a new unsaved to-do for an unknown id.
  [[nodiscard]] static std::shared_ptr<TodoItem> toTodoItem(Engine& engine, TodoManager& manager, const Event& event);
  // As above, with an all-day to-do's dates made date-only for an editor.
  [[nodiscard]] static std::shared_ptr<TodoItem> toEditableTodoItem(Engine& engine, TodoManager& manager,
                                                                    const Event& event);
  // The storable item behind a calendar entry: the to-do of a to-do entry,
  // else the event (a new one for an entry the store does not hold).
  [[nodiscard]] static std::shared_ptr<const CalendarItem> toStoredItem(Engine& engine, const Event& entry,
                                                                        EventManager& events, TodoManager& todos);
};
