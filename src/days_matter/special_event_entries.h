#pragma once

#include "calendar/event/calendar_event.h"

#include <QList>

#include <optional>

class CalendarManager;

// Special days (birthdays, anniversaries, countdowns) as computed entries: the
// next date, the days left, ages and anniversary years. Every function is a
// pure function of the event and "today", which is the calendar service's date
// at local midnight (CalendarManager::currentYear/Month/Day), never a fresh
// reading of the clock. Nothing is cached or written back.

struct BirthdayEntry {
  CalendarEvent specialEvent;
  DateTime upcomingDate;  // local midnight, on or after today
  int daysUntil = 0;      // 0 on the birthday itself
  int turningAge = 0;     // 0 without a usable birth year
  int turningNominalAge = 0;
};

// An anniversary or a countdown.
struct AnniversaryEntry {
  CalendarEvent specialEvent;
  DateTime targetDate;  // local midnight
  int daysUntil = 0;    // negative in the past
  int yearsCount = 0;   // the anniversary year reached on targetDate; 0 for milestones and countdowns
  std::optional<CalendarEvent> milestoneEvent;
  bool isUpcoming = true;
};

namespace SpecialEventEntries {

// Whole calendar days from the date of `from` to the date of `to` (negative
// when `to` is earlier); clock changes between them never shift the count.
[[nodiscard]] int daysBetween(const DateTime& from, const DateTime& to);
// The calendar's today at local midnight.
[[nodiscard]] DateTime today(const CalendarManager& calendar);
// The local calendar date of a stored value (a UTC value is read in the device zone).
[[nodiscard]] DateTime localDateOf(const DateTime& value);

[[nodiscard]] std::optional<BirthdayEntry> getBirthdayEntry(const CalendarManager& calendar, const CalendarEvent& event);
[[nodiscard]] QList<BirthdayEntry> getBirthdayEntries(const CalendarManager& calendar, const QList<CalendarEvent>& events);

[[nodiscard]] std::optional<AnniversaryEntry> getAnniversaryEntry(const CalendarManager& calendar,
                                                                  const CalendarEvent& event,
                                                                  const std::optional<DateTime>& referenceDate = {});
[[nodiscard]] QList<AnniversaryEntry> getAnniversaryEntries(const CalendarManager& calendar,
                                                            const QList<CalendarEvent>& events,
                                                            const std::optional<DateTime>& referenceDate = {});

[[nodiscard]] std::optional<AnniversaryEntry> getCountdownEntry(const CalendarManager& calendar, const CalendarEvent& item);
[[nodiscard]] QList<AnniversaryEntry> getCountdownEntries(const CalendarManager& calendar,
                                                          const QList<CalendarEvent>& events);

// The next yearly date (solar or lunar) on or after the day `from`.
[[nodiscard]] std::optional<DateTime> nextOccurrence(const CalendarEvent& event, const DateTime& from);
// The next anniversary date on or after `from` (the origin while it lies ahead).
[[nodiscard]] std::optional<DateTime> nextAnniversaryOccurrence(const CalendarEvent& event, const DateTime& from);

[[nodiscard]] std::optional<DateTime> getAnniversaryOriginSolarDate(const CalendarEvent& event);
[[nodiscard]] std::optional<DateTime> getBirthdayOriginSolarDate(const CalendarManager& calendar,
                                                                 const CalendarEvent& event);
[[nodiscard]] std::optional<int> getAnniversaryPassedDays(const CalendarManager& calendar, const CalendarEvent& event);
[[nodiscard]] std::optional<int> getBirthdayLivedDays(const CalendarManager& calendar, const CalendarEvent& event);

// The lunar year in which a solar date falls (its solar year when the engine cannot say).
[[nodiscard]] int lunarYearOf(const DateTime& date);
// The birth year when it is a plausible one today (1901 … this year), else 0.
[[nodiscard]] int birthYearOf(const CalendarManager& calendar, const SpecialEventData& data);

}  // namespace SpecialEventEntries
