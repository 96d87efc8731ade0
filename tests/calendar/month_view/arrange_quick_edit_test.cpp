#include "arrange/arrange_quick_edit.h"
#include "calendar/month_view/arrange_plan_fake.h"

#include <gtest/gtest.h>

namespace {

// Early and night shifts and a skipped rest day, for October 2025.
ArrangeItem aqeOctoberPlan() {
  ArrangeItem plan;
  plan.id = 7;
  plan.workList = {WorkItem(1, "早班", 0xFF3F51B5u), WorkItem(2, "夜班", 0xFF673AB7u),
                WorkItem(3, "休息", 0xFF9E9E9Eu, -1, -1, -1, -1, 0, true)};
  plan.startYear = 2025, plan.startMonth = 10, plan.startDay = 1;
  plan.endYear = 2025, plan.endMonth = 10, plan.endDay = 31;
  return plan;
}

}  // namespace

TEST(ArrangeQuickEdit, RequestsAreRefusedBeforeAnyMenu) {
  using R = ArrangeQuickEdit::Request;
  const ArrangeItem plan = aqeOctoberPlan();
  ArrangeItem noKinds = plan;
  noKinds.workList.clear();
  ArrangeItem openEnded = plan;
  openEnded.endYear = openEnded.endMonth = openEnded.endDay = 0;
  struct Case {
    const char* name;
    bool enabled, preview;
    std::optional<ArrangeItem> plan;
    QString key;
    bool position;
    R expected;
  } cases[] = {
      {"switched off", false, false, plan, "20251015", true, R::nothing},
      {"preview grid", true, true, plan, "20251015", true, R::nothing},
      {"no plan", true, false, std::nullopt, "20251015", true, R::nothing},
      {"after the plan's end", true, false, plan, "20251101", true, R::outOfRange},
      {"before its start", true, false, plan, "20250930", true, R::outOfRange},
      {"plan without an end", true, false, openEnded, "20251015", true, R::outOfRange},
      {"date outside 1900-2100", true, false, plan, "", true, R::outOfRange},
      {"no kinds", true, false, noKinds, "20251015", true, R::noKinds},
      {"no position", true, false, plan, "20251015", false, R::noPosition},
      {"first day", true, false, plan, "20251001", true, R::menu},
      {"last day", true, false, plan, "20251031", true, R::menu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArrangeQuickEdit::check(c.enabled, c.preview, c.plan, c.key, c.position), c.expected) << c.name;
}

TEST(ArrangeQuickEdit, EntriesTickTheOverrideAndOfferTheRestore) {
  ArrangeItem plan = aqeOctoberPlan();
  auto labels = [](const QList<ArrangeQuickEdit::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << (e.checked ? "✓" : "") + e.label;
    return out.join(",");
  };
  EXPECT_EQ(labels(ArrangeQuickEdit::entries(plan, "20251015")), "早班,夜班,休息（跳过）");
  // A skipped kind as the override shows no badge, but is ticked and can be undone.
  plan.dateWorkMap.insert("20251015", 3);
  EXPECT_EQ(labels(ArrangeQuickEdit::entries(plan, "20251015")), "早班,夜班,✓休息（跳过）,恢复循环排班");
  EXPECT_FALSE(ArrangeQuickEdit::entries(plan, "20251015").last().kind.has_value());
  // An override of 0 is no kind: nothing ticked, nothing to restore.
  plan.dateWorkMap.insert("20251016", 0);
  EXPECT_EQ(labels(ArrangeQuickEdit::entries(plan, "20251016")), "早班,夜班,休息（跳过）");
}

TEST(ArrangeQuickEdit, OverridesAreSetAndRemovedInTheMainWindow) {
  FakeArrangePlans plans;
  plans.plan = aqeOctoberPlan();
  plans.plan->dateWorkMap.insert("20251020", 1);
  const ArrangeEditContext main;
  struct Case {
    std::optional<WorkItem> kind;
    int day;
    std::optional<int> expected;  // the day's override afterwards
    QString toast;
  } cases[] = {
      {WorkItem(2, "夜班", 0), 15, 2, "已设为「夜班」"},
      {std::nullopt, 20, std::nullopt, "已恢复循环排班"},
      {WorkItem(0, "无效", 0), 15, std::nullopt, "已设为「无效」"},  // a kind id below 1 removes
  };
  for (const auto& c : cases) {
    QString toast;
    bool ok = false;
    ArrangeQuickEdit::setArrangeCustomWork(&plans, main, *plans.plan, 2025, 10, c.day, c.kind,
                                           [&](bool o, const QString& t) { ok = o, toast = t; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(toast, c.toast);
    const QString key = QString("202510%1").arg(c.day);
    if (c.expected)
      EXPECT_EQ(plans.plan->dateWorkMap.value(key), *c.expected);
    else
      EXPECT_FALSE(plans.plan->dateWorkMap.contains(key));
  }
  EXPECT_EQ(plans.stored.size(), 3);
  plans.fail = true;
  QString toast;
  ArrangeQuickEdit::setArrangeCustomWork(&plans, main, *plans.plan, 2025, 10, 15, WorkItem(1, "早班", 0),
                                         [&](bool, const QString& t) { toast = t; });
  EXPECT_EQ(toast, "保存失败，请在主窗口中编辑排班");
}

TEST(ArrangeQuickEdit, ThePopupWindowAsksTheMainWindowOrSendsTheUserThere) {
  FakeArrangePlans plans;
  plans.plan = aqeOctoberPlan();
  // Without the set-date callback: the shift tool page opens in the main window.
  ArrangeEditContext popup;
  popup.isDesktopPopup = true;
  QStringList opened;
  popup.onNeedOpenToolPage = [&](const QString& page) { opened << page; };
  QString toast;
  ArrangeQuickEdit::setArrangeCustomWork(&plans, popup, *plans.plan, 2025, 10, 15, WorkItem(2, "夜班", 0),
                                         [&](bool, const QString& t) { toast = t; });
  EXPECT_EQ(opened, QStringList{"arrange"});
  EXPECT_EQ(toast, "请在主窗口中编辑排班");
  EXPECT_TRUE(plans.stored.isEmpty());
  // With it: the main window's answer decides, nothing is written here.
  struct Asked {
    int id, y, m, d;
    std::optional<qint64> work;
  };
  QList<Asked> asked;
  bool answer = true;
  popup.onNeedSetArrangeCustomDate = [&](qint64 id, int y, int m, int d, std::optional<qint64> work,
                                         std::function<void(bool)> done) {
    asked << Asked{int(id), y, m, d, work};
    done(answer);
  };
  ArrangeQuickEdit::setArrangeCustomWork(&plans, popup, *plans.plan, 2025, 10, 15, WorkItem(2, "夜班", 0),
                                         [&](bool, const QString& t) { toast = t; });
  EXPECT_EQ(toast, "已设为「夜班」");
  answer = false;
  ArrangeQuickEdit::setArrangeCustomWork(&plans, popup, *plans.plan, 2025, 10, 16, std::nullopt,
                                         [&](bool, const QString& t) { toast = t; });
  EXPECT_EQ(toast, "保存失败，请在主窗口中编辑排班");
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].id, 7);
  EXPECT_EQ(asked[0].d, 15);
  EXPECT_EQ(asked[0].work, 2);
  EXPECT_EQ(asked[1].work, std::nullopt);
  EXPECT_TRUE(plans.stored.isEmpty());
}
