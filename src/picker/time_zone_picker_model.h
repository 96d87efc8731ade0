#pragma once

#include "time/time_zone_catalog.h"

#include <QString>

#include <optional>
#include <vector>

// The zone picker's list: every zone of the database in catalogue order, fixed
// at one instant, and the choices that match the typed text.
class TimeZonePickerModel final {
 public:
  explicit TimeZonePickerModel(std::vector<TimeZoneChoice> choices);
  // The catalogue at an instant (the picker passes the present moment).
  [[nodiscard]] static TimeZonePickerModel atInstant(const DateTime& at);

  [[nodiscard]] const std::vector<TimeZoneChoice>& choices() const { return _choices; }
  [[nodiscard]] const QString& query() const { return _query; }
  // The text as typed; the filter follows at once.
  void setQuery(const QString& query);
  // Indices into `choices()` of the matching choices, in catalogue order.
  [[nodiscard]] const std::vector<int>& filtered() const { return _filtered; }
  [[nodiscard]] QString countText() const { return QString::number(_filtered.size()) + QStringLiteral(" 个时区"); }
  // Whether the zone keeps daylight-saving time at the list's instant.
  [[nodiscard]] bool isDst(int choice) const;
  [[nodiscard]] const QString& offsetText(int choice) const { return _offsets[size_t(choice)]; }

  // What Enter picks: the first choice matching the trimmed text, or for no text
  // the selected zone when it is in the list.
  [[nodiscard]] std::optional<QString> enterPick(const QString& text, const QString& selectedZoneId) const;

 private:
  [[nodiscard]] bool matches(int choice, const QString& searchableQuery) const;

  std::vector<TimeZoneChoice> _choices;
  std::vector<QString> _haystacks;  // what a query is looked for in, lower-cased
  std::vector<QString> _offsets;
  QString _query;
  std::vector<int> _filtered;
};
