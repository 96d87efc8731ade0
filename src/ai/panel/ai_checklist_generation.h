#pragma once

#include "calendar/event/todo_item.h"

#include <QCoro/QCoroTask>

#include <optional>

class Engine;

// The steps of a to-do from the AI service, asked by its title alone: a copy
// of the to-do with the parsed steps as its checklist as soon as a piece of
// the streamed reply parses (the reply's title is not used), or none when the
// stream ends or fails without one. The result may have no steps.
[[nodiscard]] QCoro::Task<std::optional<TodoItem>> generateChecklistByAI(Engine& engine, TodoItem todo);
