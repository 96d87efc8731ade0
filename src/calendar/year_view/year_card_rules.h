#pragma once

#include "calendar/year_view/year_calendar_data.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The drawing rules of a year's day cells and badges, shared by the screen's month
// cards and the printed page (which paints on a worker, so nothing here needs a widget).
namespace year_cards {

inline constexpr QRgb kWeekendRed = 0xFFB14C49;

// Which ink a desktop card's day number takes (first rule that applies).
enum class NumberInk { onPrimary, onSurface, red };
[[nodiscard]] NumberInk numberInk(const YearCalendarDay& day, bool isToday);

// The lunar-month mark of a card cell when labels are off.
enum class LunarMarker { none, diamond, dot };
[[nodiscard]] LunarMarker lunarMarker(const YearCalendarDay& day, bool showLunar);

// Badge size and letter size for a cell width.
struct BadgeMetrics {
  double size = 14;
  double fontSize = 11;
};
[[nodiscard]] BadgeMetrics cardBadgeMetrics(double cellWidth);
// Left edge of a card badge: just right of the centred number, never past the cell.
[[nodiscard]] double cardBadgeLeft(double numberWidth, double cellWidth);

// The accessible name of a card cell: 2026年10月1日，<label>，<work state>.
[[nodiscard]] QString cellAccessibleLabel(const YearCalendarDay& day, bool showLunar, bool showWorkBadges);

// The round 休/班 badge in its three styles.
struct Badge {
  QString text;  // "休" counts as rest; anything else is drawn as work
  double size = 14;
  double fontSize = 11;
  bool monochrome = false;
  bool tinted = true;
  QColor inkColor = QColor(0xFF262A2E);
};
struct BadgeColors {
  QColor fill;
  QColor letter;
  std::optional<QColor> ring;
  bool operator==(const BadgeColors&) const = default;
};
[[nodiscard]] BadgeColors badgeColors(const Badge& badge, bool darkTheme);
// Paints the badge with its top-left corner at `topLeft`, in `font`'s family (never text-scaled).
void paintBadge(QPainter& p, const Badge& badge, QPointF topLeft, bool darkTheme, const QFont& font);

}  // namespace year_cards
