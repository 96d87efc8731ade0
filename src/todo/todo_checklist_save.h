#pragma once

#include "calendar/event/todo_item.h"

#include <QList>

#include <functional>

class TodoManager;

// Stores `checklist` as the sub-tasks of the to-do that `shown` stands for:
// the to-do itself, or the master of an occurrence (an occurrence's sub-tasks
// are the series'). The stored to-do is read afresh so that only its sub-tasks
// change. `done` gets false when there is no stored to-do or the write failed.
void saveTodoChecklistOnly(TodoManager& todos, const TodoItem& shown, const QList<ChecklistItem>& checklist,
                           std::function<void(bool stored)> done = {});
