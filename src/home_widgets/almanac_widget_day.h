#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <string>

// One cell of a packed activity row of the almanac widget: an activity (or the
// "+N项" marker, or an empty filler) and the units of row width it takes.
struct AlmanacActivityCell {
  QString text;
  int units = 0;
  bool operator==(const AlmanacActivityCell&) const = default;
};
using AlmanacActivityRow = QList<AlmanacActivityCell>;

// One two-hour period of the day: its stem and branch and "吉" or "凶".
struct AlmanacHour {
  QString ganzhi;
  QString luck;
  bool operator==(const AlmanacHour&) const = default;
};

// One day of the traditional almanac as the desktop almanac widget, the
// widget preview and the dashboard's almanac card show it. Immutable, built
// only by `fromDate`; a pure computation over the lunar engine, so it may run
// on a worker thread.
class AlmanacWidgetDay final {
 public:
  // The almanac of the date's calendar day (its time of day is ignored).
  [[nodiscard]] static AlmanacWidgetDay fromDate(const DateTime& date);
  // "yyyyMMdd", the year padded to four digits.
  [[nodiscard]] static QString dateKey(const DateTime& date);
  // The activities packed into at most `maxRows` rows of `width` units: a text
  // of fewer than three characters takes 1 unit, a longer one 2; the tail that
  // does not fit becomes "+N项"; short rows end in an empty filler cell.
  [[nodiscard]] static QList<AlmanacActivityRow> activityRows(const QStringList& items, int width, int maxRows);

  [[nodiscard]] const DateTime& date() const { return _date; }
  // The lunar year of the day (it turns at 春节, not on 1 January).
  [[nodiscard]] int lunarYear() const { return _lunarYear; }
  [[nodiscard]] const QString& lunar() const { return _lunar; }    // 二月初九, 闰六月十五
  [[nodiscard]] const QString& ganzhi() const { return _ganzhi; }  // 乙巳年 己卯月 丙子日 [属蛇]
  [[nodiscard]] const QString& season() const { return _season; }  // 纳音 涧下水 · 惊蛰 二候
  [[nodiscard]] const QStringList& yi() const { return _yi; }      // ["无"] when nothing is suitable
  [[nodiscard]] const QStringList& ji() const { return _ji; }
  // The 19 facts in their fixed order ("animal" … "pengzu").
  [[nodiscard]] const QList<QPair<QString, QString>>& facts() const { return _facts; }
  // The fact under `key`; empty when there is none.
  [[nodiscard]] QString fact(const QString& key) const;
  // 子 … 亥 (the 子 of 23:00).
  [[nodiscard]] const QList<AlmanacHour>& hours() const { return _hours; }
  // 黄帝纪元 of the day: its Gregorian year + 2697 (it turns on 1 January, not at 春节).
  [[nodiscard]] int era() const { return _date.year() + 2697; }

  // The day object of the widget snapshot, members in their fixed order.
  [[nodiscard]] Json toMap() const;

  bool operator==(const AlmanacWidgetDay&) const = default;

 private:
  AlmanacWidgetDay() = default;

  DateTime _date;
  int _lunarYear = 0;
  QString _lunar;
  QString _ganzhi;
  QString _season;
  QStringList _yi;
  QStringList _ji;
  QList<QPair<QString, QString>> _facts;
  QList<AlmanacHour> _hours;
};

// {"version": 1, "days": {day key: day object}} for the 60 days before `date`,
// the day and the 59 after it, leaving out days outside 1900–2100.
[[nodiscard]] Json buildAlmanacWidgetSnapshot(const DateTime& date);
// The same snapshot as the compact text the widget stores, written a day at a
// time: the whole tree (about ten times the text's size) is never made. The
// last day's text is kept and given again for that day.
[[nodiscard]] std::string almanacWidgetSnapshotText(const DateTime& date);
