#include "date_tools/ui/schedule_audit_page.h"
#include "accounts/calendar_account_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_progress_ring.h"
#include "calendar/ui/popup_event_info.h"

#include "calendar/event/event_store_fakes.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

DateTime pageAt(int day, int hour, int minute = 0) { return DateTime::local(2026, 3, day, hour, minute); }

// The check opened over a window of a real store: two copies of one meeting
// in two calendars, a conflict with a third event, and the page's dialog.
struct AuditPageFixture : EventStoreFixture {
  QWidget window;
  ScheduleAuditPage* page = nullptr;
  OvModalDialog* dialog = nullptr;
  int closed = 0;

  explicit AuditPageFixture(bool withEvents = true, bool dark = false) {
    clock->setMicros(pageAt(5, 8).microsecondsSinceEpoch());
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    load();
    CalendarAccount local{"default_account", "本地", {CalendarCategory{"default_category_work", "default_account", "工作"}}};
    CalendarCategory home{"home_cal", "default_account", "家庭"};
    home.color = 0xFF43A047u;
    local.calendars.append(home);
    CalendarAccount google{"google_account", "Google", {CalendarCategory{"google_cal", "google_account", "团队"}}};
    google.type = CalendarAccountType::google;
    engine->get<CalendarAccountManager>().setAccounts({local, google});
    const int counter = manager().changeCounter();
    if (withEvents) {
      add("copy_a", "周会", "default_category_work", pageAt(10, 9), pageAt(10, 10), [](CalendarEvent& e) {
        e.location = QStringLiteral("三楼会议室");
      });
      add("copy_b", "周会", "home_cal", pageAt(10, 9), pageAt(10, 10));
      add("copy_c", "周会", "google_cal", pageAt(10, 9), pageAt(10, 10));
      add("review", "设计评审", "home_cal", pageAt(10, 9, 30), pageAt(10, 11));
      add("lunch", "午餐", "default_category_work", pageAt(12, 12), pageAt(12, 13));
      add("call", "客户电话", "home_cal", pageAt(12, 12, 30), pageAt(12, 13, 30));
    }
    flush();
    // The store's own change notice comes before the page opens, not during a test.
    if (withEvents) { EXPECT_TRUE(waitUntil([&] { return manager().changeCounter() != counter; })); }
    window.resize(1280, 800);
    window.show();
    dialog = ScheduleAuditPage::show(*engine, &window, manager(), nullptr, [this] { ++closed; });
    page = qobject_cast<ScheduleAuditPage*>(dialog->card());
    EXPECT_TRUE(page);
    EXPECT_TRUE(waitUntil([this] { return page->runsFinished() == 1; }));
  }

  void add(const QString& id, const QString& title, const QString& category, const DateTime& start, const DateTime& end,
           const std::function<void(CalendarEvent&)>& shape = {}) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = category;
    e->start = start;
    e->end = end;
    if (shape) shape(*e);
    manager().addEvent(e);
  }

  QString toast() const { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  template <class T>
  T* find(const QString& name) const {
    return page->findChild<T*>(name);
  }
  QString labelText(const QString& name) const {
    auto* l = find<QLabel>(name);
    return l ? l->text() : QString();
  }
  void waitRun(int before) { ASSERT_TRUE(waitUntil([&] { return page->runsFinished() > before; })); }
  void shot(const QString& name) {
    QTest::qWait(100);  // the rebuilt body's layout settles over a few turns
    saveScreenshot(page, name, engine->get<ThemeProvider>().scheme().surface);
  }
};

TEST(ScheduleAuditPage, FirstRunShowsDuplicatesAndProposesAllButTheCopyToKeep) {
  AuditPageFixture f;
  EXPECT_EQ(f.page->size(), QSize(800, 660));  // 1280 × 800 less 64, at most 800 × 660
  EXPECT_FALSE(f.page->isLoading());
  EXPECT_EQ(f.page->range(), (AuditRange{pageAt(1, 0), pageAt(31, 0)}));
  ASSERT_EQ(f.page->report().duplicateGroups.size(), 1);
  const auto& group = f.page->report().duplicateGroups[0];
  // Google's copy cannot go in bulk and ranks first; of the others the one with a place.
  EXPECT_EQ(group.recommendedCandidateKey, QStringLiteral("copy_c"));
  EXPECT_EQ(f.page->selectedCandidateKeys(), (QSet<QString>{group.key + "::copy_b", group.key + "::copy_a"}));
  EXPECT_EQ(f.labelText("audit-delete-text"), QStringLiteral("已选择 2 条"));
  EXPECT_EQ(f.labelText("audit-status"), QStringLiteral("已分析 6 个日程实例"));
  EXPECT_EQ(f.labelText("audit-summary"), QStringLiteral("发现 1 组疑似重复，共 3 条日程"));
  QStringList badges;
  for (auto* row : f.page->findChildren<QWidget*>(QStringLiteral("audit-candidate-badge")))
    badges << row->accessibleName();
  EXPECT_EQ(badges, (QStringList{"需单独处理", "待删除", "待删除"}));
  f.shot(QStringLiteral("schedule_audit_duplicates_light"));
  f.page->setTab(AuditTab::conflicts);
  // The kept copy overlaps the review; the lunch overlaps the call.
  EXPECT_EQ(f.page->visibleConflictGroups().size(), 2);
  EXPECT_FALSE(f.find<QWidget>("audit-delete-bar"));
  f.shot(QStringLiteral("schedule_audit_conflicts_light"));
}

// A change of tab slides the selection across the selector (180 ms) instead of
// moving it at once.
// The dialog stands raised over its scrim: just below the card the scrim is darker
// than beside it at the same height.
TEST(ScheduleAuditPage, TheDialogCastsAShadow) {
  AuditPageFixture f;
  QTest::qWait(50);
  const QImage picture = f.dialog->grab().toImage();
  const qreal dpr = picture.devicePixelRatio();
  const QRect card(f.page->mapTo(f.dialog, QPoint(0, 0)), f.page->size());
  const int y = card.bottom() + 8;
  ASSERT_LT(y, f.dialog->height());
  ASSERT_GE(card.left(), 40);
  const auto darkness = [&](int x) {
    const QColor c = QColor::fromRgba(picture.pixel(int(x * dpr), int(y * dpr)));
    return c.alpha() * (255 - c.lightness()) / 255;
  };
  EXPECT_GT(darkness(card.center().x()), darkness(card.left() / 2) + 2);
}

TEST(ScheduleAuditPage, TheTabSelectionSlidesToTheChosenTab) {
  AuditPageFixture f;
  f.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto topOf = [&](double x) {
    auto* tabs = f.find<QWidget>("audit-tabs");
    return tabs ? tabs->grab().toImage().pixelColor(int(tabs->width() * x), 4) : QColor();
  };
  const QColor selected = topOf(0.25), track = topOf(0.75);
  ASSERT_NE(selected, track);
  f.page->setTab(AuditTab::conflicts);
  EXPECT_EQ(topOf(0.75), track) << "the selection starts where it was";
  QTest::qWait(300);
  EXPECT_EQ(topOf(0.75), selected);
  EXPECT_EQ(topOf(0.25), track);
}

TEST(ScheduleAuditPage, DarkScreens) {
  AuditPageFixture f(true, true);
  f.shot(QStringLiteral("schedule_audit_duplicates_dark"));
  f.page->setTab(AuditTab::conflicts);
  f.shot(QStringLiteral("schedule_audit_conflicts_dark"));
}

TEST(ScheduleAuditPage, EveryGroupKeepsOneCopy) {
  AuditPageFixture f;
  const auto group = f.page->report().duplicateGroups[0];
  const auto& google = group.candidates[0];
  const auto& a = group.candidates[1];
  const auto& b = group.candidates[2];
  f.page->toggleCandidate(group, google, true);
  EXPECT_EQ(f.toast(), QStringLiteral("此来源暂不支持安全批量删除，请点击日程单独管理"));
  EXPECT_EQ(f.page->selectedCandidateKeys().size(), 2);
  f.page->toggleCandidate(group, a, false);
  f.page->toggleCandidate(group, b, false);
  EXPECT_TRUE(f.page->selectedCandidateKeys().isEmpty());
  EXPECT_EQ(f.labelText("audit-delete-text"), QStringLiteral("请选择要删除的重复项"));
  EXPECT_FALSE(f.find<QPushButton>("audit-delete-button")->isEnabled());
  f.page->toggleCandidate(group, a, true);
  f.page->toggleCandidate(group, b, true);
  EXPECT_EQ(f.page->selectedCandidateKeys().size(), 2);  // Google's copy stays: nothing refused
  // A group of two deletable copies: the second tick is refused.
  AuditPageFixture g(false);
  g.add("x1", "站会", "default_category_work", pageAt(11, 9), pageAt(11, 9, 15));
  g.add("x2", "站会", "home_cal", pageAt(11, 9), pageAt(11, 9, 15));
  g.flush();
  const int before = g.page->runsFinished();
  g.page->refreshAudit();
  g.waitRun(before);
  const auto two = g.page->report().duplicateGroups.value(0);
  ASSERT_EQ(two.candidates.size(), 2);
  g.page->toggleCandidate(two, two.candidates[0], true);
  EXPECT_EQ(g.toast(), QStringLiteral("每组重复日程至少需要保留一条"));
  EXPECT_EQ(g.page->selectedCandidateKeys(), (QSet<QString>{two.candidateKey(two.candidates[1])}));
}

TEST(ScheduleAuditPage, TenStoreChangesCauseOneRunAndALateRunIsDropped) {
  AuditPageFixture f;
  int before = f.page->runsFinished();
  for (int i = 0; i < 10; ++i) {
    Q_EMIT f.manager().changeCounterChanged(100 + i);
    QTest::qWait(20);
  }
  f.waitRun(before);
  QTest::qWait(400);
  EXPECT_EQ(f.page->runsFinished(), before + 1);
  // Two runs started back to back: only the later one writes the state.
  before = f.page->runsFinished();
  const int generation = f.page->auditGeneration();
  f.page->runAudit();
  f.page->runAudit();
  f.waitRun(before);
  QTest::qWait(100);
  EXPECT_EQ(f.page->runsFinished(), before + 1);
  EXPECT_EQ(f.page->auditGeneration(), generation + 2);
}

QPushButton* auditDialogButton(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<QPushButton*>(w);
  return nullptr;
}

TEST(ScheduleAuditPage, ConfirmationAfterADataChangeDeletesNothingThenDeletes) {
  AuditPageFixture f;
  f.page->confirmAndDelete();
  ASSERT_TRUE(waitUntil([] { return auditDialogButton("audit-confirm-delete") != nullptr; }));
  for (QWidget* w : QApplication::allWidgets())
    if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == "audit-confirm-statement") {
      EXPECT_EQ(l->text(), QStringLiteral("将删除 2 个重复日程。"));
    }
  EXPECT_FALSE(auditDialogButton("audit-confirm-manage"));
  QTest::qWait(50);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "audit_confirm_dialog") {
      QWidget* card = qobject_cast<OvModalDialog*>(w)->card();
      saveScreenshot(card, QStringLiteral("schedule_audit_confirm_light"), f.engine->get<ThemeProvider>().scheme().surface);
      // The scope line stands in a box that shows against the card (it was the card's own colour).
      auto* info = card->findChild<QWidget*>(QStringLiteral("audit-confirm-info"));
      ASSERT_TRUE(info);
      const QImage image = card->grab().toImage();
      const double dpr = image.devicePixelRatio();
      const auto px = [&](QPoint at) { return image.pixelColor((QPointF(at) * dpr).toPoint()); };
      const QPoint inBox = info->mapTo(card, QPoint(info->width() / 2, 3));
      const QPoint beside = info->mapTo(card, QPoint(info->width() / 2, -4));
      EXPECT_GE(std::abs(px(inBox).lightness() - px(beside).lightness()), 6);
    }
  // An edit elsewhere starts a new run while the panel is open.
  const int before = f.page->runsFinished();
  f.page->runAudit();
  f.waitRun(before);
  auditDialogButton("audit-confirm-delete")->click();
  EXPECT_EQ(f.toast(), QStringLiteral("日程数据已变化，请重新确认"));
  f.flush();
  EXPECT_TRUE(f.manager().storedEvent("copy_a"));
  EXPECT_TRUE(f.manager().storedEvent("copy_b"));

  f.page->confirmAndDelete();
  ASSERT_TRUE(waitUntil([] { return auditDialogButton("audit-confirm-delete") != nullptr; }));
  const int runs = f.page->runsFinished();
  auditDialogButton("audit-confirm-delete")->click();
  ASSERT_TRUE(waitUntil([&] { return f.page->runsFinished() > runs && !f.page->isDeleting(); }, 15000));
  EXPECT_EQ(f.toast(), QStringLiteral("已删除 2 个重复日程"));
  f.flush();
  EXPECT_FALSE(f.manager().storedEvent("copy_a"));
  EXPECT_FALSE(f.manager().storedEvent("copy_b"));
  EXPECT_TRUE(f.manager().storedEvent("copy_c"));
  EXPECT_TRUE(f.page->report().duplicateGroups.isEmpty());
  EXPECT_EQ(f.page->findChild<QWidget*>("audit-empty-state") != nullptr, true);
  f.shot(QStringLiteral("schedule_audit_empty_light"));
}

TEST(ScheduleAuditPage, IgnoredConflictsOutliveRerunsUntilTheRecheck) {
  AuditPageFixture f;
  f.page->setTab(AuditTab::conflicts);
  const auto groups = f.page->visibleConflictGroups();
  ASSERT_EQ(groups.size(), 2);
  // Each group's "本次忽略" carries the hidden eye.
  const QList<OvButton*> ignores = f.page->findChildren<OvButton*>("audit-ignore");
  ASSERT_EQ(ignores.size(), 2);
  for (OvButton* b : ignores) {
    EXPECT_EQ(b->text(), QStringLiteral("本次忽略"));
    EXPECT_EQ(b->iconName(), QStringLiteral("visibility_off"));
  }
  f.page->ignoreConflict(groups[0]);
  ASSERT_TRUE(f.page->findChild<QPushButton*>("audit-notice-action"));
  f.page->findChild<QPushButton*>("audit-notice-action")->click();  // "撤销"
  EXPECT_EQ(f.page->visibleConflictGroups().size(), 2);
  f.page->ignoreConflict(groups[0]);
  f.page->ignoreConflict(groups[1]);
  EXPECT_EQ(f.labelText("audit-empty-title"), QStringLiteral("本次检查已忽略所有冲突"));
  ASSERT_NE(f.page->findChild<QWidget*>("audit-empty-state"), nullptr);
  EXPECT_EQ(f.page->findChild<QWidget*>("audit-empty-state")->property("iconName").toString(), QStringLiteral("visibility_off"));
  int before = f.page->runsFinished();
  f.page->runAudit();  // as after a change of the store
  f.waitRun(before);
  EXPECT_TRUE(f.page->visibleConflictGroups().isEmpty());
  before = f.page->runsFinished();
  f.page->refreshAudit();
  f.waitRun(before);
  EXPECT_EQ(f.page->visibleConflictGroups().size(), 2);
}

TEST(ScheduleAuditPage, CustomRangeLimitAndAFailedRun) {
  AuditPageFixture f;
  f.page->applyCustomRange(pageAt(1, 0), DateTime::local(2027, 3, 2));
  EXPECT_EQ(f.toast(), QStringLiteral("单次最多检查 366 天"));
  EXPECT_EQ(f.page->preset(), AuditRangePreset::thisMonth);
  int before = f.page->runsFinished();
  f.page->applyCustomRange(pageAt(5, 0), pageAt(5, 0));
  f.waitRun(before);
  EXPECT_EQ(f.page->preset(), AuditRangePreset::custom);
  auto* chip = f.page->findChild<OvFilterChipButton*>("audit-chip-custom");
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->label(), QStringLiteral("3.5–3.5"));
  before = f.page->runsFinished();
  f.page->failNextRunForTest = [] { throw std::runtime_error("disk gone"); };
  f.page->applyPreset(AuditRangePreset::thisMonth);
  f.waitRun(before);
  EXPECT_EQ(f.page->errorText(), QStringLiteral("检查失败，请稍后重试"));
  EXPECT_TRUE(f.page->selectedCandidateKeys().isEmpty());
  EXPECT_EQ(f.labelText("audit-empty-title"), QStringLiteral("检查失败，请稍后重试"));
  f.shot(QStringLiteral("schedule_audit_error_light"));
  f.page->close();
  EXPECT_TRUE(waitUntil([&] { return f.closed == 1; }));
}

// Until the first report the result area holds only a turning ring, centred.
TEST(ScheduleAuditPage, BeforeTheFirstReportOnlyARingTurns) {
  AuditPageFixture f;
  auto* page = new ScheduleAuditPage(*f.engine, f.manager(), nullptr, &f.window);  // its run waits a turn
  page->resize(800, 660);
  page->QWidget::show();
  auto* ring = page->findChild<OvProgressRing*>(QStringLiteral("audit-spinner"));
  ASSERT_TRUE(ring);
  EXPECT_TRUE(ring->isTurning());
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("audit-summary")));
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("audit-empty-state")));
  auto* area = page->findChild<QWidget*>(QStringLiteral("audit-results"));
  ASSERT_TRUE(area);
  // Lay it out without a turn of the loop, which would run the check.
  for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ASSERT_EQ(page->findChild<OvProgressRing*>(QStringLiteral("audit-spinner")), ring);
  const QPoint centre = ring->mapTo(area, ring->rect().center());
  EXPECT_NEAR(centre.x(), area->width() / 2, 12);
  EXPECT_NEAR(centre.y(), area->height() / 2, 24);
  delete page;
}

// While the selected copies go, the delete button keeps its label and turns a
// small ring where its icon stands.
TEST(ScheduleAuditPage, WhileDeletingTheButtonTurnsARingWhereItsIconStands) {
  AuditPageFixture f;
  auto* idle = f.find<OvButton>(QStringLiteral("audit-delete-button"));
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->iconName(), QStringLiteral("delete_outline"));
  EXPECT_FALSE(idle->busy());
  f.page->confirmAndDelete();
  ASSERT_TRUE(waitUntil([] { return auditDialogButton("audit-confirm-delete") != nullptr; }));
  auditDialogButton("audit-confirm-delete")->click();
  ASSERT_TRUE(f.page->isDeleting());
  auto* button = f.find<OvButton>(QStringLiteral("audit-delete-button"));
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->busy());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->text(), QStringLiteral("删除选中项"));
  ASSERT_TRUE(waitUntil([&] { return !f.page->isDeleting(); }, 15000));
}

// The thin dividers between a group's copies start where the rows' text starts.
TEST(ScheduleAuditPage, CandidateDividersStartUnderTheRowsText) {
  AuditPageFixture f;
  QTest::qWait(50);
  auto* card = f.find<QWidget>(QStringLiteral("audit-duplicate-card"));
  ASSERT_TRUE(card);
  const QList<QWidget*> dividers = card->findChildren<QWidget*>(QStringLiteral("audit-candidate-divider"));
  const QList<QWidget*> names = card->findChildren<QWidget*>(QStringLiteral("audit-candidate-calendar"));
  ASSERT_EQ(dividers.size(), 2);
  ASSERT_EQ(names.size(), 3);
  const QImage image = card->grab().toImage();
  const double dpr = image.devicePixelRatio();
  const QColor line = f.engine->get<ThemeProvider>().scheme().outlineVariant;
  for (QWidget* divider : dividers) {
    const int y = divider->mapTo(card, QPoint(0, 0)).y();
    int first = -1;
    for (int x = 4; x < card->width() && first < 0; ++x)  // inside the card's own edge
      if (image.pixelColor(int(x * dpr), int(y * dpr)) == line) first = x;
    EXPECT_EQ(first, names[0]->mapTo(card, QPoint(0, 0)).x());
  }
}

// The rows of both cards are buttons a screen reader names by what they show;
// Tab stops on them and Return opens the occurrence.
TEST(ScheduleAuditPage, ResultRowsAreNamedAndOpenByKey) {
  AuditPageFixture f;
  const QList<QWidget*> candidates = f.page->findChildren<QWidget*>(QStringLiteral("audit-candidate-row"));
  ASSERT_EQ(candidates.size(), 3);
  for (QWidget* row : candidates) {
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
  }
  EXPECT_EQ(candidates[0]->accessibleName(), QStringLiteral("团队 Google 需单独处理"));
  EXPECT_EQ(candidates[1]->accessibleName(), QStringLiteral("工作 本地 待删除"));
  f.page->setTab(AuditTab::conflicts);
  const QList<QWidget*> rows = f.page->findChildren<QWidget*>(QStringLiteral("audit-conflict-row"));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[0]->accessibleName().startsWith(QStringLiteral("周会 "))) << rows[0]->accessibleName().toStdString();
  EXPECT_TRUE(rows[0]->accessibleName().endsWith(QStringLiteral("09:00–10:00")));
  const auto shownInfo = [] {
    for (QWidget* w : QApplication::allWidgets())
      if (qobject_cast<PopupEventInfo*>(w) && w->isVisible()) return true;
    return false;
  };
  ASSERT_FALSE(shownInfo());
  rows[0]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(rows[0], Qt::Key_Return);
  EXPECT_TRUE(waitUntil(shownInfo));
}

TEST(ScheduleAuditPage, ClosingDuringARunDropsItsResult) {
  AuditPageFixture f;
  f.page->runAudit();
  f.page->close();
  QTest::qWait(50);
  EXPECT_EQ(f.closed, 1);
}

}  // namespace
