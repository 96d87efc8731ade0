// The real host program on a private session bus with a panel of our own: it
// starts (over a clean data folder, or one where every store's file is
// damaged) and ends through its status item's 退出 entry. The sanitizer build
// of the assembled app runs these too (scripts/test).

#include "host_process_helpers.h"
#include "platform/status_notifier_item.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <gtest/gtest.h>

#include <QDBusPendingCall>
#include <QDir>
#include <QFile>

namespace {

// A panel on a private bus: it hears the app's status item register and
// clicks entries of its menu.
struct TrayPanel {
  PrivateBus bus;
  QDBusConnection panel = bus.connect(QStringLiteral("panel"));
  FakeStatusItemWatcher watcher;

  bool up() {
    return panel.isConnected() &&
           panel.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllSlots) &&
           panel.registerService(StatusNotifierItem::watcherService);
  }
  QDBusMessage callAndWait(const QDBusMessage& call, int timeoutMs) {
    QDBusPendingCall pending = panel.asyncCall(call, timeoutMs);
    waitUntil([&] { return pending.isFinished(); }, timeoutMs + 1000);
    return pending.reply();
  }
  // Clicks the entry labelled `label` of the registered item's menu; false
  // when there is no such entry.
  bool click(const QString& label, int timeoutMs) {
    if (watcher.registered.isEmpty()) return false;
    const QString service = watcher.registered.last();
    QDBusMessage layout =
        QDBusMessage::createMethodCall(service, StatusNotifierItem::menuPath, "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = callAndWait(layout, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return false;
    DBusMenuLayoutItem root;
    qvariant_cast<QDBusArgument>(reply.arguments()[1]) >> root;
    for (const DBusMenuLayoutItem& entry : root.children) {
      if (entry.properties.value("label").toString() != label) continue;
      QDBusMessage event =
          QDBusMessage::createMethodCall(service, StatusNotifierItem::menuPath, "com.canonical.dbusmenu", "Event");
      event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
      return callAndWait(event, timeoutMs).type() == QDBusMessage::ReplyMessage;
    }
    return false;
  }
};

// Generous: the sanitizer build starts several times slower than the usual one.
constexpr int kStartMs = 120000;

// Starts the app with `panel` as its desktop, then quits it from the tray
// menu and expects a clean end.
void startThenQuitFromTheTray(HostProcess& host, TrayPanel& panel, const std::function<void()>& whileUp) {
  ASSERT_TRUE(panel.up());
  host.environmentOverrides.insert("DBUS_SESSION_BUS_ADDRESS", panel.bus.address);
  host.start();
  ASSERT_TRUE(waitUntil([&] { return !panel.watcher.registered.isEmpty(); }, kStartMs)) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput(QStringLiteral("[_appInit] 并行加载完成"), kStartMs)) << host.readOutput().toStdString();
  whileUp();
  // The menu may still be built when the item has just registered.
  ASSERT_TRUE(waitUntil([&] { return panel.click(QStringLiteral("退出"), 5000); }, kStartMs))
      << host.readOutput().toStdString();
  ASSERT_TRUE(waitUntil([&] { return host.process.state() == QProcess::NotRunning; }, kStartMs))
      << host.readOutput().toStdString();
  EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit) << host.readOutput().toStdString();
  EXPECT_EQ(host.process.exitCode(), 0) << host.readOutput().toStdString();
}

TEST(HostTrayQuit, AStartEndsCleanlyFromTheTrayMenu) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  HostProcess host;
  TrayPanel panel;
  startThenQuitFromTheTray(host, panel, [] {});
}

TEST(HostTrayQuit, AStartWithEveryStoreDamagedTellsEachAndEndsCleanly) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  HostProcess host;
  const QString data = host.home.path() + "/data/cn.morvane.tavurion";
  ASSERT_TRUE(QDir().mkpath(data));
  const std::pair<const char*, const char*> stores[] = {
      {"notes.db", "笔记数据库已损坏"},         {"note_groups.db", "笔记分组数据库已损坏"},
      {"records.db", "追踪记录数据库已损坏"},   {"record_categories.db", "追踪分类数据库已损坏"},
      {"courses.db", "课程表数据库已损坏"},     {"arranges.db", "排班数据库已损坏"},
      {"cycle.db", "经期数据库已损坏"},         {"events.db", "日程数据库已损坏"},
      {"todos.db", "待办数据库已损坏"}};
  for (const auto& [file, told] : stores) {
    QFile f(data + "/" + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("SQLite format 3").append('\0').append(QByteArray(8176, 'G')));
  }
  TrayPanel panel;
  startThenQuitFromTheTray(host, panel, [&] {
    for (const auto& [file, told] : stores)
      EXPECT_TRUE(host.waitForOutput(QStringLiteral("[DataAlerts] ") + QString::fromUtf8(told), kStartMs))
          << file << "\n" << host.readOutput().toStdString();
  });
  for (const auto& [file, told] : stores)
    EXPECT_EQ(QDir(data).entryList({QString::fromUtf8(file) + ".damaged-*"}, QDir::Files).size(), 1) << file;
}

}  // namespace
