#pragma once
// The store the automation server's list figures read: 10 000 events over
// three years, a tenth of them repeating weekly or monthly.
#include "calendar/event/calendar_event.h"

#include <QRandomGenerator>

#include <memory>

inline QList<EventPtr> monthListStore() {
  QRandomGenerator rng(7);
  QList<EventPtr> events;
  for (int i = 0; i < 10000; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("event-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    const DateTime start = DateTime::local(2024 + int(rng.bounded(3)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)),
                                           int(rng.bounded(24)));
    e->start = start;
    e->end = start.addMinutes(60);
    if (i % 10 == 0) e->recurrence = EventRecurrence(i % 20 == 0 ? FrequencyType::weekly : FrequencyType::monthly);
    events << e;
  }
  return events;
}
