#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class Engine;

// The desktop's calendars as the add-calendar menu offers them (through
// CalendarAccountScreens, filled where the accounts are installed).

// Whether the last listing reached the desktop's calendar store.
[[nodiscard]] bool systemCalendarReachable(Engine& engine);

// Imports every calendar of the desktop's store, reporting progress (a fraction
// and a text); a failure comes back as its text (empty: done or stopped).
[[nodiscard]] QCoro::Task<QString> importSystemCalendars(
    Engine& engine, std::function<void(double fraction, const QString& text)> progress);
