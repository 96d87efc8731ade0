#pragma once

#include "date_tools/date_interval_state.h"
#include "common/ui/ov_widget.h"

class DateCalcWorkDetails;
class DateCalcDateButton;
class DateCalcMetric;
class DateCalcScope;
class DateCalcText;
class OvPickerButton;
class QWidget;

// The "日期间隔" tab: the distance between two days, the calendar span, and the
// working and rest days under the calculator's work rule.
class DateIntervalPage final : public OvWidget {
  Q_OBJECT
 public:
  DateIntervalPage(Engine& engine, DateCalcScope& scope, QWidget* parent = nullptr);

  [[nodiscard]] DateIntervalState& state() { return _state; }
  // Applies a change to the state and shows the new result.
  void change(const std::function<void(DateIntervalState&)>& mutate);
  void copyResult();

 private:
  void show();

  DateCalcScope& _scope;
  DateIntervalState _state;
  DateCalcDateButton* _startButton;
  DateCalcDateButton* _endButton;
  DateCalcMetric* _distance;
  DateCalcMetric* _weeks;
  DateCalcText* _span;
  DateCalcText* _note;
  OvPickerButton* _modePicker;
  DateCalcMetric* _workdays;
  DateCalcMetric* _restDays;
  DateCalcWorkDetails* _details;
  OvPickerButton* _rulePicker;
};

// The "工作日规则" picker of a tab: "中国大陆调休" or "周一至周五".
[[nodiscard]] QWidget* dateCalcWorkRule(Engine& engine, DateCalcScope& scope, OvPickerButton** picker = nullptr);
