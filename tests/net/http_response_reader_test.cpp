#include "net/http_response_reader.h"

#include <gtest/gtest.h>

namespace {

struct Read {
  std::optional<int> status;
  QByteArray body;
  bool done = false;
  bool closedEndsIt = false;
  QString error;
};

Read readInPieces(const QByteArray& bytes, qsizetype pieceSize, bool head = false) {
  net::HttpResponseReader reader(head);
  Read out;
  for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
    const auto step = reader.feed(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
    if (step.status) out.status = step.status;
    out.body += step.body;
    out.done = out.done || step.done;
    if (!step.error.isEmpty()) out.error = step.error;
  }
  out.closedEndsIt = reader.closed();
  return out;
}

}  // namespace

TEST(HttpResponseReader, BodiesEndWhereTheirFramingSays) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
    QByteArray body;
    bool done;          // ended by its framing
    bool closedEndsIt;  // a close now is the end, not a cut
    bool head = false;
  };
  const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const Case cases[] = {
      {"chunked, whole", chunkedHead + "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", 200, "hello world", true, true},
      {"chunked with trailers", chunkedHead + "2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\n", 200, "ok", true, true},
      {"chunked, cut between chunks", chunkedHead + "5\r\nhello\r\n", 200, "hello", false, false},
      {"chunked, cut inside a chunk", chunkedHead + "a\r\nhel", 200, "hel", false, false},
      {"chunked, cut before the last line end", chunkedHead + "2\r\nok\r\n0\r\n", 200, "ok", false, false},
      {"a length, whole", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 404, "gone", true, true},
      {"a length, cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", 200, "short", false, false},
      {"no framing: until the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it", 200, "all of it", false, true},
      {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nid", 201, "id", true, true},
      {"no body after 204", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", true, true},
      {"no body for HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", 200, "", true, true, true},
      {"nothing after the body is read", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", 200, "ok", true, true},
      {"the head cut short", "HTTP/1.1 200 OK\r\nContent-Le", 0, "", false, false},
  };
  for (const Case& c : cases) {
    for (const qsizetype piece : {c.bytes.size(), qsizetype(1), qsizetype(3)}) {
      const Read r = readInPieces(c.bytes, piece, c.head);
      EXPECT_EQ(r.status.value_or(0), c.status) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.body, c.body) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.done, c.done) << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.closedEndsIt, c.closedEndsIt) << c.name << ", pieces of " << piece;
      EXPECT_TRUE(r.error.isEmpty()) << c.name << ": " << r.error.toStdString();
    }
  }
}

TEST(HttpResponseReader, WhatIsNotAResponseIsAnError) {
  const QByteArray cases[] = {
      "SSH-2.0-OpenSSH\r\n\r\n",
      "HTTP/1.1 abc OK\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokXX",
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
  };
  for (const QByteArray& bytes : cases) {
    const Read r = readInPieces(bytes, bytes.size());
    EXPECT_FALSE(r.error.isEmpty()) << bytes.constData();
    EXPECT_FALSE(r.done) << bytes.constData();
  }
  const Read huge = readInPieces("HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'x'), 4096);
  EXPECT_FALSE(huge.error.isEmpty());
}
