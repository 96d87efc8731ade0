#pragma once

#include "calendar/holiday/holiday_item.h"
#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class OvButton;
class OvModalDialog;
class OvTabController;
class OvTween;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;
class QPushButton;
class StyledTabBar;

// Adds a holiday to the holiday store or changes one: name, short name, kind of
// date rule, the date and the priority. Saving closes it with the result true.
class HolidayEditPage final : public OvWidget {
  Q_OBJECT

 public:
  HolidayEditPage(Engine& engine, std::optional<HolidayItem> holiday, bool isDialog, QWidget* parent = nullptr);
  ~HolidayEditPage() override;

  // Opens the editor over `context`'s window: as a dialog (at most 380 × 560, or
  // `dialogWidth` wide when given, as the calendar opens it) or as a full page;
  // `done(true)` after a successful save, `done(false)` otherwise.
  static OvModalDialog* open(Engine& engine, QWidget* context, std::optional<HolidayItem> holiday, bool isDialog,
                             std::function<void(bool)> done, int dialogWidth = 0);

  void saveHoliday();
  [[nodiscard]] bool isReadOnlyVariation() const;
  [[nodiscard]] HolidayType selectedType() const { return _selectedType; }
  [[nodiscard]] QString dateString() const;
  void setDate(int month, int day);
  void setSelectedType(HolidayType type);
  void setPriority(int priority);
  void pickDate();

  [[nodiscard]] QLineEdit* nameField() const { return _nameField; }
  [[nodiscard]] QLineEdit* shortNameField() const { return _shortNameField; }
  [[nodiscard]] QLabel* nameError() const { return _nameError; }
  [[nodiscard]] QLabel* dateError() const { return _dateError; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] QPushButton* dateRow() const { return _dateRow; }
  [[nodiscard]] StyledTabBar* typeSelector() const { return _typeBar; }
  [[nodiscard]] QComboBox* monthBox() const { return _monthBox; }
  [[nodiscard]] QComboBox* weekBox() const { return _weekBox; }
  [[nodiscard]] QComboBox* weekdayBox() const { return _weekdayBox; }
  [[nodiscard]] QSlider* prioritySlider() const { return _slider; }
  [[nodiscard]] int priority() const { return _priority; }
  // The date input's height now, and the height its contents take (it eases
  // there over 220 ms when they change).
  [[nodiscard]] int dateInputHeight() const;
  [[nodiscard]] int dateInputTargetHeight() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  QWidget* buildSectionCard(QWidget* content);
  QLabel* buildSectionLabel(const QString& text);
  QWidget* buildNameFields();
  QWidget* buildDateInput();
  QWidget* buildPrioritySlider();
  void refreshDateInput();
  void applyStyle();
  void close(bool saved);

  std::optional<HolidayItem> _holiday;
  bool _isDialog;
  HolidayType _selectedType = HolidayType::solar;
  int _priority = 0;
  int _month = 1;
  int _day = 1;
  int _weekOfMonth = 1;
  int _weekday = 1;

  OvTabController* _typeTabs = nullptr;
  StyledTabBar* _typeBar = nullptr;
  QLineEdit* _nameField = nullptr;
  QLineEdit* _shortNameField = nullptr;
  QLabel* _nameError = nullptr;
  QLabel* _dateError = nullptr;
  QStackedWidget* _dateStack = nullptr;
  OvTween* _dateHeight = nullptr;
  QPushButton* _dateRow = nullptr;
  QComboBox* _monthBox = nullptr;
  QComboBox* _weekBox = nullptr;
  QComboBox* _weekdayBox = nullptr;
  QSlider* _slider = nullptr;
  QLabel* _badge = nullptr;
  OvButton* _save = nullptr;
  QList<QLabel*> _captions;
  QList<QLabel*> _supporting;
  QList<QWidget*> _cards;
};
