#pragma once

#include "common/ov_menu.h"
#include "utils/shared_list.h"

#include <QList>
#include <QString>

#include <functional>

struct CalendarAccount;
class Engine;
class OvPickerButton;

// The calendar pickers of the settings: a face with the calendar's colour dot and name,
// and a 180-wide menu of the writable calendars under their accounts' names, optionally
// led by "上次使用" ("__last_used__").
class DefaultCalendarPicker final {
 public:
  static constexpr const char* lastUsed = "__last_used__";
  static constexpr double menuWidth = 180;
  static constexpr double menuMaxHeight = 320;

  // The menu for `accounts` with `selected` checked; an account without writable
  // calendars has no heading.
  [[nodiscard]] static QList<OvMenuSection> menuSections(const SharedList<CalendarAccount>& accounts, const QString& selected,
                                                         bool withLastUsed);
  // The button; a choice reports the chosen value (a calendar id or "__last_used__").
  [[nodiscard]] static OvPickerButton* make(Engine& engine, const QString& value, bool withLastUsed,
                                            std::function<void(const QString&)> onChanged, double maxWidth = 130);
};
