#pragma once

#include "common/ui/ov_widget.h"
#include "picker/time_info.h"
#include "picker/wheel_column_geometry.h"

#include <functional>

class OvButton;
class OvModalDialog;
class WheelColumn;

// The hour and minute wheels under "取消" and "确定".
class TimePickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int kContentHeight = 342;

  TimePickerWidget(Engine& engine, TimeInfo initialTime, std::function<void(const TimeInfo&)> onConfirm,
                   QWidget* parent = nullptr);

  [[nodiscard]] const TimeInfo& selectedTime() const { return _selectedTime; }
  [[nodiscard]] WheelColumn* hourColumn() const { return _hourColumn; }
  [[nodiscard]] WheelColumn* minuteColumn() const { return _minuteColumn; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }


 protected:
  // The wheels take the keyboard when the picker opens, not the first button.
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void(const TimeInfo&)> _onConfirm;
  WheelColumnController _hourController;
  WheelColumnController _minController;
  TimeInfo _selectedTime;
  WheelColumn* _hourColumn = nullptr;
  WheelColumn* _minuteColumn = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
  bool _closed = false;
};

class TimePicker final {
 public:
  // Opens the picker (a bottom sheet in the phone layout, else a small dialog) and
  // returns at once; `onConfirm` runs only for "确定".
  static OvModalDialog* show(Engine& engine, QWidget* context, TimeInfo initialTime,
                             std::function<void(const TimeInfo&)> onConfirm);
};
