#pragma once

// The priority of a to-do; stored by index.
enum class TodoPriority { high = 0, medium = 1, low = 2, none = 3 };
