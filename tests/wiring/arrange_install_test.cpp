// The shift plans in the assembled app: loaded at start-up, shown by the
// calendar's shift source, changed by the quick menu and by the popup
// window's message, and still there after a restart.

#include "wiring/install_subsystems.h"

#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_test_support.h"
#include "app/ui/my_app.h"
#include "arrange/arrange_database.h"
#include "arrange/arrange_manager.h"
#include "arrange/arrange_quick_edit.h"
#include "arrange/calendar_arrange_badge.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QMainWindow>

namespace {

struct ArrangeAssembledApp : ShellFixture {
  ArrangeAssembledApp() : ShellFixture(Json{{"policiesAccepted", true}}) {}
  void start() {
    installSubsystems(engine);
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
    EXPECT_TRUE(waitUntil([&] { return app->homePage() && app->state().homeReady(); }, 20000));
  }
  QMainWindow window;
  MyApp* app = nullptr;
};

// An enabled plan written straight into arranges.db, as a earlier run left it.
void arrInstStorePlan(const QString& dataDir) {
  ArrangeDatabase db(dataDir);
  std::optional<bool> open;
  db.init([&](bool ok, const QString&) { open = ok; });
  ASSERT_TRUE(waitUntil([&] { return open.has_value(); }));
  ASSERT_TRUE(*open);
  ArrangeItem p;
  p.name = QStringLiteral("三班倒");
  p.enable = true;
  p.startYear = 2026, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 3, p.endDay = 31;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, -1, -1, -1, -1, 1), WorkItem(2, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 2)};
  std::optional<qint64> id;
  db.create(p, [&](qint64 i, const QString&) { id = i; });
  ASSERT_TRUE(waitUntil([&] { return id.has_value(); }));
}

QString arrInstShift(Engine& engine, int d) {
  const auto work = engine.get<CalendarArrangeSource>().getWorkForDate(DateTime::local(2026, 3, d));
  return work ? work->name : QStringLiteral("-");
}

}  // namespace

TEST(ArrangeInstall, StoredPlansLoadAtStartAndQuickMenuChangesPersist) {
  {
    ArrangeAssembledApp f;
    arrInstStorePlan(f.dir.path());
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.engine.get<ArrangeManager>().isInitialized(); }, 20000));
    EXPECT_EQ(arrInstShift(f.engine, 1), "早班");
    EXPECT_EQ(arrInstShift(f.engine, 2), "夜班");
    EXPECT_EQ(arrInstShift(f.engine, 31), "早班");
    // The quick menu's road: the port of the day cells.
    auto& source = f.engine.get<CalendarArrangeSource>();
    ASSERT_TRUE(source.plans);
    const auto plan = source.plans->getEnableItem();
    ASSERT_TRUE(plan);
    std::optional<QString> toast;
    ArrangeQuickEdit::setArrangeCustomWork(source.plans.get(), ArrangeEditContext{}, *plan, 2026, 3, 1,
                                           plan->workList[1], [&](bool, const QString& t) { toast = t; });
    ASSERT_TRUE(waitUntil([&] { return toast.has_value(); }));
    EXPECT_EQ(*toast, "已设为「夜班」");
    EXPECT_EQ(arrInstShift(f.engine, 1), "夜班");

    // The popup window's message: stored, answered with a fresh snapshot.
    std::optional<CallResult> answer;
    QObject context;
    f.engine.get<MainWindowMessages>().handle(
        "setArrangeCustomDate", Json{{"arrangeId", plan->id}, {"year", 2026}, {"month", 3}, {"day", 2}, {"workId", 1}},
        Reply(&context, [&](const CallResult& r) { answer = r; }));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->value["success"], true);
    const Json& arranges = answer->value["snapshot"]["arranges"];
    ASSERT_EQ(arranges.size(), 1u);
    EXPECT_EQ(ArrangeItem::fromQueueJson(arranges[0]).dateWorkMap.value("20260302"), 1);
    EXPECT_EQ(arrInstShift(f.engine, 2), "早班");
    answer.reset();
    f.engine.get<MainWindowMessages>().handle(
        "setArrangeCustomDate", Json{{"arrangeId", 999}, {"year", 2026}, {"month", 3}, {"day", 2}},
        Reply(&context, [&](const CallResult& r) { answer = r; }));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->value["success"], false);
    // After a restart the overrides are there: a fresh connection reads them.
    ArrangeDatabase db(f.dir.path());
    std::optional<bool> open;
    db.init([&](bool ok, const QString&) { open = ok; });
    ASSERT_TRUE(waitUntil([&] { return open.has_value(); }));
    std::optional<ArrangeDatabase::Loaded> loaded;
    db.getAll([&](ArrangeDatabase::Loaded l, const QString&) { loaded = l; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    ASSERT_EQ(loaded->plans.size(), 1);
    EXPECT_EQ(loaded->plans[0].dateWorkMap, (QMap<QString, qint64>{{"20260301", 2}, {"20260302", 1}}));
  }
}
