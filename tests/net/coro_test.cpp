#include "net/coro.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// What a flow did: the steps it reached, and whether its frame is gone.
struct Trace {
  std::vector<QString> steps;
  bool frameFreed = false;
};

// Marks the frame's end: destroyed with the frame, however the flow leaves it.
struct FrameEnd {
  Trace& trace;
  ~FrameEnd() { trace.frameFreed = true; }
};

// A call that keeps its callback until told to answer or to drop it.
struct HeldCall {
  std::function<void(int)> callback;
  void start(std::function<void(int)> answer) { callback = std::move(answer); }
};

QCoro::Task<int> inner(HeldCall& call, Trace& trace) {
  const FrameEnd end{trace};
  net::Await<int> answered([&call](std::function<void(int)> answer) { call.start(std::move(answer)); });
  const int value = co_await answered;
  trace.steps.push_back(QStringLiteral("inner after await"));
  co_return value;
}

QCoro::Task<> outer(HeldCall& call, Trace& trace, Trace& innerTrace) {
  const FrameEnd end{trace};
  const net::ScopeExit leaving([&trace] { trace.steps.push_back(QStringLiteral("outer scope exit")); });
  try {
    QCoro::Task<int> task = inner(call, innerTrace);
    const int value = co_await task;
    trace.steps.push_back(QStringLiteral("outer got ") + QString::number(value));
  } catch (const std::exception&) {
    trace.steps.push_back(QStringLiteral("outer failure handler"));
  }
}

TEST(FlowAwaits, AnAnsweredCallResumesTheFlowsThatAwaitIt) {
  HeldCall call;
  Trace outerTrace, innerTrace;
  outer(call, outerTrace, innerTrace);
  ASSERT_TRUE(call.callback);
  call.callback(7);
  call.callback(8);  // a second answer is ignored
  EXPECT_EQ(innerTrace.steps, (std::vector<QString>{QStringLiteral("inner after await")}));
  EXPECT_EQ(outerTrace.steps, (std::vector<QString>{QStringLiteral("outer got 7"), QStringLiteral("outer scope exit")}));
  call.callback = nullptr;
  EXPECT_TRUE(innerTrace.frameFreed);
  EXPECT_TRUE(outerTrace.frameFreed);
}

TEST(FlowAwaits, ACallbackDroppedUnansweredEndsEveryFlowAwaitingIt) {
  HeldCall call;
  Trace outerTrace, innerTrace;
  outer(call, outerTrace, innerTrace);
  EXPECT_FALSE(innerTrace.frameFreed);
  call.callback = nullptr;  // the call's owner went without answering
  EXPECT_TRUE(innerTrace.steps.empty());
  // Nothing failed, so the failure handler does not run: no one is left to answer the flow.
  EXPECT_EQ(outerTrace.steps, (std::vector<QString>{QStringLiteral("outer scope exit")}));
  EXPECT_TRUE(innerTrace.frameFreed);
  EXPECT_TRUE(outerTrace.frameFreed);

  // A call that drops the callback at once ends the flow before it suspends.
  Trace dropped;
  auto flow = [](Trace& trace) -> QCoro::Task<> {
    const FrameEnd end{trace};
    net::Await<int> ignored([](std::function<void(int)>) {});
    co_await ignored;
    trace.steps.push_back(QStringLiteral("after await"));
  };
  flow(dropped);
  EXPECT_TRUE(dropped.steps.empty());
  EXPECT_TRUE(dropped.frameFreed);
}

TEST(FlowAwaits, ADelayWhoseContextGoesEndsTheFlow) {
  Trace trace;
  auto context = std::make_unique<QObject>();
  auto flow = [](QObject* context, Trace& trace) -> QCoro::Task<> {
    const FrameEnd end{trace};
    co_await net::sleepFor(context, std::chrono::milliseconds(50));
    trace.steps.push_back(QStringLiteral("after sleep"));
  };
  flow(context.get(), trace);
  context.reset();
  // The timer lets its call go when it is due and finds its context gone.
  EXPECT_TRUE(QTest::qWaitFor([&trace] { return trace.frameFreed; }, 5000));
  EXPECT_TRUE(trace.steps.empty());

  Trace kept;
  QObject stays;
  flow(&stays, kept);
  EXPECT_TRUE(QTest::qWaitFor([&kept] { return kept.frameFreed; }, 5000));
  EXPECT_EQ(kept.steps, (std::vector<QString>{QStringLiteral("after sleep")}));
}

// A flow awaiting an answer through `held`.
QCoro::Task<> awaitAnswer(std::function<void(int)>& held, Trace& trace) {
  const FrameEnd end{trace};
  net::Answer<int> answer([&held](std::function<void(int)> done) { held = std::move(done); });
  const int value = co_await answer;
  trace.steps.push_back(QStringLiteral("got ") + QString::number(value));
}

TEST(FlowAwaits, AnAnswerDroppedUnansweredEndsTheFlowToo) {
  Trace trace;
  std::function<void(int)> held;
  awaitAnswer(held, trace);
  held(3);
  EXPECT_TRUE(QTest::qWaitFor([&trace] { return trace.frameFreed; }, 5000));
  EXPECT_EQ(trace.steps, (std::vector<QString>{QStringLiteral("got 3")}));

  Trace dropped;
  awaitAnswer(held, dropped);
  held = nullptr;
  EXPECT_TRUE(dropped.frameFreed);
  EXPECT_TRUE(dropped.steps.empty());
}

// The loop ends (the app quits) after an answer came in or a flow yielded, but
// before the turn that resumes it: dropping the loop's pending turns ends the
// flow instead of leaving its frame suspended for good.
TEST(FlowAwaits, AFlowWhoseTurnToResumeNeverComesEndsWithTheLoopsPendingTurns) {
  Trace answered;
  std::function<void(int)> held;
  awaitAnswer(held, answered);
  held(3);
  held = nullptr;  // the store lets the answered call go
  Trace yielded;
  auto yielding = [](Trace& trace) -> QCoro::Task<> {
    const FrameEnd end{trace};
    co_await net::yieldTurn(nullptr);
    trace.steps.push_back(QStringLiteral("after yield"));
  };
  yielding(yielded);

  net::endPendingTurns();
  for (const Trace* trace : {&answered, &yielded}) {
    EXPECT_TRUE(trace->frameFreed);
    EXPECT_TRUE(trace->steps.empty());
  }
}

}  // namespace
