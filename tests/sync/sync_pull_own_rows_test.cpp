// A drain cut off after the server stored a create and before its reply came
// back (the app killed mid-push): the next pull brings the row back with this
// device's client id while the create is still queued. For every kind whose
// rows carry the client id, the row stays staged, the queued create becomes
// the update of that row, and the device ends with one item on one server
// row, whether or not the server drops repeated client ids itself.

#include "sync/sync_pull_world.h"

#include "accounts/calendar_account_manager.h"
#include "arrange/arrange_manager.h"
#include "course/course_manager.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/app_sync_processors.h"

#include <gtest/gtest.h>

namespace {

struct OwnRowsWorld : SyncPullWorld {
  OwnRowsWorld() { installAppSyncProcessors(*engine); }
  void start() {
    loadStores(notes(), groups(), records(), plans(), courses());
    SyncPullWorld::start();
  }
};

// One kind: how an item is made and queued, and how the device's copies of it read.
struct Kind {
  const char* name;
  SyncEntityType type;
  ServerDataType wire;
  // Another device's item of this kind, as the data of its row; null for a
  // kind whose client ids never meet another device's (uuids).
  Json otherDevicesData;
  // Makes the item, queues its create, and answers its queue id.
  std::function<QString(OwnRowsWorld&)> make;
  // The remote ids of the device's copies of it (an empty text for one not bound).
  std::function<QStringList(OwnRowsWorld&)> copies;
};

const QString kTitle = QStringLiteral("断点续传");

QList<Kind> kinds() {
  return {
      {"note", SyncEntityType::note, ServerDataType::note,
       Json{{"title", "别处的便签"}, {"content", "<p>别处</p>"}, {"created_at", 1600000000000}, {"updated_at", 1600000000000}},
       [](OwnRowsWorld& w) {
         const NoteItem n = w.createNote(kTitle);
         (void)w.sync().addNoteSyncTask(n, SyncOperationType::create);
         return QString::number(n.id);
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const NotePtr& n : w.notes().notes())
           if (n->title == kTitle) out << n->remoteId.value_or(QString());
         return out;
       }},
      {"record", SyncEntityType::record, ServerDataType::record,
       Json{{"name", "别处的记录"}, {"value", "9"}, {"year", 2026}, {"month", 4}, {"day", 2}},
       [](OwnRowsWorld& w) {
         const QList<RecordItem> made = storeOfflineRecords(w.records(), kTitle, 1);
         EXPECT_EQ(made.size(), 1);
         if (made.isEmpty()) return QString();
         (void)w.sync().addRecordSyncTask(made.first(), SyncOperationType::create);
         return QString::number(made.first().id);
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const RecordPtr& r : w.records().allRecords())
           if (r->name == kTitle && !r->isDeleted) out << r->remoteId;
         return out;
       }},
      {"shift plan", SyncEntityType::arrange, ServerDataType::arrange,
       Json{{"name", "别处的排班"}, {"start_year", 2026}, {"start_month", 1}, {"start_day", 1}, {"end_year", 2026},
            {"end_month", 6}, {"end_day", 30}, {"enable", true}, {"work_list", "[]"}, {"date_work_list", "[]"}},
       [](OwnRowsWorld& w) {
         ArrangeItem plan;
         plan.name = kTitle;
         plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0)};
         plan.startYear = 2026, plan.startMonth = 5, plan.startDay = 1;
         plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
         std::optional<ArrangeItem> made;
         w.plans().create(plan, [&](ArrangeItem created, const QString&) { made = created; }, false);
         EXPECT_TRUE(waitUntil([&] { return made.has_value(); }));
         if (!made) return QString();
         (void)w.sync().addArrangeSyncTask(*made, SyncOperationType::create);
         return QString::number(made->id);
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const ArrangeItem& p : w.plans().getAll())
           if (p.name == kTitle && !p.isDelete) out << (p.syncId > 0 ? QString::number(p.syncId) : QString());
         return out;
       }},
      {"course", SyncEntityType::course, ServerDataType::course, Json(),
       [](OwnRowsWorld& w) {
         const TimetableEntity term = w.saveTerm(QStringLiteral("春季学期"), false);
         const CourseEntity c = w.saveCourse(term, kTitle);
         (void)w.sync().addCourseSyncTask(c, SyncOperationType::create);
         return c.uuid;
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const TimetableEntity& t : w.courses().timetables())
           for (const CourseEntity& c : w.courses().coursesFor(t.uuid))
             if (c.name == kTitle) out << c.remoteId;
         return out;
       }},
      {"note group", SyncEntityType::noteGroup, ServerDataType::noteGroup, Json(),
       [](OwnRowsWorld& w) {
         w.groups().serverSupported = true;  // as the service's note-group protocol says
         std::optional<QString> uuid;
         w.groups().createGroup(kTitle, 0xFF2196F3, [&](QString made, const QString&) { uuid = made; });
         EXPECT_TRUE(waitUntil([&] { return uuid.has_value(); }));
         const std::optional<NoteGroupEntry> group = uuid ? w.groups().group(*uuid) : std::nullopt;
         if (!group) return QString();
         (void)w.sync().addNoteGroupSyncTask(*group);
         return group->stableKey();
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const NoteGroupEntry& g : w.groups().groups())
           if (g.name() == kTitle) out << g.remoteId;
         return out;
       }},
      {"calendar", SyncEntityType::category, ServerDataType::category, Json(),
       [](OwnRowsWorld& w) {
         CalendarCategory c(QStringLiteral("own_rows_calendar"), QStringLiteral("default_account"), kTitle);
         EXPECT_TRUE(w.accounts().addCategory(QStringLiteral("default_account"), c));
         const std::shared_ptr<const CalendarCategory> stored = w.accounts().getCategory(c.id);
         if (!stored) return QString();
         (void)w.sync().addCategorySyncTask(*stored, SyncOperationType::create);
         return stored->id;
       },
       [](OwnRowsWorld& w) {
         QStringList out;
         for (const CalendarCategory& c : w.accounts().getAllCategories())
           if (c.name == kTitle) out << c.remoteId;
         return out;
       }},
  };
}

}  // namespace

TEST(SyncPullOwnRows, ACreateWhoseReplyWasCutOffIsOneItemOnOneServerRow) {
  for (const Kind& kind : kinds()) {
    for (const bool serverDropsRepeats : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (serverDropsRepeats ? ", server drops repeats" : ", server keeps repeats"));
      OwnRowsWorld w;
      w.server.clientIdDedupe = serverDropsRepeats;
      w.start();
      const int wire = wireNumber(kind.wire);
      w.server.pushFaults = {SyncServiceEmulator::Fault::cutAfterStore};
      const QString queued = kind.make(w);
      ASSERT_FALSE(queued.isEmpty());
      ASSERT_TRUE(waitUntil([&] {
        const SyncQueueEntryPtr e = w.entry(kind.type, queued);
        return e && e->retryCount == 1 && !e->isProcessing;
      }, 20000));
      ASSERT_EQ(w.serverRowCount(wire), 1);
      qint64 rowId = 0;
      for (const auto& r : w.server.rowsOf(7))
        if (r.dataType == wire) rowId = r.id;
      const QString remote = QString::number(rowId);

      // The restart's pull comes before the queue is drained.
      w.pull();
      EXPECT_EQ(kind.copies(w).size(), 1) << "no second item from its own row";

      w.advance(60'000);
      w.sync().wake();
      ASSERT_TRUE(w.drained());
      EXPECT_EQ(w.serverRowCount(wire), 1) << "an update of the stored row";
      w.pull();
      EXPECT_EQ(kind.copies(w), QStringList{remote});
    }
  }
}

// Notes, records and shift plans name their rows by a local number, which
// the account's other devices use for items of their own: such a row is
// another item, stored beside this device's, whose create keeps its own row.
TEST(SyncPullOwnRows, AnotherDevicesItemOfTheSameLocalNumberIsNotTakenForThisOne) {
  for (const Kind& kind : kinds()) {
    if (kind.otherDevicesData.is_null()) continue;
    SCOPED_TRACE(kind.name);
    OwnRowsWorld w;
    w.server.clientIdDedupe = false;
    w.start();
    const int wire = wireNumber(kind.wire);
    w.server.pushFaults = {SyncServiceEmulator::Fault::status500};  // this device's create not stored yet
    const QString queued = kind.make(w);
    ASSERT_FALSE(queued.isEmpty());
    ASSERT_TRUE(waitUntil([&] {
      const SyncQueueEntryPtr e = w.entry(kind.type, queued);
      return e && e->retryCount == 1 && !e->isProcessing;
    }, 20000));
    SyncServiceEmulator::Row& seeded = w.seed(kind.wire, kind.otherDevicesData);
    seeded.clientId = queued;
    const qint64 theirId = seeded.id;
    const QString theirRow = QString::number(theirId), theirData = seeded.data;

    w.pull();
    EXPECT_FALSE(w.staged(kind.wire).contains(theirRow)) << "applied, not held for this device's item";
    const SyncQueueEntryPtr entry = w.entry(kind.type, queued);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->remoteId.value_or(QString()), theirRow) << "this device's create keeps its own row";
    w.advance(60'000);
    w.sync().wake();
    ASSERT_TRUE(w.drained());
    for (const auto& r : w.server.rowsOf(7))
      if (r.id == theirId) EXPECT_EQ(r.data, theirData) << "the other device's row is left as it was";
    const QStringList mine = kind.copies(w);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_NE(mine.first(), theirRow);
  }
}
