#pragma once

class Engine;

// The to-dos: the statutory table their repeats read, their automation methods
// and window messages.
void installTodos(Engine& engine);
