#include "net/sse_stream.h"
#include "support/event_loop.h"
#include "support/maker_services/maker_services.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct SseHeard {
  QStringList data;
  std::optional<net::HttpResponse> end;
  std::optional<int> retryMs;
  int ends = 0;
};

std::unique_ptr<net::SseStream> listenToStream(net::HttpClient& client, const QString& url, int heartbeatMs, SseHeard& heard) {
  net::HttpRequest request;
  request.url = QUrl(url);
  return std::make_unique<net::SseStream>(
      client, request, heartbeatMs,
      net::SseStream::Handlers{
          .onEvent = [&heard](const net::SseEvent& e) { heard.data.append(e.data); },
          .onEnd =
              [&heard](const net::HttpResponse& end, std::optional<int> retry) {
                ++heard.ends;
                heard.end = end;
                heard.retryMs = retry;
              }});
}

TEST(SseStream, CommentsKeepAStreamAliveAndSilenceEndsIt) {
  MakerServices emulator;
  // Signs of life every 100 ms for 0.8 s, then the server closes in order.
  emulator.route("GET", QStringLiteral("/lively"), [](const EmuRequest&, EmuReply& reply) {
    QList<emu::Piece> pieces{{"retry: 3000\ndata: one\n\n", 0}};
    for (int i = 0; i < 8; ++i) pieces.append({": ping\n\n", 100});
    pieces.append({"data: two\n\n", 0});
    reply.sse(pieces);
  });
  // One event, then silence with the connection left open.
  emulator.route("GET", QStringLiteral("/silent"), [](const EmuRequest&, EmuReply& reply) {
    reply.sse({{"data: only\n\n", 0}}, /*keepOpen=*/true);
  });
  net::HttpClient client;

  SseHeard lively;
  auto a = listenToStream(client, emulator.origin() + QStringLiteral("/lively"), 400, lively);
  ASSERT_TRUE(waitUntil([&] { return lively.ends > 0; }, 30000));
  EXPECT_TRUE(lively.end->ok()) << lively.end->errorText.toStdString();
  EXPECT_EQ(lively.data, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
  EXPECT_EQ(lively.retryMs, 3000);

  SseHeard silent;
  auto b = listenToStream(client, emulator.origin() + QStringLiteral("/silent"), 400, silent);
  ASSERT_TRUE(waitUntil([&] { return silent.ends > 0; }, 30000));
  EXPECT_EQ(silent.end->failure, net::Failure::timeout);
  EXPECT_EQ(silent.data, QStringList{QStringLiteral("only")});
  drainEvents(100);
  EXPECT_EQ(silent.ends, 1);
  EXPECT_EQ(lively.ends, 1);
}

TEST(SseStream, ClosingEndsOnceAndDroppingTellsNothing) {
  MakerServices emulator;
  emulator.route("GET", QStringLiteral("/open"), [](const EmuRequest&, EmuReply& reply) {
    reply.sse({{"data: first\n\n", 0}}, true);
  });
  net::HttpClient client;
  SseHeard heard;
  auto stream = listenToStream(client, emulator.origin() + QStringLiteral("/open"), 30000, heard);
  ASSERT_TRUE(waitUntil([&] { return !heard.data.isEmpty(); }, 30000));
  stream->close();
  ASSERT_TRUE(waitUntil([&] { return heard.ends > 0; }));
  EXPECT_EQ(heard.end->failure, net::Failure::cancelled);

  SseHeard dropped;
  auto other = listenToStream(client, emulator.origin() + QStringLiteral("/open"), 30000, dropped);
  ASSERT_TRUE(waitUntil([&] { return !dropped.data.isEmpty(); }, 30000));
  other.reset();
  drainEvents(200);
  EXPECT_EQ(dropped.ends, 0);
  EXPECT_EQ(heard.ends, 1);
}

}  // namespace
