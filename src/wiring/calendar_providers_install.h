#pragma once

class Engine;

// Registers the provider of every calendar kind this build reaches: CalDAV,
// the desktop's calendar store, subscriptions and the app's own calendars
// always; Google and Outlook when the build has their registrations.
void installCalendarProviders(Engine& engine);
