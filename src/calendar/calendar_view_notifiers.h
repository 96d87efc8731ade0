#pragma once

#include "calendar/event/event_manager.h"
#include "calendar/event/items_change.h"
#include "calendar/month_view/month_event_ui.h"
#include "calendar/week_view/week_event_ui.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// What the calendar's views of one event store follow: the notifiers of the
// months and time-grid pages on screen, the agenda list's update, the view
// shown and the requests to show a date. It listens to the store's change
// signal; the store knows nothing of it.
class CalendarViewNotifiers final : public QObject {
  Q_OBJECT

 public:
  // The notifiers of `store`, made on first use; they live as long as it.
  [[nodiscard]] static CalendarViewNotifiers& of(EventManager& store);

  std::shared_ptr<EventUINotifier> addMonthNotifier(const DateTime& date) { return monthEventUI.addNotifier(date); }
  void removeMonthNotifier(const DateTime& date) { monthEventUI.removeNotifier(date); }
  std::shared_ptr<EventUINotifier> addWeekNotifier(const DateTime& date);
  void removeWeekNotifier(const DateTime& date) {
    if (weekEventUI) weekEventUI->removeNotifier(date);
  }

  void setCalendarView(CalendarView view);
  [[nodiscard]] CalendarView calendarView() const { return _calendarView; }
  void navigateToDate(const DateTime& date);

  // The views query again without a change of items: a drag that was
  // cancelled or refused puts its bar back, a rebuilt page fills itself.
  void requery(const ItemsChange& change);

  MonthEventUI monthEventUI;
  std::unique_ptr<WeekEventUI> weekEventUI;
  // The agenda list, when shown: (keepScrollOffset, anchorDate, jumpToAnchor).
  std::function<void(bool, std::optional<DateTime>, bool)> listViewUpdate;
  std::function<void(const DateTime&)> navigateCallback;

 private:
  CalendarViewNotifiers(EventManager& store, const Clock& clock);

  const Clock& _clock;
  CalendarView _calendarView = CalendarView::month;
};
