// The notes tab in the real program on a private X display: notes created over
// the automation socket show in the tab, and the screen is grabbed.

#include "host_process_helpers.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One request over the automation socket: the JSON, a half-close, then the reply.
std::string automationRequest(const QString& socketPath, const nlohmann::ordered_json& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = socketPath.toUtf8();
  std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return {};
  }
  const std::string body = request.dump();
  if (::write(fd, body.data(), body.size()) != ssize_t(body.size())) {
    ::close(fd);
    return {};
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, size_t(n));
  ::close(fd);
  return reply;
}

TEST(NotesTabXvfb, NotesCreatedOverTheSocketShowInTheTab) {
  Xvfb x;
  if (!x.start(QStringLiteral("1440x900x24"))) GTEST_SKIP() << "Xvfb is not available";
  HostProcess host;
  const QString config = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(config);
  QFile prefs(config + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"enableCliTools": true, "policiesAccepted": true, "lastDesktopTabId": "note"})");
  prefs.close();
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display}};
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState")) << host.readOutput().toStdString();
  const QString socket = host.home.path() + "/runtime/oruvelia/calendar_server.sock";
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket); }, 20000)) << host.readOutput().toStdString();

  const struct {
    const char* title;
    const char* content;
    const char* tag;
    bool star;
  } notes[] = {
      {"周会纪要", "讨论了下季度计划与预算安排，确认三项行动。", "工作", true},
      {"读书笔记 · 人类简史", "第三章：农业革命是史上最大的骗局？", "读书", false},
      {"周末采购清单", "牛奶、鸡蛋、番茄、面包、咖啡豆", "生活", false},
      {"灵感", "做一个按节气提醒的小工具", "灵感", false},
  };
  for (const auto& n : notes) {
    nlohmann::ordered_json params{{"title", n.title}, {"content", n.content}, {"tag", n.tag}};
    if (n.star) params["star"] = true;
    const std::string reply = automationRequest(socket, {{"method", "create_note"}, {"params", params}});
    EXPECT_NE(reply.find("\"success\":true"), std::string::npos) << reply;
  }
  drainEvents(2500);  // the tab follows the store
  const QImage screen = grabX11Screen(x.display);
  ASSERT_FALSE(screen.isNull());
  saveScreenshot(screen, QStringLiteral("note_list_xvfb"));
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

}  // namespace
