#include "calendar/ui/calendar_view_registry.h"

CalendarViewRegistry::CalendarViewRegistry(Engine&) { installBuiltInCalendarViews(*this); }

QWidget* CalendarViewRegistry::create(CalendarView view, const CalendarViewContext& context, QWidget* parent) const {
  const auto it = _factories.constFind(int(view));
  if (it == _factories.constEnd() || !*it) return nullptr;
  return (*it)(context, parent);
}
