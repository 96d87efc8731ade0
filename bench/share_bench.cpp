// Sharing figures: the share dialog opening over 300 collected items, a
// permission switch repainting all their previews, the create request's body
// of 300 items, and the create, link and code requests on loopback TLS.

#include "calendar/event/calendar_event.h"
#include "sharing/calendar_share_service.h"
#include "sharing/ui/calendar_share_dialog.h"
#include "sharing/ui/calendar_share_preview_list.h"
#include "common/ui/ov_bool_control.h"
#include "engine/engine.h"
#include "support/maker_services/share.h"
#include "user/user_info.h"
#include "user/user_manager.h"

#include "bench_wait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

namespace {

QList<CalendarShareService::ItemPtr> shareBenchItems(int n) {
  QList<CalendarShareService::ItemPtr> out;
  for (int i = 0; i < n; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("share-%1").arg(i);
    e->title = QStringLiteral("项目评审 %1").arg(i);
    e->categoryId = QStringLiteral("default_category_work");
    e->start = DateTime::local(2026, 3, 1 + i % 28, 8 + i % 10);
    e->end = e->start->addMinutes(90);
    e->location = QStringLiteral("三楼会议室");
    e->description = QStringLiteral("带上上周的纪要和这周的数据");
    out << e;
  }
  return out;
}

void shareBenchSignIn(Engine& engine) {
  auto& users = engine.get<UserManager>();
  users.token = QStringLiteral("bench-token");
  users.currentUser = UserInfo{};
}

// A signed-in engine and a shown window for the dialog over 300 items.
struct ShareBenchScreen {
  Engine engine{Engine::Options{}};
  QWidget window;
  QList<CalendarShareService::ItemPtr> items = shareBenchItems(300);
  ShareBenchScreen() {
    shareBenchSignIn(engine);
    window.resize(1000, 860);
    window.show();
  }
};

// Goal: at most 100 ms from the call to the dialog laid out on screen.
void BM_ShareDialogOpensOver300Items(benchmark::State& state) {
  ShareBenchScreen screen;
  Engine& engine = screen.engine;
  QWidget& window = screen.window;
  const auto& items = screen.items;
  for (auto _ : state) {
    CalendarShareDialog::show(engine, &window, items, items, {}, {});
    auto* dialog = window.findChild<CalendarShareDialog*>();
    dialog->grab();  // laid out and painted once
    state.PauseTiming();
    dialog->closeDraftShare();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShareDialogOpensOver300Items)->Unit(benchmark::kMillisecond);

// Goal: at most 8 ms for the previews' new texts and their repaint.
void BM_SharePermissionSwitchRepaintsThePreviews(benchmark::State& state) {
  ShareBenchScreen screen;
  Engine& engine = screen.engine;
  QWidget& window = screen.window;
  const auto& items = screen.items;
  CalendarShareDialog::show(engine, &window, items, items, {}, {});
  auto* dialog = window.findChild<CalendarShareDialog*>();
  dialog->grab();
  OvBoolControl* location = dialog->permissionSwitch(QStringLiteral("显示地点"));
  for (auto _ : state) {
    location->toggle();
    dialog->selectionList()->repaint();
  }
}
BENCHMARK(BM_SharePermissionSwitchRepaintsThePreviews)->Unit(benchmark::kMillisecond);

// Goal: at most 5 ms.
void BM_ShareRequestBodyOf300Items(benchmark::State& state) {
  Engine engine(Engine::Options{});
  const auto items = shareBenchItems(300);
  const auto& service = engine.get<CalendarShareService>();
  for (auto _ : state) benchmark::DoNotOptimize(service.shareRequestBody(items, 7, {}, QStringLiteral("三月安排")));
}
BENCHMARK(BM_ShareRequestBodyOf300Items)->Unit(benchmark::kMillisecond);

// Goal: at most 50 ms for the three requests, one after the other, on loopback TLS.
void BM_ShareCreateLinkAndCodeOnLoopback(benchmark::State& state) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  MakerServices services;
  ShareServiceEmulator share(&services);
  Engine engine(Engine::Options{});
  shareBenchSignIn(engine);
  auto& service = engine.get<CalendarShareService>();
  service.setConfig({services.origin(), QStringLiteral("https://share.example.com/s")});
  const auto items = shareBenchItems(20);
  for (auto _ : state) {
    bool done = false;
    service.createEventShare(items, 7, {}, QStringLiteral("三月安排")).then([&](CalendarShareOutcome<CalendarShareResult> out) {
      if (!out.ok()) {
        done = true;
        return;
      }
      const QString token = out.value->shareToken;
      service.fetchUrlLink(token).then([&, token](CalendarShareOutcome<QString>) {
        service.fetchMiniProgramCode(token).then([&](CalendarShareOutcome<QByteArray>) { done = true; });
      });
    });
    benchWait([&] { return done; });
  }
}
BENCHMARK(BM_ShareCreateLinkAndCodeOnLoopback)->Unit(benchmark::kMillisecond);

}  // namespace
