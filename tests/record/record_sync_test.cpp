// The record store's sync hooks: uploads to make, acknowledgements, pulled
// records and pulled tracker settings.

#include "record/record_manager.h"
#include "record/record_test_support.h"

namespace {

QSet<QString> pull(RecordStore& s, const QList<RecordServerChange>& changes, QString* error = nullptr) {
  std::optional<QSet<QString>> handled;
  s.manager().applyServerChanges(changes, [&](QSet<QString> h, const QString& e) {
    if (error) *error = e;
    handled = h;
  });
  EXPECT_TRUE(waitUntil([&] { return handled.has_value(); }));
  return handled.value_or(QSet<QString>{});
}

RecordItem pulledRecord(const QString& remoteId, const QString& name, const QString& value) {
  RecordItem r = recordOf(name, value, 2025, 3, 1);
  r.remoteId = remoteId;
  r.updatedAt = 1700000000000;
  return r;
}

void acknowledge(RecordStore& s, qint64 id, const QString& remoteId, const QString& uploaded, qint64 time,
                 bool stale = false) {
  bool done = false;
  s.manager().acknowledgeServerId(id, remoteId, uploaded, time, [stale] { return stale; }, false,
                                  [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST(RecordSync, PulledChangesYieldToLocalOnesAndToNewerCopies) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  const RecordItem edited = s.create(recordOf("跑步", "5", 2025, 3, 1));
  const RecordItem confirmed = s.create(recordOf("跑步", "6", 2025, 3, 2));
  acknowledge(s, edited.id, "r-edited", json::dump(s.manager().getRecord(edited.id)->toJson()), 5);
  acknowledge(s, confirmed.id, "r-confirmed", json::dump(s.manager().getRecord(confirmed.id)->toJson()), 5);
  RecordItem change = *s.manager().getRecord(edited.id);
  change.value = "7";
  ASSERT_EQ(s.update(change), QString());  // a local change waiting for upload
  s.sync->pendingRemoteIds.insert("r-queued");
  const QSet<QString> handled = pull(s, {RecordServerChange::upsert(pulledRecord("r-edited", "跑步", "99"), 9),
                                         RecordServerChange::upsert(pulledRecord("r-confirmed", "跑步", "99"), 5),
                                         RecordServerChange::upsert(pulledRecord("r-queued", "跑步", "99"), 9),
                                         RecordServerChange::upsert(pulledRecord("r-new", "游泳 ", "1"), 3),
                                         RecordServerChange::upsert(pulledRecord("r-new", "游泳 ", "2"), 4)});
  EXPECT_EQ(handled, (QSet<QString>{"r-confirmed", "r-new"}));
  EXPECT_EQ(s.manager().getRecord(edited.id)->value, "7");
  EXPECT_EQ(s.manager().getRecord(confirmed.id)->value, "6");  // revision 5 is not newer than 5
  const auto swim = s.manager().getRecordListByName("游泳");
  ASSERT_EQ(swim.size(), 1);
  EXPECT_EQ(swim[0].value, "2");  // the last change of a remote id wins
  EXPECT_EQ(swim[0].name, "游泳");
  EXPECT_EQ(swim[0].serverRevision, 4);
  EXPECT_FALSE(swim[0].needsCloudSync);
  bool swimQueued = false;
  for (const auto& t : s.sync->categoryTasks) swimQueued |= t.category.name == "游泳";
  EXPECT_TRUE(swimQueued);  // the new tracker's settings go up
  // A blank name fails the whole list before anything is written.
  QString error;
  pull(s, {RecordServerChange::upsert(pulledRecord("r-x", "新", "1"), 1),
           RecordServerChange::upsert(pulledRecord("r-y", "\u200B", "1"), 1)},
       &error);
  EXPECT_EQ(error, "Record name cannot be empty");
  EXPECT_TRUE(s.manager().getRecordListByName("新").isEmpty());
  pull(s, {RecordServerChange::remove("r-new", 6)});
  EXPECT_TRUE(s.manager().getRecordListByName("游泳").isEmpty());
}

TEST(RecordSync, AcknowledgementsBindAndKeepEditsMadeMeanwhile) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  const RecordItem r = s.create(recordOf("体重", "65", 2025, 3, 1));
  const QString uploaded = json::dump(s.manager().getRecord(r.id)->toJson());
  acknowledge(s, r.id, "srv", uploaded, 10, true);  // stale sync work: nothing
  EXPECT_EQ(s.manager().getRecord(r.id)->remoteId, "");
  RecordItem edited = *s.manager().getRecord(r.id);
  edited.value = "64";
  ASSERT_EQ(s.update(edited), QString());
  acknowledge(s, r.id, "srv", uploaded, 10);
  const RecordPtr stored = s.manager().getRecord(r.id);
  EXPECT_EQ(stored->remoteId, "srv");
  EXPECT_TRUE(stored->needsCloudSync);  // the edit still has to go up
  EXPECT_EQ(stored->serverRevision, 10);
  EXPECT_EQ(s.manager().getUnsyncedRecords().size(), 1);
  acknowledge(s, r.id, "srv", json::dump(stored->toJson()), 11);
  EXPECT_FALSE(s.manager().getRecord(r.id)->needsCloudSync);
  EXPECT_TRUE(s.manager().getUnsyncedRecords().isEmpty());
  // A deleted record that never went up is nothing to send.
  const RecordItem local = s.create(recordOf("体重", "63", 2025, 3, 2));
  ASSERT_EQ(s.remove(local.id), QString());
  EXPECT_TRUE(s.manager().getUnsyncedRecords().isEmpty());
  bool done = false;
  s.manager().deleteSyncedRecords({}, [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(s.manager().getRecord(r.id));
  EXPECT_TRUE(s.manager().getRecord(local.id));  // local-only data survives the logout
}

TEST(RecordSync, PulledSettingsMergeByTheTimeTheyWereSent) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("早起打卡", "", 2025, 3, 1));  // records without type or value: a check-in habit
  s.settle([&](auto done) { s.manager().setCategoryAppearance("早起打卡", 59097, 0xFFFFA726, done); });
  s.settle([&](auto done) { s.manager().setLock("早起打卡", true, done); });
  const qint64 localTime = s.manager().getCategoryMeta("早起打卡").updatedAt;
  s.sync->categoryTasks.clear();
  // An older row from the cloud must not undo the unsynced local lock, even
  // though it reads as a check-in habit here.
  Json older = Json::array({Json{{"name", "早起打卡"}, {"remote_id", "c1"}, {"is_lock", 0}, {"updated_at", localTime - 1}},
                            Json{{"name", "坏行"}, {"is_star", true}},
                            Json{{"name", "阅读"}, {"remote_id", "c2"}, {"tag", "书"}, {"updated_at", 5}}});
  // The merge's own answer: empty when every row merged.
  const auto merge = [&](const Json& rows) {
    std::optional<QString> answer;
    s.manager().mergeRecordCategoriesFromServer(rows, [&](const QString& e) { answer = e; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(QStringLiteral("<none>"));
  };
  // A row that does not read stops the merge with its failure; the rows before it stay merged.
  EXPECT_NE(merge(older), QString());
  RecordCategory local = s.manager().getCategoryMeta("早起打卡");
  EXPECT_TRUE(local.isLock);
  EXPECT_EQ(local.remoteId, "c1");  // the cloud's id is taken all the same
  EXPECT_NE(s.manager().getCategoryMeta("阅读").tag, "书");
  older.erase(1);
  EXPECT_EQ(merge(older), QString());
  EXPECT_EQ(s.manager().getCategoryMeta("阅读").tag, "书");
  EXPECT_FALSE(s.manager().getCategoryMeta("阅读").isUnsynced());
  EXPECT_TRUE(s.sync->categoryTasks.isEmpty());
  // A row without a name stops it too.
  EXPECT_EQ(merge(Json::array({Json{{"name", ""}, {"updated_at", 9}}})), QStringLiteral("记录分类名称为空"));
  // A newer row wins, keeps the local icon it lacks, and is sent back once.
  s.clock->advanceMillis(60000);
  Json newer = Json::array({Json{{"name", "早起打卡"}, {"remote_id", "c1"}, {"is_lock", 0}, {"updated_at", localTime + 5}}});
  s.settle([&](auto done) { s.manager().mergeRecordCategoriesFromServer(newer, done); });
  local = s.manager().getCategoryMeta("早起打卡");
  EXPECT_FALSE(local.isLock);
  EXPECT_EQ(local.iconCodePoint, 59097);
  EXPECT_TRUE(local.isCheckIn);
  EXPECT_EQ(s.sync->categoryTasks.size(), 1);
  s.settle([&](auto done) { s.manager().mergeRecordCategoriesFromServer(newer, done); });
  EXPECT_EQ(s.sync->categoryTasks.size(), 1);
}

// A pulled row read as a check-in habit here is stored as check-in, stamped
// now and counted as synced: the reading is this device's, nothing goes up.
TEST(RecordSync, APulledRowReadAsACheckInIsStoredStampedNowWithoutAnUpload) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("晨跑打卡", "", 2025, 3, 1));
  s.settle([&](auto done) { s.manager().deleteCategoryMetaSynced("晨跑打卡", done); });
  s.sync->categoryTasks.clear();
  s.clock->advanceMillis(60000);
  const qint64 now = s.clock->nowMicros() / 1000;
  Json rows = Json::array({Json{{"name", "晨跑打卡"}, {"remote_id", "c9"}, {"is_check_in", 0}, {"updated_at", 5}}});
  s.settle([&](auto done) { s.manager().mergeRecordCategoriesFromServer(rows, done); });
  const RecordCategory stored = s.manager().getCategoryMeta("晨跑打卡");
  EXPECT_TRUE(stored.isCheckIn);
  EXPECT_EQ(stored.remoteId, "c9");
  EXPECT_EQ(stored.updatedAt, now);
  EXPECT_EQ(stored.syncedAt, now);
  EXPECT_FALSE(stored.isUnsynced());
  EXPECT_TRUE(s.sync->categoryTasks.isEmpty());
}

}  // namespace
