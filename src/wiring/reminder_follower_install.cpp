#include "wiring/reminder_follower_install.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "course/course_manager.h"
#include "course/course_store_ports.h"
#include "cycle/cycle_manager.h"
#include "cycle/cycle_period_reminder.h"
#include "engine/engine.h"
#include "engine/sliced_intake.h"
#include "platform/store_changes.h"
#include "reminders/notifications/notification_manager.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Marks an engine whose reminders follow its stores already.
struct ReminderFollowing final {
  explicit ReminderFollowing(Engine&) {}
  bool connected = false;
};

// The local notifications of the items of `versions` from `from` to `to`: an
// item that can still fire is scheduled anew (which drops what it had), the
// others lose theirs; a new item that may not schedule has none to lose.
template <class T>
void followLocalReminders(Engine& engine, StoreChange::Reminders reminders, const StoreVersions<T>& versions,
                          qsizetype from, qsizetype to) {
  const auto& local = engine.get<EventStorePorts>().notifications;
  if (!local || reminders == StoreChange::Reminders::keep) return;
  const DateTime at = DateTime::now(engine.clock());
  QStringList cancel;
  QList<std::shared_ptr<const T>> schedule;
  for (qsizetype i = from; i < to; ++i) {
    const StoreVersion<T>& v = versions[i];
    if (!v.after) cancel << v.before->id;
    else if (reminders == StoreChange::Reminders::follow && local->hasSchedulableNotification(*v.after, at))
      schedule << v.after;
    else if (v.step != StoreVersion<T>::Step::added)
      cancel << v.after->id;
  }
  if (cancel.size() == 1) local->cancelNotifications(cancel.first());
  else if (!cancel.isEmpty()) local->cancelNotificationBatch(cancel);
  for (const auto& item : schedule) local->createNotification(*item, true);
}

// The server's reminder rows of the same items: the saved items reported, the
// removed ones' rows dropped (`dataType`: 1 events, 2 to-dos).
template <class T, class Server>
void followServerReminders(Server* server, StoreChange::ServerReminders serverReminders, const StoreVersions<T>& versions,
                           qsizetype from, qsizetype to, int dataType) {
  if (!server || serverReminders == StoreChange::ServerReminders::keep) return;
  QList<T> report;
  QStringList drop;
  for (qsizetype i = from; i < to; ++i) {
    const StoreVersion<T>& v = versions[i];
    if (v.after) {
      if (serverReminders == StoreChange::ServerReminders::follow) report << *v.after;
    } else if (const QString id = v.before->id.trimmed(); !id.isEmpty()) {
      drop << id;
    }
  }
  if (!report.isEmpty()) server->reportIncremental(report);
  if (!drop.isEmpty()) server->cancelClientIds(drop, dataType);
}

// A change of very many items (an import of 100,000) has its reminders
// followed a slice per turn of the loop, so that no turn holds the window for
// long. Any later change first waits for the rest of it, in the same turn: the
// reminders follow the changes in the order the stores made them.
struct ReminderIntake final {
  static constexpr qsizetype itemsPerTurn = 4000;
  explicit ReminderIntake(Engine&) : slices(itemsPerTurn) {}
  SlicedIntake slices;
};

// The local and the server's reminders of a change's items of type `T`; the
// server's set is the one `Ports` names (`dataType`: 1 events, 2 to-dos).
template <class T, class Ports>
void followItemReminders(Engine& engine, const StoreChange& change, int dataType) {
  auto versions = std::make_shared<const StoreVersions<T>>(change.versionsOf<T>());
  const auto follow = [&engine, versions, reminders = change.reminders, server = change.serverReminders,
                       dataType](qsizetype from, qsizetype to) {
    followLocalReminders(engine, reminders, *versions, from, to);
    followServerReminders(engine.get<Ports>().serverReminders.get(), server, *versions, from, to, dataType);
  };
  if (versions->size() <= ReminderIntake::itemsPerTurn) return follow(0, versions->size());
  // A writer that waits for its followers hears once the last slice is followed.
  engine.get<ReminderIntake>().slices.add(versions->size(), follow, [release = change.hold()] { release({}); });
}

// The lessons' reminders. The local ones are rebuilt from the live timetable;
// the server's set hears of the courses through one serial chain of refreshes,
// where each step cancels what it was asked to and only the newest reports
// the whole snapshot. Main engine only.
class CourseReminderFollowing final : public QObject {
 public:
  explicit CourseReminderFollowing(Engine& engine) : _engine(engine) {}

  void follow(const StoreChange& change) {
    if (!_engine.isMain()) return;
    auto& courses = _engine.get<CourseManager>();
    if (change.serverReminders == StoreChange::ServerReminders::collect) {
      // On a later turn: the load's waiters see the store first.
      QPointer<CourseReminderFollowing> self(this);
      QTimer::singleShot(0, this, [this, self] {
        if (self) collect();
      });
    }
    if (change.reminders == StoreChange::Reminders::follow) {
      auto release = change.hold();
      _engine.get<NotificationManager>().refreshCourseNotifications(courses.reminderOwners(),
                                                                    [release] { release({}); });
    }
    if (change.serverReminders == StoreChange::ServerReminders::follow) {
      // The removed courses' rows go first.
      QStringList cancel;
      for (const auto& v : change.versionsOf<CourseSyncEntity>())
        if (v.step == StoreVersion<CourseSyncEntity>::Step::removed)
          if (const auto* c = std::get_if<CourseEntity>(v.before.get())) cancel << c->stableKey();
      refreshServer(cancel);
    }
  }

  // Hiding the course calendar withdraws every lesson reminder; showing it brings them back.
  void followCategoryVisibility() {
    // An engine that has not opened its timetable has no lesson to remind of.
    const CourseManager* courses = _engine.find<CourseManager>();
    if (!_engine.isMain() || !courses) return;
    const bool visible = courses->courseCategoryVisible();
    if (visible == std::exchange(_courseCategoryVisible, visible) || !courses->isInitialized()) return;
    _engine.get<NotificationManager>().refreshCourseNotifications(courses->reminderOwners());
    refreshServer({});
  }

 private:
  void collect() {
    const auto port = _engine.get<CourseStorePorts>().serverReminders;
    if (!port) return;
    for (const auto& item : _engine.get<CourseManager>().cloudReminderWarmupSnapshot()) port->addCourse(item);
    port->markCoursesDone();
  }

  void refreshServer(const QStringList& cancelClientIds) {
    const qint64 generation = ++_generation;
    QPointer<CourseReminderFollowing> self(this);
    _chain << [this, self, generation, cancelClientIds](std::function<void()> next) {
      const auto port = _engine.get<CourseStorePorts>().serverReminders;
      if (!port) return next();
      auto report = [this, self, generation, port, next] {
        if (!self || generation != _generation) return next();
        port->reportCoursesIncremental(_engine.get<CourseManager>().cloudReminderWarmupSnapshot(),
                                       [next](const QString& error) {
                                         if (!error.isEmpty()) logLine(QStringLiteral("刷新课程云提醒失败: ") + error + u'\n');
                                         next();
                                       });
      };
      if (cancelClientIds.isEmpty()) return report();
      port->cancelClientIds(cancelClientIds, CourseServerReminders::courseDataType,
                            [report, next](const QString& error) {
                              if (error.isEmpty()) return report();
                              logLine(QStringLiteral("刷新课程云提醒失败: ") + error + u'\n');
                              next();
                            });
    };
    if (_chainRunning) return;
    _chainRunning = true;
    runNext();
  }

  // Runs the steps one after another; a step's `next` may come later or at once,
  // and the step after it starts on a later turn.
  void runNext() {
    if (_chain.isEmpty()) {
      _chainRunning = false;
      return;
    }
    auto step = _chain.takeFirst();
    QPointer<CourseReminderFollowing> self(this);
    step([this, self] {
      if (!self) return;
      QTimer::singleShot(0, this, [this, self] {
        if (self) runNext();
      });
    });
  }

  Engine& _engine;
  bool _courseCategoryVisible = true;
  QList<std::function<void(std::function<void()> next)>> _chain;
  bool _chainRunning = false;
  qint64 _generation = 0;
};

// A load's reminders wait until start-up has settled; then the loaded items
// the store still holds are scheduled (when the load asks it) and handed to
// the server's set, which is told that the store is done. A later load
// replaces a pass that has not run, and a pass lets its list go once read.
// A pass takes `itemsPerTurn` items a turn of the loop: a store of hundreds of
// thousands of events holds the loop for no more than a few milliseconds.
class LoadedReminders final : public QObject {
 public:
  static constexpr int eventDelayMs = 6000;
  static constexpr int todoDelayMs = 4000;
  static constexpr qsizetype itemsPerTurn = 20000;

  explicit LoadedReminders(Engine& engine) : _engine(engine) {
    for (QTimer* t : {&_events, &_todos}) t->setSingleShot(true);
    _events.setInterval(eventDelayMs);
    _todos.setInterval(todoDelayMs);
  }

  void events(const StoreChange& change) {
    passAfter<CalendarEvent>(_events, change, [this](bool schedule) {
      const auto* ports = &_engine.get<EventStorePorts>();
      const auto* store = &_engine.get<EventManager>();
      const DateTime at = DateTime::now(_engine.clock());
      return Pass<CalendarEvent>{
          .each =
              [ports, store, schedule, at](const CalendarEvent& event) {
                const EventPtr stored = store->storedEvent(event.id);
                if (!stored) return;
                if (schedule && ports->notifications && ports->notifications->hasSchedulableNotification(*stored, at))
                  ports->notifications->createNotification(*stored, false);
                if (ports->serverReminders) ports->serverReminders->addEvent(*stored);
              },
          // The server's set stops waiting for the events, also after a failure.
          .done =
              [ports] {
                if (ports->serverReminders) ports->serverReminders->markEventsDone();
              },
          .failure = QStringLiteral("EventManager: 启动提醒准备失败: ")};
    });
  }

  void todos(const StoreChange& change) {
    passAfter<TodoItem>(_todos, change, [this](bool schedule) {
      const auto* local = &_engine.get<EventStorePorts>().notifications;
      const auto* server = &_engine.get<TodoStorePorts>().serverReminders;
      const auto* store = &_engine.get<TodoManager>();
      const DateTime horizon = DateTime::now(_engine.clock()).addDays(365);
      return Pass<TodoItem>{
          .each =
              [local, server, store, schedule, horizon](const TodoItem& loadedTodo) {
                const TodoPtr todo = store->getTodoById(loadedTodo.id);
                if (!todo) return;
                if (schedule && *local && todo->reminders && !todo->reminders->isEmpty() &&
                    (!todo->start || !todo->start->isAfter(horizon)))
                  (*local)->createNotification(*todo, false);
                if (*server) (*server)->addTodo(*todo);
              },
          .done =
              [server] {
                if (*server) (*server)->markTodosDone();
              },
          .failure = QStringLiteral("TodoManager: 启动提醒准备失败: ")};
    });
  }

 private:
  // What a pass does with each item, once all are done (also after a
  // failure), and the log line's start of a failure.
  template <class T>
  struct Pass {
    std::function<void(const T&)> each;
    std::function<void()> done;
    QString failure;
  };
  template <class T>
  struct Run {
    StoreLoaded<T> items;
    qsizetype next = 0;
    Pass<T> pass;
  };

  // Runs the pass that `begin` makes (from whether the load schedules local
  // reminders) over the load's items once `timer` fires, in place of a pass
  // that has not run; the list goes once handed over.
  template <class T, class Begin>
  void passAfter(QTimer& timer, const StoreChange& change, Begin begin) {
    auto pending = std::make_shared<StoreLoaded<T>>(change.loadedOf<T>());
    const bool schedule = change.reminders == StoreChange::Reminders::load;
    timer.disconnect();
    connect(&timer, &QTimer::timeout, this, [this, pending, schedule, begin] {
      auto run = std::make_shared<Run<T>>(Run<T>{.items = std::exchange(*pending, {}), .pass = begin(schedule)});
      step(run);
    });
    timer.start();
  }

  // One turn's items of a run, then the rest on a later turn.
  template <class T>
  void step(const std::shared_ptr<Run<T>>& run) {
    const qsizetype stop = std::min(run->items.size(), run->next + itemsPerTurn);
    try {
      for (; run->next < stop; ++run->next) run->pass.each(*run->items[run->next]);
    } catch (const std::exception& e) {
      logLine(run->pass.failure + QString::fromUtf8(e.what()) + u'\n');
      run->next = run->items.size();
    }
    if (run->next < run->items.size()) {
      QTimer::singleShot(0, this, [this, run] { step(run); });
      return;
    }
    run->items = {};
    run->pass.done();
  }

  Engine& _engine;
  QTimer _events;
  QTimer _todos;
};

// The period reminder is planned anew from the cycle data it follows, when
// app notifications are switched on or off, and when the cloud-sync policy
// changes (after the store has started the sync it asks for).
void followCycleReminder(Engine& engine, const StoreChange& change) {
  if (change.reminders != StoreChange::Reminders::follow || !engine.find<CycleManager>()) return;
  engine.get<CyclePeriodReminder>().refresh([release = change.hold()] { release({}); });
}

void followCycleReminderSettings(Engine& engine) {
  auto& settings = engine.get<SettingsManager>();
  auto replan = [&engine] {
    if (engine.find<CycleManager>() && engine.isMain()) engine.get<CyclePeriodReminder>().refresh();
  };
  auto seen = std::make_shared<bool>(settings.enableAppNotifications());
  QObject::connect(&settings, &SettingsManager::changed, &settings, [&settings, seen, replan] {
    const bool on = settings.enableAppNotifications();
    if (on != std::exchange(*seen, on)) replan();
  });
  QObject::connect(&settings.cloudSyncChanges, &ChangeCounter::changed, &settings, replan, Qt::QueuedConnection);
}

}  // namespace

void installReminderFollower(Engine& engine) {
  auto& following = engine.get<ReminderFollowing>();
  if (following.connected) return;
  following.connected = true;
  followCycleReminderSettings(engine);
  auto& changes = engine.get<StoreChanges>();
  // A load that could not read its file brings no items: the server's set stops waiting for them.
  QObject::connect(&changes, &StoreChanges::unread, &changes, [&engine](StoreKind store) {
    if (store == StoreKind::events) {
      if (const auto& server = engine.get<EventStorePorts>().serverReminders) server->markEventsDone();
    } else if (store == StoreKind::todos) {
      if (const auto& server = engine.get<TodoStorePorts>().serverReminders) server->markTodosDone();
    }
  });
  QObject::connect(&changes, &StoreChanges::changed, &changes, [&engine](const StoreChange& change) {
    // What an earlier change of items left for later turns goes first.
    const bool items = change.store == StoreKind::events || change.store == StoreKind::todos;
    if (auto* intake = engine.find<ReminderIntake>(); intake && items) intake->slices.drain();
    switch (change.store) {
      case StoreKind::events:
        if (change.serverReminders == StoreChange::ServerReminders::collect)
          return engine.get<LoadedReminders>().events(change);
        return followItemReminders<CalendarEvent, EventStorePorts>(engine, change, 1);
      case StoreKind::todos:
        if (change.serverReminders == StoreChange::ServerReminders::collect)
          return engine.get<LoadedReminders>().todos(change);
        return followItemReminders<TodoItem, TodoStorePorts>(engine, change, 2);
      case StoreKind::courses: return engine.get<CourseReminderFollowing>().follow(change);
      case StoreKind::cycle: return followCycleReminder(engine, change);
      case StoreKind::calendarAccounts: return engine.get<CourseReminderFollowing>().followCategoryVisibility();
      default: return;
    }
  });
}
