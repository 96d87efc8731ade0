#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a pull of one calendar does before it writes anything, worked out from
// the local rows and the server's listing alone (no server, no store), so each
// rule is tested on its own: which resources to fetch, which local rows go,
// which stay. The pull then fetches, turns the fetched resources into events
// and writes the outcome as one store change.

// A local event of the calendar as the plan sees it.
struct SyncPlanRow {
  QString id;
  QString href;  // its resource on the server; empty when it never got there
  QString etag;  // the tag the server gave it
  bool holdsLocalChange = false;  // a change not yet written to the server
  bool operator==(const SyncPlanRow&) const = default;
};

// A resource the server listed.
struct SyncPlanResource {
  QString href;
  QString etag;
  bool operator==(const SyncPlanResource&) const = default;
};

struct SyncPlanInput {
  QList<SyncPlanRow> local;
  QList<SyncPlanResource> listed;
  // The listing names only what changed since a sync token (sync-collection):
  // `removed` are the resources it reports gone; others stay as they are.
  bool delta = false;
  QStringList removed;
  bool forceRefresh = false;
  // The last pull of this calendar refused to empty it: a second such answer in a row may.
  bool wipeRefusedLastTime = false;
};

struct SyncPlan {
  QList<SyncPlanResource> fetch;  // new or changed on the server
  QStringList remove;             // local rows whose resource the server no longer holds
  QStringList keep;               // local rows left as they are although the listing would change them
  QStringList conflicts;          // of `keep`: changed here and on the server
  // A listing that would remove every synced event of the calendar and list
  // none: nothing is done this time, and the calendar is listed again at the
  // next refresh.
  bool refusedWipe = false;
  bool operator==(const SyncPlan&) const = default;
};

[[nodiscard]] SyncPlan planCalendarSync(const SyncPlanInput& input);
