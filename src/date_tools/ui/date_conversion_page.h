#pragma once

#include "common/ui/ov_widget.h"
#include "time/date_time.h"

class DateCalcDateButton;
class DateCalcText;
class DateCalcCard;
class OvSegmentedControl;
class DateConversionResultCard;

// The "公农历换算" tab: a day shown in the Gregorian and the lunar calendar, picked
// in either.
class DateConversionPage final : public OvWidget {
  Q_OBJECT
 public:
  explicit DateConversionPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] const DateTime& date() const { return _date; }
  [[nodiscard]] bool lunarInput() const { return _lunarInput; }
  void setLunarInput(bool lunar);
  // A picked day; one without a lunar form is refused with a toast.
  void pick(const DateTime& date);

 private:
  void show();

  DateTime _date;
  bool _lunarInput = false;
  OvSegmentedControl* _mode;
  DateCalcDateButton* _button;
  DateCalcText* _help;
  DateConversionResultCard* _solar;
  DateConversionResultCard* _lunar;
  DateCalcCard* _noLunar;
};
