#include "home_widgets/arrange_widget_snapshot.h"

#include "arrange/arrange_manager.h"
#include "arrange/arrange_widget_day.h"
#include "engine/engine.h"
#include "user/user_manager.h"

QString ArrangeWidgetSelection::account(Engine& engine) {
  const auto& user = engine.get<UserManager>().currentUser;
  return user && user->id >= 1 ? QString::number(user->id) : QStringLiteral("local");
}

std::optional<ArrangeItem> ArrangeWidgetSelection::activePlan(Engine& engine) {
  const ArrangeItem* plan = engine.get<ArrangeManager>().getEnableItem();
  if (!plan || plan->isDelete) return std::nullopt;
  return *plan;
}

namespace arrange_snapshot_detail {

QString keyOf(const DateTime& date) { return arrangeDateKey(date.year(), date.month(), date.day()); }

}  // namespace arrange_snapshot_detail

Json buildArrangeWidgetSnapshot(const QString& account, const DateTime& now, const std::optional<ArrangeItem>& plan,
                                int weekStart) {
  using arrange_snapshot_detail::keyOf;
  const bool hasPlan = plan && plan->enable && !plan->isDelete;
  // Day 1 of the month before, and day 0 of the month thirteen after it.
  const DateTime rangeStart = DateTime::local(now.year(), now.month() - 1, 1);
  const DateTime rangeEnd = DateTime::local(now.year(), now.month() + 13, 0);

  Json days = Json::object();
  if (hasPlan) {
    for (DateTime day = rangeStart; day.calendarDaysTo(rangeEnd) >= 0; day = day.addDays(1)) {
      const ArrangeWidgetDay cell = arrangeWidgetDay(*plan, day.year(), day.month(), day.day());
      if (!cell.date.isEmpty()) days[cell.date.toStdString()] = cell.toJson();
    }
  }
  Json m;
  m["schema_version"] = 2;
  m["account"] = account;
  m["enabled"] = hasPlan;
  m["generated_at_ms"] = now.millisecondsSinceEpoch();
  m["has_plan"] = hasPlan;
  m["plan_id"] = hasPlan ? plan->id : 0;
  m["plan_name"] = hasPlan ? plan->name : QString();
  m["week_start"] = weekStart;
  m["start"] = hasPlan ? keyOf(DateTime::local(plan->startYear, plan->startMonth, plan->startDay)) : QString();
  m["end"] = hasPlan ? keyOf(DateTime::local(plan->endYear, plan->endMonth, plan->endDay)) : QString();
  m["range_start"] = keyOf(rangeStart);
  m["range_end"] = keyOf(rangeEnd);
  m["days"] = std::move(days);
  return m;
}
