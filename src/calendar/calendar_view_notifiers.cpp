#include "calendar/calendar_view_notifiers.h"

#include "engine/engine.h"
#include "utils/log.h"

CalendarViewNotifiers& CalendarViewNotifiers::of(EventManager& store) {
  if (auto* existing = store.findChild<CalendarViewNotifiers*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  return *new CalendarViewNotifiers(store, store.engine().clock());
}

CalendarViewNotifiers::CalendarViewNotifiers(EventManager& store, const Clock& clock)
    : QObject(&store), monthEventUI(clock), _clock(clock) {
  connect(&store, &EventManager::itemsChanged, this, &CalendarViewNotifiers::requery);
}

std::shared_ptr<EventUINotifier> CalendarViewNotifiers::addWeekNotifier(const DateTime& date) {
  if (!weekEventUI) weekEventUI = std::make_unique<WeekEventUI>(_clock, 7);
  return weekEventUI->addNotifier(date);
}

void CalendarViewNotifiers::setCalendarView(CalendarView view) {
  logLine(QStringLiteral("EventManager setCalendarView ") + calendarViewText(view));
  _calendarView = view;
  if (view == CalendarView::week || view == CalendarView::days3 || view == CalendarView::day) {
    const int days = view == CalendarView::week ? 7 : view == CalendarView::days3 ? 3 : 1;
    weekEventUI = std::make_unique<WeekEventUI>(_clock, days);
  }
}

void CalendarViewNotifiers::navigateToDate(const DateTime& date) {
  if (navigateCallback) navigateCallback(date);
}

void CalendarViewNotifiers::requery(const ItemsChange& change) {
  auto updateList = [&] {
    if (_calendarView != CalendarView::list || !listViewUpdate) return;
    const bool reset = change.resetListToToday;
    listViewUpdate(!reset, reset ? std::optional<DateTime>(DateTime::now(_clock)) : std::nullopt, reset);
  };
  if (change.listFirst) updateList();
  if (change.whole) {
    monthEventUI.refreshAll();
    if (weekEventUI) weekEventUI->refreshAll();
  } else {
    monthEventUI.refreshMultipleRanges(change.ranges);
    if (weekEventUI) weekEventUI->refreshMultipleRanges(change.ranges);
  }
  if (!change.listFirst) updateList();
}
