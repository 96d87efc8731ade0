#pragma once

#include "date_tools/date_reckoning_state.h"
#include "common/ui/ov_widget.h"

#include <array>

class DateCalcAmountField;
class DateCalcCard;
class DateCalcDateButton;
class DateCalcErrorCard;
class DateCalcScope;
class DateCalcText;
class OvBoolTile;
class OvPickerButton;
class OvSegmentedControl;
class SettingSwitchTile;

// The "日期推算" tab: a date reckoned forward or back by days, weeks, months and
// years (or all four), optionally by workdays, with the rest-day policy.
class DateReckoningPage final : public OvWidget {
  Q_OBJECT
 public:
  DateReckoningPage(Engine& engine, DateCalcScope& scope, QWidget* parent = nullptr);

  [[nodiscard]] DateReckoningState& state() { return _state; }
  void change(const std::function<void(DateReckoningState&)>& mutate);
  void copyResult();
  [[nodiscard]] DateCalcAmountField* amountField() const { return _amount; }
  [[nodiscard]] DateCalcAmountField* combinedField(DateOffsetUnit unit) const { return _combined[size_t(unit)]; }

 private:
  void show();

  DateCalcScope& _scope;
  DateReckoningState _state;
  OvBoolTile* _combinedSwitch;
  DateCalcDateButton* _startButton;
  OvSegmentedControl* _direction;
  QWidget* _single;
  DateCalcAmountField* _amount;
  OvSegmentedControl* _unit;
  QWidget* _combinedBox;
  std::array<DateCalcAmountField*, 4> _combined{};
  SettingSwitchTile* _workdays;
  OvPickerButton* _policy;
  DateCalcErrorCard* _error;
  DateCalcCard* _hint;
  DateCalcCard* _result;
  DateCalcText* _date;
  DateCalcText* _dateLine;
  DateCalcText* _distance;
  DateCalcText* _formula;
  DateCalcText* _notes;
};
