#pragma once

#include "utils/json.h"

#include <QColor>
#include <QString>

enum class YearPaperSize { a4 = 0, a3 = 1 };
enum class YearPaperBackground { white = 0, tinted = 1, cards = 2 };
enum class YearOutputMode { print, pdf, image };

// The five colours of one print palette.
struct YearPaperPalette {
  QString name;
  QColor ink, muted, accent, tint, line;
  // Palettes 0…4; 4 is black and white.
  [[nodiscard]] static const YearPaperPalette& at(int theme);
  static constexpr int blackAndWhite = 4;
};

// How a printed or exported year calendar looks, and the page geometry that
// printing, PDF and PNG share. Stored as a JSON map of eight keys.
struct YearPrintAppearance {
  bool showLunar = true;
  bool showWorkBadges = true;
  bool portrait = false;
  YearPaperSize paper = YearPaperSize::a4;
  int theme = 0;  // 0…4
  YearPaperBackground background = YearPaperBackground::white;
  int fontSize = 1;     // 0 small, 1 standard, 2 large
  int headerStyle = 2;  // bit 0 centred, bit 1 lunar year beside the year

  // Never fails: every key is optional and checked on its own.
  [[nodiscard]] static YearPrintAppearance fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;

  [[nodiscard]] double widthMm() const;
  [[nodiscard]] double heightMm() const;
  // Page size in points (margins are 0).
  [[nodiscard]] double pageWidthPoints() const { return widthMm() * 72 / 25.4; }
  [[nodiscard]] double pageHeightPoints() const { return heightMm() * 72 / 25.4; }
  // The paper's pixel size at 300 dpi, and the logical canvas (those pixels at 96 dpi).
  [[nodiscard]] int pixelWidth() const;
  [[nodiscard]] int pixelHeight() const;
  [[nodiscard]] double canvasWidth() const { return pixelWidth() * 96.0 / 300.0; }
  [[nodiscard]] double canvasHeight() const { return pixelHeight() * 96.0 / 300.0; }
  static constexpr double outputPixelRatio = 300.0 / 96.0;  // 3.125
  [[nodiscard]] bool centeredHeader() const { return headerStyle % 2 == 1; }
  [[nodiscard]] bool lunarInHeader() const { return headerStyle > 1; }
  [[nodiscard]] const YearPaperPalette& palette() const { return YearPaperPalette::at(theme); }

  bool operator==(const YearPrintAppearance&) const = default;
};
