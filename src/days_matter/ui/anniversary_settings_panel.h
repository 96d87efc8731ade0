#pragma once

#include "common/ui/ov_widget.h"
#include "days_matter/anniversary_settings_panel_state.h"

#include <QPointer>

class OvBoolTile;
class OvButton;
class OvPickerButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The anniversary's block of the special-day editor: the yearly switch with
// the editor's reminder row under it, the milestone switch, the template, the
// start-day rule, the milestone reminder and the milestone list with its
// inline editor. Changes go to `onChanged`; the editor hands them back with
// `setSettings`.
class AnniversarySettingsPanel final : public OvWidget {
  Q_OBJECT

 public:
  AnniversarySettingsPanel(Engine& engine, AnniversarySettings settings, std::optional<DateInfo> origin,
                           QWidget* annualFooter, QColor accent,
                           std::function<void(const AnniversarySettings&)> onChanged, QWidget* parent = nullptr);

  void setSettings(const AnniversarySettings& settings);
  void setOrigin(const std::optional<DateInfo>& origin);
  [[nodiscard]] bool commitPendingNode();
  [[nodiscard]] AnniversarySettingsPanelState& state() { return _state; }

  // Controls, for tests.
  [[nodiscard]] QLineEdit* daysField() const { return _days; }
  [[nodiscard]] QLineEdit* labelField() const { return _label; }
  [[nodiscard]] QLabel* errorLabel() const { return _error; }
  [[nodiscard]] OvButton* addButton() const { return _add; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvPickerButton* templatePicker() const { return _template; }

 protected:
  void themeChanged() override;

 private:
  QWidget* optionRow(const QString& title, QWidget* trailing);
  void beginEdit(const std::optional<AnniversaryNode>& node);
  void add();
  void closeEditor();
  void sync();
  void rebuildNodes();

  AnniversarySettingsPanelState _state;
  QColor _accent;
  QPointer<QWidget> _annualFooter;
  OvBoolTile* _annual = nullptr;
  OvBoolTile* _enabled = nullptr;
  QWidget* _milestones = nullptr;
  OvPickerButton* _template = nullptr;
  OvBoolTile* _includeStart = nullptr;
  OvPickerButton* _reminder = nullptr;
  OvButton* _add = nullptr;
  QWidget* _editor = nullptr;
  QLineEdit* _days = nullptr;
  QLineEdit* _label = nullptr;
  QLabel* _error = nullptr;
  OvButton* _confirm = nullptr;
  QVBoxLayout* _nodeRows = nullptr;
  QLabel* _empty = nullptr;
  bool _syncing = false;
};
