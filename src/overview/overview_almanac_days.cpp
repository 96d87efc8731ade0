#include "overview/overview_almanac_days.h"

namespace overview_almanac_days_detail {

qint64 keyOf(const DateTime& date) { return qint64(date.year()) * 10000 + date.month() * 100 + date.day(); }

}  // namespace overview_almanac_days_detail

bool OverviewAlmanacDays::contains(const DateTime& date) const {
  const qint64 key = overview_almanac_days_detail::keyOf(date);
  for (const auto& [k, day] : _days)
    if (k == key) return true;
  return false;
}

AlmanacWidgetDay OverviewAlmanacDays::day(const DateTime& date) {
  if (_days.size() > kKeep) _days.removeFirst();
  const qint64 key = overview_almanac_days_detail::keyOf(date);
  for (const auto& [k, day] : std::as_const(_days))
    if (k == key) return day;
  _days.append({key, AlmanacWidgetDay::fromDate(date.startOfDay())});
  return _days.last().second;
}
