#include "calendar/calendar_view_names.h"

#include "settings/settings_manager.h"

#include <array>

namespace {
constexpr std::array<const char*, 6> kCalendarViewNames = {"day", "days3", "week", "month", "year", "list"};
}  // namespace

const QList<CalendarView>& allCalendarViews() {
  static const QList<CalendarView> views = {CalendarView::day,   CalendarView::days3, CalendarView::week,
                                            CalendarView::month, CalendarView::year,  CalendarView::list};
  return views;
}

QString calendarViewName(CalendarView view) {
  const int i = int(view);
  if (i < 0 || i >= int(kCalendarViewNames.size())) return {};
  return QString::fromLatin1(kCalendarViewNames[size_t(i)]);
}

std::optional<CalendarView> calendarViewFromName(const QString& name) {
  for (size_t i = 0; i < kCalendarViewNames.size(); ++i)
    if (name == QLatin1String(kCalendarViewNames[i])) return CalendarView(int(i));
  return std::nullopt;
}

namespace CalendarViewMemory {

std::optional<CalendarView> read(const SettingsManager& settings) {
  const std::optional<QString>& text = settings.get(Setting::calendarViewCache);
  if (!text || text->isEmpty()) return std::nullopt;
  return calendarViewFromName(*text);
}

void write(SettingsManager& settings, CalendarView view) {
  // Written each time: the choice is stored even where memory held it already.
  settings.set(Setting::calendarViewCache, calendarViewName(view));
  settings.saveKeys({key});
}

}  // namespace CalendarViewMemory
