// Scripted exchanges with the automation server over its real socket.

#include "automation/server_fixture.h"
#include "support/stdout_capture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace server_test;

namespace {

Json replyOf(const QByteArray& text) { return json::parse(text).value_or(Json("<not JSON: " + text.toStdString() + ">")); }

TEST(CalendarServerSocket, RepliesAreTheExactCompactJsonInMemberOrder) {
  ServerFixture f;
  ASSERT_EQ(f.server().state(), LocalAutomationServer::State::running) << f.server().lastError().toStdString();
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {R"({"method":"get_work_state","params":{"date":"2025-10-01"}})",
       R"({"success":true,"date":"2025-10-01","work_state":"休","desc":"法定节假日","type":"holiday","state":"holiday","name":"休","is_special":true,"is_holiday":true,"is_adjusted_workday":false})"},
      {R"({"method":"get_work_state","params":{"date":"2025-10-11T08:00:00"}})",
       R"({"success":true,"date":"2025-10-11","work_state":"班","desc":"法定调休上班","type":"adjusted_workday","state":"adjusted_workday","name":"班","is_special":true,"is_holiday":false,"is_adjusted_workday":true})"},
      {R"({"method":"get_work_state","params":{"date":"2026-03-14"}})",
       R"({"success":true,"date":"2026-03-14","work_state":"","desc":"普通日期","type":"normal","state":"normal","name":"","is_special":false,"is_holiday":false,"is_adjusted_workday":false})"},
      {R"({"method":"count_workdays","params":{"start":"2026-03-09","end":"2026-03-15"}})",
       R"({"success":true,"workday_count":5,"weekend_count":2,"holiday_count":0,"makeup_workday_count":0,"total_days":7,"workday":5,"weekday":2,"holiday":0,"banday":0})"},
      {R"({"method":"list_event_calendars"})",
       R"({"success":true,"calendars":[],"default_calendar_id":"default_category_none"})"},
      {R"({"method":"get_event","params":{"event_id":"nope"}})", R"({"error":"Event not found"})"},
      {R"({"method":"list_events","params":null})", R"({"events":[]})"},
      {R"({"method":"lunar_to_solar","params":{"year":2025,"month":6,"day":1,"is_leap_month":true}})",
       R"({"success":true,"lunar":{"year":2025,"month":6,"day":1,"is_leap_month":true},"solar":{"year":2025,"month":7,"day":25,"date_str":"2025-07-25"},"week":"星期五"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.send(c.request), QByteArray(c.reply)) << c.request;
}

TEST(CalendarServerSocket, UnknownMethodsAnswerTheSameFailure) {
  ServerFixture f;
  for (const char* request : {R"({"method":"List_events"})", R"({"method":""})", R"({"method":5})", R"({"params":{}})",
                              R"({"method":"list_notes"})", R"({"method":"list_timetables","params":{}})"})
    EXPECT_EQ(f.send(request), QByteArray(R"({"success":false,"error":"Unknown method"})")) << request;
}

TEST(CalendarServerSocket, MalformedRequestsGetFailureRepliesAndServingGoesOn) {
  ServerFixture f;
  const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
  for (const QByteArray& request : {QByteArray(), QByteArray("[]"), QByteArray("{"), QByteArray("{\"method\":\"x\xff\"}"),
                                    QByteArray("\xc3\x28"), deep, QByteArray(R"({"method":"get_event","params":[1]})"),
                                    QByteArray(R"({"method":"get_event","params":{}})")}) {
    const Json reply = replyOf(f.send(request));
    EXPECT_EQ(reply.value("success", true), false) << request.toStdString();
    EXPECT_FALSE(reply.value("error", std::string()).empty()) << request.toStdString();
  }
  EXPECT_EQ(replyOf(f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"))["type"], "holiday");
}

TEST(CalendarServerSocket, ARequestDribbledOverThreeSecondsIsAnswered) {
  ServerFixture f;
  QList<QByteArray> chunks;
  const QByteArray request = R"({"method":"get_work_state","params":{"date":"2025-10-01"}})";
  for (qsizetype i = 0; i < request.size(); i += 4) chunks << request.mid(i, 4);
  const QByteArray reply = exchangeServed(f.socket, chunks, 3000 / int(chunks.size()));
  EXPECT_EQ(replyOf(reply)["type"], "holiday") << reply.toStdString();
}

TEST(CalendarServerSocket, AClientThatNeverHalfClosesGetsAFailureAfterTheTimeOut) {
  ServerFixture f(/*readTimeoutMs=*/400);
  QElapsedTimer timer;
  timer.start();
  const QByteArray reply =
      exchangeServed(f.socket, {R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"}, 0, /*halfClose=*/false);
  const Json j = replyOf(reply);
  EXPECT_EQ(j.value("success", true), false) << reply.toStdString();
  EXPECT_NE(j.value("error", std::string()).find("timed out"), std::string::npos);
  EXPECT_GE(timer.elapsed(), 350);
}

TEST(CalendarServerSocket, FiftySimultaneousClientsGetTheirOwnReplies) {
  ServerFixture f;
  std::vector<std::future<QByteArray>> clients;
  for (int i = 0; i < 50; ++i) {
    const QByteArray request =
        QStringLiteral(R"({"method":"lunar_to_solar","params":{"year":2025,"month":%1,"day":%2}})")
            .arg(i % 12 + 1)
            .arg(i / 12 + 1)
            .toUtf8();
    clients.push_back(std::async(std::launch::async, exchange, f.socket, QList<QByteArray>{request}, 0, true, 15000));
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        for (auto& c : clients)
          if (c.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) return false;
        return true;
      },
      20000));
  for (int i = 0; i < 50; ++i) {
    const Json reply = replyOf(clients[size_t(i)].get());
    EXPECT_EQ(reply["lunar"]["month"], i % 12 + 1) << i;
    EXPECT_EQ(reply["lunar"]["day"], i / 12 + 1) << i;
  }
}

TEST(CalendarServerSocket, AnotherUsersConnectionIsClosedUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ServerFixture f;
  // The other user must reach the socket to be refused by the server itself.
  ::chmod(QFile::encodeName(f.dir.path()).constData(), 0711);
  ::chmod(QFile::encodeName(f.dir.path() + "/run").constData(), 0711);
  ::chmod(QFile::encodeName(f.socket).constData(), 0666);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Everything the child needs is made before the fork: it only makes system calls.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(f.socket);
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  static const char request[] = R"({"method":"get_work_state","params":{"date":"2025-10-01"}})";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
    [[maybe_unused]] auto sent = ::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[256];
    ssize_t got;
    while ((got = ::recv(fd, reply, sizeof(reply), 0)) > 0) {
      [[maybe_unused]] auto w = ::write(pipeFds[1], reply, size_t(got));
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
  char buffer[256];
  const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
  ::close(pipeFds[0]);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(n, 0) << "the foreign client got: " << std::string(buffer, size_t(std::max<ssize_t>(n, 0)));
  // The server goes on for its own user.
  EXPECT_EQ(replyOf(f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"))["type"], "holiday");
}

TEST(CalendarServerSocket, TheSocketIsPrivateAndAStaleFileIsReplaced) {
  ServerFixture f(30000, /*serve=*/false);
  ::mkdir(QFile::encodeName(f.dir.path() + "/run").constData(), 0700);
  // The socket's file and the one an interrupted start leaves while it binds.
  const QString staging = f.socket + ".new";
  for (const QString& path : {f.socket, staging}) {
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left over");
  }
  f.engine->get<SettingsManager>().set(Setting::enableMcpTools, true);
  f.server().startIpcIsolate();
  ASSERT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));
  struct stat info{};
  ASSERT_EQ(::lstat(QFile::encodeName(f.socket).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_EQ(replyOf(f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"))["type"], "holiday");
}

TEST(CalendarServerSocket, AFolderOpenToOthersIsRefusedAndNeverShownRunning) {
  ServerFixture f(30000, /*serve=*/false);
  ::mkdir(QFile::encodeName(f.dir.path() + "/run").constData(), 0755);
  ::chmod(QFile::encodeName(f.dir.path() + "/run").constData(), 0755);
  f.engine->get<SettingsManager>().set(Setting::enableCliTools, true);
  QList<LocalAutomationServer::State> states;
  QObject::connect(&f.server(), &LocalAutomationServer::stateChanged, [&](LocalAutomationServer::State s) { states << s; });
  f.server().startIpcIsolate();
  ASSERT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::failed; }));
  EXPECT_FALSE(states.contains(LocalAutomationServer::State::running));
  EXPECT_TRUE(f.server().lastError().contains("0700")) << f.server().lastError().toStdString();
  EXPECT_FALSE(QFile::exists(f.socket));
  // Closing the folder and a next settings change serve at once.
  ::chmod(QFile::encodeName(f.dir.path() + "/run").constData(), 0700);
  f.engine->get<SettingsManager>().notifyChanged();
  EXPECT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));
}

TEST(CalendarServerSocket, TheSwitchesStartAndStopTheServer) {
  ServerFixture f(30000, /*serve=*/false);
  auto& settings = f.engine->get<SettingsManager>();
  settings.notifyChanged();
  EXPECT_EQ(f.server().state(), LocalAutomationServer::State::off);
  settings.set(Setting::enableMcpTools, true);
  settings.notifyChanged();
  ASSERT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));
  settings.set(Setting::enableCliTools, true);  // the second switch changes nothing
  settings.notifyChanged();
  EXPECT_EQ(f.server().state(), LocalAutomationServer::State::running);
  EXPECT_EQ(replyOf(f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"))["type"], "holiday");
  settings.set(Setting::enableCliTools, false);
  settings.set(Setting::enableMcpTools, false);
  settings.notifyChanged();
  EXPECT_EQ(f.server().state(), LocalAutomationServer::State::off);
  EXPECT_EQ(exchange(f.socket, {"{}"}), QByteArray("<connect failed>"));
}

TEST(CalendarServerSocket, AStartUpWithBothSwitchesOffSaysItSkipsTheServer) {
  ServerFixture f(30000, /*serve=*/false);
  StdoutCapture out;
  f.server().holdForStartup();
  f.engine->get<SettingsManager>().notifyChanged();  // held: the release decides
  f.server().releaseStartupHold();
  EXPECT_EQ(out.count(QStringLiteral("MCP/CLI 工具未启用，跳过启动 IPC Isolate")), 1) << out.text().toStdString();
  EXPECT_EQ(f.server().state(), LocalAutomationServer::State::off);
  EXPECT_EQ(exchange(f.socket, {"{}"}), QByteArray("<connect failed>"));
}

TEST(CalendarServerSocket, SettingsStartUpOfTheMainWindowServesWhenAutomationIsOn) {
  ServerFixture f(30000, /*serve=*/false);
  auto& settings = f.engine->get<SettingsManager>();
  settings.set(Setting::enableCliTools, true);
  settings.saveToPrefs();
  bool done = false;
  settings.init([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));
}

TEST(CalendarServerSocket, ARequestOverTheSizeLimitGetsAFailureReply) {
  ServerFixture f(30000, /*serve=*/false);
  f.server().options.maxRequestBytes = 1024;
  f.engine->get<SettingsManager>().set(Setting::enableCliTools, true);
  f.server().startIpcIsolate();
  ASSERT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));
  const QByteArray big = R"({"method":"get_event","params":{"event_id":")" + QByteArray(4096, 'x') + R"("}})";
  const Json reply = replyOf(f.send(big));
  EXPECT_EQ(reply.value("success", true), false);
  EXPECT_NE(reply.value("error", std::string()).find("larger than"), std::string::npos);
}

// A full table of clients that connect and then neither send nor read used
// to keep every later client waiting for the read time-out: a new client
// takes the oldest stalled one's place and is served at once.
TEST(CalendarServerSocket, StalledClientsFillingEverySlotNeverKeepOthersWaiting) {
  ServerFixture f(/*readTimeoutMs=*/120000);
  std::vector<int> idle;
  for (int i = 0; i < f.server().options.maxConnections; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = f.socket.toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    idle.push_back(fd);
  }
  drainEvents(200);
  // Within the client's own 15 s, long before the server's 120 s read limit.
  EXPECT_EQ(replyOf(f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})"))["type"], "holiday");
  for (int fd : idle) ::close(fd);
}

// One exchange tells its steps in order, from the connection to its close.
TEST(CalendarServerSocket, OneExchangeLogsItsStepsInOrder) {
  ServerFixture f;
  StdoutCapture out;
  EXPECT_EQ(f.send(R"({"method":"list_events"})"), QByteArray(R"({"events":[]})"));
  ASSERT_TRUE(waitUntil([&] { return out.text().contains("客户端连接已关闭"); }));
  const QString log = out.text();
  qsizetype at = 0;
  for (const char* step : {"Calendar Server: 有客户端连接: ", "[CalendarServer] 开始读取客户端数据...",
                           "[CalendarServer] method=list_events", "[CalendarServer] 已发送响应: ",
                           "[CalendarServer] 客户端连接已关闭"}) {
    const qsizetype found = log.indexOf(QString::fromUtf8(step), at);
    ASSERT_GE(found, 0) << step << " after offset " << at << " in:\n" << log.toStdString();
    at = found + 1;
  }
}

// A method name is the client's text: a line break in it must not forge a
// log line of its own.
TEST(CalendarServerSocket, AMethodNameWithALineBreakIsLoggedEscaped) {
  ServerFixture f;
  StdoutCapture out;
  const Json reply = replyOf(f.send(R"({"method":"x\n[CalendarServer] 已发送响应: 0 字节\u001b[2J"})"));
  EXPECT_EQ(reply.value("success", true), false);
  ASSERT_TRUE(waitUntil([&] { return out.text().contains("method=x"); }));
  const QString log = out.text();
  EXPECT_TRUE(log.contains(R"(method=x\n[CalendarServer] 已发送响应: 0 字节\x1b[2J)")) << log.toStdString();
  EXPECT_FALSE(log.contains("\n[CalendarServer] 已发送响应: 0 字节"));
  EXPECT_FALSE(log.contains(QChar(0x1b)));
}

// A long request (a text of folded lines, as a calendar file holds them) is
// decoded off the thread that serves the socket: while it waits for its
// decoding, a second client is read and answered.
TEST(CalendarServerSocket, ALongRequestBeingDecodedKeepsNoOtherClientWaiting) {
  QThreadPool decoders;
  decoders.setMaxThreadCount(1);
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  decoders.start([gate] { gate.wait(); });  // the one decoder is busy until the test lets it go
  bool opened = false;
  const auto letGo = [&] {
    if (!std::exchange(opened, true)) open.set_value();
  };
  const std::shared_ptr<void> opensAtTheEnd(nullptr, [&](void*) { letGo(); });
  ServerFixture f(30000, /*serve=*/false);
  f.server().options.decodePool = &decoders;
  f.engine->get<SettingsManager>().set(Setting::enableCliTools, true);
  f.server().startIpcIsolate();
  ASSERT_TRUE(waitUntil([&] { return f.server().state() == LocalAutomationServer::State::running; }));

  QByteArray folded;
  while (folded.size() < 8 * 1024 * 1024) folded += "DESCRIPTION:line\\r\\n  folded on";
  const QByteArray big = R"({"method":"get_event","params":{"event_id":")" + folded + R"("}})";
  auto first = std::async(std::launch::async, [&f, &big] { return exchange(f.socket, {big}, 0, true, 60000); });
  drainEvents(200);  // written and half-closed by then
  const QByteArray second = f.send(R"({"method":"get_work_state","params":{"date":"2025-10-01"}})");
  EXPECT_EQ(replyOf(second)["type"], "holiday") << second.toStdString();
  EXPECT_NE(first.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the long one still waits";
  letGo();
  ASSERT_TRUE(waitUntil([&] { return first.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60000));
  EXPECT_EQ(replyOf(first.get()), Json({{"error", "Event not found"}}));
}

}  // namespace
