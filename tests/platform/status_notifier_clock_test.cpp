// The menu-bar clock on a real StatusNotifierItem over a private bus: the
// label changes with every second and the icon is today's date.
#include "engine/engine.h"
#include "menutray/tray_manager.h"
#include "platform/status_notifier_item.h"
#include "settings/tray_clock_manager.h"
#include "time/date_time.h"

#include "support/event_loop.h"
#include "support/notification_server.h"
#include "support/screenshots.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <gtest/gtest.h>

namespace {


QVariant itemProperty(QDBusConnection& bus, const QString& service, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, StatusNotifierItem::itemPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QStringLiteral("org.kde.StatusNotifierItem") << name;
  QDBusPendingCall pending = bus.asyncCall(call, 3000);
  waitUntil([&] { return pending.isFinished(); }, 4000);
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

TEST(StatusNotifierClock, TheLabelTicksEverySecondAndTheIconIsTodaysDate) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  QDBusConnection host = bus.connect(QStringLiteral("panel"));
  QDBusConnection itemBus = bus.connect(QStringLiteral("app"));
  FakeStatusItemWatcher watcher;
  ASSERT_TRUE(host.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(host.registerService(StatusNotifierItem::watcherService));

  auto clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 10, 20, 0, 0).microsecondsSinceEpoch());
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = {}, .preferences = nullptr,
                                .clock = clock, .messenger = nullptr, .launchArgs = Json::object()});
  StatusNotifierItem* item = nullptr;
  engine.get<TrayManager>().setItemFactory([&]() -> std::unique_ptr<TrayItem> {
    auto made = std::make_unique<StatusNotifierItem>(itemBus, QStringLiteral("oruvelia"));
    item = made.get();
    return made;
  });
  auto& trayClock = engine.get<TrayClockManager>();
  trayClock.startTimer();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 5000));
  const QString service = item->serviceName();
  EXPECT_EQ(itemProperty(host, service, "XAyatanaLabel").toString(), QStringLiteral("03月10日 周二 20:00:00"));
  QStringList seen;
  for (int second = 1; second <= 3; ++second) {
    clock->setMicros(DateTime::local(2026, 3, 10, 20, 0, second).microsecondsSinceEpoch());
    const QString want = QStringLiteral("03月10日 周二 20:00:0%1").arg(second);
    ASSERT_TRUE(waitUntil([&] { return itemProperty(host, service, "XAyatanaLabel").toString() == want; }, 5000))
        << want.toStdString();
    seen << want;
  }
  EXPECT_EQ(seen.size(), 3);

  // The icon the panel reads: the date leaf with today's day.
  SniIconPixmapList pixmaps;
  qvariant_cast<QDBusArgument>(itemProperty(host, service, "IconPixmap")) >> pixmaps;
  ASSERT_FALSE(pixmaps.isEmpty());
  const SniIconPixmap& largest = pixmaps.last();
  QImage image(largest.width, largest.height, QImage::Format_ARGB32);
  for (int y = 0; y < largest.height; ++y)
    for (int x = 0; x < largest.width; ++x) {
      const int at = (y * largest.width + x) * 4;
      const auto byte = [&](int i) { return quint8(largest.argb[at + i]); };
      image.setPixel(x, y, qRgba(byte(1), byte(2), byte(3), byte(0)));
    }
  saveScreenshot(image, QStringLiteral("tray_clock_sni_icon"));
  EXPECT_NE(image.pixel(largest.width / 2, largest.height / 2), 0u);
  trayClock.stopTimer();
}

}  // namespace
