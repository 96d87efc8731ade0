#pragma once

#include <QString>

struct Event;

// What a screen reader says for the painted calendar grids (month, week and
// day grids, the mini calendar): plain texts, so every grid says the same.
namespace calendar_accessible_text {

// "2026年3月18日".
[[nodiscard]] QString date(int year, int month, int day);
// A day cell: the date, then, each when there is one, the subtitle (lunar day,
// festival, solar term), the work-day mark 休/班 and the number of entries:
// "2026年3月18日，初一，休，3项".
[[nodiscard]] QString dayCell(int year, int month, int day, const QString& subtitle, const QString& workState,
                              int entryCount);
// An entry: its title, then its day and time: "评审，3月18日 14:00至15:00",
// "展会，3月18日至3月20日，全天". A grid's "more" entry says how many are hidden.
[[nodiscard]] QString entry(const Event& e);

}  // namespace calendar_accessible_text
