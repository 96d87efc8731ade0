#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/reminder_picker_model.h"

#include <functional>
#include <optional>

class OvBoolControl;
class OvButton;
class OvSegmentedControl;
class OvModalDialog;
class PickerOptionRow;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The multi-reminder list: presets, custom rows, "添加自定义提醒" and the
// "持续提醒" switch.
class ReminderMultiPickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  ReminderMultiPickerWidget(Engine& engine, const std::optional<QList<EventReminder>>& reminders,
                            ReminderPickerType type, bool phone, std::function<void(QList<EventReminder>)> onChanged,
                            QWidget* parent = nullptr);

  [[nodiscard]] ReminderMultiPickerModel& model() { return _model; }
  [[nodiscard]] QList<PickerOptionRow*> presetRows() const { return _presetRows; }
  void editCustom(const std::optional<ReminderTrigger>& existing);
  void confirm();
  // The continuous switch: turning it on while the global switch is off asks first.
  void changeContinuous(bool on);

 private:
  void rebuildCustomRows();
  void sync();

  ReminderMultiPickerModel _model;
  std::function<void(QList<EventReminder>)> _onChanged;
  QList<PickerOptionRow*> _presetRows;
  QVBoxLayout* _customBox = nullptr;
  QList<PickerOptionRow*> _customRows;
  OvBoolControl* _continuous = nullptr;
  OvButton* _clear = nullptr;
  bool _promptingContinuous = false;
};

// The custom reminder dialog: a relative amount before or after the start,
// before the end, or a fixed moment; or, for all-day items, the day or some
// days before at a whole hour.
class CustomReminderDialog final : public OvWidget {
  Q_OBJECT

 public:
  CustomReminderDialog(Engine& engine, const CustomReminderModel::Inputs& inputs, QWidget* parent = nullptr);
  [[nodiscard]] CustomReminderModel& model() { return _model; }
  [[nodiscard]] const std::optional<ReminderTrigger>& result() const { return _result; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  // The switch of the trigger types (several allowed) and that of the all-day face.
  [[nodiscard]] OvSegmentedControl* typeSwitch() const { return _typeSwitch; }
  [[nodiscard]] OvSegmentedControl* allDayModeSwitch() const { return _modeSwitch; }
  void submit();

  // Opens the dialog; `done` runs once with the trigger, or none when cancelled.
  static OvModalDialog* show(Engine& engine, QWidget* context, const CustomReminderModel::Inputs& inputs,
                             std::function<void(std::optional<ReminderTrigger>)> done);

 private:
  void sync();

  CustomReminderModel _model;
  std::optional<ReminderTrigger> _result;
  QWidget* _relative = nullptr;
  QWidget* _absolute = nullptr;
  OvSegmentedControl* _typeSwitch = nullptr;
  QLabel* _amountLabel = nullptr;
  QLineEdit* _amount = nullptr;
  QComboBox* _unit = nullptr;
  OvButton* _dateButton = nullptr;
  OvButton* _timeButton = nullptr;
  OvSegmentedControl* _modeSwitch = nullptr;
  QWidget* _daysBox = nullptr;
  QLineEdit* _days = nullptr;
  QComboBox* _hour = nullptr;
  OvButton* _confirm = nullptr;
};

class ReminderPicker final {
 public:
  // Opens the picker and returns at once; `onChanged` runs once after "确定".
  static OvModalDialog* showMulti(Engine& engine, QWidget* context, const std::optional<QList<EventReminder>>& reminders,
                                  std::function<void(QList<EventReminder>)> onChanged, ReminderPickerType type);
};
