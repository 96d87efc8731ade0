#pragma once

#include "calendar/event_item_actions.h"

class Engine;
class EventManager;
class QWidget;

// The dialogs and toasts the entry actions use on a screen.
[[nodiscard]] EntryPrompts entryPromptsFor(Engine& engine, QWidget* context);

namespace EventItemActions {
// Opens the entry in its own editor (events, to-dos, notes, records, holidays);
// refuses solar terms. Closes the popover before an editor opens.
void editEntry(const Context& ctx);
// Opens a tracking record or dated note entry in its feature's editor (after
// the user authenticated, when it is locked); a gone one is told with a toast.
// False for entries of any other category.
bool openRecordOrNote(Engine& engine, QWidget* context, const QString& category, const QString& entryId,
                      EventManager& events, std::function<void()> changed,
                      const std::function<void(const QString&)>& toast);
}  // namespace EventItemActions
