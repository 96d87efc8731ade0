#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Conflicts among the calendar items a request carries (their compact maps:
// "id", "start", "end", "allDay"), the free time around each conflict, and the
// small readers of the service's answers about them. Pure functions.
class AIScheduleConflicts final {
 public:
  AIScheduleConflicts() = delete;

  struct Busy {
    DateTime start;
    DateTime end;
  };
  // The calendar's markers among the items (holidays, solar terms, cycle days,
  // dated notes and records, milestones): they take no one's time.
  [[nodiscard]] static bool isMarker(const Json& item);
  // The id of the first of the user's own items whose start or end cannot be
  // read; none when every one can. Conflicts are only sound when each item can
  // be placed in time, so such an item fails the check instead of being passed over.
  [[nodiscard]] static std::optional<QString> firstUndatedItem(const Json& candidates);
  // The span of one of the user's own items (an event, to-do or lesson, all-day
  // and multi-day ones too) with a readable start and end; none for the
  // calendar's markers (holidays, solar terms, cycle days, dated notes and
  // records, milestones), which take no one's time.
  [[nodiscard]] static std::optional<Busy> itemSpan(const Json& item);
  // The span an item blocks among conflicts, when it blocks one: `itemSpan` of
  // an item whose end comes after its start, all-day and multi-day ones too.
  [[nodiscard]] static std::optional<Busy> busySpan(const Json& item);

  // start(a) before end(b) and end(a) after start(b): touching items do not overlap.
  [[nodiscard]] static bool isOverlap(const Json& a, const Json& b);
  // The groups of items linked by overlaps (A–B and B–C make one group of
  // three), each of two or more, members in candidate order, groups in the
  // order of their first member. One sort by start and one sweep.
  [[nodiscard]] static Json findConflictGroups(const Json& candidates);
  // Per group: {"date": its first day, "slots": [{"start", "end"}]}, the times
  // from the group's start to its end (stretched to the next item the same day)
  // that no item outside the group takes.
  [[nodiscard]] static Json getConflictGroupsSmartFreeSlots(const Json& candidates, const Json& groups);

  // The "user_data" of the answer's json blocks by their "suggestion_id" (a later one wins).
  [[nodiscard]] static Json extractUserDataFromMarkdown(const QString& text);
  // The text without a fence wrapped round it: an opening fence with its
  // language tag and line break, and a closing fence at the very end.
  [[nodiscard]] static QString stripCodeBlockWrapper(const QString& text);
};

// Reads a stream of lines, each perhaps one JSON object naming an item by
// "id": the ids in arrival order, as the lines complete.
class AIIdLineReader final {
 public:
  // The ids of the lines this piece completes.
  [[nodiscard]] QStringList feed(const QString& piece);
  // The id of the last line, which may end without a line break.
  [[nodiscard]] QStringList finish();
  // The id a trimmed line names; none for anything but one object with a text "id".
  [[nodiscard]] static std::optional<QString> idOfLine(QStringView line);

 private:
  QString _tail;
};
