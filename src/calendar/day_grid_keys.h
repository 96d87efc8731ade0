#pragma once

#include <QtCore/qnamespace.h>

#include <optional>

// The day a day grid's arrow or page key moves to from `day`: Left and Right a
// day, Up and Down a week, PageUp and PageDown a month; none for another key.
// `Day` is any date type with addDays and addMonths (DateTime, QDate).
template <class Day>
[[nodiscard]] std::optional<Day> dayGridKeyStep(const Day& day, int key) {
  switch (key) {
    case Qt::Key_Left: return day.addDays(-1);
    case Qt::Key_Right: return day.addDays(1);
    case Qt::Key_Up: return day.addDays(-7);
    case Qt::Key_Down: return day.addDays(7);
    case Qt::Key_PageUp: return day.addMonths(-1);
    case Qt::Key_PageDown: return day.addMonths(1);
    default: return std::nullopt;
  }
}
