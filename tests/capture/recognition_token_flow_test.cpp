// The recognition token fetch written as a coroutine on the GUI loop: its
// completion block answers exactly once however the flow ends.

#include "support/maker_services/ocr.h"
#include "capture/recognition_client.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TokenFlowBench {
  QTemporaryDir folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'767'225'600'000'000);
  Engine engine{Engine::Options{.dataDir = folder.path(), .clock = clock}};
  RecognitionEmulator emulator;
  std::unique_ptr<RecognitionClient> client =
      std::make_unique<RecognitionClient>(engine, QStringLiteral("ocr"), QStringLiteral("Get baidu OCR token failed: "), nullptr);

  TokenFlowBench() { emulator.point(client->services); }

  // Every answer the flow gave, in order.
  QList<RecognitionClient::TokenResult> answers;
  void start(QObject* context) {
    client->tokenFlow(context, [this](const RecognitionClient::TokenResult& r) { answers.append(r); });
  }
};

}  // namespace

TEST(RecognitionTokenFlow, AnswersOnALaterTurnAndKeepsTheToken) {
  TokenFlowBench b;
  QObject context;
  b.start(&context);
  EXPECT_TRUE(b.answers.isEmpty());  // never within the call
  ASSERT_TRUE(waitUntil([&] { return b.answers.size() == 1; }, 10000));
  EXPECT_EQ(b.answers[0].token, QStringLiteral("tok/en+1"));
  EXPECT_TRUE(b.answers[0].error.isEmpty());
  EXPECT_EQ(b.emulator.count(RecognitionEmulator::tokenPath), 1);

  b.start(&context);  // from the cache, still on a later turn
  EXPECT_EQ(b.answers.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return b.answers.size() == 2; }, 10000));
  EXPECT_EQ(b.answers[1].token, QStringLiteral("tok/en+1"));
  EXPECT_EQ(b.emulator.count(RecognitionEmulator::tokenPath), 1);
  drainEvents(50);
  EXPECT_EQ(b.answers.size(), 2);
}

TEST(RecognitionTokenFlow, AFailureIsAnsweredOnce) {
  TokenFlowBench b;
  b.emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json("denied", 403));
  QObject context;
  b.start(&context);
  ASSERT_TRUE(waitUntil([&] { return b.answers.size() == 1; }, 10000));
  EXPECT_FALSE(b.answers[0].token);
  EXPECT_EQ(b.answers[0].error, QStringLiteral("Get baidu OCR token failed: 403 denied"));
  drainEvents(50);
  EXPECT_EQ(b.answers.size(), 1);
}

// An abort at each await: the caller's context or the client goes while the flow
// waits for its first turn or for the server. The flow stops after that await
// and its completion block answers "canceled", exactly once.
TEST(RecognitionTokenFlow, AbortedAtEachAwaitItCompletesOnce) {
  enum class Await { firstTurn, fetch };
  enum class Gone { context, client };
  struct Case {
    const char* name;
    Await at;
    Gone gone;
    int requests;  // token requests the server saw
  };
  const Case cases[] = {
      {"the context goes before the first turn", Await::firstTurn, Gone::context, 0},
      {"the client goes before the first turn", Await::firstTurn, Gone::client, 0},
      {"the context goes during the fetch", Await::fetch, Gone::context, 1},
      {"the client goes during the fetch", Await::fetch, Gone::client, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenFlowBench b;
    b.emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::held());
    // The context going aborts the fetch at once; a client that goes leaves the
    // exchange to its deadline, after which the flow sees the abort.
    b.client->services.tokenTimeoutMs = c.gone == Gone::context ? 120'000 : 300;
    auto context = std::make_unique<QObject>();
    b.start(context.get());
    if (c.at == Await::fetch) {
      ASSERT_TRUE(waitUntil([&] { return b.emulator.count(RecognitionEmulator::tokenPath) == 1; }, 10000));
    }
    EXPECT_TRUE(b.answers.isEmpty());
    if (c.gone == Gone::context) context.reset();
    else b.client.reset();
    ASSERT_TRUE(waitUntil([&] { return !b.answers.isEmpty(); }, 10000));
    drainEvents(100);
    ASSERT_EQ(b.answers.size(), 1);
    EXPECT_FALSE(b.answers[0].token);
    EXPECT_EQ(b.answers[0].error, QStringLiteral("canceled"));
    EXPECT_EQ(b.emulator.count(RecognitionEmulator::tokenPath), c.requests);
  }
}
