#pragma once

#include "common/ui/ov_widget.h"
#include "record/record_form_state.h"

#include <functional>
#include <memory>
#include <optional>

class OvButton;
class OvSegmentedControl;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordManager;

// The one editor of a tracking record: a new record (possibly of a new
// tracker) or a stored one, with the tracker's icon, colour, mode and tag.
class CreateRecordWidget final : public OvWidget {
  Q_OBJECT

 public:
  CreateRecordWidget(Engine& engine, std::optional<RecordItem> record, const RecordFormPresets& presets,
                     bool showActions, QWidget* parent = nullptr);
  ~CreateRecordWidget() override;

  // After a save or a delete.
  std::function<void()> onSaved;
  // On every change of the name field: whether the form can be saved.
  std::function<void(bool)> onCanSaveChanged;
  // Closes the surrounding dialog (its own "创建", "保存" and "删除" call it).
  std::function<void()> closeRoute;

  [[nodiscard]] bool canSave() const { return _state.canSave(); }
  // The record the fields make, or none (the name field then shows its message).
  [[nodiscard]] std::optional<RecordItem> buildRecord();
  // Stores the record, queues its upload, writes the tracker settings, then
  // `onSaved`; closes when `close`. `done(false)` for a blank name or a failed write.
  void onSave(bool close, std::function<void(bool)> done = {});
  void _deleteRecord();

  [[nodiscard]] RecordFormState& state() { return _state; }
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLineEdit* valueField() const { return _value; }
  [[nodiscard]] QLineEdit* unitField() const { return _unit; }
  [[nodiscard]] QLineEdit* typeField() const { return _type; }
  [[nodiscard]] QPushButton* saveButton() const { return _save; }
  [[nodiscard]] QPushButton* deleteButton() const { return _delete; }
  [[nodiscard]] QLabel* nameError() const { return _nameError; }
  [[nodiscard]] QLabel* inheritedBanner() const { return _inheritedBanner; }
  [[nodiscard]] QPlainTextEdit* descriptionField() const { return _desc; }

  void _openIconColorPicker();
  void _openRecordPicker();
  void _showTagPicker();
  void _selectDate();
  void _selectTime();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void syncFromState();  // the widgets show the state
  void onNameEdited(const QString& text);
  void writeSettings(const QString& name, RecordFormSettingsWrites writes, std::function<void(QString)> done);

  RecordManager& _records;
  RecordFormState _state;
  bool _showActions;
  bool _syncing = false;
  bool _saving = false;
  bool _focusedOnce = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  OvSegmentedControl* _mode = nullptr;
  QPushButton* _tagButton = nullptr;
  QPushButton* _templateButton = nullptr;
  QPushButton* _iconTile = nullptr;
  QLineEdit* _name = nullptr;
  QLabel* _nameError = nullptr;
  QLabel* _inheritedBanner = nullptr;
  QLineEdit* _value = nullptr;
  QLineEdit* _unit = nullptr;
  QLineEdit* _type = nullptr;
  QPushButton* _history = nullptr;
  QPlainTextEdit* _desc = nullptr;
  QPushButton* _dateButton = nullptr;
  QPushButton* _timeButton = nullptr;
  QPushButton* _save = nullptr;
  QPushButton* _delete = nullptr;
};

// Opens the form in a dialog 420 wide; `done(true)` when it saved or deleted a record.
void showRecordForm(Engine& engine, QWidget* context, std::optional<RecordItem> record,
                    const RecordFormPresets& presets, std::function<void(bool saved)> done = {});
