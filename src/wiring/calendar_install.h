#pragma once

class Engine;

// The calendar: its tab, search and tools, its window messages (events
// changed from the popup window, data to reload, an event's detail) and the
// automation methods of the events, work days and lunar dates.
void installCalendar(Engine& engine);
// The push of events (to the app's cloud, or written back to their account), through
// the engine's sync queue. Part of installCalendar.
void installEventSyncProcessors(Engine& engine);

// The account lists rebuild once for each change of the accounts and their calendars.
void installAccountListFollower(Engine& engine);
