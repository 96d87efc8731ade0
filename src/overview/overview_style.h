#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

struct ColorScheme;
class QPainter;

// The dashboard's accent rule: a colour moved toward the on-surface colour until
// it reads at 4.8:1 against its background.
namespace OverviewStyle {
[[nodiscard]] QColor readableColor(const ColorScheme& scheme, const QColor& color, const QColor& background);
[[nodiscard]] QColor accent(const ColorScheme& scheme);
// The side of every dashboard action button on the desktop.
inline constexpr double actionSize = 36;
// The large calendar card's selection glide: a quartic ease-in-out that
// overshoots to 1.08 by 60 % of the time, then settles back with an elastic ease-out.
[[nodiscard]] double selectionCurve(double t);
}  // namespace OverviewStyle

// One frame of a flip tile's turn (320 ms, v from 0 to 1). In the first half the
// old text's upper half folds down from flat to edge-on; in the second the new
// text's lower half falls from edge-on to flat.
struct OverviewFlipFrame {
  bool turning = false;    // v < 1: a leaf is in the air
  bool upperLeaf = false;  // the leaf is the old upper half (else the new lower half)
  double degrees = 0;      // its turn about the tile's middle line
  double shade = 0;        // how far its plate darkens toward black, when shaded
};
[[nodiscard]] OverviewFlipFrame overviewFlipFrame(double v);
// A turn about the horizontal line through `pivot`, seen in perspective (0.0015).
[[nodiscard]] QTransform overviewFlipTransform(double degrees, const QPointF& pivot);

// The analogue clock face of the clock card and of its previews.
struct OverviewClockFace {
  // Wall-clock fields of the instant shown.
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool seconds = true;  // draw the second hand
  bool smooth = false;  // the second hand includes the fraction of the second
  int dial = 0;         // 0 simple, 1 classic, 2 Chinese, 3 compass
  int hands = 0;        // 0 accent, 1 red, 2 gold, 3 monochrome
  QString fontFamily;
  bool operator==(const OverviewClockFace&) const = default;

  // Hand angles in degrees clockwise from twelve.
  [[nodiscard]] double hourAngle() const;
  [[nodiscard]] double minuteAngle() const;
  [[nodiscard]] double secondAngle() const;
  // The numerals drawn around the dial.
  [[nodiscard]] QList<QString> numerals() const;
};
void paintOverviewClock(QPainter& painter, const QSizeF& size, const OverviewClockFace& face, const ColorScheme& scheme);

// The temperature curve under the hourly forecast: one dot per column with a
// value; a missing value breaks the line.
struct OverviewCurvePoint {
  double x;
  double y;
  bool startsSegment;
};
[[nodiscard]] QList<OverviewCurvePoint> overviewTemperatureCurve(const QList<std::optional<double>>& temperatures,
                                                                 double height, double columnWidth);
void paintOverviewTemperatures(QPainter& painter, const QSizeF& size, const QList<std::optional<double>>& temperatures,
                               const QColor& color, double columnWidth);

// The large weather card's column at a text scale: today's box, the 24-hour box
// and the least height left for the 7-day forecast, with 8 between the boxes.
// A card lower than `minimum` scrolls the column.
struct OverviewWeatherColumn {
  double today = 104;
  double hourly = 104;
  double daily = 108;
  double hourWidth = 48;      // one hourly column
  double dayMinWidth = 40;    // the least width of a daily column
  [[nodiscard]] double minimum() const { return today + 8 + hourly + 8 + daily; }
};
[[nodiscard]] OverviewWeatherColumn overviewWeatherColumn(double textScale);
