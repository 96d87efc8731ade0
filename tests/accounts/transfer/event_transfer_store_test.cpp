// The journal of moves: rows per owner and source, whole entries replaced,
// owners apart, and an open that failed tried again.

#include "accounts/transfer/event_transfer_store.h"

#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "utils/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace event_transfer_store_test {

struct JournalWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(Engine::Options{
      .kind = EngineKind::main,
      .dataDir = dir.path(),
      .preferences = std::make_shared<MemoryPreferencesStore>(),
      .clock = std::make_shared<ManualClock>(0)});
  EventTransferStore& store() { return engine->get<EventTransferStore>(); }
  QString save(const QString& owner, const QString& id, const Json& payload) {
    std::optional<QString> error;
    store().save(owner, id, payload, [&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    return error.value_or("timeout");
  }
  std::pair<std::optional<Json>, QString> load(const QString& owner, const QString& id) {
    std::optional<std::pair<std::optional<Json>, QString>> out;
    store().load(owner, id, [&](std::optional<Json> p, const QString& e) { out.emplace(std::move(p), e); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(std::pair<std::optional<Json>, QString>{std::nullopt, "timeout"});
  }
  QList<Json> pending(const QString& owner) {
    std::optional<QList<Json>> out;
    store().pending(owner, [&](QList<Json> p, const QString&) { out = std::move(p); });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(QList<Json>{});
  }
};

TEST(EventTransferStore, EntriesRoundTripAreReplacedWholeAndStayWithTheirOwner) {
  JournalWorld w;
  EXPECT_FALSE(w.load("local", "e1").first);
  const Json entry = Json::parse(R"({"version":1,"phase":"prepared","n":1.5,"i":12,"ok":true,"none":null,
                                     "list":[1,"两",{"deep":[false]}],"state":{"key":"k"}})");
  ASSERT_EQ(w.save("local", "e1", entry), "");
  EXPECT_EQ(w.load("local", "e1").first, entry);
  Json later = entry;
  later["phase"] = "target_ready";
  later["state"]["localIds"] = Json::array({"a"});
  ASSERT_EQ(w.save("local", "e1", later), "");
  ASSERT_EQ(w.pending("local").size(), 1);
  EXPECT_EQ(w.pending("local").first(), later);
  EXPECT_FALSE(w.load("42", "e1").first);
  EXPECT_TRUE(w.pending("42").isEmpty());
  ASSERT_EQ(w.save("42", "e1", entry), "");
  EXPECT_EQ(w.load("42", "e1").first, entry);
  EXPECT_EQ(w.load("local", "e1").first, later);
  std::optional<QString> removed;
  w.store().remove("local", "e1", [&](const QString& e) { removed = e; });
  ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
  EXPECT_FALSE(w.load("local", "e1").first);
  EXPECT_TRUE(w.load("42", "e1").first);
  EXPECT_TRUE(QFile::exists(w.dir.path() + "/event_transfers.db"));
}

// An entry that does not read is left out (and logged), not every entry of its owner.
TEST(EventTransferStore, AnUnreadableEntryHoldsBackOnlyItsOwnMove) {
  JournalWorld w;
  ASSERT_EQ(w.save("local", "good", Json{{"sourceId", "good"}, {"phase", "waiting_cloud"}}), "");
  ASSERT_EQ(w.save("local", "broken", Json("not an entry")), "");
  const QList<Json> entries = w.pending("local");
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(json::getString(entries[0], "sourceId"), "good");
}

TEST(EventTransferStore, AnOpenThatFailedIsTriedAgainByTheNextCall) {
  JournalWorld w;
  ASSERT_EQ(w.save("local", "e0", Json{{"version", 0}}), "");
  const QString path = w.store().path();
  w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>(),
                                                      .clock = std::make_shared<ManualClock>(0)});
  // Another program holds the file locked: the open fails (after the busy
  // timeout), and the file is not taken for damaged.
  auto holder = SqliteDatabase::open(path);
  ASSERT_TRUE(holder && holder->exec("PRAGMA locking_mode=EXCLUSIVE") && holder->exec("BEGIN EXCLUSIVE"));
  std::optional<QString> failed;
  w.store().load("local", "e0", [&](std::optional<Json>, const QString& e) { failed = e; });
  ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }, 60000));
  EXPECT_NE(*failed, "");
  ASSERT_TRUE(holder->exec("COMMIT"));
  holder.reset();
  EXPECT_EQ(w.save("local", "e1", Json{{"version", 1}}), "");
  EXPECT_EQ(w.load("local", "e1").first, (Json{{"version", 1}}));
  EXPECT_EQ(w.load("local", "e0").first, (Json{{"version", 0}}));
  EXPECT_TRUE(w.engine->get<DataAlerts>().raised().isEmpty());
}

// A damaged journal (garbage, cut short, a folder in its place, a file that
// cannot be read, an empty file) is noticed at the first read of the start:
// kept aside, rebuilt from the entries that still read, and the user told that
// moves may be unfinished; the journal is written again.
TEST(EventTransferStore, ADamagedJournalIsKeptAsideAndTheUserToldOfUnfinishedMoves) {
  enum class Damage { garbage, truncated, folder, unreadable, empty };
  for (const Damage damage : {Damage::garbage, Damage::truncated, Damage::folder, Damage::unreadable, Damage::empty}) {
    SCOPED_TRACE(int(damage));
    JournalWorld w;
    const QString path = w.store().path();
    if (damage == Damage::truncated || damage == Damage::unreadable) {
      for (int i = 0; i < 200; ++i)
        ASSERT_EQ(w.save("local", QString("e%1").arg(i), Json{{"version", 1}, {"phase", "prepared"},
                                                                {"pad", std::string(200, 'p')}}), "");
      w.engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = w.dir.path(),
                                                          .preferences = std::make_shared<MemoryPreferencesStore>(),
                                                          .clock = std::make_shared<ManualClock>(0)});
      {
        auto db = SqliteDatabase::open(path);
        ASSERT_TRUE(db && db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
      }
      if (damage == Damage::truncated) ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
      else ASSERT_TRUE(QFile::setPermissions(path, {}));
    } else if (damage == Damage::folder) {
      ASSERT_TRUE(QDir().mkpath(path));
    } else {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      if (damage == Damage::garbage) f.write(QByteArray(8192, 'x'));
    }
    const QList<Json> left = w.pending("local");
    const QStringList alerts = w.engine->get<DataAlerts>().raised();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("日程移动记录已损坏"))) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("可能未完成"))) << alerts[0].toStdString();
    EXPECT_EQ(QDir(w.dir.path()).entryList({"event_transfers.db.damaged-*"}, QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    if (damage == Damage::truncated) {
      EXPECT_GT(left.size(), 0);
      EXPECT_LT(left.size(), 200);
    }
    EXPECT_EQ(w.save("local", "later", Json{{"version", 1}}), "");
    EXPECT_EQ(w.load("local", "later").first, (Json{{"version", 1}}));
  }
}

}  // namespace event_transfer_store_test
