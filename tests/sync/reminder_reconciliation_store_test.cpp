// The server-reminder reporting's durable memory in the preferences store:
// confirmed rows, coverage, back-off and the pending mark.

#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "sync/transport/reminder_reconciliation_store.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kNoon = 1'742'011'200'000;  // 2025-03-15 12:00 in Shanghai

struct StoreWorld {
  MemoryPreferencesStore prefs;
  ReminderReconciliationStore store{prefs};

  template <class T>
  T run(QCoro::Task<T>&& task) {
    std::optional<T> out;
    std::move(task).then([&](const T& value) { out = value; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(T{});
  }
};

Json at(const std::string& clientId, qint64 trigger, const std::string& title = "t") {
  return Json{{"client_id", clientId}, {"item_type", "event"}, {"title", title}, {"trigger_time", trigger}};
}

QStringList idsOf(const ReminderReconciliationStore::AcceptedSet& set) {
  QStringList out;
  for (const auto& [id, rows] : set) out << id;
  return out;
}

TEST(ReminderReconciliationStore, RememberReplacesOnlyTheGivenClientIds) {
  StoreWorld w;
  EXPECT_EQ(w.run(w.store.remember("7", {at("A", 1), at("B", 2)})), "");
  EXPECT_EQ(w.run(w.store.remember("7", {at("A", 3), at("A", 4)})), "");
  auto set = w.store.accepted("7");
  EXPECT_EQ(idsOf(set), (QStringList{"A", "B"}));
  ASSERT_EQ(set[0].second.size(), 2);
  EXPECT_EQ(set[0].second[1]["trigger_time"], 4);
  EXPECT_EQ(w.run(w.store.remember("7", {}, {"A"})), "");
  EXPECT_EQ(idsOf(w.store.accepted("7")), QStringList{"B"});
  EXPECT_EQ(w.run(w.store.remember("7", {}, {}, true)), "");
  EXPECT_TRUE(w.store.accepted("7").isEmpty());
  EXPECT_TRUE(w.store.accepted("8").isEmpty());
  // What does not decode reads as empty.
  w.prefs.setString(ReminderReconciliationStore::acceptedKey("9"), "{\"A\":[1]}");
  EXPECT_TRUE(w.store.accepted("9").isEmpty());
}

TEST(ReminderReconciliationStore, CoverDropsRowsThatAreOver) {
  StoreWorld w;
  ASSERT_EQ(w.run(w.store.remember("7", {at("A", kNoon - 6 * kMinute), at("A", kNoon - 4 * kMinute),
                                         at("B", kNoon - 6 * kMinute)})),
            "");
  EXPECT_EQ(w.run(w.store.cover("7", kNoon)), "");
  const auto set = w.store.accepted("7");
  ASSERT_EQ(idsOf(set), QStringList{"A"});
  ASSERT_EQ(set[0].second.size(), 1);
  EXPECT_EQ(set[0].second[0]["trigger_time"], kNoon - 4 * kMinute);
  EXPECT_EQ(w.prefs.getInt(ReminderReconciliationStore::scanKey("7")), kNoon);
}

TEST(ReminderReconciliationStore, RenewalIsDueOnceADay) {
  StoreWorld w;
  EXPECT_TRUE(w.store.renewalDue("7", kNoon)) << "never covered";
  const qint64 day = ReminderReconciliationStore::renewalPeriodMs;
  const QList<std::pair<qint64, bool>> cases{
      {kNoon + kMinute, true},             // the clock went back
      {kNoon - day + kMinute, false},      // 23 h 59 min ago
      {kNoon - day - 1, true},             // 24 h and 1 ms ago
      {kNoon - day, true},                 // exactly 24 h ago
  };
  for (const auto& [scan, due] : cases) {
    w.prefs.setInt(ReminderReconciliationStore::scanKey("7"), scan);
    EXPECT_EQ(w.store.renewalDue("7", kNoon), due) << scan;
  }
  EXPECT_EQ(w.run(w.store.invalidateCoverage("7")), "");
  EXPECT_TRUE(w.store.renewalDue("7", kNoon));
}

TEST(ReminderReconciliationStore, RetryStateIsClampedAndDistrustsFarTimes) {
  StoreWorld w;
  const QString key = ReminderReconciliationStore::retryKey("7");
  using RS = ReminderReconciliationStore::RetryState;
  const QList<std::pair<QString, RS>> cases{
      {QStringLiteral("{\"failures\":9,\"next\":%1}").arg(kNoon + 5 * kMinute), RS{5, kNoon + 5 * kMinute}},
      {QStringLiteral("{\"failures\":9,\"next\":%1}").arg(kNoon + 20 * kMinute), RS{5, std::nullopt}},
      {QStringLiteral("{\"failures\":-2,\"next\":%1}").arg(kNoon), RS{0, kNoon}},
      {QStringLiteral("not json"), RS{}},
  };
  for (const auto& [text, state] : cases) {
    w.prefs.setString(key, text);
    EXPECT_EQ(w.store.retryState("7", kNoon), state) << text.toStdString();
  }
  EXPECT_EQ(w.run(w.store.saveRetry("7", 3, kNoon + 4 * kMinute)), "");
  EXPECT_EQ(w.store.retryState("7", kNoon), (RS{3, kNoon + 4 * kMinute}));
  EXPECT_EQ(w.run(w.store.clearRetry("7")), "");
  EXPECT_EQ(w.store.retryState("7", kNoon), RS{});
}

// The mark of a change not yet confirmed: numbers only grow, and a
// confirmation of an older attempt never hides a newer change.
TEST(ReminderReconciliationStore, PendingMarks) {
  StoreWorld w;
  w.prefs.setInt(ReminderReconciliationStore::pendingKey("7"), 7);
  w.prefs.setInt(ReminderReconciliationStore::counterKey("7"), 5);
  const auto [mark, error] = w.run(w.store.markDirty("7"));
  EXPECT_EQ(mark, 8);
  EXPECT_EQ(error, "");
  EXPECT_EQ(w.store.pending("7"), 8);
  EXPECT_EQ(w.run(w.store.acknowledge("7", 7)), "");
  EXPECT_EQ(w.store.pending("7"), 8);
  EXPECT_EQ(w.run(w.store.acknowledge("7", 8)), "");
  EXPECT_EQ(w.store.pending("7"), std::nullopt);
  EXPECT_EQ(w.run(w.store.markDirty("7")).first, 9);
  EXPECT_EQ(w.store.pending(""), std::nullopt);
}

TEST(ReminderReconciliationStore, SameFutureSet) {
  const QList<Json> accepted{at("A", kNoon - 10 * kMinute), at("A", kNoon + kMinute)};
  EXPECT_TRUE(ReminderReconciliationStore::sameFutureSet({at("A", kNoon + kMinute)}, accepted, kNoon));
  EXPECT_FALSE(ReminderReconciliationStore::sameFutureSet({at("A", kNoon + kMinute, "new")}, accepted, kNoon));
  Json cursor = at("A", kNoon + kMinute);
  cursor["source_cursor"] = 3;
  EXPECT_FALSE(ReminderReconciliationStore::sameFutureSet({cursor}, accepted, kNoon));
  EXPECT_FALSE(ReminderReconciliationStore::sameFutureSet({}, accepted, kNoon));
  EXPECT_TRUE(ReminderReconciliationStore::sameFutureSet({}, {at("A", kNoon - 10 * kMinute)}, kNoon));
  EXPECT_EQ(ReminderReconciliationStore::signature(at("A", 5)), "[5,\"event\",\"t\",null,null,null,null,null]");
}

}  // namespace
