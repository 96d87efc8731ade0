#pragma once

#include "common/ui/ov_widget.h"
#include "picker/quick_date_picker_model.h"

#include <functional>
#include <optional>

class OvButton;
class OvModalDialog;

// The quick date chooser: six cells of common dates, an optional "清除日期" and
// "选择其他日期" for the full date picker.
class QuickDatePickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<QuickDatePickerResult>)>;

  QuickDatePickerWidget(Engine& engine, std::vector<QuickDateGridItem> items, DateTime initial, bool showClear,
                        QWidget* parent = nullptr);

  [[nodiscard]] const std::vector<QuickDateGridItem>& items() const { return _items; }
  [[nodiscard]] QWidget* cell(int index) const { return _cells.at(size_t(index)); }
  [[nodiscard]] QWidget* clearButton() const { return _clear; }
  [[nodiscard]] QWidget* otherDateButton() const { return _other; }
  // The answer is handed over when the picker's dialog closes.
  void choose(const DateTime& date);
  void clearDate();
  void openFullPicker();
  [[nodiscard]] const std::optional<QuickDatePickerResult>& answer() const { return _answer; }

 private:
  void finish(std::optional<QuickDatePickerResult> result);

  std::vector<QuickDateGridItem> _items;
  DateTime _initial;
  std::vector<QWidget*> _cells;
  QWidget* _clear = nullptr;
  QWidget* _other = nullptr;
  std::optional<QuickDatePickerResult> _answer;
};

// Opens the chooser and returns at once; `done` gets exactly one answer: a chosen
// date (local midnight), `cleared`, or nothing when it was dismissed.
OvModalDialog* showQuickDatePicker(Engine& engine, QWidget* context, std::optional<DateTime> initial,
                                   QuickDatePickerWidget::Done done, bool showClear = false);

// The editors' "快捷" button before the start date: a small tonal pill, 26 high,
// whose size is the size it paints.
OvButton* makeQuickDateButton(Engine& engine, QWidget* parent = nullptr);
