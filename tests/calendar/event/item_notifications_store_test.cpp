#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "reminders/notifications/item_notification_scheduler.h"

#include "calendar/event/notification_fakes.h"
#include "support/event_loop.h"
#include "wiring/reminder_follower_install.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The event store with the real scheduler as its notification port: its
// changes reach the notification manager as requests and cancellations.
TEST(ItemNotificationsInTheStore, AddUpdateDeleteAndDescribe) {
  QTemporaryDir dir;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 1, 8).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock}};
  auto fake = std::make_shared<FakeNotifications>();
  fake->answerLater = true;
  engine.get<EventStorePorts>().notifications = std::make_shared<ItemNotificationScheduler>(engine, fake);
  installReminderFollower(engine);
  auto& store = engine.get<EventManager>();

  CalendarEventFields f;
  f.id = QStringLiteral("a");
  f.title = QStringLiteral("Standup");
  f.start = DateTime::local(2025, 3, 3, 9);
  f.end = DateTime::local(2025, 3, 3, 9, 15);
  f.recurrence = EventRecurrence(FrequencyType::weekly);
  f.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(Duration(5 * 60'000'000LL), ReminderTriggerType::beforeStart),
                    ReminderAction::notification)};
  store.addEvent(std::make_shared<CalendarEvent>(f));
  ASSERT_TRUE(waitUntil([&] { return fake->scheduled.size() == 2; }));
  EXPECT_EQ(fake->owners(), (QStringList{"a__2025-03-10", "a"}));

  // A moved start replaces what was scheduled (the window ends on 11 March at 08:00).
  f.start = DateTime::local(2025, 3, 4, 7);
  f.end = DateTime::local(2025, 3, 4, 7, 15);
  fake->scheduled.clear();
  store.updateEvent(std::make_shared<CalendarEvent>(f));
  ASSERT_TRUE(waitUntil([&] { return fake->scheduled.size() == 2; })) << fake->calls.join(u';').toStdString();
  EXPECT_EQ(fake->owners(), (QStringList{"a__2025-03-11", "a"}));
  EXPECT_TRUE(fake->scheduled.last().fireTime.isAtSameMomentAs(DateTime::local(2025, 3, 4, 6, 55)));

  // An occurrence copy describes the stored master's rule.
  const auto copy = store.getEvent(QStringLiteral("a__2025-03-11"));
  ASSERT_TRUE(copy);
  const QString described = copy->getRecurrenceDescription(
      [&](const QString& id) -> std::shared_ptr<const CalendarItem> { return store.getEvent(id); });
  EXPECT_EQ(described, store.getEvent(QStringLiteral("a"))->getRecurrenceDescription({}));
  EXPECT_NE(described, QStringLiteral("单次"));

  fake->calls.clear();
  bool deleted = false;
  store.deleteEvent(QStringLiteral("a"), [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted && fake->calls.contains(QStringLiteral("cancel a")); }));
}

}  // namespace
