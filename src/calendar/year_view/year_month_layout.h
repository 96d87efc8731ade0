#pragma once

#include "calendar/year_view/year_calendar_data.h"

#include <QFont>
#include <QList>

// The fitted size and line limit of one day label on a desktop month card.
struct YearDayLabelLayout {
  double fontSize = 12;  // 10.5 … 12
  double height = 0;     // laid-out height rounded up; 0 with labels off
  int maxLines = 1;      // 1, 2 or 4
  bool operator==(const YearDayLabelLayout&) const = default;
};

// What measuring needs of the window: the font the labels are set in and the
// user's text factor (1.0 at 100 %).
struct YearTextMetrics {
  QFont font;
  double textScale = 1.0;
  [[nodiscard]] double scale(double size) const { return size * textScale; }
};

// Lays a label out at a size, with a width and a line limit.
class YearLabelMeasurer final {
 public:
  explicit YearLabelMeasurer(const YearTextMetrics& metrics) : _metrics(metrics) {}
  // Width of the label on one unbounded line at `size` (before the text factor).
  [[nodiscard]] double naturalWidth(const QString& text, double size) const;
  struct Fit {
    double height = 0;
    bool exceeded = false;
  };
  // Wrapped into `maxWidth`, line height 1.1, at most `maxLines` lines.
  [[nodiscard]] Fit layout(const QString& text, double size, double maxWidth, int maxLines) const;

 private:
  const YearTextMetrics& _metrics;
};

// The measured geometry of one desktop month card (all lengths in logical pixels).
struct YearMonthLayout {
  double dayFontSize = 16;
  double dayNumberHeight = 20;
  double weekdayHeight = 20;
  double titleHeight = 22;
  QList<double> rowHeights;
  QList<YearDayLabelLayout> labelLayouts;

  [[nodiscard]] double gridHeight() const;
  // Title, the card's inner spacing and border (12 + 1 on each side), the 6 gap, the grid.
  [[nodiscard]] double cardHeight() const { return titleHeight + 26 + 6 + gridHeight(); }

  // `contentWidth` is the card width less 26.
  [[nodiscard]] static YearMonthLayout measure(const YearTextMetrics& metrics, const YearCalendarData& data, int month,
                                               bool showLunar, double contentWidth);
  // One label fitted into a maximum width `maxWidth`.
  [[nodiscard]] static YearDayLabelLayout fitLabel(const YearLabelMeasurer& measurer, const QString& label,
                                                   double maxWidth);
  bool operator==(const YearMonthLayout&) const = default;
};
