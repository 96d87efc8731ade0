#pragma once

#include "utils/json.h"

#include <QString>

#include <memory>
#include <optional>

class CalendarEvent;
class CalendarItem;
class DateTime;

// Which store an edit request is about, decided from its words and, for a
// request that points back, from the conversation's most recent entity:
// "note", "record", "course", "calendar", or none.
class AIEntityTarget final {
 public:
  AIEntityTarget() = delete;
  // `recentEntities`: context maps, most recent first.
  [[nodiscard]] static std::optional<QString> mutationDomain(const QString& action, const QString& input,
                                                             const Json& recentEntities);
};

// Checks of the events and to-dos the service changed, before anything is saved.
class AIEventMutation final {
 public:
  AIEventMutation() = delete;
  // The refusal text when the change is unusable: a raw "start" or "end" that is
  // no date, a blank title, or an end before the start.
  [[nodiscard]] static std::optional<QString> validate(const CalendarItem& item, const Json& rawChanges);
  // A copy of the master whose excluded dates hold the occurrence's calendar day;
  // the refusal text when the replacement is unusable.
  struct Detached {
    std::optional<QString> error;
    std::shared_ptr<CalendarEvent> master;
  };
  [[nodiscard]] static Detached seriesExcludingInstance(const CalendarEvent& master, const DateTime& occurrenceDate,
                                                        const CalendarItem& replacement);
};
