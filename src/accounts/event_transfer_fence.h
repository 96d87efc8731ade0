#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Engine;

// The calendars and events that running moves of events between calendars
// hold (engine.get<EventTransferFence>()). A second move into or out of a held
// calendar is refused; a refresh of an external calendar notes the calendar's
// revision when it starts and stops once the calendar is held or its revision
// moved, since every acquire and release raises it.
class EventTransferFence final {
 public:
  explicit EventTransferFence(Engine&) {}

  // Holds the calendars and events; the refusal's text when a calendar is held already.
  [[nodiscard]] std::optional<QString> acquire(const QSet<QString>& calendarIds, const QStringList& eventIds);
  void release(const QSet<QString>& calendarIds, const QStringList& eventIds);

  [[nodiscard]] bool eventLocked(const QString& eventId) const { return _events.contains(eventId); }
  [[nodiscard]] bool active(const QString& calendarId) const { return _active.contains(calendarId); }
  // How many times a move took or released the calendar (0: never).
  [[nodiscard]] quint64 revision(const QString& calendarId) const { return _revisions.value(calendarId, 0); }
  [[nodiscard]] quint64 cloudRevision() const { return _cloudRevision; }
  [[nodiscard]] bool hasActiveTransfers() const { return !_active.isEmpty(); }

 private:
  QSet<QString> _events;
  QSet<QString> _active;
  QHash<QString, quint64> _revisions;
  quint64 _cloudRevision = 0;
};
