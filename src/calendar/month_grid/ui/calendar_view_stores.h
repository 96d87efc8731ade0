#pragma once

class Engine;
class EventManager;
class TodoManager;

// The stores a calendar view reads: the ones its owner gives, else the
// engine's. A preview given no to-do store has none, so it never shows or
// changes the user's to-dos.
struct CalendarViewStores {
  EventManager& events;
  TodoManager* todos;
};

[[nodiscard]] CalendarViewStores calendarViewStores(Engine& engine, EventManager* events, TodoManager* todos,
                                                    bool isPreview);
