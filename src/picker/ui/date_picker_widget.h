#pragma once

#include "common/ui/ov_widget.h"
#include "picker/wheel_column_geometry.h"
#include "picker/wheel_date_picker_model.h"

#include <QTimer>

#include <functional>

class OvButton;
class OvSegmentedControl;
class WheelColumn;

// The wheel date picker of the bottom sheet: "取消", the solar/lunar switch for
// type `all`, "确定", and the year, month and day wheels. A month change settles
// 200 ms after the month wheel last moved (or at once on "确定").
class DatePickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int kSheetHeight = 342;
  static constexpr int kMonthSettleMs = 200;

  DatePickerWidget(Engine& engine, const DateInfo& initial, PickerDateType type, PickerFormatType format,
                   std::function<void(const DateInfo&)> onSelect, QWidget* parent = nullptr);

  [[nodiscard]] const WheelDatePickerModel& model() const { return _model; }
  [[nodiscard]] WheelColumn* yearColumn() const { return _yearColumn; }
  [[nodiscard]] WheelColumn* monthColumn() const { return _monthColumn; }
  [[nodiscard]] WheelColumn* dayColumn() const { return _dayColumn; }
  [[nodiscard]] OvSegmentedControl* calendarSwitch() const { return _switch; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] bool isMonthPending() const { return _monthTimer.isActive(); }

  void switchCalendar(bool lunar);
  void confirm();
  void cancel();


 protected:
  // The wheels take the keyboard when the picker opens, not the first button.
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleDayUpdate(int monthPosition);
  void flushMonth();
  void closePicker(bool confirmed);

  WheelDatePickerModel _model;
  std::function<void(const DateInfo&)> _onSelect;
  WheelColumnController _yearController;
  WheelColumnController _monthController;
  WheelColumnController _dayController;
  WheelColumn* _yearColumn = nullptr;
  WheelColumn* _monthColumn = nullptr;
  WheelColumn* _dayColumn = nullptr;
  OvSegmentedControl* _switch = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
  QTimer _monthTimer;
  bool _closed = false;
};
