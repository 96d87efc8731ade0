// The shift screens, headless: the shift calendar, the plan list, the plan
// editor with its overrides, and the kind editor; screenshots light and dark.

#include "arrange/arrange_manager.h"
#include "arrange/ui/arrange_edit_page.h"
#include "arrange/ui/arrange_management_page.h"
#include "arrange/ui/arrange_page_parts.h"
#include "arrange/ui/arrange_widget_page.h"
#include "arrange/ui/work_edit_page.h"
#include "common/ui/ov_radio_control.h"

#include "app/theme/theme_provider.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/hsv_color_picker.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>

namespace {

struct ArrangeScreens {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OvNavigator> nav;

  explicit ArrangeScreens(bool dark = false, QDate today = QDate(2026, 3, 10)) {
    clock = std::make_shared<ManualClock>(DateTime::local(today.year(), today.month(), today.day(), 12).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock});
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    std::optional<QString> error;
    m().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  ArrangeManager& m() { return engine->get<ArrangeManager>(); }
  template <class Page>
  Page* host(Page* page, QSize size = QSize(1280, 800)) {
    nav = std::make_unique<OvNavigator>(page);
    nav->resize(size);
    nav->show();
    return page;
  }
  ArrangeItem create(ArrangeItem p) {
    std::optional<ArrangeItem> out;
    m().create(p, [&](ArrangeItem c, const QString&) { out = c; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return *out;
  }
  QString shot(QWidget* w, const QString& name) {
    drainEvents(30);
    return saveScreenshot(w, name, engine->get<ThemeProvider>().scheme().surface);
  }
  QString toast() { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
};

ArrangeItem asPlan(const QString& name, bool enable = true) {
  ArrangeItem p;
  p.name = name;
  p.enable = enable;
  p.startYear = 2026, p.startMonth = 3, p.startDay = 5;
  p.endYear = 2026, p.endMonth = 12, p.endDay = 31;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, 8, 0, 16, 0, 1), WorkItem(2, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 2),
                WorkItem(3, "休息", 0xFF10B981, -1, -1, -1, -1, 3), WorkItem(4, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 0, true)};
  p.dateWorkMap.insert("20260312", 1);
  return p;
}

template <class T>
T* asFind(QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

TEST(ArrangeScreens, TheShiftCalendarWithoutPlansShowsItsEmptyState) {
  for (bool dark : {false, true}) {
    ArrangeScreens s(dark);
    auto* page = s.host(new ArrangePage(*s.engine));
    EXPECT_TRUE(asFind<QLabel>(page, "arrange-empty-title")->isVisible());
    EXPECT_EQ(asFind<QLabel>(page, "arrange-empty-title")->text(), "还没有排班方案");
    EXPECT_FALSE(page->findChild<QWidget*>("arrange-plan-card")->isVisible());
    s.shot(s.nav.get(), dark ? "arrange_calendar_empty_dark" : "arrange_calendar_empty");
  }
}

TEST(ArrangeScreens, TheShiftCalendarShowsTheDaysOfThePlan) {
  for (bool dark : {false, true}) {
    for (int width : {1280, 900}) {
      ArrangeScreens s(dark);
      s.create(asPlan("旧方案", false));
      const ArrangeItem plan = s.create(asPlan("三班倒"));
      auto* page = s.host(new ArrangePage(*s.engine), QSize(width, 800));
      ASSERT_TRUE(page->shownPlan());
      EXPECT_EQ(page->shownPlan()->id, plan.id);
      // 6 March: day 1 of the cycle, the night shift.
      page->selectDate(QDate(2026, 3, 6));
      EXPECT_EQ(page->dayCardTexts(), (QStringList{"3月6日 · 星期五", "夜班", "22:00–次日06:00"}));
      page->selectDate(QDate(2026, 3, 12));
      EXPECT_EQ(page->dayCardTexts(), (QStringList{"3月12日 · 星期四", "早班", "08:00–16:00", "自定义班次"}));
      EXPECT_EQ(page->monthView()->cellLabel(QDate(2026, 3, 12)), "20260312 早班，自定义班次");
      EXPECT_EQ(page->monthView()->cellLabel(QDate(2026, 3, 10)), "20260310 休息，今天");
      EXPECT_EQ(page->monthView()->cellLabel(QDate(2026, 3, 1)), "20260301 有效期外");
      page->selectDate(QDate(2026, 3, 4));
      EXPECT_EQ(page->dayCardTexts(), (QStringList{"3月4日 · 星期三", "有效期外"}));
      page->selectDate(QDate(2026, 3, 12));
      const QString name = QStringLiteral("arrange_calendar_plan_%1%2").arg(width).arg(dark ? "_dark" : "");
      s.shot(s.nav.get(), name);
    }
  }
}

// A screen reader hears every day of the month as a button named by its cell label,
// the selected day selected; its press selects the day as a tap does.
TEST(ArrangeScreens, EachDayCellIsAnAccessibleButtonNamedByItsLabel) {
  ArrangeScreens s;
  s.create(asPlan("三班倒"));
  auto* page = s.host(new ArrangePage(*s.engine), QSize(900, 800));
  drainEvents(30);
  page->selectDate(QDate(2026, 3, 12));
  drainEvents(10);
  QAccessibleInterface* month = QAccessible::queryAccessibleInterface(page->monthView());
  ASSERT_NE(month, nullptr);
  ASSERT_EQ(month->childCount(), 31);
  struct Case {
    int day;
    const char* name;
    bool selected;
  };
  const Case cases[] = {{1, "20260301 有效期外", false}, {10, "20260310 休息，今天", false},
                        {12, "20260312 早班，自定义班次", true}};
  for (const Case& c : cases) {
    QAccessibleInterface* cell = month->child(c.day - 1);
    ASSERT_NE(cell, nullptr) << c.day;
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(cell->role(), QAccessible::Button);
    EXPECT_EQ(bool(cell->state().selected), c.selected) << c.day;
    const QRect global(page->monthView()->mapToGlobal(QPoint()), page->monthView()->size());
    EXPECT_TRUE(global.contains(cell->rect().center())) << c.day;
  }
  QAccessibleActionInterface* press = month->child(19)->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(page->selected(), QDate(2026, 3, 20));
}

TEST(ArrangeScreens, TappingADaySelectsItAndMonthsKeepTheSelectedDay) {
  ArrangeScreens s;
  s.create(asPlan("三班倒"));
  auto* page = s.host(new ArrangePage(*s.engine), QSize(900, 800));
  drainEvents(30);
  QTest::mouseClick(page->monthView(), Qt::LeftButton, {}, page->monthView()->cellCenter(QDate(2026, 3, 31)));
  EXPECT_EQ(page->selected(), QDate(2026, 3, 31));
  page->moveMonth(-1);
  EXPECT_EQ(page->selected(), QDate(2026, 2, 28));
  page->moveMonth(1);
  EXPECT_EQ(page->selected(), QDate(2026, 3, 31));
  // A sideways swipe turns the month; a vertical wheel does not.
  auto wheel = [&](QPoint delta) {
    QWheelEvent e(QPointF(20, 60), page->monthView()->mapToGlobal(QPointF(20, 60)), QPoint(), delta, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->monthView(), &e);
  };
  wheel(QPoint(-120, 0));
  EXPECT_EQ(page->selected(), QDate(2026, 4, 30));
  wheel(QPoint(0, -120));
  EXPECT_EQ(page->selected(), QDate(2026, 4, 30));
  wheel(QPoint(120, 0));
  EXPECT_EQ(page->selected(), QDate(2026, 3, 31));
  page->goToMonth(2029, 6);
  page->today();
  EXPECT_EQ(page->selected(), QDate(2026, 3, 10));
  EXPECT_EQ(page->monthPage(), 2026 * 12 + 3 - 22801);
}

// The shift month by the keys, as by taps: the arrows move the selected day by a day
// or a week (into the next month, which turns), PageUp and PageDown by a month, Home
// and End to the month's ends; Tab reaches the month.
TEST(ArrangeScreens, TheMonthSelectsDaysByTheKeys) {
  ArrangeScreens s;
  s.create(asPlan("三班倒"));
  auto* page = s.host(new ArrangePage(*s.engine), QSize(900, 800));
  drainEvents(30);
  ArrangeMonthView* month = page->monthView();
  EXPECT_EQ(month->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  QTest::mouseClick(month, Qt::LeftButton, {}, month->cellCenter(QDate(2026, 3, 10)));
  ASSERT_EQ(page->selected(), QDate(2026, 3, 10));
  month->setFocus(Qt::TabFocusReason);
  const auto press = [&](Qt::Key key) {
    QTest::keyClick(month, key);
    drainEvents(10);
  };
  press(Qt::Key_Right);
  EXPECT_EQ(page->selected(), QDate(2026, 3, 11));
  press(Qt::Key_Down);
  EXPECT_EQ(page->selected(), QDate(2026, 3, 18));
  press(Qt::Key_End);
  EXPECT_EQ(page->selected(), QDate(2026, 3, 31));
  press(Qt::Key_Right);
  EXPECT_EQ(page->selected(), QDate(2026, 4, 1));
  EXPECT_EQ(page->monthPage(), 2026 * 12 + 4 - 22801);
  press(Qt::Key_PageUp);
  EXPECT_EQ(page->selected(), QDate(2026, 3, 1));
  EXPECT_EQ(page->monthPage(), 2026 * 12 + 3 - 22801);
  press(Qt::Key_Left);
  EXPECT_EQ(page->selected(), QDate(2026, 2, 28));
  EXPECT_EQ(page->monthPage(), 2026 * 12 + 2 - 22801);
  press(Qt::Key_Home);
  EXPECT_EQ(page->selected(), QDate(2026, 2, 1));
}

TEST(ArrangeScreens, DraggingTheMonthSidewaysTurnsItAndAShortDragSpringsBack) {
  ArrangeScreens s;
  s.create(asPlan("三班倒"));
  auto* page = s.host(new ArrangePage(*s.engine), QSize(900, 800));
  drainEvents(30);
  ArrangeMonthView* view = page->monthView();
  page->selectDate(QDate(2026, 3, 10));
  const int march = page->monthPage();
  const QPoint from = view->cellCenter(QDate(2026, 3, 18));
  auto drag = [&](int dx, int dy = 0) {
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx * step / 4, dy * step / 4)),
                       view->mapToGlobal(QPointF(from + QPoint(dx * step / 4, dy * step / 4))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(dx, dy));
  };
  // Left across a third of the width: the next month, and no day was tapped.
  drag(-view->width() / 3);
  EXPECT_EQ(page->monthPage(), march + 1);
  EXPECT_EQ(page->selected(), QDate(2026, 4, 10));
  EXPECT_EQ(view->position(), march + 1);
  // A short drag springs back; a mostly vertical one is no swipe.
  drag(view->width() / 6);
  EXPECT_EQ(page->monthPage(), march + 1);
  EXPECT_DOUBLE_EQ(view->position(), march + 1);
  drag(view->width() / 3, view->width());
  EXPECT_EQ(page->monthPage(), march + 1);
  // Right turns back; a tap still selects a day.
  drag(view->width() / 2);
  EXPECT_EQ(page->monthPage(), march);
  QTest::mouseClick(view, Qt::LeftButton, {}, view->cellCenter(QDate(2026, 3, 18)));
  EXPECT_EQ(page->selected(), QDate(2026, 3, 18));
}

TEST(ArrangeScreens, DatesOutsideTheCalendarOpenItsEdges) {
  ArrangeScreens s;
  s.create(asPlan("三班倒"));
  ArrangeWidgetPage early(*s.engine, std::nullopt, QDate(1850, 5, 31));
  EXPECT_EQ(early.monthPage(), 0);
  EXPECT_EQ(early.selected(), QDate(1900, 1, 31));
  ArrangeWidgetPage late(*s.engine, std::nullopt, QDate(2200, 5, 15));
  EXPECT_EQ(late.monthPage(), 2411);
  late.moveMonth(1);
  EXPECT_EQ(late.monthPage(), 2411);
  // A plan id that is gone: the enabled plan shows.
  ArrangeWidgetPage gone(*s.engine, 999);
  EXPECT_EQ(gone.shownPlan()->name, "三班倒");
}

TEST(ArrangeScreens, ThePlanListSearchesAndSwitchesPlans) {
  for (bool dark : {false, true}) {
    ArrangeScreens s(dark);
    auto* page = s.host(new ArrangeManagementPage(*s.engine));
    EXPECT_EQ(asFind<QLabel>(page, "arrange-empty-title")->text(), "暂无排班");
    EXPECT_EQ(asFind<QLabel>(page, "arrange-empty-line")->text(), "还没有可用的排班");
    s.shot(s.nav.get(), dark ? "arrange_list_empty_dark" : "arrange_list_empty");
    const ArrangeItem a = s.create(asPlan("车间甲班"));
    const ArrangeItem b = s.create(asPlan("门诊排班", false));
    ASSERT_TRUE(waitUntil([&] { return page->shownPlanIds().size() == 2; }));
    EXPECT_EQ(page->shownPlanIds(), (QList<qint64>{b.id, a.id}));
    s.shot(s.nav.get(), dark ? "arrange_list_plans_dark" : "arrange_list_plans");
    page->setPlanEnabled(b.id, true);
    ASSERT_TRUE(waitUntil([&] { return s.m().getEnableItem() && s.m().getEnableItem()->id == b.id; }));
    EXPECT_FALSE(s.m().getById(a.id)->enable);
    page->setPlanEnabled(b.id, false);
    ASSERT_TRUE(waitUntil([&] { return !s.m().getEnableItem(); }));
    page->setSearching(true);
    page->searchField()->setText(QStringLiteral("夜校"));
    EXPECT_TRUE(page->shownPlanIds().isEmpty());
    EXPECT_EQ(asFind<QLabel>(page, "arrange-empty-title")->text(), "没有匹配的排班");
    EXPECT_EQ(asFind<QLabel>(page, "arrange-empty-line")->text(), "夜校");
    ArrangeEmptyIcon* emptyIcon = nullptr;
    for (auto* w : page->findChildren<QWidget*>())
      if (auto* i = dynamic_cast<ArrangeEmptyIcon*>(w)) emptyIcon = i;
    ASSERT_NE(emptyIcon, nullptr);
    EXPECT_EQ(emptyIcon->icon().materialName(), "search_off");  // struck through
    EXPECT_FALSE(page->findChild<QLabel*>("arrange-hint-icon")->pixmap().isNull());  // the hint's calendar icon
    s.shot(s.nav.get(), dark ? "arrange_list_no_match_dark" : "arrange_list_no_match");
    page->searchField()->setText(QStringLiteral("车间"));
    EXPECT_EQ(page->shownPlanIds(), QList<qint64>{a.id});
    page->setSearching(false);
    EXPECT_EQ(page->shownPlanIds().size(), 2);
  }
}

// The plan cards take the keys as the editor's rows do, and their date range
// and summary lines are cut with an ellipsis in a narrow card, where they were
// clipped and asked for the width of their whole text.
TEST(ArrangeScreens, ThePlanCardsTakeTheKeysAndCutTheirLines) {
  ArrangeScreens s;
  ArrangeItem plan = asPlan("车间甲班");
  for (int d = 1; d <= 28; ++d) plan.dateWorkMap.insert(QStringLiteral("202604%1").arg(d, 2, 10, QChar(u'0')), 1);
  const ArrangeItem a = s.create(plan);
  auto* page = s.host(new ArrangeManagementPage(*s.engine), QSize(900, 620));
  ASSERT_TRUE(waitUntil([&] { return page->shownPlanIds().size() == 1; }));
  drainEvents(30);
  auto* card = page->findChild<QWidget*>(QStringLiteral("arrange-plan-%1").arg(a.id));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(card->accessibleName(), "车间甲班");
  struct Width {
    int width;
    bool cut;
  };
  for (const Width& w : {Width{900, false}, Width{1024, false}, Width{240, true}}) {
    SCOPED_TRACE(w.width);
    s.nav->resize(w.width, 620);
    drainEvents(30);
    auto* summary = card->findChild<OvElidedLabel*>(QStringLiteral("summary"));
    auto* range = card->findChild<OvElidedLabel*>(QStringLiteral("range"));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(summary->fullText(), ArrangeManagementPage::summary(a));
    EXPECT_EQ(summary->text().endsWith(QStringLiteral("…")), w.cut) << summary->text().toStdString();
    EXPECT_EQ(summary->text() == summary->fullText(), !w.cut);
    EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), page->width());
    EXPECT_LE(summary->mapTo(card, QPoint(summary->width(), 0)).x(), card->width());
    EXPECT_LE(range->mapTo(card, QPoint(range->width(), 0)).x(), card->width());
  }
  s.shot(s.nav.get(), "arrange_list_narrow_card");
  s.nav->resize(900, 620);
  drainEvents(30);
  // Return on a card opens its plan, as a click does.
  card->setFocus(Qt::TabFocusReason);
  QTest::keyClick(card, Qt::Key_Return);
  drainEvents(30);
  auto* editor = s.nav->findChild<ArrangeEditPage*>();
  ASSERT_NE(editor, nullptr);
}

TEST(ArrangeScreens, PlanCardTexts) {
  ArrangeItem p = asPlan("x");
  p.startYear = 2026, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2026, p.endMonth = 3, p.endDay = 31;
  p.dateWorkMap = {{"20260302", 1}, {"20260303", 2}, {"20260304", 4}};
  EXPECT_EQ(ArrangeManagementPage::summary(p), "31天 · 3个循环班次 · 3个自定义日期");
  p.endMonth = 2;
  p.dateWorkMap.clear();
  for (WorkItem& w : p.workList) w.skip = true;
  EXPECT_EQ(ArrangeManagementPage::summary(p), "0个循环班次");
  EXPECT_EQ(ArrangeManagementPage::initial("   "), "排");
  EXPECT_EQ(ArrangeManagementPage::initial(" 𠀀班"), "𠀀");
  EXPECT_EQ(ArrangeManagementPage::initial("夜"), "夜");
}

TEST(ArrangeScreens, ANewPlanStartsTodayWithFiveKindsAndSavesDisabled) {
  for (bool dark : {false, true}) {
    ArrangeScreens s(dark, QDate(2026, 8, 31));
    auto* editor = s.host(new ArrangeEditPage(*s.engine, std::nullopt));
    EXPECT_EQ(editor->startDate(), (ArrangeEditPage::Date{2026, 8, 31}));
    EXPECT_EQ(editor->endDate(), (ArrangeEditPage::Date{2027, 2, 28}));
    QStringList statuses;
    for (const WorkItem& w : editor->works()) statuses << ArrangeEditPage::workStatus(w);
    EXPECT_EQ(statuses, (QStringList{"第 1 位", "第 2 位", "第 3 位", "第 4 位", "跳过"}));
    EXPECT_NE(editor->findChild<QLabel*>("arrange-no-dates"), nullptr);
    EXPECT_FALSE(editor->findChild<QLabel*>("arrange-no-dates-icon")->pixmap().isNull());
    // The section actions and the save button carry their icons beside plain labels.
    const std::pair<const char*, const char*> buttons[] = {
        {"arrange-new-work", "新建"}, {"arrange-add-date", "添加"}, {"arrange-save", "保存"}};
    for (const auto& [name, label] : buttons) {
      auto* b = editor->findChild<QPushButton*>(QString::fromLatin1(name));
      ASSERT_NE(b, nullptr) << name;
      EXPECT_EQ(b->text(), QString::fromUtf8(label));
      EXPECT_FALSE(b->icon().isNull()) << name;
    }
    s.shot(s.nav.get(), dark ? "arrange_editor_new_dark" : "arrange_editor_new");
    editor->nameField()->setText(QStringLiteral("  夏季排班 "));
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return s.m().getAll().size() == 1; }));
    EXPECT_EQ(s.m().getAll()[0].name, "夏季排班");
    EXPECT_FALSE(s.m().getAll()[0].enable);
  }
}

TEST(ArrangeScreens, ALongKindNameInAnOverridePillEndsInAnEllipsis) {
  ArrangeScreens s;
  ArrangeItem p = asPlan("长名");
  p.workList[0].name = QStringLiteral("一个非常非常非常非常长的早班班次名称");
  const ArrangeItem plan = s.create(p);
  auto* editor = s.host(new ArrangeEditPage(*s.engine, plan));
  drainEvents(30);
  QLabel* pill = nullptr;
  for (auto* l : editor->findChildren<QLabel*>(QStringLiteral("pill"))) pill = l;
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->text().endsWith(QChar(0x2026))) << pill->text().toStdString();
  EXPECT_LE(pill->fontMetrics().horizontalAdvance(pill->text()), 120);
  s.shot(s.nav.get(), "arrange_editor_long_pill");
}

TEST(ArrangeScreens, TheEditorKeepsTheCycleNumbered) {
  ArrangeScreens s;
  ArrangeItem p = asPlan("x");
  p.workList = {WorkItem(1, "A", 1, -1, -1, -1, -1, 1), WorkItem(2, "B", 2), WorkItem(3, "C", 3, -1, -1, -1, -1, 2)};
  p.dateWorkMap.clear();
  ArrangeEditPage editor(*s.engine, p);
  auto indices = [&] {
    QList<qint64> out;
    for (const WorkItem& w : editor.works()) out << w.index;
    return out;
  };
  editor.setInCycle(1, true);
  EXPECT_EQ(indices(), (QList<qint64>{1, 2, 3}));
  editor.setInCycle(0, false);
  EXPECT_EQ(indices(), (QList<qint64>{0, 1, 2}));
  editor.setInCycle(0, true);
  editor.moveWork(2, 0);  // the last member to the top
  EXPECT_EQ(editor.works()[0].name, "C");
  EXPECT_EQ(indices(), (QList<qint64>{1, 2, 3}));
  // A new kind from the kind editor: at the end, outside the cycle, next id.
  editor.applyWorkResult(std::nullopt, WorkItem(0, "D", 4));
  EXPECT_EQ(editor.works().last().id, 4);
  EXPECT_EQ(ArrangeEditPage::workStatus(editor.works().last()), "未加入循环");
  // Deleting a kind drops its overrides and closes the gap.
  editor.setOverride("20260320", 2);
  editor.setOverride("20260321", 1);
  editor.removeWork(2);
  EXPECT_EQ(indices(), (QList<qint64>{1, 2, 0}));
  EXPECT_EQ(editor.overrides().keys(), QStringList{"20260321"});
}

TEST(ArrangeScreens, DateChangesPruneOverridesAndSaveRefusesBadInput) {
  ArrangeScreens s;
  ArrangeItem p = s.create(asPlan("三班倒"));
  auto* editor = s.host(new ArrangeEditPage(*s.engine, p));
  editor->setOverride("20260401", 2);
  editor->setOverride("20260315", 2);
  editor->setDate(true, {2026, 4, 2});  // past 12 March, 15 March and 1 April
  EXPECT_EQ(s.toast(), "已清理 3 个范围外的自定义排班日期");
  editor->setOverride("20260501", 2);
  editor->setDate(false, {2026, 1, 1});  // the end before the start prunes nothing
  EXPECT_EQ(editor->overrides().size(), 1);
  editor->save();
  EXPECT_EQ(s.toast(), "结束日期不能早于开始日期");
  editor->addCustomDate({2026, 4, 10});
  EXPECT_EQ(s.toast(), "请先设置有效的日期范围");
  editor->setDate(false, {2026, 4, 30});
  EXPECT_EQ(s.toast(), "已清理 1 个范围外的自定义排班日期");
  editor->addCustomDate({2026, 6, 1});
  EXPECT_EQ(s.toast(), "自定义日期需在日期范围内");
  editor->addCustomDate({2026, 4, 10});
  ASSERT_NE(editor->openSheet(), nullptr);
  s.shot(editor->openSheet(), "arrange_override_sheet");
  editor->openSheet()->closeWith(std::nullopt);
  EXPECT_TRUE(editor->overrides().isEmpty());
  editor->nameField()->setText(QStringLiteral("   "));
  editor->save();
  EXPECT_EQ(s.toast(), "排班名称不能为空");
}

// The override sheet was a card in the middle of the window: it rises from the
// bottom edge under a drag handle and the date, as tall as its rows and at
// most 72% of the window, at every window size; more kinds than fit scroll.
TEST(ArrangeScreens, TheOverrideSheetRisesFromTheBottomAtMostSevenTenthsOfTheWindow) {
  struct Row {
    const char* name;
    QSize window;
    int extraKinds;
    bool scrolls;
  };
  const Row rows[] = {
      {"900 x 620, the default kinds", QSize(900, 620), 0, false},
      {"1280 x 800, the default kinds", QSize(1280, 800), 0, false},
      {"900 x 620, twenty kinds more", QSize(900, 620), 20, true},
      {"1280 x 800, twenty kinds more", QSize(1280, 800), 20, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ArrangeScreens s;
    const ArrangeItem plan = s.create(asPlan("三班倒"));
    auto* editor = s.host(new ArrangeEditPage(*s.engine, plan), r.window);
    for (int i = 0; i < r.extraKinds; ++i)
      editor->applyWorkResult(std::nullopt, WorkItem(0, QStringLiteral("班次%1").arg(i + 1), 0xFF607D8B));
    drainEvents(30);
    const auto before = editor->overrides();
    editor->addCustomDate({2026, 4, 10});
    OvModalDialog* sheet = editor->openSheet();
    ASSERT_NE(sheet, nullptr);
    drainEvents(30);
    QWidget* card = sheet->card();
    QWidget* top = card->window();
    const QRect placed(card->mapTo(top, QPoint(0, 0)), card->size());
    EXPECT_EQ(placed.bottom() + 1, top->height());
    EXPECT_LE(card->height(), int(top->height() * 0.72));
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("arrange-work-sheet-handle")), nullptr);
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("arrange-work-sheet-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("2026年4月10日"));
    auto* list = sheet->findChild<QScrollArea*>(QStringLiteral("arrange-work-sheet"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, r.scrolls);
    // Every kind is offered, the last one too.
    int offered = 0;
    for (auto* w : sheet->findChildren<QWidget*>())
      if (w->objectName().startsWith(QStringLiteral("sheet-row-"))) ++offered;
    EXPECT_EQ(offered, 4 + r.extraKinds);
    if (r.window == QSize(900, 620)) s.shot(top, QStringLiteral("arrange_override_sheet_%1").arg(r.extraKinds));
    sheet->closeWith(std::nullopt);
    EXPECT_EQ(editor->overrides(), before);  // dismissed: nothing added
  }
}

// The editor's painted rows took the pointer only: Tab stops on the date
// range rows, the kinds, the overrides and the rows of the override sheet,
// each named for a screen reader, and Space or Return does what a click does.
TEST(ArrangeScreens, TheEditorsRowsTakeTheKeys) {
  ArrangeScreens s;
  const ArrangeItem plan = s.create(asPlan("三班倒"));
  auto* editor = s.host(new ArrangeEditPage(*s.engine, plan));
  drainEvents(30);
  for (const char* name : {"work-row-1", "work-row-4", "date-row-20260312"}) {
    auto* row = editor->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus) << name;
  }
  EXPECT_EQ(editor->findChild<QWidget*>("work-row-1")->accessibleName(), "早班");
  // Every section card leads its title with an icon (they had none), as do the date rows.
  EXPECT_EQ(editor->findChildren<QWidget*>(QStringLiteral("section-icon")).size(), 4);
  WorkEditPage kinds(*s.engine, std::nullopt, {});
  EXPECT_EQ(kinds.findChildren<QWidget*>(QStringLiteral("section-icon")).size(), 3);
  EXPECT_EQ(editor->findChild<QWidget*>("date-row-20260312")->accessibleName(), "2026年3月12日，早班");
  // Return on an override opens its sheet; Space on a kind of the sheet sets it.
  auto* dateRow = editor->findChild<QWidget*>("date-row-20260312");
  dateRow->setFocus(Qt::TabFocusReason);
  QTest::keyClick(dateRow, Qt::Key_Return);
  drainEvents(30);
  ASSERT_NE(editor->openSheet(), nullptr);
  QWidget* night = nullptr;
  QWidget* clear = nullptr;
  for (auto* w : editor->openSheet()->findChildren<QWidget*>()) {
    if (w->objectName() == u"sheet-row-夜班") night = w;
    if (w->objectName() == u"sheet-row-清除自定义班次") clear = w;
  }
  ASSERT_NE(night, nullptr);
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(night->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(night->accessibleName(), "夜班");
  QTest::keyClick(night, Qt::Key_Space);
  drainEvents(30);
  EXPECT_EQ(editor->overrides().value("20260312"), 2);
  // Space on a kind of the cycle opens the kind editor, as a click does.
  auto* kind = editor->findChild<QWidget*>("work-row-1");
  kind->setFocus(Qt::TabFocusReason);
  QTest::keyClick(kind, Qt::Key_Space);
  drainEvents(30);
  EXPECT_NE(s.nav->findChild<WorkEditPage*>(), nullptr);
}

// The sheet of a custom date stays within 0.72 of the window's height, however
// many kinds the plan has, and its rows scroll; a short one is as high as its rows.
// It grew with every kind and ran past the window.
TEST(ArrangeScreens, TheCustomDateSheetStaysWithinSeventyTwoHundredthsOfTheWindow) {
  struct Case {
    const char* name;
    QSize window;
    int kinds;
  };
  const Case cases[] = {
      {"TwentyFourKindsAt900x620", {900, 620}, 24},
      {"FourKindsAt900x620", {900, 620}, 4},
      {"TwentyFourKindsAt1024x768", {1024, 768}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrangeScreens s;
    ArrangeItem p = asPlan("多班次");
    for (int i = 5; i <= c.kinds; ++i) p.workList << WorkItem(i, QStringLiteral("班次 %1").arg(i), 0xFF3B82F6, -1, -1, -1, -1, i);
    const ArrangeItem plan = s.create(p);
    auto* editor = s.host(new ArrangeEditPage(*s.engine, plan), c.window);
    drainEvents(30);
    editor->showWorkPicker(QStringLiteral("20260312"));
    drainEvents(50);
    ASSERT_NE(editor->openSheet(), nullptr);
    auto* content = editor->openSheet()->findChild<QWidget*>(QStringLiteral("arrange-work-sheet"));
    ASSERT_NE(content, nullptr);
    QWidget* card = content->parentWidget();
    EXPECT_LE(card->height(), int(c.window.height() * 0.72));
    auto* sheet = qobject_cast<QScrollArea*>(content);
    ASSERT_NE(sheet, nullptr);
    QWidget* last = nullptr;
    for (auto* w : sheet->findChildren<QWidget*>())
      if (w->objectName() == u"sheet-row-清除自定义班次") last = w;
    ASSERT_NE(last, nullptr);
    if (c.kinds > 10) {
      ASSERT_GT(sheet->verticalScrollBar()->maximum(), 0);
      sheet->ensureWidgetVisible(last);
      drainEvents(20);
    } else {
      EXPECT_EQ(sheet->verticalScrollBar()->maximum(), 0);
    }
    EXPECT_TRUE(sheet->viewport()->rect().contains(QRect(last->mapTo(sheet->viewport(), QPoint()), last->size())));
    if (c.kinds > 10 && c.window.height() == 620) saveScreenshot(editor->openSheet()->grab(), QStringLiteral("arrange_work_sheet_many_kinds"));
    editor->openSheet()->closeWith(std::nullopt);
    drainEvents(30);
  }
}

// The editor was opened before the first upload answered: the save updates
// the uploaded plan and keeps its enable flag and ids.
TEST(ArrangeScreens, TheKindEditorPicksACustomColourInTheAppsDialog) {
  ArrangeScreens s;
  auto* page = s.host(new WorkEditPage(*s.engine, std::nullopt, {}), QSize(900, 700));
  drainEvents(30);
  EXPECT_FALSE(page->confirmButton()->icon().isNull());
  auto* swatches = page->findChild<QWidget*>(QStringLiteral("work-colors"));
  ASSERT_NE(swatches, nullptr);
  // The "+" circle follows the colours in rows of 40.
  auto openDialog = [&]() -> OvModalDialog* {
    const int perRow = std::max(1, (swatches->width() + 10) / 40);
    const int plus = int(page->colorOptions().size());
    QWidget* circle = swatches->childAt(QPoint((plus % perRow) * 40 + 15, (plus / perRow) * 40 + 15));
    if (!circle) return nullptr;
    QTest::mouseClick(circle, Qt::LeftButton, {}, QPoint(15, 15));
    drainEvents(30);
    for (auto* d : s.nav->window()->findChildren<OvModalDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  };
  auto button = [](OvModalDialog* d, const QString& text) -> OvButton* {
    for (auto* b : d->findChildren<OvButton*>())
      if (b->text() == text) return b;
    return nullptr;
  };
  OvModalDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  auto* picker = dialog->findChild<HsvColorPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->color().rgba(), 0xFFEF4444u);  // starts at the selected colour
  picker->setColor(QColor::fromRgba(0xFF123456u));
  Q_EMIT picker->colorChanged(picker->color());  // as a drag in the square reports it
  s.shot(s.nav.get(), "arrange_kind_editor_custom_colour");
  button(dialog, QStringLiteral("确定"))->click();
  drainEvents(30);
  EXPECT_EQ(page->selectedColor(), 0xFF123456);
  EXPECT_EQ(page->colorOptions().size(), 13);
  // Cancelled: nothing changes.
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  Q_EMIT dialog->findChild<HsvColorPicker*>()->colorChanged(QColor::fromRgba(0xFF00FF00u));
  button(dialog, QStringLiteral("取消"))->click();
  drainEvents(30);
  EXPECT_EQ(page->selectedColor(), 0xFF123456);
  EXPECT_EQ(page->colorOptions().size(), 13);
  s.shot(s.nav.get(), "arrange_kind_editor_after_custom_colour");
}

// The colour circles were painted on one surface the keys could not reach:
// each is a button now, named for a screen reader, checked when selected,
// picked with Space; the "+" opens the custom colour dialog.
TEST(ArrangeScreens, TheKindEditorsColoursTakeTheKeys) {
  ArrangeScreens s;
  auto* page = s.host(new WorkEditPage(*s.engine, WorkItem(7, "夜班", 0xFF123456), {}), QSize(900, 700));
  drainEvents(30);
  auto* swatches = page->findChild<QWidget*>(QStringLiteral("work-colors"));
  ASSERT_NE(swatches, nullptr);
  QList<QAbstractButton*> circles = swatches->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(circles.size(), 14);  // twelve presets, the kind's own colour, "+"
  EXPECT_EQ(circles[0]->accessibleName(), "颜色 #EF4444");
  EXPECT_EQ(circles[12]->accessibleName(), "颜色 #123456");
  EXPECT_EQ(circles[13]->accessibleName(), "自定义颜色");
  for (int i = 0; i < 13; ++i) EXPECT_EQ(circles[i]->isChecked(), i == 12) << i;
  for (QAbstractButton* c : circles) {
    EXPECT_TRUE(c->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(c->size(), QSize(30, 30));
  }
  circles[3]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(circles[3], Qt::Key_Space);
  EXPECT_EQ(page->selectedColor(), 0xFF22C55E);
  EXPECT_TRUE(circles[3]->isChecked());
  EXPECT_FALSE(circles[12]->isChecked());
  EXPECT_TRUE(circles[3]->hasFocus());  // the keys keep their place
  QTest::keyClick(circles[13], Qt::Key_Space);
  drainEvents(30);
  bool opened = false;
  for (auto* d : s.nav->window()->findChildren<OvModalDialog*>()) opened = opened || d->isVisible();
  EXPECT_TRUE(opened);
}

// Each type choice stands in a rounded frame of its own (the tiles lay bare on the
// card), and the bar offers "保存" before "删除".
TEST(ArrangeScreens, TheKindEditorsTypeChoicesStandInRoundedFramesAndSaveComesFirst) {
  ArrangeScreens s;
  auto* page = s.host(new WorkEditPage(*s.engine, WorkItem(7, "夜班", 0xFF123456), {}), QSize(900, 700));
  drainEvents(30);
  const auto tiles = page->findChildren<OvRadioTile*>();
  ASSERT_EQ(tiles.size(), 2);
  for (OvRadioTile* tile : tiles) {
    QWidget* frame = tile->parentWidget();
    ASSERT_EQ(frame->objectName(), "work-radio-surface");
    const QImage shot = frame->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const auto px = [&](double x, double y) { return shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint()); };
    const QColor corner = px(0.5, 0.5), edge = px(0.5, frame->height() / 2.0), inside = px(2.5, frame->height() / 2.0);
    EXPECT_NE(edge, inside) << "an outline along the frame's side";
    EXPECT_NE(corner, edge) << "and its corner rounded off";
  }
  QWidget* save = nullptr;
  QWidget* remove = nullptr;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (w->accessibleName() == QStringLiteral("保存")) save = w;
    if (w->accessibleName() == QStringLiteral("删除")) remove = w;
  }
  ASSERT_TRUE(save && remove);
  EXPECT_LT(save->mapTo(page, QPoint()).x(), remove->mapTo(page, QPoint()).x());
}

TEST(ArrangeScreens, SavingAnOpenPlanKeepsWhatChangedMeanwhile) {
  ArrangeScreens s;
  const ArrangeItem p = s.create(asPlan("三班倒"));
  auto* editor = s.host(new ArrangeEditPage(*s.engine, p));
  std::optional<QString> done;
  s.m().updateSyncStatus(p.id, 42, [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  done.reset();
  s.m().setCustomDate(p.id, "20260320", 2, [&](const QString& e) { done = e; });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  editor->nameField()->setText(QStringLiteral("新名字"));
  editor->save();
  ASSERT_TRUE(waitUntil([&] { return s.m().getById(p.id)->name == "新名字"; }));
  const ArrangeItem saved = *s.m().getById(p.id);
  EXPECT_EQ(saved.syncId, 42);
  EXPECT_TRUE(saved.enable);
  EXPECT_EQ(saved.dateWorkMap.value("20260320"), 2);
}

TEST(ArrangeScreens, TheKindEditor) {
  for (bool dark : {false, true}) {
    ArrangeScreens s(dark);
    std::optional<WorkEditResult> result;
    auto* page = s.host(new WorkEditPage(*s.engine, std::nullopt, [&](WorkEditResult r) { result = r; }));
    EXPECT_FALSE(page->skip());
    EXPECT_EQ(page->selectedColor(), 0xFFEF4444);
    EXPECT_EQ(page->colorOptions().size(), 12);
    s.shot(s.nav.get(), dark ? "arrange_kind_editor_dark" : "arrange_kind_editor");
    page->save();
    EXPECT_EQ(s.toast(), "请输入班次名称");
    EXPECT_FALSE(result);
    page->pickedCustomColor(0xFF3B82F6);  // a preset: no new swatch
    EXPECT_EQ(page->colorOptions().size(), 12);
    page->pickedCustomColor(0xFF123456);
    EXPECT_EQ(page->colorOptions().size(), 13);
    EXPECT_EQ(page->selectedColor(), 0xFF123456);
    page->nameField()->setText(QStringLiteral("值班"));
    page->setSkip(true);
    EXPECT_FALSE(page->nameSection()->isVisibleTo(page));
    page->save();
    ASSERT_TRUE(result);
    const WorkItem skip = std::get<WorkItem>(*result);
    EXPECT_EQ(skip.name, "跳过");
    EXPECT_EQ(skip.color, 0xFFE0E0E0);
    EXPECT_TRUE(skip.skip);
  }
  // An existing kind keeps id, index and times; a colour off the presets adds a swatch.
  ArrangeScreens s;
  std::optional<WorkEditResult> result;
  WorkEditPage page(*s.engine, WorkItem(7, "夜班", 0xFF123456, 22, 0, 6, 0, 3), [&](WorkEditResult r) { result = r; });
  EXPECT_EQ(page.colorOptions().size(), 13);
  page.nameField()->setText(QStringLiteral("大夜"));
  page.save();
  const WorkItem saved = std::get<WorkItem>(*result);
  EXPECT_EQ(saved, WorkItem(7, "大夜", 0xFF123456, 22, 0, 6, 0, 3));
  WorkEditPage zero(*s.engine, WorkItem(8, "无色", 0), {});
  EXPECT_EQ(zero.selectedColor(), 0xFFEF4444);
  WorkEditPage skipKind(*s.engine, WorkItem(9, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 0, true), {});
  EXPECT_TRUE(skipKind.skip());
  EXPECT_TRUE(skipKind.nameField()->text().isEmpty());
}
