#include "platform/status_notifier_item.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


// The item answers on this thread's event loop, so calls wait by running it.
QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& call) {
  QDBusPendingCall pending = bus.asyncCall(call, 3000);
  waitUntil([&] { return pending.isFinished(); }, 4000);
  return pending.reply();
}

QVariant property(QDBusConnection& bus, const QString& service, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, StatusNotifierItem::itemPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QStringLiteral("org.kde.StatusNotifierItem") << name;
  const QDBusMessage reply = callAndWait(bus, call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

TEST(StatusNotifierItem, RegistersShowsItsPropertiesAndAnswersClicksAndTheMenu) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty());
  QDBusConnection host = bus.connect(QStringLiteral("host"));
  QDBusConnection itemBus = bus.connect(QStringLiteral("item"));
  ASSERT_TRUE(host.isConnected() && itemBus.isConnected());
  EXPECT_FALSE(StatusNotifierItem::watcherAvailable(itemBus));

  FakeStatusItemWatcher watcher;
  ASSERT_TRUE(host.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(host.registerService(StatusNotifierItem::watcherService));
  EXPECT_TRUE(StatusNotifierItem::watcherAvailable(itemBus));

  StatusNotifierItem item(itemBus, QStringLiteral("oruvelia"));
  // Asked at once, before the watcher could answer (the start-up's tip asks so early).
  EXPECT_TRUE(item.isRegistered());
  ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return item.isRegisteredWithWatcher(); }, 5000));
  EXPECT_TRUE(item.isRegistered());
  EXPECT_EQ(watcher.registered.first(), item.serviceName());

  QImage icon(64, 64, QImage::Format_ARGB32);
  icon.fill(QColor(0xFF1677F2u));
  item.setIcon(icon);
  item.setToolTip(QStringLiteral("Oruvelia"));
  item.setTitle(QStringLiteral("3月10日 周二 20:00:00"));
  EXPECT_EQ(property(host, item.serviceName(), "Id").toString(), QStringLiteral("oruvelia"));
  EXPECT_EQ(property(host, item.serviceName(), "Status").toString(), QStringLiteral("Active"));
  EXPECT_EQ(property(host, item.serviceName(), "XAyatanaLabel").toString(), QStringLiteral("3月10日 周二 20:00:00"));
  SniToolTip tip;
  qvariant_cast<QDBusArgument>(property(host, item.serviceName(), "ToolTip")) >> tip;
  EXPECT_EQ(tip.title, QStringLiteral("Oruvelia"));
  SniIconPixmapList pixmaps;
  qvariant_cast<QDBusArgument>(property(host, item.serviceName(), "IconPixmap")) >> pixmaps;
  ASSERT_EQ(pixmaps.size(), 3);
  EXPECT_EQ(pixmaps.first().width, 22);
  EXPECT_EQ(pixmaps.first().argb.size(), 22 * 22 * 4);
  EXPECT_EQ(quint8(pixmaps.first().argb[0]), 0xFF);  // alpha first: network byte order
  EXPECT_EQ(quint8(pixmaps.first().argb[3]), 0xF2);

  // A label change reaches the host as a signal.
  QSignalSpy labelSpy(&item, &StatusNotifierItem::newLabel);
  item.setTitle(QStringLiteral("3月10日 周二 20:00:01"));
  EXPECT_EQ(labelSpy.count(), 1);
  EXPECT_EQ(property(host, item.serviceName(), "XAyatanaLabel").toString(), QStringLiteral("3月10日 周二 20:00:01"));

  // The click: Activate(x, y) gives mouseDown and remembers where.
  EXPECT_FALSE(item.bounds().has_value());
  QSignalSpy down(&item, &TrayItem::mouseDown);
  callAndWait(host, QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::itemPath,
                                                  "org.kde.StatusNotifierItem", "Activate")
                        << 300 << 12);
  ASSERT_TRUE(waitUntil([&] { return down.count() == 1; }, 3000));
  ASSERT_TRUE(item.bounds().has_value());
  EXPECT_TRUE(item.bounds()->contains(QPoint(300, 12)));
  EXPECT_EQ(item.bounds()->size(), QSize(22, 22));

  // The menu: its layout, and a click on an entry by id.
  TrayMenu menu;
  menu.items = {{1, "show", "normal", QStringLiteral("显示主界面"), false},
                {2, {}, "separator", {}, true},
                {3, "exit", "normal", QStringLiteral("退出"), false}};
  item.setContextMenu(menu);
  QDBusMessage layoutCall = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::menuPath,
                                                           "com.canonical.dbusmenu", "GetLayout");
  layoutCall << 0 << -1 << QStringList();
  const QDBusMessage layoutReply = callAndWait(host, layoutCall);
  ASSERT_EQ(layoutReply.type(), QDBusMessage::ReplyMessage) << layoutReply.errorMessage().toStdString();
  ASSERT_EQ(layoutReply.arguments().size(), 2);
  EXPECT_EQ(layoutReply.arguments()[0].toUInt(), item.menuRevision());
  DBusMenuLayoutItem root;
  qvariant_cast<QDBusArgument>(layoutReply.arguments()[1]) >> root;
  ASSERT_EQ(root.children.size(), 3);
  EXPECT_EQ(root.children[0].properties.value("label").toString(), QStringLiteral("显示主界面"));
  EXPECT_EQ(root.children[1].properties.value("type").toString(), QStringLiteral("separator"));
  QSignalSpy clicked(&item, &TrayItem::menuItemClicked);
  QDBusMessage event = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::menuPath,
                                                      "com.canonical.dbusmenu", "Event");
  event << 3 << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
  callAndWait(host, event);
  ASSERT_TRUE(waitUntil([&] { return clicked.count() == 1; }, 3000));
  EXPECT_EQ(clicked.first().first().toInt(), 3);

  // A restarted panel: the watcher's owner changes and the item registers again.
  const int before = item.registrations();
  host.unregisterService(StatusNotifierItem::watcherService);
  drainEvents(100);
  ASSERT_TRUE(host.registerService(StatusNotifierItem::watcherService));
  EXPECT_TRUE(waitUntil([&] { return item.registrations() == before + 1; }, 5000));
  EXPECT_EQ(watcher.registered.size(), 2);

  item.destroy();
  EXPECT_FALSE(host.interface()->isServiceRegistered(item.serviceName()).value());
}

// A name that answers for the watcher without taking items: once its refusal is
// in, the item counts as not shown.
TEST(StatusNotifierItem, AWatcherThatRefusesLeavesTheItemUnshown) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  QDBusConnection host = bus.connect(QStringLiteral("host"));
  QDBusConnection itemBus = bus.connect(QStringLiteral("item"));
  ASSERT_TRUE(host.isConnected() && itemBus.isConnected());
  ASSERT_TRUE(host.registerService(StatusNotifierItem::watcherService));  // no object behind it
  StatusNotifierItem item(itemBus, QStringLiteral("oruvelia"));
  EXPECT_TRUE(item.isRegistered());
  EXPECT_TRUE(waitUntil([&] { return !item.isRegistered(); }, 5000));
  EXPECT_FALSE(item.isRegisteredWithWatcher());
}

}  // namespace
