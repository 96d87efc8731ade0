#pragma once

#include "app/theme/color_scheme.h"
#include "calendar/train_ticket_sale_info.h"

#include <QColor>
#include <QString>

#include <optional>

class Engine;

// What a day cell shows beyond its number, computed once per cell.
struct DayCellFacts {
  QString strLunar;      // holiday, solar term, 伏/九 label or lunar day
  bool isFestival = false;
  QString workState;     // "休", "班" or ""
  std::optional<TrainTicketSaleInfo> ticket;
};

// Colours of a day cell's number and subtitle.
struct DayCellColours {
  std::optional<QColor> numberFill;
  QColor number;
  QColor subtitle;
  int weight = 400;
};

// Colours of the work-day mark.
struct WorkMarkColours {
  QColor text;
  QColor circle;
};

// The texts and colour rules of a calendar day cell, shared by the month grid,
// its selection mark and the single-week strip.
class DayWidget final {
 public:
  [[nodiscard]] static QString calculateStrLunar(Engine& engine, int year, int month, int day);
  [[nodiscard]] static bool calculateIsFestival(Engine& engine, int year, int month, int day);
  [[nodiscard]] static DayCellFacts facts(Engine& engine, int year, int month, int day);
  // Horizontal shift badges outside the popup window and outside compact cells.
  [[nodiscard]] static bool useDesktopHorizontalArrangeBadge(bool compactLayout, bool isDesktopPopup) {
    return !isDesktopPopup && !compactLayout;
  }

  struct ColourInput {
    bool selected = false;           // selection highlight on and this day selected
    bool showSelectionFill = true;
    bool today = false;
    bool hovered = false;
    bool isFestival = false;
    bool weekend = false;
    bool isOtherMonth = false;
    int calendarFontWeightIndex = 2;
  };
  [[nodiscard]] static DayCellColours resolveColours(const ColorScheme& scheme, const ColourInput& in);
  [[nodiscard]] static WorkMarkColours workMarkColours(const ColorScheme& scheme, const QString& mark);
};
