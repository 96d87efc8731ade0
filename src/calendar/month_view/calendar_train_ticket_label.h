#pragma once

#include "app/theme/color_scheme.h"
#include "calendar/train_ticket_sale_info.h"

#include <QColor>
#include <QString>

// The look of a train-ticket pre-sale label: one line, never wrapped.
struct CalendarTrainTicketLabel {
  QString text;
  QString tooltip;
  double textSize = 8;
  int weight = 500;
  QColor colour;
  double opacity = 1;
};

// `fontSizeStep` is the label size setting: 0 small, 1 medium, 2 large.
[[nodiscard]] CalendarTrainTicketLabel buildCalendarTrainTicketLabel(const ColorScheme& scheme,
                                                                     const TrainTicketSaleInfo& info,
                                                                     bool desktopPopup, bool selected,
                                                                     int fontSizeStep, bool horizontal = false,
                                                                     bool isOtherMonth = false);
