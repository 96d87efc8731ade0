#pragma once

class Engine;

// The reminders follow the event and to-do stores' announced changes: the
// local notifications of the touched items are scheduled anew or cancelled,
// and the server's reminder rows reported or dropped, as each change says.
// Connects once per engine; a port left empty leaves that side alone.
void installReminderFollower(Engine& engine);
