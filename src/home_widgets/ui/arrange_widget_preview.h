#pragma once

#include "home_widgets/home_widget_catalog.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>

namespace home_widget_preview {
class PreviewPainter;
}

// The shift widget as the gallery shows it, from a built-in sample plan: a
// seven-day strip at `medium`, the month of `date` at every other size.
struct ArrangeWidgetPreview {
  QDateTime date;
  HomeWidgetShape shape = HomeWidgetShape::medium;
  QColor foreground;
  QColor mutedColor;
  int weekStart = 1;

  void paint(home_widget_preview::PreviewPainter& painter, const QRectF& box) const;
  // Light ink means a dark background.
  [[nodiscard]] bool dark() const;
  // A shift's colour made readable on the background: toward white when dark, toward black otherwise.
  [[nodiscard]] QColor shiftInk(const QColor& colour) const;
};
