#pragma once

class Engine;

// The calendar accounts of the main window: the subscription refresh (2 s after
// start-up once the user has accepted the policies, then every 15 minutes,
// signed in to the app's cloud or not). The category sync port waits for the
// cloud sync engine.
void installCalendarAccounts(Engine& engine);
// The cloud push of the app's own calendars, through the engine's sync queue.
// Part of installCalendarAccounts.
void installCategorySyncProcessors(Engine& engine);
