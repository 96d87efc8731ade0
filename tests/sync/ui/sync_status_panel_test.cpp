// The sync status button's texts and the panel: header lines, rows, empty
// states, geometry, and the panel itself offscreen (grabbed for a look).

#include "common/ui/common_dialog.h"
#include "net/server_clock.h"
#include "support/screenshots.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_world.h"
#include "sync/ui/cloud_sync_status_icon.h"
#include "sync/ui/sync_status_panel.h"
#include "sync/ui/version_conflict_dialog.h"

#include <QApplication>

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

using Op = SyncOperationType;

SyncQueueEntryPtr panelNote(const QString& id, SyncQueueEntry::RetryState retry = {}, Op op = Op::create) {
  return std::make_shared<NoteSyncEntry>(id, op, DateTime::local(2026, 5, 1, 9), std::nullopt,
                                         SyncQueueWorld::note(id.toLongLong(), QStringLiteral("笔记") + id), retry);
}

TEST(SyncStatusTexts, ButtonAndTooltip) {
  using S = SyncStatusGlobal;
  const QList<std::tuple<S, bool, QString, QString>> cases{
      {S::allSynced, false, "已开启的内容已同步，点击同步", "点击同步，右键打开面板"},
      {S::syncing, false, "正在同步", "点击同步，右键打开面板"},
      {S::failed, false, "存在失败任务，点击查看", "存在失败任务，点击查看"},
      {S::paused, false, "此设备云同步已暂停，点击查看设置", "点击同步，右键打开面板"},
      {S::failed, true, "登录已过期，点击处理", "登录已过期，点击处理"},
  };
  for (const auto& [status, expired, text, tooltip] : cases) {
    EXPECT_EQ(syncStatusButtonText(status, expired), text);
    EXPECT_EQ(syncRailTooltip(status, expired), tooltip);
  }
  EXPECT_EQ(syncPanelHeight(2.0, 800), 660);
  EXPECT_EQ(syncPanelHeight(1.0, 400), 340);
  EXPECT_EQ(syncPanelHeight(4.0, 2000), 900);
  EXPECT_EQ(syncPanelLastUpdate(DateTime::local(2026, 5, 1, 9, 7, 59)), QStringLiteral("上次更新: 2026-05-01 09:07"));
  EXPECT_FALSE(syncPanelLastUpdate(std::nullopt));
}

TEST(SyncStatusTexts, HeaderLines) {
  using S = SyncStatusGlobal;
  const auto failedWith = [](std::optional<int> code) {
    return panelNote("1", {1, std::nullopt, QStringLiteral("坏了"), code});
  };
  auto inFlight = panelNote("2", {1, std::nullopt, QStringLiteral("旧错误"), 500});
  inFlight->isProcessing = true;
  struct Case {
    const char* name;
    S status;
    bool expired;
    QList<SyncQueueEntryPtr> entries;
    std::optional<QString> pullError;
    QString text;
    QString icon;
    bool retryAll;
  };
  const QList<Case> cases{
      {"expired", S::failed, true, {}, std::nullopt, "登录已过期", "lock_clock", false},
      {"all synced", S::allSynced, false, {}, std::nullopt, "已开启的内容已同步", "cloud_done", false},
      {"syncing", S::syncing, false, {panelNote("3")}, std::nullopt, "正在同步", "cloud_sync", false},
      {"in flight", S::syncing, false, {inFlight}, std::nullopt, "同步中 (1)", "cloud_sync", false},
      {"failed", S::failed, false, {failedWith(405)}, std::nullopt, "存在失败任务 (1)", "cloud_off_outlined", true},
      {"timed out", S::failed, false, {failedWith(408)}, std::nullopt, "网络异常，将自动重试", "cloud_off_outlined", true},
      {"no network", S::failed, false, {failedWith(-100)}, std::nullopt, "网络异常，将自动重试", "cloud_off_outlined", true},
      {"service", S::failed, false, {failedWith(503)}, std::nullopt, "云服务异常，将自动重试", "cloud_off_outlined", true},
      {"pull error", S::failed, false, {failedWith(408)}, QStringLiteral("拉取失败"), "同步需要处理", "cloud_off_outlined", true},
      {"paused", S::paused, false, {}, std::nullopt, "云同步已暂停", "pause_circle_outlined", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncPanelHeader h = syncPanelHeader(c.status, c.expired, c.entries, c.pullError);
    EXPECT_EQ(h.text, c.text);
    EXPECT_EQ(h.icon, c.icon);
    EXPECT_EQ(h.showRetryAll, c.retryAll);
  }
  EXPECT_EQ(syncPanelEmpty(S::paused, std::nullopt, false).text, "本机更改已保留，开启后继续同步");
  EXPECT_EQ(syncPanelEmpty(S::failed, QStringLiteral("x"), false).text, "云端数据尚未同步完成");
  EXPECT_EQ(syncPanelEmpty(S::syncing, std::nullopt, true).text, "生理周期记录正在同步");
  EXPECT_EQ(syncPanelEmpty(S::allSynced, std::nullopt, false).text, "已开启的内容没有待同步任务");
}

TEST(SyncStatusTexts, RowStatuses) {
  const DateTime now = DateTime::local(2026, 5, 1, 10);
  struct Case {
    const char* name;
    SyncQueueEntry::RetryState retry;
    bool inFlight;
    QString text;
    SyncPanelTone tone;
    bool actions;
  };
  const QList<Case> cases{
      {"queued", {}, false, "排队中", SyncPanelTone::muted, false},
      {"in flight with an old error", {1, now.addSeconds(5), QStringLiteral("旧"), 500}, true, "同步中...", SyncPanelTone::primary, true},
      {"failed, 0.3 s to go", {1, now.addMillis(300), QStringLiteral("坏了"), 500}, false, "坏了 · 1s后重试", SyncPanelTone::errorAccent, true},
      {"failed, three hours to go", {2, now.addHours(3), QStringLiteral("坏了"), 500}, false, "坏了 · 9999s后重试", SyncPanelTone::errorAccent, true},
      {"stopped", {5, std::nullopt, QStringLiteral("停了"), 405}, false, "停了", SyncPanelTone::errorAccent, true},
      {"waiting", {1, now.addSeconds(15), std::nullopt, std::nullopt}, false, "等待重试(15s)", SyncPanelTone::warningAccent, true},
      {"due again", {1, now.addSeconds(-1), std::nullopt, std::nullopt}, false, "排队中", SyncPanelTone::muted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncQueueEntryPtr e = panelNote("1", c.retry);
    e->isProcessing = c.inFlight;
    const SyncPanelRow row = syncPanelRow(e, now, {});
    EXPECT_EQ(row.statusText, c.text);
    EXPECT_EQ(row.statusTone, c.tone);
    EXPECT_EQ(row.showActions, c.actions);
    EXPECT_EQ(row.failed, !c.inFlight && c.retry.errorMessage.has_value());
  }
}

TEST(SyncStatusTexts, TitlesMetaAndIcons) {
  const DateTime now = DateTime::local(2026, 5, 1, 10);
  SyncPanelLookups lookups;
  lookups.calendar = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
    if (id == "work") return std::pair{QStringLiteral("工作"), QStringLiteral("")};
    if (id == "g") return std::pair{QStringLiteral("家庭"), QStringLiteral("Google")};
    return std::nullopt;
  };
  lookups.calendarAccountName = [](const QString& id) { return id == "default_account" ? QStringLiteral("本机") : QString(); };
  lookups.todoList = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
    if (id == "l1") return std::pair{QStringLiteral("家务"), QStringLiteral("我的")};
    return std::nullopt;
  };
  lookups.todoAccountName = [](const QString&) { return QStringLiteral("我的"); };
  CalendarEventFields ef;
  ef.title = QStringLiteral("晨会");
  ef.categoryId = QStringLiteral("g");
  TodoItemFields tf;
  tf.title = QStringLiteral("买菜");
  tf.listId = QStringLiteral("l1");
  CalendarCategory cat(QStringLiteral("c"), QStringLiteral("default_account"), QStringLiteral("工作"));
  NoteGroupEntry membership;
  membership.data = Json{{"entity_type", "membership"}};
  const QList<std::tuple<const char*, SyncQueueEntryPtr, QString, QString, QString>> cases{
      {"event", std::make_shared<EventSyncEntry>("e", Op::update, now, std::nullopt, std::nullopt, CalendarEvent(ef)),
       "晨会", "日程 · Google · 家庭", "event_outlined"},
      {"event of an unknown calendar",
       std::make_shared<EventSyncEntry>("e", Op::update, now, std::nullopt, QStringLiteral("gone"), CalendarEvent(ef)),
       "晨会", "日程", "event_outlined"},
      {"event without snapshot", std::make_shared<EventSyncEntry>("e", Op::remove, now, std::nullopt, std::nullopt, std::nullopt),
       "(事件已删除)", "日程", "event_outlined"},
      {"to-do", std::make_shared<TodoSyncEntry>("t", Op::create, now, std::nullopt, std::nullopt, TodoItem(tf)), "买菜",
       "待办 · 我的 · 家务", "check_circle_outlined"},
      {"calendar", std::make_shared<CategorySyncEntry>("c", Op::create, now, std::nullopt, cat), "工作", "日历分类 · 本机",
       "folder_open"},
      {"calendar without snapshot", std::make_shared<CategorySyncEntry>("c", Op::remove, now, std::nullopt, std::nullopt),
       "(分类已删除)", "分类", "cloud_outlined"},
      {"list without snapshot", std::make_shared<TodoListSyncEntry>("l", Op::remove, now, std::nullopt, std::nullopt),
       "(清单已删除)", "待办清单", "view_list"},
      {"tracker", std::make_shared<RecordCategorySyncEntry>("喝水", Op::update, now, std::nullopt, RecordCategory::make("喝水", 1)),
       "喝水", "记录分类", "category"},
      {"record", std::make_shared<RecordSyncEntry>("1", Op::remove, now, std::nullopt, std::nullopt), "(记录已删除)", "记录",
       "timeline"},
      {"course without snapshot", std::make_shared<CourseSyncEntry>("u", Op::remove, now, std::nullopt, std::nullopt),
       "课程调整", "课程表", "cloud_outlined"},
      {"membership", std::make_shared<NoteGroupSyncEntry>("m", Op::update, now, std::nullopt, membership), "便签归属",
       "便签分组", "cloud_outlined"},
  };
  for (const auto& [name, entry, title, meta, icon] : cases) {
    SCOPED_TRACE(name);
    const SyncPanelRow row = syncPanelRow(entry, now, lookups);
    EXPECT_EQ(row.title, title);
    EXPECT_EQ(row.meta, meta);
    EXPECT_EQ(row.kindIcon, icon);
  }
  EXPECT_EQ(syncPanelRow(panelNote("1", {}, Op::remove), now, lookups).operationLabel, "删除");
}

// Rows stack; the actions are found where they are painted.
TEST(SyncStatusTexts, Geometry) {
  const double width = 400;
  const QList<int> lines{1, 2, 1};
  const QList<bool> actions{false, true, true};
  const SyncPanelRowGeometry second = syncPanelRowGeometry(syncPanelRowHeight(1), width, 2, true, 30);
  EXPECT_EQ(syncPanelHitTest(lines, actions, width, second.retry.center()).part, SyncPanelHit::retry);
  EXPECT_EQ(syncPanelHitTest(lines, actions, width, second.remove.center()).part, SyncPanelHit::remove);
  EXPECT_EQ(syncPanelHitTest(lines, actions, width, second.remove.center()).row, 1);
  const SyncPanelRowGeometry first = syncPanelRowGeometry(0, width, 1, false, 30);
  EXPECT_TRUE(first.retry.isEmpty());
  EXPECT_EQ(syncPanelHitTest(lines, actions, width, first.card.center()).part, SyncPanelHit::row);
  EXPECT_EQ(syncPanelHitTest(lines, actions, width, QPointF(width / 2, 10'000)).row, -1);
  EXPECT_GT(syncPanelRowHeight(2), syncPanelRowHeight(1));
  EXPECT_LE(second.statusText.right(), second.retry.left());
}

// ---- the panel offscreen

struct PanelWorld : SyncQueueWorld {
  QWidget window;
  PanelWorld() {
    window.resize(SyncStatusPanel::panelWidth, 460);
    // No processor: entries stay as queued for the look.
    for (const SyncEntityType type : allSyncEntityTypes) sync().setProcessor(type, {});
  }
  SyncStatusPanel* open() {
    auto* panel = new SyncStatusPanel(*engine, &window);
    panel->setGeometry(0, 0, SyncStatusPanel::panelWidth, 460);
    window.show();
    drainEvents(30);
    return panel;
  }
  static void shot(QWidget* w, const QString& name) { saveScreenshot(w->grab(), QStringLiteral("sync/") + name); }
};

TEST(SyncStatusPanel, EmptyStatesAndHeaders) {
  PanelWorld w;
  SyncStatusPanel* panel = w.open();
  EXPECT_EQ(panel->headerText(), "已开启的内容已同步");
  EXPECT_EQ(panel->list()->emptyState().text, "已开启的内容没有待同步任务");
  PanelWorld::shot(panel, "panel_all_synced");
  // Paused: the queued change is kept but not listed.
  w.sync().enqueueOrMerge(panelNote("1"), false);
  w.settings().setEnableCloudSync(false);
  panel->refill();
  EXPECT_EQ(panel->headerText(), "云同步已暂停");
  EXPECT_TRUE(panel->list()->rows().isEmpty());
  EXPECT_EQ(panel->list()->emptyState().text, "本机更改已保留，开启后继续同步");
  PanelWorld::shot(panel, "panel_paused");
  w.settings().setEnableCloudSync(true);
  // The session expired: the notice, and the header says so.
  w.user().isSessionExpired = true;
  w.user().notifyAuthStateChanged();
  ASSERT_TRUE(waitUntil([&] { return panel->headerText() == "登录已过期"; }));
  EXPECT_TRUE(panel->findChild<QWidget*>("sync_panel_expired")->isVisible());
  EXPECT_FALSE(panel->findChild<QWidget*>("sync_panel_sign_in")->isVisible()) << "no sign-in panel installed";
  PanelWorld::shot(panel, "panel_expired");
}

// A clock two days ahead of the service's: the user is told to set it right,
// though nothing failed; once the clock agrees the notice goes.
TEST(SyncStatusPanel, AClockFarOffIsShown) {
  PanelWorld w;
  SyncStatusPanel* panel = w.open();
  auto* box = panel->findChild<QLabel*>("sync_panel_error");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isVisible());
  auto& serverClock = w.engine->get<net::ServerClock>();
  serverClock.observe(w.now().addSeconds(-2 * 86400));
  panel->refill();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "本机时间比云端快约 2 天，请校准系统时间");
  EXPECT_EQ(panel->headerText(), "已开启的内容已同步");
  PanelWorld::shot(panel, "panel_clock_far_off");
  serverClock.observe(w.now().addSeconds(2));
  panel->refill();
  EXPECT_FALSE(box->isVisible());
}

TEST(SyncStatusPanel, ListsTheQueueAndActsOnIt) {
  PanelWorld w;
  const DateTime now = w.now();
  w.sync().enqueueOrMerge(panelNote("1"), false);
  w.sync().enqueueOrMerge(panelNote("2", {1, now.addSeconds(15), QStringLiteral("网络请求超时，将自动重试"), 408}), false);
  w.sync().enqueueOrMerge(panelNote("3", {5, std::nullopt, QStringLiteral("Outlook 拒绝修改该日程，请尝试重新同步后再编辑"), 405}, Op::update), false);
  auto flying = panelNote("4");
  w.sync().enqueueOrMerge(flying, false);
  flying->isProcessing = true;
  SyncStatusPanel* panel = w.open();
  ASSERT_EQ(panel->list()->rows().size(), 4);
  EXPECT_EQ(panel->headerText(), "同步中 (1)");
  EXPECT_TRUE(panel->findChild<QWidget*>("sync_panel_retry_all")->isVisible());
  EXPECT_EQ(panel->list()->rows()[1].statusText, "网络请求超时，将自动重试 · 15s后重试");
  PanelWorld::shot(panel, "panel_queue");
  flying->isProcessing = false;
  w.engine->get<EventWriteConflicts>().removeQueueItem(flying);
  ASSERT_TRUE(waitUntil([&] { return panel->list()->rows().size() == 3; }));
  EXPECT_EQ(panel->headerText(), "正在同步") << "the queued entry may still go on its own";
  // A click on a row's retry clears its error.
  const QList<int>& lines = panel->list()->statusLines();
  const double top = syncPanelRowHeight(lines[0]) + syncPanelRowHeight(lines[1]) + 4;
  const SyncPanelRowGeometry g = syncPanelRowGeometry(top, panel->list()->viewport()->width(), lines[2], true, 30);
  EXPECT_EQ(panel->list()->toolTipAt(g.retry.center().toPoint()), "重试");
  EXPECT_EQ(panel->list()->toolTipAt(g.remove.center().toPoint()), "移除");
  EXPECT_EQ(panel->list()->toolTipAt(g.title.center().toPoint()), "");
  QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, g.retry.center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return !w.entry(SyncEntityType::note, "3")->errorCode; }));
  EXPECT_EQ(w.entry(SyncEntityType::note, "3")->retryCount, 0);
  // The last pull's error shows in its box.
  w.runner().pullRun = [](bool) -> QCoro::Task<SyncPullOutcome> { co_return SyncPullOutcome{false, {}, QStringLiteral("云端拉取失败：服务繁忙")}; };
  w.run(w.runner().pullFromServer());
  ASSERT_TRUE(waitUntil([&] { return panel->headerText() == "同步需要处理"; }));
  auto* error = panel->findChild<QLabel*>("sync_panel_error");
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "云端拉取失败：服务繁忙");
  EXPECT_TRUE(panel->findChild<QLabel*>("sync_panel_last_update")->text().startsWith("上次更新: 2026-05-01"));
  PanelWorld::shot(panel, "panel_pull_error");
}

// The queue is used by the keys: Tab reaches the list, the arrows move the
// current row (kept in sight, its buttons shown), Return retries a failed or
// waiting row and Delete removes it; a row without buttons does nothing.
TEST(SyncStatusPanel, TheQueueIsUsedByTheKeys) {
  PanelWorld w;
  const DateTime now = w.now();
  w.sync().enqueueOrMerge(panelNote("1"), false);
  w.sync().enqueueOrMerge(panelNote("2", {1, now.addSeconds(15), QStringLiteral("网络请求超时，将自动重试"), 408}), false);
  w.sync().enqueueOrMerge(panelNote("3", {5, std::nullopt, QStringLiteral("Outlook 拒绝修改该日程，请尝试重新同步后再编辑"), 405}, Op::update), false);
  SyncStatusPanel* panel = w.open();
  SyncQueueListView* list = panel->list();
  ASSERT_EQ(list->rows().size(), 3);
  EXPECT_NE(list->focusPolicy() & Qt::TabFocus, 0) << "Tab reaches a list with rows";
  list->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_Return);
  drainEvents(5);
  EXPECT_EQ(w.sync().queueItems().size(), 3) << "a queued row has no buttons: nothing happens";
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 0) << "it stays on the first row";
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->currentRow(), 2);
  PanelWorld::shot(panel, "panel_keys");
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.entry(SyncEntityType::note, "3")->errorCode; })) << "Return retries it";
  EXPECT_EQ(w.entry(SyncEntityType::note, "3")->retryCount, 0);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 1);
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return !w.entry(SyncEntityType::note, "2"); })) << "Delete removes the waiting row";
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 2; }));
  EXPECT_LE(list->currentRow(), 1);
}

// A write its server refused as a conflict offers the two versions instead of
// the same write again.
TEST(SyncStatusPanel, AConflictRowOpensTheChoiceOfVersions) {
  PanelWorld w;
  CalendarEventFields fields;
  fields.id = QStringLiteral("e1");
  fields.title = QStringLiteral("改过的日程");
  fields.categoryId = QStringLiteral("gone-calendar");
  const SyncQueueEntry::RetryState refused{5, std::nullopt, QStringLiteral("CalDAV接口错误: 412"), errCodeWriteConflict};
  auto conflict = std::make_shared<EventSyncEntry>(QStringLiteral("e1"), Op::update, DateTime::local(2026, 5, 1, 9),
                                                   QStringLiteral("/cal/e1.ics"), fields.categoryId,
                                                   CalendarEvent(fields), refused);
  w.sync().enqueueOrMerge(conflict, false);
  SyncStatusPanel* panel = w.open();
  ASSERT_EQ(panel->list()->rows().size(), 1);
  EXPECT_TRUE(panel->list()->rows()[0].conflict);
  const SyncPanelRowGeometry g =
      syncPanelRowGeometry(4, panel->list()->viewport()->width(), panel->list()->statusLines()[0], true, 30);
  EXPECT_EQ(panel->list()->toolTipAt(g.retry.center().toPoint()), "处理冲突");
  QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, g.retry.center().toPoint());
  VersionConflictView* view = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((view = top->findChild<VersionConflictView*>())) return true;
    return false;
  }));
  EXPECT_TRUE(view->localText()->text().startsWith("改过的日程"));
  EXPECT_EQ(conflict->errorCode, errCodeWriteConflict) << "not sent again as it was";
  EXPECT_EQ(w.sync().queueItems().size(), 1);
  // Its calendar is gone: nothing to settle, so the view says so and removal drops it.
  ASSERT_TRUE(waitUntil([&] { return view->statusText()->isVisible(); }));
  EXPECT_FALSE(view->ready());
  OvModalDialog::of(view)->closeWith(std::nullopt);
  QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, g.remove.center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return w.sync().queueItems().isEmpty(); }));
}

TEST(SyncStatusPanel, TheIconOfEachStatus) {
  SyncQueueWorld w;
  QImage sheet(4 * 48, 48, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 0;
  for (const SyncStatusGlobal s : {SyncStatusGlobal::allSynced, SyncStatusGlobal::syncing, SyncStatusGlobal::failed,
                                    SyncStatusGlobal::paused}) {
    paintCloudSyncStatusIcon(p, QRectF(x + 10, 10, 28, 28), s, QColor(0x44, 0x44, 0x44),
                             w.engine->get<ThemeProvider>().scheme(), 0.125);
    x += 48;
  }
  p.end();
  // Each badge leaves its own colour at the lower right.
  EXPECT_NE(sheet.pixelColor(34, 31), sheet.pixelColor(48 + 34, 31));
  EXPECT_NE(sheet.pixelColor(48 + 34, 31), sheet.pixelColor(96 + 34, 31));
  // The pause badge is a filled circle (14 across, its lower edge 2 above the
  // icon's): inside its rim, beside the bars, it is the badge's own colour.
  const ColorScheme& scheme = w.engine->get<ThemeProvider>().scheme();
  const QColor pauseInk = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
  const QRect pause(144 + 38 - 14, 38 - 2 - 14, 14, 14);
  for (const QPoint at : {pause.center() + QPoint(-4, 0), pause.center() + QPoint(0, -4), pause.center() + QPoint(0, 4)})
    EXPECT_EQ(sheet.pixelColor(at).rgb(), pauseInk.rgb()) << at.x() << "," << at.y();
  EXPECT_NE(sheet.pixelColor(pause.center() + QPoint(-1, 0)).rgb(), pauseInk.rgb()) << "the bars are cut out";
  saveScreenshot(sheet, QStringLiteral("sync/status_icons"));
}

}  // namespace
