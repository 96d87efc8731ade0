#include "arrange/arrange_quick_edit.h"

#include "calendar/calendar_manager.h"

bool ArrangeQuickEdit::isDateInArrangeRange(const ArrangeItem& plan, const QString& dayKey) {
  const QString start = plan.startKey();
  const QString end = plan.endKey();
  if (dayKey.isEmpty() || start.isEmpty() || end.isEmpty()) return false;
  return start <= dayKey && dayKey <= end;
}

ArrangeQuickEdit::Request ArrangeQuickEdit::check(bool enableArrangeQuickEdit, bool isPreview,
                                                  const std::optional<ArrangeItem>& plan, const QString& dayKey,
                                                  bool hasPosition) {
  if (!enableArrangeQuickEdit || isPreview || !plan) return Request::nothing;
  if (!isDateInArrangeRange(*plan, dayKey)) return Request::outOfRange;
  if (plan->workList.isEmpty()) return Request::noKinds;
  if (!hasPosition) return Request::noPosition;
  return Request::menu;
}

QList<ArrangeQuickEdit::Entry> ArrangeQuickEdit::entries(const ArrangeItem& plan, const QString& dayKey) {
  QList<Entry> out;
  const auto it = plan.dateWorkMap.constFind(dayKey);
  const bool overridden = it != plan.dateWorkMap.cend();
  const qint64 current = overridden ? *it : 0;
  for (const WorkItem& kind : plan.workList) {
    Entry e;
    e.kind = kind;
    e.label = kind.skip ? kind.name + QStringLiteral("（跳过）") : kind.name;
    e.checked = overridden && current == kind.id;
    out.push_back(e);
  }
  if (overridden && current > 0) out.push_back(Entry{std::nullopt, restoreLabel, false});
  return out;
}

ArrangeItem ArrangeQuickEdit::withCustomWork(const ArrangeItem& plan, const QString& dayKey,
                                             const std::optional<WorkItem>& kind) {
  ArrangeItem copy = plan;
  if (!kind || kind->id < 1) {
    copy.dateWorkMap.remove(dayKey);
  } else {
    copy.dateWorkMap.insert(dayKey, kind->id);
  }
  return copy;
}

QString ArrangeQuickEdit::resultToast(bool ok, const std::optional<WorkItem>& kind) {
  if (!ok) return failedToast;
  if (!kind) return restoredToast;
  return QStringLiteral("已设为「") + kind->name + QStringLiteral("」");
}

void ArrangeQuickEdit::setArrangeCustomWork(ArrangePlanPort* port, const ArrangeEditContext& context,
                                            const ArrangeItem& plan, int year, int month, int day,
                                            const std::optional<WorkItem>& kind,
                                            std::function<void(bool ok, QString toast)> done) {
  if (context.isDesktopPopup) {
    if (!context.onNeedSetArrangeCustomDate) {
      if (context.onNeedOpenToolPage) context.onNeedOpenToolPage(QStringLiteral("arrange"));
      done(false, popupOnlyToast);
      return;
    }
    const std::optional<qint64> workId = kind ? std::optional<qint64>(kind->id) : std::nullopt;
    context.onNeedSetArrangeCustomDate(plan.id, year, month, day, workId,
                                       [kind, done = std::move(done)](bool ok) { done(ok, resultToast(ok, kind)); });
    return;
  }
  const QString key = CalendarManager::formatDate(year, month, day);
  if (!port || key.isEmpty()) {
    done(false, resultToast(false, kind));
    return;
  }
  const std::optional<qint64> workId = kind && kind->id >= 1 ? std::optional<qint64>(kind->id) : std::nullopt;
  port->setCustomDate(plan.id, key, workId, [kind, done = std::move(done)](bool ok) { done(ok, resultToast(ok, kind)); });
}
