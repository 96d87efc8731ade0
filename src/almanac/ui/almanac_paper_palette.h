#pragma once

#include "app/theme/color_scheme.h"

#include <QColor>

// The warm paper colours of the full almanac, the finder and the search pages.
struct AlmanacPaperPalette {
  bool dark = false;
  QColor paper;    // page, bar and board background
  QColor box;      // header and suitable/avoided boxes
  QColor border;   // borders and rules
  QColor accent;   // titles, arrows, labels
  QColor boardLabel;
  QColor text;
  QColor mutedText;
  QColor red = QColor(0xFFE60012u);
  QColor yiBadge = QColor(0xFF3D8A3Du);
  QColor yiChipFill, yiChipText;
  QColor jiBadge = QColor(0xFF333333u);
  QColor jiChipFill, jiChipBorder, jiChipText;

  [[nodiscard]] static AlmanacPaperPalette of(const ColorScheme& scheme);
};

class QWidget;
// Grounds a paper page: `page` fills itself with the paper, so what its children
// leave unpainted (a scroll bar's groove) is paper too, not the card behind it.
void almanacPaperGround(QWidget* page, const AlmanacPaperPalette& palette);
