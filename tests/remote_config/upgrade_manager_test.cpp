#include "calendar/work_state_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "remote_config/upgrade_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/update.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

// The update check over the emulator, with recording screens: the toasts, the
// dialogs (and their open action) and the links the browser was asked to open.
struct UpgradeFixture {
  UpgradeFixture()
      : prefs(std::make_shared<MemoryPreferencesStore>()),
        clock(std::make_shared<ManualClock>(DateTime::utc(2026, 9, 1, 2).microsecondsSinceEpoch())),
        engine(Engine::Options{.preferences = prefs, .clock = clock}) {
    auto& u = upgrades();
    u.setServiceConfig({.origin = service.baseUrl()});
    u.mayFetch = [] { return true; };
    u.screens.toast = [this](QObject*, const QString& message) { toasts << message; };
    u.screens.showDialog = [this](QObject*, const UpgradeInfo& info, bool forced, std::function<void()> open) {
      dialogs.push_back({info, forced});
      openLast = std::move(open);
    };
    auto& table = engine.get<WorkStateManager>();
    u.workStates.version = [&table] {
      table.init();
      return table.current().version();
    };
    u.workStates.apply = [&table](const Json& value, std::function<void(bool)> done) {
      table.applyServerSnapshot(value, std::move(done));
    };
    u.screens.openUrl = [this](const QUrl& url) {
      opened << url.toString();
      return true;
    };
  }
  UpgradeManager& upgrades() { return engine.get<UpgradeManager>(); }
  void manual() {
    bool done = false;
    upgrades().manualCheck(&screen, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }
  void resume() {
    bool done = false;
    upgrades().checkWorkStatesOnResume([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }

  struct Dialog {
    UpgradeInfo info;
    bool forced;
  };
  UpdateServiceEmulator service;
  std::shared_ptr<MemoryPreferencesStore> prefs;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
  QObject screen;
  QStringList toasts;
  std::vector<Dialog> dialogs;
  std::function<void()> openLast;
  QStringList opened;
};

Json upgradeWorkState(const char* version) {
  return Json{{"version", version}, {"data", Json::array({Json{{"date", "20270101"}, {"state", "休"}}})}};
}

// What handing a reply's work-state table over leaves in the log: nothing when
// it is applied or merely not newer, and the table's own line when it cannot be
// kept or the saved copy cannot be read; the check's answer is the same each time.
TEST(UpgradeManager, TheWorkStateHandOverLogsOnlyWhatWentWrong) {
  const QString bundled = WorkStateSnapshot::bundled().version();
  struct Row {
    const char* name;
    QString offered;
    const char* savedCopy;
    bool refuseWrites;
    QStringList logged;
    QString inForce;
  };
  const Row rows[] = {
      {"newer", "2027010101", nullptr, false, {}, "2027010101"},
      {"not newer", bundled, nullptr, false, {}, bundled},
      {"refused save", "2027010101", nullptr, true, {"WorkState: failed to save dates; keeping current table"}, bundled},
      {"unreadable saved copy", "2027010101", "{not json", false,
       {"WorkState: cached dates unavailable; using bundled dates"}, "2027010101"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpgradeFixture f;
    if (row.savedCopy) f.prefs->setString(WorkStateManager::kPreferenceKey, QString::fromUtf8(row.savedCopy));
    f.prefs->setFailWrites(row.refuseWrites);
    f.service.data["workstate"] = upgradeWorkState(row.offered.toUtf8().constData());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f.manual();
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout()) +
                        QString::fromStdString(testing::internal::GetCapturedStderr());
    QStringList logged;
    for (const QString& line : out.split(QLatin1Char('\n')))
      if (line.contains(QLatin1String("WorkState"))) logged << line.trimmed();
    EXPECT_EQ(logged, row.logged) << out.toStdString();
    EXPECT_EQ(f.engine.get<WorkStateManager>().current().version(), row.inForce);
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("当前已是最新版本")});
  }
}

TEST(UpgradeInfo, ReadsTheDataObject) {
  struct Case {
    const char* name;
    Json data;
    std::optional<UpgradeInfo> info;
  };
  const Case cases[] = {
      {"both version keys", Json{{"new_version", "3.1"}, {"NewVersion", "9"}, {"type", 1}}, UpgradeInfo{"3.1", 1}},
      {"the second version key", Json{{"new_version", nullptr}, {"NewVersion", 3.5}, {"type", 2}}, UpgradeInfo{"3.5", 2}},
      {"review only as the number 1", Json{{"is_review", "1"}}, UpgradeInfo{}},
      {"review", Json{{"is_review", 1}, {"url", "https://a.test"}, {"package_url", 7}},
       UpgradeInfo{.url = "https://a.test", .packageUrl = "7", .isReview = true}},
      {"platform as text", Json{{"platform", "4"}, {"type", 1}}, std::nullopt},
      {"type as text", Json{{"type", "1"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(UpgradeInfo::fromJson(c.data), c.info) << c.name;
  const UpgradeInfo package{.newVersion = "2", .type = 1, .packageUrl = "p"};
  EXPECT_EQ(package.toString(),
            QStringLiteral("UpgradeInfo(v=2 type=1 hasPkg=true review=false url= pkg=p)"));
}

TEST(UpgradeManager, EachTypeIsShownAsItSaysAndTheTableComesAlong) {
  UpgradeFixture f;
  f.service.data = UpdateServiceEmulator::answer(0);
  f.service.data["workstate"] = upgradeWorkState("2027010101");
  f.manual();
  EXPECT_EQ(f.toasts, QStringList{QStringLiteral("当前已是最新版本")});
  EXPECT_EQ(f.engine.get<WorkStateManager>().current().version(), QStringLiteral("2027010101")) << "applied with type 0";
  const EmuRequest& sent = f.service.checks.last();
  EXPECT_EQ(sent.queryValue(QStringLiteral("platform")), QStringLiteral("4"));
  EXPECT_FALSE(sent.queryValue(QStringLiteral("wsver")).isEmpty());

  struct Case {
    int type;
    bool dialog;
    bool forced;
  };
  // Types 1 and 2 ask through the dialog; type 3 opens the target at once, without one.
  for (const Case c : {Case{1, true, false}, Case{2, true, true}, Case{3, false, false}, Case{4, false, false}}) {
    SCOPED_TRACE(c.type);
    f.dialogs.clear();
    f.opened.clear();
    f.toasts.clear();
    f.service.data = UpdateServiceEmulator::answer(c.type);
    f.manual();
    EXPECT_TRUE(f.toasts.isEmpty());
    ASSERT_EQ(f.dialogs.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      EXPECT_EQ(f.dialogs[0].forced, c.forced);
      EXPECT_EQ(f.dialogs[0].info.newVersion, QStringLiteral("9.9.0"));
      EXPECT_TRUE(f.opened.isEmpty()) << "nothing opens before the click";
      f.openLast();
    }
    EXPECT_EQ(f.opened, c.type == 4 ? QStringList() : QStringList{QStringLiteral("https://www.example.test/download")});
  }
}

TEST(UpgradeManager, SilenceForReviewAndFailuresSayWhy) {
  UpgradeFixture f;
  f.service.data = UpdateServiceEmulator::answer(2);
  f.service.data["is_review"] = 1;
  f.manual();
  EXPECT_TRUE(f.dialogs.empty());
  EXPECT_TRUE(f.toasts.isEmpty());

  f.service.data = UpdateServiceEmulator::answer(1);
  f.service.data["platform"] = "4";
  f.service.data["workstate"] = upgradeWorkState("2099010101");
  f.manual();
  ASSERT_EQ(f.toasts.size(), 1);
  EXPECT_TRUE(f.toasts[0].startsWith(QStringLiteral("检查失败: "))) << f.toasts[0].toStdString();
  EXPECT_NE(f.engine.get<WorkStateManager>().current().version(), QStringLiteral("2099010101"));

  f.toasts.clear();
  f.service.data = UpdateServiceEmulator::answer(1);
  f.service.errcode = 1;
  f.manual();
  EXPECT_EQ(f.toasts, QStringList{QStringLiteral("当前已是最新版本")});

  f.toasts.clear();
  f.service.errcode = 0;
  f.service.status = 500;
  f.manual();
  ASSERT_EQ(f.toasts.size(), 1);
  EXPECT_TRUE(f.toasts[0].startsWith(QStringLiteral("检查失败: ")));

  // An automatic check says nothing about failures.
  f.toasts.clear();
  bool done = false;
  f.upgrades().checkAndHandle(&f.screen, false, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  EXPECT_TRUE(f.toasts.isEmpty());
}

TEST(UpgradeManager, OnlyAWebLinkIsEverOpened) {
  UpgradeFixture f;
  struct Case {
    const char* url;
    bool opens;
  };
  for (const Case c : {Case{"https://www.example.test/a.deb", true}, Case{"file:///tmp/evil.sh", false},
                       Case{"/usr/share/applications/x.desktop", false}, Case{"steam://run/1", false},
                       Case{"http:///nohost", false}}) {
    SCOPED_TRACE(c.url);
    f.opened.clear();
    f.toasts.clear();
    f.upgrades().openUpdateTarget(&f.screen, UpgradeInfo{.type = 1, .url = QString::fromLatin1(c.url)});
    EXPECT_EQ(!f.opened.isEmpty(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(f.toasts, QStringList{QStringLiteral("无法打开更新链接")});
    }
  }
  f.toasts.clear();
  f.upgrades().openUpdateTarget(&f.screen, UpgradeInfo{.type = 1});
  ASSERT_EQ(f.toasts.size(), 1);
  EXPECT_TRUE(f.toasts[0].startsWith(QStringLiteral("无法跳转应用商店: ")));
}

TEST(UpgradeManager, ForegroundChecksAtMostEveryFourHoursAfterSuccess) {
  UpgradeFixture f;
  f.resume();
  EXPECT_EQ(f.service.checks.size(), 1);
  f.clock->advanceMillis(UpgradeManager::recheckAfterMs - 1000);
  f.resume();
  EXPECT_EQ(f.service.checks.size(), 1) << "within four hours of a success";
  f.clock->advanceMillis(2000);
  f.service.status = 500;
  f.resume();
  f.resume();
  EXPECT_EQ(f.service.checks.size(), 3) << "after a failure every return tries";
  EXPECT_TRUE(f.dialogs.empty());
  EXPECT_TRUE(f.toasts.isEmpty());
}

TEST(UpgradeManager, OneCheckAtATimeAndNothingWithoutAnOrigin) {
  UpgradeFixture f;
  f.service.delayMs = 300;
  bool first = false;
  bool second = false;
  f.upgrades().manualCheck(&f.screen, [&] { first = true; });
  f.upgrades().manualCheck(&f.screen, [&] { second = true; });
  EXPECT_TRUE(second) << "a second manual check while the first runs does nothing";
  ASSERT_TRUE(waitUntil([&] { return first; }, 20000));
  EXPECT_EQ(f.service.checks.size(), 1);

  f.upgrades().setServiceConfig({});
  f.toasts.clear();
  f.manual();
  EXPECT_EQ(f.service.checks.size(), 1);
  EXPECT_EQ(f.toasts, QStringList{QStringLiteral("检查失败: 更新检查服务未配置")});
}

}  // namespace
