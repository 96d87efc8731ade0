#pragma once

#include "arrange/arrange_item.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "home_widgets/home_widget_catalog.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

// The widget previews' geometry and sample content as plain functions, so the
// painting code only draws what these decide and tests need no screen.
namespace home_widget_preview {

// Fixed colours the drawings share whatever the theme.
inline const QColor kBlue = QColor::fromRgba(0xFF2B98F0);
inline const QColor kRed = QColor::fromRgba(0xFFE5484D);

// ---- Frame ----

struct Palette {
  QColor background;  // opaque; the frame applies the opacity
  QColor primary;
  QColor secondary;
  QColor accent() const {
    QColor c = primary;
    c.setAlphaF(0.78f);
    return c;
  }
};
[[nodiscard]] Palette palette(WidgetTheme theme, bool systemDark);
// The four families whose extra-large form is the wide landscape one.
[[nodiscard]] bool usesMacLandscape(const QString& groupId, HomeWidgetShape shape);
// The size the drawing is made at before it is scaled down to its column.
[[nodiscard]] QSizeF designSize(const QString& groupId, HomeWidgetShape shape);
[[nodiscard]] QMarginsF contentPadding(const QString& groupId, HomeWidgetShape shape);
// Available width ÷ design width within 0..1; 1 when the width is unbounded (≤ 0 or infinite).
[[nodiscard]] double scaleFor(double availableWidth, double designWidth);

// ---- Month grids ----

// The first of the three weeks a short month grid shows: the week before today's, kept inside the month.
[[nodiscard]] int threeWeeksFirstRow(int todayRow, int rowCount);
// How many entries the agenda panel lists in a height: 3 to 7.
[[nodiscard]] int agendaEntryCount(double height);
// The rows of an overview card's entries: `count` equal rows over [top, bottom],
// however many there are.
[[nodiscard]] QList<QRectF> overviewCardEntryRows(const QRectF& area, int count);
// Whether today's detail line, under its number in a month-grid cell of `cell`, lies
// on today's mark (the cell's smaller side less 2, centred): a white line off the
// mark would fall on the card and cannot be read.
[[nodiscard]] bool todayDetailOnItsMark(const QSizeF& cell, double numberLineHeight, double detailHeight);
// Lanes of event chips a detailed week row of that height holds: 1 to 3.
[[nodiscard]] int monthLaneCount(double rowHeight);

struct AgendaSample {
  QString title, time;
  QColor color;
};
[[nodiscard]] const QList<AgendaSample>& monthAgendaSamples();

struct MonthSpanSample {
  int first, last;  // days of the current month
  QString title;
  QColor color;
};
[[nodiscard]] const QList<MonthSpanSample>& monthSpanSamples();
struct SingleSample {
  QString title;
  QColor color;
};
[[nodiscard]] const QList<SingleSample>& monthSingleSamples();

// One chip of a detailed week row: columns first..last (0–6) in lane `lane`.
struct MonthChip {
  int lane = 0;
  int firstColumn = 0;
  int lastColumn = 0;
  QString text;
  QColor color;
  bool spanning = false;
  bool operator==(const MonthChip&) const = default;
};
// The chips of one week row (its seven dates) of the month of `monthDate`:
// spanning samples first, lowest free lane on all their days, then two or three
// single-day samples per day in the lanes left.
[[nodiscard]] QList<MonthChip> monthWeekChips(const QList<QDate>& week, const QDate& monthDate, int lanes,
                                              bool showOtherMonth);

// ---- Schedules ----

struct TimedSample {
  int day;       // column
  int start;     // minutes after 08:00
  int duration;  // minutes
  QString title;
  QColor color;
};
[[nodiscard]] const QList<TimedSample>& threeDaySamples();
[[nodiscard]] const QList<TimedSample>& weekTimelineSamples();
// "08:00" + minutes.
[[nodiscard]] QString startTimeText(int startMinutes);

struct UpcomingSample {
  QString title, time, when;
  QColor color;
};
// The nine agenda rows of the schedule and upcoming previews.
[[nodiscard]] const QList<UpcomingSample>& agendaSamples();

// One slot of a week-board column: an agenda row (0-based) and its subtitle.
struct WeekBoardSlot {
  int entry = 0;
  QString subtitle;
  bool operator==(const WeekBoardSlot&) const = default;
};
[[nodiscard]] QList<WeekBoardSlot> weekBoardSlots(int column);

// ---- Timetable ----

struct LessonSample {
  QString name, time, room;
  int colour;
};
[[nodiscard]] const QList<LessonSample>& lessonSamples();
[[nodiscard]] QColor lessonColour(int index);
[[nodiscard]] const QStringList& periodStartTimes();
// The periods the week table lists: all twelve when detailed, else 0, 3, 6 and 9.
[[nodiscard]] QList<int> coursePeriods(bool detailed);
// The lesson of a period on a weekday column (0 Monday … 4 Friday).
[[nodiscard]] int courseLesson(int period, int column);

// ---- Important dates ----

struct ImportantDateRow {
  QString name;
  int daysAway = 0;
  QDate date;
  QString tag;
  bool operator==(const ImportantDateRow&) const = default;
};
// The six sample rows of "birthday", "remember" and "countdown" from `today`.
[[nodiscard]] QList<ImportantDateRow> importantDateSamples(const QString& groupId, const QDate& today);
[[nodiscard]] QColor importantDatesColour(const QString& groupId);

// ---- Info ----

// "子时" … "亥时" of an hour 0–23 (23:00 already counts as 子时).
[[nodiscard]] QString shiChen(int hour);
// "一" for Monday … "日" for Sunday.
[[nodiscard]] QString weekdayCharacter(const QDate& date);

// ---- Shift plan ----

// The built-in plan the shift preview draws: 白班, 夜班, 休息, 休息 from the 1st of
// the month of `date` for a year, with the 15th set to 白班.
[[nodiscard]] ArrangeItem arrangeSamplePlan(const QDate& date);
// The cells of the shift preview: the seven days from `date` at `medium`, else the
// weeks of its month from the week start (0 counts as Sunday), blanks as invalid dates.
[[nodiscard]] QList<QDate> arrangeCells(const QDate& date, HomeWidgetShape shape, int weekStart);

}  // namespace home_widget_preview
