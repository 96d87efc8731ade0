#pragma once

#include "calendar/event/event_reminder.h"

#include <QList>
#include <QString>

#include <optional>

class Engine;
class SettingsManager;

// What the settings give a new event: its reminders and its calendar.

// The reminder of a new all-day item by the form's all-day setting (the last
// days chosen, none, the same day or "Nd" days before), at the all-day hour.
[[nodiscard]] std::optional<EventReminder> resolveAllDayReminder(const SettingsManager& settings);
// A notification `daysBefore` days before an all-day item at `hour` (on its
// day itself: `hour` hours after its start).
[[nodiscard]] EventReminder buildAllDayReminder(int daysBefore, int hour);
// The reminders of an item that brings none of its own (imported, subscribed):
// the form's all-day or timed default; none while the form's default is none.
[[nodiscard]] std::optional<QList<EventReminder>> resolveSubscriptionDefaultReminders(const SettingsManager& settings,
                                                                                     bool allDay);
// The calendar of a new event: the form's default (or the last one used) while
// the registry holds it, else the first enabled one, else "default_category_none".
[[nodiscard]] QString resolveDefaultEventCategoryId(Engine& engine);
