#pragma once

#include "calendar/event/event_ui_notifier.h"

#include <memory>
#include <vector>

class Clock;

// The change notifiers of the pages the time grids show (7, 3 or 1 days per
// page), keyed by 00:00 of the page's first day, in registration order.
class WeekEventUI final {
 public:
  WeekEventUI(const Clock& clock, int daysPerPage) : _clock(clock), _daysPerPage(daysPerPage) {}

  [[nodiscard]] int daysPerPage() const { return _daysPerPage; }
  [[nodiscard]] static DateTime pageKey(const DateTime& date) { return date.startOfDay(); }

  // The notifier of the page starting on the date, registered on first use.
  std::shared_ptr<EventUINotifier> addNotifier(const DateTime& date);
  [[nodiscard]] std::shared_ptr<EventUINotifier> notifierFor(const DateTime& date) const;
  // Releases the page's notifier once nothing listens to it any more.
  void removeNotifier(const DateTime& date);
  [[nodiscard]] int size() const { return int(_notifiers.size()); }

  void refreshAll();
  // Pages whose span, closed at both ends, touches [from, to].
  void refreshRange(const DateTime& from, const DateTime& to);
  void refreshMultipleRanges(const QList<DateRange>& ranges);

 private:
  [[nodiscard]] bool touches(const DateTime& pageKey, const DateRange& range) const;

  const Clock& _clock;
  int _daysPerPage;
  std::vector<std::pair<DateTime, std::shared_ptr<EventUINotifier>>> _notifiers;
};
