#pragma once

#include "calendar/month_view/event.h"
#include "common/ov_menu.h"

#include <QList>
#include <QPoint>

#include <functional>

class Engine;
class EventManager;
class QWidget;
class TodoManager;

// The secondary-click menu of one calendar entry: its summary, to-do actions,
// jumps between the occurrences of its series, edit and delete; what is offered
// depends on the kind of entry and its calendar.
class CalendarItemContextMenu final {
 public:
  struct Input {
    Engine* engine = nullptr;
    QWidget* context = nullptr;
    int year = 0, month = 0, day = 0;
    Event event;
    EventManager* events = nullptr;
    TodoManager* todos = nullptr;
    std::function<void()> onChanged;
  };

  // Opens the menu at a point in global coordinates; nothing for an entry without an id.
  static void showForEvent(Engine& engine, QWidget* context, QPoint globalPos, int year, int month, int day,
                           const Event& event, EventManager& events, TodoManager* todos,
                           std::function<void()> onChanged = {});
  // What the menu's 删除 does (it asks first), without the menu: the Delete key on
  // an entry. False when the menu offers no delete (read-only calendars, solar terms).
  static bool deleteEvent(Engine& engine, QWidget* context, int year, int month, int day, const Event& event,
                          EventManager& events, TodoManager* todos, std::function<void()> onChanged = {});
  // The menu's sections for an entry.
  [[nodiscard]] static QList<ContextMenuSection> buildEventSections(const Input& input);
  // The previous and next occurrence of the entry's series around its start, in a
  // window of 730 days before to 1825 days after the entry (not the series' start).
  struct Jumps {
    std::optional<DateTime> previous, next;
    QString seriesId;
  };
  [[nodiscard]] static Jumps recurrenceJumps(const Input& input);
  // Shows the date in the calendar and highlights the series there for a while.
  static void jumpToOccurrence(Engine& engine, EventManager& events, const QString& seriesId, const DateTime& date);
};
