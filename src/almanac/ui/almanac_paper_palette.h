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

  [[nodiscard]] static AlmanacPaperPalette of(const ColorScheme& scheme) {
    AlmanacPaperPalette p;
    p.dark = scheme.isDark();
    p.text = scheme.onSurface;
    p.mutedText = scheme.onSurfaceVariant;
    if (!p.dark) {
      p.paper = QColor(0xFFFFF9F0u);
      p.box = Qt::white;
      p.border = QColor(0xFFE0C89Au);
      p.accent = QColor(0xFFC8860Au);
      p.boardLabel = p.accent;
      p.yiChipFill = QColor(0xFFF0FBF0u);
      p.yiChipText = QColor(0xFF2D6B2Du);
      p.jiChipFill = QColor(0xFFF5F5F5u);
      p.jiChipBorder = QColor(0xFFCCCCCCu);
      p.jiChipText = QColor(0xFF333333u);
    } else {
      p.paper = scheme.surface;
      p.box = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow : scheme.surface;
      p.border = scheme.outlineVariant;
      p.accent = QColor(0xFFC8860Au);
      p.boardLabel = QColor(0xFFDDC17Au);
      p.yiChipFill = QColor(0xFF1B5E20u);  // Material green 900
      p.yiChipText = QColor(0xFFA5D6A7u);  // green 200
      p.jiChipFill = p.box;
      p.jiChipBorder = scheme.outlineVariant;
      p.jiChipText = scheme.onSurface;
    }
    return p;
  }
};
