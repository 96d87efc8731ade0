#pragma once

class Engine;
class QString;

// Sharing: the share dialog behind every share entry, the way to pick more
// items on the calendar, and the tools "calendar_share" (the share picker) and
// "share_manager" (the share centre). Without the share service's origin
// nothing of it is offered.
void installSharing(Engine& engine);

// Whether a tool of the main window that another window hands over by key is
// there as far as sharing goes: the two share tools only with a share service.
[[nodiscard]] bool shareToolAvailable(const QString& toolKey);
