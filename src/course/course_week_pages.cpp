#include "course/course_week_pages.h"

#include <algorithm>
#include <cmath>

namespace {

int validWeekStart(int weekday) { return weekday >= 1 && weekday <= 7 ? weekday : 1; }

QString monthDay(const QDate& d) { return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()); }

}  // namespace

QDate courseStartOfWeek(const QDate& date, int weekday) {
  return date.addDays(-((date.dayOfWeek() - validWeekStart(weekday) + 7) % 7));
}

QDate courseTermGridStart(const TimetableEntity& term) { return courseStartOfWeek(term.termStart, term.weekStart); }

QDate courseTermLastWeekStart(const TimetableEntity& term) {
  // A term whose end lies before its start still has its first page.
  return std::max(courseStartOfWeek(term.termEnd, term.weekStart), courseTermGridStart(term));
}

QDate courseTermGridEnd(const TimetableEntity& term) { return courseTermLastWeekStart(term).addDays(6); }

int courseTermWeekPageCount(const TimetableEntity& term) {
  return int(courseTermGridStart(term).daysTo(courseTermLastWeekStart(term)) / 7) + 1;
}

int courseWeekPageFor(const TimetableEntity& term, const QDate& date) {
  const qint64 page = courseTermGridStart(term).daysTo(date) / 7;  // truncates toward zero
  return int(std::clamp<qint64>(page, 0, courseTermWeekPageCount(term) - 1));
}

QDate courseWeekPageStart(const TimetableEntity& term, int page) {
  return courseTermGridStart(term).addDays(qint64(page) * 7);
}

QDate courseClampToTerm(const QDate& date, const TimetableEntity& term) {
  if (date < term.termStart) return term.termStart;
  if (date > term.termEnd && term.termEnd >= term.termStart) return term.termEnd;
  return date;
}

bool courseIsOutsideTerm(const QDate& date, const TimetableEntity& term) {
  return date < term.termStart || date > term.termEnd;
}

QList<QDate> courseDisplayWeekDates(const QDate& firstDay, bool showWeekends) {
  QList<QDate> days;
  for (int i = 0; i < 7; ++i) {
    const QDate d = firstDay.addDays(i);
    if (showWeekends || d.dayOfWeek() <= 5) days << d;
  }
  return days;
}

QDate courseCurrentDay(const TimetableEntity& term, const QDate& today) {
  return courseIsOutsideTerm(today, term) ? term.termStart : today;
}

CourseWeekPosition courseCurrentPosition(const TimetableEntity& term, const QDate& today) {
  const QDate day = courseCurrentDay(term, today);
  return {courseStartOfWeek(day, term.weekStart), day};
}

std::optional<CourseWeekPosition> courseChangeWeek(const TimetableEntity& term, const CourseWeekPosition& from,
                                                   int delta) {
  if (delta == 0) return std::nullopt;
  const QDate weekStart = from.weekStart.addDays(qint64(delta) * 7);
  if (weekStart < courseTermGridStart(term) || weekStart > courseTermLastWeekStart(term)) return std::nullopt;
  return CourseWeekPosition{weekStart, courseClampToTerm(from.selectedDate.addDays(qint64(delta) * 7), term)};
}

std::optional<CourseWeekPosition> coursePagerSettled(const TimetableEntity& term, const CourseWeekPosition& from,
                                                     int page) {
  const QDate weekStart = courseWeekPageStart(term, page);
  if (weekStart == from.weekStart) return std::nullopt;
  const int offset = (from.selectedDate.dayOfWeek() - validWeekStart(term.weekStart) + 7) % 7;
  return CourseWeekPosition{weekStart, courseClampToTerm(weekStart.addDays(offset), term)};
}

QString courseReturnToCurrentLabel(const TimetableEntity& term, const QDate& today) {
  return courseIsOutsideTerm(today, term) ? QStringLiteral("回到开学周") : QStringLiteral("回到本周");
}

QString courseCompactWeekRange(const QDate& weekStart) {
  const QDate end = weekStart.addDays(6);
  return QStringLiteral("%1/%2—%3/%4").arg(weekStart.month()).arg(weekStart.day()).arg(end.month()).arg(end.day());
}

QString courseWeekTitle(const TimetableEntity& term, const QDate& weekStart, double width) {
  const int n = term.weekForDate(weekStart);
  if (n >= 1 && n <= term.totalWeeks) {
    const QString week = QStringLiteral("第 %1 周").arg(n);
    if (width < 105) return week;
    if (width >= 260) return week + QStringLiteral(" · ") + monthDay(weekStart) + u'—' + monthDay(weekStart.addDays(6));
    return week + QStringLiteral(" · ") + courseCompactWeekRange(weekStart);
  }
  if (width >= 112) return QStringLiteral("%1年%2月").arg(weekStart.year()).arg(weekStart.month());
  return QStringLiteral("%1月").arg(weekStart.month());
}

bool courseWeekTitleHasPill(double width) { return width >= 360; }

bool courseToolbarIsNarrow(int leftGroupWidth) { return leftGroupWidth < 540; }

int courseTermSelectorWidth(int leftGroupWidth) { return int(std::clamp(leftGroupWidth * 0.34, 104.0, 220.0)); }

double courseNormalizedGridZoom(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored)) return 1.0;
  return std::clamp(*stored, 0.55, 2.8);
}

QString courseNewCourseDateRefusal(const TimetableEntity& term, const QDate& date) {
  if (date < term.termStart)
    return monthDay(date) + QStringLiteral("早于开学日期 ") + monthDay(term.termStart) + QStringLiteral("，不能添加课程");
  if (date > term.termEnd)
    return monthDay(date) + QStringLiteral("已超过学期结束日期 ") + monthDay(term.termEnd) +
           QStringLiteral("，不能添加课程");
  return {};
}
