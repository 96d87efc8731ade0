#pragma once

class Engine;

// The calendar accounts of the main window: their ports (below), and the
// subscription refresh (2 s after start-up once the user has accepted the
// policies, then every 15 minutes, signed in to the app's cloud or not). The
// category sync port waits for the cloud sync engine.
void installCalendarAccounts(Engine& engine);
// What the calendar's core and screens reach of the accounts, in every window's
// engine: the registry (EventStorePorts::registry, the manager made on first
// use) and the event store's view of it, the sidebar's account list, the
// add-calendar menu's calendar form, the calendar picker's new calendar and the
// settings' subscription form (CalendarAccountScreens). Part of installCalendarAccounts, and of the
// popup's and the note editor's installs.
void installCalendarAccountPorts(Engine& engine);
// The cloud push of the app's own calendars, through the engine's sync queue.
// Part of installCalendarAccounts.
void installCategorySyncProcessors(Engine& engine);
// The refresh of the other calendar accounts: the desktop's calendar first and
// every other account last in each full sync, and the accounts' 15-minute
// refresh of every external account while no background sync does (signed
// out, the cloud switched off). Part of installSyncEngine.
void installOtherAccountsRefresh(Engine& engine);
