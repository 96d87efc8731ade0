#pragma once

#include "days_matter/event_list_row.h"

#include <QColor>

#include <optional>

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
