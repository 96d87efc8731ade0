#include "calendar/calendar_view_registry.h"
#include "calendar/list_view/ui/event_list_page.h"
#include "calendar/month_view/ui/month_page.h"
#include "calendar/week_view/ui/week_page.h"
#include "calendar/year_view/ui/year_page.h"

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
