#include "reminders/notifications/notification_manager.h"

#include "analytics/feature_tracking.h"

#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/calendar_todo_store.h"
#include "engine/change_counter.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "reminders/notifications/item_notification_scheduler.h"
#include "reminders/notifications/reminder_operation_queue.h"
#include "reminders/notifications/reminder_sources.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/freedesktop_notification_center.h"
#include "reminders/continuous_reminder.h"
#include "reminders/reminder_preferences.h"
#include "settings/settings_manager.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// One notification to be scheduled, as it was asked for.
struct NotificationManager::Request {
  QString eventId;
  QString title;
  QString body;
  DateTime notifyTime;  // instant
  int revision = 0;
  int generation = 0;
  std::optional<ContinuousReminder> continuousReminder;
  std::optional<QString> payloadText;  // the continuous payload, made once

  [[nodiscard]] QString key() const {
    return eventId + u':' + QString::number(notifyTime.millisecondsSinceEpoch() / 60'000);
  }
  [[nodiscard]] QString payload() const { return payloadText.value_or(eventId); }
};

// One full rebuild: the items it walks and where it stands.
struct NotificationManager::RebuildRun {
  int rebuildGeneration = 0;
  int scheduleGeneration = 0;
  enum class Phase { events, builtIns, todos, sources, done } phase = Phase::events;
  QList<std::shared_ptr<CalendarItem>> items;
  QList<NotificationRequest> planned;  // by the reminder sources
  int index = 0;
  int scheduled = 0;
  QElapsedTimer clock;
};

NotificationManager::NotificationManager(Engine& engine) : _engine(engine) {
  _deferredRebuild.setSingleShot(true);
  connect(&_deferredRebuild, &QTimer::timeout, this, [this] { rebuildLocalNotifications(); });
  _dayWatch.setInterval(dayCheckMs);
  connect(&_dayWatch, &QTimer::timeout, this, &NotificationManager::checkDay);
}

NotificationManager::~NotificationManager() = default;

quint32 NotificationManager::notificationIdHash(const QString& text) {
  quint32 h = 0;
  for (const QChar unit : text) {
    h += unit.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  h &= 0x3FFFFFFFu;
  return h == 0 ? 1 : h;
}

QString NotificationManager::reminderOwner(const QString& id) {
  const qsizetype at = id.indexOf(QLatin1String("__"));
  return at < 0 ? id : id.left(at);
}

void NotificationManager::setCenter(std::shared_ptr<NotificationCenter> center) { _center = std::move(center); }

NotificationCenter& NotificationManager::center() {
  if (!_center) {
    const Clock& clock = _engine.clock();
    _center = std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(),
                                                              [&clock] { return clock.nowMillis(); });
  }
  return *_center;
}

bool NotificationManager::canSchedule(int generation) const {
  return !loggingOut() && generation == _scheduleGeneration;
}

bool NotificationManager::notificationsEnabled() const {
  return _engine.get<SettingsManager>().enableAppNotifications();
}

// ---------------------------------------------------------------------------
// Scheduling

void NotificationManager::scheduleNotification(const NotificationRequest& asked, Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  const int g = _scheduleGeneration;
  if (!canSchedule(g) || !sourcesStillRemind(asked.ownerId) || !notificationsEnabled()) return finish();
  QPointer<NotificationManager> self(this);
  auto& prefs = _engine.get<ReminderPreferences>();
  prefs.load([this, self, asked, g, finish] {
    if (!self || !canSchedule(g) || !sourcesStillRemind(asked.ownerId)) return finish();
    auto request = std::make_shared<Request>();
    request->eventId = asked.ownerId;
    request->title = asked.title;
    request->body = asked.body;
    request->notifyTime = asked.fireTime.toUtc();
    request->revision = itemRevision(asked.ownerId);
    request->generation = g;
    auto& prefs = _engine.get<ReminderPreferences>();
    if (asked.continuous && prefs.continuous) {
      ContinuousReminder reminder;
      reminder.eventId = asked.ownerId;
      reminder.title = asked.title;
      reminder.body = asked.body;
      reminder.time = asked.fireTime.toLocal();
      request->payloadText = reminder.payload(prefs.soundChoice());
      request->continuousReminder = std::move(reminder);
    }
    scheduleNow(request, finish);
  });
}

bool NotificationManager::isStale(const Request& request) const {
  return !canSchedule(request.generation) || !sourcesStillRemind(request.eventId) ||
         request.revision != itemRevision(request.eventId);
}

bool NotificationManager::sourcesStillRemind(const QString& id) const {
  const auto& sources = _engine.get<ReminderSources>().all();
  return std::all_of(sources.begin(), sources.end(), [&](const auto& source) { return source->stillReminds(id); });
}

void NotificationManager::scheduleNow(const std::shared_ptr<const Request>& request, Done done) {
  if (isStale(*request)) return done();
  if (!request->continuousReminder) {
    postLocal(*request);
    return done();
  }
  QPointer<NotificationManager> self(this);
  _engine.get<ContinuousReminderService>().schedule(
      *request->continuousReminder, [this, self, request, done](bool accepted, const QString& error) {
        if (!self) return done();
        // Taken by the host: it rings, posts and stops on its own.
        if (accepted) return done();
        if (!error.isEmpty()) logLine(QStringLiteral("Native continuous reminder unavailable; using notifications: ") + error);
        if (!isStale(*request)) postLocal(*request);
        done();
      });
}

QString NotificationManager::allocateId(const QString& key) {
  // Two items whose texts hash alike must not replace each other's
  // notification: the later one takes the next free id of its own sequence.
  const QList<LocalNotification> pending = center().pendingRequests();
  const QList<LocalNotification> delivered = center().deliveredNotifications();
  auto live = [&](const QString& id) {
    auto same = [&](const LocalNotification& n) { return n.id == id; };
    return std::any_of(pending.begin(), pending.end(), same) || std::any_of(delivered.begin(), delivered.end(), same);
  };
  quint32 hash = notificationIdHash(key);
  for (int probe = 1;; ++probe) {
    const QString id = QString::number(hash);
    const auto owner = _idKeys.constFind(id);
    if (owner == _idKeys.cend() || *owner == key || !live(id)) {
      _idKeys.insert(id, key);
      return id;
    }
    hash = notificationIdHash(key + u'#' + QString::number(probe));
  }
}

void NotificationManager::postLocal(const Request& request) {
  const QString id = allocateId(request.key());
  const DateTime local = request.notifyTime.toLocal();
  logLine(QStringLiteral("[NotificationManager] schedule local notification id=") + id + QStringLiteral(" eventId=") +
          request.eventId + QStringLiteral(" notifyTime=") + local.toIso8601() + QStringLiteral(" effectiveNotifyTime=") +
          local.toIso8601() + QStringLiteral(" tzNotifyTime=") + request.notifyTime.toIso8601() +
          QStringLiteral(" routeAware=false platform=linux"));
  if (!request.notifyTime.isAfter(DateTime::now(_engine.clock()))) {
    logLine(QStringLiteral("[NotificationManager] schedule local notification failed id=") + id +
            QStringLiteral(" eventId=") + request.eventId + QStringLiteral(" error=the time has passed\n"));
    return;
  }
  const auto& prefs = _engine.get<ReminderPreferences>();
  LocalNotification n;
  n.id = id;
  n.title = request.title;
  n.body = request.body;
  n.payload = request.payload();
  n.fireAtMillis = request.notifyTime.millisecondsSinceEpoch();
  n.soundFile = prefs.resolvedSoundPath.value_or(QString());
  n.silent = prefs.effectiveSound() == QLatin1String("none");
  center().add(n);
}

void NotificationManager::scheduleStartupRebuild(int delayMs) {
  if (loggingOut()) return;
  _deferredRebuild.start(std::max(0, delayMs));
}

void NotificationManager::rebuildLocalNotifications(RebuildDone done) {
  if (loggingOut()) {
    if (done) done({});
    return;
  }
  _rebuildWaiters.push_back(std::move(done));
  if (_rebuilding) return;  // joins the running one
  startRebuild();
}

void NotificationManager::rebuildForSettingsChange(RebuildDone done) {
  if (!_rebuilding) return rebuildLocalNotifications(std::move(done));
  _rebuildAgain = true;
  _rebuildAgainWaiters.push_back(std::move(done));
}

void NotificationManager::suspendSchedulingForLogout() {
  ++_scheduleGeneration;
  ++_rebuildGeneration;
  _deferredRebuild.stop();
}

void NotificationManager::startRebuild() {
  _rebuilding = true;
  _deferredRebuild.stop();
  auto run = std::make_shared<RebuildRun>();
  run->rebuildGeneration = _rebuildGeneration;
  run->scheduleGeneration = _scheduleGeneration;
  run->clock.start();
  _lastRebuildDay = localDayKey();
  QPointer<NotificationManager> self(this);
  auto& prefs = _engine.get<ReminderPreferences>();
  prefs.load([this, self, run, &prefs] {
    if (!self) return;
    prefs.refreshCapabilities(false, [this, self, run, &prefs](const QString&) {
      if (!self) return;
      prefs.configureNative([this, self, run](const QString& error) {
        if (!self) return;
        // Nothing is cancelled yet: the reminders in place stay, and the caller hears why.
        if (!error.isEmpty()) {
          logLine(QStringLiteral("[NotificationManager] configure failed: ") + error);
          return finishRebuild(error);
        }
        _engine.get<ContinuousReminderService>().clear(true, [this, self, run](const CallResult&) {
          if (!self) return;
          // What a source posted itself and keeps (the confirmed cycle
          // reminder) stays; everything else pending goes.
          QSet<QString> keep;
          for (const auto& source : _engine.get<ReminderSources>().all())
            if (const auto payload = source->keptPayload()) keep.insert(*payload);
          QStringList pending;
          for (const LocalNotification& n : center().pendingRequests())
            if (!keep.contains(n.payload)) pending << n.id;
          center().removePending(pending);
          const bool current = run->rebuildGeneration == _rebuildGeneration && canSchedule(run->scheduleGeneration);
          if (!current || !notificationsEnabled()) return finishRebuild();
          if (auto* events = _engine.find<EventManager>()) {
            for (const auto& event : events->getAllEvents()) run->items << event;
          }
          rebuildStep(run);
        });
      });
    });
  });
}

void NotificationManager::rebuildStep(const std::shared_ptr<RebuildRun>& run) {
  const bool current = run->rebuildGeneration == _rebuildGeneration && canSchedule(run->scheduleGeneration);
  if (!current) return finishRebuild();
  const auto notifications = _engine.get<EventStorePorts>().notifications;
  const DateTime now = DateTime::now(_engine.clock());
  int examined = 0;
  while (run->index < run->items.size()) {
    // Items without a reminder to post pass quickly, but a store of hundreds
    // of thousands of them would hold the window: the pass yields now and then.
    if (++examined > examinedPerTurn) {
      QPointer<NotificationManager> self(this);
      QTimer::singleShot(0, this, [this, self, run] {
        if (self) rebuildStep(run);
      });
      return;
    }
    std::shared_ptr<CalendarItem> item = run->items.at(run->index++);
    // Looked up again: it may have gone while the rebuild waited.
    if (run->phase == RebuildRun::Phase::events) {
      auto* events = _engine.find<EventManager>();
      item = events ? std::static_pointer_cast<CalendarItem>(events->getEvent(item->id)) : nullptr;
    } else if (run->phase == RebuildRun::Phase::todos) {
      auto* todos = todoStore();
      item = todos ? std::static_pointer_cast<CalendarItem>(todos->getTodoById(item->id)) : nullptr;
    }
    if (!item || !notifications || !notifications->hasSchedulableNotification(*item, now)) continue;
    notifications->createNotification(*item, false, scheduledOne(run));
    return;
  }
  if (run->phase == RebuildRun::Phase::sources && run->index < run->planned.size()) {
    scheduleNotification(run->planned.at(run->index++), scheduledOne(run));
    return;
  }
  // The next kind of item.
  run->items.clear();
  run->index = 0;
  if (run->phase == RebuildRun::Phase::events) {
    run->phase = RebuildRun::Phase::builtIns;
    if (auto* events = _engine.find<EventManager>()) {
      auto& builtIns = _engine.get<BuiltInEventReminderManager>();
      const DateTime start = now.toLocal().startOfDay();
      const DateTime end = now.toLocal().addDays(365).add(builtIns.maximumBeforeStartOffset());
      for (const auto& event : events->getBuiltInReminderEventsInRange(start, end)) run->items << event;
    }
  } else if (run->phase == RebuildRun::Phase::builtIns) {
    run->phase = RebuildRun::Phase::todos;
    if (auto* todos = todoStore()) {
      for (const auto& todo : todos->getAllTodos()) run->items << todo;
    }
  } else if (run->phase == RebuildRun::Phase::todos) {
    run->phase = RebuildRun::Phase::sources;
    run->planned = plannedReminders(now);
  } else {
    run->phase = RebuildRun::Phase::done;
    QPointer<NotificationManager> self(this);
    refreshSources(0, [self] {
      if (self) self->finishRebuild();
    });
    return;
  }
  rebuildStep(run);
}

NotificationManager::Done NotificationManager::scheduledOne(const std::shared_ptr<RebuildRun>& run) {
  QPointer<NotificationManager> self(this);
  return [this, self, run] {
    if (!self) return;
    ++run->scheduled;
    // A short pause now and then keeps the window responsive.
    if (run->scheduled % pauseEvery == 0) {
      QTimer::singleShot(pauseMs, this, [this, self, run] {
        if (self) rebuildStep(run);
      });
    } else {
      rebuildStep(run);
    }
  };
}

void NotificationManager::finishRebuild(const QString& error) {
  _rebuilding = false;
  auto waiters = std::move(_rebuildWaiters);
  _rebuildWaiters.clear();
  for (RebuildDone& waiter : waiters)
    if (waiter) waiter(error);
  Q_EMIT rebuildFinished();
  if (_rebuildAgain) {
    _rebuildAgain = false;
    auto again = std::move(_rebuildAgainWaiters);
    _rebuildAgainWaiters.clear();
    rebuildLocalNotifications([again = std::move(again)](const QString& error) {
      for (const RebuildDone& waiter : again)
        if (waiter) waiter(error);
    });
  }
}

// ---------------------------------------------------------------------------
// Cancellation

void NotificationManager::cancelNotificationsForEvent(const QString& itemId, Done done) {
  cancelNotificationsForEvents({itemId}, std::move(done));
}

void NotificationManager::cancelNotificationsForEvents(const QStringList& itemIds, Done done) {
  QSet<QString> s;
  for (const QString& id : itemIds)
    if (!id.isEmpty()) s.insert(id);
  if (s.isEmpty()) {
    if (done) done();
    return;
  }
  // Every request made for these items before now is stale from here on.
  for (const QString& id : std::as_const(s)) _itemRevisions[reminderOwner(id)] += 1;
  QPointer<NotificationManager> self(this);
  _engine.get<ContinuousReminderService>().cancelOwners(s, [this, self, s, done](const CallResult& result) {
    if (!self) return;
    if (!result.ok() && result.status != CallResult::Status::notImplemented)
      logLine(QStringLiteral("[NotificationManager] cancelOwners failed: ") + result.error);
    QStringList ids;
    for (const QString& id : s) ids << QString::number(notificationIdHash(id));
    auto matches = [&s](const QString& payload) {
      const QString owner = ContinuousReminder::ownerPayload(payload).value_or(QString());
      if (s.contains(owner) || s.contains(reminderOwner(owner))) return true;
      if (owner.startsWith(QLatin1String("course_occurrence:")))
        return s.contains(QStringLiteral("course:") + owner.section(u':', 1, 1));
      return false;
    };
    for (const LocalNotification& n : center().pendingRequests())
      if (matches(n.payload)) ids << n.id;
    for (const LocalNotification& n : center().deliveredNotifications())
      if (matches(n.payload)) ids << n.id;
    ids.removeDuplicates();
    cancelIds(ids, done);
  });
}

void NotificationManager::cancelIds(QStringList ids, Done done) {
  if (ids.isEmpty()) {
    if (done) done();
    return;
  }
  const QStringList chunk = ids.mid(0, cancelChunk);
  ids = ids.mid(cancelChunk);
  QPointer<NotificationManager> self(this);
  _engine.channel(QStringLiteral("tavuri/notification_batch"))
      .invokeMethod(QStringLiteral("cancel"), Json{{"ids", json::fromStringList(chunk)}},
                    [this, self, chunk, ids, done](const CallResult& result) {
                      if (!self) return;
                      if (result.status == CallResult::Status::notImplemented) {
                        center().removePending(chunk);
                        center().removeDelivered(chunk);
                      } else if (!result.ok()) {
                        logLine(QStringLiteral("[NotificationManager] cancel failed: ") + result.error);
                      }
                      // One turn of the event loop between chunks.
                      QTimer::singleShot(0, this, [this, self, ids, done] {
                        if (self) cancelIds(ids, done);
                      });
                    });
}

void NotificationManager::cancelAllLocalNotifications(Done done) {
  ++_rebuildGeneration;
  _deferredRebuild.stop();
  QPointer<NotificationManager> self(this);
  auto cancelAll = [this, self, done] {
    if (!self) return;
    _engine.get<ReminderOperationQueue>().cancelAll(
        [this, self](ReminderOperationQueue::Finished finished) {
          if (!self) return finished();
          auto& service = _engine.get<ContinuousReminderService>();
          service.call(QStringLiteral("configure"), Json{{"enabled", false}}, 0,
                       [this, self, finished](const CallResult&) {
                         if (!self) return finished();
                         _engine.get<ContinuousReminderService>().clear(false, [this, self, finished](const CallResult&) {
                           if (self) center().removeAll();
                           finished();
                         });
                       });
        },
        done);
  };
  // The cycle reminder must not stay confirmed for a notification that is gone;
  // a failure to forget it does not stop the cancellation.
  auto cancelEverything = [this, self, cancelAll] {
    if (!self) return;
    if (!forgetLocalCycleReminder) return cancelAll();
    forgetLocalCycleReminder([cancelAll](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("清除周期通知确认失败，继续取消系统通知：") + error);
      cancelAll();
    });
  };
  if (_rebuilding) _rebuildWaiters.push_back([cancelEverything](const QString&) { cancelEverything(); });
  else cancelEverything();
}

bool NotificationManager::hasPendingLocalNotification(const QString& payload) const {
  auto* self = const_cast<NotificationManager*>(this);
  for (const LocalNotification& n : self->center().pendingRequests()) {
    if (ContinuousReminder::ownerPayload(n.payload) == payload) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Start-up, the host's calls and taps

void NotificationManager::init(Done done) {
  if (_initialized) {
    if (done) done();
    return;
  }
  _initWaiters.push_back(std::move(done));
  if (_initStarted) return;
  _initStarted = true;
  logLine(QStringLiteral("[NotificationManager] init 开始..."));
  QElapsedTimer elapsed;
  elapsed.start();
  // Items schedule through this manager from now on.
  auto& ports = _engine.get<EventStorePorts>();
  if (!ports.notifications) {
    ports.notifications = std::make_shared<ItemNotificationScheduler>(
        _engine, std::shared_ptr<NotificationManagerPort>(this, [](NotificationManagerPort*) {}));
  }
  if (!ports.builtInReminders) {
    auto& builtIns = _engine.get<BuiltInEventReminderManager>();
    if (!builtIns.isLoaded()) builtIns.reload();
    ports.builtInReminders = std::shared_ptr<BuiltInEventReminders>(&builtIns, [](BuiltInEventReminders*) {});
  }
  QPointer<NotificationManager> self(this);
  auto& accounts = calendarRegistry(_engine);
  for (const CalendarCategory& category : accounts.getAllCategories())
    _calendarReminderEnabled.insert(category.id, category.isEnabled);
  connect(&accounts.categoryChanges(), &ChangeCounter::changed, this,
          &NotificationManager::refreshCalendarReminderPolicy);
  logLine(QStringLiteral("[NotificationManager] 移动/桌面平台初始化"));
  center().addResponseHandler([this, self](const NotificationResponse& response) {
    if (!self) return false;
    const auto owner = ContinuousReminder::ownerPayload(response.payload);
    if (!handleContinuousResponse(response) && owner && response.actionId != NotificationCenter::dismissActionId)
      openNotificationTarget(owner);
    return true;
  });
  // The desktop asks no permission: what is checked is a notification server.
  logLine(QStringLiteral("[NotificationManager] 桌面通知服务检查开始"));
  requestNotificationPermissions([this, self, elapsed](bool granted) {
    if (!self) return;
    const qint64 ms = elapsed.elapsed();
    logLine(QStringLiteral("[NotificationManager] 桌面通知服务检查完成，耗时: ") + QString::number(ms) +
            QStringLiteral("ms available=") + (granted ? QStringLiteral("true") : QStringLiteral("false")));
    auto& prefs = _engine.get<ReminderPreferences>();
    prefs.load([this, self, ms, &prefs] {
      if (!self) return;
      prefs.configureNative([this, self, ms](const QString&) {
        if (!self) return;
        _engine.channel(ContinuousReminderService::channelName)
            .setMethodCallHandler([this, self](const QString& method, const Json& args, Reply reply) {
              if (self) handleHostCall(method, args, reply);
            });
        takePendingOpen([this, self, ms](const std::optional<QString>& open) {
          if (!self) return;
          // A stored open is routed once; an alarm-style reminder's is not: its
          // ringing is the host's, which brings its overlay up itself.
          if (open && !ContinuousReminder::parse(open)) {
            QTimer::singleShot(0, this, [this, self, open] {
              if (self) openNotificationTarget(open);
            });
          }
          _initialized = true;
          logLine(QStringLiteral("[NotificationManager] init 完成，总耗时: ") + QString::number(ms) + QStringLiteral("ms"));
          // A long-running app keeps its reminders: a new day, a resume and a
          // new device zone rebuild them.
          _lastDayCheckMillis = _engine.clock().nowMillis();
          if (_lastRebuildDay.isEmpty()) _lastRebuildDay = localDayKey();
          _dayWatch.start();
          connect(&_engine.get<TimeZoneHelper>(), &TimeZoneHelper::localZoneChanged, this,
                  [this] { scheduleStartupRebuild(0); });
          Q_EMIT started();
          auto waiters = std::move(_initWaiters);
          _initWaiters.clear();
          for (Done& waiter : waiters)
            if (waiter) waiter();
        });
      });
    });
  });
}

QString NotificationManager::localDayKey() const {
  return DateTime::now(_engine.clock()).toLocal().toIso8601().left(10);
}

void NotificationManager::checkDay() {
  const qint64 now = _engine.clock().nowMillis();
  // Ticks that come far too late mean the machine slept.
  const bool resumed = now - _lastDayCheckMillis > 3 * dayCheckMs;
  _lastDayCheckMillis = now;
  if (resumed || localDayKey() != _lastRebuildDay) {
    _lastRebuildDay = localDayKey();
    scheduleStartupRebuild(0);
  }
}

void NotificationManager::takePendingOpen(std::function<void(std::optional<QString>)> done) {
  _engine.get<ContinuousReminderService>().call(
      QStringLiteral("takePendingOpen"), nullptr, 0, [done = std::move(done)](const CallResult& result) {
        if (!result.ok()) {
          if (result.status != CallResult::Status::notImplemented)
            logLine(QStringLiteral("[NotificationManager] takePendingOpen failed: ") + result.error);
          return done(std::nullopt);
        }
        done(result.value.is_string() ? std::optional<QString>(result.value.get<QString>()) : std::nullopt);
      });
}

void NotificationManager::handleHostCall(const QString& method, const Json& args, Reply reply) {
  if (method == QLatin1String("present")) {
    _engine.get<ContinuousReminderService>().refreshOverlay();
    if (routing.showMainWindow) routing.showMainWindow();
    return reply(CallResult::success());
  }
  if (method == QLatin1String("open")) {
    const std::optional<QString> payload = args.is_string() ? std::optional<QString>(args.get<QString>()) : std::nullopt;
    QPointer<NotificationManager> self(this);
    takePendingOpen([this, self, payload, reply](const std::optional<QString>&) {
      // An alarm-style reminder's tap opens nothing more: its overlay is up.
      if (self && payload && !ContinuousReminder::parse(payload)) openNotificationTarget(payload);
      reply(CallResult::success());
    });
    return;
  }
  reply(CallResult::success());
}

void NotificationManager::requestNotificationPermissions(std::function<void(bool)> done) {
  QPointer<NotificationManager> self(this);
  getNotificationEnabled([this, self, done = std::move(done)](bool enabled) {
    if (self) {
      _permissionGranted = enabled;
      logLine(QStringLiteral("桌面通知服务检查结果: available=") + (enabled ? u"true" : u"false"));
    }
    done(enabled);
  });
}

void NotificationManager::getNotificationEnabled(std::function<void(bool)> done) {
  center().queryEnabled([done = std::move(done)](bool enabled) {
    const QString flag = enabled ? QStringLiteral("true") : QStringLiteral("false");
    logLine(QStringLiteral("桌面通知服务状态: available=") + flag);
    done(enabled);
  });
}

bool NotificationManager::openSettingsForNotification() {
  logLine(QStringLiteral("尝试打开系统通知设置页面"));
  return center().openSettings();
}

bool NotificationManager::handleContinuousResponse(const NotificationResponse& response, Done done) {
  const auto reminder = ContinuousReminder::parse(response.payload);
  const bool stop = response.actionId == NotificationCenter::stopActionId;
  const bool snooze = response.actionId == NotificationCenter::snoozeActionId;
  if (!reminder || (!stop && !snooze)) return false;
  QStringList same;
  for (const LocalNotification& n : center().pendingRequests()) {
    const auto other = ContinuousReminder::parse(n.payload);
    if (other && other->id() == reminder->id()) same << n.id;
  }
  center().removePending(same);
  QPointer<NotificationManager> self(this);
  _engine.get<ContinuousReminderService>().stop(reminder->id(), [this, self, reminder, snooze, done](const CallResult&) {
    if (!self || !snooze) {
      if (done) done();
      return;
    }
    auto& prefs = _engine.get<ReminderPreferences>();
    prefs.load([this, self, reminder, done, &prefs] {
      if (!self || !prefs.continuous || !notificationsEnabled()) {
        if (done) done();
        return;
      }
      scheduleNotification({reminder->body, reminder->eventId, DateTime::now(_engine.clock()).toUtc().addSeconds(snoozeSeconds),
                            reminder->title, true},
                           done);
    });
  });
  return true;
}

QString NotificationManager::localClientIdForCloudTask(const QString& owner) const {
  static const QRegularExpression cloudTask(QStringLiteral("^source:([12]):([1-9][0-9]*)$"));
  const auto match = cloudTask.match(owner);
  if (!match.hasMatch()) return owner;
  const QString remoteId = match.captured(2);
  if (match.captured(1) == QLatin1String("1")) {
    auto* events = _engine.find<EventManager>();
    if (!events) return owner;
    for (const auto& event : events->getAllEvents()) {
      if (event->remoteId != remoteId) continue;
      const auto category = calendarCategoryInfo(_engine, event->categoryId);
      if (category && category->isOvCloud) return event->id;
    }
  } else if (auto* todos = todoStore()) {
    for (const auto& todo : todos->getAllTodos())
      if (todo->remoteId == remoteId) return todo->id;
  }
  return owner;
}

void NotificationManager::openNotificationTarget(const std::optional<QString>& payload, std::optional<QString> eventId,
                                                 std::optional<QString> todoId) {
  std::optional<QString> owner = ContinuousReminder::ownerPayload(payload);
  if (owner) {
    const QString mapped = localClientIdForCloudTask(*owner);
    if (mapped != *owner) {
      if (owner->startsWith(QLatin1String("source:1:"))) eventId = mapped;
      else if (owner->startsWith(QLatin1String("source:2:"))) todoId = mapped;
      owner = mapped;
    }
  }
  const QString subject = eventId.value_or(owner.value_or(QString()));
  QString kind = QStringLiteral("other");
  if (subject.startsWith(QLatin1String("course_occurrence:"))) kind = QStringLiteral("course");
  else if (todoId && !todoId->isEmpty()) kind = QStringLiteral("todo");
  else if (eventId && !eventId->isEmpty()) kind = QStringLiteral("schedule");
  if (const auto& usage = _engine.get<EventStorePorts>().usage)
    usage->reportEvent(QStringLiteral("notification_tap"), Json{{"kind", kind}});
  FeatureTracking::reminder(_engine, kind);

  if (eventId && !eventId->isEmpty()) return showEventDetail(*eventId);
  if (todoId && !todoId->isEmpty()) return showTodoDetail(*todoId);
  if (!owner || owner->isEmpty()) return;
  auto* events = _engine.find<EventManager>();
  if (events && events->getEvent(*owner)) return showEventDetail(*owner);
  if (events) {
    if (auto builtIn = events->getBuiltInEventById(*owner)) {
      if (!routing.rootReady || !routing.rootReady()) return;
      if (routing.showMainWindow) routing.showMainWindow();
      if (routing.showEvent) routing.showEvent(builtIn);
      return;
    }
  }
  if (auto* todos = todoStore(); todos && todos->getTodoById(*owner)) return showTodoDetail(*owner);
  // Items of other kinds (cycle, course, notes and records) open by their id.
  if (owner->startsWith(QLatin1String("cycle")) || owner->startsWith(QLatin1String("course_occurrence:")) ||
      owner->startsWith(QLatin1String("note_")) || owner->startsWith(QLatin1String("record_")))
    showEventDetail(*owner);
}

void NotificationManager::showEventDetail(const QString& id) {
  if (!routing.rootReady || !routing.rootReady()) return;
  if (routing.showMainWindow) routing.showMainWindow();
  if (id == QLatin1String("cycle_private_reminder") || id.startsWith(QLatin1String("cycle_private_reminder__")) ||
      id.startsWith(QLatin1String("cycle:v1:"))) {
    if (routing.openCyclePage) routing.openCyclePage();
    return;
  }
  if (id.startsWith(QLatin1String("course_occurrence:"))) {
    if (routing.openCourseEvent) routing.openCourseEvent(id);
    return;
  }
  if (id.startsWith(QLatin1String("note_")) || id.startsWith(QLatin1String("record_"))) {
    const QString category = id.startsWith(QLatin1String("note_")) ? QStringLiteral("default_category_note")
                                                                   : QStringLiteral("default_category_record");
    if (routing.openSpecialEditor && routing.openSpecialEditor(category, id)) return;
  }
  auto* events = _engine.find<EventManager>();
  if (!events) return;
  if (auto event = events->getEvent(id); event && routing.showEvent) routing.showEvent(event);
}

CalendarTodoStore* NotificationManager::todoStore() const {
  const auto* ports = _engine.find<EventStorePorts>();
  return ports && ports->todoStore ? ports->todoStore() : nullptr;
}

void NotificationManager::showTodoDetail(const QString& id) {
  auto* todos = todoStore();
  if (!todos || !routing.rootReady || !routing.rootReady()) return;
  auto todo = todos->getTodoById(id);
  if (!todo) return;
  if (routing.showMainWindow) routing.showMainWindow();
  if (routing.showTodo) routing.showTodo(todo);
}

// ---------------------------------------------------------------------------
// Calendars switched on and off

void NotificationManager::refreshCalendarReminderPolicy() {
  QHash<QString, bool> next;
  for (const CalendarCategory& category : calendarRegistry(_engine).getAllCategories())
    next.insert(category.id, category.isEnabled);
  // A calendar that came or went counts as changed.
  QStringList changed;
  for (auto it = next.cbegin(); it != next.cend(); ++it) {
    const auto before = _calendarReminderEnabled.constFind(it.key());
    if (before == _calendarReminderEnabled.cend() || *before != *it) changed << it.key();
  }
  for (auto it = _calendarReminderEnabled.cbegin(); it != _calendarReminderEnabled.cend(); ++it)
    if (!next.contains(it.key())) changed << it.key();
  _calendarReminderEnabled = next;
  auto* events = _engine.find<EventManager>();
  const auto notifications = _engine.get<EventStorePorts>().notifications;
  if (!events || changed.isEmpty()) return;
  QList<std::shared_ptr<CalendarEvent>> affected;
  for (const QString& id : std::as_const(changed)) affected += events->getEventsByCategoryId(id);
  if (affected.isEmpty()) return;
  if (notifications) {
    QStringList ids;
    for (const auto& event : std::as_const(affected)) ids << event->id;
    // Not waited for: the item queue keeps each event's cancel ahead of its new schedule.
    auto list = std::make_shared<const QList<std::shared_ptr<CalendarEvent>>>(affected);
    QPointer<NotificationManager> self(this);
    notifications->cancelNotificationBatch(ids, [this, self, list] {
      if (self) rescheduleShown(list, 0);
    });
  }
  if (const auto& server = _engine.get<EventStorePorts>().serverReminders) {
    QList<CalendarEvent> changedEvents;
    for (const auto& event : std::as_const(affected)) changedEvents << *event;
    server->reportIncremental(changedEvents);
  }
}

void NotificationManager::rescheduleShown(const std::shared_ptr<const QList<std::shared_ptr<CalendarEvent>>>& events,
                                          int index) {
  const auto notifications = _engine.get<EventStorePorts>().notifications;
  if (!notifications) return;
  for (; index < events->size(); ++index) {
    const auto& event = events->at(index);
    if (!_calendarReminderEnabled.value(event->categoryId, false)) continue;
    if (!canSchedule(_scheduleGeneration)) return;
    QPointer<NotificationManager> self(this);
    notifications->createNotification(*event, false, [this, self, events, index] {
      if (self) rescheduleShown(events, index + 1);
    });
    return;
  }
}

// ---------------------------------------------------------------------------
// Lessons of the timetable

QList<NotificationRequest> NotificationManager::plannedReminders(const DateTime& now) const {
  QList<NotificationRequest> out;
  for (const auto& source : _engine.get<ReminderSources>().all()) out << source->plannedReminders(now);
  return out;
}

void NotificationManager::refreshSources(int index, Done done) {
  const auto& sources = _engine.get<ReminderSources>().all();
  if (index >= sources.size()) return done();
  QPointer<NotificationManager> self(this);
  sources.at(index)->refresh([self, index, done] {
    if (self) self->refreshSources(index + 1, done);
  });
}

namespace {

// The timetable's lessons: planned for the reminder timetable's next days, and
// dropped once their course stops reminding.
class LessonReminderSource final : public ReminderSource {
 public:
  explicit LessonReminderSource(std::shared_ptr<CourseReminderSource> courses) : _courses(std::move(courses)) {}

  [[nodiscard]] bool stillReminds(const QString& id) const override {
    static const QLatin1String prefix("course_occurrence:");
    return !id.startsWith(prefix) || _courses->shouldScheduleRemindersForCourse(id.mid(prefix.size()).section(u':', 0, 0));
  }

  [[nodiscard]] QList<NotificationRequest> plannedReminders(const DateTime& now) const override {
    QList<NotificationRequest> out;
    const auto timetable = _courses->reminderTimetable();
    if (!timetable || timetable->reminderMinutes == -1) return out;
    const QDate today = _courses->todayFor(*timetable, now);
    QDate end = today.addDays(NotificationManager::courseWindowDays);
    if (timetable->termEnd && *timetable->termEnd < end) end = *timetable->termEnd;
    if (end < today) return out;
    for (const auto& lesson : _courses->occurrences(today.addDays(-1), end, timetable->id)) {
      if (!lesson.hasTime || !lesson.keepReminders) continue;
      const QList<int> minutes =
          timetable->reminderMinutes >= 0 ? QList<int>{timetable->reminderMinutes} : lesson.courseReminderMinutes;
      QStringList body;
      if (!lesson.location.trimmed().isEmpty()) body << lesson.location;
      if (!lesson.teacher.trimmed().isEmpty()) body << lesson.teacher;
      const QString id = QStringLiteral("course_occurrence:") + lesson.courseId + u':' + lesson.ruleId + u':' +
                         lesson.date.toString(QStringLiteral("yyyy-MM-dd"));
      for (int m : minutes) {
        const DateTime fire = lesson.start.addMinutes(-m);
        if (!fire.isAfter(now)) continue;
        out << NotificationRequest{body.join(QStringLiteral(" · ")), id, fire.toUtc(), lesson.courseName, false};
      }
    }
    return out;
  }

 private:
  std::shared_ptr<CourseReminderSource> _courses;
};

// The private cycle reminder, which plans and posts itself.
class CycleReminderSourceAdapter final : public ReminderSource {
 public:
  explicit CycleReminderSourceAdapter(std::shared_ptr<CycleReminderSource> cycle) : _cycle(std::move(cycle)) {}
  [[nodiscard]] std::optional<QString> keptPayload() const override { return _cycle->localReminderEventId(); }
  void refresh(std::function<void()> done) override { _cycle->refreshReminder(std::move(done)); }

 private:
  std::shared_ptr<CycleReminderSource> _cycle;
};

}  // namespace

std::shared_ptr<ReminderSource> lessonReminderSource(std::shared_ptr<CourseReminderSource> courses) {
  return courses ? std::make_shared<LessonReminderSource>(std::move(courses)) : nullptr;
}

std::shared_ptr<ReminderSource> cycleReminderSource(std::shared_ptr<CycleReminderSource> cycle) {
  return cycle ? std::make_shared<CycleReminderSourceAdapter>(std::move(cycle)) : nullptr;
}

void NotificationManager::refreshCourseNotifications(const QStringList& courseKeys, Done done) {
  if (loggingOut()) {
    if (done) done();
    return;
  }
  const int g = _scheduleGeneration;
  const int r = ++_rebuildGeneration;  // a running rebuild stops
  _deferredRebuild.stop();
  QPointer<NotificationManager> self(this);
  // One refresh after the other, each behind a running rebuild.
  auto step = [this, self, g, r, courseKeys, done] {
    if (!self) return;
    auto next = [this, self, done] {
      if (done) done();
      if (!self) return;
      // The next refresh starts on a later turn, never inside this one.
      QTimer::singleShot(0, this, [this, self] {
        if (!self) return;
        _courseRefreshes.removeFirst();
        if (!_courseRefreshes.isEmpty()) _courseRefreshes.first()();
      });
    };
    auto afterRebuild = [this, self, g, r, courseKeys, next] {
      if (!self) return;
      if (r != _rebuildGeneration || !canSchedule(g)) return next();
      cancelNotificationsForEvents(courseKeys, [this, self, r, next] {
        if (self && r == _rebuildGeneration) scheduleStartupRebuild(courseRebuildDelayMs);
        next();
      });
    };
    if (_rebuilding) _rebuildWaiters.push_back([afterRebuild](const QString&) { afterRebuild(); });
    else afterRebuild();
  };
  _courseRefreshes.push_back(step);
  if (_courseRefreshes.size() == 1) step();
}
