#pragma once

#include "course/course_manager.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The course editor's working state without the screen: the weekly rules of a
// course shown as time slots (rules that differ only in their weekday form one
// slot with several days), the suggestions, the colour palette, the reminder
// chips, and the arguments of a lesson adjustment.

inline constexpr int courseMaxSlots = 32;

struct CourseMeetingSlots {
  // One template rule per slot, in display order; its weekday is the smallest of the slot's days.
  QList<CourseMeetingRule> rules;
  // The slot's weekdays, by slot uuid (no entry: the template's weekday).
  QHash<QString, QSet<int>> weekdays;
  // The uuid of the stored rule behind each weekday, by slot uuid.
  QHash<QString, QHash<int, QString>> dayIds;

  [[nodiscard]] QSet<int> daysOf(int slot) const;
  bool operator==(const CourseMeetingSlots&) const = default;
};

// Groups rules by start period, end period, week mask and location; a group
// whose weekdays are distinct and within 1 … 7 becomes one slot at its first
// rule's place, with the rule of its smallest weekday as template.
[[nodiscard]] CourseMeetingSlots courseCollapseMeetingGroups(const QList<CourseMeetingRule>& rules);
// One rule per weekday of each slot, days ascending; a day keeps its stored
// rule's uuid, a new day gets `newUuid()`. Each rule keeps the slot's periods.
[[nodiscard]] QList<CourseMeetingRule> courseExpandMeetingSlots(const CourseMeetingSlots& slots,
                                                                const std::function<QString()>& newUuid);
// A new course's first slot (weekday and period presets, every week).
[[nodiscard]] CourseMeetingSlots courseInitialSlots(const TimetableEntity& term, std::optional<int> weekday,
                                                    std::optional<int> startPeriod, const QString& uuid);
// Adds a slot after the last (the next weekday, the same period, every week);
// false at the maximum of 32 slots.
bool courseAddSlot(CourseMeetingSlots& slots, const TimetableEntity& term, const QString& uuid);
void courseRemoveSlot(CourseMeetingSlots& slots, int slot);
// Keeps the days within 1 … 7; an empty result changes nothing.
void courseSetSlotWeekdays(CourseMeetingSlots& slots, int slot, const QSet<int>& days);

// The term's number of periods for the editor's clamps (1 … 999).
[[nodiscard]] int coursePeriodBound(const TimetableEntity& term);
// The rule starting at `period`, keeping its length as far as the term allows.
[[nodiscard]] CourseMeetingRule courseWithStartPeriod(const CourseMeetingRule& rule, int period, int periodBound);
// A rule moved to another term: periods clamped (length kept where it fits), a
// custom mask cut or padded with "0", other modes rebuilt for the new week count.
[[nodiscard]] CourseMeetingRule courseFitRuleToTerm(const CourseMeetingRule& rule, const TimetableEntity& term);

// "every", "odd", "even" or "custom"; an empty mask is "every" on the card…
[[nodiscard]] QString courseDetectWeekMode(const QString& mask);
// … and "custom" when the editor refits a slot to another term.
[[nodiscard]] QString courseWeekModeForMask(const QString& mask);
// The mask with week `week` (0-based) switched, padded with "0" to `totalWeeks`.
[[nodiscard]] QString courseToggleWeek(const QString& mask, int week, bool on, int totalWeeks);

// Suggestions from the texts of each course: trimmed, folded by lower case,
// most used first, then by text.
[[nodiscard]] QStringList courseSuggestions(const QList<QStringList>& textsPerCourse);
[[nodiscard]] QStringList courseTeacherSuggestions(const QList<CourseEntity>& courses, const QString& termUuid);
[[nodiscard]] QStringList courseLocationSuggestions(const QList<CourseEntity>& courses, const QString& termUuid);

// The 19 palette colours, then `current` when it is none of them.
[[nodiscard]] QList<quint32> courseColorSwatches(quint32 current);
// AARRGGBB in upper case.
[[nodiscard]] QString courseColorText(quint32 argb);
// Plain hexadecimal (a leading "#" tolerated); none when it does not read.
[[nodiscard]] std::optional<quint32> courseParseColor(const QString& text);

// The reminder chips of a course in a term that leaves reminders to each course.
inline constexpr int courseReminderChoices[] = {0, 5, 10, 15, 30, 60};
[[nodiscard]] QString courseReminderChipLabel(int minutes);
// "不提醒" selected empties the set; deselected it puts 15 in.
[[nodiscard]] QSet<int> courseToggleNoReminder(const QSet<int>& reminders, bool selected);

// Why the form cannot be saved ("请至少添加一个上课时间", …), or empty.
[[nodiscard]] QString courseSlotsRefusal(const CourseMeetingSlots& slots);
// "2025-09-01 — 2026-01-18 · 20周"
[[nodiscard]] QString courseTermSummary(const TimetableEntity& term);
// "已创建“高等数学” · 周一 08:00" for the first lesson of a new course.
[[nodiscard]] QString courseRevealMessage(const CourseEntity& course, const CourseOccurrence& lesson);

// The lesson adjustment page's choices.
struct CourseAdjustmentForm {
  CourseAdjustmentScope scope = CourseAdjustmentScope::occurrence;
  CourseExceptionAction action = CourseExceptionAction::reschedule;
  QDate targetDate;
  int targetPeriod = 1;
  QString location;
  QString reason;
  bool keepReminders = true;
  bool operator==(const CourseAdjustmentForm&) const = default;
};
// Starts from the lesson and the adjustment already in force.
[[nodiscard]] CourseAdjustmentForm courseAdjustmentFormFor(const CourseOccurrence& lesson,
                                                           const TimetableEntity& term);
// What a save asks of the manager. The page offers one target period, so a
// moved lesson starts and ends in the chosen period.
[[nodiscard]] CourseManager::Adjustment courseAdjustmentFor(const CourseOccurrence& lesson,
                                                            const TimetableEntity& term,
                                                            const CourseAdjustmentForm& form);
[[nodiscard]] QString courseAdjustmentScopeName(CourseAdjustmentScope scope);
