// Queueing over the real stores: the full re-queue of what the stores still
// hold unsent (which items it queues, which it passes over, and the counts it
// answers), the cancels of queued entries in flight or not, a timetable
// entry adopting the server id its entity was given, and a merge keeping the
// server id a queued entry learnt.

#include "sync/engine/queued_item_changes.h"
#include "sync/sync_queue_world.h"

namespace {

using Op = SyncOperationType;

// Every store loaded from its own file under the world's folder; no kind has a
// processor, so whatever is queued stays held in the queue for the test to read.
struct EnqueueStoresWorld : SyncQueueWorld {
  EnqueueStoresWorld() {
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, nullptr);
    // Every own-cloud calendar starts synced with a server id, so only what a
    // test changes is unsent.
    QList<CalendarAccount> all = CalendarAccountManager::builtInAccounts();
    for (CalendarAccount& a : all) {
      QList<CalendarCategory> calendars;
      for (const auto& held : a.calendars) {
        CalendarCategory c = held;
        c.syncStatus = SyncStatus::synced;
        c.remoteId = QStringLiteral("900");
        calendars << c;
      }
      a.calendars = calendars;
    }
    accounts().setAccounts(all);
    loadStores(lists(), tags(), todos(), records(), notes(), groups(), plans(), courses());
    init();
  }
  ArrangeItem planMade(const QString& name) {
    ArrangeItem plan;
    plan.name = name;
    plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0)};
    std::optional<ArrangeItem> made;
    plans().create(
        plan,
        [&](ArrangeItem created, const QString& e) {
          EXPECT_TRUE(e.isEmpty()) << e.toStdString();
          made = std::move(created);
        },
        true);
    EXPECT_TRUE(waitUntil([&] { return made.has_value(); }));
    return made.value_or(plan);
  }
  QStringList queued() const {
    QStringList out;
    for (const SyncQueueEntryPtr& e : engine->get<SyncQueueManager>().queueItems())
      out << syncEntityTypeName(e->entityType) + u':' + e->entityId + u':' + syncOperationName(e->operationType);
    return out;
  }
  void empty() {
    run(sync().clearQueue());
    ASSERT_TRUE(sync().queueItems().isEmpty());
  }
};

QString syncEnqueueKey(const char* kind, const QString& id, Op op) {
  return QString::fromLatin1(kind) + u':' + id + u':' + syncOperationName(op);
}

// Each kind: one unsent item that is queued and one the scan passes over, and
// the counts it answers; with cloud sync off nothing at all.
TEST(SyncQueueEnqueueAll, QueuesWhatIsUnsentAndPassesOverTheRest) {
  EnqueueStoresWorld w;
  w.changeCalendar(QStringLiteral("default_category_work"), [](CalendarCategory& c) {
    c.remoteId = QString();
    c.syncStatus = SyncStatus::pending;
  });
  // Synced without a server id: it waits for its cloud provisioning, not queued here.
  w.changeCalendar(QStringLiteral("default_category_personal"), [](CalendarCategory& c) { c.remoteId = QString(); });

  const TodoItem fresh = w.addTodo(QStringLiteral("fresh"));
  const TodoItem deleting = w.addTodo(QStringLiteral("deleting"));
  const TodoItem covered = w.addTodo(QStringLiteral("covered"));
  const QList<RecordItem> made = w.createRecords(3);
  ASSERT_EQ(made.size(), 3);
  const NoteItem note = w.createNote(QStringLiteral("读书笔记"));
  const ArrangeItem plan = w.planMade(QStringLiteral("三班倒"));
  const TimetableEntity lonelyTerm = w.saveTerm(QStringLiteral("空学期"), true);
  const TimetableEntity term = w.saveTerm(QStringLiteral("春季学期"), true);
  const CourseEntity course = w.saveCourse(term, QStringLiteral("高等数学"));
  w.empty();

  // What the queue already holds decides whether a to-do or a record is passed over.
  w.run(w.sync().addTodoSyncTask(deleting, Op::remove));
  w.run(w.sync().addTodoSyncTask(covered, Op::create));
  RecordItem changed = made[2];
  changed.value = QStringLiteral("changed");
  w.sync().addRecordSyncTask(made[1], Op::create);  // the same record: passed over
  w.sync().addRecordSyncTask(changed, Op::create);  // an older copy: queued again
  const QStringList before = w.queued();

  // Cloud sync switched off: all zeros, nothing queued.
  w.settings().setEnableCloudSync(false);
  const QMap<QString, int> off = w.run(w.sync().enqueueAllUnsynced());
  EXPECT_EQ(off.keys(), (QStringList{"arrange", "category", "course", "event", "note", "record", "todo", "todoList",
                                     "todoTag"}));
  for (const int n : off) EXPECT_EQ(n, 0);
  EXPECT_EQ(w.queued(), before);
  w.settings().setEnableCloudSync(true);

  const QMap<QString, int> counts = w.run(w.sync().enqueueAllUnsynced());
  const QMap<QString, int> expected{{"category", 1}, {"todoList", 0}, {"todoTag", 0}, {"event", 0}, {"todo", 1},
                                    {"record", 2},   {"note", 1},     {"arrange", 1}, {"course", 2},
                                    {"recordCategory", 1}};
  EXPECT_EQ(counts, expected);

  const QStringList after = w.queued();
  const QList<std::tuple<const char*, QString, bool>> cases{
      {"an unsent calendar", syncEnqueueKey("category", "default_category_work", Op::create), true},
      {"a calendar waiting for its provisioning",
       syncEnqueueKey("category", "default_category_personal", Op::create), false},
      {"an unsent to-do", syncEnqueueKey("todo", fresh.id, Op::create), true},
      {"a to-do whose delete is queued stays a delete", syncEnqueueKey("todo", deleting.id, Op::remove), true},
      {"a to-do whose delete is queued", syncEnqueueKey("todo", deleting.id, Op::create), false},
      {"a record not queued", syncEnqueueKey("record", QString::number(made[0].id), Op::create), true},
      {"a record queued as it stands", syncEnqueueKey("record", QString::number(made[1].id), Op::create), true},
      {"an unsent note", syncEnqueueKey("note", QString::number(note.id), Op::create), true},
      {"an unsent shift plan", syncEnqueueKey("arrange", QString::number(plan.id), Op::create), true},
      {"a term with a course", syncEnqueueKey("course", term.uuid, Op::create), true},
      {"a course", syncEnqueueKey("course", course.uuid, Op::create), true},
      {"a term without courses", syncEnqueueKey("course", lonelyTerm.uuid, Op::create), false},
  };
  for (const auto& [name, key, present] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(after.contains(key), present) << after.join(u' ').toStdString();
  }
  EXPECT_TRUE(after.contains(QStringLiteral("recordCategory:喝水:update"))) << "its records' category is new too";
  EXPECT_EQ(after.count(syncEnqueueKey("todo", covered.id, Op::create)), 1) << "a to-do queued as it stands";
  EXPECT_EQ(after.count(syncEnqueueKey("record", QString::number(made[1].id), Op::create)), 1);
  // The older copy of the changed record is replaced by the stored one.
  const SyncQueueEntryPtr record = w.entry(SyncEntityType::record, QString::number(made[2].id));
  ASSERT_TRUE(record);
  EXPECT_EQ(static_cast<const RecordSyncEntry&>(*record).snapshot->value, made[2].value);

  // A second scan finds everything already queued but the kinds without a queue test.
  const QMap<QString, int> again = w.run(w.sync().enqueueAllUnsynced());
  EXPECT_EQ(again.value("todo"), 0);
  EXPECT_EQ(again.value("record"), 0);
  EXPECT_EQ(w.queued().size(), after.size()) << "one entry per item";
}

// The event scan over the event store as it reads its file: drafts and events
// the server has are not unsent; an own calendar that never got its server id
// holds its events back, a starter calendar waiting for its provisioning is
// queued once ahead of its events; an external calendar's events are queued
// only where they can be written back.
TEST(SyncQueueEnqueueAll, TheEventScanOverTheStoredEvents) {
  EnqueueStoresWorld w;
  QList<CalendarAccount> all;
  for (const auto& held : w.accounts().accounts()) {
    CalendarAccount a = held;
    if (a.id == CalendarAccountManager::defaultAccountId) {
      QList<CalendarCategory> calendars;
      for (const auto& c : a.calendars) calendars << c;
      CalendarCategory mine(QStringLiteral("mine"), a.id, QStringLiteral("我的"));
      mine.syncStatus = SyncStatus::synced;  // and no server id
      calendars << mine;
      a.calendars = calendars;
    }
    all << a;
  }
  for (const auto& [id, type] : {std::pair{QStringLiteral("dav"), CalendarAccountType::caldav},
                                 std::pair{QStringLiteral("ews"), CalendarAccountType::exchange}}) {
    CalendarAccount a;
    a.id = id;
    a.displayName = id;
    a.type = type;
    a.calendars = QList<CalendarCategory>{CalendarCategory(id + QStringLiteral("|cal"), id, id)};
    all << a;
  }
  w.accounts().setAccounts(all);
  w.changeCalendar(QStringLiteral("default_category_personal"), [](CalendarCategory& c) { c.remoteId = QString(); });

  struct Case {
    const char* id;
    const char* category;
    bool queued;
    std::function<void(CalendarEventFields&)> adjust;
  };
  const QList<Case> cases{
      {"unsent", "default_category_work", true, {}},
      {"draft", "default_category_work", false, [](CalendarEventFields& f) { f.isDraft = true; }},
      {"sent", "default_category_work", false, [](CalendarEventFields& f) { f.remoteId = QStringLiteral("55"); }},
      {"held", "mine", false, {}},
      {"starter1", "default_category_personal", true, {}},
      {"starter2", "default_category_personal", true, {}},
      {"caldav", "dav|cal", true, {}},
      {"exchange", "ews|cal", false, {}},
  };
  const auto add = [&](const Case& c) {
    bool stored = false;
    w.events().addEvent(std::make_shared<CalendarEvent>(SyncQueueWorld::event(
                            QString::fromLatin1(c.id), QString::fromLatin1(c.category), c.adjust)),
                        {.syncToServer = false}, [&](const QString& e) {
                          EXPECT_TRUE(e.isEmpty()) << e.toStdString();
                          stored = true;
                        });
    EXPECT_TRUE(waitUntil([&] { return stored; }));
  };
  // An editor's draft lives in the store only, never in the file.
  const auto inFile = [](const Case& c) { return QLatin1String(c.id) != QLatin1String("draft"); };
  for (const Case& c : cases)
    if (inFile(c)) add(c);
  w.loadEvents();
  for (const Case& c : cases)
    if (inFile(c)) { ASSERT_TRUE(w.events().getEvent(QString::fromLatin1(c.id))) << c.id << " read back"; }
  for (const Case& c : cases)
    if (!inFile(c)) add(c);
  w.empty();

  const QMap<QString, int> counts = w.run(w.sync().enqueueAllUnsynced());
  EXPECT_EQ(counts.value("event"), 4);
  EXPECT_EQ(counts.value("category"), 0) << "the provisioning comes with the events, not the calendar scan";
  const QStringList after = w.queued();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(after.contains(syncEnqueueKey("event", QString::fromLatin1(c.id), Op::create)), c.queued)
        << after.join(u' ').toStdString();
  }
  const QString starter = syncEnqueueKey("category", QStringLiteral("default_category_personal"), Op::create);
  EXPECT_EQ(after.count(starter), 1);
  EXPECT_LT(after.indexOf(starter), after.indexOf(syncEnqueueKey("event", QStringLiteral("starter1"), Op::create)));
  EXPECT_FALSE(after.contains(syncEnqueueKey("category", QStringLiteral("mine"), Op::create)));
}

// Cancelling a deleted calendar's entries: its events and itself go, others stay.
TEST(SyncQueueCancel, ACalendarsEntriesGoInFlightOrNot) {
  EnqueueStoresWorld w;
  w.empty();
  CalendarCategory work(QStringLiteral("work"), CalendarAccountManager::defaultAccountId,
                        QStringLiteral("工作"));
  work.remoteId = QStringLiteral("31");
  CalendarCategory home(QStringLiteral("home"), work.accountId, QStringLiteral("家庭"));
  home.remoteId = QStringLiteral("32");
  const auto event = [&](const char* id, const QString& category, bool inFlight) {
    auto e = std::make_shared<EventSyncEntry>(QString::fromLatin1(id), Op::create, w.now(), std::nullopt, category,
                                              SyncQueueWorld::event(QString::fromLatin1(id), category));
    e->isProcessing = inFlight;
    w.sync().enqueueOrMerge(e, false);
  };
  event("a", work.id, false);
  event("b", work.id, true);
  event("c", home.id, false);
  w.sync().addCategorySyncTask(work, Op::update);
  w.sync().addCategorySyncTask(home, Op::update);

  w.run(cancelCalendarSyncTasks(w.sync(), QString(), {QStringLiteral("  ")}));
  EXPECT_EQ(w.queued().size(), 5) << "blank ids and no account change nothing";
  w.run(cancelCalendarSyncTasks(w.sync(), QString(), {work.id}));
  EXPECT_EQ(w.queued(), (QStringList{"event:c:create", "category:home:update"}));
  w.run(cancelCalendarSyncTasks(w.sync(), work.accountId, {}));
  EXPECT_EQ(w.queued(), (QStringList{"event:c:create"})) << "the account's calendars go";
  QStringList stored;
  for (const Json& row : w.storedRows()) stored << json::toQ(row.value("entityId", std::string()));
  EXPECT_EQ(stored, (QStringList{"c"})) << "the file follows";
}

// A deleted note's entry goes; one in flight stays unless the server's own change withdraws it.
TEST(SyncQueueCancel, ANotesEntryInFlightStaysUnlessIncluded) {
  EnqueueStoresWorld w;
  w.empty();
  const NoteItem n = w.createNote(QStringLiteral("便签"));
  const QString id = QString::number(n.id);
  w.sync().addNoteSyncTask(n, Op::update);
  ASSERT_EQ(w.queued().size(), 1);
  cancelPendingNoteTask(w.sync(), id, false);
  EXPECT_TRUE(w.queued().isEmpty());

  w.sync().addNoteSyncTask(n, Op::update);
  w.sync().queueItems()[0]->isProcessing = true;
  cancelPendingNoteTask(w.sync(), id, false);
  EXPECT_EQ(w.queued(), (QStringList{"note:" + id + ":update"})) << "in flight: it stays";
  cancelPendingNoteTask(w.sync(), id, true);
  EXPECT_TRUE(w.queued().isEmpty());
}

// A timetable entity deleted before it has a server id: its entries and rows
// go, unless one is in flight (then the answer is false and nothing changes).
TEST(SyncQueueCancel, ACourseEntryInFlightIsNotCancelled) {
  EnqueueStoresWorld w;
  const TimetableEntity term = w.saveTerm(QStringLiteral("秋季学期"), true);
  const CourseEntity course = w.saveCourse(term, QStringLiteral("线性代数"));
  w.empty();
  w.sync().addCourseSyncTask(course, Op::create);
  w.run(w.sync().persistDirtyQueue());
  ASSERT_EQ(w.storedRows().size(), 1);

  w.sync().queueItems()[0]->isProcessing = true;
  EXPECT_FALSE(w.run(cancelPendingCourseTask(w.sync(), w.store(), course.uuid)));
  EXPECT_EQ(w.queued().size(), 1);
  EXPECT_EQ(w.storedRows().size(), 1);

  w.sync().queueItems()[0]->isProcessing = false;
  EXPECT_TRUE(w.run(cancelPendingCourseTask(w.sync(), w.store(), course.uuid)));
  EXPECT_TRUE(w.queued().isEmpty());
  EXPECT_TRUE(w.storedRows().isEmpty());
  EXPECT_TRUE(w.run(cancelPendingCourseTask(w.sync(), w.store(), QStringLiteral("never-queued"))));
}

// The server id a timetable entity was given reaches its queued entries that lack one.
TEST(SyncQueueCourseIdentity, AnEntryWithoutServerIdAdoptsIt) {
  EnqueueStoresWorld w;
  const TimetableEntity term = w.saveTerm(QStringLiteral("夏季学期"), true);
  const CourseEntity course = w.saveCourse(term, QStringLiteral("概率论"));
  w.empty();
  w.sync().addCourseSyncTask(course, Op::create);
  w.run(w.sync().persistDirtyQueue());
  for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-4"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    w.run(bindPendingCourseIdentity(w.sync(), course.uuid, bad));
    const SyncQueueEntryPtr e = w.entry(SyncEntityType::course, course.uuid);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operationType, Op::create);
    EXPECT_FALSE(e->remoteId.has_value() && !e->remoteId->isEmpty());
  }
  w.run(bindPendingCourseIdentity(w.sync(), course.uuid, QStringLiteral(" 77 ")));
  const SyncQueueEntryPtr e = w.entry(SyncEntityType::course, course.uuid);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->operationType, Op::update);
  EXPECT_EQ(e->remoteId.value_or(QString()), QStringLiteral("77"));
  const auto& entry = static_cast<const CourseSyncEntry&>(*e);
  ASSERT_TRUE(entry.snapshot);
  EXPECT_EQ(courseSync(*entry.snapshot).remoteId, QStringLiteral("77"));
  const QList<Json> rows = w.storedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("remoteId", std::string()), "77");
  EXPECT_EQ(rows[0].value("operationType", std::string()), "update");

  // An entry that has a server id keeps it.
  w.run(bindPendingCourseIdentity(w.sync(), course.uuid, QStringLiteral("78")));
  EXPECT_EQ(w.entry(SyncEntityType::course, course.uuid)->remoteId.value_or(QString()), QStringLiteral("77"));
}

// An edit that reaches the queue while its store has not booked the server id
// a stale upload reply left on the queued entry comes without that id: the
// merged entry keeps it, snapshot included, through the queue file, so the
// next push updates that row instead of making a second. An edit in another
// calendar is another server row and takes nothing.
TEST(SyncQueueMerge, AnEditKeepsTheServerIdTheQueuedEntryLearnt) {
  EnqueueStoresWorld w;
  const RecordItem record = w.createRecords(1).value(0);
  const TodoItem todo = w.addTodo(QStringLiteral("merge-todo"));
  const NoteItem note = SyncQueueWorld::note(5, QStringLiteral("便签"));
  const CalendarEvent event = SyncQueueWorld::event(QStringLiteral("merge-event"), QStringLiteral("default_category_work"));
  CalendarEvent moved = event;
  moved.categoryId = QStringLiteral("default_category_personal");
  struct Case {
    const char* name;
    SyncEntityType type;
    QString id;
    std::function<void(Op)> queue;
    Op edit;
    bool keeps;
  };
  const QList<Case> cases{
      {"record edited", SyncEntityType::record, QString::number(record.id),
       [&](Op op) { w.sync().addRecordSyncTask(record, op); }, Op::update, true},
      {"record queued again as new", SyncEntityType::record, QString::number(record.id),
       [&](Op op) { w.sync().addRecordSyncTask(record, op); }, Op::create, true},
      {"note edited", SyncEntityType::note, QStringLiteral("5"), [&](Op op) { w.sync().addNoteSyncTask(note, op); },
       Op::update, true},
      {"note deleted", SyncEntityType::note, QStringLiteral("5"), [&](Op op) { w.sync().addNoteSyncTask(note, op); },
       Op::remove, true},
      {"to-do edited", SyncEntityType::todo, todo.id, [&](Op op) { (void)w.run(w.sync().addTodoSyncTask(todo, op)); },
       Op::update, true},
      {"event edited", SyncEntityType::event, event.id,
       [&](Op op) { (void)w.run(w.sync().addEventSyncTask(event, op)); }, Op::update, true},
      {"event moved to another calendar", SyncEntityType::event, event.id,
       [&](Op op) { (void)w.run(w.sync().addEventSyncTask(op == Op::create ? event : moved, op)); }, Op::update,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.empty();
    c.queue(Op::create);
    SyncQueueEntryPtr queued = w.entry(c.type, c.id);
    ASSERT_TRUE(queued);
    // What a push whose reply came back stale leaves: the server's id on the
    // entry, not in the store.
    ASSERT_EQ(w.sync().adoptServerAssignedId(*queued, 41), QStringLiteral("41"));
    c.queue(c.edit);
    w.run(w.sync().persistDirtyQueue());
    const QList<Json> rows = w.storedRows();
    ASSERT_EQ(rows.size(), 1);
    const SyncQueueEntryPtr read = SyncQueueEntry::fromDbMap(rows[0], SyncEntryReadContext{});
    ASSERT_TRUE(read);
    const QString expected = c.keeps ? QStringLiteral("41") : QString();
    EXPECT_EQ(read->remoteId.value_or(QString()), expected);
    if (c.type != SyncEntityType::event && c.edit != Op::remove) {  // (an event's push reads the entry's id)
      EXPECT_EQ(read->snapshotRemoteId().value_or(QString()), expected) << "the copy that is sent names the row too";
    }
    EXPECT_EQ(read->operationType, c.edit == Op::remove ? Op::remove : c.keeps ? Op::update : c.edit);
  }
}

}  // namespace
