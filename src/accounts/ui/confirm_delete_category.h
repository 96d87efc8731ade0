#pragma once

#include "calendar/event/calendar_category.h"

#include <functional>

class Engine;
class EventManager;
class QWidget;

// Asks before a calendar goes, naming it and the number of its events in the
// store (0 without one); `done(true)` on confirmation. False at once for a
// calendar that cannot be deleted.
void confirmDeleteCategory(Engine& engine, QWidget* context, const CalendarCategory& category, EventManager* events,
                           std::function<void(bool)> done);
