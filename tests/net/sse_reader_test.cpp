#include "net/sse_reader.h"

#include <gtest/gtest.h>

namespace {

QList<net::SseEvent> readInPieces(const QByteArray& stream, qsizetype pieceSize, int* comments = nullptr) {
  net::SseReader reader;
  QList<net::SseEvent> events;
  int seen = 0;
  for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
    const auto step = reader.feed(QByteArrayView(stream).sliced(at, std::min(pieceSize, stream.size() - at)));
    events += step.events;
    seen += step.comments;
  }
  if (comments) *comments = seen;
  return events;
}

TEST(SseReader, EveryPieceSizeGivesTheSameEvents) {
  // Two- and three-byte characters, CRLF, CR and LF line ends, a comment, a
  // multi-line data field, an id that carries over and a named event.
  const QByteArray stream =
      ": hello\r\n"
      "data: 第一条\r\n\r\n"
      "event: update\rdata: a\rdata: é€\r\rid: 7\n"
      "data: {\"x\":1}\n\n"
      "data: 后\n\n";
  const QList<net::SseEvent> expected = {
      {QStringLiteral("message"), QStringLiteral("第一条"), {}},
      {QStringLiteral("update"), QStringLiteral("a\né€"), {}},
      {QStringLiteral("message"), QStringLiteral("{\"x\":1}"), QStringLiteral("7")},
      {QStringLiteral("message"), QStringLiteral("后"), QStringLiteral("7")},
  };
  for (qsizetype size = 1; size <= stream.size(); ++size) {
    int comments = 0;
    EXPECT_EQ(readInPieces(stream, size, &comments), expected) << "piece size " << size;
    EXPECT_EQ(comments, 1) << "piece size " << size;
  }
}

TEST(SseReader, RetryIsKeptAndBadValuesIgnored) {
  net::SseReader reader;
  (void)reader.feed("retry: 2500\n\n");
  EXPECT_EQ(reader.retryMs(), 2500);
  (void)reader.feed("retry: soon\n\nretry: -1\n\n");
  EXPECT_EQ(reader.retryMs(), 2500);
}

TEST(SseReader, AnEventWithoutItsBlankLineIsNotDelivered) {
  net::SseReader reader;
  EXPECT_TRUE(reader.feed("data: half").events.isEmpty());
  reader.finish();
  EXPECT_TRUE(reader.feed("\n\n").events.isEmpty());  // the dropped event does not come back
  EXPECT_EQ(reader.feed("data: next\n\n").events.value(0).data, QStringLiteral("next"));
}

TEST(SseReader, InvalidUtf8IsFlaggedNotFatal) {
  net::SseReader reader;
  const auto step = reader.feed("data: \xff\xfe ok\n\n");
  ASSERT_EQ(step.events.size(), 1);
  EXPECT_TRUE(step.events[0].data.endsWith(QStringLiteral(" ok")));
  EXPECT_TRUE(reader.hadInvalidUtf8());
}

TEST(SseReader, ALeadingByteOrderMarkIsSkipped) {
  net::SseReader reader;
  const auto step = reader.feed("\xef\xbb\xbf" "data: x\n\n");
  ASSERT_EQ(step.events.size(), 1);
  EXPECT_EQ(step.events[0].data, QStringLiteral("x"));
}

}  // namespace
