#pragma once

#include "calendar/event/calendar_event.h"
#include "time/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One occurrence of a stored event inside the audited range.
struct ScheduleAuditOccurrence {
  std::shared_ptr<const CalendarEvent> event;  // as the range query returns it
  QString seriesId;                            // the occurrence id up to its first "__"
  DateTime start;                              // as the calendar shows it
  DateTime end;                                // the start when there is none
  bool isRecurring = false;
  QString calendarName;
  QString sourceName;  // the account's name, "日历" when unknown
  bool isWritable = true;
  bool canDelete = true;
  std::optional<QString> deletionRestriction;

  // seriesId "@" start µs "@" end µs
  [[nodiscard]] QString occurrenceKey() const;
};

// Timed occurrences chained by overlaps.
struct ScheduleConflictGroup {
  QString key;                                // the sorted occurrence keys joined by "|"
  QList<ScheduleAuditOccurrence> occurrences;  // by start, the longer first on equal starts
  [[nodiscard]] DateTime start() const;
  [[nodiscard]] DateTime end() const;
};

// One stored event (single or series) of a duplicate group: what the user keeps or deletes.
struct ScheduleDuplicateCandidate {
  QString key;                                // the series id
  QList<ScheduleAuditOccurrence> occurrences;  // by start, never empty
  [[nodiscard]] const ScheduleAuditOccurrence& representative() const { return occurrences.first(); }
  [[nodiscard]] bool isWritable() const { return representative().isWritable; }
  [[nodiscard]] bool canDelete() const;
  [[nodiscard]] bool isRecurring() const { return representative().isRecurring; }
  [[nodiscard]] std::optional<QString> deletionRestriction() const { return representative().deletionRestriction; }
};

// The duplicates of one event pattern, with the copy recommended for keeping first.
struct ScheduleDuplicateGroup {
  QString key;
  QList<QList<ScheduleAuditOccurrence>> occurrenceSets;  // by the start of their first occurrence
  QList<ScheduleDuplicateCandidate> candidates;           // best to keep first
  QString recommendedCandidateKey;
  [[nodiscard]] const ScheduleAuditOccurrence& representative() const { return occurrenceSets.first().first(); }
  [[nodiscard]] QString candidateKey(const ScheduleDuplicateCandidate& candidate) const {
    return key + QStringLiteral("::") + candidate.key;
  }
  [[nodiscard]] QString title() const { return representative().event->title; }
  [[nodiscard]] bool isRecurring() const;
  [[nodiscard]] int matchedOccurrenceCount() const { return int(occurrenceSets.size()); }
  [[nodiscard]] int totalItemCount() const;
};

struct ScheduleAuditReport {
  QList<ScheduleDuplicateGroup> duplicateGroups;
  QList<ScheduleConflictGroup> conflictGroups;
  int occurrenceCount = 0;
};

// Finds suspected duplicates (the same title, all-day flag and instants in two or
// more stored events) and time conflicts (chains of overlapping timed
// occurrences). Stateless.
class ScheduleAuditService final {
 public:
  [[nodiscard]] static ScheduleAuditReport analyze(const QList<ScheduleAuditOccurrence>& occurrences);

  [[nodiscard]] static QString normalizeTitle(const QString& title);
  [[nodiscard]] static int detailScore(const CalendarEvent& event);
  // Negative when `a` is the worse copy to keep, positive when the better, 0 on a tie.
  [[nodiscard]] static int compareOccurrenceRetention(const ScheduleAuditOccurrence& a, const ScheduleAuditOccurrence& b);
};
