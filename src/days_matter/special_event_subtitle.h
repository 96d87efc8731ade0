#pragma once

#include <QString>

class CalendarEvent;

// The second line of a special day in its list: the date in Chinese (solar or
// lunar, with the year when one is known), or a repeating countdown's rule.
[[nodiscard]] QString buildBirthdayListSubtitle(const CalendarEvent& event);
[[nodiscard]] QString buildAnniversaryListSubtitle(const CalendarEvent& event);
[[nodiscard]] QString buildCountdownListSubtitle(const CalendarEvent& event);
