#pragma once

#include "home_widgets/widget_key_value.h"
#include "home_widgets/widget_sources.h"
#include "time/date_time.h"

#include <QString>
#include <QStringList>

class Engine;

// One day's record of the month-calendar and date widgets (members in this order).
struct WidgetDateInfo {
  int year = 0;
  int month = 0;
  int day = 0;
  QString lunarMonth;  // "闰" before a leap month, then 正 … 腊, without "月"
  QString lunarDay;    // 初一 … 三十
  QString ganzhiYear;
  QString ganzhiMonth;
  QString ganzhiDay;
  QString shengXiao;
  QString holiday;  // month grids: the holiday's name; today's record: always empty
  QString starday;  // the subtitle: holiday, else solar term, else 三伏/数九
  QString workState;
  bool isWeekend = false;

  [[nodiscard]] Json toMap() const;
  [[nodiscard]] QString toJson() const;

  // The record of a date in the month grids.
  [[nodiscard]] static WidgetDateInfo forGrid(int year, int month, int day, const WidgetDayFacts& facts);
  // Today's record: no holiday, and the holiday's name never stands in the subtitle.
  [[nodiscard]] static WidgetDateInfo forToday(int year, int month, int day, const WidgetDayFacts& facts);

  bool operator==(const WidgetDateInfo&) const = default;
};

// The grid of a month as the widgets draw it: rows × 7 day keys ("yyyyMMdd",
// empty for dates outside 1900–2100), leading days of the month before and
// trailing days of the month after; `weekStart` 1 = Monday … 7 = Sunday.
struct WidgetMonthGrid {
  QString monthKey;  // "yyyyMM"
  QStringList cells;
  int rows = 0;

  // `month` may run past 1–12; it carries into the year before or after.
  [[nodiscard]] static WidgetMonthGrid of(int year, int month, int weekStart);
};

// The month widgets' keys, in write order: "weekInfo" (`weekList`, the weekday
// labels in display order), then for the three months before the current one to
// the three after: the month key with its cells, "rowCount" (an integer) after
// the current month's, and the record of every cell (a date shown by two grids
// comes twice, with the same record).
[[nodiscard]] WidgetKeyValues buildMonthCalendarWidgetData(const DateTime& now, int weekStart,
                                                           const QStringList& weekList,
                                                           const WidgetDayFactsLookup& days);
// Today's record under today's day key.
[[nodiscard]] WidgetKeyValue buildTodayWidgetDateInfo(const DateTime& now, const WidgetDayFactsLookup& days);

// The same from the engine's settings and calendar services.
[[nodiscard]] WidgetKeyValues buildMonthCalendarWidgetData(Engine& engine, const DateTime& now,
                                                           const WidgetDayFactsLookup& days = {});
[[nodiscard]] WidgetKeyValue buildTodayWidgetDateInfo(Engine& engine, const DateTime& now,
                                                      const WidgetDayFactsLookup& days = {});
