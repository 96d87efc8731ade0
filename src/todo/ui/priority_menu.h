#pragma once

#include "calendar/event/todo_priority.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class Engine;
class QWidget;

// Where the priority menu (180 × 210) opens for a point in a window of `window` size,
// `keyboard` being the height the on-screen keyboard covers (0 on the desktop).
[[nodiscard]] QPoint priorityMenuPosition(QPoint point, QSize window, int keyboard = 0);

// Opens the to-do priority chooser at `point` (window coordinates of `context`'s
// window). The choice arrives through `onSelected`; a click elsewhere closes it.
QWidget* showPriorityOverlayMenu(Engine& engine, QWidget* context, std::function<void(TodoPriority)> onSelected,
                                 QPoint point, TodoPriority current);
