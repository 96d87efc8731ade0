// The desktop shift widget's document: its range, the plan's day cells and
// the document without plan.

#include "home_widgets/arrange_widget_snapshot.h"

#include "arrange/arrange_manager.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "user/user_manager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ArrangeItem awsPlan() {
  ArrangeItem p;
  p.id = 5;
  p.name = QStringLiteral("护士排班");
  p.enable = true;
  p.startYear = 2026, p.startMonth = 1, p.startDay = 10;
  p.endYear = 2026, p.endMonth = 6, p.endDay = 30;
  p.workList = {WorkItem(1, "白班", 0xFF3B82F6, 8, 0, 16, 0, 1), WorkItem(2, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 2),
                WorkItem(3, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 3, true)};
  p.dateWorkMap = {{"20260111", 1}};
  return p;
}

std::vector<std::string> awsKeys(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

}  // namespace

TEST(ArrangeWidgetSnapshot, InJanuaryTheRangeSpansThreeYears) {
  const DateTime now = DateTime::local(2026, 1, 15, 9, 30);
  const Json s = buildArrangeWidgetSnapshot(QStringLiteral("42"), now, awsPlan(), 1);
  EXPECT_EQ(awsKeys(s), (std::vector<std::string>{"schema_version", "account", "enabled", "generated_at_ms",
                                                    "has_plan", "plan_id", "plan_name", "week_start", "start", "end",
                                                    "range_start", "range_end", "days"}));
  EXPECT_EQ(s["schema_version"], 2);
  EXPECT_EQ(s["account"], "42");
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["has_plan"], true);
  EXPECT_EQ(s["generated_at_ms"], now.millisecondsSinceEpoch());
  EXPECT_EQ(s["plan_id"], 5);
  EXPECT_EQ(s["plan_name"], "护士排班");
  EXPECT_EQ(s["week_start"], 1);
  EXPECT_EQ(s["start"], "20260110");
  EXPECT_EQ(s["end"], "20260630");
  EXPECT_EQ(s["range_start"], "20251201");
  EXPECT_EQ(s["range_end"], "20270131");
  const Json& days = s["days"];
  EXPECT_EQ(days.size(), 31u + 365u + 31u);  // December 2025, 2026, January 2027, each day once
  EXPECT_EQ(days.begin().key(), "20251201");
  EXPECT_EQ(days["20251201"]["state"], "outside");
  EXPECT_EQ(days["20260110"]["name"], "白班");
  EXPECT_EQ(days["20260111"]["adjusted"], true);
  EXPECT_EQ(days["20260112"]["state"], "skip");
  EXPECT_EQ(days["20260112"]["color"], 0xFF888888);
  EXPECT_EQ(days["20260113"]["time"], "08:00–16:00");
  EXPECT_EQ(awsKeys(days["20260113"]),
            (std::vector<std::string>{"date", "state", "name", "color", "adjusted", "time"}));
}

TEST(ArrangeWidgetSnapshot, WithoutAUsablePlan) {
  ArrangeItem deleted = awsPlan();
  deleted.isDelete = true;
  ArrangeItem disabled = awsPlan();
  disabled.enable = false;
  const DateTime now = DateTime::local(2026, 12, 31, 23, 59);
  for (const std::optional<ArrangeItem>& plan : {std::optional<ArrangeItem>(), std::optional(deleted),
                                                 std::optional(disabled)}) {
    const Json s = buildArrangeWidgetSnapshot(QStringLiteral("local"), now, plan, 7);
    EXPECT_EQ(s["enabled"], false);
    EXPECT_EQ(s["has_plan"], false);
    EXPECT_EQ(s["plan_id"], 0);
    EXPECT_EQ(s["plan_name"], "");
    EXPECT_EQ(s["start"], "");
    EXPECT_EQ(s["end"], "");
    EXPECT_EQ(s["range_start"], "20261101");
    EXPECT_EQ(s["range_end"], "20271231");
    EXPECT_TRUE(s["days"].empty());
  }
}

TEST(ArrangeWidgetSelection, AccountAndActivePlanOfTheEngine) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  EXPECT_EQ(ArrangeWidgetSelection::account(engine), "local");
  UserInfo user;
  user.id = 1234;
  engine.get<UserManager>().currentUser = user;
  EXPECT_EQ(ArrangeWidgetSelection::account(engine), "1234");
  user.id = 0;
  engine.get<UserManager>().currentUser = user;
  EXPECT_EQ(ArrangeWidgetSelection::account(engine), "local");

  auto& plans = engine.get<ArrangeManager>();
  std::optional<QString> error;
  plans.init([&](const QString& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  EXPECT_FALSE(ArrangeWidgetSelection::activePlan(engine).has_value());
  ArrangeItem plan = awsPlan();
  plan.id = 0;
  std::optional<ArrangeItem> created;
  plans.create(plan, [&](ArrangeItem c, const QString&) { created = c; }, false);
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
  const auto active = ArrangeWidgetSelection::activePlan(engine);
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->name, "护士排班");
  EXPECT_GE(active->id, 1);
}
