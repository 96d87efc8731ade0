#pragma once

#include "calendar/event/calendar_event.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

// The local check of a schedule the service planned: every planned event needs
// a start before its end, stays out of the small hours unless the user asked
// for them, and collides neither with the user's busy time nor with another
// planned event. Also the free slots offered when nothing passes. Pure
// functions of the values given and of `now`.
class AIPlanCheck final {
 public:
  AIPlanCheck() = delete;

  struct OccupiedTimeSlot {
    QString title;
    DateTime start;
    DateTime end;
  };
  // The part of the day in which the user plans, in minutes after midnight.
  struct PlanPreferenceWindow {
    int startMinute = 480;
    int endMinute = 1260;
    bool learned = false;
    bool operator==(const PlanPreferenceWindow&) const = default;
  };
  struct PlanValidationIssue {
    CalendarEvent event;
    QString reason;
    QString conflictTitle;
  };
  struct PlanValidationResult {
    QList<CalendarEvent> accepted;
    QList<PlanValidationIssue> blocked;
    QList<PlanValidationIssue> warnings;
  };
  struct Slot {
    DateTime start;
    DateTime end;
  };

  // The busy time of one compact item map: any item of the user's with a
  // readable start and end, all-day and multi-day ones included; none for the
  // calendar's markers (holidays, solar terms, notes, records…).
  [[nodiscard]] static std::optional<OccupiedTimeSlot> occupiedSlotFromMap(const Json& item);
  [[nodiscard]] static QList<OccupiedTimeSlot> occupiedSlots(const Json& calendarData);
  [[nodiscard]] static bool allowsQuietHourPlanning(const QString& input);
  [[nodiscard]] static PlanPreferenceWindow inferPlanPreferenceWindow(const QList<OccupiedTimeSlot>& slots);
  [[nodiscard]] static PlanValidationResult validatePlannedEvents(const QList<CalendarEvent>& planned,
                                                                  const Json& calendarData, const QString& input,
                                                                  const DateTime& now);
  [[nodiscard]] static QString formatPlanIssue(const PlanValidationIssue& issue);
  [[nodiscard]] static QString buildPlanValidationMarkdown(const QList<PlanValidationIssue>& blocked,
                                                           const QList<PlanValidationIssue>& warnings);

  // ---- Fallback slots
  [[nodiscard]] static int estimateFallbackDuration(const QList<PlanValidationIssue>& blocked);  // minutes
  [[nodiscard]] static QList<Slot> findPlanFallbackSlots(const QList<OccupiedTimeSlot>& occupied,
                                                         const PlanPreferenceWindow& window, int minutes,
                                                         bool quietHours, const DateTime& now);
  [[nodiscard]] static QString formatFallbackSlot(const Slot& slot);
  [[nodiscard]] static QString buildPlanFallbackMarkdown(const QString& input, const Json& calendarData,
                                                         const QList<PlanValidationIssue>& blocked,
                                                         const DateTime& now);

  // Minutes after the start's midnight: an end on a later day counts a whole day more per day,
  // except an end at the midnight after the start's day, which counts as minute 0.
  [[nodiscard]] static int minuteOfDay(const DateTime& value, const DateTime& dayOf);
};
