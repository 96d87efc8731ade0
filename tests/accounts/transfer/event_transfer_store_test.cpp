// The journal of moves: rows per owner and source, whole entries replaced,
// owners apart, and an open that failed tried again.

#include "accounts/transfer/event_transfer_store.h"

#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/memory_preferences_store.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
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

TEST(EventTransferStore, AnOpenThatFailedIsTriedAgainByTheNextCall) {
  JournalWorld w;
  // A folder where the file should be: the open fails.
  ASSERT_TRUE(QDir(w.dir.path()).mkdir("event_transfers.db"));
  EXPECT_NE(w.load("local", "e1").second, "");
  ASSERT_TRUE(QDir(w.dir.path() + "/event_transfers.db").removeRecursively());
  EXPECT_EQ(w.save("local", "e1", Json{{"version", 1}}), "");
  EXPECT_EQ(w.load("local", "e1").first, (Json{{"version", 1}}));
}

}  // namespace event_transfer_store_test
