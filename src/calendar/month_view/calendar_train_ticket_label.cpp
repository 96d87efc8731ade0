#include "calendar/month_view/calendar_train_ticket_label.h"

#include "calendar/month_view/calendar_grid_style.h"

#include <algorithm>

CalendarTrainTicketLabel buildCalendarTrainTicketLabel(const ColorScheme& scheme, const TrainTicketSaleInfo& info,
                                                       bool desktopPopup, bool selected, int fontSizeStep,
                                                       bool horizontal, bool isOtherMonth) {
  using CalendarGridStyle::withOpacity;
  CalendarTrainTicketLabel l;
  l.text = info.calendarLabel();
  l.tooltip = info.tooltip();
  l.textSize = (horizontal ? 9 : (desktopPopup ? 7 : 8)) + std::clamp(fontSizeStep, 0, 2);
  l.weight = info.isHolidayWindow ? 600 : 500;
  if (selected)
    l.colour = withOpacity(QColor(Qt::white), 0.86);
  else if (scheme.isDark())
    l.colour = withOpacity(QColor::fromRgba(0xFFFF928Au), 0.88);
  else
    l.colour = withOpacity(QColor::fromRgba(0xFFC94B45u), 0.82);
  l.opacity = isOtherMonth ? 0.42 : 1;
  return l;
}
