#pragma once

#include "time/date_time.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct HolidayItem;

// The texts of the assistant's welcome screen: the holiday-dependent examples,
// the capability cards and the quick chips.
struct AiWelcomeExamples {
  QString leave;   // a leave-planning request about the next holiday
  QString makeup;  // a request about its adjusted working days
  QString date;    // a request for its date

  struct Card {
    QString icon;  // Material icon name
    QString title;
    QString example;
  };

  // The examples for the holiday next on or after `today` among the enabled
  // holidays; `dateOf` gives a holiday's day in a year, or none.
  [[nodiscard]] static AiWelcomeExamples forHolidays(
      const std::vector<HolidayItem>& enabled, const std::function<std::optional<DateTime>(const HolidayItem&, int)>& dateOf,
      const DateTime& today);
  [[nodiscard]] static QString holidayLabel(const HolidayItem& holiday);
  [[nodiscard]] static bool holidayMatches(const HolidayItem& holiday, const QString& term);

  // The 28 capability cards, four rows of seven, row by row.
  [[nodiscard]] QList<Card> capabilityCards() const;
  [[nodiscard]] QStringList quickChipTexts() const;
  // What a chip puts into the input: its text without the leading run of
  // characters that are neither CJK ideographs nor ASCII word characters.
  [[nodiscard]] static QString chipInput(const QString& chip);
};
