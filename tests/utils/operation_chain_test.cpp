#include "utils/operation_chain.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

QStringList chainKeys(int from, int until) {
  QStringList keys;
  for (int i = from; i < until; ++i) keys << QStringLiteral("k%1").arg(i);
  return keys;
}

// Runs of many keys each, sharing keys with one another in every pattern
// (one inside another, overlapping, a ring where each shares with the next
// and the last with the first, a key named twice), started in one turn with
// single-key operations among them, each operation ending on a later turn:
// every run ends, and a run that shares a key with one started before it
// begins only after that one ended.
TEST(OperationChain, RunsOfManyKeysSharingKeysAllEndInTheOrderTheyWereStarted) {
  struct Pattern {
    const char* name;
    std::vector<QStringList> runs;
  };
  const Pattern patterns[] = {
      {"one inside another", {chainKeys(0, 30000), chainKeys(10000, 20000)}},
      {"overlapping", {chainKeys(0, 25000), chainKeys(12500, 37500), chainKeys(20000, 45000)}},
      {"a ring", {chainKeys(0, 24000), chainKeys(12000, 36000), chainKeys(24000, 48000) + chainKeys(0, 6000)}},
      {"the same keys, reversed", {chainKeys(0, 22000), [] {
                                     QStringList keys = chainKeys(0, 22000);
                                     std::reverse(keys.begin(), keys.end());
                                     return keys;
                                   }()}},
      {"a key named twice", {chainKeys(0, 3) + chainKeys(0, 3), chainKeys(1, 15000) + chainKeys(1, 15000)}},
      {"a few keys", {chainKeys(0, 3), chainKeys(2, 5)}},
  };
  for (const Pattern& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    OperationChain chain;
    std::vector<int> began, ended;
    int singles = 0;
    for (int i = 0; i < int(pattern.runs.size()); ++i) {
      chain.runAll(pattern.runs[std::size_t(i)], [&, i](OperationChain::Finished finished) {
        began.push_back(i);
        QTimer::singleShot(1, [&, i, finished] {
          ended.push_back(i);
          finished();
        });
      });
      // A change of one to-do among the batches, on a key of the run.
      chain.run(pattern.runs[std::size_t(i)].last(), [&](OperationChain::Finished finished) {
        ++singles;
        QTimer::singleShot(0, finished);
      });
    }
    ASSERT_TRUE(waitUntil([&] { return ended.size() == pattern.runs.size() && chain.busyKeyCount() == 0; }, 60000))
        << began.size() << " began, " << ended.size() << " ended";
    EXPECT_EQ(singles, int(pattern.runs.size()));
    // Each pattern's runs share keys with the one before: one at a time, in order.
    std::vector<int> inOrder(pattern.runs.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(began, inOrder);
    EXPECT_EQ(ended, inOrder);
  }
}

// A run of 100,000 keys takes them a slice per turn of the loop: a zero timer
// set after it fires before its operation begins, and no turn holds the loop
// for long; a key another operation holds is waited for.
TEST(OperationChain, ARunOfManyKeysTakesThemAcrossTurnsAndWaitsForAHeldKey) {
  OperationChain chain;
  OperationChain::Finished letGo;
  chain.run(QStringLiteral("k99999"), [&](OperationChain::Finished finished) { letGo = finished; });
  bool began = false, timerFired = false, timerFirst = false;
  chain.runAll(chainKeys(0, 100000), [&](OperationChain::Finished finished) {
    began = true;
    timerFirst = timerFired;
    finished();
  });
  QTimer::singleShot(0, [&] { timerFired = true; });
  EXPECT_FALSE(began);
  drainEvents(200);
  EXPECT_FALSE(began) << "k99999 is still held";
  letGo();
  ASSERT_TRUE(waitUntil([&] { return began && chain.busyKeyCount() == 0; }, 60000));
  EXPECT_TRUE(timerFirst);
}

}  // namespace
