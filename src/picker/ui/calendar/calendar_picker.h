#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/calendar_picker_model.h"
#include "time/date_time.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class EventManager;
class MonthView;
class OvAppBarActionButton;
class OvButton;
class OvModalDialog;
class OvSegmentedControl;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class TodoManager;

// The month-grid date picker: what is picked with the solar/lunar switch (type
// `all`) and "今天", a month navigator whose title opens the month jumper, the
// app's month grid over empty stores, and "取消" / "确定". The grid always shows
// solar months; lunar mode changes only the summary and the answer.
class CalendarPicker final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 460;  // outside the phone layout
  static constexpr int kPadding = 12;

  CalendarPicker(Engine& engine, const DateTime& initial, PickerDateType pickerDateType, bool initIsLunar,
                 std::function<void(int, int, int)> onSelectCallback,
                 std::function<void(const DateInfo&)> onSelectDateInfoCallback, int width = kWidth,
                 QWidget* parent = nullptr);
  ~CalendarPicker() override;

  // Opens the picker (a bottom sheet in the phone layout, a dialog otherwise) and
  // returns at once. "确定" calls the date-info callback when given, else the
  // year-month-day one, and then closes; cancelling calls nothing. A year below 1
  // stands for the current year. `cornerRadius` rounds the dialog's card.
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateTime& initial, bool initIsLunar,
                             std::function<void(int, int, int)> onSelectCallback,
                             std::function<void(const DateInfo&)> onSelectDateInfoCallback,
                             PickerDateType pickerDateType = PickerDateType::solar,
                             std::optional<PickerDateRange> range = std::nullopt, double cornerRadius = 16);

  [[nodiscard]] const CalendarPickerModel& model() const { return _model; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] MonthView* grid() const { return _grid; }
  [[nodiscard]] OvSegmentedControl* calendarSwitch() const { return _switch; }
  [[nodiscard]] QAbstractButton* titleButton() const { return _title; }
  [[nodiscard]] OvAppBarActionButton* previousButton() const { return _prev; }
  [[nodiscard]] OvAppBarActionButton* nextButton() const { return _next; }
  // The label that shows the summary now: in the header row, or on its own line.
  [[nodiscard]] QLabel* summaryLabel() const;
  [[nodiscard]] OvButton* todayButton() const { return _today; }
  // The month jumper while it is open.
  [[nodiscard]] OvModalDialog* yearMonthOverlay() const;
  // Scrolls the grid by a month, as the chevrons do.
  void moveMonth(int delta);
  void select(int year, int month, int day);
  // Offers only the days of `range`: a tap on another day takes the grid back to the picked one.
  void setRange(const PickerDateRange& range);

 private:
  void refresh();
  // A new grid at the model's grid month, with the picked day selected.
  void rebuildGrid();
  void openYearMonthPicker();

  CalendarPickerModel _model;
  std::function<void(int, int, int)> _onSelect;
  std::function<void(const DateInfo&)> _onSelectDateInfo;
  // Empty stores for the grid, which shows no items.
  std::unique_ptr<EventManager> _events;
  std::unique_ptr<TodoManager> _todos;
  int _innerWidth;
  int _sideWidth = 0;
  QLabel* _summary = nullptr;
  QLabel* _summaryBelow = nullptr;  // the summary when the header row is too narrow
  OvButton* _today = nullptr;
  OvSegmentedControl* _switch = nullptr;
  QWidget* _navigator = nullptr;
  QAbstractButton* _title = nullptr;
  OvAppBarActionButton* _prev = nullptr;
  OvAppBarActionButton* _next = nullptr;
  QWidget* _gridBox = nullptr;
  MonthView* _grid = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
  QPointer<OvModalDialog> _overlay;
  bool _closed = false;
};
