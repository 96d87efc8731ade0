#pragma once

class Engine;

// The calendar: its tab, search and tools, and its window messages (events
// changed from the popup window, data to reload, an event's detail).
void installCalendar(Engine& engine);
