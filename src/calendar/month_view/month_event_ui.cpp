#include "calendar/month_view/month_event_ui.h"

#include <QSet>

DateTime MonthEventUI::monthKey(const DateTime& date) { return DateTime::local(date.year(), date.month(), 1); }

std::shared_ptr<EventUINotifier> MonthEventUI::addNotifier(const DateTime& date) {
  if (auto existing = notifierFor(date)) return existing;
  auto notifier = std::make_shared<EventUINotifier>(_clock);
  _notifiers.emplace_back(monthKey(date), notifier);
  return notifier;
}

void MonthEventUI::removeNotifier(const DateTime& date) {
  const DateTime key = monthKey(date);
  for (auto it = _notifiers.begin(); it != _notifiers.end(); ++it) {
    if (it->first != key) continue;
    if (it->second->hasListeners()) return;
    it->second->dispose();
    _notifiers.erase(it);
    return;
  }
}

std::shared_ptr<EventUINotifier> MonthEventUI::notifierFor(const DateTime& date) const {
  const DateTime key = monthKey(date);
  for (const auto& [k, notifier] : _notifiers)
    if (k == key) return notifier;
  return nullptr;
}

void MonthEventUI::refreshAll() {
  const auto notifiers = _notifiers;  // a listener may register or drop months
  for (const auto& entry : notifiers) entry.second->refresh();
}

void MonthEventUI::refreshRange(const DateTime& from, const DateTime& to) {
  const DateTime last = monthKey(to);
  for (DateTime month = monthKey(from); !month.isAfter(last); month = month.addMonths(1)) {
    if (auto notifier = notifierFor(month)) notifier->refresh();
  }
}

void MonthEventUI::refreshMultipleRanges(const QList<DateRange>& ranges) {
  QSet<qint64> keys;
  for (const DateRange& r : ranges) {
    const DateTime last = monthKey(r.to);
    for (DateTime month = monthKey(r.from); !month.isAfter(last); month = month.addMonths(1))
      keys.insert(month.wallMicros());
  }
  const auto notifiers = _notifiers;
  for (const auto& [key, notifier] : notifiers)
    if (keys.contains(key.wallMicros())) notifier->refresh();
}
