#pragma once

// What the programs a benchmark starts in a fresh process share: the peak of
// their resident size, and the calendars a store shows.

#include "calendar/event/event_store_ports.h"

#include <QByteArray>
#include <QFile>

// The peak resident size of this program since its exec (getrusage would
// also count the parent's size at fork time).
inline qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Every calendar shown, as a profile whose calendars are all switched on.
struct EveryCalendarShown final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, std::nullopt, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};
