#include "accounts/calendar_sync_plan.h"

#include <QHash>

SyncPlan planCalendarSync(const SyncPlanInput& input) {
  SyncPlan plan;
  QHash<QString, QList<const SyncPlanRow*>> byHref;
  bool anySynced = false;
  for (const SyncPlanRow& row : input.local) {
    if (row.href.isEmpty()) continue;
    byHref[row.href] << &row;
    anySynced = anySynced || !row.holdsLocalChange;
  }
  QSet<QString> gone;
  if (input.delta) {
    for (const QString& href : input.removed) gone.insert(href);
  } else {
    QSet<QString> listed;
    for (const SyncPlanResource& r : input.listed) listed.insert(r.href);
    for (auto it = byHref.cbegin(); it != byHref.cend(); ++it)
      if (!listed.contains(it.key())) gone.insert(it.key());
  }
  // One answer that empties a calendar of synced events is no proof: a server
  // in trouble may answer so. Only a second one in a row removes them.
  bool wipes = anySynced && input.listed.isEmpty();
  for (const SyncPlanRow& row : input.local)
    wipes = wipes && (row.href.isEmpty() || row.holdsLocalChange || gone.contains(row.href));
  if (wipes && !input.wipeRefusedLastTime) {
    plan.refusedWipe = true;
    return plan;
  }
  for (const SyncPlanRow& row : input.local) {
    if (row.href.isEmpty() || !gone.contains(row.href)) continue;
    if (row.holdsLocalChange) plan.keep << row.id;
    else plan.remove << row.id;
  }
  for (const SyncPlanResource& r : input.listed) {
    if (gone.contains(r.href)) continue;
    const QList<const SyncPlanRow*> mine = byHref.value(r.href);
    bool unchanged = !mine.isEmpty() && !input.forceRefresh && !r.etag.isEmpty();
    for (const SyncPlanRow* row : mine) unchanged = unchanged && row->etag == r.etag;
    if (unchanged) continue;
    plan.fetch << r;
    for (const SyncPlanRow* row : mine) {
      if (!row->holdsLocalChange) continue;
      plan.keep << row->id;
      if (row->etag != r.etag) plan.conflicts << row->id;
    }
  }
  return plan;
}
