#pragma once

#include "calendar/event/todo_priority.h"
#include "todo/event_item_actions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TodoItem;
class TodoManager;

// "移动" and the to-do actions of the calendar's entry menu: an event to
// another calendar, a to-do to another list, and a to-do's completion, tags,
// star and priority. Each ends, once its write answered, with a short message
// and `onChanged`; a cancelled or empty choice changes nothing.
namespace EntryMove {

struct CalendarChoice {
  QString id;
  QString name;
  quint32 color = 0;
  bool operator==(const CalendarChoice&) const = default;
};
struct AccountCalendars {
  QString accountId;
  QString displayName;
  QList<CalendarChoice> calendars;
  bool operator==(const AccountCalendars&) const = default;
};
// The calendars an event may move to: the writable ones other than the
// to-do calendar, by account in registry order; accounts without one are left out.
[[nodiscard]] QList<AccountCalendars> moveCandidates(Engine& engine);

// Moves the context's event to `targetCategoryId`. For an entry of a series
// it asks the scope first: the occurrence alone or this and the later ones
// become new events in the target calendar (the series excluding or ending
// before them, in the same write); the whole series moves as the series.
// Within one local account the event keeps its identity; otherwise it is
// created in the target, checked on disk, and only then deleted at the source
// (through the transfer service when the engine has one).
void moveCalendarEventToCategory(const EventItemActions::Context& ctx, const QString& targetCategoryId,
                                 std::function<void()> finished = {});

// The series master of a to-do occurrence ("<master>__<date>") when it is
// stored, else the to-do itself; none when neither is held.
[[nodiscard]] std::shared_ptr<TodoItem> masterTodo(TodoManager& todos, const QString& id);

// Changes of the context's to-do, saved on its series master.
void moveTodoToList(const EventItemActions::Context& ctx, const QString& listId, std::function<void()> finished = {});
void toggleTodoStar(const EventItemActions::Context& ctx, std::function<void()> finished = {});
void setTodoPriority(const EventItemActions::Context& ctx, TodoPriority priority, std::function<void()> finished = {});
void setTodoTags(const EventItemActions::Context& ctx, const QStringList& tagIds, std::function<void()> finished = {});

}  // namespace EntryMove
