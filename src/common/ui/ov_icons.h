#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small line icons the shared controls draw, painted as vectors so that they
// follow the theme's colours at any size.
enum class OvIcon {
  none,
  chevronDown,
  chevronUp,
  chevronLeft,
  chevronRight,
  check,
  checkCircle,
  search,
  plus,
  close,
  edit,
  deleteOutline,
  flag,
  flagOutline,
  info,
  warning,
  error,
  help,
  gear,
  calendar,
  repeat,
  celebration,
  shortText,
  filter,
  lightbulb,
  list,
  grid,
  star,
  circle,  // a filled disc
};

// Paints `icon` into the square centred in `rect` in `color`.
void paintOvIcon(QPainter& painter, OvIcon icon, const QRectF& rect, const QColor& color);
