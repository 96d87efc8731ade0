// The record store: names, writes and their side effects, queries and the
// merged tracker settings.

#include "record/record_database.h"
#include "record/record_manager.h"
#include "record/record_test_support.h"
#include "utils/sqlite_database.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

TEST(RecordNames, NormalisationTable) {
  const struct {
    const char16_t* raw;
    const char16_t* normalized;
  } cases[] = {
      {u"跑步", u"跑步"},
      {u" 跑步", u"跑步"},
      {u"跑步\u200B", u"跑步"},
      {u"跑\u3000步", u"跑 步"},  // an ideographic space is a space, not nothing
      {u"跑 \t\n 步", u"跑 步"},
      {u"\u00A0跑步\u2003", u"跑步"},
      {u"\u0085跑步\u0085", u"跑步"},
      {u"跑\u0085步", u"跑\u0085步"},
      {u"\u200B\u3000 \uFEFF", u""},
      {u"Run", u"Run"},
  };
  for (const auto& c : cases) {
    const QString raw = QString::fromUtf16(c.raw);
    EXPECT_EQ(RecordManager::normalizeRecordName(raw), QString::fromUtf16(c.normalized)) << raw.toStdString();
  }
}

TEST(RecordManager, CreateStoresTheCanonicalNameAndMakesTheTrackerOnce) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  QSignalSpy changes(&s.manager(), &RecordManager::changed);
  const RecordItem r = s.create(recordOf(QString::fromUtf16(u" 跑步\u200B"), "5", 2025, 3, 9));
  EXPECT_EQ(r.name, "跑步");
  EXPECT_GT(r.id, 0);
  EXPECT_TRUE(r.needsCloudSync);
  EXPECT_EQ(r.updatedAt, s.clock->nowMillis());
  EXPECT_EQ(changes.count(), 2);  // the new tracker, then the record
  ASSERT_EQ(s.sync->categoryTasks.size(), 1);
  EXPECT_EQ(s.sync->categoryTasks[0].category.name, "跑步");
  // The record reaches the queue through the store's announcement, once.
  ASSERT_EQ(s.sync->recordTasks.size(), 1);
  s.create(recordOf("跑步 ", "6", 2025, 3, 10));
  EXPECT_EQ(s.sync->categoryTasks.size(), 1);
  EXPECT_EQ(s.namesOfList(), QStringList{"跑步"});
  EXPECT_EQ(s.eventPorts.usage->features, (QStringList{"create_record", "create_record"}));
  EXPECT_EQ(s.createError(recordOf(QString::fromUtf16(u"\u200B "), "1", 2025, 3, 9)), "Record name cannot be empty");
}

TEST(RecordManager, UpdateOfAGoneRecordFailsAndKeepsStoredSyncFields) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  RecordItem r = s.create(recordOf("体重", "65", 2025, 3, 9));
  RecordItem ghost = r;
  ghost.id = 999;
  QSignalSpy changes(&s.manager(), &RecordManager::changed);
  EXPECT_EQ(s.update(ghost), "Record not found");
  EXPECT_EQ(changes.count(), 0);
  // An editor's stale copy cannot undelete a record or rewind its revision.
  ASSERT_EQ(s.remove(r.id), QString());
  RecordItem edited = r;
  edited.value = "64";
  edited.isDeleted = false;
  edited.serverRevision = 0;
  EXPECT_EQ(s.update(edited), QString());
  const RecordPtr stored = s.manager().getRecord(r.id);
  EXPECT_EQ(stored->value, "64");
  EXPECT_TRUE(stored->isDeleted);
  EXPECT_EQ(s.eventPorts.usage->actions, (QStringList{"action_record_delete", "action_record_update"}));
}

TEST(RecordManager, QueriesHideDeletedRecordsAndFindOlderTexts) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  RecordItem older = recordOf("跑步", "5", 2025, 3, 1);
  older.desc = "公园晨跑";
  s.create(older);
  const RecordItem latest = s.create(recordOf("跑步", "6", 2025, 3, 5));
  const RecordItem weight = s.create(recordOf("体重", "65", 2025, 3, 3));
  RecordItem undated = recordOf("体重", "64", 0, 0, 0);
  s.create(undated);
  const auto list = s.manager().getRecordList(QStringLiteral("公园"));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].id, latest.id);  // found through an older record, shown with the latest
  EXPECT_EQ(s.namesOfList(), (QStringList{"跑步", "体重"}));
  // Both bounds inclusive, to the minute; undated records never show.
  const auto range = s.manager().getRecordsInRange(DateTime::local(2025, 3, 3, 8, 0), DateTime::local(2025, 3, 5, 8, 0));
  ASSERT_EQ(range.size(), 2);
  EXPECT_EQ(range[0]->id, latest.id);
  EXPECT_EQ(range[1]->id, weight.id);
  EXPECT_TRUE(s.manager().getRecordsInRange(DateTime::local(2025, 3, 3, 8, 0, 30), DateTime::local(2025, 3, 4)).isEmpty());
  ASSERT_EQ(s.remove(latest.id), QString());
  EXPECT_EQ(s.manager().getRecordListByName("跑步").size(), 1);
  EXPECT_EQ(s.manager().allRecords().size(), 4);
  EXPECT_EQ(s.remove(12345), QString());  // no record: nothing happens
  const auto profile = s.manager().getRecordProfile("体重");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->unit, "");
  EXPECT_FALSE(s.manager().getRecordProfile("游泳"));
}

TEST(RecordManager, RemoveByNameWritesEveryRecordAndReportsRemoteIds) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  const RecordItem a = s.create(recordOf("跑步", "5", 2025, 3, 1));
  const RecordItem b = s.create(recordOf("跑步\u200B", "6", 2025, 3, 2));
  const auto removed = s.removeByName("跑步 ");
  EXPECT_EQ(removed, (QMap<qint64, QString>{{a.id, ""}, {b.id, ""}}));
  EXPECT_TRUE(s.manager().getRecordListByName("跑步").isEmpty());
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_TRUE(s.manager().getRecord(a.id)->isDeleted);
  EXPECT_TRUE(s.manager().getRecord(b.id)->isDeleted);
}

TEST(RecordManager, RemovingATrackerWithoutSettingsStillTellsTheCloud) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  RecordItem r = s.create(recordOf("跑步", "5", 2025, 3, 1));
  // Uploaded, and its settings row lost meanwhile.
  s.manager().acknowledgeServerId(r.id, "srv1", json::dump(s.manager().getRecord(r.id)->toJson()), 10, {}, false);
  ASSERT_TRUE(waitUntil([&] { return s.manager().getRecord(r.id)->remoteId == "srv1"; }));
  s.settle([&](auto done) { s.manager().deleteCategoryMetaSynced("跑步", done); });
  s.sync->categoryTasks.clear();
  s.removeByName("跑步", true);
  ASSERT_EQ(s.sync->categoryTasks.size(), 1);
  EXPECT_EQ(s.sync->categoryTasks[0].operation, SyncOperationType::remove);
  EXPECT_EQ(s.sync->categoryTasks[0].deletedRecordRemoteIds, QStringList{"srv1"});
}

TEST(RecordSettings, MergedSettingsOfSpellingsAndChangesOnEveryRow) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("跑步", "5", 2025, 3, 1));
  s.settle([&](auto done) { s.manager().toggleStar("跑步", done); });
  // A second spelling stored by another device: locked, with a tag.
  RecordCategory other = RecordCategory::make("跑步 ", s.clock->nowMillis() + 1);
  other.isLock = true;
  other.tag = "运动";
  s.settle([&](auto done) { s.manager().saveCategoryMetaSynced(other, done); });
  RecordCategory merged = s.manager().getCategoryMeta("跑步");
  EXPECT_EQ(merged.name, "跑步");
  EXPECT_TRUE(merged.isStar);
  EXPECT_TRUE(merged.isLock);
  EXPECT_EQ(merged.tag, "运动");
  EXPECT_EQ(s.manager().getLockedNames(), QStringList{"跑步"});
  // Unlocking reaches every spelling, so the tracker really opens.
  s.settle([&](auto done) { s.manager().setLock("跑步", false, done); });
  EXPECT_FALSE(s.manager().getCategoryMeta("跑步").isLock);
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_FALSE(s.manager().getCategoryMeta("跑步").isLock);
  EXPECT_TRUE(s.manager().getCategoryMeta("跑步").isStar);
  // A tag set to what it is is still written: stamped anew and queued for the sync.
  s.sync->categoryTasks.clear();
  const qint64 before = s.manager().getCategoryMeta("跑步").updatedAt;
  s.clock->advanceMillis(5000);
  s.settle([&](auto done) { s.manager().setCategoryTag("跑步", "运动", done); });
  EXPECT_FALSE(s.sync->categoryTasks.isEmpty());
  EXPECT_GT(s.manager().getCategoryMeta("跑步").updatedAt, before);
  EXPECT_EQ(s.manager().getCategoryMeta("跑步").tag, "运动");
  s.settle([&](auto done) { s.manager().setCategoryCheckInConfig("跑步", true, done); });
  EXPECT_TRUE(s.manager().getCategoryMeta("跑步").isCheckIn);
  EXPECT_EQ(s.manager().getAllCategoryTags(), QStringList{"运动"});
}

TEST(RecordManager, StartUpGivesTrackersSettingsAndCarriesOnlyOwnAppearances) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("跑步", "5", 2025, 3, 1));
  s.create(recordOf("体重", "65", 2025, 3, 1));
  {
    QString error;
    auto db = SqliteDatabase::open(QDir(s.dir.path()).filePath("records.db"), &error);
    ASSERT_TRUE(db);
    // An earlier version wrote the weight tracker's own icon into its rows,
    // and three spellings of one tracker lost their settings.
    ASSERT_TRUE(db->exec("UPDATE records SET icon_code_point = 58364, color_value = 4283215696 WHERE name = '体重'"));
    ASSERT_TRUE(db->exec("INSERT INTO records (name, value, year, month, day) VALUES "
                         "('游泳', '1', 2025, 3, 2), ('游泳 ', '2', 2025, 3, 2), ('游泳\u200B', '3', 2025, 3, 2)"));
    auto cats = SqliteDatabase::open(QDir(s.dir.path()).filePath("record_categories.db"), &error);
    ASSERT_TRUE(cats);
    ASSERT_TRUE(cats->exec("DELETE FROM record_categories"));
  }
  s.open();
  s.sync->categoryTasks.clear();
  ASSERT_EQ(s.load(), QString());
  QStringList names;
  for (const RecordCategory& c : s.manager().getAllCategoryMetas()) names << c.name;
  names.sort();
  EXPECT_EQ(names, (QStringList{"体重", "游泳", "跑步"}));
  EXPECT_EQ(s.manager().getCategoryMeta("体重").iconCodePoint, 58364);
  // A tracker without an appearance takes the records' column defaults.
  EXPECT_EQ(s.manager().getCategoryMeta("跑步").iconCodePoint, RecordDatabase::legacyIconDefault);
  EXPECT_EQ(s.manager().getCategoryMeta("跑步").colorValue, RecordDatabase::legacyColorDefault);
  EXPECT_EQ(s.manager().getCategoryMeta("游泳").colorValue, RecordDatabase::legacyColorDefault);
  EXPECT_TRUE(s.sync->categoryTasks.isEmpty());
  EXPECT_EQ(s.manager().getUnsyncedCategoryMetas().size(), 3);
}

TEST(RecordManager, StartUpKeepsAnAppearanceSetUnderAnySpelling) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("跑步", "5", 2025, 3, 1));
  s.create(recordOf("阅读", "1", 2025, 3, 1));
  s.settle([&](auto done) { s.manager().setCategoryAppearance("阅读", 0, 0xFF2196F3, done); });
  // Another device set the running tracker's colour under a spelling with a trailing space.
  RecordCategory other = RecordCategory::make("跑步 ", s.clock->nowMillis() + 1);
  other.colorValue = 0xFFE91E63;
  s.settle([&](auto done) { s.manager().saveCategoryMetaSynced(other, done); });
  s.open();
  s.sync->categoryTasks.clear();
  ASSERT_EQ(s.load(), QString());
  const RecordCategory running = s.manager().getCategoryMeta("跑步");
  EXPECT_EQ(running.colorValue, 0xFFE91E63);
  EXPECT_EQ(running.iconCodePoint, 0);
  // A colour alone is an appearance: the icon stays unset.
  EXPECT_EQ(s.manager().getCategoryMeta("阅读").colorValue, 0xFF2196F3);
  EXPECT_EQ(s.manager().getCategoryMeta("阅读").iconCodePoint, 0);
  EXPECT_TRUE(s.sync->categoryTasks.isEmpty());
}

TEST(RecordManager, RandomWritesLeaveMemoryEqualToAReload) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  QRandomGenerator rng(44);
  const QStringList names = {"跑步", "跑步 ", "体重", "喝水\u200B", "阅读"};
  QList<qint64> ids;
  for (int i = 0; i < 60; ++i) {
    const int op = rng.bounded(10);
    if (op < 5 || ids.isEmpty()) {
      ids << s.create(recordOf(names[rng.bounded(names.size())], QString::number(rng.bounded(100)), 2025,
                               1 + rng.bounded(3), 1 + rng.bounded(28), rng.bounded(24), rng.bounded(60)))
                 .id;
    } else if (op < 7) {
      RecordItem r = *s.manager().getRecord(ids[rng.bounded(ids.size())]);
      r.value = QString::number(rng.bounded(100));
      r.day = 1 + rng.bounded(28);
      EXPECT_EQ(s.update(r), QString());
    } else if (op < 8) {
      EXPECT_EQ(s.remove(ids[rng.bounded(ids.size())]), QString());
    } else if (op < 9) {
      const qint64 id = ids[rng.bounded(ids.size())];
      s.manager().acknowledgeServerId(id, "srv" + QString::number(id),
                                      json::dump(s.manager().getRecord(id)->toJson()), 100 + i, {},
                                      s.manager().getRecord(id)->isDeleted);
    } else {
      RecordItem pulled = recordOf(names[rng.bounded(names.size())], "p", 2025, 2, 1 + rng.bounded(28));
      pulled.remoteId = "pull" + QString::number(rng.bounded(5));
      bool done = false;
      s.manager().applyServerChanges({RecordServerChange::upsert(pulled, 1000 + i)},
                                     [&](QSet<QString>, const QString& e) {
                                       EXPECT_EQ(e, QString());
                                       done = true;
                                     });
      ASSERT_TRUE(waitUntil([&] { return done; }));
    }
  }
  // Trackers' settings stored under one spelling or another, and removed.
  const QStringList spellings = names + QStringList{"跑步\u3000", "书法"};
  for (int i = 0; i < 16; ++i) {
    const QString name = spellings[rng.bounded(spellings.size())];
    if (rng.bounded(3) == 0) {
      s.settle([&](auto done) { s.manager().deleteCategoryMetaSynced(name, done); });
    } else {
      RecordCategory category = RecordCategory::make(name, 2000 + i);
      category.colorValue = 1 + i;
      s.settle([&](auto done) { s.manager().saveCategoryMetaSynced(category, done); });
    }
  }
  s.settle([&](auto done) { s.manager().setCategoryTag("体重", "健康", done); });
  EXPECT_EQ(s.remove(-1), QString());  // behind every queued write
  QList<RecordItem> before;
  for (const RecordPtr& r : s.manager().allRecords()) before << *r;
  const QStringList listBefore = s.namesOfList();
  const auto unsyncedBefore = s.manager().getUnsyncedRecords().size();
  // Each spelling's tracker and settings, as memory holds them; with `started`,
  // as a start-up leaves them: a tracker with live records and neither icon nor
  // colour takes the records' column defaults.
  const auto trackers = [&](bool started) {
    QStringList out = s.manager().getAllCategoryNames();
    for (const QString& name : spellings) {
      const RecordCategory meta = s.manager().getCategoryMeta(name);
      const bool takesDefaults = started && meta.iconCodePoint == 0 && meta.colorValue == 0 &&
                                 !s.manager().getRecordListByName(name).isEmpty();
      out << name + " → " + s.manager().resolveCategoryName(name) + " " + meta.name + " " +
                 QString::number(takesDefaults ? RecordDatabase::legacyColorDefault : meta.colorValue) + " " + meta.tag;
    }
    return out.join(u'\n').toStdString();
  };
  const std::string trackersBefore = trackers(true);
  s.open();
  ASSERT_EQ(s.load(), QString());
  QList<RecordItem> after;
  for (const RecordPtr& r : s.manager().allRecords()) after << *r;
  EXPECT_EQ(after, before);
  EXPECT_EQ(s.namesOfList(), listBefore);
  EXPECT_EQ(s.manager().getUnsyncedRecords().size(), unsyncedBefore);
  EXPECT_EQ(s.manager().getCategoryMeta("体重").tag, "健康");
  EXPECT_EQ(trackers(false), trackersBefore);
  // A second start-up changes nothing more.
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_EQ(trackers(false), trackersBefore);
}

TEST(RecordManager, ClearAllDataEmptiesBothFiles) {
  RecordStore s;
  ASSERT_EQ(s.load(), QString());
  s.create(recordOf("跑步", "5", 2025, 3, 1));
  s.settle([&](auto done) { s.manager().clearAllData(done); });
  EXPECT_TRUE(s.manager().allRecords().isEmpty());
  s.open();
  ASSERT_EQ(s.load(), QString());
  EXPECT_TRUE(s.manager().allRecords().isEmpty());
  EXPECT_TRUE(s.manager().getAllCategoryMetas().isEmpty());
}

}  // namespace
