#pragma once

#include "date_tools/calc_date.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One calendar's card of the conversion tab: texts and badges (text, tone index:
// 0 blue, 1 teal, 2 amber, 3 purple).
struct DateConversionCard {
  QString title;
  QString copyText;
  QString mainText;
  QString secondaryText;
  QList<QPair<QString, int>> badges;
  bool operator==(const DateConversionCard&) const = default;
};

// The Gregorian card ("公历") and, from 1900-01-31 on, the lunar card ("农历") of a day.
[[nodiscard]] DateConversionCard solarConversionCard(const DateTime& date);
[[nodiscard]] std::optional<DateConversionCard> lunarConversionCard(const DateTime& date);
