#pragma once

#include "calendar/event/event_manager.h"
#include "time/date_time.h"

#include <QString>

// The label and Material icon name of one calendar view.
struct ViewModel {
  QString label;
  QString icon;
  bool operator==(const ViewModel&) const = default;
};

// The fixed table of the six views' labels and icons.
[[nodiscard]] const ViewModel& viewsList(CalendarView view);

// The title bar's text for a view and shown date: "2026年" in the year view,
// "2026年3月" in every other view.
[[nodiscard]] QString calendarTitleText(CalendarView view, const DateTime& shownDate);
