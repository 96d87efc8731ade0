#include "app/main_window_control.h"

#include <algorithm>

MainWindowFit fitMainWindow(QSize wanted, QSize minimum, const QRect& area, const QMargins& frame) {
  const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                   std::max(1, area.height() - frame.top() - frame.bottom()));
  const QSize size = wanted.boundedTo(room);
  const QPoint topLeft(area.left() + frame.left() + (room.width() - size.width()) / 2,
                       area.top() + frame.top() + (room.height() - size.height()) / 2);
  return {QRect(topLeft, size), minimum.boundedTo(size)};
}
