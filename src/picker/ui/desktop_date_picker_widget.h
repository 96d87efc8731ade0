#pragma once

#include "common/ui/ov_widget.h"
#include "picker/desktop_date_picker_model.h"

#include <functional>

class OvButton;
class OvTabController;
class QComboBox;
class QHBoxLayout;
class QLabel;
class StyledTabBar;

// The drop-down date picker of the desktop dialog: a title or the solar/lunar
// tabs, the year, month and day drop-downs, "取消" and "确定".
class DesktopDatePickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int kDialogWidth = 460;

  DesktopDatePickerWidget(Engine& engine, const DateInfo& initial, PickerDateType type, PickerFormatType format,
                          std::function<void(const DateInfo&)> onSelect, QWidget* parent = nullptr);

  [[nodiscard]] const DesktopDatePickerModel& model() const { return _model; }
  [[nodiscard]] QComboBox* yearBox() const { return _year; }
  [[nodiscard]] QComboBox* monthBox() const { return _month; }
  [[nodiscard]] QComboBox* dayBox() const { return _day; }
  [[nodiscard]] StyledTabBar* tabBar() const { return _tabBar; }
  [[nodiscard]] OvTabController* tabController() const { return _tabs; }
  [[nodiscard]] QLabel* titleLabel() const { return _title; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }

  void switchCalendarType(bool lunar);
  // Offers only the days of `range` (a Gregorian picker).
  void setRange(const PickerDateRange& range);

 private:
  void redraw();

  DesktopDatePickerModel _model;
  std::function<void(const DateInfo&)> _onSelect;
  OvTabController* _tabs = nullptr;
  StyledTabBar* _tabBar = nullptr;
  QLabel* _title = nullptr;
  QComboBox* _year = nullptr;
  QComboBox* _month = nullptr;
  QComboBox* _day = nullptr;
  QWidget* _yearShell = nullptr;
  QHBoxLayout* _row = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
  bool _redrawing = false;
  bool _closed = false;
};
