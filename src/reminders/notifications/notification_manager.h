#pragma once

#include "calendar/event/notification_manager_port.h"
#include "engine/call_result.h"
#include "platform/notification_center.h"
#include "time/date_time.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarEvent;
class CalendarItem;
class Engine;
class CalendarTodoStore;
class TodoItem;
struct ContinuousReminder;

// The app's local notifications: one reminder of one item becomes one desktop
// notification, or is handed to the host's continuous-reminder runtime; the
// whole set is rebuilt from the stores after start-up, after a settings
// change, once a day and after a resume or a change of the device zone.
// Generations and per-item revisions make every scheduling step drop its
// result once it would be stale. Only the main engine schedules.
class NotificationManager final : public QObject, public NotificationManagerPort {
  Q_OBJECT

 public:
  using Done = NotificationManagerPort::Done;
  static constexpr int defaultRebuildDelayMs = 3000;
  static constexpr int cancelChunk = 200;
  static constexpr int pauseEvery = 20;
  static constexpr int pauseMs = 16;
  static constexpr int examinedPerTurn = 2000;  // items a rebuild looks at in one turn of the loop
  static constexpr int snoozeSeconds = 300;
  static constexpr int dayCheckMs = 30'000;
  static constexpr int courseWindowDays = 90;
  static constexpr int courseRebuildDelayMs = 500;

  explicit NotificationManager(Engine& engine);
  ~NotificationManager() override;

  // Jenkins' one-at-a-time hash of the UTF-16 units, low 30 bits, never 0.
  [[nodiscard]] static quint32 notificationIdHash(const QString& text);
  // The part of an id before the first "__": the series master of an occurrence.
  [[nodiscard]] static QString reminderOwner(const QString& id);

  // The desktop's notifications; the session bus's when none was given.
  void setCenter(std::shared_ptr<NotificationCenter> center);
  [[nodiscard]] NotificationCenter& center();

  // --- scheduling ---
  [[nodiscard]] int scheduleGeneration() const override { return _scheduleGeneration; }
  [[nodiscard]] bool canSchedule(int generation) const override;
  void scheduleNotification(const NotificationRequest& request, Done done) override;
  void scheduleStartupRebuild(int delayMs = defaultRebuildDelayMs);
  // A rebuild that fails (the host refused its configuration) ends there and
  // answers why; a rebuild that was dropped or had nothing to do answers none.
  using RebuildDone = std::function<void(const QString& error)>;
  void rebuildLocalNotifications(RebuildDone done = {});
  void rebuildForSettingsChange(RebuildDone done = {});
  void suspendSchedulingForLogout();
  // The course policy changed: cancels the lessons of these courses ("course:"
  // and the course id) and rebuilds shortly after.
  void refreshCourseNotifications(const QStringList& courseKeys, Done done = {});
  // The reminders of the installed sources (lessons, …) a rebuild at `now`
  // schedules, in order.
  [[nodiscard]] QList<NotificationRequest> plannedReminders(const DateTime& now) const;
  [[nodiscard]] int itemRevision(const QString& id) const { return _itemRevisions.value(reminderOwner(id)); }
  [[nodiscard]] bool rebuildRunning() const { return !_rebuildWaiters.empty() || _rebuilding; }
  // While a logout runs nothing is scheduled (set by the account service).
  std::function<bool()> isLoggingOut;

  // --- cancellation ---
  void cancelNotificationsForEvent(const QString& itemId, Done done) override;
  void cancelNotificationsForEvents(const QStringList& itemIds, Done done) override;
  // Everything at once; the cycle reminder's confirmation is forgotten first.
  void cancelAllLocalNotifications(Done done = {});
  // Drops the cycle reminder's confirmed local notification (set by the wiring);
  // its answer is the failure's text, empty when done.
  std::function<void(std::function<void(const QString& error)>)> forgetLocalCycleReminder;
  // Whether a pending notification belongs to `payload`'s owner.
  [[nodiscard]] bool hasPendingLocalNotification(const QString& payload) const;

  // --- start-up, permission and taps ---
  void init(Done done = {});
  [[nodiscard]] bool initialized() const { return _initialized; }
  [[nodiscard]] bool permissionGranted() const { return _permissionGranted; }
  // The notification settings read the desktop's answer again on their own.
  void setPermissionGranted(bool granted) { _permissionGranted = granted; }
  void requestNotificationPermissions(std::function<void(bool)> done);
  void getNotificationEnabled(std::function<void(bool)> done);
  // False when the desktop could not open its notification settings.
  bool openSettingsForNotification();
  // Stop and snooze of a continuous reminder's notification; false when the
  // response is a plain tap to be routed.
  bool handleContinuousResponse(const NotificationResponse& response, Done done = {});
  // Routes a tap to the item it belongs to.
  void openNotificationTarget(const std::optional<QString>& payload, std::optional<QString> eventId = {},
                              std::optional<QString> todoId = {});
  [[nodiscard]] QString localClientIdForCloudTask(const QString& owner) const;
  // A calendar switched off cancels its events' notifications; switched on
  // again, schedules them anew. Runs on every change of the calendars.
  void refreshCalendarReminderPolicy();
  // Looks at the clock (every 30 s once started): a new day, or a tick that
  // came far too late (the machine slept), rebuilds at once.
  void checkDay();

  // Where taps lead; the app shell installs what its screens offer.
  struct Routing {
    std::function<bool()> rootReady;
    std::function<void()> showMainWindow;
    std::function<void(const std::shared_ptr<CalendarEvent>& event)> showEvent;  // stored or built-in
    std::function<void(const std::shared_ptr<TodoItem>& todo)> showTodo;
    std::function<void()> openCyclePage;
    std::function<void(const QString& occurrenceId)> openCourseEvent;
    // Answers true when an editor opened.
    std::function<bool(const QString& categoryId, const QString& id)> openSpecialEditor;
  };
  Routing routing;

 Q_SIGNALS:
  void rebuildFinished();
  // Once, when the start-up set-up is done.
  void started();

 private:
  struct Request;
  struct RebuildRun;
  void scheduleNow(const std::shared_ptr<const Request>& request, Done done);
  void postLocal(const Request& request);
  [[nodiscard]] bool isStale(const Request& request) const;
  // A source's reminder only while the source still wants it (a lesson while its course reminds).
  [[nodiscard]] bool sourcesStillRemind(const QString& id) const;
  // Refreshes the sources from `index` on, one after the other, then `done`.
  void refreshSources(int index, Done done);
  [[nodiscard]] QString allocateId(const QString& key);
  void cancelIds(QStringList ids, Done done);
  void startRebuild();
  void finishRebuild(const QString& error = {});
  void rebuildStep(const std::shared_ptr<RebuildRun>& run);
  // Counts one scheduled item of the run and goes on, pausing now and then.
  [[nodiscard]] Done scheduledOne(const std::shared_ptr<RebuildRun>& run);
  void handleHostCall(const QString& method, const Json& args, Reply reply);
  void takePendingOpen(std::function<void(std::optional<QString>)> done);
  void showEventDetail(const QString& id);
  void showTodoDetail(const QString& id);
  // The engine's to-do store (EventStorePorts::todoStore), or null.
  [[nodiscard]] CalendarTodoStore* todoStore() const;
  // Schedules, one after another, the events from `index` on whose calendar is shown.
  void rescheduleShown(const std::shared_ptr<const QList<std::shared_ptr<CalendarEvent>>>& events, int index);
  [[nodiscard]] bool loggingOut() const { return isLoggingOut && isLoggingOut(); }
  [[nodiscard]] bool notificationsEnabled() const;
  [[nodiscard]] QString localDayKey() const;

  Engine& _engine;
  std::shared_ptr<NotificationCenter> _center;
  int _scheduleGeneration = 0;
  int _rebuildGeneration = 0;
  QHash<QString, int> _itemRevisions;
  QHash<QString, QString> _idKeys;  // notification id -> the item and minute it was made for
  QTimer _deferredRebuild;
  bool _rebuilding = false;
  std::vector<RebuildDone> _rebuildWaiters;
  bool _rebuildAgain = false;
  std::vector<RebuildDone> _rebuildAgainWaiters;
  bool _initialized = false;
  bool _initStarted = false;
  std::vector<Done> _initWaiters;
  bool _permissionGranted = false;
  QList<std::function<void()>> _courseRefreshes;  // the serial chain of course refreshes
  QHash<QString, bool> _calendarReminderEnabled;  // calendar id -> shown, as last seen
  QTimer _dayWatch;
  QString _lastRebuildDay;
  qint64 _lastDayCheckMillis = 0;
};
