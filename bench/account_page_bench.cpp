// Account screen figures: the popover and the account page from their opener to
// the first frame; the check-in page with a status at hand, beside two bare month
// calendars in the same run (what the page adds); the demo's streak over ten
// years of dates; a leaderboard of 1,000 rows read from its JSON and painted.

#include "app/theme/theme_provider.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "user/checkin/checkin_manager.h"
#include "user/checkin/ui/checkin_leaderboard_page.h"
#include "user/checkin/ui/checkin_page.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"
#include "user/user_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

// A main engine with a demo session (no service) and its check-in status loaded.
struct AccountPageBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  QWidget window;
  AccountPageBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<SettingsManager>().loadFromPrefs();
    auto& users = engine->get<UserManager>();
    users.setConfig({});
    UserInfo user;
    user.id = 7;
    user.nickName = QStringLiteral("小林");
    user.phone = QStringLiteral("13800138000");
    user.email = QStringLiteral("lin@example.org");
    user.hasPassword = true;
    user.createTime = 1'700'000'000;
    users.currentUser = user;
    users.isDemoSession = true;
    QStringList dates;
    const DateTime today = DateTime::now(engine->clock()).startOfDay();
    for (int i = 60; i >= 1; --i) dates << CheckinManager::dateText(today.addDays(-i));
    engine->preferences().setStringList(QString::fromLatin1(CheckinManager::kDemoDatesKey), dates);
    engine->get<CheckinManager>().fetchStatus();  // the demo answers at once
    window.resize(1024, 768);
    window.show();
    QCoreApplication::processEvents();
  }
};

OvModalDialog* accountPageBenchOpenDialog(QWidget& window) {
  OvModalDialog* found = nullptr;
  for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
    if (d->isVisible()) found = d;
  return found;
}

// The open dialog's first frame: laid out and painted once, then closed and let go.
void accountPageBenchFirstFrame(QWidget& window) {
  OvModalDialog* dialog = accountPageBenchOpenDialog(window);
  if (!dialog) return;
  QPixmap frame(dialog->card()->size());
  dialog->card()->render(&frame);
  dialog->closeWith(std::nullopt);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_AccountPopoverOpenToFirstPaint(benchmark::State& state) {
  AccountPageBenchWorld world;
  for (auto _ : state) {
    openUserInfoPopoverCentered(*world.engine, &world.window, {});
    accountPageBenchFirstFrame(world.window);
  }
}
BENCHMARK(BM_AccountPopoverOpenToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_AccountPageOpenToFirstPaint(benchmark::State& state) {
  AccountPageBenchWorld world;
  for (auto _ : state) {
    showAccountPage(*world.engine, &world.window, {});
    accountPageBenchFirstFrame(world.window);
  }
}
BENCHMARK(BM_AccountPageOpenToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_CheckinPageWithCachedStatus(benchmark::State& state) {
  AccountPageBenchWorld world;
  for (auto _ : state) {
    showCheckinDialog(*world.engine, &world.window);
    accountPageBenchFirstFrame(world.window);
  }
}
BENCHMARK(BM_CheckinPageWithCachedStatus)->Unit(benchmark::kMillisecond);

// The two month calendars the page holds, bare, in a dialog of the same size.
void BM_TwoBareMiniCalendars(benchmark::State& state) {
  AccountPageBenchWorld world;
  const DateTime today = DateTime::now(world.engine->clock());
  for (auto _ : state) {
    auto* box = new QWidget;
    box->setFixedSize(420, 560);
    auto* row = new QHBoxLayout(box);
    for (int i = 0; i < 2; ++i) {
      MiniCalendar::Options o;
      o.date = today.addMonths(-i);
      o.showHeader = false;
      o.cellSize = 14;
      o.dayTextSize = 8;
      o.weekdayTextSize = 8;
      o.interactive = false;
      row->addWidget(new MiniCalendar(*world.engine, o));
    }
    auto* dialog = new OvModalDialog(*world.engine, &world.window, box, {});
    dialog->open();
    accountPageBenchFirstFrame(world.window);
  }
}
BENCHMARK(BM_TwoBareMiniCalendars)->Unit(benchmark::kMillisecond);

void BM_DemoStreakOverTenYears(benchmark::State& state) {
  const DateTime today = DateTime::local(2030, 1, 1);
  QStringList dates;
  for (int i = 3649; i >= 0; --i) dates << CheckinManager::dateText(today.addDays(-i));
  for (auto _ : state) benchmark::DoNotOptimize(CheckinManager::calcConsecutive(dates, today));
}
BENCHMARK(BM_DemoStreakOverTenYears)->Unit(benchmark::kMicrosecond);

void BM_LeaderboardThousandRowsParsedAndPainted(benchmark::State& state) {
  AccountPageBenchWorld world;
  Json users = Json::array();
  for (int i = 1; i <= 1000; ++i)
    users.push_back(Json{{"user_id", i}, {"nick_name", "用户" + std::to_string(i)}, {"best_streak", 2000 - i}, {"rank", i}});
  const Json data{{"top_users", users}, {"my_rank", Json{{"position", 12}, {"best_streak", 1988}, {"percentile", 98.8}, {"total_users", 1000}}}};
  CheckinLeaderboardPage page(*world.engine);
  page.resize(420, 720);
  page.show();
  QCoreApplication::processEvents();
  QPixmap frame(page.size());
  for (auto _ : state) {
    QString error;
    std::optional<LeaderboardData> parsed = LeaderboardData::fromJson(data, &error);
    page.showData(std::move(*parsed));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page.render(&frame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_LeaderboardThousandRowsParsedAndPainted)->Unit(benchmark::kMillisecond);

}  // namespace
