#pragma once

class Engine;

// The clients through which the sync queue writes events back to CalDAV,
// Google, Outlook and the desktop's calendars.
void installEventWriteBack(Engine& engine);
