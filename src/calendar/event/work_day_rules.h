#pragma once

#include <QString>

#include <functional>

// The statutory work-day table as the model reads it: "休" for a statutory
// rest day, "班" for an adjusted working day, "" for an ordinary day. The
// engine's calendar service supplies it; without one every day is ordinary.
using WorkStateLookup = std::function<QString(int year, int month, int day)>;

namespace workdays {

// Weekday: 1 = Monday … 7 = Sunday.
[[nodiscard]] bool isLegalWorkday(const QString& state, int weekday);
[[nodiscard]] bool isLegalHoliday(const QString& state, int weekday);

}  // namespace workdays
