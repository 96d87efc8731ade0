#pragma once

#include "common/ui/ov_segmented_control.h"

class OvAppBarActionButton;
class QLabel;

// A labelled row: a segmented choice and, when a settings callback is given, a gear button.
class ReminderModeSelectorRow final : public OvWidget {
  Q_OBJECT

 public:
  ReminderModeSelectorRow(Engine& engine, const QString& label, QVariant value, QList<OvSegmentedOption> options,
                          std::function<void(const QVariant&)> onChanged, std::function<void()> onSettings = {},
                          bool settingsActive = false, const QString& settingsTooltip = {}, double labelWidth = 36,
                          QWidget* parent = nullptr);
  [[nodiscard]] OvSegmentedControl* selector() const { return _selector; }
  [[nodiscard]] OvAppBarActionButton* settingsButton() const { return _settings; }
  void setValue(const QVariant& value) { _selector->setValue(value); }
  // The gear in the primary colour while the choice leans on the settings it opens.
  void setSettingsActive(bool active);
  [[nodiscard]] bool settingsActive() const { return _settingsActive; }

 protected:
  void themeChanged() override;

 private:
  void colourSettings();

  QLabel* _label;
  bool _settingsActive = false;
  OvSegmentedControl* _selector;
  OvAppBarActionButton* _settings = nullptr;
};
