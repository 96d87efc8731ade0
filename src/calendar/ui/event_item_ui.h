#pragma once

#include "todo/event_item_actions.h"

class CalendarEvent;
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
// Whether the reminders of a calendar's events may be changed here: a
// read-only, non-system calendar of the subscriptions account.
[[nodiscard]] bool isSubscriptionReminderEditableCategory(Engine& engine, const QString& categoryId);
// The reminders of a subscribed event (its whole series), kept as a local override.
void showSubscriptionEventReminderEditor(Engine& engine, QWidget* context, const Event& entry, EventManager& events,
                                         std::function<void()> onChanged);
// The reminders of a holiday or solar term, kept for it every year.
void showBuiltInEventReminderEditor(Engine& engine, QWidget* context, const CalendarEvent& event,
                                    std::function<void()> onChanged);
}  // namespace EventItemActions
