#pragma once

#include "calendar/event/event_manager.h"

#include <QList>
#include <QString>

#include <optional>

class SettingsManager;

// The six calendar views in their declared order.
[[nodiscard]] const QList<CalendarView>& allCalendarViews();
// The stored name of a view: "day", "days3", "week", "month", "year", "list".
[[nodiscard]] QString calendarViewName(CalendarView view);
// The view whose name equals `name` exactly; none for anything else.
[[nodiscard]] std::optional<CalendarView> calendarViewFromName(const QString& name);

// The last view the user chose, a setting of the key table.
namespace CalendarViewMemory {
inline constexpr const char* key = "calendar_view_cache";
// The remembered view; none when nothing (or no view name) is stored.
[[nodiscard]] std::optional<CalendarView> read(const SettingsManager& settings);
// Stores the view's name in the background; nothing waits for it.
void write(SettingsManager& settings, CalendarView view);
}  // namespace CalendarViewMemory
