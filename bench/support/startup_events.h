#pragma once

// The events.db a start-up benchmark launches with: 10 000 events over two
// years, the first 500 of them weekly series (or as many events, one in
// twenty of them a series).

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QString>

inline constexpr int kStartupEvents = 10000;
inline constexpr int kStartupSeries = 500;

// Writes the events into a new events.db at `path`; the error, or empty.
inline QString writeStartupEvents(const QString& path, int count = kStartupEvents) {
  EventDatabase db(path);
  QRandomGenerator rng(10000);
  QList<Json> rows;
  rows.reserve(count);
  const int series = count / (kStartupEvents / kStartupSeries);
  for (int i = 0; i < count; ++i) {
    CalendarEvent e;
    e.id = QStringLiteral("event-%1").arg(i);
    e.title = QStringLiteral("日程 %1").arg(i);
    e.categoryId = QStringLiteral("default_category_work");
    const DateTime start = DateTime::local(2025 + int(rng.bounded(2)), 1 + int(rng.bounded(12)),
                                           1 + int(rng.bounded(28)), int(rng.bounded(24)), 15 * int(rng.bounded(4)));
    e.start = start;
    e.end = start.addMinutes(30 + int(rng.bounded(180)));
    e.createdAt = start;
    e.updatedAt = start;
    if (i < series) e.recurrence = EventRecurrence(FrequencyType::weekly);
    rows << e.toJsonFull();
  }
  // The database answers on the event loop: sleep in it until it has.
  QEventLoop loop;
  bool done = false;
  QString error;
  db.insertRows(rows, [&](const QString& e) {
    error = e;
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
  return error;
}
