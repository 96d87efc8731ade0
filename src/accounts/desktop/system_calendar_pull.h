#pragma once

#include "calendar/event/calendar_account.h"
#include "accounts/calendar_refresh_outcome.h"
#include "calendar/event/calendar_event.h"
#include "accounts/desktop/system_calendar_manager.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// The device records of one read, one per id (see _indexSystemDeviceEvents).
struct SystemDeviceIndex {
  QStringList order;
  QHash<QString, Json> byId;
  void take(const QString& id, const Json& record) {
    if (!byId.contains(id)) order << id;
    byId.insert(id, record);
  }
};

// The pull of one desktop calendar into the event store: the window's device
// events (and, in the automatic mode, tracked events the window missed, by id)
// are compared with the stored ones on a worker, and the inserts, updates and
// deletes are applied in one call. A failed device read is a failed pull: it
// applies nothing and answers false.
class SystemCalendarPull final {
 public:
  [[nodiscard]] static QCoro::Task<bool> handleDeviceCalendarListEvent(Engine& engine, EventManager& events,
                                                                      const CalendarCategory& category,
                                                                      const CalendarAccount& account,
                                                                      SystemCalendarRefreshMode mode,
                                                                      std::function<bool()> shouldAbort);

  // Per trimmed id: a series wins over a single event, of two series the earlier start.
  [[nodiscard]] static SystemDeviceIndex _indexSystemDeviceEvents(const Json& events);
  [[nodiscard]] static bool _shouldTrackForAutomaticSystemSync(const CalendarEvent& event,
                                                               const std::optional<DateTime>& windowStart,
                                                               const std::optional<DateTime>& windowEnd);
  [[nodiscard]] static bool _canDeleteInAutomaticSystemSync(const CalendarEvent& event,
                                                            const std::optional<DateTime>& windowStart,
                                                            const std::optional<DateTime>& windowEnd);
};

// A device record as an event of the calendar; onto `previousEvent` (keeping
// its id and every field the desktop does not hold) when given. Exclusion dates
// replace the event's only when given.
[[nodiscard]] CalendarEvent convertSystemDeviceEventToCalendarEvent(
    const QString& categoryId, quint32 color, const Json& device, const CalendarEvent* previousEvent = nullptr,
    const std::optional<QList<DateTime>>& systemExDates = std::nullopt);
[[nodiscard]] EventReminder _deviceReminderTriggerFromMinutes(std::optional<qint64> minutes);

// The desktop's calendars as the account "系统日历" and their events, one
// refresh at a time: a request that finds one running joins it, except a full
// one that finds an automatic one, which waits and then runs its own.
class SystemCalendarSync final : public QObject {
  Q_OBJECT

 public:
  using Progress = std::function<void(double fraction, const QString& text)>;

  explicit SystemCalendarSync(Engine& engine);

  // Throws nothing; a failure comes back as its text (empty: done or stopped).
  [[nodiscard]] QCoro::Task<QString> listDeviceCalendars(Progress progress = {}, bool fullRefresh = true,
                                                         std::function<bool()> shouldAbort = {});
  // The account's refresh (the account list's kind): a forced one imports every
  // calendar; a failure is logged and answered.
  [[nodiscard]] QCoro::Task<CalendarRefreshOutcome> refreshAccount(bool forceRefresh, std::function<bool()> shouldAbort);
  [[nodiscard]] bool isRunning() const { return _running != nullptr; }

 private:
  struct Run {
    bool full = false;
    std::vector<std::function<void()>> waiting;
  };
  QCoro::Task<QString> refresh(Progress progress, bool fullRefresh, std::function<bool()> shouldAbort);

  Engine& _engine;
  std::shared_ptr<Run> _running;
};
