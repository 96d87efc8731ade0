// The app's own cloud calendars: merging what the cloud pull sends, the
// deleted-starter record that travels in "默认", the reconciliation after a
// full pull and the sign-out purge, on a real accounts.db and events.db.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_category_tombstones.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"

#include "accounts/calendar_account_fakes.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace account_cloud_test {

struct CloudWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  std::shared_ptr<RecordingCategorySyncQueue> queue = std::make_shared<RecordingCategorySyncQueue>();
  std::unique_ptr<Engine> engine;

  CloudWorld() { open(); }
  void open() {
    engine.reset();
    engine = std::make_unique<Engine>(
        Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .preferences = prefs, .clock = clock});
    engine->get<CalendarAccountPorts>().syncQueue = queue;
    EXPECT_EQ(wait([&](auto done) { accounts().init(done); }), "");
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  QString wait(std::function<void(CalendarAccountManager::Done)> start) {
    bool finished = false;
    QString error;
    start([&](const QString& e) {
      error = e;
      finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return error;
  }
  void upsert(const CalendarCategory& c) { EXPECT_EQ(wait([&](auto done) { accounts().upsertCategoryFromServer(c, done); }), ""); }
  QSet<QString> reconcile() {
    std::optional<QSet<QString>> out;
    accounts().reconcileMutableStarterCategoriesFromFullSync([&](QSet<QString> removed, QString e) {
      EXPECT_EQ(e, "");
      out = removed;
    });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QSet<QString>{});
  }
  void addEventRow(const QString& id, const QString& categoryId, const QString& remoteId, SyncStatus status) {
    CalendarEvent e;
    e.id = id;
    e.title = id;
    e.categoryId = categoryId;
    e.remoteId = remoteId;
    e.syncStatus = status;
    e.start = DateTime::local(2026, 3, 20, 9);
    e.end = DateTime::local(2026, 3, 20, 10);
    EXPECT_EQ(wait([&](auto done) { engine->get<EventDatabase>().insertRows({e.toJsonFull()}, done); }), "");
  }
  int eventRows(const QString& categoryId) {
    std::optional<int> n;
    engine->get<EventDatabase>().selectByCategoryId(categoryId, [&](QList<Json> rows, const QString&) { n = int(rows.size()); });
    EXPECT_TRUE(waitUntil([&] { return n.has_value(); }));
    return n.value_or(-1);
  }
  QStringList ids(const QString& accountId) {
    QStringList out;
    for (const auto& c : accounts().getCategoriesForAccount(accountId)) out << c.id;
    return out;
  }
  // The registry as a fresh start reads it from the file.
  QStringList reloaded() {
    CloudWorld* self = this;
    self->open();
    QStringList out;
    for (const auto& a : accounts().accounts())
      for (const auto& c : a.calendars) out << a.id + "/" + c.id + "/" + c.name + "/" + c.remoteId.toString();
    return out;
  }
};

CalendarCategory cloudRow(const QString& id, const QString& name, const QString& remoteId, bool system = false) {
  CalendarCategory c(id, "default_account", name);
  c.remoteId = remoteId;
  c.isSystem = system;
  c.color = 0xFF123456;
  return c;
}

TEST(CloudCategoryMerge, PulledCalendarsMergeBySameRemoteIdIdAndStarterTwin) {
  CloudWorld w;
  // A new custom calendar is appended.
  w.upsert(cloudRow("srv-1", "读书", "r1"));
  EXPECT_EQ(w.accounts().getCategory("srv-1")->remoteId, "r1");
  // The same remote id under another id updates that calendar.
  w.upsert(cloudRow("srv-1b", "读书会", "r1"));
  EXPECT_EQ(w.accounts().getCategory("srv-1")->name, "读书会");
  EXPECT_FALSE(w.accounts().getCategory("srv-1b"));
  // A non-system "工作" with an unknown id merges into the starter: a name twin.
  w.upsert(cloudRow("srv-2", "工作", "r2"));
  EXPECT_FALSE(w.accounts().getCategory("srv-2"));
  EXPECT_EQ(w.accounts().getCategory("default_category_work")->remoteId, "r2");
  w.upsert(cloudRow("srv-3", "工作", "r3"));
  EXPECT_EQ(w.accounts().getCategory("default_category_work")->remoteId, "r2") << "a twin keeps its own remote id";
  // While a local rename of "工作" is queued, the cloud's copy changes only its remote id.
  w.queue->pendingMutations.insert("default_category_work");
  CalendarCategory renamed = cloudRow("default_category_work", "上班", "r2-new", true);
  renamed.isEnabled = false;
  w.upsert(renamed);
  const auto work = *w.accounts().getCategory("default_category_work");
  EXPECT_EQ(work.name, "工作");
  EXPECT_TRUE(work.isEnabled);
  EXPECT_EQ(work.remoteId, "r2-new");
  EXPECT_EQ(w.reloaded().filter("default_category_work").value(0), "default_account/default_category_work/工作/r2-new");
}

TEST(CloudCategoryMerge, TombstonesAndTheRetiredCalendarKeepCalendarsAway) {
  CloudWorld w;
  // The retired built-in calendar never comes in, and a local copy goes with its events.
  ASSERT_TRUE(w.accounts().addCategory("default_account", cloudRow("old", "抢票", "", false)));
  CalendarCategory retired = *w.accounts().getCategory("old");
  retired.isSystem = true;
  w.accounts().setAccounts(w.accounts().accounts());  // nothing stored
  w.addEventRow("e1", "old", "", SyncStatus::synced);
  {
    // The registry's copy of "old" with the flag the cloud gives it.
    auto accounts = w.accounts().accounts();
    for (auto& a : accounts)
      for (auto& c : a.calendars)
        if (c.id == "old") c.isSystem = true;
    w.accounts().setAccounts(accounts);
  }
  StdoutCapture log;
  w.upsert(cloudRow("srv-t", "抢票", "rt", true));
  EXPECT_FALSE(w.accounts().getCategory("srv-t"));
  EXPECT_FALSE(w.accounts().getCategory("old"));
  EXPECT_EQ(w.eventRows("old"), 0);
  EXPECT_EQ(log.count("CalendarAccountManager: 跳过并清理已废弃分类: 抢票 (rt) account:default_account"), 1);

  // A custom calendar the user deleted stays away while its delete is queued, and
  // comes back once the delete has gone out and the cloud still sends it.
  w.prefs->setStringList(CategoryTombstones::remoteIdsKey, {"default_account::rg"});
  w.prefs->setStringList(CategoryTombstones::namesKey, {"default_account::健身", "default_account::家庭"});
  w.queue->pendingDeleteRemotes.insert("rg");
  w.upsert(cloudRow("srv-g", "健身", "rg"));
  EXPECT_FALSE(w.accounts().getCategory("srv-g"));
  w.queue->pendingDeleteRemotes.clear();
  w.upsert(cloudRow("srv-g", "健身", "rg"));
  EXPECT_TRUE(w.accounts().getCategory("srv-g"));
  EXPECT_EQ(*w.prefs->getStringList(CategoryTombstones::namesKey), QStringList{"default_account::家庭"})
      << "an accepted calendar's tombstones go";
  // A system calendar whose name the user deleted stays skipped.
  w.upsert(cloudRow("srv-f", "家庭", "rf", true));
  EXPECT_FALSE(w.accounts().getCategory("srv-f"));
}

TEST(DeletedStarterRecord, WrittenSortedAndReadLeniently) {
  CloudWorld w;
  for (const char* id : {"default_category_family", "default_category_work"}) {
    std::optional<bool> done;
    w.accounts().deleteCategory(id, nullptr, {}, [&](bool d, const QString&) { done = d; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  }
  EXPECT_EQ(w.accounts().getCategory("default_category_none")->ctag,
            QString(R"({"version":1,"deletedMutableStarterIds":["default_category_family","default_category_work"]})"));
  const struct {
    const char* ctag;
    QSet<QString> ids;
  } cases[] = {
      {R"({"version":2,"deletedMutableStarterIds":["default_category_personal"]})", {"default_category_personal"}},
      {R"({"deletedMutableStarterIds":[" default_category_work ","default_category_none"]})", {"default_category_work"}},
      {R"({"deletedMutableStarterIds":"default_category_work"})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalendarAccountManager::_parseDeletedStarterSemanticIdsFromCtag(QString(c.ctag)), c.ids) << c.ctag;
}

TEST(StarterReconciliation, DeletedStartersGoGiftedOnesStayMissingOnesComeBack) {
  CloudWorld w;
  // The record (from another device) names "家庭"; "工作" has an unsynced event;
  // "个人" has no remote id and nobody deleted it.
  CalendarCategory none = *w.accounts().getCategory("default_category_none");
  none.ctag = R"({"version":1,"deletedMutableStarterIds":["default_category_family","default_category_work"]})";
  none.remoteId = "r-none";
  ASSERT_TRUE(w.accounts().updateCategory(none, std::nullopt));
  CalendarCategory personal = *w.accounts().getCategory("default_category_personal");
  personal.name = "私事";
  personal.isEnabled = false;
  ASSERT_TRUE(w.accounts().updateCategory(personal, std::nullopt));
  w.addEventRow("w1", "default_category_work", "", SyncStatus::pending);
  w.addEventRow("f1", "default_category_family", "rf1", SyncStatus::synced);
  StdoutCapture log;
  EXPECT_EQ(w.reconcile(), QSet<QString>{"default_category_family"});
  EXPECT_EQ(w.ids("default_account"),
            (QStringList{"default_category_none", "default_category_work", "default_category_personal"}));
  EXPECT_EQ(w.eventRows("default_category_family"), 0);
  EXPECT_EQ(log.count("首轮全量同步保留已删 starter 分类，因存在未同步本地事件: 工作 (default_category_work) "
                      "cloudDeleted=true localDeleted=false"),
            1);
  const auto gifted = *w.accounts().getCategory("default_category_personal");
  EXPECT_EQ(gifted.name, "个人");
  EXPECT_EQ(gifted.color, 0xFF9C27B0u);
  EXPECT_TRUE(gifted.isEnabled);
  EXPECT_EQ(gifted.syncStatus, SyncStatus::synced);
  // The record stays what the cloud said; "默认" goes to the cloud with it.
  EXPECT_EQ(w.accounts().getCategory("default_category_none")->ctag, none.ctag);

  // "个人" missing altogether and not deleted: seeded again from its template.
  CloudWorld fresh;
  std::optional<bool> gone;
  fresh.prefs->remove("auth_user_info");
  auto accounts = fresh.accounts().accounts();
  accounts[0].calendars.removeIf([](const CalendarCategory& c) { return c.id == "default_category_personal"; });
  fresh.accounts().setAccounts(accounts);
  EXPECT_TRUE(fresh.reconcile().isEmpty());
  EXPECT_TRUE(fresh.ids("default_account").contains("default_category_personal"));
  (void)gone;
}

// The reconciliation waits for the event store once per starter; a calendar
// the user adds meanwhile stays, in memory and in the file.
TEST(StarterReconciliation, ACalendarAddedWhileItWaitsStays) {
  CloudWorld w;
  std::optional<QSet<QString>> removed;
  w.accounts().reconcileMutableStarterCategoriesFromFullSync([&](QSet<QString> r, QString e) {
    EXPECT_EQ(e, "");
    removed = r;
  });
  ASSERT_FALSE(removed.has_value()) << "the reconciliation is waiting";
  ASSERT_TRUE(w.accounts().addCategory("default_account", CalendarCategory("gym", "default_account", "健身")));
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  EXPECT_EQ(w.accounts().getCategory("default_category_work")->syncStatus, SyncStatus::synced)
      << "the reconciliation did its own change";
  EXPECT_TRUE(w.ids("default_account").contains("gym"));
  EXPECT_TRUE(w.reloaded().contains("default_account/gym/健身/"));
}

TEST(SignOutPurge, CloudCalendarsTurnLocalOrGoAndOthersStay) {
  CloudWorld w;
  w.upsert(cloudRow("srv-a", "读书", "ra"));
  w.upsert(cloudRow("srv-b", "旅行", "rb"));
  CalendarCategory none = *w.accounts().getCategory("default_category_none");
  none.remoteId = "r-none";
  none.ctag = R"({"version":1,"deletedMutableStarterIds":["default_category_work"]})";
  ASSERT_TRUE(w.accounts().updateCategory(none, std::nullopt));
  CalendarAccount dav{"dav1", "NAS", {CalendarCategory("dav1|/c/", "dav1", "家")}};
  dav.type = CalendarAccountType::caldav;
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().addAccount(dav, done); }), "");
  StdoutCapture log;
  ASSERT_EQ(w.wait([&](auto done) { w.accounts().purgeSyncedDataForLogout({"srv-b"}, true, done); }), "");
  EXPECT_EQ(log.count("CalendarAccountManager: 已清理Oruvel云同步分类，保留本地第三方日历"), 1);
  EXPECT_FALSE(w.accounts().getCategory("srv-a"));
  EXPECT_EQ(w.accounts().getCategory("srv-b")->remoteId, "rb") << "kept as it was: pending changes survive";
  const auto kept = *w.accounts().getCategory("default_category_none");
  EXPECT_EQ(kept.remoteId, "");
  EXPECT_EQ(kept.ctag.value_or(""), "");
  EXPECT_TRUE(w.accounts().getCategory("dav1|/c/"));
  EXPECT_EQ(w.reloaded().filter("srv-a").size(), 0);
}

// Random adds, renames, deletions, merges from the cloud and restarts: the
// registry always equals what a fresh start reads, and no calendar a tombstone
// of the current user hides survives a restart.
TEST(CalendarAccountProperty, TheRegistryEqualsAReloadAfterRandomChanges) {
  CloudWorld w;
  w.prefs->setString("auth_user_info", R"({"id": 42})");
  std::mt19937 random(20261219);
  const QStringList names = {"读书", "健身", "工作", "家庭", "旅行", "个人"};
  int serial = 0;
  auto snapshot = [&] {
    QStringList out;
    for (const auto& a : w.accounts().accounts())
      for (const auto& c : a.calendars)
        out << a.id + "/" + c.id + "/" + c.name + "/" + c.remoteId.toString() + "/" + (c.isEnabled ? "on" : "off");
    return out;
  };
  for (int step = 0; step < 120; ++step) {
    const QString name = names[int(random() % names.size())];
    const QStringList ids = w.ids("default_account");
    switch (random() % 6) {
      case 0:
        ASSERT_TRUE(w.accounts().addCategory("default_account",
                                             CalendarCategory(QString("c%1").arg(++serial), "default_account", name)));
        break;
      case 1:
        if (ids.size() > 1) {
          CalendarCategory c = *w.accounts().getCategory(ids[int(random() % ids.size())], QString("default_account"));
          c.name = name;
          c.isEnabled = random() % 2;
          ASSERT_TRUE(w.accounts().updateCategory(c));
        }
        break;
      case 2:
        if (!ids.isEmpty()) {
          std::optional<bool> done;
          w.accounts().deleteCategory(ids[int(random() % ids.size())], nullptr, {}, [&](bool d, const QString&) { done = d; });
          ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        }
        break;
      case 3: w.upsert(cloudRow(QString("s%1").arg(random() % 8), name, QString("r%1").arg(random() % 8))); break;
      case 4: ASSERT_EQ(w.wait([&](auto done) { w.accounts().updateAccount(*w.accounts().getAccount("default_account"), done); }), ""); break;
      default: {
        const QStringList before = snapshot();
        w.open();
        // What a start drops is only what the tombstones hide.
        for (const auto& c : w.accounts().getAllCategories())
          EXPECT_FALSE(CategoryTombstones::_isLocallyDeletedCategory(*w.prefs, c)) << c.id.toStdString();
        const QStringList after = snapshot();
        for (const QString& row : after) EXPECT_TRUE(before.contains(row) || row.contains("default_category_none"))
            << row.toStdString() << " appeared from nowhere";
        break;
      }
    }
    if (step % 10 == 9) {
      drainEvents(20);
      const QStringList memory = snapshot();
      w.open();
      EXPECT_EQ(snapshot().join('\n').toStdString(), memory.join('\n').toStdString()) << "step " << step;
    }
  }
}

}  // namespace account_cloud_test
