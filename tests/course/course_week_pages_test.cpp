// The week pages of a term: grid start, page count, page of a day, the moves of
// the shown week and the week title.

#include "course/course_week_pages.h"

#include <gtest/gtest.h>

namespace {

TimetableEntity term(QDate start, QDate end, int weekStart = 1) {
  TimetableEntity t;
  t.uuid = QStringLiteral("t");
  t.termStart = start;
  t.termEnd = end;
  t.weekStart = weekStart;
  t.totalWeeks = int(start.daysTo(end) / 7) + 1;
  return t;
}

// Wednesday 2 September 2026 to Friday 15 January 2027, weeks from Monday.
TimetableEntity autumn() { return term(QDate(2026, 9, 2), QDate(2027, 1, 15)); }

TEST(CourseWeekPages, StartOfWeekIsTheLatestDayWithThatWeekday) {
  struct Case {
    QDate date;
    int weekday;
    QDate expected;
  } cases[] = {
      {QDate(2026, 9, 2), 1, QDate(2026, 8, 31)},  // Wednesday → Monday
      {QDate(2026, 8, 31), 1, QDate(2026, 8, 31)},  // a Monday stays
      {QDate(2026, 9, 6), 1, QDate(2026, 8, 31)},   // Sunday → the Monday before
      {QDate(2026, 9, 6), 7, QDate(2026, 9, 6)},    // Sunday-based weeks
      {QDate(2026, 9, 5), 7, QDate(2026, 8, 30)},
      {QDate(2027, 1, 1), 1, QDate(2026, 12, 28)},  // across a year
      {QDate(2026, 9, 2), 0, QDate(2026, 8, 31)},   // a bad week start counts as Monday
  };
  for (const auto& c : cases)
    EXPECT_EQ(courseStartOfWeek(c.date, c.weekday), c.expected) << c.date.toString().toStdString() << " " << c.weekday;
}

TEST(CourseWeekPages, PagesOfATerm) {
  const auto t = autumn();
  EXPECT_EQ(courseTermGridStart(t), QDate(2026, 8, 31));
  EXPECT_EQ(courseTermLastWeekStart(t), QDate(2027, 1, 11));
  EXPECT_EQ(courseTermGridEnd(t), QDate(2027, 1, 17));
  EXPECT_EQ(courseTermWeekPageCount(t), 20);
  struct Case {
    QDate date;
    int page;
  } cases[] = {{QDate(2026, 9, 6), 0},  {QDate(2026, 9, 7), 1},  {QDate(2026, 8, 1), 0},
               {QDate(2026, 8, 30), 0}, {QDate(2027, 1, 11), 19}, {QDate(2027, 6, 1), 19}};
  for (const auto& c : cases) EXPECT_EQ(courseWeekPageFor(t, c.date), c.page) << c.date.toString().toStdString();
  EXPECT_EQ(courseWeekPageStart(t, 1), QDate(2026, 9, 7));

  // One week: one page. A Sunday start with Monday weeks: the grid starts six days earlier.
  EXPECT_EQ(courseTermWeekPageCount(term(QDate(2026, 9, 7), QDate(2026, 9, 11))), 1);
  const auto sunday = term(QDate(2026, 9, 6), QDate(2026, 12, 31));
  EXPECT_EQ(courseTermGridStart(sunday), QDate(2026, 8, 31));
  EXPECT_EQ(courseClampToTerm(QDate(2026, 9, 1), sunday), QDate(2026, 9, 6));
  EXPECT_EQ(courseClampToTerm(QDate(2027, 2, 1), sunday), QDate(2026, 12, 31));
  EXPECT_EQ(courseClampToTerm(QDate(2026, 10, 1), sunday), QDate(2026, 10, 1));
}

TEST(CourseWeekPages, ColumnsWithWeekendsHiddenAreTheWorkdaysOfThePagesSevenDays) {
  // Monday-based page: its first five days.
  EXPECT_EQ(courseDisplayWeekDates(QDate(2026, 9, 7), false),
            (QList<QDate>{QDate(2026, 9, 7), QDate(2026, 9, 8), QDate(2026, 9, 9), QDate(2026, 9, 10),
                          QDate(2026, 9, 11)}));
  // Sunday-based page (6 … 12 September): the Monday to Friday inside it, not those of the week before.
  EXPECT_EQ(courseDisplayWeekDates(QDate(2026, 9, 6), false),
            (QList<QDate>{QDate(2026, 9, 7), QDate(2026, 9, 8), QDate(2026, 9, 9), QDate(2026, 9, 10),
                          QDate(2026, 9, 11)}));
  EXPECT_EQ(courseDisplayWeekDates(QDate(2026, 9, 6), true).size(), 7);
  EXPECT_EQ(courseDisplayWeekDates(QDate(2026, 9, 6), true).first(), QDate(2026, 9, 6));
}

TEST(CourseWeekPages, ChangingTheWeekStopsAtTheFirstAndLastPage) {
  const auto t = autumn();
  struct Case {
    CourseWeekPosition from;
    int delta;
    std::optional<CourseWeekPosition> to;
  } cases[] = {
      {{QDate(2026, 9, 7), QDate(2026, 9, 10)}, 1, CourseWeekPosition{QDate(2026, 9, 14), QDate(2026, 9, 17)}},
      {{QDate(2026, 9, 7), QDate(2026, 9, 10)}, -1, CourseWeekPosition{QDate(2026, 8, 31), QDate(2026, 9, 3)}},
      // Back to the first page: the selected Monday lies before the term and is pulled to its first day.
      {{QDate(2026, 9, 7), QDate(2026, 9, 7)}, -1, CourseWeekPosition{QDate(2026, 8, 31), QDate(2026, 9, 2)}},
      {{QDate(2026, 8, 31), QDate(2026, 9, 2)}, -1, std::nullopt},
      {{QDate(2027, 1, 11), QDate(2027, 1, 12)}, 1, std::nullopt},
      // Onto the last page: a Saturday beyond the term end becomes the last day.
      {{QDate(2027, 1, 4), QDate(2027, 1, 9)}, 1, CourseWeekPosition{QDate(2027, 1, 11), QDate(2027, 1, 15)}},
      {{QDate(2026, 9, 7), QDate(2026, 9, 7)}, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(courseChangeWeek(t, c.from, c.delta), c.to);
  // A term of one week never moves.
  const auto one = term(QDate(2026, 9, 7), QDate(2026, 9, 11));
  EXPECT_FALSE(courseChangeWeek(one, {QDate(2026, 9, 7), QDate(2026, 9, 9)}, 1));
  EXPECT_FALSE(courseChangeWeek(one, {QDate(2026, 9, 7), QDate(2026, 9, 9)}, -1));
}

TEST(CourseWeekPages, APagerSettleCarriesTheWeekdayAlong) {
  const auto t = autumn();
  // Thursday selected, pager to the next page: that week's Thursday.
  EXPECT_EQ(coursePagerSettled(t, {QDate(2026, 9, 7), QDate(2026, 9, 10)}, 2),
            (CourseWeekPosition{QDate(2026, 9, 14), QDate(2026, 9, 17)}));
  // The last page's Saturday lies beyond the term: its last day.
  EXPECT_EQ(coursePagerSettled(t, {QDate(2027, 1, 4), QDate(2027, 1, 9)}, 19),
            (CourseWeekPosition{QDate(2027, 1, 11), QDate(2027, 1, 15)}));
  EXPECT_FALSE(coursePagerSettled(t, {QDate(2026, 9, 7), QDate(2026, 9, 10)}, 1));
  // Sunday-based weeks count the offset from Sunday.
  const auto sunday = term(QDate(2026, 9, 6), QDate(2026, 12, 31), 7);
  EXPECT_EQ(coursePagerSettled(sunday, {QDate(2026, 9, 6), QDate(2026, 9, 6)}, 1),
            (CourseWeekPosition{QDate(2026, 9, 13), QDate(2026, 9, 13)}));
}

TEST(CourseWeekPages, ReturnToTheCurrentWeekOrTheFirstWeek) {
  const auto t = autumn();
  struct Case {
    QDate today;
    CourseWeekPosition position;
    const char16_t* label;
  } cases[] = {
      {QDate(2026, 10, 15), {QDate(2026, 10, 12), QDate(2026, 10, 15)}, u"回到本周"},
      // Before and after the term both lead to its first day.
      {QDate(2026, 8, 1), {QDate(2026, 8, 31), QDate(2026, 9, 2)}, u"回到开学周"},
      {QDate(2027, 3, 1), {QDate(2026, 8, 31), QDate(2026, 9, 2)}, u"回到开学周"},
      {QDate(2027, 1, 15), {QDate(2027, 1, 11), QDate(2027, 1, 15)}, u"回到本周"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(courseCurrentPosition(t, c.today), c.position) << c.today.toString().toStdString();
    EXPECT_EQ(courseReturnToCurrentLabel(t, c.today), QString::fromUtf16(c.label));
  }
  // Sunday-based terms start the week on Sunday.
  const auto sunday = term(QDate(2026, 9, 6), QDate(2026, 12, 31), 7);
  EXPECT_EQ(courseCurrentPosition(sunday, QDate(2026, 9, 9)),
            (CourseWeekPosition{QDate(2026, 9, 6), QDate(2026, 9, 9)}));
}

TEST(CourseWeekPages, WeekTitleByWidth) {
  const auto t = autumn();
  const QDate week2 = QDate(2026, 9, 7);
  struct Case {
    QDate week;
    double width;
    const char16_t* text;
  } cases[] = {
      {week2, 104, u"第 2 周"},
      {week2, 105, u"第 2 周 · 9/7—9/13"},
      {week2, 259, u"第 2 周 · 9/7—9/13"},
      {week2, 260, u"第 2 周 · 9月7日—9月13日"},
      {QDate(2027, 1, 18), 112, u"2027年1月"},
      {QDate(2027, 1, 18), 111, u"1月"},
  };
  for (const auto& c : cases) EXPECT_EQ(courseWeekTitle(t, c.week, c.width), QString::fromUtf16(c.text)) << c.width;
  EXPECT_FALSE(courseWeekTitleHasPill(359));
  EXPECT_TRUE(courseWeekTitleHasPill(360));
  EXPECT_EQ(courseCompactWeekRange(QDate(2026, 12, 28)), QStringLiteral("12/28—1/3"));
}

TEST(CourseWeekPages, StoredZoomAndRefusedDays) {
  struct Case {
    std::optional<double> stored;
    double zoom;
  } cases[] = {{std::nullopt, 1.0}, {5.0, 2.8}, {0.1, 0.55}, {1.3, 1.3}, {std::nan(""), 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(courseNormalizedGridZoom(c.stored), c.zoom);

  const auto t = autumn();
  EXPECT_EQ(courseNewCourseDateRefusal(t, QDate(2026, 9, 1)), QStringLiteral("9月1日早于开学日期 9月2日，不能添加课程"));
  EXPECT_EQ(courseNewCourseDateRefusal(t, QDate(2027, 1, 16)),
            QStringLiteral("1月16日已超过学期结束日期 1月15日，不能添加课程"));
  EXPECT_EQ(courseNewCourseDateRefusal(t, QDate(2026, 9, 2)), QString());
}

}  // namespace
