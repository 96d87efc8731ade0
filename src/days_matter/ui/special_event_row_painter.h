#pragma once

#include "days_matter/event_list_row.h"

class QPainter;
class ThemeProvider;

// Draws the shared day-count row and its two parts with the theme's colours.
void paintSpecialEventRow(QPainter& p, const SpecialEventRowGeometry& g, const SpecialEventRow& row,
                          const ThemeProvider& theme);
void paintEventDateBlock(QPainter& p, const QRectF& rect, const EventDateBlock& block, const ThemeProvider& theme);
void paintEventCountdownBadge(QPainter& p, const QRectF& rect, const EventCountdownBadge& badge,
                              const ThemeProvider& theme);
