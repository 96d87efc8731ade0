// The sync queue and the reminders follow the stores' announced changes. The
// user's write and delete each queue one task; a change pulled through the
// store's server operations is told exactly once like the user's own, marked
// pulled, and queues nothing. The user's write schedules an item that can still
// fire, a pull may not schedule and cancels what the item had, a delete cancels
// and drops the server's rows.

#include "note/note_test_support.h"
#include "todo/todo_test_support.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/sync_queue_install.h"

#include <gtest/gtest.h>

namespace {

// Counts the changes a store tells, and how many of them came from a pull.
struct SyncFollowerChanges {
  int told = 0, pulled = 0;
  SyncFollowerChanges(Engine& engine, StoreKind store) {
    QObject::connect(&engine.get<StoreChanges>(), &StoreChanges::changed, [this, store](const StoreChange& c) {
      if (c.store != store) return;
      ++told;
      if (c.pulled) ++pulled;
    });
  }
};

// An hour on 2 May 2025 with one reminder.
EventPtr storeFollowerEvent(const QString& id, const QString& remoteId) {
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

TEST(SyncQueueFollower, EventsQueueTheUsersWriteAndDeleteButNeverAPull) {
  EventStoreFixture f;
  f.load();
  SyncFollowerChanges changes(*f.engine, StoreKind::events);
  using Op = EventSyncQueue::Operation;

  f.manager().addEvent(storeFollowerEvent(QStringLiteral("mine"), {}));
  f.flush();
  EXPECT_EQ(f.fakes.sync->tasks, (QList<std::pair<QString, Op>>{{"mine", Op::create}}));
  EXPECT_EQ(changes.told, 1);

  bool applied = false, answered = false;
  f.manager().upsertFromServer(storeFollowerEvent(QStringLiteral("theirs"), QStringLiteral("r-1")), Json::object(),
                               [&](bool ok, const QString&) { applied = ok, answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_TRUE(applied);
  EXPECT_EQ(changes.told, 2);
  EXPECT_EQ(changes.pulled, 1);
  EXPECT_EQ(f.fakes.sync->tasks.size(), 1) << "a pulled event went back to the server";

  std::optional<QString> removed;
  f.manager().deleteByRemoteId(QStringLiteral("r-1"), [&](const QString& e) { removed = e; });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  EXPECT_EQ(changes.pulled, 2);
  EXPECT_EQ(f.fakes.sync->tasks.size(), 1) << "a delete pulled from the server went back to it";

  removed.reset();
  f.manager().deleteEvent(QStringLiteral("mine"), [&](const QString& e) { removed = e; });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  EXPECT_EQ(f.fakes.sync->tasks, (QList<std::pair<QString, Op>>{{"mine", Op::create}, {"mine", Op::remove}}));
  EXPECT_EQ(changes.told, 4);
}

// An import of 10,000 events reaches each follower of the store (the sync
// queue, the local reminders, the server's reminder rows) a slice per turn of
// the loop, in the file's order, and a change made right after it waits for
// the rest: the deletion of an imported event follows that event's create.
TEST(StoreFollowers, AVeryLargeImportIsFollowedInSlicesAndALaterChangeComesAfterIt) {
  using Op = EventSyncQueue::Operation;
  struct Follower {
    const char* name;
    // What the follower took of the import, in order.
    std::function<QStringList(const RecordingPorts&)> taken;
    // Whether it took the deletion, after all of the import.
    std::function<bool(const RecordingPorts&)> tookTheDeletion;
  };
  const QString deleted = QStringLiteral("imported-5000");
  const QList<Follower> followers{
      {"sync queue",
       [](const RecordingPorts& p) {
         QStringList out;
         for (const auto& [id, op] : p.sync->tasks)
           if (op == Op::create) out << id;
         return out;
       },
       [&](const RecordingPorts& p) {
         return p.sync->tasks.size() == 10001 && p.sync->tasks.last() == std::pair<QString, Op>{deleted, Op::remove};
       }},
      {"local reminders", [](const RecordingPorts& p) { return p.notifications->created; },
       [&](const RecordingPorts& p) { return p.notifications->cancelled == QStringList{deleted}; }},
      {"server reminder rows", [](const RecordingPorts& p) { return p.reminders->reported; },
       [&](const RecordingPorts& p) { return p.reminders->cancelled == QStringList{deleted}; }},
  };
  EventStoreFixture f;
  f.load();
  QList<EventPtr> events;
  QStringList ids;
  for (int i = 0; i < 10000; ++i) {
    ids << QStringLiteral("imported-%1").arg(i);
    events << storeFollowerEvent(ids.last(), {});
  }
  std::optional<QString> stored;
  QList<qsizetype> takenAtOnce;
  f.manager().addEventListAsync(events, QStringLiteral("default_category_work"), [&](const QString& e) {
    stored = e;
    for (const Follower& follower : followers) takenAtOnce << follower.taken(f.fakes).size();
  });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 60000));
  ASSERT_EQ(*stored, QString());
  std::optional<QString> removed;
  QList<QStringList> takenAtTheDeletion;
  f.manager().deleteEvent(deleted, [&](const QString& e) {
    removed = e;
    for (const Follower& follower : followers) takenAtTheDeletion << follower.taken(f.fakes);
  });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }, 60000));
  ASSERT_EQ(*removed, QString());
  for (qsizetype i = 0; i < followers.size(); ++i) {
    const Follower& follower = followers[i];
    SCOPED_TRACE(follower.name);
    EXPECT_LT(takenAtOnce[i], 10000) << "the whole import was taken in the turn that stored it";
    EXPECT_EQ(takenAtTheDeletion[i], ids) << "the deletion did not wait for the import";
    EXPECT_TRUE(waitUntil([&] { return follower.tookTheDeletion(f.fakes); }, 20000));
  }
}

TEST(SyncQueueFollower, ToDosQueueTheUsersWritesAndDeleteButNeverAPull) {
  TodoStore s;
  s.load();
  SyncFollowerChanges changes(*s.engine, StoreKind::todos);
  s.add(makeTodo(QStringLiteral("mine"), QStringLiteral("mine")));
  TodoItem edited = *s.manager().getTodoById(QStringLiteral("mine"));
  edited.title = QStringLiteral("mine, edited");
  s.update(edited);
  // A welcome tip stays on this device.
  s.add(makeTodo(QStringLiteral("tip_first"), QStringLiteral("tip")));
  EXPECT_EQ(s.sync->tasks, (QList<std::pair<QString, SyncOperationType>>{{"mine", SyncOperationType::create},
                                                                          {"mine", SyncOperationType::update}}));
  EXPECT_EQ(changes.told, 3);

  TodoItem pulled = makeTodo(QStringLiteral("theirs"), QStringLiteral("theirs"));
  pulled.remoteId = QStringLiteral("r-1");
  std::optional<bool> applied;
  s.manager().upsertFromServer(pulled, Json::object(), [&](bool ok, const QString&) { applied = ok; });
  ASSERT_TRUE(waitUntil([&] { return applied.has_value(); }));
  EXPECT_TRUE(*applied);
  EXPECT_EQ(waitFor([&](auto done) { s.manager().deleteByRemoteId(QStringLiteral("r-1"), done); }), QString());
  EXPECT_EQ(changes.told, 5);
  EXPECT_EQ(changes.pulled, 2);
  EXPECT_EQ(s.sync->tasks.size(), 2) << "a pulled to-do went back to the server";

  EXPECT_EQ(waitFor([&](auto done) { s.manager().deleteTodo(QStringLiteral("mine"), done); }), QString());
  EXPECT_EQ(s.sync->tasks.last(), (std::pair<QString, SyncOperationType>{"mine", SyncOperationType::remove}));
  EXPECT_EQ(changes.told, 6);
}

TEST(SyncQueueFollower, NotesQueueTheUsersNoteAndDeleteButNeverAPull) {
  NoteStore s;
  ASSERT_EQ(s.load(), QString());
  SyncFollowerChanges changes(*s.engine, StoreKind::notes);
  const NoteItem mine = s.create(s.make(QStringLiteral("mine"), QStringLiteral("<p>text</p>")));
  ASSERT_EQ(s.sync->tasks.size(), 1);
  EXPECT_EQ(s.sync->tasks[0].operation, SyncOperationType::create);

  NoteItem theirs = s.make(QStringLiteral("theirs"), QStringLiteral("<p>from the server</p>"));
  theirs.remoteId = QStringLiteral("r-1");
  theirs.syncStatus = 1;
  std::optional<QString> pulled;
  s.manager().applyServerChanges({NoteServerChange::upsert(theirs)}, [&](QSet<QString>, const QString& e) { pulled = e; });
  ASSERT_TRUE(waitUntil([&] { return pulled.has_value(); }));
  EXPECT_EQ(*pulled, QString());
  EXPECT_EQ(changes.told, 2);
  EXPECT_EQ(changes.pulled, 1);
  EXPECT_EQ(s.sync->tasks.size(), 1) << "a pulled note went back to the server";

  NoteItem uploaded = mine;
  uploaded.remoteId = QStringLiteral("r-mine");
  ASSERT_EQ(s.update(uploaded).second, QString());
  ASSERT_EQ(s.remove(mine.id), QString());
  ASSERT_EQ(s.sync->tasks.size(), 2);
  EXPECT_EQ(s.sync->tasks[1].operation, SyncOperationType::remove);
  EXPECT_EQ(s.sync->cancelled, (QList<std::pair<QString, bool>>{{QString::number(mine.id), false}}));
  EXPECT_EQ(changes.told, 4);
}

TEST(ReminderFollower, EventsScheduleTheUsersWriteCancelOnAPullAndDropOnADelete) {
  EventStoreFixture f;
  f.load();
  auto& local = *f.fakes.notifications;
  auto& server = *f.fakes.reminders;

  f.manager().addEvent(storeFollowerEvent(QStringLiteral("mine"), QStringLiteral("r-1")));
  f.flush();
  ASSERT_TRUE(waitUntil([&] { return !local.created.isEmpty(); }));
  EXPECT_EQ(local.created, QStringList{"mine"});
  EXPECT_EQ(server.reported, QStringList{"mine"});

  // The server's copy of it comes back: its reminders are not scheduled by the pull.
  auto pulled = storeFollowerEvent(QStringLiteral("mine"), QStringLiteral("r-1"));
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
