#include "calendar/ui/calendar_view_registry.h"
#include "calendar/ui/list_view/event_list_page.h"
#include "calendar/ui/month_view/month_page.h"
#include "calendar/ui/week_view/week_page.h"
#include "calendar/ui/year_view/year_page.h"

// Each view's page, as its feature provides it. A view listed here with no
// factory yet shows an empty body in the calendar page.
void installBuiltInCalendarViews(CalendarViewRegistry& registry) {
  registry.setFactory(CalendarView::month, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new MonthPage(context, parent);
  });
  registry.setFactory(CalendarView::day, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new Days1Page(context, parent);
  });
  registry.setFactory(CalendarView::days3, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new Days3Page(context, parent);
  });
  registry.setFactory(CalendarView::week, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new WeekPage(context, parent);
  });
  registry.setFactory(CalendarView::year, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new YearPage(context, parent);
  });
  registry.setFactory(CalendarView::list, [](const CalendarViewContext& context, QWidget* parent) -> QWidget* {
    return new EventListPage(context, parent);
  });
}
