#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/custom_recurrence_model.h"

#include <functional>
#include <optional>

class OvBoolControl;
class OvButton;
class PickerOptionRow;
class QComboBox;
class OvSegmentedControl;
class QLabel;
class QLineEdit;
class QPushButton;
class RecurrenceSkipOptions;

// A stepper with a typed field between "−" and "+", held within 1..maximum.
class NumberSpinner final : public OvWidget {
  Q_OBJECT

 public:
  NumberSpinner(Engine& engine, int value, int maximum, std::function<void(int)> onChanged, QWidget* parent = nullptr);
  void setValue(int value);
  void setMaximum(int maximum);
  [[nodiscard]] int value() const { return _value; }
  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] QPushButton* minusButton() const { return _minus; }
  [[nodiscard]] QPushButton* plusButton() const { return _plus; }
  void commit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void step(int delta);
  void sync();

  int _value;
  int _maximum;
  std::function<void(int)> _onChanged;
  QPushButton* _minus;
  QLineEdit* _field;
  QPushButton* _plus;
};

// The custom repeat editor: frequency and interval, weekdays, month days or
// the N-th weekday, the end, and the rest-day switch.
class CustomRecurrencePicker final : public OvWidget {
  Q_OBJECT

 public:
  CustomRecurrencePicker(Engine& engine, const std::optional<EventRecurrence>& initial, bool allowDateSkip,
                         bool preferCount, std::optional<DateTime> start, QWidget* parent = nullptr);

  [[nodiscard]] CustomRecurrenceModel& model() { return _model; }
  // The confirmed rule; none until "确定".
  [[nodiscard]] const std::optional<EventRecurrence>& result() const { return _result; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  // The monthly rule's mode: by day of the month (true) or by N-th weekday (false).
  [[nodiscard]] OvSegmentedControl* monthlyMode() const { return _monthlyMode; }
  void confirm();

 private:
  void sync();
  QWidget* card(const QString& title, const QString& subtitle, QWidget* trailing, QLayout* body,
                QWidget* underCaption = nullptr);

  CustomRecurrenceModel _model;
  std::optional<EventRecurrence> _result;
  QLabel* _summary = nullptr;
  NumberSpinner* _interval = nullptr;
  QComboBox* _unit = nullptr;
  RecurrenceSkipOptions* _skip = nullptr;
  QWidget* _weeklyCard = nullptr;
  QList<QPushButton*> _weekdayChips;
  QWidget* _monthlyCard = nullptr;
  OvSegmentedControl* _monthlyMode = nullptr;  // by day of the month, or by N-th weekday
  QWidget* _monthDayGrid = nullptr;
  QList<QPushButton*> _monthDayChips;
  QWidget* _nthRow = nullptr;
  NumberSpinner* _weekNumber = nullptr;
  QComboBox* _nthWeekday = nullptr;
  OvBoolControl* _endSwitch = nullptr;
  QWidget* _endBody = nullptr;
  PickerOptionRow* _byCount = nullptr;
  NumberSpinner* _count = nullptr;
  QLabel* _countHint = nullptr;
  PickerOptionRow* _byDate = nullptr;
  OvButton* _dateButton = nullptr;
  OvButton* _confirm = nullptr;
};
