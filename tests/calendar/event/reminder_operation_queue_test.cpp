#include "reminders/notifications/reminder_operation_queue.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Operations that finish only when the test says so.
struct Pending {
  QStringList log;
  std::map<QString, ReminderOperationQueue::Finished> running;

  ReminderOperationQueue::Operation op(const QString& name) {
    return [this, name](ReminderOperationQueue::Finished finished) {
      log << QStringLiteral("start ") + name;
      running[name] = std::move(finished);
    };
  }
  void finish(const QString& name) {
    auto f = std::move(running.at(name));
    running.erase(name);
    log << QStringLiteral("end ") + name;
    f();
  }
};

TEST(ReminderOperationQueueTest, OneKeyInOrderOtherKeysAlongside) {
  ReminderOperationQueue queue;
  Pending p;
  QStringList done;
  queue.run(QStringLiteral("a"), p.op(QStringLiteral("a1")), [&] { done << QStringLiteral("a1"); });
  queue.run(QStringLiteral("a"), p.op(QStringLiteral("a2")), [&] { done << QStringLiteral("a2"); });
  queue.run(QStringLiteral("b"), p.op(QStringLiteral("b1")));
  EXPECT_EQ(p.log, (QStringList{"start a1", "start b1"}));
  EXPECT_EQ(queue.busyKeyCount(), 2);
  p.finish(QStringLiteral("a1"));
  EXPECT_EQ(p.log.last(), QStringLiteral("start a2"));
  p.finish(QStringLiteral("a2"));
  p.finish(QStringLiteral("b1"));
  EXPECT_EQ(done, (QStringList{"a1", "a2"}));
  EXPECT_EQ(queue.busyKeyCount(), 0);
}

TEST(ReminderOperationQueueTest, BatchWaitsForEveryKey) {
  ReminderOperationQueue queue;
  Pending p;
  queue.run(QStringLiteral("a"), p.op(QStringLiteral("a1")));
  queue.run(QStringLiteral("b"), p.op(QStringLiteral("b1")));
  queue.runBatch({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, p.op(QStringLiteral("ab")));
  queue.run(QStringLiteral("b"), p.op(QStringLiteral("b2")));
  p.finish(QStringLiteral("a1"));
  EXPECT_FALSE(p.log.contains(QStringLiteral("start ab")));
  p.finish(QStringLiteral("b1"));
  EXPECT_EQ(p.log.last(), QStringLiteral("start ab"));
  EXPECT_FALSE(p.log.contains(QStringLiteral("start b2")));
  p.finish(QStringLiteral("ab"));
  EXPECT_EQ(p.log.last(), QStringLiteral("start b2"));
}

TEST(ReminderOperationQueueTest, CancelAllSkipsWhatHasNotStarted) {
  ReminderOperationQueue queue;
  Pending p;
  QStringList done;
  queue.run(QStringLiteral("a"), p.op(QStringLiteral("a1")));
  queue.run(QStringLiteral("a"), p.op(QStringLiteral("a2")), [&] { done << QStringLiteral("a2"); });
  queue.cancelAll(p.op(QStringLiteral("all")), [&] { done << QStringLiteral("all"); });
  queue.run(QStringLiteral("c"), p.op(QStringLiteral("c1")));
  EXPECT_EQ(p.log, (QStringList{"start a1"}));  // c1 waits for the cancel-all
  p.finish(QStringLiteral("a1"));
  // a2 was skipped (its caller still hears back), then the cancel-all ran.
  EXPECT_EQ(done, (QStringList{"a2"}));
  EXPECT_EQ(p.log, (QStringList{"start a1", "end a1", "start all"}));
  p.finish(QStringLiteral("all"));
  EXPECT_EQ(p.log.last(), QStringLiteral("start c1"));
  EXPECT_EQ(done, (QStringList{"a2", "all"}));
}

TEST(ReminderOperationQueueTest, OperationsWithNothingToWaitForRunAtOnce) {
  ReminderOperationQueue queue;
  int runs = 0;
  queue.run(QStringLiteral("a"), [&](ReminderOperationQueue::Finished f) {
    ++runs;
    f();
  });
  queue.run(QStringLiteral("a"), [&](ReminderOperationQueue::Finished f) {
    ++runs;
    f();
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(queue.busyKeyCount(), 0);
}

}  // namespace
