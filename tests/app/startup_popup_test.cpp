#include "app/ui/home_page.h"
#include "common/ui/common_dialog.h"
#include "engine/preferences_store.h"
#include "remote_config/remote_config_manager.h"
#include "shell_test_support.h"
#include "wiring/install_subsystems.h"
#include "support/screenshots.h"
#include "support/text.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

Json promotion(const char* id, int delaySeconds = 0) {
  return {{"id", id},
          {"slot_id", "startup_popup"},
          {"enabled", true},
          {"title", "春季会员"},
          {"text", "开通即送一个月"},
          {"show_delay_seconds", delaySeconds},
          {"jump_url", "tavuri://show/todo"}};
}

struct PromotedHome : ShellFixture {
  explicit PromotedHome(Json stored = Json::object()) : ShellFixture(withFirstRunDone(std::move(stored))) {
    engine.get<SettingsManager>().loadFromPrefs();
    engine.get<RemoteConfigManager>().restoreFromCache();
    installSubsystems(engine);
  }
  static Json withFirstRunDone(Json stored) {
    stored["remote_ad_first_launch_completed_v1"] = true;
    return stored;
  }
  void configure(const Json& ad) { engine.get<RemoteConfigManager>().setConfig({{"ad_list", Json::array({ad})}}); }
  HomePage& make() {
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    home = new HomePage(engine, window.get());
    home->setGeometry(window->rect());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *home;
  }
  [[nodiscard]] QList<OvModalDialog*> promotionDialogs() const {
    QList<OvModalDialog*> open;
    for (auto* d : window->findChildren<OvModalDialog*>(QStringLiteral("remote_popup_ad_dialog")))
      if (d->isVisible()) open << d;
    return open;
  }
  std::unique_ptr<QWidget> window;
  HomePage* home = nullptr;
};

TEST(StartupPromotion, ShowsOnceAfterTheFirstFrameAndItsButtonFollowsTheAppLink) {
  PromotedHome f;
  f.configure(promotion("spring"));
  HomePage& home = f.make();
  drainEvents();
  ASSERT_EQ(f.promotionDialogs().size(), 1);
  saveScreenshot(f.promotionDialogs().first()->grab(), QStringLiteral("shell_startup_promotion"));
  EXPECT_TRUE(home.startupPopupShowing());
  EXPECT_TRUE(home.startupPopupShownThisSession());
  EXPECT_TRUE(waitUntil([&] { return f.store->getInt(q("startup_popup_ad.spring.shown_count")) == 1; }));

  f.configure(promotion("summer"));  // a change while it shows opens no second card
  drainEvents();
  ASSERT_EQ(f.promotionDialogs().size(), 1);
  auto* button = f.promotionDialogs().first()->findChild<QPushButton*>(QStringLiteral("remote_popup_ad_button"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), q("立即查看"));
  QTest::mouseClick(button, Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(home.selectedTab(), HomeTabs::todo) << "tavuri://show/todo";
  EXPECT_TRUE(f.promotionDialogs().isEmpty());
  EXPECT_FALSE(home.startupPopupShowing());

  f.configure(promotion("autumn"));  // once shown, nothing more this run
  drainEvents();
  EXPECT_TRUE(f.promotionDialogs().isEmpty());
  EXPECT_FALSE(home.startupPopupPending());
}

TEST(StartupPromotion, AConfigurationChangeDuringTheDelayStartsItAgain) {
  PromotedHome f;
  f.configure(promotion("spring", 5));
  HomePage& home = f.make();
  drainEvents();
  EXPECT_TRUE(home.startupPopupPending());
  EXPECT_TRUE(f.promotionDialogs().isEmpty());
  QTest::qWait(500);
  const int beforeChange = home.startupPopupRemainingMs();
  f.configure(promotion("spring2", 5));
  EXPECT_TRUE(home.startupPopupPending());
  const int afterChange = home.startupPopupRemainingMs();
  EXPECT_GT(afterChange, beforeChange + 300) << "the delay starts again";
  QTest::qWait(500);
  f.configure(promotion("spring2", 5));  // the same configuration: no notice, no re-arm
  EXPECT_LT(home.startupPopupRemainingMs(), afterChange - 300);
}

TEST(StartupPromotion, ARestartTheSameDayShowsNothingAndTheFirstRunShowsNothing) {
  // Shown an hour ago, today: the one-a-day default holds it back.
  const qint64 hourAgo = qint64(1773144000) * 1000 - 3600 * 1000;
  PromotedHome again(Json{{"startup_popup_ad.spring.last_shown_at", hourAgo},
                          {"startup_popup_ad.spring.last_day", "2026-03-10"},
                          {"startup_popup_ad.spring.shown_count", 1}});
  again.configure(promotion("spring"));
  again.make();
  drainEvents();
  EXPECT_TRUE(again.promotionDialogs().isEmpty());

  ShellFixture firstRun;  // no first-launch mark
  firstRun.engine.get<RemoteConfigManager>().restoreFromCache();
  firstRun.engine.get<RemoteConfigManager>().setConfig({{"ad_list", Json::array({promotion("spring")})}});
  QWidget window;
  auto* home = new HomePage(firstRun.engine, &window);
  window.show();
  drainEvents();
  EXPECT_FALSE(home->startupPopupShowing());
  EXPECT_TRUE(window.findChildren<OvModalDialog*>(QStringLiteral("remote_popup_ad_dialog")).isEmpty());
}

}  // namespace
