#pragma once

#include "days_matter/special_event_entries.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

// The list row of anything counted in days: a date block (month, day, weekday),
// a title with an optional subtitle, and a badge with the day count. Values and
// geometry only; ui/special_event_row_painter draws them.

struct EventDateBlock {
  DateTime date;
  QColor accentColor;
  std::optional<QString> topLabel;
  std::optional<QString> mainLabel;

  // The three lines: top ("3月" or the top label), main (the day or the main
  // label), bottom ("周一" … "周日"). The labels count only when both are given.
  struct Lines {
    QString top, main, bottom;
    bool customMain = false;  // drawn smaller than a day number
  };
  [[nodiscard]] Lines lines() const;
};

struct EventCountdownBadge {
  int dayCount = 0;  // never negative
  QColor accentColor;
  std::optional<QString> label;
  bool isPast = false;

  // The chip's text: the label, else "已经" for a past non-zero count; empty: no chip.
  [[nodiscard]] QString chipText() const;
  // "今天" for 0, else the number (followed by a small " 天").
  [[nodiscard]] QString countText() const;
  [[nodiscard]] bool isToday() const { return dayCount == 0; }
};

struct SpecialEventRow {
  DateTime date;
  QString title;
  QString subtitle;
  QColor accentColor;
  int dayCount = 0;
  std::optional<QString> badgeLabel;
  int subtitleMaxLines = 1;
  bool isPast = false;
  bool starred = false;  // the lists' leading star
  std::optional<QString> dateBlockTopLabel;
  std::optional<QString> dateBlockMainLabel;
  bool showDateBlock = true;
  QString eventId;  // what a tap opens

  [[nodiscard]] EventDateBlock dateBlock() const {
    return {date, accentColor, dateBlockTopLabel, dateBlockMainLabel};
  }
  [[nodiscard]] EventCountdownBadge badge() const { return {dayCount, accentColor, badgeLabel, isPast}; }
};

// Where the parts of a row go inside its slot (the full list width).
struct SpecialEventRowGeometry {
  QRectF card, dateBlock, title, subtitle, badge;
  static constexpr double kGap = 8;
  static constexpr double kBadgeWidth = 92;
  [[nodiscard]] static double height(const SpecialEventRow& row);
  [[nodiscard]] static SpecialEventRowGeometry of(const QRectF& slot, const SpecialEventRow& row);
};

// The rows of the three special-day lists.
namespace SpecialEventRows {
inline const QColor birthdayRowColor = QColor(0xFF4A90D9u);
inline const QColor birthdayColor = QColor(0xFF448AFFu);
inline const QColor anniversaryColor = QColor(0xFFFF5722u);
inline const QColor countdownColor = QColor(0xFF009688u);
inline const QColor starColor = QColor(0xFFFFA000u);

[[nodiscard]] SpecialEventRow birthdayRow(const BirthdayEntry& entry);
[[nodiscard]] SpecialEventRow anniversaryRow(const AnniversaryEntry& entry);
[[nodiscard]] SpecialEventRow countdownRow(const AnniversaryEntry& entry);
// The short lunar day name: 初一 … 初十, 十一 … 十九, 二十, 廿一 … 廿九, 三十.
[[nodiscard]] QString lunarDayShortName(int day);
}  // namespace SpecialEventRows
