#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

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
}  // namespace OverviewStyle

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
