#pragma once

#include "days_matter/event_list_row.h"

#include <QColor>
#include <QRectF>

#include <optional>
#include <utility>

class QPainter;
class ThemeProvider;

// Draws the shared day-count row and its two parts with the theme's colours. `cardBase`, when
// given, is the colour the row's own card is toned from instead of the highest surface container
// (a row that sits flat in a frame of that colour).
void paintSpecialEventRow(QPainter& p, const SpecialEventRowGeometry& g, const SpecialEventRow& row,
                          const ThemeProvider& theme, std::optional<QColor> cardBase = std::nullopt);
void paintEventDateBlock(QPainter& p, const QRectF& rect, const EventDateBlock& block, const ThemeProvider& theme);
void paintEventCountdownBadge(QPainter& p, const QRectF& rect, const EventCountdownBadge& badge,
                              const ThemeProvider& theme);
// Where the badge's painting begins: the chip's left edge, or the count's when
// there is no chip (the count is scaled down to fit the badge's box).
[[nodiscard]] double eventCountdownBadgeLeft(const QRectF& rect, const EventCountdownBadge& badge,
                                             const ThemeProvider& theme);
// The title's and the subtitle's boxes as painted: they end 8 before the badge's
// chip, so a long title is cut before it rather than under it.
[[nodiscard]] std::pair<QRectF, QRectF> specialEventRowTextRects(const SpecialEventRowGeometry& g,
                                                                 const SpecialEventRow& row, const ThemeProvider& theme);
