#include "ai/service/ai_service.h"
#include "ai/service/ai_stream.h"
#include "net/http_client.h"
#include "engine/engine.h"
#include "support/environment_scope.h"
#include "support/maker_services/ai.h"
#include "support/event_loop.h"
#include "user/user_manager.h"
#include "time/date_time.h"
#include "time/time_zone_database.h"
#include "time/time_zone_rules.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <random>

namespace {

QString aiText(const char* s) { return QString::fromUtf8(s); }

// Everything a stream delivered, in order.
struct AiHeard {
  QStringList chunks;
  std::optional<AiError> error;
  int errors = 0;
  int ends = 0;
  QStringList order;  // "chunk", "error", "end"
};

void aiListen(AIStream* stream, QObject* context, AiHeard& heard) {
  stream->listen(context, {[&heard](const QString& chunk) {
                             heard.chunks.append(chunk);
                             heard.order.append(QStringLiteral("chunk"));
                           },
                           [&heard](const AiError& error) {
                             heard.error = error;
                             ++heard.errors;
                             heard.order.append(QStringLiteral("error"));
                           },
                           [&heard] {
                             ++heard.ends;
                             heard.order.append(QStringLiteral("end"));
                           }});
}

// Feeds the whole body to a decoder, piece by piece, and collects the chunks.
struct AiDecoded {
  QStringList chunks;
  bool done = false;
  std::optional<AiError> error;
};
AiDecoded aiDecode(const QList<QByteArray>& pieces) {
  AIStreamDecoder decoder;
  AiDecoded out;
  for (const QByteArray& piece : pieces) {
    const auto step = decoder.feed(piece);
    out.chunks += step.chunks;
    if (step.error) out.error = step.error;
    if (step.done || step.error) {
      out.done = step.done;
      return out;
    }
  }
  const auto step = decoder.finish();
  out.chunks += step.chunks;
  out.error = step.error;
  out.done = step.done;
  return out;
}

QByteArray aiDelta(const char* text) { return AiServiceEmulator::deltaPayload(QString::fromUtf8(text)); }

}  // namespace

// ---- The streamed body, without a network --------------------------------

TEST(AIStreamDecoder, ReadsTheReplyShapesAndSeparators) {
  struct Case {
    const char* name;
    QList<QByteArray> pieces;
    QStringList chunks;
    bool done;
  };
  const QByteArray ni = aiDelta("你"), hao = aiDelta("好");
  const QList<Case> cases = {
      {"blank-line events then DONE", {"data: " + ni + "\n\ndata: " + hao + "\n\ndata: [DONE]\n\n"}, {aiText("你"), aiText("好")}, true},
      {"CRLF separators", {"data: " + ni + "\r\n\r\ndata: " + hao + "\r\n\r\ndata: [DONE]\r\n\r\n"}, {aiText("你"), aiText("好")}, true},
      {"the earlier separator cuts first", {"data: " + ni + "\r\n\r\ndata: " + hao + "\n\n"}, {aiText("你"), aiText("好")}, false},
      {"DONE ends though more follows", {"data: " + ni + "\n\ndata: [DONE]\n\ndata: " + hao + "\n\n"}, {aiText("你")}, true},
      {"only the data line of an event", {"event: message\nid: 4\ndata: " + ni + "\n\n"}, {aiText("你")}, false},
      {"two data lines join into one object", {"data: {\"result\":\ndata: \"ok\"}\n\n"}, {aiText("ok")}, false},
      {"an event without data that is not JSON", {"plain words\n\n"}, {aiText("plain words")}, false},
      {"the first present candidate wins even when blank",
       {R"(data: {"choices":[{"delta":{"content":""}}],"result":"x"})" "\n\n"}, {}, false},
      {"result keeps its blanks", {R"(data: {"result":"  spaced  "})" "\n\n"}, {aiText("  spaced  ")}, false},
      {"message content", {R"(data: {"choices":[{"message":{"content":"m"}}]})" "\n\n"}, {aiText("m")}, false},
      {"output text", {R"(data: {"output":{"text":"o"}})" "\n\n"}, {aiText("o")}, false},
      {"an error field alone gives nothing", {R"(data: {"error":"quota"})" "\n\n"}, {}, false},
      {"a failed lookup passes the payload on", {R"(data: {"choices":[]})" "\n\n"}, {aiText(R"({"choices":[]})")}, false},
      {"a JSON array has no content", {"data: [1,2]\n\n"}, {}, false},
      {"one plain object without a blank line, at the end", {R"({"output":{"text":"ok"}})"}, {aiText("ok")}, false},
      {"a last data event without its blank line", {"data: " + ni}, {aiText("你")}, false},
      {"comment frames are no content", {": keep-alive\n\ndata: " + ni + "\n\n: ping"}, {aiText("你")}, false},
      {"a leftover DONE is nothing", {"data: " + ni + "\n\n[DONE]"}, {aiText("你")}, false},
      {"empty events are skipped", {"\n\n\n\n  \n\ndata: " + ni + "\n\n"}, {aiText("你")}, false},
      {"a byte-order mark before the body is no text", {"\xEF\xBB\xBF" "data: " + ni + "\n\n"}, {aiText("你")}, false},
      {"wide blanks trim like narrow ones", {"\u3000\u00A0data:\u2003" + ni + "\u3000\n\n: \u3000\n\n"}, {aiText("你")}, false},
      {"a text result keeps its wide blanks", {"data: {\"result\":\"\u3000甲\u3000\"}\n\n"}, {aiText("\u3000甲\u3000")}, false},
      {"a payload that is not JSON comes as it is", {"data: 半句\u3000\ndata:  x\r\n\r\n"}, {aiText("半句\u3000\nx")}, false},
  };
  for (const Case& c : cases) {
    const AiDecoded whole = aiDecode(c.pieces);
    EXPECT_EQ(whole.chunks, c.chunks) << c.name;
    EXPECT_EQ(whole.done, c.done) << c.name;
    EXPECT_FALSE(whole.error) << c.name;
    // The same body one byte at a time: characters and separators split anywhere.
    QList<QByteArray> bytes;
    for (const QByteArray& piece : c.pieces)
      for (char b : piece) bytes.append(QByteArray(1, b));
    const AiDecoded dripped = aiDecode(bytes);
    EXPECT_EQ(dripped.chunks, c.chunks) << c.name << " (byte by byte)";
    EXPECT_FALSE(dripped.error) << c.name << " (byte by byte)";
  }
}

TEST(AIStreamDecoder, MalformedUtf8IsAFormatError) {
  // The piece with the bad bytes gives nothing; what came before it stands.
  const AiDecoded bad = aiDecode({"data: {\"result\":\"a\"}\n\n", "data: {\"result\":\"b\"}\n\ndata: \xff\xfe\n\n"});
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->kind, AiError::Kind::format);
  EXPECT_EQ(bad.chunks, QStringList{aiText("a")});

  // A body that stops inside a character.
  const QByteArray ni = QByteArray("你");
  const AiDecoded cut = aiDecode({"data: x\n\n" + ni.left(2)});
  ASSERT_TRUE(cut.error);
  EXPECT_EQ(cut.error->kind, AiError::Kind::format);
}

// Any cut of a body into pieces reads as the whole body does: seeded random
// bodies of every event kind, with characters and separators split anywhere.
TEST(AIStreamDecoder, AnyCutIntoPiecesReadsAsTheWhole) {
  std::mt19937 random(20261219);
  const QList<QByteArray> events = {
      "data: " + aiDelta("今天先写周报"), "data: " + aiDelta("，然后开会。"), "data: {\"result\":\"\xE3\x80\x80甲\"}",
      ": keep-alive", "event: message\nid: 7\ndata: " + aiDelta("乙"), "data: {\"choices\":[]}", "data: 半句\ndata: 续",
      "\xE3\x80\x80" "data:\xC2\xA0" + aiDelta("丙"), "", "data: [1,2]", "data: {\"output\":{\"text\":\"\xF0\x9F\x98\x80\"}}"};
  const QList<QByteArray> separators = {"\n\n", "\r\n\r\n"};
  for (int round = 0; round < 300; ++round) {
    QByteArray body;
    const int count = 1 + int(random() % 12);
    for (int i = 0; i < count; ++i)
      body += events[int(random() % events.size())] + separators[int(random() % separators.size())];
    if (random() % 4 == 0) body += "data: [DONE]\n\n" + events[0] + "\n\n";
    if (random() % 3 == 0) body += events[int(random() % events.size())];  // a last event without its blank line
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size();) {
      const qsizetype length = 1 + qsizetype(random() % 40);
      pieces << body.mid(at, length);
      at += length;
    }
    const AiDecoded whole = aiDecode({body});
    const AiDecoded cut = aiDecode(pieces);
    ASSERT_FALSE(whole.error) << body.toStdString();
    EXPECT_EQ(cut.chunks, whole.chunks) << body.toStdString();
    EXPECT_EQ(cut.done, whole.done) << body.toStdString();
    EXPECT_FALSE(cut.error) << body.toStdString();
  }
}

// The quick reading of a payload answers as the full parse does whenever it
// answers: a table of shapes, then seeded random payloads built from them.
TEST(AIStreamDecoder, TheQuickReadingAgreesWithTheFullParse) {
  const auto full = [](const QByteArray& payload, QString* content) {
    const std::optional<Json> value = json::parse(payload);
    return value ? AIStreamDecoder::extractContent(*value, content) : AIStreamDecoder::Take::failed;
  };
  const QList<QByteArray> table = {
      R"({"choices":[{"delta":{"content":"你好"}}]})", R"( {"choices": [{"delta": {"content": "a\nb\"c\\d\/e\tf"}}]} )",
      R"({"choices":[{"delta":{"content":""}}],"result":"x"})", R"({"choices":[{"delta":{"role":"assistant"}}]})",
      R"({"choices":[{"delta":null,"message":{"content":"m"}}]})", R"({"choices":[{"message":{"content":7}}]})",
      R"({"choices":[]})", R"({"choices":{}})", R"({"choices":[null]})", R"({"choices":["x"]})",
      R"({"choices":[{"delta":"x"}]})", R"({"choices":null,"result":"r"})", R"({"result":null,"output":{"text":"o"}})",
      R"({"output":"o"})", R"({"output":{"text":null}})", R"({"error":"quota"})", R"({"id":"c1","object":"chunk","created":1718,
      "choices":[{"index":0,"delta":{"content":"  "},"finish_reason":null}],"usage":{"a":[1,-2,true,false,null,{}]}})",
      R"({"choices":[{"delta":{"content":"x"},"delta":{"content":"y"}}]})", R"({"result":"a","result":"b"})",
      R"({"result":"\u4f60"})", R"({"result":1.5})", R"({"result":1e3})", R"({"result":01})", R"({"result":"x",})",
      R"({"result":"x"} x)", R"({"result":"tab	in"})", R"([1,2])", R"("text")", R"({)", R"({"a":})", "\xEF\xBB\xBF" R"({"result":"b"})",
      R"({"choices":[{"delta":{"content":"x"}},{"delta":{"content":"y"}}]})", R"({"output":{"text":"t","text":"u"}})"};
  const auto check = [&](const QByteArray& payload) {
    QString quickContent, fullContent;
    const auto quick = AIStreamDecoder::_quickExtract(payload, &quickContent);
    if (!quick) return false;
    EXPECT_EQ(*quick, full(payload, &fullContent)) << payload.toStdString();
    EXPECT_EQ(quickContent, fullContent) << payload.toStdString();
    return true;
  };
  int answered = 0;
  for (const QByteArray& payload : table) answered += check(payload) ? 1 : 0;
  EXPECT_GE(answered, 15) << "the usual shapes are read quickly";
  std::mt19937 random(20261220);
  const QList<QByteArray> parts = {"{", "}", "[", "]", ",", ":", " ", "\"choices\"", "\"delta\"", "\"message\"",
                                   "\"content\"", "\"result\"", "\"output\"", "\"text\"", "\"x\"", "\"\\n\"", "\"\"",
                                   "null", "true", "7", "-0", "\"你\""};
  for (int round = 0; round < 20000; ++round) {
    QByteArray payload = "{";
    const int count = int(random() % 16);
    for (int i = 0; i < count; ++i) payload += parts[int(random() % parts.size())];
    payload += random() % 2 ? "}" : "";
    check(payload);
  }
}

// ---- Text helpers --------------------------------------------------------

TEST(AIService, WrapsInputWithItsContext) {
  EXPECT_EQ(AIService::withContext(aiText("<p>x</p>")), aiText("【当前输入】\n<p>x</p>"));
  EXPECT_EQ(AIService::withContext(aiText("x"), Json::array(), aiText("  \n")), aiText("【当前输入】\nx"));
  const Json history = Json::array({Json{{"role", "user"}, {"content", "明天呢"}}, Json{{"role", "assistant"}, {"content", "好"}}});
  const QString wrapped = AIService::withContext(aiText("十点吧"), history, aiText("摘要"));
  EXPECT_TRUE(wrapped.startsWith(aiText("【上下文使用规则】\n")));
  EXPECT_TRUE(wrapped.contains(aiText("\n\n【近期对话】\n用户: 明天呢\nAI: 好\n\n【上下文摘要】\n摘要\n\n【当前输入】\n十点吧")));
}

TEST(AIService, TakesTheFirstFencedBlock) {
  EXPECT_EQ(AIService::extractJsonContent(aiText("好的：\n```json\n{\"a\":1}\n```\n以上")), aiText("{\"a\":1}"));
  EXPECT_EQ(AIService::extractJsonContent(aiText("  ```json\n{\"a\":1}\n")), aiText("```json\n{\"a\":1}"));
  EXPECT_EQ(AIService::extractJsonContent(aiText("```\n1\n```\n```\n2\n```")), aiText("1"));
  EXPECT_EQ(AIService::extractHtmlContent(aiText("前言\n```html\n<p>a</p>\n```")), aiText("<p>a</p>"));
  EXPECT_EQ(AIService::extractHtmlContent(aiText("```python\nx\n```")), aiText("python\nx"));
  EXPECT_EQ(AIService::extractHtmlContent(aiText("  <p>a</p>  ")), aiText("<p>a</p>"));
}

TEST(AIService, CleansExtractedTodos) {
  Json todos = Json::array();
  todos.push_back(Json{{"title", "1. 买牛奶"}, {"description", " - 下班 路上 "}});
  todos.push_back(Json{{"title", "• 买牛奶"}});                     // a repeat once cleaned
  todos.push_back(Json{{"title", "{\"x\":1}"}});                   // structured
  todos.push_back(Json{{"title", "看 [文档]"}});                     // structured
  todos.push_back(Json{{"title", "```json\n交报告\n```"}});         // fences come off
  todos.push_back(Json{{"title", std::string(81, 'a')}});           // too long
  todos.push_back(Json{{"title", std::string(80, 'b')}});           // just fits
  todos.push_back(Json{{"title", "   "}});
  todos.push_back("not a map");
  todos.push_back(Json{{"title", "2) 订票"}, {"description", nullptr}});
  todos.push_back(Json{{"title", "BUY milk"}});
  todos.push_back(Json{{"title", "buy MILK"}});                     // case-insensitive repeat
  const auto cleaned = AIService::cleanTodos(Json{{"todos", todos}});
  ASSERT_TRUE(cleaned);
  const QList<AiTodoDraft> expected = {{aiText("买牛奶"), aiText("下班 路上")},
                                       {aiText("交报告"), {}},
                                       {QString(80, QLatin1Char('b')), {}},
                                       {aiText("订票"), {}},
                                       {aiText("BUY milk"), {}}};
  EXPECT_EQ(*cleaned, expected);

  Json many = Json::array();
  for (int i = 0; i < 25; ++i) many.push_back(Json{{"title", "事项" + std::to_string(i)}});
  EXPECT_EQ(AIService::cleanTodos(Json{{"todos", many}})->size(), 20);
  EXPECT_TRUE(AIService::cleanTodos(Json{{"todos", Json::array()}})->isEmpty());
  EXPECT_FALSE(AIService::cleanTodos(Json::array()));
  EXPECT_FALSE(AIService::cleanTodos(Json{{"todos", "x"}}));
}

TEST(AIService, ReadsTheTodoReply) {
  const auto fenced = AIService::parseTodoReply(aiText("好的\n```json\n{\"todos\":[{\"title\":\"交报告\"}]}\n```"));
  EXPECT_FALSE(fenced.error);
  EXPECT_EQ(fenced.todos, (QList<AiTodoDraft>{{aiText("交报告"), {}}}));
  const auto bare = AIService::parseTodoReply(aiText("{\"todos\":[{\"title\":\"a\",\"description\":\"b\"}]}"));
  EXPECT_EQ(bare.todos, (QList<AiTodoDraft>{{aiText("a"), aiText("b")}}));
  const auto empty = AIService::parseTodoReply(aiText("{\"todos\":[]}"));
  EXPECT_FALSE(empty.error);
  EXPECT_TRUE(empty.todos.isEmpty());
  const auto list = AIService::parseTodoReply(aiText("[{\"title\":\"a\"}]"));
  ASSERT_TRUE(list.error);
  EXPECT_EQ(list.error->kind, AiError::Kind::format);
  EXPECT_EQ(list.error->message, aiText("待办提取结果格式异常"));
  const auto notJson = AIService::parseTodoReply(aiText("抱歉，我没看懂"));
  ASSERT_TRUE(notJson.error);
  EXPECT_EQ(notJson.error->kind, AiError::Kind::format);
}

TEST(AIService, LocalTimeLine) {
  const TimeZoneRules& zone = TimeZoneDatabase::deviceZone();
  const qint64 utc = *zone.utcMicrosOfWall(DateTime::local(2026, 3, 18, 9, 5, 7).wallMicros());
  const QString abbreviation = zone.zoneAtMicros(utc).abbreviation;
  // 2026-02-17 is the first day of the first lunar month, 2026-03-19 of the second.
  EXPECT_EQ(AIService::localTimeAt(utc), aiText("2026-03-18 09:05:07 星期三 农历正月三十 (") + abbreviation + aiText(")"));
  const qint64 next = *zone.utcMicrosOfWall(DateTime::local(2026, 3, 19, 23, 0, 0).wallMicros());
  EXPECT_TRUE(AIService::localTimeAt(next).startsWith(aiText("2026-03-19 23:00:00 星期四 农历二月初一 (")));
}

TEST(AiError, TextsAndKinds) {
  EXPECT_EQ(AiError::canceled().text(), aiText("CanceledException: canceled"));
  EXPECT_EQ(AiError::connectionClosed().text(), aiText("CanceledException: connection closed"));
  // A cut stream is a network failure, never read as the user's stop.
  EXPECT_FALSE(AiError::connectionClosed().isCancellation());
  EXPECT_TRUE(AiError::connectionClosed().isNetworkFailure());
  EXPECT_TRUE(AiError::canceled().isCancellation());
  EXPECT_FALSE(AiError::canceled().isNetworkFailure());
  EXPECT_EQ(AiError::server(500, aiText("boom")).text(), aiText("Server error: 500, body: boom"));
  EXPECT_TRUE((AiError{AiError::Kind::timeout, 0, aiText("after 60 s")}).text().contains(aiText("Timeout")));
}

TEST(CancelToken, CancelsOnceAndRunsTheLatestCallback) {
  CancelToken token;
  int first = 0, second = 0;
  token.bind([&first] { ++first; });
  token.bind([&second] { ++second; });
  CancelToken copy = token;
  copy.cancel();
  token.cancel();
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  int late = 0;
  token.bind([&late] { ++late; });  // bound after the cancel: runs at once
  EXPECT_EQ(late, 1);
}

// ---- Over a real socket --------------------------------------------------

class AIServiceOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>(Engine::Options{});
    users().setConfig({emulator.baseUrl(), {}});
  }
  UserManager& users() { return engine->get<UserManager>(); }
  void signIn(const QString& token) {
    users().currentUser = UserInfo{.id = 7, .nickName = aiText("小林")};
    users().token = token;
  }

  AiServiceEmulator emulator;
  EnvironmentScope origin{"ORUVELIA_AI_API_BASE_URL", emulator.baseUrl()};
  std::unique_ptr<Engine> engine;
  QObject context;
};

TEST_F(AIServiceOverSocket, ProcessTextSendsTheNoteAndStreamsTheAnswer) {
  signIn(aiText("tok-1"));
  emulator.nextReplies.append(AiServiceEmulator::deltas({aiText("<p>你"), aiText("好</p>")}));
  AIStream* stream = AIService(*engine).processText(aiText("<p>草稿</p>"), aiText("polish"), aiText("  周报  "));
  AiHeard heard;
  aiListen(stream, &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000));
  EXPECT_EQ(heard.chunks, (QStringList{aiText("<p>你"), aiText("好</p>")}));
  EXPECT_EQ(heard.errors, 0);

  ASSERT_EQ(emulator.requests.size(), 1);
  const auto& request = emulator.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, aiText("/1.0/tavuri/ai/process-text"));
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-App-Source"), "tavuri");
  EXPECT_EQ(request.header("X-Tavuri-AI-Capabilities"), "courses-v1,local-data-v1");
  const Json& body = request.json;
  ASSERT_TRUE(body.is_object());
  QStringList keys;
  for (const auto& item : body.items()) keys.append(QString::fromStdString(item.key()));
  EXPECT_EQ(keys, (QStringList{aiText("localTime"), aiText("action"), aiText("content"), aiText("contentType"), aiText("outputFormat"), aiText("title")}));
  EXPECT_EQ(body["action"], "polish");
  EXPECT_EQ(json::getString(body, "content"), aiText("【当前输入】\n<p>草稿</p>"));
  EXPECT_EQ(body["contentType"], "html");
  EXPECT_EQ(body["outputFormat"], "html");
  EXPECT_EQ(json::getString(body, "title"), aiText("周报"));
  EXPECT_TRUE(json::getString(body, "localTime").contains(aiText("农历")));
}

TEST_F(AIServiceOverSocket, BearerFollowsTheSession) {
  struct Case {
    const char* name;
    std::function<void(UserManager&)> session;
    QByteArray authorization;
  };
  const QList<Case> cases = {
      {"signed out", [](UserManager&) {}, {}},
      {"signed in", [](UserManager& u) { u.currentUser = UserInfo{.id = 1}; u.token = aiText("t"); }, "Bearer t"},
      {"expired", [](UserManager& u) { u.currentUser = UserInfo{.id = 1}; u.token = aiText("t"); u.isSessionExpired = true; }, {}},
      {"empty token", [](UserManager& u) { u.currentUser = UserInfo{.id = 1}; u.token = QString(); }, {}},
      {"demo", [](UserManager& u) { u.currentUser = UserInfo{.id = 1}; u.isDemoSession = true; }, "Bearer demo-token-0123456789ab"},
  };
  for (const Case& c : cases) {
    Engine own(Engine::Options{});
    own.get<UserManager>().setConfig({emulator.baseUrl(), {}});
    c.session(own.get<UserManager>());
    const AIService service(own, {emulator.baseUrl(), aiText("demo-token-0123456789ab")});
    bool answered = false;
    service.post(aiText("intention"), Json{{"localTime", "x"}}, &context, [&answered](AIService::Reply) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 10000)) << c.name;
    EXPECT_EQ(emulator.requests.last().header("Authorization"), c.authorization) << c.name;
  }
}

TEST_F(AIServiceOverSocket, SlowDripArrivesPieceByPiece) {
  emulator.nextReplies.append(AiServiceEmulator::deltas({aiText("一"), aiText("二"), aiText("三")}, 400));
  AiHeard heard;
  aiListen(AIService(*engine).processText(aiText("<p>x</p>"), aiText("expand"), {}), &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.chunks.size() == 1; }, 10000));
  EXPECT_EQ(heard.ends, 0);  // the first piece is shown before the rest is written
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000));
  EXPECT_EQ(heard.chunks, (QStringList{aiText("一"), aiText("二"), aiText("三")}));
}

TEST_F(AIServiceOverSocket, ChunksWaitForTheListener) {
  emulator.nextReplies.append(AiServiceEmulator::deltas({aiText("早"), aiText("到")}));
  AIStream* stream = AIService(*engine).processText(aiText("<p>x</p>"), aiText("format"), {});
  QPointer<AIStream> alive(stream);
  ASSERT_TRUE(waitUntil([&] { return stream->isClosed(); }, 10000));
  drainEvents(50);
  ASSERT_TRUE(alive);  // kept for its listener
  AiHeard heard;
  aiListen(stream, &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000));
  EXPECT_EQ(heard.chunks, (QStringList{aiText("早"), aiText("到")}));
  EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));  // spent: it goes
}

TEST_F(AIServiceOverSocket, FailuresEndTheStreamOnce) {
  struct Case {
    const char* name;
    AiServiceEmulator::Reply reply;
    QStringList chunks;
    AiError::Kind kind;
    QString text;
  };
  AiServiceEmulator::Reply cut = AiServiceEmulator::events({aiDelta("半")});
  cut.ending = AiServiceEmulator::Ending::cut;
  const QList<Case> cases = {
      {"status 500", AiServiceEmulator::plain("boom", 500, "text/plain"), {}, AiError::Kind::server,
       aiText("Server error: 500, body: boom")},
      {"status 401", AiServiceEmulator::plain(R"({"error":"unauthorized"})", 401), {}, AiError::Kind::server,
       aiText(R"(Server error: 401, body: {"error":"unauthorized"})")},
      {"cut mid-stream", cut, {aiText("半")}, AiError::Kind::connectionClosed, aiText("CanceledException: connection closed")},
      {"malformed UTF-8", AiServiceEmulator::raw({"data: {\"result\":\"a\"}\n\n", "data: \xc3\x28\n\n"}, 150), {aiText("a")},
       AiError::Kind::format, {}},
  };
  for (const Case& c : cases) {
    emulator.nextReplies.append(c.reply);
    AiHeard heard;
    aiListen(AIService(*engine).postStream(aiText("chat"), Json::object()), &context, heard);
    ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000)) << c.name;
    drainEvents(50);
    EXPECT_EQ(heard.chunks, c.chunks) << c.name;
    EXPECT_EQ(heard.errors, 1) << c.name;
    ASSERT_TRUE(heard.error) << c.name;
    EXPECT_EQ(heard.error->kind, c.kind) << c.name << ": " << heard.error->text().toStdString();
    if (!c.text.isEmpty()) { EXPECT_EQ(heard.error->text(), c.text) << c.name; }
    EXPECT_EQ(heard.order.last(), aiText("end")) << c.name;
  }
}

TEST_F(AIServiceOverSocket, CancelAbortsTheTransferWithOneError) {
  AiServiceEmulator::Reply hanging = AiServiceEmulator::deltas({aiText("开头")});
  hanging.pieces.removeLast();  // no "[DONE]"
  hanging.ending = AiServiceEmulator::Ending::silence;
  emulator.nextReplies.append(hanging);
  CancelToken token;
  AiHeard heard;
  aiListen(AIService(*engine).postStream(aiText("chat"), Json::object(), token), &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.chunks.size() == 1; }, 10000));
  ASSERT_EQ(emulator.openConnections(), 1);
  token.cancel();
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000));
  drainEvents(100);
  EXPECT_EQ(heard.errors, 1);
  EXPECT_EQ(heard.error->kind, AiError::Kind::canceled);
  EXPECT_EQ(heard.order, (QStringList{aiText("chunk"), aiText("error"), aiText("end")}));
  EXPECT_TRUE(waitUntil([&] { return emulator.openConnections() == 0; }, 10000));  // the connection is gone
}

TEST_F(AIServiceOverSocket, CancelledTokenSendsNothing) {
  CancelToken token;
  token.cancel();
  AiHeard heard;
  aiListen(AIService(*engine).postStream(aiText("chat"), Json::object(), token), &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }));
  EXPECT_EQ(heard.error->kind, AiError::Kind::canceled);
  std::optional<AIService::Reply> plain;
  AIService(*engine).post(aiText("intention"), Json::object(), &context, [&plain](AIService::Reply r) { plain = r; }, token);
  ASSERT_TRUE(waitUntil([&] { return plain.has_value(); }));
  EXPECT_EQ(plain->error->kind, AiError::Kind::canceled);
  drainEvents(100);
  EXPECT_TRUE(emulator.requests.isEmpty());
}

TEST_F(AIServiceOverSocket, AGoneListenerHearsNothing) {
  emulator.nextReplies.append(AiServiceEmulator::deltas({aiText("a"), aiText("b")}, 200));
  auto listener = std::make_unique<QObject>();
  AiHeard heard;
  AIStream* stream = AIService(*engine).postStream(aiText("chat"), Json::object());
  QPointer<AIStream> alive(stream);
  aiListen(stream, listener.get(), heard);
  ASSERT_TRUE(waitUntil([&] { return heard.chunks.size() == 1; }, 10000));
  listener.reset();
  ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }, 10000));  // ran to its end unheard, then went
  EXPECT_EQ(heard.chunks.size(), 1);
  EXPECT_EQ(heard.ends, 0);
}

TEST_F(AIServiceOverSocket, PlainPostAnswersAndTimesOut) {
  emulator.nextReplies.append(AiServiceEmulator::plain(R"({"ok":"好"})"));
  std::optional<AIService::Reply> reply;
  AIService(*engine).post(aiText("intention"), Json::object(), &context, [&reply](AIService::Reply r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000));
  EXPECT_FALSE(reply->error);
  EXPECT_EQ(reply->body, aiText(R"({"ok":"好"})"));

  emulator.nextReplies.append(AiServiceEmulator::plain("\xe4\xbd\xa0", 200, "text/plain; charset=gbk"));
  reply.reset();
  AIService(*engine).post(aiText("intention"), Json::object(), &context, [&reply](AIService::Reply r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000));
  EXPECT_EQ(reply->body, aiText("浣"));  // the bytes read in the charset the reply names

  emulator.nextReplies.append(AiServiceEmulator::silent());
  reply.reset();
  AIService(*engine).post(aiText("intention"), Json::object(), &context, [&reply](AIService::Reply r) { reply = r; }, {}, 300);
  ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000));
  ASSERT_TRUE(reply->error);
  EXPECT_EQ(reply->error->kind, AiError::Kind::timeout);
  EXPECT_TRUE(reply->error->text().contains(aiText("Timeout")));
}

TEST_F(AIServiceOverSocket, RefusedConnectionIsANetworkFailure) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  const AIService service(*engine, {QStringLiteral("http://127.0.0.1:%1").arg(port), {}});
  std::optional<AIService::Reply> reply;
  service.post(aiText("intention"), Json::object(), &context, [&reply](AIService::Reply r) { reply = r; });
  AiHeard heard;
  aiListen(service.postStream(aiText("chat"), Json::object()), &context, heard);
  ASSERT_TRUE(waitUntil([&] { return reply.has_value() && heard.ends == 1; }, 10000));
  EXPECT_EQ(reply->error->kind, AiError::Kind::network);
  EXPECT_EQ(heard.error->kind, AiError::Kind::network);
}

TEST_F(AIServiceOverSocket, ExtractTodosFromANote) {
  signIn(aiText("tok-2"));
  emulator.nextReplies.append(
      AiServiceEmulator::plain("好的\n```json\n{\"todos\":[{\"title\":\"1. 交周报\",\"description\":\"周五前\"}]}\n```"));
  std::optional<AIService::TodoResult> result;
  AIService(*engine).extractTodosFromText(aiText("<p>周五前交周报</p>"), aiText(" "), &context,
                                          [&result](AIService::TodoResult r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  EXPECT_FALSE(result->error);
  EXPECT_EQ(result->todos, (QList<AiTodoDraft>{{aiText("交周报"), aiText("周五前")}}));
  const auto& request = emulator.requests.last();
  EXPECT_EQ(request.path, aiText("/1.0/tavuri/ai/extract-todos"));
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-2");
  QStringList keys;
  for (const auto& item : request.json.items()) keys.append(QString::fromStdString(item.key()));
  EXPECT_EQ(keys, (QStringList{aiText("localTime"), aiText("content"), aiText("contentType")}));  // a blank title is left out
  EXPECT_EQ(json::getString(request.json, "content"), aiText("【当前输入】\n<p>周五前交周报</p>"));

  emulator.nextReplies.append(AiServiceEmulator::plain("[]"));
  result.reset();
  AIService(*engine).extractTodosFromText(aiText("<p>x</p>"), {}, &context, [&result](AIService::TodoResult r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  ASSERT_TRUE(result->error);
  EXPECT_EQ(result->error->text(), aiText("FormatException: 待办提取结果格式异常"));

  emulator.nextReplies.append(AiServiceEmulator::silent());
  result.reset();
  AIService(*engine).extractTodosFromText(aiText("<p>x</p>"), {}, &context, [&result](AIService::TodoResult r) { result = r; }, 300);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(result->error->kind, AiError::Kind::timeout);
}

TEST_F(AIServiceOverSocket, AGoneCallerEndsItsPlainRequest) {
  emulator.nextReplies.append(AiServiceEmulator::silent());
  auto caller = std::make_unique<QObject>();
  bool answered = false;
  AIService(*engine).post(aiText("intention"), Json::object(), caller.get(), [&answered](AIService::Reply) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return emulator.openConnections() == 1; }, 10000));
  caller.reset();
  EXPECT_TRUE(waitUntil([&] { return emulator.openConnections() == 0; }, 10000));
  drainEvents(50);
  EXPECT_FALSE(answered);
}

// ---- The faults of a real service, one table ------------------------------

namespace {

struct AiFaultRow {
  const char* name;
  AiServiceEmulator::Reply reply;
  QStringList chunks;                 // streamed rows
  std::optional<AiError::Kind> kind;  // the one error, or none
  QString body = {};                  // plain rows: the decoded body
};

AiServiceEmulator::Reply aiPieces(const QList<QPair<QByteArray, int>>& pieces, AiServiceEmulator::Ending ending = AiServiceEmulator::Ending::complete) {
  AiServiceEmulator::Reply reply;
  for (const auto& [bytes, delay] : pieces) reply.pieces.append({bytes, delay});
  reply.ending = ending;
  return reply;
}

}  // namespace

TEST_F(AIServiceOverSocket, StreamedFaultsEndWithOneErrorOrNone) {
  using Ending = AiServiceEmulator::Ending;
  AiServiceEmulator::Reply headersThenSilence = aiPieces({}, Ending::silence);
  AiServiceEmulator::Reply closeDelimited = AiServiceEmulator::deltas({aiText("整")});
  closeDelimited.closeDelimited = true;
  const QList<AiFaultRow> rows = {
      {"headers, then silence past the idle deadline", headersThenSilence, {}, AiError::Kind::timeout},
      {"silence from the start", AiServiceEmulator::silent(), {}, AiError::Kind::timeout},
      {"comment frames keep a slow stream alive",
       aiPieces({{": ping\n\n", 400}, {": ping\n\n", 400}, {": ping\n\n", 400}, {": ping\n\n", 400},
                 {"data: " + aiDelta("慢") + "\n\n", 400}, {"data: [DONE]\n\n", 0}}),
       {aiText("慢")}, std::nullopt},
      {"data then silence", aiPieces({{"data: " + aiDelta("先") + "\n\n", 0}}, Ending::silence), {aiText("先")},
       AiError::Kind::timeout},
      {"cut mid-stream", aiPieces({{"data: " + aiDelta("半") + "\n\n", 0}}, Ending::cut), {aiText("半")},
       AiError::Kind::connectionClosed},
      {"a character split across writes", aiPieces({{"data: {\"result\":\"\xe4\xbd", 100}, {"\xa0\"}\n\n", 100}}),
       {aiText("你")}, std::nullopt},
      {"one malformed byte", aiPieces({{"data: {\"result\":\"\xff\"}\n\n", 0}}), {}, AiError::Kind::format},
      {"the last event without its blank line", aiPieces({{"data: {\"result\":\"末\"}", 0}}), {aiText("末")}, std::nullopt},
      {"events after the end marker", aiPieces({{"data: " + aiDelta("一") + "\n\ndata: [DONE]\n\ndata: " + aiDelta("二") + "\n\n", 0}}),
       {aiText("一")}, std::nullopt},
      {"a payload of only an error", aiPieces({{"data: {\"error\":\"quota\"}\n\ndata: [DONE]\n\n", 0}}), {}, std::nullopt},
      {"a close-delimited stream", closeDelimited, {aiText("整")}, std::nullopt},
      {"status 401 with a body", AiServiceEmulator::plain(R"({"error":"unauthorized"})", 401), {}, AiError::Kind::server},
  };
  AIService::Config config{emulator.baseUrl(), {}};
  // Each row's pauses stay far inside the idle wait, so a process stalled for a
  // second on a loaded machine still reads the slow stream as alive; its pings
  // span longer than the wait, so it ends early if they do not restart it.
  config.streamIdleMs = 1500;
  const AIService service(*engine, config);
  for (const AiFaultRow& row : rows) {
    emulator.script(aiText("chat"), row.reply);
    AiHeard heard;
    aiListen(service.postStream(aiText("chat"), Json::object()), &context, heard);
    ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000)) << row.name;
    drainEvents(50);
    EXPECT_EQ(heard.chunks, row.chunks) << row.name;
    EXPECT_EQ(heard.errors, row.kind ? 1 : 0) << row.name;
    if (row.kind && heard.error) {
      EXPECT_EQ(heard.error->kind, *row.kind) << row.name << ": " << heard.error->text().toStdString();
    }
    if (row.kind == AiError::Kind::timeout && heard.error) {
      EXPECT_TRUE(heard.error->text().contains(aiText("Timeout"))) << row.name;
    }
  }
  EXPECT_TRUE(waitUntil([&] { return emulator.openConnections() == 0; }, 10000));  // silent peers were let go
}

TEST_F(AIServiceOverSocket, PlainFaultsAndCharsets) {
  AiServiceEmulator::Reply late = AiServiceEmulator::plain("{}");
  late.headerDelayMs = 1500;
  const QList<AiFaultRow> rows = {
      {"past the deadline", late, {}, AiError::Kind::timeout},
      {"status 500 with a body", AiServiceEmulator::plain("boom", 500, "text/plain"), {}, AiError::Kind::server},
      {"text without a charset, valid UTF-8", AiServiceEmulator::plain("\xe4\xbd\xa0\xe5\xa5\xbd", 200, "text/plain"), {},
       std::nullopt, aiText("你好")},
      {"text without a charset, not UTF-8", AiServiceEmulator::plain("caf\xe9", 200, "text/plain"), {}, std::nullopt,
       aiText("café")},
      {"text with its charset", AiServiceEmulator::plain("caf\xe9", 200, "text/plain; charset=iso-8859-1"), {},
       std::nullopt, aiText("café")},
      {"JSON without a charset", AiServiceEmulator::plain("\"\xe5\xa5\xbd\""), {}, std::nullopt, aiText("\"好\"")},
  };
  for (const AiFaultRow& row : rows) {
    emulator.script(aiText("intention"), row.reply);
    std::optional<AIService::Reply> reply;
    AIService(*engine).post(aiText("intention"), Json::object(), &context, [&reply](AIService::Reply r) { reply = r; }, {},
                            500);
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000)) << row.name;
    EXPECT_EQ(reply->error.has_value(), row.kind.has_value()) << row.name;
    if (row.kind && reply->error) { EXPECT_EQ(reply->error->kind, *row.kind) << row.name; }
    if (!row.kind) { EXPECT_EQ(reply->body, row.body) << row.name; }
  }
  // An object-with-error-check reply that carries "error" fails with the service's words.
  emulator.script(aiText("local-data-operation"), AiServiceEmulator::plain(R"({"error":"找不到这条便签"})"));
  std::optional<AiResult<Json>> checked;
  AIService(*engine).localDataOperation(aiText("删掉读书笔记"), {}, {}, aiText("note"), Json::array(), aiText("mutate"), &context,
                                        [&checked](AiResult<Json> r) { checked = r; });
  ASSERT_TRUE(waitUntil([&] { return checked.has_value(); }, 10000));
  ASSERT_TRUE(checked->error);
  EXPECT_EQ(checked->error->kind, AiError::Kind::format);
  EXPECT_EQ(checked->error->message, aiText("找不到这条便签"));
}

// A cancelled token ends a request "canceled" before, during and after the
// reply, with one answer only.
TEST_F(AIServiceOverSocket, CancelAtEveryStageIsOneCancellation) {
  for (const char* stage : {"before", "during", "after"}) {
    if (QByteArrayView(stage) != "before")
      emulator.script(aiText("intention"),
                      QByteArrayView(stage) == "during" ? AiServiceEmulator::silent() : AiServiceEmulator::plain("{}"));
    CancelToken token;
    if (QByteArrayView(stage) == "before") token.cancel();
    const qsizetype received = emulator.requests.size();
    int answers = 0;
    std::optional<AIService::Reply> reply;
    AIService(*engine).post(aiText("intention"), Json::object(), &context, [&](AIService::Reply r) {
      ++answers;
      reply = r;
    }, token);
    if (QByteArrayView(stage) == "during") {
      // Cancelled once the service holds the request: a connection alone may
      // not have brought it yet, and the silent answer would wait for the next.
      ASSERT_TRUE(waitUntil([&] { return emulator.requests.size() > received; }, 60000));
      token.cancel();
    }
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 60000)) << stage;
    if (QByteArrayView(stage) == "after") {
      EXPECT_FALSE(reply->error) << stage;
      token.cancel();
    } else {
      ASSERT_TRUE(reply->error) << stage;
      EXPECT_EQ(reply->error->kind, AiError::Kind::canceled) << stage;
    }
    drainEvents(100);
    EXPECT_EQ(answers, 1) << stage;
  }
}

TEST_F(AIServiceOverSocket, WithoutAnAddressNothingIsSent) {
  EnvironmentScope env;
  env.unset("ORUVELIA_AI_API_BASE_URL");
  env.set("ORUVELIA_ACCOUNT_API_BASE_URL", emulator.baseUrl().toUtf8());  // the account's origin is not borrowed
  const AIService service(*engine);
  EXPECT_FALSE(service.isConfigured());
  std::optional<AIService::Reply> plain;
  service.post(aiText("intention"), Json::object(), &context, [&plain](AIService::Reply r) { plain = r; });
  AiHeard heard;
  aiListen(service.chat(aiText("你好"), {}, {}), &context, heard);
  std::optional<AiResult<Json>> dated;
  service.countWorkdaysNL(aiText("下周有几个工作日"), &context, [&dated](AiResult<Json> r) { dated = r; });
  ASSERT_TRUE(waitUntil([&] { return plain && heard.ends == 1 && dated; }));
  for (const AiError& error : {*plain->error, *heard.error, *dated->error}) {
    EXPECT_EQ(error.kind, AiError::Kind::notConfigured);
    EXPECT_EQ(error.text(), aiText("未配置 AI 服务地址，助手暂不可用。"));
  }
  EXPECT_TRUE(heard.chunks.isEmpty());
  drainEvents(100);
  EXPECT_TRUE(emulator.requests.isEmpty());
  QFile log(emulator.services().requestLogFile());
  EXPECT_TRUE(!log.exists() || log.size() == 0);
}

// The emulator holds the client to its contract, takes scripts over its
// control side and logs each request with its body and a masked bearer.
TEST_F(AIServiceOverSocket, EmulatorChecksScriptsAndLogs) {
  net::HttpClient& client = engine->get<net::HttpClient>();
  const auto send = [&](const QString& path, const QByteArray& body, const QList<net::HttpHeader>& headers) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(emulator.baseUrl() + path);
    request.body = body;
    request.headers = headers;
    request.onData = [](QByteArrayView) {};  // read by the layer's own reader, which keeps an error's body
    std::optional<net::HttpResponse> response;
    client.send(request, nullptr, [&](net::HttpResponse r) { response = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return response.has_value(); }, 10000));
    return response.value_or(net::HttpResponse{});
  };
  const QList<net::HttpHeader> app = {{"Content-Type", "application/json"}, {"X-App-Source", "tavuri"},
                                      {"X-Tavuri-AI-Capabilities", "courses-v1,local-data-v1"}};
  struct Check {
    const char* name;
    QList<net::HttpHeader> headers;
    QString path;
    QByteArray body;
    QString named;
  };
  QList<net::HttpHeader> withCharset = app;
  withCharset[0].value = "application/json; charset=utf-8";
  const QList<Check> checks = {
      {"charset", withCharset, "/1.0/tavuri/ai/chat", "{}", "Content-Type"},
      {"no app source", {app[0], app[2]}, "/1.0/tavuri/ai/chat", "{}", "X-App-Source"},
      {"no capabilities", {app[0], app[1]}, "/1.0/tavuri/ai/chat", "{}", "X-Tavuri-AI-Capabilities"},
      {"unknown action", app, "/1.0/tavuri/ai/dance", "{}", "action"},
      {"not an object", app, "/1.0/tavuri/ai/chat", "[1]", "body"},
  };
  for (const Check& c : checks) {
    const net::HttpResponse r = send(c.path, c.body, c.headers);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_TRUE(QString::fromUtf8(r.body).contains(c.named)) << c.name << ": " << r.body.toStdString() << " " << r.errorText.toStdString();
  }

  // A script over HTTP: SSE events with a comment frame, for one action only.
  const net::HttpResponse scripted = send(
      "/_emu/ai/script",
      json::dumpBytes(Json{{"action", "query-weather"},
                           {"events", Json::array({Json{{"comment", "ping"}}, AiServiceEmulator::deltaPayload(aiText("晴")).toStdString(), "[DONE]"})}}),
      {{"Content-Type", "application/json"}});
  ASSERT_EQ(scripted.status, 200);
  signIn(aiText("secret-session-token"));
  AiHeard heard;
  aiListen(AIService(*engine).queryWeather(aiText("明天天气"), Json{{"city", "上海"}}, {}, {}), &context, heard);
  ASSERT_TRUE(waitUntil([&] { return heard.ends == 1; }, 10000));
  EXPECT_EQ(heard.chunks, QStringList{aiText("晴")});
  EXPECT_EQ(heard.errors, 0);

  QFile log(emulator.services().requestLogFile());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray lines = log.readAll();
  EXPECT_FALSE(lines.contains("secret-session-token"));
  const QByteArray last = lines.trimmed().split('\n').last();
  const Json line = json::parse(last).value_or(Json());
  EXPECT_EQ(json::getString(line, "action"), aiText("query-weather"));
  EXPECT_EQ(json::getString(line, "body"), QString::fromUtf8(emulator.requests.last().body));
  EXPECT_FALSE(json::getString(line, "authorization").isEmpty());  // sent, and shown masked
}
