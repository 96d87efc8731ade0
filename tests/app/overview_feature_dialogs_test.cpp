// The dashboard's own open actions on the running app.

#include "almanac/auspicious_activity_catalog.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "app/home_tabs.h"
#include "arrange/arrange_manager.h"
#include "arrange/ui/arrange_widget_page.h"
#include "common/ui/common_dialog.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_page.h"
#include "running_app.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

OvModalDialog* shownFeature(QMainWindow& window) {
  for (OvModalDialog* d : window.findChildren<OvModalDialog*>(QStringLiteral("overview-feature")))
    if (d->isVisible()) return d;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = top->findChild<OvModalDialog*>(QStringLiteral("overview-feature")); d && d->isVisible()) return d;
  return nullptr;
}

// The full almanac, a shift plan's calendar and an activity's good days open in
// the dashboard's feature dialog: 700 wide and the window's height less 48 (at
// most 640), with a page stack of its own. They had opened in the tools'
// dialogs: the almanac at 520 wide, the shift card on the enabled plan (or the
// plan list when none is enabled) rather than the plan it shows, the activity
// with its catalogue description where the dashboard gives none.
TEST(OverviewFeatureDialogs, TheAlmanacTheShownShiftPlanAndAnActivityOpenInTheFeatureDialog) {
  RunningApp f(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true}, {"macIcsDefaultAppPromptDisabled", true},
                    {"welcomeTipsShown", true}});
  ASSERT_TRUE(f.startHome());
  ArrangeItem plan;
  plan.name = QStringLiteral("三班倒");
  plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF4CAF50, 8, 0, 16, 0)};
  plan.startYear = 2026, plan.startMonth = 1, plan.startDay = 1;
  plan.endYear = 2030, plan.endMonth = 12, plan.endDay = 31;
  plan.enable = false;
  std::optional<ArrangeItem> made;
  f.engine.get<ArrangeManager>().create(plan, [&](ArrangeItem created, const QString&) { made = created; }, false);
  ASSERT_TRUE(waitUntil([&] { return made && made->id > 0; }));
  f.window.resize(900, 620);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  f.app->homePage()->selectTab(HomeTabs::overview);
  OverviewPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = f.window.findChild<OverviewPage*>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return !page->dashboard().snapshot().data().shiftPlans.isEmpty(); }, 20000));
  OverviewWidgetCard* anyCard = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (OverviewWidgetCard* c : page->board()->findChildren<OverviewWidgetCard*>())
      if (c->inputs().onOpenActivity) anyCard = c;
    return anyCard != nullptr;
  }));
  QString description;
  for (const AuspiciousActivityCategory& category : auspiciousActivityCatalog())
    for (const AuspiciousActivity& a : category.items)
      if (a.name == QStringLiteral("嫁娶")) description = a.description;

  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<bool(QWidget*)> shows;
  };
  const Case cases[] = {
      {"almanac", [&] { page->openItem(OverviewItem{OverviewKind::almanac, OverviewSize::medium}); },
       [](QWidget* d) { return d->findChild<AlmanacDetailPage*>() != nullptr; }},
      {"arrange", [&] { page->openItem(OverviewItem{OverviewKind::arrange, OverviewSize::medium}); },
       [&](QWidget* d) {
         auto* p = d->findChild<ArrangeWidgetPage*>();
         return p && p->shownPlan() && p->shownPlan()->id == made->id;
       }},
      {"activity", [&] { anyCard->inputs().onOpenActivity(QStringLiteral("嫁娶")); },
       [&](QWidget* d) {
         if (!d->findChild<AuspiciousDayDetailPage*>()) return false;
         for (QLabel* l : d->findChildren<QLabel*>())
           if (!description.isEmpty() && l->text().contains(description)) return false;
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    OvModalDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFeature(f.window)) != nullptr; })) << "no feature dialog";
    drainEvents(50);
    EXPECT_TRUE(c.shows(dialog));
    ASSERT_TRUE(dialog->card());
    EXPECT_EQ(dialog->card()->size(), QSize(700, 620 - 48));
    saveScreenshot(dialog->window()->grab(), QStringLiteral("overview_feature_%1").arg(QString::fromLatin1(c.name)));
    dialog->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return shownFeature(f.window) == nullptr; }));
  }
}

}  // namespace
