#pragma once

class Engine;
class CalendarEvent;
class CalendarCategory;
class QString;

// Which calendars' events the sync queue takes and where they go: the app's
// cloud (its own calendars and the built-in special ones), or back to the
// calendar's own account when that account takes writes. The event processor
// reads them too.

// A calendar of the app's cloud that was synced once but still has no server id.
[[nodiscard]] bool shouldDeferCloudSyncForCategory(const CalendarCategory& category);
// Whether the calendar of the id is one of the app's cloud (pushed as the app's own).
[[nodiscard]] bool isAppCloudSyncCategoryId(Engine& engine, const QString& id);
// A calendar whose events go up and which is itself created on the cloud with the first of them.
[[nodiscard]] bool waitsForCloudProvision(const CalendarCategory* category);
// Whether the calendar's events go to the app's cloud.
[[nodiscard]] bool sendsEventsToAppCloud(Engine& engine, const CalendarCategory& category);
// Whether the calendar's events wait for its server id.
[[nodiscard]] bool requiresCloudCategoryIdentity(const CalendarCategory& category);
// Whether changes of the event are queued at all.
[[nodiscard]] bool shouldQueueEventSyncTask(Engine& engine, const CalendarEvent& event);
// Whether the event goes to the app's cloud.
[[nodiscard]] bool shouldSyncEvent(Engine& engine, const CalendarEvent& event);
