#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "engine/background.h"
#include "net/coro.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QThread>

namespace {

struct Counter {
  explicit Counter(Engine& e) : engine(e) {}
  Engine& engine;
  int value = 0;
};

Engine::Options options(EngineKind kind, const QString& id, WindowMessenger* messenger = nullptr) {
  Engine::Options o;
  o.kind = kind;
  o.windowId = id;
  o.messenger = messenger;
  return o;
}

TEST(Engine, ServicesArePerEngineAndKept) {
  Engine a(options(EngineKind::main, "a"));
  Engine b(options(EngineKind::noteEditor, "b"));
  a.get<Counter>().value = 5;
  EXPECT_EQ(a.get<Counter>().value, 5);
  EXPECT_EQ(&a.get<Counter>().engine, &a);
  EXPECT_EQ(b.find<Counter>(), nullptr);
  EXPECT_EQ(b.get<Counter>().value, 0);
}

// A service that keeps a flow's answer until it goes, unanswered.
struct HeldAnswer {
  explicit HeldAnswer(Engine&) {}
  std::function<void(int)> answer;
};

// A flow that ends when its answer goes unanswered and, on its way out, would
// reach for another service unless the engine is closing.
QCoro::Task<> awaitHeld(Engine& engine, std::vector<QString>& steps) {
  const net::ScopeExit leaving([&engine, &steps] {
    if (engine.closing()) steps.push_back(QStringLiteral("left while closing"));
    else engine.get<Counter>().value += 1;
  });
  net::Await<int> held([&engine](std::function<void(int)> answer) { engine.get<HeldAnswer>().answer = std::move(answer); });
  co_await held;
  steps.push_back(QStringLiteral("after the answer"));
}

// Services go in reverse order of creation: a flow whose answer a going service
// drops sees the engine closing, so it need not reach a service already gone
// (the counter below goes before the held answer).
TEST(Engine, AFlowEndedByAGoingServiceSeesTheEngineClosing) {
  std::vector<QString> steps;
  {
    Engine engine(options(EngineKind::main, "closing"));
    awaitHeld(engine, steps);
    engine.get<Counter>().value = 1;
    EXPECT_FALSE(engine.closing());
    ASSERT_TRUE(engine.get<HeldAnswer>().answer);
  }
  EXPECT_EQ(steps, (std::vector<QString>{QStringLiteral("left while closing")}));
}

TEST(Engine, TwoEnginesKeepSeparatePreferences) {
  Engine a(options(EngineKind::main, "a"));
  Engine b(options(EngineKind::almanacPopup, "b"));
  a.preferences().setInt("weekStart", 7);
  EXPECT_EQ(a.preferences().getInt("weekStart"), 7);
  EXPECT_FALSE(b.preferences().containsKey("weekStart"));
}

TEST(Engine, KindNamesRoundTrip) {
  for (auto kind : {EngineKind::main, EngineKind::almanacPopup, EngineKind::noteEditor})
    EXPECT_EQ(Engine::kindFromName(Engine::kindName(kind)), kind);
  EXPECT_EQ(Engine::kindName(EngineKind::almanacPopup), "almanac_popup");
}

TEST(WindowMessages, OneAnswerAndNeverSynchronous) {
  WindowMessenger messenger;
  Engine main(options(EngineKind::main, "main", &messenger));
  Engine popup(options(EngineKind::almanacPopup, "popup", &messenger));
  QString seenFrom;
  popup.setWindowMessageHandler([&](const QString& from, const QString& method, const Json& args, Reply reply) {
    seenFrom = from;
    reply(CallResult::success(Json{{"echo", method.toStdString()}, {"n", args.at("n")}}));
    reply(CallResult::failure("second answer must be ignored"));
  });
  int answers = 0;
  CallResult got;
  main.sendWindowMessage("popup", "getPopupData", Json{{"n", 3}}, [&](const CallResult& r) {
    ++answers;
    got = r;
  });
  EXPECT_EQ(answers, 0);  // not inside the call
  EXPECT_TRUE(waitUntil([&] { return answers > 0; }));
  drainEvents();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(got.value, (Json{{"echo", "getPopupData"}, {"n", 3}}));
  EXPECT_EQ(seenFrom, "main");
  EXPECT_EQ(messenger.windowIdsOfKind("almanac_popup"), QStringList{"popup"});
}

TEST(WindowMessages, UnknownWindowAndDroppedReplyStillAnswerOnce) {
  WindowMessenger messenger;
  Engine main(options(EngineKind::main, "main", &messenger));
  Engine editor(options(EngineKind::noteEditor, "editor", &messenger));
  editor.setWindowMessageHandler([](const QString&, const QString&, const Json&, Reply) { /* never answers */ });

  std::vector<CallResult> results;
  main.sendWindowMessage("nobody", "refreshData", nullptr, [&](const CallResult& r) { results.push_back(r); });
  main.sendWindowMessage("editor", "refreshData", nullptr, [&](const CallResult& r) { results.push_back(r); });
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(waitUntil([&] { return results.size() == 2; }));
  drainEvents();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, CallResult::Status::error);
  EXPECT_EQ(results[1].status, CallResult::Status::notImplemented);
}

TEST(MethodChannels, CallsReachThePeerAndAnswerOnceAsynchronously) {
  Engine engine(options(EngineKind::main, "main"));
  MethodChannel host("tavuri/window_control");
  MethodChannel::link(engine.channel("tavuri/window_control"), host);
  EXPECT_EQ(&engine.channel("tavuri/window_control"), &engine.channel("tavuri/window_control"));

  Json seenArgs;
  host.setMethodCallHandler([&](const QString& method, const Json& args, Reply reply) {
    if (method != "setDockIconVisible") return;  // dropped reply: "not implemented"
    seenArgs = args;
    reply(CallResult::success(true));
  });
  std::vector<CallResult> results;
  engine.channel("tavuri/window_control").invokeMethod("setDockIconVisible", Json{{"visible", false}},
                                                       [&](const CallResult& r) { results.push_back(r); });
  engine.channel("tavuri/window_control").invokeMethod("unknown", nullptr,
                                                       [&](const CallResult& r) { results.push_back(r); });
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(waitUntil([&] { return results.size() == 2; }));
  drainEvents();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_EQ(results[0].value, Json(true));
  EXPECT_EQ(results[1].status, CallResult::Status::notImplemented);
  EXPECT_EQ(seenArgs, (Json{{"visible", false}}));

  // An unlinked channel answers "not implemented" too, still asynchronously.
  MethodChannel lonely("tavuri/none");
  bool answered = false;
  lonely.invokeMethod("x", nullptr, [&](const CallResult& r) {
    answered = true;
    EXPECT_EQ(r.status, CallResult::Status::notImplemented);
  });
  EXPECT_FALSE(answered);
  EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST(Background, WorkRunsOffThreadAndAnswersOnTheCallersThread) {
  QObject context;
  QThread* workThread = nullptr;
  QThread* doneThread = nullptr;
  int result = 0;
  runInBackground(
      &context,
      [&workThread] {
        workThread = QThread::currentThread();
        return 41 + 1;
      },
      [&](int r) {
        doneThread = QThread::currentThread();
        result = r;
      });
  EXPECT_TRUE(waitUntil([&] { return result != 0; }));
  EXPECT_EQ(result, 42);
  EXPECT_NE(workThread, QThread::currentThread());
  EXPECT_EQ(doneThread, QThread::currentThread());
}

// A continuation of a screen's work once ran after the screen had gone, and
// the callback holding it was destroyed on the worker.
TEST(Background, NothingRunsOnceTheContextIsGoneAndTheCallbackDiesOnItsThread) {
  struct Witness {
    QThread** destroyedOn;
    explicit Witness(QThread** where) : destroyedOn(where) {}
    ~Witness() {
      if (destroyedOn) *destroyedOn = QThread::currentThread();
    }
  };
  QThread* destroyedOn = nullptr;
  std::atomic<bool> release = false;
  std::atomic<bool> finished = false;
  bool ran = false;
  QThreadPool pool;
  auto context = std::make_unique<QObject>();
  {
    auto witness = std::make_shared<Witness>(&destroyedOn);
    runInBackground(
        context.get(),
        [&] {
          while (!release) QThread::msleep(1);
          finished = true;
          return 1;
        },
        [&ran, witness](int) { ran = true; }, &pool);
  }
  EXPECT_EQ(destroyedOn, nullptr);  // still held by the pending continuation
  context.reset();                  // the screen closes while the work runs
  EXPECT_EQ(destroyedOn, QThread::currentThread());
  release = true;
  pool.waitForDone();
  EXPECT_TRUE(finished);
  drainEvents(50);
  EXPECT_FALSE(ran);
}

}  // namespace
