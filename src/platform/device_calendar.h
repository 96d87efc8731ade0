#pragma once

#include "platform/eds_calendar_backend.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Engine;

// The desktop's own calendar store (Evolution Data Server). Its calls block, so
// they run one after another on one worker thread that owns the connection;
// the answers come back on a later turn of the GUI loop as plain values.
//
// There is no permission to ask for here: a reachable store is an accessible
// one, and an unreachable one (no session bus, no data server) fails every call.
class DeviceCalendar final : public QObject {
  Q_OBJECT

 public:
  using Result = EdsCalendarBackend::Result;
  using Done = std::function<void(Result)>;

  explicit DeviceCalendar(Engine& engine);
  // Ends the call on its way and waits for it; its answer and the calls after
  // it are dropped.
  ~DeviceCalendar() override;

  void listCalendars(QObject* context, Done done);
  void listEvents(const QString& calendarId, qint64 startMs, qint64 endMs, QObject* context, Done done);
  void listEventsByIds(const QString& calendarId, const QStringList& ids, QObject* context, Done done);
  void saveEvent(const QString& calendarId, const QString& icsText, QObject* context, Done done);
  void deleteEvent(const QString& calendarId, const QString& eventId, QObject* context, Done done);

 private:
  void run(QObject* context, std::function<Result(EdsCalendarBackend&)> work, Done done);
  void serve();

  // A plain thread, not a QThread: see EdsCalendarBackend.
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void(EdsCalendarBackend&)>> _jobs;
  bool _stopping = false;
  EdsCalendarBackend* _backend = nullptr;  // the thread's, while it serves
  std::thread _thread;
};
