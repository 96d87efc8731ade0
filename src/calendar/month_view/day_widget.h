#pragma once

#include "app/theme/color_scheme.h"
#include "calendar/train_ticket_sale_info.h"

#include <QColor>
#include <QMarginsF>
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
  QColor subtitle;     // on the number's box (compact layout)
  QColor sideLunar;    // beside the number, on the cell (wide layout)
  int weight = 400;
};

// Colours of the work-day mark.
struct WorkMarkColours {
  QColor text;
  QColor circle;
};

// What a grid's owner marks on a day (a leave plan's days, for one): a filled
// cell and a label in place of the work-day mark.
struct CalendarDayHighlight {
  QColor fillColor;
  std::optional<QString> label;
  std::optional<QColor> labelBackgroundColor;
  std::optional<QColor> labelTextColor;
  bool filled = false;
  double borderRadius = 0;
  QMarginsF margin;
  bool operator==(const CalendarDayHighlight&) const = default;
};

// The work-day mark as a cell draws it: text, size and circle.
struct DayWorkMark {
  QString text;
  double textSize = 9;
  double diameter = 16;
  QColor textColour;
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
    // What lies behind the cell as painted (opaque); invalid: the scheme's surface.
    QColor ground;
  };
  [[nodiscard]] static DayCellColours resolveColours(const ColorScheme& scheme, const ColourInput& in);
  [[nodiscard]] static WorkMarkColours workMarkColours(const ColorScheme& scheme, const QString& mark);
  // The mark of a day: the highlight's label, else the work state; none when
  // that is empty. The wide layout caps the text at 9, the compact one does not.
  [[nodiscard]] static std::optional<DayWorkMark> workMark(const ColorScheme& scheme, const QString& workState,
                                                           const std::optional<CalendarDayHighlight>& highlight,
                                                           std::optional<double> workTextSize, bool compactLayout);
};
