#pragma once

#include "calendar/event/calendar_account.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class CalendarEvent;
class Engine;

// How a desktop-calendar pull treats the stored events: `full` (the user's
// import, a forced refresh) lets every stored event of the calendar follow the
// desktop; `automatic` (the background refresh) touches only what lies in the
// window or repeats, and deletes no series nor anything outside the window.
enum class SystemCalendarRefreshMode { automatic, full };

// The app's door to the desktop's calendar store (DeviceCalendar): its
// calendars as the account "系统日历", the events of one calendar in the window
// around today or by id, their exclusion records, and writes of events back.
class SystemCalendarManager final : public QObject {
  Q_OBJECT

 public:
  static inline const QString systemAccountId = QStringLiteral("system");
  static inline const QString systemAccountName = QStringLiteral("系统日历");
  static inline const QString accessDeniedError = QStringLiteral("未获得系统日历权限");
  static inline const QString readFailedError = QStringLiteral("获取系统日历失败");
  static constexpr qint64 windowSeconds = 365LL * 86400;

  explicit SystemCalendarManager(Engine& engine);

  struct AccountResult {
    std::optional<CalendarAccount> account;
    QString error;
  };
  // A read of device events. A failed read is told apart from an empty
  // calendar: a pull must not take it for a calendar emptied on the desktop.
  struct EventsRead {
    bool ok = false;
    Json events = Json::array();  // device records
  };
  struct WriteResult {
    bool ok = false;
    QString error;
    QString eventId;
  };

  [[nodiscard]] QCoro::Task<AccountResult> fetchSystemAccount();
  // Whether the last listing reached the desktop's store (false before the
  // first); `probe` lists once to find out.
  [[nodiscard]] bool isReachable() const { return _reachable; }
  void probe();
  [[nodiscard]] QCoro::Task<EventsRead> fetchSystemEvents(QString calendarId, SystemCalendarRefreshMode mode);
  // Blank and repeated ids are dropped; with none left, no device call is made.
  [[nodiscard]] QCoro::Task<EventsRead> fetchSystemEventsByIds(QString calendarId, QStringList ids);
  // Event id to its exclusion record, for the events that have one.
  [[nodiscard]] static Json fetchSystemExclusions(const QString& calendarId, const Json& events);
  // now − 365 days … now + 365 days.
  [[nodiscard]] std::pair<DateTime, DateTime> buildRetrieveEventsParams(SystemCalendarRefreshMode mode) const;

  // Writes an event of a desktop calendar back to it: created when it has no
  // remote id yet, else replacing the series; the answer carries the id.
  [[nodiscard]] QCoro::Task<WriteResult> createOrUpdateDeviceEvent(CalendarEvent event);
  [[nodiscard]] QCoro::Task<WriteResult> deleteDeviceEvent(QString calendarId, QString eventId);

 Q_SIGNALS:
  void reachableChanged(bool reachable);

 private:
  void setReachable(bool reachable);

  Engine& _engine;
  bool _reachable = false;
};
