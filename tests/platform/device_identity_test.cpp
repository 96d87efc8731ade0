#include "platform/device_identity.h"

#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// One engine over an in-memory store.
struct IdentityFixture {
  explicit IdentityFixture(Json stored = Json::object(), EngineKind kind = EngineKind::main)
      : store(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        engine(Engine::Options{.kind = kind, .windowId = {}, .dataDir = {}, .preferences = store,
                               .clock = std::make_shared<ManualClock>(), .messenger = nullptr,
                               .launchArgs = Json::object()}) {}
  DeviceIdentity& identity() { return engine.get<DeviceIdentity>(); }

  std::shared_ptr<MemoryPreferencesStore> store;
  Engine engine;
};

TEST(DeviceId, UnknownPlatformIdIsReplacedByAStoredUuid) {
  IdentityFixture f;
  auto& identity = f.identity();
  int lookups = 0;
  identity.setPlatformLookup([&](auto answer) {
    ++lookups;
    answer(QStringLiteral("UNKNOWN"), QString());
  });
  QStringList got;
  identity.getDeviceUniqueId([&](const QString& id) { got << id; });
  identity.getDeviceUniqueId([&](const QString& id) { got << id; });  // overlapping first call
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0].size(), 36);
  EXPECT_NE(got[0].toLower(), "unknown");
  EXPECT_EQ(f.store->values().at("deviceUniqueId"), got[0].toStdString());
  identity.getDeviceUniqueId([&](const QString& id) { got << id; });
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[2], got[0]);
  EXPECT_EQ(lookups, 1);

  // Another engine of the process reads the stored id.
  IdentityFixture other(f.store->values(), EngineKind::noteEditor);
  other.identity().setPlatformLookup([](auto answer) { answer(QStringLiteral("elsewhere"), QString()); });
  QString otherId;
  other.identity().getDeviceUniqueId([&](const QString& id) { otherId = id; });
  ASSERT_TRUE(waitUntil([&] { return !otherId.isEmpty(); }));
  EXPECT_EQ(otherId, got[0]);
}

TEST(DeviceId, PlatformIdIsUsedAndPushIdIsReadOnce) {
  IdentityFixture f(Json{{"jpushRegistrationId", "push-1"}});
  auto& identity = f.identity();
  identity.setPlatformLookup([](auto answer) { answer(QStringLiteral("platform-42"), QString()); });
  QString id;
  identity.getDeviceUniqueId([&](const QString& v) { id = v; });
  ASSERT_TRUE(waitUntil([&] { return !id.isEmpty(); }));
  EXPECT_EQ(id, "platform-42");

  QString push;
  identity.getJPushRegistrationId([&](const QString& v) { push = v; });
  ASSERT_TRUE(waitUntil([&] { return !push.isEmpty(); }));
  EXPECT_EQ(push, "push-1");
}

// Without a lookup of its own, the id is derived from the machine id: the same on
// every call, and never the machine id itself.
TEST(DeviceId, MachineIdIsNotSentAsIs) {
  IdentityFixture f;
  QString id;
  f.identity().getDeviceUniqueId([&](const QString& v) { id = v; });
  ASSERT_TRUE(waitUntil([&] { return !id.isEmpty(); }));
  EXPECT_EQ(id.size(), 36);
  QFile machine(QStringLiteral("/etc/machine-id"));
  if (machine.open(QIODevice::ReadOnly)) {
    EXPECT_NE(id.remove('-'), QString::fromLatin1(machine.readAll().trimmed()));
  }
}

}  // namespace
