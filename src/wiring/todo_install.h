#pragma once

#include <QString>

#include <functional>

class Engine;

// The to-dos: the statutory table their repeats read, their automation methods
// and window messages (the popup window's to-do changes among them).
void installTodos(Engine& engine);
// The calendar's core reaches the engine's to-do store (the reminders of to-dos).
void installTodoStorePort(Engine& engine);
// The cloud pushes of to-dos, their lists and tags, through the engine's sync queue.
void installTodoSyncProcessors(Engine& engine);

class TodoManager;
// A further window's to-do store sends its saves and deletes to the main window.
// `mainWindowId` answers the main window's id (empty: none, and nothing is sent);
// `afterSend` runs after each answer (the popup reloads its snapshot there).
void installTodoPopupProxies(Engine& popup, TodoManager& manager, std::function<QString()> mainWindowId,
                             std::function<void()> afterSend = {});
