#include "calendar/calendar_view_names.h"

#include "platform/preferences_store.h"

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

std::optional<CalendarView> read(const PreferencesStore& store) {
  const auto text = store.getString(QString::fromLatin1(key));
  if (!text || text->isEmpty()) return std::nullopt;
  return calendarViewFromName(*text);
}

void write(PreferencesStore& store, CalendarView view) {
  store.setString(QString::fromLatin1(key), calendarViewName(view));
}

}  // namespace CalendarViewMemory
