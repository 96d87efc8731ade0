#include "cycle/core/cycle_day_rules.h"

#include <algorithm>

QString cyclePeriodSnapshot(const QList<CyclePeriod>& periodsIn, const QList<QDate>& noDatesIn, int periodLength) {
  QList<CyclePeriod> periods = periodsIn;
  std::sort(periods.begin(), periods.end(), [](const CyclePeriod& a, const CyclePeriod& b) { return a.id < b.id; });
  QStringList noDates;
  for (const QDate& d : noDatesIn) noDates << cycleDateKey(d);
  noDates.sort();
  Json list = Json::array();
  for (const CyclePeriod& p : periods) list.push_back(p.toJson());
  Json j = Json::object();
  j["periods"] = std::move(list);
  j["period_length"] = periodLength;
  j["no_dates"] = json::fromStringList(noDates);
  return json::dump(j);
}

namespace {

CycleDayChange cyclePlanYes(CycleDayChange plan, const QString& newId, const QList<QDate>& noDates,
                            int periodLength, const QList<CyclePeriod>& periods, const QDate& today) {
  const QDate day = plan.date;
  QDate fillEnd = day.addDays(periodLength - 1);
  for (const QDate& no : noDates)
    if (no > day && no <= fillEnd) fillEnd = no.addDays(-1);

  const CyclePeriod* best = nullptr;
  qint64 bestGap = 0;
  for (const CyclePeriod& p : periods) {
    const qint64 gap = day < p.start ? cycleDaysBetween(day, p.start) : cycleDaysBetween(p.endOr(today), day);
    if (gap <= 0) continue;
    const bool near = gap <= 3;
    const bool reached = p.start > day && p.start <= fillEnd;
    if (!near && !reached) continue;
    if (!best || gap < bestGap || (gap == bestGap && p.start < best->start)) {
      best = &p;
      bestGap = gap;
    }
  }
  if (best) {
    plan.existing = *best;
    plan.confirmLabel = QStringLiteral("确认修改");
    CyclePeriod changed = *best;
    if (day < best->start) {
      changed.start = day;
      plan.title = QStringLiteral("提前这次经期的开始日期？");
      plan.message = QStringLiteral("已记录") + cycleMonthDayText(best->start) +
                     QStringLiteral("开始来月经。要将开始日期提前到") + cycleMonthDayText(day) +
                     QStringLiteral("吗？") + cycleMonthDayText(day) + QStringLiteral("至") +
                     cycleMonthDayText(best->start) + QStringLiteral("会归入同一次经期。");
    } else {
      changed.end = day;
      plan.title = QStringLiteral("延长这次经期？");
      plan.message = QStringLiteral("已记录的这次经期结束于") + cycleMonthDayText(best->endOr(today)) +
                     QStringLiteral("。要将最后一天改为") + cycleMonthDayText(day) +
                     QStringLiteral("吗？中间的日期也会标记为经期。");
    }
    plan.replacement = changed;
    return plan;
  }

  CyclePeriod created{newId, day, std::nullopt, {}};
  const bool closed = fillEnd < today;
  if (closed) created.end = fillEnd;
  plan.replacement = created;
  plan.confirmLabel = QStringLiteral("确认这段日期");
  if (day < today) {
    plan.title = QStringLiteral("补记这次经期？");
    if (closed)
      plan.message = QStringLiteral("将补记") + cycleMonthDayText(day) + QStringLiteral("至") +
                     cycleMonthDayText(fillEnd) + QStringLiteral("，共 ") +
                     QString::number(cycleDaysBetween(day, fillEnd) + 1) + QStringLiteral(" 天（通常经期 ") +
                     QString::number(periodLength) +
                     QStringLiteral(" 天）。请确认这段时间都在经期；实际日期不同时，可取消后通过“补记经期”填写起止日期。");
    else
      plan.message = QStringLiteral("将从") + cycleMonthDayText(day) +
                     QStringLiteral("至今天标记为同一次经期，并保留“进行中”状态。请确认这段时间都在经期；若已经结束，可取消后填写实际起止日期。");
  }
  return plan;
}

CycleDayChange cyclePlanNo(CycleDayChange plan, const CyclePeriod& period, const QDate& today) {
  const QDate day = plan.date;
  plan.existing = period;
  if (period.start == day && period.endOr(today) == day) {
    plan.title = QStringLiteral("这一天没有来月经？");
    plan.message = QStringLiteral("将取消") + cycleMonthDayText(day) +
                   QStringLiteral("的这次经期标记。当天的感受和备注会保留。");
    plan.confirmLabel = QStringLiteral("确认没来");
    return plan;
  }
  CyclePeriod changed = period;
  if (period.start == day) {
    changed.start = day.addDays(1);
    plan.title = QStringLiteral("调整这次经期的开始日期？");
    plan.message = QStringLiteral("已记录从") + cycleMonthDayText(period.start) +
                   QStringLiteral("开始。选择“否”后，开始日期将改为") + cycleMonthDayText(changed.start) +
                   QStringLiteral("。当天的感受和备注会保留。");
    plan.confirmLabel = QStringLiteral("确认修改");
  } else {
    changed.end = day.addDays(-1);
    plan.title = QStringLiteral("这次经期已经结束？");
    plan.message = QStringLiteral("选择“否”后，") + cycleMonthDayText(*changed.end) +
                   QStringLiteral("将成为这次经期的最后一天，") + cycleMonthDayText(day) +
                   QStringLiteral("起不再标记为经期。已填写的感受和备注会保留。");
    plan.confirmLabel = QStringLiteral("确认结束");
  }
  plan.replacement = changed;
  return plan;
}

}  // namespace

std::variant<CycleDayChange, CycleError> planCycleDayChange(const QDate& day, std::optional<bool> answer,
                                                            const QString& newId, const QList<QDate>& noDates,
                                                            int periodLength, const QList<CyclePeriod>& periods,
                                                            const DateTime& now) {
  const QDate today = cycleDateOnly(now);
  if (!day.isValid() || day > today || day.year() < 1900)
    return CycleError::format(QStringLiteral("请选择已经发生的日期"));
  if (periodLength < 1 || periodLength > 30) return CycleError::format(QStringLiteral("经期长度无效"));
  CycleDayChange plan;
  plan.date = day;
  plan.menstruating = answer;
  plan.snapshot = cyclePeriodSnapshot(periods, noDates, periodLength);
  plan.confirmLabel = QStringLiteral("确认修改");
  const CyclePeriod* containing = nullptr;
  for (const CyclePeriod& p : periods)
    if (p.contains(day, today)) {
      containing = &p;
      break;
    }
  if (!containing && answer == true) return cyclePlanYes(std::move(plan), newId, noDates, periodLength, periods, today);
  if (containing && answer != true) return cyclePlanNo(std::move(plan), *containing, today);
  return plan;
}
