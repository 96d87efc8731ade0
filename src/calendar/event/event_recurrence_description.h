#pragma once

#include "calendar/event/event_recurrence.h"
#include "calendar/event/special_event_data.h"

#include <optional>

// The one-line Chinese name of a repeat rule ("每2周的周三，共10次").
namespace EventRecurrenceDescription {

[[nodiscard]] QString toDescription(const EventRecurrence& rule, const std::optional<DateTime>& start = std::nullopt,
                                    const std::optional<SpecialEventData>& specialData = std::nullopt);

}  // namespace EventRecurrenceDescription
