#pragma once

#include "common/ui/ov_widget.h"
#include "picker/calendar/recurrence_picker_model.h"

#include <functional>
#include <optional>

class RecurrenceSkipOptions;
class OvButton;
class OvModalDialog;
class PickerOptionRow;
class QVBoxLayout;

// The repeat preset list with the rest-day switch, "取消" and "确定".
class RecurrencePickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  RecurrencePickerWidget(Engine& engine, const std::optional<EventRecurrence>& initial, std::optional<DateTime> start,
                         bool allowDateSkip, bool phone, std::function<void(std::optional<EventRecurrence>)> onSelect,
                         QWidget* parent = nullptr);

  [[nodiscard]] const RecurrencePickerModel& model() const { return _model; }
  [[nodiscard]] QList<PickerOptionRow*> rows() const { return _rows; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  void tapRow(int index);

 private:
  void sync();
  void deliver();

  RecurrencePickerModel _model;
  std::optional<DateTime> _start;
  bool _phone;
  std::function<void(std::optional<EventRecurrence>)> _onSelect;
  QList<PickerOptionRow*> _rows;
  RecurrenceSkipOptions* _skip = nullptr;
  OvButton* _cancel = nullptr;
  OvButton* _confirm = nullptr;
};

class RecurrencePicker final {
 public:
  // Opens the preset picker and returns at once; `onSelect` runs once after it
  // closed with a choice (none: the item no longer repeats).
  static OvModalDialog* show(Engine& engine, QWidget* context, std::function<void(std::optional<EventRecurrence>)> onSelect,
                             const std::optional<EventRecurrence>& initial, const std::optional<DateTime>& start,
                             bool allowDateSkip = true);
  // Opens the custom repeat editor; `done` runs once with the confirmed rule,
  // or none when cancelled.
  static OvModalDialog* showCustom(Engine& engine, QWidget* context, const std::optional<EventRecurrence>& initial,
                                   const std::optional<DateTime>& start, std::function<void(std::optional<EventRecurrence>)> done,
                                   bool allowDateSkip = true, bool preferCount = false);
};
