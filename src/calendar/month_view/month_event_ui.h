#pragma once

#include "calendar/event/event_ui_notifier.h"

#include <memory>
#include <vector>

class Clock;

// The change notifiers of the months the month grids show, one per month,
// keyed by 00:00 of the month's first day, in registration order.
class MonthEventUI final {
 public:
  explicit MonthEventUI(const Clock& clock) : _clock(clock) {}

  [[nodiscard]] static DateTime monthKey(const DateTime& date);

  // The notifier of the date's month, registered on first use.
  std::shared_ptr<EventUINotifier> addNotifier(const DateTime& date);
  // Drops the month's notifier when nobody listens to it any more.
  void removeNotifier(const DateTime& date);
  [[nodiscard]] std::shared_ptr<EventUINotifier> notifierFor(const DateTime& date) const;
  [[nodiscard]] int size() const { return int(_notifiers.size()); }

  void refreshAll();
  void refreshRange(const DateTime& from, const DateTime& to);
  void refreshMultipleRanges(const QList<DateRange>& ranges);

 private:
  const Clock& _clock;
  std::vector<std::pair<DateTime, std::shared_ptr<EventUINotifier>>> _notifiers;
};
