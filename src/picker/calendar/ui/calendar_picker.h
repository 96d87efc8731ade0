#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/calendar_picker_model.h"
#include "time/date_time.h"

#include <functional>

class OvButton;
class OvModalDialog;
class OvSegmentedControl;
class QLabel;
class CalendarPickerGrid;

// The month-grid date picker: a month title with arrows, the solar/lunar switch
// for type `all`, the day grid with lunar days, "取消" and "确定".
class CalendarPicker final : public OvWidget {
  Q_OBJECT

 public:
  CalendarPicker(Engine& engine, const DateTime& initial, PickerDateType pickerDateType, bool initIsLunar,
                 std::function<void(int, int, int)> onSelectCallback,
                 std::function<void(const DateInfo&)> onSelectDateInfoCallback, QWidget* parent = nullptr);

  // Opens the picker (a bottom sheet in the phone layout, a dialog otherwise) and
  // returns at once. "确定" calls the date-info callback when given, else the
  // year-month-day one, and then closes; cancelling calls nothing.
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateTime& initial, bool initIsLunar,
                             std::function<void(int, int, int)> onSelectCallback,
                             std::function<void(const DateInfo&)> onSelectDateInfoCallback,
                             PickerDateType pickerDateType = PickerDateType::solar);

  [[nodiscard]] const CalendarPickerModel& model() const { return _model; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] QWidget* grid() const;
  [[nodiscard]] OvSegmentedControl* calendarSwitch() const { return _switch; }
  [[nodiscard]] OvButton* titleButton() const { return _title; }
  // The label that shows the summary now: in the header row, or on its own line.
  [[nodiscard]] QLabel* summaryLabel() const;
  [[nodiscard]] OvButton* todayButton() const { return _today; }
  void moveMonth(int delta);
  void select(int year, int month, int day);

 private:
  void refresh();
  // The month jumper under the title.
  void openYearMonthPicker();

  CalendarPickerModel _model;
  std::function<void(int, int, int)> _onSelect;
  std::function<void(const DateInfo&)> _onSelectDateInfo;
  OvButton* _title = nullptr;
  QLabel* _summary = nullptr;
  QLabel* _summaryBelow = nullptr;  // the summary when the header row is too narrow
  int _sideWidth = 0;
  OvButton* _today = nullptr;
  CalendarPickerGrid* _grid = nullptr;
  OvSegmentedControl* _switch = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
  bool _closed = false;
};
