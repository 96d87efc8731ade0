#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include "time/date_time.h"

#include <functional>
#include <optional>

class Engine;
class EventManager;
class QPainter;
class QWidget;
class TodoItem;
class TodoManager;

struct Event;

// The completion circle of a to-do or one of its occurrences, as the painted
// calendar views (time grid, month grid, agenda) show it inside an entry: its
// drawing, the area a press takes, and the toggle through the to-do store.
namespace TodoCompleteIcon {

inline constexpr double defaultSize = 12;

// The circle's box for a mark `size` across whose box starts at `topLeft`.
[[nodiscard]] QRectF box(QPointF topLeft, double size = defaultSize);
// Whether a press at `point` takes the circle drawn in `box`: the box grown
// by 3 px on each side, by 8 px for a finger, so the small mark can be hit.
[[nodiscard]] bool hit(const QRectF& box, QPointF point, bool touch = false);
// An open ring in `colour`, or the filled check circle when completed.
void paint(QPainter& p, const QRectF& box, const QColor& colour, bool completed);
// The same mark as a `size`-pixel picture (buttons of the to-do screens).
[[nodiscard]] QPixmap image(int size, const QColor& colour, bool completed);
// Ticks the entry's to-do (or the entry's occurrence of a series) off, or
// reopens it, through the to-do store. Completing an occurrence while earlier
// ones are open asks over `context` how to treat them. `onChanged` runs after
// a change; nothing happens for an entry that is not a stored to-do.
void toggle(Engine& engine, QWidget* context, const Event& entry, TodoManager& todos, EventManager& events,
            std::function<void()> onChanged = {});
// The same for a to-do (or an occurrence copy, with its date in `occurrence`).
// `finished(changed)` runs once at the end, also after a cancel or a failure.
void toggleTodo(Engine& engine, QWidget* context, const TodoItem& todo, std::optional<DateTime> occurrence,
                TodoManager& todos, EventManager& events, std::function<void()> onChanged = {},
                std::function<void(bool changed)> finished = {});

}  // namespace TodoCompleteIcon
