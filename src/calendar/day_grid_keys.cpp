#include "calendar/day_grid_keys.h"

#include <QtCore/qnamespace.h>

std::optional<DateTime> dayGridKeyStep(const DateTime& day, int key) {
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
