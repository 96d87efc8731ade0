#pragma once

#include "calendar/event_item_actions.h"

class Engine;
class QWidget;

// The dialogs and toasts the entry actions use on a screen.
[[nodiscard]] EntryPrompts entryPromptsFor(Engine& engine, QWidget* context);

namespace EventItemActions {
// Opens the entry in its own editor (events, to-dos, notes, records, holidays);
// refuses solar terms. Closes the popover before an editor opens.
void editEntry(const Context& ctx);
}  // namespace EventItemActions
