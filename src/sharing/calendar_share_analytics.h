#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CalendarItem;
class Engine;

// The usage reports of sharing: every step is the feature "calendar_share" with
// its action first, a summary of the items it concerns, then its own parameters
// (texts "true"/"false" for flags). Reporting never fails the caller.
class CalendarShareAnalytics final {
 public:
  using ItemPtr = std::shared_ptr<const CalendarItem>;
  static constexpr const char* feature = "calendar_share";

  // The summary of `items` when given, then `params` (which win on a shared key),
  // handed to the engine's usage port as the feature's named action.
  static void report(Engine& engine, const QString& action, const std::optional<QList<ItemPtr>>& items = std::nullopt,
                     const Json& params = Json::object());
  // "item_count", "item_types" (distinct share types, sorted, joined by ","), a
  // count per share type, "with_reminder_count" and "all_day_count".
  [[nodiscard]] static Json itemSummary(const QList<ItemPtr>& items);
  // "todo" for a to-do, else the special-day kind: "anniversary", "birthday",
  // "countdown", or "event".
  [[nodiscard]] static QString shareType(const CalendarItem& item);
  // "true" or "false".
  [[nodiscard]] static const char* flag(bool value) { return value ? "true" : "false"; }
};
