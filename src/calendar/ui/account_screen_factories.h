#pragma once

#include "calendar/add_calendar_action.h"

#include <functional>

class Engine;
class EventManager;
class QWidget;

// The account screens that the calendar's screens and the settings show: the
// account screens (accounts/ui) sit above them and define these, so the
// calendar's screens name only these functions.

// The sidebar's list of accounts and their calendars.
[[nodiscard]] QWidget* makeAccountCategoryList(Engine& engine, EventManager& events, QWidget* parent);

// The form for a new empty calendar, in a dialog over `window`; the new
// calendar is not selected, the account lists show it.
void showNewEmptyCalendarDialog(Engine& engine, QWidget* window);

// The add-calendar menu's form for `action` (createEmpty or subscribeByUrl),
// with a cancel button, in a dialog over `context`; `saved` after a save.
void showAddCalendarForm(Engine& engine, QWidget* context, EventManager& events, AddCalendarAction action,
                         std::function<void()> saved);

// The settings' subscription form, part of a screen that stays open after a
// save: `saved` after a save, `openReminderSettings` for its reminder link.
[[nodiscard]] QWidget* makeSubscriptionForm(Engine& engine, EventManager& events,
                                            std::function<void()> openReminderSettings,
                                            std::function<void()> saved);
