#pragma once

#include "picker/date_info.h"

#include <functional>
#include <optional>

class Engine;
class QWidget;
class OvModalDialog;

// The column date pickers: the wheel picker in a bottom sheet in the phone layout,
// the drop-down picker in a dialog 460 wide otherwise. `onSelect` runs only when a
// date is confirmed, after the picker has closed.
class DatePicker final {
 public:
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateInfo& initial,
                             std::function<void(const DateInfo&)> onSelect, PickerDateType type,
                             PickerFormatType format = PickerFormatType::ymd,
                             std::optional<PickerDateRange> range = std::nullopt);
};
