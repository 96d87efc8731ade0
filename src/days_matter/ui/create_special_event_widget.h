#pragma once

#include "common/ui/ov_widget.h"
#include "days_matter/create_special_event_widget_state.h"

#include <functional>
#include <memory>

class AnniversarySettingsPanel;
class CountdownRepeatPanel;
class OvBoolTile;
class OvButton;
class OvPickerButton;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

// The form that creates or edits a birthday, an anniversary or a countdown:
// name, date (with its badge), cover, reminders, the milestone panel
// (anniversaries), the repeat panel (countdowns), the no-year switch
// (birthdays) and the save button. State and saving live in
// CreateSpecialEventWidgetState.
class CreateSpecialEventWidget final : public OvWidget {
  Q_OBJECT

 public:
  CreateSpecialEventWidget(Engine& engine, EventManager& store, CreateSpecialEventWidgetState::Inputs inputs,
                           QWidget* parent = nullptr);
  ~CreateSpecialEventWidget() override;

  [[nodiscard]] CreateSpecialEventWidgetState& state() { return *_state; }
  [[nodiscard]] bool canSave() const { return _state->canSave(); }
  void onSave(bool close = true, std::function<void(bool)> done = {});
  // The accent colour of a kind.
  [[nodiscard]] static QColor typeColor(SpecialEventType type);
  // Runs after each save that stored the special day.
  std::function<void()> onCommitted;

  // Controls, for tests.
  [[nodiscard]] QLineEdit* titleField() const { return _title; }
  [[nodiscard]] QWidget* dateRow() const { return _dateRow; }
  [[nodiscard]] QLabel* dateText() const { return _dateText; }
  [[nodiscard]] QLabel* badge() const { return _badge; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] AnniversarySettingsPanel* anniversaryPanel() const { return _anniversary; }
  [[nodiscard]] CountdownRepeatPanel* repeatPanel() const { return _repeat; }
  [[nodiscard]] OvBoolTile* noYearTile() const { return _noYear; }
  [[nodiscard]] QWidget* reminderRow() const { return _reminderRow; }
  [[nodiscard]] OvPickerButton* anniversaryReminderButton() const { return _anniversaryReminder; }
  [[nodiscard]] QWidget* coverTile(const QString& key) const;

  void pickDate();
  void openReminderPicker(bool vibrate = true);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CreateSpecialEventWidgetState::Hooks hooks();
  QWidget* buildNameRow();
  QWidget* buildDateRow();
  QWidget* buildCoverPicker();
  QWidget* buildReminderRow();
  void syncDate();
  void syncReminders();
  void syncCovers();

  std::unique_ptr<CreateSpecialEventWidgetState> _state;
  QColor _accent;
  bool _focusedOnce = false;
  QWidget* _card = nullptr;
  QLineEdit* _title = nullptr;
  QWidget* _dateRow = nullptr;
  QLabel* _dateText = nullptr;
  QLabel* _badge = nullptr;
  QLabel* _chevron = nullptr;
  QList<QWidget*> _coverTiles;
  QWidget* _reminderRow = nullptr;
  QHBoxLayout* _reminderChips = nullptr;
  OvPickerButton* _anniversaryReminder = nullptr;
  AnniversarySettingsPanel* _anniversary = nullptr;
  CountdownRepeatPanel* _repeat = nullptr;
  OvBoolTile* _noYear = nullptr;
  OvButton* _save = nullptr;
};
