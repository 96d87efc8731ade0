// A full rebuild of the local notifications over 2 000 events with a reminder
// each: its wall time, and the longest time the event loop (the GUI thread)
// waits while it runs, which must stay within 50 ms.

#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/freedesktop_notification_center.h"
#include "reminders/notifications/notification_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

void waitFor(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void NotificationRebuild2000(benchmark::State& state) {
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 3, 8).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock}};
  // No desktop: requests stay pending, which is all a rebuild makes.
  auto center = std::make_shared<FreedesktopNotificationCenter>(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("bench")),
      [&] { return clock->nowMillis(); });
  auto& notifications = engine.get<NotificationManager>();
  notifications.setCenter(center);
  bool ready = false;
  notifications.init([&] { ready = true; });
  waitFor(ready);
  auto& events = engine.get<EventManager>();
  for (int i = 0; i < 2000; ++i) {
    CalendarEventFields f;
    f.id = QStringLiteral("e%1").arg(i);
    f.title = QStringLiteral("事项 %1").arg(i);
    f.start = DateTime::local(2025, 3, 4, 9).addDays(i % 300).addHours(i % 10);
    f.end = f.start->addMinutes(30);
    f.reminders = QList<EventReminder>{EventReminder(
        ReminderTrigger::relative(Duration(10 * 60'000'000LL), ReminderTriggerType::beforeStart), ReminderAction::notification)};
    bool added = false;
    events.addEvent(std::make_shared<CalendarEvent>(f), [&](const QString&) { added = true; });
    waitFor(added);
  }
  double worstStallMs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    double stall = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    probe.start();
    bool done = false;
    notifications.rebuildLocalNotifications([&](const QString&) { done = true; });
    waitFor(done);
    probe.stop();
    worstStallMs = std::max(worstStallMs, stall);
    if (center->pendingRequests().size() != 2000) state.SkipWithError("not every reminder was scheduled");
  }
  state.counters["max_gui_stall_ms"] = worstStallMs;
}
BENCHMARK(NotificationRebuild2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
