#pragma once

class Engine;

// What follows a new work-day table in the main window: the calendar's queries
// and its private projection, the desktop widgets, the popup window, and the
// reminders of repeating events and to-dos, local and on the server. (The
// to-dos' own repeats and the timetable follow it in their installs.)
void installWorkStateFollowers(Engine& engine);
