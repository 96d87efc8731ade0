#include "calendar/week_view/week_event_ui.h"

std::shared_ptr<EventUINotifier> WeekEventUI::addNotifier(const DateTime& date) {
  if (auto existing = notifierFor(date)) return existing;
  auto notifier = std::make_shared<EventUINotifier>(_clock);
  _notifiers.emplace_back(pageKey(date), notifier);
  return notifier;
}

std::shared_ptr<EventUINotifier> WeekEventUI::notifierFor(const DateTime& date) const {
  const DateTime key = pageKey(date);
  for (const auto& [k, notifier] : _notifiers)
    if (k == key) return notifier;
  return nullptr;
}

void WeekEventUI::removeNotifier(const DateTime& date) {
  const DateTime key = pageKey(date);
  std::erase_if(_notifiers, [&](const auto& entry) {
    if (entry.first != key || entry.second->hasListeners()) return false;
    entry.second->dispose();
    return true;
  });
}

void WeekEventUI::refreshAll() {
  const auto notifiers = _notifiers;
  for (const auto& entry : notifiers) entry.second->refresh();
}

bool WeekEventUI::touches(const DateTime& key, const DateRange& range) const {
  const DateTime from = range.from.startOfDay();
  const DateTime to = range.to.startOfDay();
  const DateTime pageStart = key.startOfDay();
  const DateTime pageEnd = pageStart.addHours(qint64(_daysPerPage) * 24);
  return !to.isBefore(pageStart) && !pageEnd.isBefore(from);
}

void WeekEventUI::refreshRange(const DateTime& from, const DateTime& to) {
  refreshMultipleRanges({DateRange{from, to}});
}

void WeekEventUI::refreshMultipleRanges(const QList<DateRange>& ranges) {
  const auto notifiers = _notifiers;
  for (const auto& [key, notifier] : notifiers) {
    for (const DateRange& r : ranges) {
      if (touches(key, r)) {
        notifier->refresh();
        break;
      }
    }
  }
}
