#pragma once

#include "time/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Everything the full almanac page shows for one day, derived from the lunar
// engine and the suitable/avoided rules; built once per shown day, no widgets.
struct AlmanacDetailData {
  struct Cell {
    QString label;
    QString value;
    bool singleLine = false;
  };
  // One two-hour period (时辰) of the day's row of twelve.
  struct Period {
    int stemIndex = 0;
    int branchIndex = 0;
    QString stem;
    QString branch;
    QString luck;   // "吉" or "凶"
    QString minHm;  // first minute, "HH:mm"
    QString maxHm;  // last minute, "HH:mm"
  };

  int year = 0, month = 0, day = 0;
  QString solarLine;    // 2025年3月8日 周六
  QString lunarDate;    // 二月初九, 闰六月十五
  QString ganZhiLine;   // 乙巳年 己卯月 丙子日 [属蛇]
  QString naYinLine;    // 纳音 … · 惊蛰 二候
  QStringList yiChips;  // at most 20; "诸事不宜" when none
  QStringList jiChips;  // at most 20; "诸事不忌" when none
  QString huangDiLine;  // 黄帝纪元 4722 年
  std::vector<Cell> cells;  // 五行 … 六曜, in board order
  std::vector<Period> periods;  // 子 … 亥
  QString pengZu;       // 丙不修灶必见灾殃 子不问卜自惹祸殃

  // nullopt for a date the calendar engine cannot convert.
  [[nodiscard]] static std::optional<AlmanacDetailData> forDate(int year, int month, int day);

  [[nodiscard]] const Cell* cell(const QString& label) const;
  // Whether `period` of this day is the current one at `now` (local time).
  [[nodiscard]] bool isCurrentPeriod(const Period& period, const DateTime& now) const;

  // "7:5" → 425; anything but two integer parts → -1.
  [[nodiscard]] static int parseHmToMinutes(const QString& text);
  // The officer (建除十二神) at (day branch − month branch) mod 12, followed by "日".
  [[nodiscard]] static QString officerOf(int dayBranchIndex, int monthBranchIndex);
  // 初一 … 三十.
  [[nodiscard]] static QString lunarDayName(int lunarDay);
  // 鼠 … 猪 by branch index (子 = 0).
  [[nodiscard]] static QString animalOf(int branchIndex);
  // "一白 水星" for the flying star of index 0 … 8.
  [[nodiscard]] static QString nineStarName(int index);
  // The 彭祖百忌 of a day's stem and branch, joined by a blank.
  [[nodiscard]] static QString pengZuOf(int stemIndex, int branchIndex);
};
