// The reminders follow the stores' announced changes: the user's write
// schedules an item that can still fire, a pull may not schedule and cancels
// what the item had, a delete cancels and drops the server's rows.

#include "todo/todo_test_support.h"
#include "wiring/reminder_follower_install.h"

#include <gtest/gtest.h>

namespace {

EventPtr reminderFollowerEvent(const QString& id, const QString& remoteId) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->remoteId = remoteId;
  e->title = id;
  e->categoryId = QStringLiteral("default_category_work");
  e->start = DateTime::local(2025, 5, 2, 9, 0);
  e->end = DateTime::local(2025, 5, 2, 10, 0);
  e->reminders = QList<EventReminder>{EventReminder()};
  return e;
}

TEST(ReminderFollower, EventsScheduleTheUsersWriteCancelOnAPullAndDropOnADelete) {
  EventStoreFixture f;
  f.load();
  auto& local = *f.fakes.notifications;
  auto& server = *f.fakes.reminders;

  f.manager().addEvent(reminderFollowerEvent(QStringLiteral("mine"), QStringLiteral("r-1")));
  f.flush();
  ASSERT_TRUE(waitUntil([&] { return !local.created.isEmpty(); }));
  EXPECT_EQ(local.created, QStringList{"mine"});
  EXPECT_EQ(server.reported, QStringList{"mine"});

  // The server's copy of it comes back: its reminders are not scheduled by the pull.
  auto pulled = reminderFollowerEvent(QStringLiteral("mine"), QStringLiteral("r-1"));
  pulled->title = QStringLiteral("changed elsewhere");
  pulled->updatedAt = DateTime::local(2025, 5, 1, 10, 0);
  std::optional<bool> applied;
  f.manager().upsertFromServer(pulled, Json::object(), [&](bool ok, const QString&) { applied = ok; });
  ASSERT_TRUE(waitUntil([&] { return applied.has_value(); }));
  ASSERT_TRUE(*applied);
  EXPECT_EQ(local.created, QStringList{"mine"});
  EXPECT_EQ(local.cancelled, QStringList{"mine"});
  EXPECT_EQ(server.reported, QStringList{"mine"});

  std::optional<QString> removed;
  f.manager().deleteEvent(QStringLiteral("mine"), [&](const QString& e) { removed = e; });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  EXPECT_EQ(local.cancelled, (QStringList{"mine", "mine"}));
  EXPECT_EQ(server.cancelled, QStringList{"mine"});
}

TEST(ReminderFollower, ToDosScheduleOnlyWhatCanStillFire) {
  TodoStore s;
  s.load();
  auto& local = *s.eventPorts.notifications;
  TodoItem withReminder = makeTodo(QStringLiteral("a"), QStringLiteral("A"), at(2025, 5, 2, 9));
  withReminder.reminders = QList<EventReminder>{EventReminder()};
  s.add(withReminder);
  s.add(makeTodo(QStringLiteral("b"), QStringLiteral("B"), at(2025, 5, 2, 9)));
  EXPECT_EQ(local.created, QStringList{"a"});
  EXPECT_TRUE(local.cancelled.isEmpty()) << "a new to-do without reminders has none to cancel";

  // Its reminder taken away: what it had goes.
  TodoItem without = *s.manager().getTodoById(QStringLiteral("a"));
  without.reminders = QList<EventReminder>{};
  s.update(without);
  EXPECT_EQ(local.created, QStringList{"a"});
  EXPECT_EQ(local.cancelled, QStringList{"a"});
  EXPECT_EQ(s.reminders->reported, (QStringList{"a", "b", "a"}));

  EXPECT_EQ(waitFor([&](auto done) { s.manager().deleteTodos({"a", "b"}, done); }), QString());
  EXPECT_EQ(local.cancelled, (QStringList{"a", "a", "b"}));
  EXPECT_EQ(s.reminders->cancelled, (QStringList{"a", "b"}));
}

}  // namespace
