#include "platform/device_calendar.h"

#include <QPointer>

DeviceCalendar::DeviceCalendar(Engine&) : _thread([this] { serve(); }) {}

DeviceCalendar::~DeviceCalendar() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _jobs.clear();
    // The call under way ends now rather than at the end of its waits.
    if (_backend) _backend->cancel();
  }
  _wake.notify_all();
  _thread.join();
}

void DeviceCalendar::serve() {
  // Made, used and destroyed on this thread; its connection is made on first use.
  auto backend = std::make_unique<EdsCalendarBackend>();
  {
    std::lock_guard lock(_mutex);
    _backend = backend.get();
  }
  for (;;) {
    std::function<void(EdsCalendarBackend&)> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) {
        _backend = nullptr;
        break;
      }
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job(*backend);  // its answer is queued to the GUI loop by now
    backend->releaseLastRead();
  }
}

void DeviceCalendar::run(QObject* context, std::function<Result(EdsCalendarBackend&)> work, Done done) {
  QPointer<QObject> guard(context);
  QPointer<DeviceCalendar> self(this);
  auto job = [self, work = std::move(work), done = std::move(done), guard](EdsCalendarBackend& backend) mutable {
    Result result = work(backend);
    // Queued to this service: never inside the call that asked, and dropped with it.
    QMetaObject::invokeMethod(
        self.data(),
        [done = std::move(done), result = std::move(result), guard]() mutable {
          if (done && guard) done(std::move(result));
        },
        Qt::QueuedConnection);
  };
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void DeviceCalendar::listCalendars(QObject* context, Done done) {
  run(context, [](EdsCalendarBackend& b) { return b.listCalendars(); }, std::move(done));
}

void DeviceCalendar::listEvents(const QString& calendarId, qint64 startMs, qint64 endMs, QObject* context, Done done) {
  run(context, [calendarId, startMs, endMs](EdsCalendarBackend& b) { return b.listEvents(calendarId, startMs, endMs); },
      std::move(done));
}

void DeviceCalendar::listEventsByIds(const QString& calendarId, const QStringList& ids, QObject* context, Done done) {
  run(context, [calendarId, ids](EdsCalendarBackend& b) { return b.listEventsByIds(calendarId, ids); }, std::move(done));
}

void DeviceCalendar::saveEvent(const QString& calendarId, const QString& icsText, QObject* context, Done done) {
  run(context, [calendarId, icsText](EdsCalendarBackend& b) { return b.saveEvent(calendarId, icsText); },
      std::move(done));
}

void DeviceCalendar::deleteEvent(const QString& calendarId, const QString& eventId, QObject* context, Done done) {
  run(context, [calendarId, eventId](EdsCalendarBackend& b) { return b.deleteEvent(calendarId, eventId); },
      std::move(done));
}
