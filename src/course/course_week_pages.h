#pragma once

#include "course/course_item.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The timetable tab's week pages: a term is shown as whole weeks that begin on
// its week-start day and cover its first and last day. Page 0 begins on the
// grid start (the week-start day on or before the term start).

// The latest day on or before `date` whose weekday is `weekday` (1 = Monday … 7).
[[nodiscard]] QDate courseStartOfWeek(const QDate& date, int weekday);
[[nodiscard]] QDate courseTermGridStart(const TimetableEntity& term);
[[nodiscard]] QDate courseTermLastWeekStart(const TimetableEntity& term);
[[nodiscard]] QDate courseTermGridEnd(const TimetableEntity& term);
[[nodiscard]] int courseTermWeekPageCount(const TimetableEntity& term);
// The page holding `date`; days before the term give page 0, days after it the last page.
[[nodiscard]] int courseWeekPageFor(const TimetableEntity& term, const QDate& date);
[[nodiscard]] QDate courseWeekPageStart(const TimetableEntity& term, int page);
// The date pulled into the term's first … last day.
[[nodiscard]] QDate courseClampToTerm(const QDate& date, const TimetableEntity& term);
[[nodiscard]] bool courseIsOutsideTerm(const QDate& date, const TimetableEntity& term);
// The columns of the page beginning on `firstDay`: its seven days, or with
// weekends hidden the Monday to Friday among those seven days, so that the
// columns always show days whose lessons the page holds.
[[nodiscard]] QList<QDate> courseDisplayWeekDates(const QDate& firstDay, bool showWeekends);

// The shown week and the selected day; they move together.
struct CourseWeekPosition {
  QDate weekStart;
  QDate selectedDate;
  bool operator==(const CourseWeekPosition&) const = default;
};

// Where "today" puts a term: today, or the term's first day when today lies outside it.
[[nodiscard]] QDate courseCurrentDay(const TimetableEntity& term, const QDate& today);
// The position of "回到本周" / "回到开学周" (and of a newly selected term).
[[nodiscard]] CourseWeekPosition courseCurrentPosition(const TimetableEntity& term, const QDate& today);
// One week back or forward; none at the first and last page (hard stops).
[[nodiscard]] std::optional<CourseWeekPosition> courseChangeWeek(const TimetableEntity& term,
                                                                 const CourseWeekPosition& from, int delta);
// The pager came to rest on `page`: the week moves there and the selected day keeps
// its place in the week (within the term); none when the page is the shown week.
[[nodiscard]] std::optional<CourseWeekPosition> coursePagerSettled(const TimetableEntity& term,
                                                                   const CourseWeekPosition& from, int page);
// "回到开学周" when today lies outside the term, else "回到本周".
[[nodiscard]] QString courseReturnToCurrentLabel(const TimetableEntity& term, const QDate& today);

// "9/7—9/13" for the week from 7 September.
[[nodiscard]] QString courseCompactWeekRange(const QDate& weekStart);
// The toolbar's week title for a title slot `width` wide.
[[nodiscard]] QString courseWeekTitle(const TimetableEntity& term, const QDate& weekStart, double width);
// Whether the title slot has room for the lesson-count pill ("本周 n 节课").
[[nodiscard]] bool courseWeekTitleHasPill(double width);
// The toolbar's left group (term selector, arrows and title) under 540 wide has narrow gaps.
[[nodiscard]] bool courseToolbarIsNarrow(int leftGroupWidth);
// The term selector takes 0.34 of the left group, within 104 … 220.
[[nodiscard]] int courseTermSelectorWidth(int leftGroupWidth);

// A stored grid zoom brought into 0.55 … 2.8; none gives 1.0.
[[nodiscard]] double courseNormalizedGridZoom(std::optional<double> stored);

// Why a new course cannot start on `date` ("9月1日早于开学日期 9月2日，不能添加课程"), or empty.
[[nodiscard]] QString courseNewCourseDateRefusal(const TimetableEntity& term, const QDate& date);
