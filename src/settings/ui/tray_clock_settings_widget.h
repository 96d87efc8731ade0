#pragma once

#include "common/ui/ov_widget.h"
#include "settings/tray_clock_manager.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <optional>

class ColorPickerRow;
class OvBoolControl;
class OvSegmentedControl;
class OvPickerButton;

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

// One ready-made clock style: a format with its alignment, size and spacing.
struct TrayClockPreset {
  QString format;
  QString alignment;
  double fontSize = 12;
  double lineSpacing = -2;
};

// The menu-bar clock's settings page: icon only or with a title, the icon's
// style, a preset or a custom format (with a help dialog of every token), the
// font size and weight, the line spacing and alignment, and the text colour.
// The page edits a working copy; each change is copied into the clock, pushed
// to the status item while it is enabled, and saved with the settings. A
// format typed into the field applies 500 ms after the last key stroke, and
// when the page is left.
class TrayClockSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int formatDebounceMs = 500;

  explicit TrayClockSettingsWidget(Engine& engine, QWidget* parent = nullptr);
  ~TrayClockSettingsWidget() override;

  [[nodiscard]] static const QList<TrayClockPreset>& presets();
  // The moment at which the preset cards draw their previews.
  [[nodiscard]] static DateTime previewNow();

  // The selected preset, or none for a custom format.
  [[nodiscard]] std::optional<int> selectedPreset() const { return _preset; }
  void selectPreset(int index);
  [[nodiscard]] QLineEdit* formatField() const { return _field; }
  [[nodiscard]] QSlider* fontSizeSlider() const { return _size; }
  [[nodiscard]] OvPickerButton* weightPicker() const { return _weight; }
  [[nodiscard]] OvBoolControl* iconOnlySwitch() const { return _iconOnly; }
  [[nodiscard]] ColorPickerRow* colorRow() const { return _colors; }
  [[nodiscard]] QWidget* formatSections() const { return _titleSections; }
  [[nodiscard]] QWidget* iconStyleCard() const { return _iconStyle; }
  [[nodiscard]] QAbstractButton* alignmentButton(const QString& alignment) const;
  [[nodiscard]] QDialog* helpDialog() const { return _help; }

  // Commits the working copy to the clock.
  void apply();
  // Cancels a pending one and starts the 500-ms wait.
  void applyFormatDebounced();
  void showFormatHelp();
  void restoreDefaultFormat();
  // Leaving the page: a format typed just before is not lost.
  void leave();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void themeChanged() override;

 private:
  void build();
  void refreshControls();
  void styleControls();
  QWidget* presetCard(int index);

  double _fontSize;
  QString _fontWeight;
  std::optional<quint32> _color;  // none until the user picks one
  double _lineSpacing;
  QString _alignment;
  bool _showIconOnly;
  TrayClockIconMode _iconMode;
  std::optional<int> _preset;
  bool _left = false;
  QTimer _debounce;

  OvBoolControl* _iconOnly = nullptr;
  QWidget* _iconStyle = nullptr;
  OvSegmentedControl* _iconSegments = nullptr;
  QWidget* _titleSections = nullptr;
  QList<QAbstractButton*> _presetCards;
  QLineEdit* _field = nullptr;
  QSlider* _size = nullptr;
  QLabel* _sizeValue = nullptr;
  OvPickerButton* _weight = nullptr;
  QSlider* _spacing = nullptr;
  QLabel* _spacingValue = nullptr;
  QList<QToolButton*> _alignButtons;
  ColorPickerRow* _colors = nullptr;
  QPointer<QDialog> _help;
};
